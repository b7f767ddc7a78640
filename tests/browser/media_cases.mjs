// The cover frame and the lyrics window in the real frameset: two Winamp
// stand-in slots, a library naming each track's album cover and one track's
// lyrics, and a canned lyrics site on 127.0.0.1 for the other track.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';

import { prepareWinampHome, shot, text } from './frame_cases.mjs';
import { until } from './lib/waits.mjs';
import { runLibrarySql } from './lib/kvohost.mjs';

const kPlugin = '/kvoMusic/kvoMusic.asp';
const kBanner = 'Lyrics kindly served by the Canned Lyrics Site';
const kLyricsId = 'c0ffee0123456789abcdef0123456789abcdef01';

// An uncompressed 24-bit bitmap, bottom-up, in two colour bands.
function bmp(width, height) {
  const row = Math.ceil((width * 3) / 4) * 4;
  const b = Buffer.alloc(54 + row * height);
  b.write('BM', 0);
  b.writeUInt32LE(b.length, 2);
  b.writeUInt32LE(54, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(width, 18);
  b.writeInt32LE(height, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(24, 28);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const at = 54 + y * row + x * 3;
      const top = y > height / 2;
      b[at] = top ? 200 : 40;
      b[at + 1] = Math.floor((x * 255) / width);
      b[at + 2] = top ? 60 : 220;
    }
  }
  return b;
}

// The library of the Party playlist's first two tracks, each on an album of
// its own with a cover in the cover folder: a square JPEG and a landscape
// bitmap. The first track has lyrics in the library (HTML, with a script
// the window must not run); the second has none.
function fillLibrary(host, bin, defaults) {
  const covers = path.join(host.home, 'html', 'kvoMusic', 'albumcovers');
  fs.mkdirSync(covers, { recursive: true });
  fs.copyFileSync(path.join(defaults, 'html', 'kvoMusic', 'splash', 'record.jpg'), path.join(covers, 'AbbaGold.jpg'));
  fs.writeFileSync(path.join(covers, 'AbbaHits.bmp'), bmp(320, 200));
  const lyrics = 'First canned verse of the library, long enough to count as lyrics<br>' +
    '<i>Second line in italics</i><script>parent.scriptRan = true;</script><br>Third & last line';
  // The playlist's tracks lie on the host folder's music disk (onMusicDisk).
  const music = path.join(host.home, 'music');
  const sql = [
    "INSERT INTO Albums (CDJID, Title, Artist, ImageFile) VALUES ('AB01', 'Gold', 'Abba', 'C:\\covers\\Abba Gold.jpg');",
    "INSERT INTO Albums (CDJID, Title, Artist, ImageFile) VALUES ('AB02', 'Hits', 'Abba', 'C:\\covers\\Abba Hits.bmp');",
    'INSERT INTO Tracks (CDJID, Track, Title, Artist, SoundFile, Lyrics) VALUES ' +
      `('AB01', 1, 'Dancing Queen', 'Abba', '${music}/Abba/Gold/Abba - Dancing Queen.mp3', '${lyrics}');`,
    'INSERT INTO Tracks (CDJID, Track, Title, Artist, SoundFile) VALUES ' +
      `('AB02', 4, 'SOS', 'Abba', '${music}/Abba/Gold/Abba - SOS.mp3');`,
  ].join('\n');
  runLibrarySql(bin, host.home, sql);
}

// A lyrics site with one song: a sound-alike search for Abba's SOS answers
// with its lyrics page's id; every other search finds nothing.
async function startLyricsSite() {
  const requests = [];
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    requests.push(url);
    let body = '<html><body>No matches</body></html>';
    if (url.pathname === '/search.html' && url.searchParams.get('band') === 'Abba' &&
        url.searchParams.get('song') === 'SOS' && url.searchParams.get('match') === 'soundex') {
      body = `<html><body>1 song found. Rate this song: <a href="text.html?id=${kLyricsId}">SOS</a></body></html>`;
    } else if (url.pathname === '/text.html' && url.searchParams.get('id') === kLyricsId) {
      body = `<html><body>${kBanner}\n<b>Band:</b> Abba\n<b>Song:</b> SOS\n\n` +
        'A made-up first line for the canned site\nRock & roll | the second line\nand a quiet third line to close';
    }
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    base: `http://127.0.0.1:${server.address().port}/`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Adds keys to section "Corvane" of the running host's settings file.
function addSettings(host, settings) {
  const file = path.join(host.home, 'Config', 'kvoMusic.ini');
  const lines = Object.entries(settings).map(([k, v]) => `${k}=${v}`);
  const content = fs.readFileSync(file, 'utf8').replace(/^\[Corvane\]\r?\n/m, (header) => header + lines.join('\n') + '\n');
  fs.writeFileSync(file, content);
}

// The cover image as the cover frame shows it.
const cover = (browser) => browser.frame('FR1C1B').evaluate(() => {
  const image = document.images.cover;
  return {
    src: image.getAttribute('src'), height: image.getAttribute('height'), width: image.getAttribute('width'),
    loaded: image.complete ? image.naturalWidth : 0,
  };
});

// Presses the Lyrics button and waits for the window in the now-playing frame.
async function openLyrics(browser) {
  const pressed = browser.now();
  await browser.frame('FR1C2A').locator('input[name=lyrics]').click();
  await browser.waitForRequest((r) => r.at >= pressed && r.frame === 'FR1C2B' && r.query.get('Frame') === 'Window' &&
    r.query.get('ClientAction') === 'lyrics', 5000, 'of the lyrics window');
  // The window says it is searching until the web search is done.
  await until('the lyrics window', async () =>
    (await browser.frame('FR1C2B').locator('input[name=nowplaying]').count()) === 1 &&
    !(await text(browser.frame('FR1C2B'))).includes('Searching the lyrics sites'));
  return text(browser.frame('FR1C2B'));
}

async function returnToNowPlaying(browser, title) {
  await browser.frame('FR1C2B').locator('input[name=nowplaying]').click();
  await until('the now-playing page again', async () => (await text(browser.frame('FR1C2B'))).includes(title));
}

// Before a track: a splash image at the cover row's height. Playing: the
// track's cover, following the track after Next and a poll, a landscape one
// constrained on its width. Lyrics: from the library for the first track,
// from the lyrics site for the second; Return brings the now-playing page back.
async function coverAndLyrics({ host, browser, bin, defaults }) {
  const site = await startLyricsSite();
  try {
    fillLibrary(host, bin, defaults);
    addSettings(host, { LyricsSearchURL: site.base, LyricsPageURL: site.base, LyricsBanner: kBanner });
    const page = browser.page;
    await page.goto(`${host.base}${kPlugin}`);

    const splash = await until('the splash image', async () => {
      const shown = await cover(browser);
      return shown.loaded ? shown : null;
    });
    assert.match(splash.src, /^\/kvoMusic\/splash\/(record|equaliser|notes)\.jpg$/);
    assert.equal(splash.loaded, 400);
    assert.equal(splash.height, '200');
    await shot(browser, 'media_splash');

    const choice = () => browser.frame('FR1C2A');
    await until('the playlist drop-down', () => choice().locator('select[name=pla] option').count());
    await choice().locator('select[name=pla]').selectOption('Party');
    await until('the first cover', async () => {
      const shown = await cover(browser);
      return shown.src === '/kvoMusic/albumcovers/AbbaGold.jpg' && shown.loaded === 400;
    });
    await until('the title', async () => (await text(browser.frame('FR1C2B'))).includes('Dancing Queen'));

    const library = await openLyrics(browser);
    assert.match(library, /First canned verse of the library/);
    assert.match(library, /Second line in italics/);
    assert.match(library, /Third & last line/);
    assert.equal(await browser.frame('FR1C2B').locator('i').count(), 1);
    assert.equal(await page.evaluate(() => window.scriptRan), undefined, 'the library lyrics ran a script');
    assert.deepEqual(site.requests, [], 'the lyrics site was asked though the library had the lyrics');
    await shot(browser, 'media_lyrics_library');
    await returnToNowPlaying(browser, 'Dancing Queen');

    await browser.frame('FR2B').locator('a[href*="\'next\'"]').click();
    await until('the next title', async () => /Track:\s*SOS/.test(await text(browser.frame('FR1C2B'))));
    await until('the next cover', async () => {
      const shown = await cover(browser);
      return shown.src === '/kvoMusic/albumcovers/AbbaHits.bmp' && shown.loaded === 320;
    });
    // Written afresh, the frame fits the landscape cover by its width.
    await browser.frame('FR1C1B').evaluate(() => {
      document.images.cover.dataset.old = '1';
      location.reload();
    });
    const landscape = await until('the reloaded cover', async () => {
      const fresh = await browser.frame('FR1C1B').evaluate(() => !document.images.cover?.dataset.old);
      const shown = fresh ? await cover(browser) : {};
      return shown.loaded ? shown : null;
    });
    assert.deepEqual(landscape, { src: '/kvoMusic/albumcovers/AbbaHits.bmp', height: null, width: '200', loaded: 320 });
    await shot(browser, 'media_cover_next');

    const web = await openLyrics(browser);
    assert.match(web, /Band: Abba\s+Song: SOS/);
    assert.match(web, /A made-up first line for the canned site\s+Rock & roll \| the second line\s+and a quiet third/);
    assert.ok(!web.includes(kBanner), 'the banner was left in');
    const searches = site.requests.filter((u) => u.pathname === '/search.html');
    assert.equal(searches[0].searchParams.get('match'), 'soundex');
    assert.equal(searches[0].searchParams.get('song'), 'SOS');
    assert.ok(site.requests.some((u) => u.pathname === '/text.html' && u.searchParams.get('id') === kLyricsId));
    await shot(browser, 'media_lyrics_web');
    await returnToNowPlaying(browser, 'SOS');

    assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
  } finally {
    await site.close();
  }
}

// A lyrics site that takes every connection and never answers.
async function startSilentSite() {
  const connections = [];
  const sockets = new Set();
  const server = net.createServer((socket) => {
    const connection = { open: true };
    connections.push(connection);
    sockets.add(socket);
    socket.on('close', () => {
      connection.open = false;
      sockets.delete(socket);
    });
    socket.on('error', () => {});
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    base: `http://127.0.0.1:${server.address().port}/`,
    connections,
    close: () => new Promise((resolve) => {
      for (const socket of sockets) socket.destroy();
      server.close(resolve);
    }),
  };
}

// A lyrics site that never answers: the window says it is searching at
// once, and while the site holds the first download the house goes on (the
// host's device list answers, a Pause press shows). The search's bound is
// the lyrics window's unit test's.
async function silentLyricsSite({ host, browser }) {
  const site = await startSilentSite();
  try {
    addSettings(host, { LyricsSearchURL: site.base, LyricsPageURL: site.base });
    await browser.page.goto(`${host.base}${kPlugin}`);
    const choice = () => browser.frame('FR1C2A');
    await until('the playlist drop-down', () => choice().locator('select[name=pla] option').count());
    await choice().locator('select[name=pla]').selectOption('Party');
    await until('the title', async () => (await text(browser.frame('FR1C2B'))).includes('Dancing Queen'));

    await browser.frame('FR1C2A').locator('input[name=lyrics]').click();
    await until('the searching page', async () => (await text(browser.frame('FR1C2B'))).includes('Searching the lyrics sites'));
    await until('the first download', () => site.connections.length > 0);
    await shot(browser, 'media_lyrics_searching');
    const devices = await fetch(`${host.base}/hs/devices.json`);
    assert.equal(devices.status, 200);
    await browser.frame('FR2B').locator('a[href*="\'pause\'"]').click();
    await until('the paused image', async () =>
      (await browser.frame('FR2B').evaluate(() => document.images.pause.getAttribute('src'))).endsWith('_paused.gif'));
    assert.ok(site.connections[0].open, 'the house waited for the lyrics site');
    assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
  } finally {
    await site.close();
  }
}

export const mediaCases = {
  media_cover_lyrics: { run: coverAndLyrics, prepare: prepareWinampHome({}) },
  media_lyrics_silent_site: { run: silentLyricsSite, prepare: prepareWinampHome({}) },
};
