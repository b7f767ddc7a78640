// The browser's media player as a household uses it: the buttons of the
// playlist choice frame.

import assert from 'node:assert/strict';
import path from 'node:path';

import { prepareWinampHome, shot } from './frame_cases.mjs';
import { sleep, until } from './lib/waits.mjs';
import { prepareWmpHome } from './wmp_cases.mjs';

const kPlugin = '/kvoMusic/kvoMusic.asp';
const kElsewhere = '/kvoMusic/player_elsewhere.html';
const kPlaysWithoutClick = ['--autoplay-policy=no-user-gesture-required', '--disable-audio-output'];

// A frame of a tab by its name; null when the tab has none (any more).
const frameOf = (page, name) => page.frames().find((f) => f.name() === name) ?? null;
const text = (frame) => frame.evaluate(() => (document.body ? document.body.innerText : ''));

// What the audio element of a tab's media player plays: its file and time,
// or null when the tab has no player (any more).
async function sounding(page) {
  const frame = frameOf(page, 'hWMP');
  if (!frame) return null;
  return frame.evaluate(() => {
    const audio = document.querySelector('audio');
    if (!audio) return null;
    return { src: decodeURIComponent(audio.currentSrc), time: audio.currentTime, playing: !audio.paused };
  }).catch(() => null);
}

async function screenshot(page, home, name) {
  await page.screenshot({ path: path.join(process.env.KVO_SCREENSHOTS ?? home, `${name}.png`) });
}

// Lyrics and Bio read "..." while their window loads and get their own label
// back three seconds after the press; the frame is not written again
// meanwhile (a fresh page would show the label whatever the script did).
async function lyricsAndBioLabels({ host, browser }) {
  await browser.page.goto(`${host.base}${kPlugin}`);
  const choice = () => browser.frame('FR1C2A');
  await until('the Lyrics button', () => choice().locator('input[name=lyrics]').count());
  await choice().evaluate(() => { window.kvoSamePage = true; });
  const label = (name) => choice().locator(`input[name=${name}]`).inputValue();
  for (const [name, shown] of [['lyrics', 'Lyrics'], ['bio', 'Bio']]) {
    const pressed = browser.now();
    await choice().locator(`input[name=${name}]`).click();
    assert.equal(await label(name), '...');
    await browser.waitForRequest((r) => r.at >= pressed && r.frame === 'FR1C2B' && r.query.get('Frame') === 'Window' &&
      r.query.get('ClientAction') === name, 5000, `of the ${shown} window`);
    await until(`the ${shown} label back`, async () => (await label(name)) !== '...', 6000, 100);
    assert.ok(browser.now() - pressed >= 2900, `the label came back ${browser.now() - pressed} ms after the press`);
    assert.equal(await label(name), shown);
    assert.equal(await choice().evaluate(() => window.kvoSamePage), true, 'the playlist choice frame was written again');
    await sleep(200);
  }
  await shot(browser, 'player_labels');
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

// Samples the tabs every 200 ms until `done` holds: never do two of them
// play at once. Answers the samples.
async function oneStreamUntil(what, pages, done, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  const samples = [];
  for (;;) {
    const now = await Promise.all(pages.map(sounding));
    samples.push(now);
    const playing = now.filter((s) => s?.playing && s.time > 0);
    assert.ok(playing.length <= 1, `two tabs play at once: ${JSON.stringify(now)}`);
    if (await done()) return samples;
    if (Date.now() > deadline) throw new Error(`${what} did not happen within ${timeoutMs} ms; last: ${JSON.stringify(now)}`);
    await sleep(200);
  }
}

// The track a tab's now-playing frame names, and whether it has the file
// of the tab's own audio element.
async function describesItsOwnSound(page) {
  const sound = await sounding(page);
  const nowPlaying = frameOf(page, 'FR1C2B');
  if (!sound?.playing || !nowPlaying) return false;
  const file = /\/([^/]+)\.wav$/.exec(sound.src)?.[1];
  return file !== undefined && (await text(nowPlaying).catch(() => '')).includes(file);
}

// Two tabs of the music interface in one browser: the newer one takes the
// browser's player over and plays; the older one stops its sound and says
// where the music went, at once, with no moment of two streams. Its link
// takes the player back the same way.
async function twoTabs({ host, browser }) {
  const first = browser.page;
  await first.goto(`${host.base}${kPlugin}`);
  const choice = () => frameOf(first, 'FR1C2A');
  await until('the playlist drop-down', () => choice().locator('select[name=pla] option').count());
  await browser.waitForRequest((r) => r.frame === 'hWMPStatus' && r.query.get('status') === 'y', 10000, 'of a report');
  await choice().locator('select[name=pla]').selectOption('Tones');
  await oneStreamUntil('the first tab to play', [first], () => describesItsOwnSound(first));

  const second = await browser.context.newPage();
  await second.goto(`${host.base}${kPlugin}`);
  await oneStreamUntil('the second tab to take the player', [first, second],
    async () => first.url().endsWith(kElsewhere) && (await describesItsOwnSound(second)));
  assert.equal((await sounding(second)).src.endsWith('tone a.wav'), true);
  assert.match(await first.locator('body').innerText(), /plays in that newer page now, and this page stopped its sound/);
  await screenshot(first, host.home, 'player_elsewhere');
  await screenshot(second, host.home, 'player_taken_over');
  // The older tab stays quiet and sends nothing more.
  const quiet = browser.pageRequests.length;
  await oneStreamUntil('a while', [first, second], async () => false, 3000).catch((error) => {
    if (!/did not happen/.test(error.message)) throw error;
  });
  assert.deepEqual(browser.pageRequests.slice(quiet).filter((r) => {
    try {
      return r.request.frame().page() === first;
    } catch {
      return false;
    }
  }).map((r) => r.url), []);

  // "Play here instead" in the first tab takes the player back.
  await first.locator('a', { hasText: 'Play here instead' }).click();
  await oneStreamUntil('the first tab to take the player back', [first, second],
    async () => second.url().endsWith(kElsewhere) && (await describesItsOwnSound(first)));
  await second.close();
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

// The file names of a tab's media player's playlist, in order.
const browserList = (page) => frameOf(page, 'hWMP').evaluate(() => {
  const list = window.player.currentPlaylist;
  const names = [];
  for (let n = 0; n < list.count; ++n) names.push(decodeURIComponent(list.item(n).sourceURL).split('/').pop());
  return names;
});

// The track titles of the play items frame, written afresh.
async function playItems(page) {
  const frame = frameOf(page, 'FR2A');
  await frame.evaluate(() => { window.kvoOld = true; location.reload(); });
  await until('the play items', async () => !(await frame.evaluate(() => window.kvoOld)) &&
    (await frame.locator('select[name=pointer] option').count()) > 0);
  return frame.locator('select[name=pointer] option').allTextContents();
}

// The track the now-playing frame names.
async function shownTrack(page) {
  const shown = await text(frameOf(page, 'FR1C2B')).catch(() => '');
  return /Track:\s*(.+)/.exec(shown)?.[1].trim() ?? '';
}

// The track the tab's audio element plays ("Artist - Title.mp3" files).
async function heardTrack(page) {
  const sound = await sounding(page);
  return sound?.playing ? (/ - ([^/]+)\.mp3$/.exec(sound.src)?.[1] ?? '') : '';
}

// The album picker's Add, Next and Play, in another tab, with the demo
// house's default player, the browser's: each puts the track into the
// playlist the browser plays (Add at its end, Next after the track that
// sounds, Play at its top, at once), and the plug-in's view of the playlist
// stays the browser's, so the now-playing frame names the track heard.
async function pickerInTheBrowser({ host, browser }) {
  const music = browser.page;
  await music.goto(`${host.base}${kPlugin}`);
  const choice = () => frameOf(music, 'FR1C2A').locator('select[name=pla]');
  await until('the playlist drop-down', async () => (await choice().locator('option').count()) > 1);
  await browser.waitForRequest((r) => r.frame === 'hWMPStatus' && r.query.get('status') === 'y', 15000, 'of a report');
  await choice().selectOption('BlueHarbour');
  await until('a track to play', async () => (await heardTrack(music)) !== '');
  const before = await browserList(music);
  assert.equal(before.length, 6);

  const picker = await browser.context.newPage();
  await picker.goto(`${host.base}/kvoMusic/AlbumPicker/AlbumPicker1.asp`);
  await picker.locator('td', { hasText: 'Vera Lind - Paper Birds' }).locator('a').click();
  await picker.waitForURL(/Paper-Birds\.asp$/);
  const action = async (label, track) => {
    const link = picker.locator('tr', { hasText: track }).locator('a', { hasText: new RegExp(`^${label}$`) });
    await link.click();
    // The answer goes back to the album page.
    await picker.waitForURL(/Paper-Birds\.asp$/);
  };

  await action('Add', 'Flight');
  await until('Flight at the end of the browser\'s playlist',
    async () => (await browserList(music)).join('|') === [...before, 'Vera Lind - Flight.mp3'].join('|'));

  const playing = before.indexOf(`Blue Harbour - ${await heardTrack(music)}.mp3`);
  await action('Next', 'Origami');
  const afterNext = [...before.slice(0, playing + 1), 'Vera Lind - Origami.mp3', ...before.slice(playing + 1),
    'Vera Lind - Flight.mp3'];
  await until('Origami after the track that sounds',
    async () => (await browserList(music)).join('|') === afterNext.join('|'));

  await action('Play', 'Folded Wings');
  await until('Folded Wings heard', async () => (await heardTrack(music)) === 'Folded Wings');
  assert.deepEqual(await browserList(music), ['Vera Lind - Folded Wings.mp3', ...afterNext]);
  await until('Folded Wings in the now-playing frame', async () => (await shownTrack(music)) === 'Folded Wings');
  await screenshot(music, host.home, 'player_picker_play');
  const titles = (await browserList(music)).map((file) => file.replace(/^.* - /, '').replace(/\.mp3$/, ''));
  const items = await playItems(music);
  assert.equal(items.length, titles.length, `play items ${items.join(', ')}`);
  items.forEach((item, n) => assert.ok(item.endsWith(titles[n]), `play item ${n} is ${item}, not ${titles[n]}`));

  // The 12-second track ends: the next one of the list sounds and the
  // now-playing frame follows it, never naming another.
  const next = titles[1];
  await until(`${next} heard`, async () => (await heardTrack(music)) === next, 20000);
  await until(`${next} in the now-playing frame`, async () => (await shownTrack(music)) === next, 10000);
  for (let n = 0; n < 5; ++n) {
    assert.equal(await shownTrack(music), await heardTrack(music));
    await sleep(500);
  }

  // The interface opened again (as the picker's NowPlaying link opens it)
  // is sent the playlist as edited, and plays it from its top.
  const edited = await browserList(music);
  await music.goto(`${host.base}${kPlugin}`);
  await until('the edited playlist in the new page',
    async () => (await browserList(music).catch(() => [])).join('|') === edited.join('|'));
  await until('Folded Wings heard again', async () => (await heardTrack(music)) === 'Folded Wings');
  await picker.close();
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

export const playerCases = {
  player_lyrics_bio_labels: { run: lyricsAndBioLabels, prepare: prepareWinampHome({}) },
  player_two_tabs: { run: twoTabs, prepare: prepareWmpHome, browserArgs: kPlaysWithoutClick },
  player_picker_in_browser: { run: pickerInTheBrowser, demo: true, browserArgs: kPlaysWithoutClick },
};
