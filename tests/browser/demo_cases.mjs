// The first start of the demo house: a new host folder made by the real
// `kvohost --demo`, its music interface in Chromium, where a page may start
// sound without a click. The default player is the browser's media player.

import assert from 'node:assert/strict';
import path from 'node:path';
import { until } from './lib/waits.mjs';

const kPlugin = '/kvoMusic/kvoMusic.asp';

// The tracks of the demo's artist Blue Harbour, album by album in track
// order: album and the pitch its first tone starts at (Hz).
const kBlueHarbour = {
  'Low Water': ['Night Tide', 196.0],
  'Lanterns': ['Night Tide', 207.65],
  'Harbour Lights': ['Night Tide', 220.0],
  'Gulls': ['Salt Roads', 233.08],
  'Breakwater': ['Salt Roads', 246.94],
  'Last Ferry': ['Salt Roads', 261.63],
};

async function shot(browser, name, options = {}) {
  const folder = process.env.KVO_SCREENSHOTS;
  if (folder) await browser.page.screenshot({ path: path.join(folder, `${name}.png`), ...options });
}

const text = (frame) => frame.evaluate(() => (document.body ? document.body.innerText : ''));

// The browser's media player's audio element: its file and time.
const audio = (browser) => browser.frame('hWMP').evaluate(() => {
  const element = document.querySelector('audio');
  return { src: decodeURIComponent(element.currentSrc), time: element.currentTime, paused: element.paused };
});

// Item `n` of the player's playlist as the browser decodes it: its file, its
// loudness and, from the upward zero crossings of its first second and a
// half, the pitch of its first tone.
const sound = (browser, n) => browser.frame('hWMP').evaluate(async (index) => {
  const url = window.player.currentPlaylist.item(index).sourceURL;
  const bytes = await (await fetch(url)).arrayBuffer();
  const decoded = await new OfflineAudioContext(1, 44100, 44100).decodeAudioData(bytes);
  const samples = decoded.getChannelData(0);
  const from = Math.round(0.1 * decoded.sampleRate);
  const to = Math.round(1.6 * decoded.sampleRate);
  let crossings = 0;
  let energy = 0;
  for (let n = from; n < to; ++n) {
    if (samples[n - 1] < 0 && samples[n] >= 0) ++crossings;
    energy += samples[n] * samples[n];
  }
  return { file: decodeURIComponent(url), pitch: crossings / 1.5, rms: Math.sqrt(energy / (to - from)) };
}, n);

async function firstStart({ host, browser }) {
  const page = browser.page;
  // The media player's page takes the player as it loads and then reports
  // every two seconds, which on a busy computer can come before the playlist
  // is chosen below: its requests wait until then, so the frameset's load
  // (which waits for them) is not waited for.
  let choose;
  const chosen = new Promise((resolve) => { choose = resolve; });
  await page.route((url) => url.pathname === kPlugin, async (route) => {
    let frame = '';
    try {
      frame = route.request().frame().name();
    } catch {
      frame = '';
    }
    if (frame === 'hWMPStatus') await chosen;
    await route.continue();
  });
  await page.goto(`${host.base}${kPlugin}`, { waitUntil: 'domcontentloaded' });

  // The playlists the maintenance runs wrote, offered in the frameset.
  const choice = () => browser.frame('FR1C2A').locator('select[name=pla]');
  await until('the playlist drop-down', async () => (await choice().locator('option').count()) > 1);
  assert.deepEqual(await choice().locator('option').allTextContents(),
    [' ', 'BlueHarbour', 'CopperFields', 'other', 'VeraLind']);

  // A playlist chosen before the media player's page first reports, and so
  // before the plug-in knows this browser, plays in it all the same: the
  // audio element's time runs.
  await choice().selectOption('BlueHarbour');
  choose();
  let first;
  await until('a track to play', async () => {
    const now = await audio(browser);
    first = /\/Blue Harbour - (.+)\.mp3$/.exec(now.src)?.[1];
    return first !== undefined && !now.paused && now.time > 0.2;
  });
  const before = await audio(browser);
  const after = await until('the time to run on', async () => {
    const now = await audio(browser);
    return now.src !== before.src || now.time - before.time > 0.5 ? now : null;
  }, 5000);
  assert.equal(after.src, before.src);
  assert.ok(after.time - before.time > 0.5, `the time went from ${before.time} to ${after.time} s`);

  // The now-playing frame shows the track and the cover frame its album's
  // cover, loaded.
  const [album] = kBlueHarbour[first];
  const nowPlaying = browser.frame('FR1C2B');
  await until(`${first} in the now-playing frame`, async () =>
    new RegExp(`Track:\\s*${first}`).test(await text(nowPlaying)));
  const shown = await text(nowPlaying);
  assert.match(shown, /Artist:\s*Blue Harbour/);
  assert.match(shown, new RegExp(`Album:\\s*${album}`));
  const cover = () => browser.frame('FR1C1B').evaluate(() => {
    const image = document.images.cover;
    return image && image.complete ? `${image.getAttribute('src')} ${image.naturalWidth}` : '';
  });
  const coverFile = `/kvoMusic/albumcovers/BlueHarbour-${album.replace(' ', '')}.jpg`;
  await until(`the cover ${coverFile}`, async () => {
    const shownCover = await cover();
    return shownCover.startsWith(`${coverFile} `) && !shownCover.endsWith(' 0');
  });
  await shot(browser, 'demo_playing');

  // The player holds the artist's six tracks album by album, each album's in
  // track order (the same in every new host folder): tones the browser
  // decodes, each from a pitch of its own.
  const count = await browser.frame('hWMP').evaluate(() => window.player.currentPlaylist.count);
  const heard = [];
  for (let n = 0; n < count; ++n) {
    const track = await sound(browser, n);
    heard.push({ title: /\/Blue Harbour - (.+)\.mp3$/.exec(track.file)?.[1] ?? track.file, ...track });
  }
  assert.deepEqual(heard.map((track) => track.title), Object.keys(kBlueHarbour));
  for (const { title, rms, pitch } of heard) {
    const [, root] = kBlueHarbour[title];
    assert.ok(rms > 0.05, `${title} is silent (${rms})`);
    assert.ok(Math.abs(pitch - root) < root * 0.03, `${title} starts at ${pitch} Hz, not ${root} Hz`);
  }

  // The album picker: its index page leads to the first page of covers,
  // which holds the six demo albums.
  await page.goto(`${host.base}/kvoMusic/AlbumPicker/AlbumPicker0.asp`);
  assert.match(await page.locator('body').innerText(), /Page 1\s+Blue Harbour - Night Tide \| Vera Lind - Quiet Rooms/);
  await shot(browser, 'demo_picker_index', { fullPage: true });
  await page.click('text=Page 1');
  await page.waitForURL('**/AlbumPicker1.asp');
  const albums = await page.locator('td').evaluateAll((cells) => cells.map((cell) => {
    const image = cell.querySelector('img');
    return `${cell.innerText.trim()} ${image.complete && image.naturalWidth > 0 ? 'shown' : 'missing'}`;
  }));
  assert.deepEqual(albums, ['Blue Harbour - Night Tide', 'Blue Harbour - Salt Roads', 'Copper Fields - Dry Season',
    'Copper Fields - Harvest Moon', 'Vera Lind - Paper Birds', 'Vera Lind - Quiet Rooms'].map((a) => `${a} shown`));
  await shot(browser, 'demo_picker', { fullPage: true });
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

export const demoCases = {
  demo_first_start: {
    run: firstStart, demo: true,
    browserArgs: ['--autoplay-policy=no-user-gesture-required', '--disable-audio-output'],
  },
};
