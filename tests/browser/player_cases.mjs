// The browser's media player as a household uses it: the buttons of the
// playlist choice frame.

import assert from 'node:assert/strict';
import path from 'node:path';

import { prepareWinampHome, shot } from './frame_cases.mjs';
import { heard, householdClick, quietly } from './lib/quiet.mjs';
import { throughout, until } from './lib/waits.mjs';
import { prepareWmpHome } from './wmp_cases.mjs';

const kPlugin = '/kvoMusic/kvoMusic.asp';
export const kElsewhere = '/kvoMusic/player_elsewhere4.html?';
const kPlaysWithoutClick = ['--autoplay-policy=no-user-gesture-required', '--disable-audio-output'];
// A desktop Chromium's own rule: no page starts sound before a click in it
// (the tab, or the one before it in the same tab).
export const kDesktopSoundRule = ['--autoplay-policy=document-user-activation-required', '--disable-audio-output'];

// A frame of a tab by its name; null when the tab has none (any more).
export const frameOf = (page, name) => page.frames().find((f) => f.name() === name) ?? null;
const text = (frame) => frame.evaluate(() => (document.body ? document.body.innerText : ''));

// The tab a recorded request came from; null when its frame is gone.
function pageOf(request) {
  try {
    return request.request.frame().page();
  } catch {
    return null;
  }
}

// What the audio element of a tab's media player plays: its file and time,
// or null when the tab has no player (any more). Read without a gesture
// (lib/quiet.mjs): the tab is given no click the household did not give.
export const sounding = heard;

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
    const opened = await browser.waitForRequest((r) => r.at >= pressed && r.frame === 'FR1C2B' &&
      r.query.get('Frame') === 'Window' && r.query.get('ClientAction') === name, 5000, `of the ${shown} window`);
    await until(`the ${shown} label back`, async () => (await label(name)) !== '...', 6000, 100);
    assert.ok(browser.now() - pressed >= 2900, `the label came back ${browser.now() - pressed} ms after the press`);
    assert.equal(await label(name), shown);
    assert.equal(await choice().evaluate(() => window.kvoSamePage), true, 'the playlist choice frame was written again');
    await opened.request.response();  // the window shown before the next press
  }
  await shot(browser, 'player_labels');
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

// What the tabs play, checking that no two of them play at once.
async function oneStream(pages) {
  const now = await Promise.all(pages.map(sounding));
  const playing = now.filter((s) => s?.playing && s.time > 0);
  assert.ok(playing.length <= 1, `two tabs play at once: ${JSON.stringify(now)}`);
  return now;
}

// Samples the tabs every 200 ms until `done` holds: never do two of them
// play at once.
export async function oneStreamUntil(what, pages, done, timeoutMs = 20000) {
  let twoAtOnce = null;
  let last = null;
  await until(() => `${what} (last: ${JSON.stringify(last)})`, async () => {
    last = await oneStream(pages).catch((error) => {
      twoAtOnce ??= error;
      return null;
    });
    return twoAtOnce !== null || (await done());
  }, timeoutMs, 200);
  if (twoAtOnce) throw twoAtOnce;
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

// "Play here instead" in `page`, which says where the music plays, clicked
// as the household clicks it: in the tab it brought to the front (a tab
// behind another is drawn seldom, on a busy machine too seldom for its link
// to take a click).
export async function playHereInstead(page) {
  await page.bringToFront();
  await householdClick(page);
}

// The same, then Play where the page that took the music may start no sound
// (a browser that lets no page start sound before a click in it, where that
// click did not carry over to the page the link loads).
async function playHereInsteadThenPlay(page) {
  await playHereInstead(page);
  const state = await until('the interface to take the music', async () => {
    const now = await quietly(page, 'window.frames.hWMP && window.frames.hWMP.player && ' +
      'window.frames.hWMP.player.currentMedia ? window.frames.hWMP.player.playState : 0').catch(() => 0);
    return [3, 10].includes(now) ? now : 0;
  }, 20000, 100);
  if (state === 10) await press(page, 'play');
}

// The music interface opened in a second tab of the same browser says where
// the music plays and offers "Play here instead", while the first tab plays
// on; its click takes the browser's player over, which goes on from where
// the first tab was; the first tab stops its sound and says where the music
// went, at once, with no moment of two streams. Its link takes the player
// back the same way. Under a desktop browser's rule of sound (no page plays
// before a click in it), the first tab waits for Play, as the README says.
async function twoTabs({ host, browser }) {
  const first = browser.page;
  await first.goto(`${host.base}${kPlugin}`);
  const choice = () => frameOf(first, 'FR1C2A');
  await until('the playlist drop-down', () => choice().locator('select[name=pla] option').count());
  await browser.waitForRequest((r) => r.frame === 'hWMPStatus' && r.query.get('status') === 'y', 10000, 'of a report');
  await choice().locator('select[name=pla]').selectOption('Tones');
  await until('the first tone loaded', async () => [3, 10].includes(await quietly(first, 'window.frames.hWMP.player.playState')));
  await press(first, 'play');
  await oneStreamUntil('the first tab to play', [first], () => describesItsOwnSound(first));

  // 3 s into the 8-s first tone: a page that started over would be heard.
  await until('3 s into the first tone', async () => ((await placeHeard(first))?.time ?? 0) >= 3, 10000);
  const second = await browser.context.newPage();
  await second.goto(`${host.base}${kPlugin}`);
  await until('the second tab to say where the music plays', () => second.url().includes(kElsewhere), 10000);
  assert.match(await second.locator('body').innerText(), /Another tab or window of this browser has the music/);
  await screenshot(second, host.home, 'player_second_tab');
  await throughout('the first tab playing on alone', async () => {
    const [heard, other] = await oneStream([first, second]);
    // A slow machine may bring the 8-s tone to its end meanwhile: between
    // two tones the audio stands a moment at the end of one or the top of
    // the next.
    const betweenTones = heard && (heard.time < 0.5 || heard.length - heard.time < 0.5);
    return (heard?.playing || betweenTones) && other === null;
  }, 2500);
  // 3 s into the first tone again, for the move (the 8-s tone may be near
  // its end by now).
  await press(first, 'prev');
  await until('3 s into the first tone again', async () => {
    const place = await placeHeard(first);
    return place?.track === 'tone a' && place.time >= 3 && place.time < 5;
  }, 15000, 100);
  await expectGoesOn('"Play here instead" in the second tab', () => [first, second], first, second,
    () => playHereInsteadThenPlay(second));
  await oneStreamUntil('the second tab to take the player', [first, second],
    async () => first.url().includes(kElsewhere) && (await describesItsOwnSound(second)));
  assert.match(await first.locator('body').innerText(), /it plays in that page now, and this page stopped its sound/);
  await screenshot(first, host.home, 'player_elsewhere');
  await screenshot(second, host.home, 'player_taken_over');
  // The older tab stays quiet and sends nothing more.
  const quiet = browser.pageRequests.length;
  await throughout('one stream', () => oneStream([first, second]), 3000);
  assert.deepEqual(browser.pageRequests.slice(quiet).filter((r) => pageOf(r) === first).map((r) => r.url), []);

  // "Play here instead" in the first tab takes the player back, 3 s into the
  // first tone again (the list would have ended meanwhile).
  await press(second, 'prev');
  await until('3 s into the first tone again', async () => {
    const place = await placeHeard(second);
    return place?.track === 'tone a' && place.time >= 3 && place.time < 5;
  }, 15000, 100);
  await expectGoesOn('"Play here instead"', () => [first, second], second, first, () => playHereInsteadThenPlay(first));
  await oneStreamUntil('the first tab to take the player back', [first, second],
    async () => second.url().includes(kElsewhere) && (await describesItsOwnSound(first)));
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
export async function shownTrack(page) {
  const shown = await text(frameOf(page, 'FR1C2B')).catch(() => '');
  return /Track:\s*(.+)/.exec(shown)?.[1].trim() ?? '';
}

// The track the tab's audio element plays ("Artist - Title.mp3" files).
async function heardTrack(page) {
  const sound = await sounding(page);
  return sound?.playing ? (/ - ([^/]+)\.mp3$/.exec(sound.src)?.[1] ?? '') : '';
}

// Moves the tab's audio to `seconds` before the end of its track, once the
// audio knows the track's length.
async function seekBeforeTheEnd(page, seconds) {
  await until('the length of the track', () => frameOf(page, 'hWMP').evaluate((before) => {
    const audio = document.querySelector('audio');
    if (!audio || !(audio.duration > before)) return false;
    audio.currentTime = audio.duration - before;
    return true;
  }, seconds).catch(() => false));
}

// The demo house's music interface in `page`, playing BlueHarbour in the
// browser's player.
async function playBlueHarbour(host, browser, page) {
  await page.goto(`${host.base}${kPlugin}`);
  const choice = () => frameOf(page, 'FR1C2A').locator('select[name=pla]');
  await until('the playlist drop-down', async () => (await choice().locator('option').count()) > 1);
  await browser.waitForRequest((r) => r.frame === 'hWMPStatus' && r.query.get('status') === 'y', 15000, 'of a report');
  await choice().selectOption('BlueHarbour');
  await until('a track to play', async () => (await heardTrack(page)) !== '');
}

// The album picker's Add, Next and Play, in another tab, with the demo
// house's default player, the browser's: each puts the track into the
// playlist the browser plays (Add at its end, Next after the track that
// sounds, Play at its top, at once), and the plug-in's view of the playlist
// stays the browser's, so the now-playing frame names the track heard; a
// Next right after the playlist is picked afresh goes after its first track.
async function pickerInTheBrowser({ host, browser }) {
  const music = browser.page;
  await playBlueHarbour(host, browser, music);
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

  // The track ends (sought to a second before its end rather than waited
  // out): the next one of the list sounds and the now-playing frame follows
  // it, never naming another.
  const next = titles[1];
  await seekBeforeTheEnd(music, 1);
  await until(`${next} heard`, async () => (await heardTrack(music)) === next, 10000);
  await until(`${next} in the now-playing frame`, async () => (await shownTrack(music)) === next, 10000);
  await throughout('the now-playing frame naming the track heard', async () => {
    assert.equal(await shownTrack(music), await heardTrack(music));
    return true;
  }, 2500, 500);

  // The interface opened again (as the picker's NowPlaying link opens it)
  // is sent the playlist as edited, and goes on with the track that sounded.
  const edited = await browserList(music);
  const sounded = await heardTrack(music);
  await music.goto(`${host.base}${kPlugin}`);
  await until('the edited playlist in the new page',
    async () => (await browserList(music).catch(() => [])).join('|') === edited.join('|'));
  await until(`${sounded} heard again`, async () => (await heardTrack(music)) === sounded);

  // The playlist picked afresh, and Next pressed in the picker before the
  // page reports anything of it (its reports held): the track goes after the
  // first one, which the house started.
  const held = await browser.holdRequests('hWMPStatus');
  await frameOf(music, 'FR1C2A').locator('select[name=pla]').selectOption('BlueHarbour');
  await until('the playlist afresh', async () => (await browserList(music).catch(() => [])).join('|') === before.join('|'));
  await action('Next', 'Flight');
  await until('Flight after the first track', async () => (await browserList(music)).join('|') ===
    [before[0], 'Vera Lind - Flight.mp3', ...before.slice(1)].join('|'));
  await held();
  await picker.close();
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

// Presses a button of the button bar of `page` ('next', 'pause', ...).
export async function press(page, button) {
  await frameOf(page, 'FR2B').locator(`a[href*="'${button}'"]`).click();
}

// Where the tab's audio element is, while it plays: the track (its file's
// name, without the artist of "Artist - Title.mp3") and the time in it.
export async function placeHeard(page) {
  const sound = await sounding(page);
  if (!sound?.playing) return null;
  const file = sound.src.substring(sound.src.lastIndexOf('/') + 1).replace(/\.[^.]*$/, '');
  return { track: file.replace(/^.* - /, ''), time: sound.time, length: sound.length };
}

// `take` gives the browser's player to the tab `to` (a reload, a new tab, a
// link): the music goes on there with the track that sounded, about where it
// was (or the next track from its start, when the one that sounded was in
// its last seconds and ended on the way), with no moment of two streams.
// `tabs` are the tabs to sample.
export async function expectGoesOn(what, tabs, from, to, take) {
  const before = await placeHeard(from);
  assert.ok(before, `nothing sounds before ${what}`);
  await take();
  let first = null;
  await oneStreamUntil(`the music to go on after ${what}`, tabs(), async () => {
    first = await placeHeard(to).catch(() => null);
    return first !== null && first.time > 0;
  }, 25000);
  if (first.track !== before.track && before.length - before.time < 4 && first.time < 4) return first;
  assert.equal(first.track, before.track, `after ${what} the music went on with another track`);
  assert.ok(first.time >= before.time - 1.5, `after ${what} ${first.track} went on at ${first.time} s, not at ${before.time} s`);
  return first;
}

// Next twice from the button bar, named at once in the frames; a reload at
// the third track, "Play here instead" in a second tab, and in
// the first: each time the page that takes the browser's player goes on with
// the track that sounded, from about where it was, not from the top.
async function musicGoesOn({ host, browser }) {
  const first = browser.page;
  await playBlueHarbour(host, browser, first);
  for (const next of ['Lanterns', 'Harbour Lights']) {
    // The frames name the track a Next starts at the poll after the press,
    // before the page reports it (its reports held meanwhile).
    await until('the track heard named', async () => (await shownTrack(first)) === (await heardTrack(first)));
    const held = await browser.holdRequests('hWMPStatus');
    await press(first, 'next');
    await until(`${next} named before the page reports it`, async () => (await shownTrack(first)) === next, 10000);
    await held();
    await until(`${next} heard`, async () => (await heardTrack(first)) === next, 10000);
  }
  await until('3 s into Harbour Lights', async () => ((await placeHeard(first))?.time ?? 0) >= 3, 10000);
  await expectGoesOn('a reload', () => [first], first, first, () => first.reload());
  await until('the now-playing frame to follow', async () => (await shownTrack(first)) === (await heardTrack(first)));
  await screenshot(first, host.home, 'player_reloaded');

  const second = await browser.context.newPage();
  await second.goto(`${host.base}${kPlugin}`);
  await until('the second tab to say where the music plays', () => second.url().includes(kElsewhere), 10000);
  const wentOn = await expectGoesOn('"Play here instead" in a second tab', () => [first, second], first, second,
    () => playHereInstead(second));
  await until('the first tab to say where the music went', async () => first.url().includes(kElsewhere));

  // The second tab reports a place 2 s on from where it took the music (or
  // the next track): "Play here instead" goes on from there, not from where
  // the first tab left it.
  await until('a report of the second tab 2 s on', () => browser.pageRequests.some((r) =>
    r.frame === 'hWMPStatus' && pageOf(r) === second && r.query.get('sourceURL') !== '' &&
    (!r.query.get('sourceURL').endsWith(wentOn.track) || Number(r.query.get('position')) >= wentOn.time + 2)), 10000);
  await expectGoesOn('"Play here instead"', () => [first, second], second, first, () => playHereInstead(first));
  await until('the second tab to say where the music went', async () => second.url().includes(kElsewhere));
  await second.close();
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

// The cover frame's image, once it has loaded.
const coverShown = (page) => frameOf(page, 'FR1C1B').evaluate(() => {
  const image = document.images.cover;
  return image && image.complete ? image.getAttribute('src') : '';
});

// The setup window's Update, with nothing changed, while the browser plays:
// the player is kept as it was, so the now-playing frame goes on naming the
// track that sounds and the cover frame its album's cover, and a reload goes
// on with the music; the host log names no player made anew.
async function setupUpdateWhilePlaying({ host, browser }) {
  const music = browser.page;
  await playBlueHarbour(host, browser, music);
  await until('the track in the now-playing frame', async () => (await shownTrack(music)) === (await heardTrack(music)));
  await until('the album cover', async () => (await coverShown(music)).includes('/albumcovers/'));

  const setup = await browser.context.newPage();
  await setup.goto(`${host.base}/kvoMusic/setup`);
  await Promise.all([setup.waitForNavigation(), setup.click('button:has-text("Update")')]);
  assert.match(await setup.textContent('#closed'), /saved/);
  await setup.close();

  // For three polls of the hidden frame (one a second) the frames show the
  // music that plays (a track's change shows within a poll or two).
  let lastChange = Date.now();
  let heardBefore = await heardTrack(music);
  await throughout('the frames showing the music that plays', async () => {
    const heard = await heardTrack(music);
    if (heard !== heardBefore) {
      lastChange = Date.now();
      heardBefore = heard;
    }
    const shown = await shownTrack(music);
    assert.ok(heard !== '', 'the music stopped');
    assert.ok(shown === heard || Date.now() - lastChange < 3000, `the now-playing frame names "${shown}" while ${heard} sounds`);
    assert.ok((await coverShown(music)).includes('/albumcovers/'), `the cover frame shows ${await coverShown(music)}`);
    return true;
  }, 3500, 500);
  await screenshot(music, host.home, 'player_after_setup_update');

  await expectGoesOn('a reload after the update', () => [music], music, music, () => music.reload());
  assert.doesNotMatch(host.log(), /is made anew/);
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

const icon = (page, slot) => frameOf(page, 'FR1C2C').evaluate((n) => document.images[`player${n}`]?.getAttribute('src') ?? '', slot);

// The Winamp's icon chosen while the browser plays: the browser's player
// falls silent and the now-playing frame shows the Winamp; the media
// player's icon chosen again, the browser goes on where it was.
async function anotherPlayerChosen({ host, browser }) {
  const music = browser.page;
  await playBlueHarbour(host, browser, music);
  const left = await placeHeard(music);
  await frameOf(music, 'FR1C2C').locator('a[href*="SubmitHidden(\'0\')"]').click();
  await until('the browser to fall silent', async () => (await placeHeard(music)) === null, 10000);
  await until('the now-playing frame to show the Winamp', async () => {
    const shown = await text(frameOf(music, 'FR1C2B')).catch(() => '');
    return !shown.includes('Blue Harbour') && (await icon(music, 0)).endsWith('_WinampS.gif');
  }, 10000);
  // It stays silent: no command of the page reaches the browser's sound.
  await throughout('the browser silent', async () => (await placeHeard(music)) === null, 3000, 500);
  await screenshot(music, host.home, 'player_winamp_chosen');

  await frameOf(music, 'FR1C2C').locator('a[href*="SubmitHidden(\'1\')"]').click();
  await until('the browser to play again', async () => (await placeHeard(music)) !== null, 20000);
  const back = await placeHeard(music);
  assert.equal(back.track, left.track, 'the browser went on with another track');
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

// The demo house's pages poll every second: a Pause pressed 3 s before a
// track ends pauses that track, and the now-playing frame follows at once.
async function demoPollsEverySecond({ host, browser }) {
  const music = browser.page;
  await playBlueHarbour(host, browser, music);
  const polls = () => browser.pageRequests.filter((r) => r.frame === 'hMonitor' && r.query.get('Frame') === 'Monitor').length;
  const counted = polls();
  await until(() => `three polls in 5 s (${polls() - counted} polls)`, () => polls() - counted >= 3, 5000);

  const track = await heardTrack(music);
  await until(`3 s before ${track} ends`, async () => ((await placeHeard(music))?.time ?? 0) >= 9, 15000, 50);
  await press(music, 'pause');
  const paused = await until('the pause', async () => {
    const sound = await sounding(music);
    return sound && !sound.playing ? sound : null;
  }, 10000, 50);
  assert.match(paused.src, new RegExp(` - ${track}\\.mp3$`), `the pause landed on ${paused.src}`);
  await until('the paused image', async () =>
    (await frameOf(music, 'FR2B').evaluate(() => document.images.pause.getAttribute('src'))).endsWith('_paused.gif'), 3000);
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

export const playerCases = {
  player_lyrics_bio_labels: { run: lyricsAndBioLabels, prepare: prepareWinampHome({}) },
  player_two_tabs: { run: twoTabs, prepare: prepareWmpHome, browserArgs: kDesktopSoundRule },
  player_picker_in_browser: { run: pickerInTheBrowser, demo: true, browserArgs: kPlaysWithoutClick },
  player_music_goes_on: { run: musicGoesOn, demo: true, browserArgs: kPlaysWithoutClick },
  player_setup_update: { run: setupUpdateWhilePlaying, demo: true, browserArgs: kPlaysWithoutClick },
  player_another_chosen: { run: anotherPlayerChosen, demo: true, browserArgs: kPlaysWithoutClick },
  demo_polls_every_second: { run: demoPollsEverySecond, demo: true, browserArgs: kPlaysWithoutClick },
};
