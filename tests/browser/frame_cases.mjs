// The browser interface as its user meets it: the real frameset of the
// plug-in in kvohost, two Winamp stand-in slots, the Monitor poll keeping the
// frames current.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { sleep, throughout, until } from './lib/waits.mjs';
import { offerPlaylists, onMusicDisk, runLibrarySql, writeSettings } from './lib/kvohost.mjs';

const kPlugin = '/kvoMusic/kvoMusic.asp';

// Two Winamp slots driving the stand-in, an .m3u playlist folder and the
// playlist marked for browsers; the settings of `extra` on top.
export function prepareWinampHome(extra) {
  return (home, bin) => {
    const windows = path.join(home, 'windows');
    fs.mkdirSync(windows);
    process.env.KVO_WINDOWS_DIR = windows;
    fs.mkdirSync(path.join(home, 'winamp'));
    const exe = path.join(home, 'winamp', 'winamp.exe');
    fs.symlinkSync(path.join(bin, 'winamp-standin'), exe);
    const m3u = path.join(home, 'm3u');
    fs.mkdirSync(m3u);
    fs.writeFileSync(path.join(m3u, 'Party.m3u'), onMusicDisk(home, [
      '#EXTM3U',
      '#EXTINF:245,Abba - Dancing Queen', '/music/Abba/Gold/Abba - Dancing Queen.mp3',
      '#EXTINF:200,Abba - SOS', '/music/Abba/Gold/Abba - SOS.mp3',
      '#EXTINF:181,Queen - Bicycle <Race>', '/music/Queen/Jazz/Queen - Bicycle <Race>.mp3', '',
    ].join('\n')));
    const settings = {
      PlayerCountWinamp: 2, Winamp1: 1, Winamp1Exe: exe, Winamp2: 1, Winamp2Exe: exe, PlayListPath2: m3u,
      AutoShuffle: 0, ShowVolume: 1, PollForStateChangeTime: 1, ...extra,
    };
    writeSettings(home, settings);
    offerPlaylists(bin, home, [[`${m3u}/Party.m3u`, 'Party']]);
  };
}

// Every image and style sheet the pages load, with its answer's status.
function recordAssets(browser) {
  const assets = new Map();
  browser.context.on('response', (response) => {
    const type = response.request().resourceType();
    if (type === 'image' || type === 'stylesheet') assets.set(new URL(response.url()).pathname, response.status());
  });
  browser.context.on('requestfailed', (request) => {
    const type = request.resourceType();
    if (type === 'image' || type === 'stylesheet') assets.set(new URL(request.url()).pathname, 'failed');
  });
  return assets;
}

// Whether every image of every frame of `page` has loaded (or failed to).
async function allImagesShown(page) {
  const frames = await Promise.all(page.frames().map((frame) =>
    frame.evaluate(() => [...document.images].every((image) => image.complete)).catch(() => false)));
  return frames.every(Boolean);
}

function assertAssetsLoaded(assets) {
  const missing = [...assets].filter(([, status]) => status !== 200 && status !== 304);
  assert.deepEqual(missing, [], 'images or style sheets that did not load');
}

export async function shot(browser, name) {
  const folder = process.env.KVO_SCREENSHOTS;
  if (folder) await browser.page.screenshot({ path: path.join(folder, `${name}.png`) });
}

export const text = (frame) => frame.evaluate(() => document.body ? document.body.innerText : '');
const src = (frame, name) => frame.evaluate((n) => document.images[n] ? document.images[n].getAttribute('src') : '', name);

// A playlist chosen in the drop-down plays; the now-playing frame shows the
// title with a running clock; Next moves title and play item along; Pause
// swaps the button bar's images; the other icon switches the player.
async function nowPlaying({ host, browser }) {
  const assets = recordAssets(browser);
  const page = browser.page;
  await page.goto(`${host.base}${kPlugin}`);
  assert.equal(await page.title(), 'kvoMusic Now Playing');
  const choice = () => browser.frame('FR1C2A');
  await until('the playlist drop-down', () => choice().locator('select[name=pla] option').count());
  assert.deepEqual(await choice().locator('select[name=pla] option').allTextContents(), [' ', 'Party']);
  // The player icons start the poll.
  await browser.waitForRequest((r) => r.frame === 'hMonitor' && r.query.get('Frame') === 'Monitor', 10000, 'of the poll');

  await choice().locator('select[name=pla]').selectOption('Party');
  await browser.waitForRequest((r) => r.frame === 'hFR1C2A' && r.query.get('pla') === 'Party', 5000, 'of the choice');
  const nowPlayingFrame = () => browser.frame('FR1C2B');
  await until('the title in the now-playing frame', async () => (await text(nowPlayingFrame())).includes('Dancing Queen'));
  const shown = await text(nowPlayingFrame());
  assert.match(shown, /Artist:\s*Abba/);
  assert.match(shown, /Next:\s*Abba, SOS/);

  // The clock runs: its seconds' image changes from one second to the next
  // (also in a page written in the track's first second).
  const seconds = () => src(nowPlayingFrame(), 'SecsOnes');
  const first = await until('the clock', async () => {
    const s = await seconds();
    return s.includes('_num') ? s : '';
  });
  await until('the clock to move', async () => (await seconds()) !== first, 4000);
  await until('the play item', async () =>
    (await browser.frame('FR2A').locator('select[name=pointer] option').count()) === 3);
  await until('the play button lit', async () => (await src(browser.frame('FR2B'), 'play')).endsWith('_playing.gif'));
  await shot(browser, 'frames_index0_playing');

  // Next: after the poll the title and the play item follow.
  await browser.frame('FR2B').locator('a[href*="\'next\'"]').click();
  await browser.waitForRequest((r) => r.frame === 'hFR2B' && r.query.get('ClientAction') === 'next', 5000, 'of Next');
  await until('the next title', async () => /Track:\s*SOS/.test(await text(nowPlayingFrame())));
  // The play item changed, so the Monitor reloads the play items frame.
  const next = browser.pageRequests.find((r) => r.frame === 'hFR2B' && r.query.get('ClientAction') === 'next');
  await browser.waitForRequest((r) => r.frame === 'FR2A' && r.query.get('Frame') === 'R2A' && r.at > next.at, 10000,
    'reloading the play items');
  await until('the play items after the reload', async () =>
    (await browser.frame('FR2A').locator('select[name=pointer] option').allTextContents()).some((o) => o.endsWith('SOS')));
  assert.match(await text(nowPlayingFrame()), /Prev:\s*Abba, Dancing Queen/);

  // Pause: the Monitor swaps the images.
  await browser.frame('FR2B').locator('a[href*="\'pause\'"]').click();
  await until('the paused image', async () => (await src(browser.frame('FR2B'), 'pause')).endsWith('02_paused.gif'));
  assert.ok((await src(browser.frame('FR2B'), 'play')).endsWith('02_play.gif'));

  // The other player's icon: the choice reaches the plug-in and the icons
  // stay switched after the poll.
  const icons = () => browser.frame('FR1C2C');
  assert.ok((await src(icons(), 'player0')).endsWith('_WinampS.gif'));
  await icons().locator('a[href*="SubmitHidden(\'1\')"]').click();
  await browser.waitForRequest((r) => r.frame === 'hFR1C2C' && r.query.get('ClientAction') === 'player1', 5000, 'of the choice');
  await until('the icons to switch', async () =>
    (await src(icons(), 'player1')).endsWith('_WinampS.gif') && (await src(icons(), 'player0')).endsWith('_Winamp.gif'));
  await throughout('the icons switched over the polls after the choice', async () =>
    (await src(icons(), 'player1')).endsWith('_WinampS.gif'), 2500);
  await shot(browser, 'frames_index0_switched');

  assertAssetsLoaded(assets);
  assert.ok(assets.size > 20, `only ${assets.size} images and sheets were loaded`);
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

// The largest screen size: the frames laid out for it, every image there.
async function largeScreen({ host, browser }) {
  const assets = recordAssets(browser);
  const page = browser.page;
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(`${host.base}${kPlugin}`);
  const choice = () => browser.frame('FR1C2A');
  await until('the playlist drop-down', () => choice().locator('select[name=pla] option').count());
  await choice().locator('select[name=pla]').selectOption('Party');
  await until('the title', async () => (await text(browser.frame('FR1C2B'))).includes('Dancing Queen'));
  const widths = await page.evaluate(() => ({
    cover: window.frames.FR1C1B.innerWidth, nowPlaying: window.frames.FR1C2B.innerWidth,
    header: window.frames.FR0.innerHeight, bar: window.frames.FR2B.innerHeight,
  }));
  assert.deepEqual(widths, { cover: 401, nowPlaying: 619, header: 130, bar: 105 });
  await until('the clock running and every image of the frames shown', async () =>
    /^\d{4}$/.test(await clockShown(browser.frame('FR1C2B'))) && (await allImagesShown(page)), 10000);
  await shot(browser, 'frames_index3_playing');
  assertAssetsLoaded(assets);
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

// The digits the now-playing clock shows, as "mmss".
// (A page being loaded again shows "????".)
const clockShown = (frame) => frame.evaluate(() => ['MinsTens', 'MinsOnes', 'SecsTens', 'SecsOnes']
  .map((name) => (/_num(\d)\.gif$/.exec(document.images[name]?.getAttribute('src') ?? '') ?? [, '?'])[1]).join(''))
  .catch(() => '????');

// Two quick presses of Volume down both reach the player; the clock of a
// paused player stands still, also in a page loaded again during the pause.
async function barPressesAndPausedClock({ host, browser }) {
  const page = browser.page;
  await page.goto(`${host.base}${kPlugin}`);
  const choice = () => browser.frame('FR1C2A');
  await until('the playlist drop-down', () => choice().locator('select[name=pla] option').count());
  await choice().locator('select[name=pla]').selectOption('Party');
  const nowPlayingFrame = () => browser.frame('FR1C2B');
  await until('the title', async () => (await text(nowPlayingFrame())).includes('Dancing Queen'));

  const presses = () => host.log().split('\n').filter((line) => line.includes('ClientR2B >volm<')).length;
  const down = browser.frame('FR2B').locator('a[href*="\'volm\'"]');
  await down.click();
  await down.click();
  await until(() => `both Volume down presses to reach the plug-in (${presses()})`, () => presses() >= 2, 5000);
  await throughout(() => `no more than two presses (${presses()})`, () => presses() === 2, 1000);

  // Paused at its first seconds the track's paused page would have no clock.
  await until('the clock past 00:02', async () => Number(await clockShown(nowPlayingFrame())) >= 2, 10000);
  await browser.frame('FR2B').locator('a[href*="\'pause\'"]').click();
  await until('the paused image', async () => (await src(browser.frame('FR2B'), 'pause')).endsWith('02_paused.gif'));
  // The Monitor loads the page again for the pause, later on a busy
  // computer: the paused page is the one whose clock stands for 1.5 s (a
  // running clock moves every second).
  const atPause = await until('the page written for the pause', async () => {
    const before = await clockShown(nowPlayingFrame());
    await sleep(1500);
    const shown = await clockShown(nowPlayingFrame());
    return /^\d{4}$/.test(shown) && shown === before ? shown : '';
  });
  await sleep(3000);
  assert.equal(await clockShown(nowPlayingFrame()), atPause, 'the clock moved while paused');
  await nowPlayingFrame().evaluate(() => { window.kvoOld = true; location.reload(); });
  const again = await until('the reloaded clock', async () => {
    if (await nowPlayingFrame().evaluate(() => window.kvoOld).catch(() => true)) return '';
    const shown = await clockShown(nowPlayingFrame());
    return /^\d{4}$/.test(shown) ? shown : '';
  });
  assert.ok(Math.abs(Number(again) - Number(atPause)) <= 1, `paused at ${atPause}, shown ${again} after a reload`);
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

// Playlists whose names the drop-down shows shortened: one whose 30th
// character is a blank, two that share their first 30 characters, and one
// offered whose file is gone.
const kLongNames = {
  'Late Night Drive Through Town at Two': 'Night Owls - Empty Roads',
  'Greatest Hits of the Seventies Volume 1': 'Disco Kings - First Dance',
  'Greatest Hits of the Seventies Volume 2': 'Disco Kings - Last Dance',
};

function prepareLongNames(home, bin) {
  prepareWinampHome({ debugMode: 1 })(home, bin);
  const m3u = path.join(home, 'm3u');
  for (const [name, track] of Object.entries(kLongNames)) {
    fs.writeFileSync(path.join(m3u, `${name}.m3u`),
      onMusicDisk(home, ['#EXTM3U', `#EXTINF:200,${track}`, `/music/${track.replace(' - ', '/Album/')}.mp3`, ''].join('\n')));
  }
  runLibrarySql(bin, home, [...Object.keys(kLongNames), 'Gone Missing'].map((name) =>
    `INSERT INTO Playlists (FilePath, Filename, Type, Browser, Device) VALUES ('${m3u}/${name}.m3u', '${name}', 'm3u', 1, 0);`)
    .join('\n'));
}

// Each of them plays its own tracks when chosen; the one whose file is gone
// says so.
async function longPlaylistNames({ host, browser }) {
  const page = browser.page;
  await page.goto(`${host.base}${kPlugin}`);
  const choice = () => browser.frame('FR1C2A').locator('select[name=pla]');
  await until('the playlist drop-down', async () => (await choice().locator('option').count()) > 1);
  for (const [name, track] of Object.entries(kLongNames)) {
    await choice().selectOption(name);
    const title = track.split(' - ')[1];
    await until(`${title} in the now-playing frame`, async () =>
      new RegExp(`Track:\\s*${title}`).test(await text(browser.frame('FR1C2B'))));
  }
  // Two names that share their first 30 characters read apart.
  assert.deepEqual(await choice().locator('option').allTextContents(), [
    ' ', 'Gone Missing', 'Greatest Hits o...enties Volume 1', 'Greatest Hits o...enties Volume 2',
    'Late Night Drive Through Town ', 'Party']);
  await shot(browser, 'frames_long_names');
  const told = new Promise((resolve) => page.once('dialog', async (dialog) => {
    resolve(dialog.message());
    await dialog.dismiss();
  }));
  await choice().selectOption('Gone Missing');
  assert.match(await told, /^There is no playlist named Gone Missing /);
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

export const frameCases = {
  frames_long_playlist_names: { run: longPlaylistNames, prepare: prepareLongNames },
  frames_bar_presses_paused_clock: { run: barPressesAndPausedClock, prepare: prepareWinampHome({ debugMode: 1 }) },
  frames_now_playing: { run: nowPlaying, prepare: prepareWinampHome({}) },
  frames_large_screen: {
    run: largeScreen, prepare: prepareWinampHome({ ClientSizeIP: '127.0.0.1', ClientSize: '3' }),
  },
};
