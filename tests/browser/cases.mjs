// The browser cases. Each gets a running kvohost (`host`), a browser
// (`browser`) and `render(kind, file, ...args)`, which writes a page rendered
// by the real page function into the host's web folder under /browser/, and
// `bin`, the folder of kvohost and the programs built beside it.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { attackCases } from './attack_cases.mjs';
import { demoCases } from './demo_cases.mjs';
import { frameCases } from './frame_cases.mjs';
import { householdCases } from './household_cases.mjs';
import { lanCases } from './lan_cases.mjs';
import { mediaCases } from './media_cases.mjs';
import { playerCases } from './player_cases.mjs';
import { screenCases } from './screen_cases.mjs';
import { siteCases } from './site_cases.mjs';
import { tabCases } from './tab_cases.mjs';
import { wmpCases } from './wmp_cases.mjs';
import { sleep, until } from './lib/waits.mjs';
import { runLibrarySql } from './lib/kvohost.mjs';

const kPlugin = '/kvoMusic/kvoMusic.asp';

const isPlugin = (r) => r.path.toLowerCase() === kPlugin.toLowerCase();
const field = (r, name) => r.query.get(name);

// The status buttons' images after a change from `oldStatus` to
// `newStatus`, for an old status of "stopped" or "paused".
function statusImages(oldStatus, newStatus) {
  const plain = { playing: ['play', '_play.gif'], stopped: ['stop', '_stop.gif'], paused: ['pause', '_pause.gif'] };
  const active = { playing: ['play', '_playing.gif'], stopped: ['stop', '_stopped.gif'], paused: ['pause', '_paused.gif'] };
  const [button, image] = plain[oldStatus];
  const images = { [button]: image };
  if (active[newStatus]) images[active[newStatus][0]] = active[newStatus][1];
  else if (newStatus !== '') images[button] = active[oldStatus][1];
  return images;
}

// A trigger form submitted into frame `target`: the request for the plug-in
// page with Frame `frameValue` (or without a Frame field), loaded there.
async function triggered(browser, target, predicate, what) {
  const request = await browser.waitForRequest((r) => isPlugin(r) && predicate(r), 5000, what);
  await browser.waitForFrameUrl(target, request.url);
  return request;
}

async function openFrames(host, browser) {
  await browser.page.goto(`${host.base}/browser/frames.html`);
  await browser.frame('hWMP').waitForFunction(() => typeof window.player === 'object');
}

// The retry page resubmits the request's six values after half a second.
async function retryPage({ host, browser, render }) {
  const values = [
    ['ClientAction', `play it's <now> & "then"`],
    ['Frame', 'R2B'],
    ['pointer', '7'],
    ['pla', 'Café Müller/Best of'],
    ['burn', ''],
    ['cv.x', '12'],
  ];
  render('retry', 'retry.html', ...values.map(([name, value]) => `${name}=${value}`));
  let loadedAt = 0;
  browser.page.once('load', () => { loadedAt = browser.now(); });
  await browser.page.goto(`${host.base}/browser/retry.html`);
  const resubmit = await browser.waitForRequest(isPlugin, 5000, 'for the plug-in page');
  const delay = resubmit.at - loadedAt;
  assert.ok(delay >= 350 && delay < 5000, `resubmitted ${delay} ms after loading`);
  assert.equal(resubmit.frame, '', 'the retry page replaces itself in the window');
  assert.deepEqual([...resubmit.query.entries()], values);
}

// A hidden-frame page carries out its commands on the sibling frames,
// submits its triggers into the named frames and polls again.
async function hiddenFrameCommands({ host, browser, render }) {
  await openFrames(host, browser);
  const commands =
    'Frame.name=hWMP|player.url=/media/it\'s "a" <b>&c\\d.mp3|player.volume=35|player.playitem=2|' +
    'player.controls=play|player.controls=mute|player.controls=rewind|' +
    'Frame.name=FR2B|play.src=/img/_playing.gif|play.alt=it\'s playing|' +
    'Form.name=f|field.value=</script><b>|pic.frmsrc=/img/pic.gif|lnk.href=new text|';
  const triggers =
    `TARGET='FR1C2B' ACTION='${kPlugin}',, ,,R1C2B|` + ` TARGET='FR1C2V' ACTION='${kPlugin}' `;
  const state = "0~it's~a&b <c>";
  render('hidden', 'hidden.html', '1', state, 'Monitor', commands, triggers);

  // The trigger without a Frame asks for the whole interface, whose own
  // watchdog would install its monitor into this window's hMonitor by name:
  // that frame is answered with an empty page here.
  await browser.page.route(
    (url) => url.pathname === kPlugin && !url.searchParams.has('Frame'),
    (route) => route.fulfill({ contentType: 'text/html', body: '<html><body></body></html>' }));
  // The page's own poll, which would load the page and run its commands
  // again before a slow machine has read what they did, is answered with an
  // empty page too.
  await browser.page.route(
    (url) => url.pathname === '/browser/hidden.html' && url.searchParams.has('ClientAction'),
    (route) => route.fulfill({ contentType: 'text/html', body: '<html><body></body></html>' }));
  const loadAt = browser.now();
  await browser.frame('hMonitor').goto(`${host.base}/browser/hidden.html`);

  const title = await triggered(browser, 'FR1C2B', (r) => field(r, 'Frame') === 'R1C2B', 'for R1C2B');
  assert.deepEqual([...title.query.entries()], [['ClientAction', ''], ['Frame', 'R1C2B']]);
  const volume = await triggered(browser, 'FR1C2V', (r) => !r.query.has('Frame'), 'without a Frame');
  assert.deepEqual([...volume.query.entries()], [['ClientAction', 'yes']]);

  const player = await browser.frame('hWMP').evaluate(() => ({
    url: player.URL, volume: player.settings.volume, mute: player.settings.mute, calls: calls,
  }));
  assert.deepEqual(player, {
    url: '/media/it\'s "a" <b>&c\\d.mp3', volume: '35', mute: true, calls: ['playItem:item 2', 'play'],
  });

  const buttons = await browser.frame('FR2B').evaluate(() => ({
    play: document.images.play.getAttribute('src'),
    alt: document.images.play.alt,
    field: document.forms.f.elements.field.value,
    pic: document.getElementsByName('pic')[0].getAttribute('src'),
    linkText: document.getElementsByName('lnk')[0].textContent,
    linkHref: document.getElementsByName('lnk')[0].getAttribute('href'),
  }));
  assert.deepEqual(buttons, {
    play: '/img/_playing.gif', alt: "it's playing", field: '</script><b>', pic: '/img/pic.gif',
    linkText: 'new text', linkHref: '#target',
  });

  // The page's own form goes back to the same address into the same frame.
  const poll = await browser.waitForRequest(
    (r) => r.path === '/browser/hidden.html' && r.query.has('ClientAction'), 5000, 'of the next poll');
  assert.equal(poll.frame, 'hMonitor');
  // The window's frame hWMP holds no player page: the poll names none.
  assert.deepEqual([...poll.query.entries()], [['ClientAction', state], ['Frame', 'Monitor'], ['page', '']]);
  const pollDelay = poll.at - loadAt;
  assert.ok(pollDelay >= 900 && pollDelay < 5000, `polled ${pollDelay} ms after loading`);
}

// A command for a frame that is missing stops the commands and the triggers,
// while the poll still goes on; a Location command loads the whole window.
async function hiddenFrameFailureAndLocation({ host, browser, render }) {
  await openFrames(host, browser);
  render('hidden', 'missing.html', '1', 'waiting', 'Monitor',
    'Frame.name=nosuch|x.src=/img/a.gif|Frame.name=FR2B|stop.src=/img/never.gif|',
    `TARGET='FR1C2A' ACTION='${kPlugin}',, ,,R1C2A`);
  await browser.frame('hMonitor').goto(`${host.base}/browser/missing.html`);
  const poll = await browser.waitForRequest(
    (r) => r.path === '/browser/missing.html' && r.query.has('ClientAction'), 5000, 'of the next poll');
  assert.deepEqual([...poll.query.entries()], [['ClientAction', 'waiting'], ['Frame', 'Monitor'], ['page', '']]);
  assert.equal(browser.pageRequests.filter(isPlugin).length, 0, 'no trigger after the failure');
  assert.equal(await browser.frame('FR2B').evaluate(() => document.images.stop.getAttribute('src')), 'blank.gif');

  render('hidden', 'location.html', '0', '', '', 'Location.name=/browser/cover.html|', '');
  // missing.html polls every second: a poll that leaves just as the frame
  // is sent elsewhere takes the navigation's place, and the frame is sent
  // again. (location.html sends the window on while it loads.)
  const cover = `${host.base}/browser/cover.html`;
  for (let attempt = 1; attempt <= 3 && browser.page.url() !== cover; ++attempt) {
    await browser.frame('hMonitor').goto(`${host.base}/browser/location.html`, { waitUntil: 'commit' })
      .catch((error) => {
        if (!/interrupted by another navigation|ERR_ABORTED|detached/.test(error.message)) throw error;
      });
    await browser.page.waitForURL(cover, { timeout: 2000 }).catch(() => {});
  }
  await browser.page.waitForURL(cover, { timeout: 5000 });
}

// The pump through the real plug-in: the watchdog page starts the poll in
// hMonitor, each Monitor answer polls again with the state and resets the
// watchdog, so the watchdog stays quiet; a client whose state is out of date
// gets the commands and triggers that bring its frames up to date.
async function monitorPump({ host, browser }) {
  await openFrames(host, browser);
  await browser.frame('hWDT').goto(`${host.base}${kPlugin}?Frame=Monitor&ClientAction=WDTInstall`);
  const isWatchdog = (r) => isPlugin(r) && r.frame === 'hMonitor' && r.query.has('wdt');

  const start = await browser.waitForRequest(isWatchdog, 5000, 'of the watchdog');
  assert.deepEqual([...start.query.entries()], [['ClientAction', ''], ['wdt', '3'], ['Frame', 'Monitor']]);

  const isStatePoll = (r) => isPlugin(r) && r.frame === 'hMonitor' && !r.query.has('wdt') &&
    field(r, 'Frame') === 'Monitor' && (field(r, 'ClientAction') ?? '').split('~').length === 9;
  const first = await browser.waitForRequest(isStatePoll, 5000, 'with the Monitor state');
  const pollDelay = first.at - start.at;
  assert.ok(pollDelay >= 900 && pollDelay < 5000, `first poll ${pollDelay} ms after the watchdog's`);
  const state = field(first, 'ClientAction');

  // The answer to that poll copies the state into the watchdog's form.
  await browser.frame('hWDT').waitForFunction(
    (expected) => document.WDTForm.ClientAction.value === expected, state, { timeout: 5000 });

  // Answers keep coming: the poll goes on and the watchdog stays quiet for
  // well over its three poll periods.
  await sleep(5000);
  assert.equal(browser.pageRequests.filter(isWatchdog).length, 1, 'the watchdog fired while answers came');
  const polls = browser.pageRequests.filter(isStatePoll);
  assert.ok(polls.length >= 4, `only ${polls.length} polls in six seconds`);
  assert.ok(polls.every((r) => field(r, 'ClientAction') === state), 'the state changed without a change');

  // A client whose status, speaker and volume are out of date.
  const fields = state.split('~');
  const present = { status: fields[1], speaker1: fields[6], volume: fields[8] };
  fields[1] = present.status === 'paused' ? 'stopped' : 'paused';
  fields[6] = present.speaker1 + 'old';
  fields[8] = present.volume + '1';
  const stale = fields.join('~');
  // The frame's own poll, sent at the same moment, takes the frame over
  // (the page it loads replaces the frame's): the stale state is sent again.
  const staleAt = `${host.base}${kPlugin}?Frame=Monitor&ClientAction=${encodeURIComponent(stale)}`;
  await until('the stale state to reach the house', async () => {
    await browser.frame('hMonitor').goto(staleAt).catch(() => {});
    await sleep(100);
    return browser.pageRequests.some((r) => r.url === new URL(staleAt).href && !r.failed);
  }, 10000, 0);

  // The status forces the title frame's reload; the volume reloads its frame.
  const title = await triggered(browser, 'FR1C2B', (r) => field(r, 'Frame') === 'R1C2B', 'for R1C2B');
  assert.deepEqual([...title.query.entries()], [['ClientAction', ''], ['Frame', 'R1C2B']]);
  const volume = await triggered(browser, 'FR1C2V', (r) => field(r, 'Frame') === 'R1C2V', 'for R1C2V');
  assert.deepEqual([...volume.query.entries()], [['ClientAction', ''], ['Frame', 'R1C2V']]);

  const buttons = await browser.frame('FR2B').evaluate(() => {
    const src = (name) => document.images[name].getAttribute('src');
    return { play: src('play'), pause: src('pause'), stop: src('stop'), speaker1: src('speaker1') };
  });
  const expected = statusImages(fields[1], present.status);
  const [button, image] = Object.entries(expected)[0];
  assert.ok(buttons[button].endsWith(image), JSON.stringify(buttons));
  const prefix = buttons[button].slice(0, -image.length);
  for (const name of ['play', 'pause', 'stop']) {
    assert.equal(buttons[name], name in expected ? prefix + expected[name] : 'blank.gif', JSON.stringify(buttons));
  }
  assert.equal(buttons.speaker1, `${prefix}${present.speaker1}.gif`);
  // The answer's own form carries the present state on to the next poll,
  // and so does the watchdog's, should that poll's answer not come: not
  // the stale state, whose changes the window has been given.
  await browser.frame('hWDT').waitForFunction(
    (expected) => document.WDTForm.ClientAction.value === expected, state, { timeout: 5000 });
  await browser.waitForRequest((r) => isStatePoll(r) && r.at > title.at, 5000, 'after the stale one');
}

// A poll whose answer does not come: the watchdog submits again once its
// count of three poll periods has run out, and its answer restarts the poll.
async function watchdogStall({ host, browser }) {
  const held = [];
  let stalled = true;
  const stall = (route) => {
    const url = new URL(route.request().url());
    if (stalled && url.searchParams.get('Frame') === 'Monitor' && url.searchParams.get('ClientAction') !== 'WDTInstall') {
      held.push(route);
    } else {
      route.continue();
    }
  };
  await browser.context.route(`**${kPlugin}*`, stall);
  try {
    await openFrames(host, browser);
    await browser.frame('hWDT').goto(`${host.base}${kPlugin}?Frame=Monitor&ClientAction=WDTInstall`);
    const isWatchdog = (r) => isPlugin(r) && r.frame === 'hMonitor' && r.query.has('wdt');
    const first = await browser.waitForRequest(isWatchdog, 5000, 'of the watchdog');
    const second = await browser.waitForRequest((r) => isWatchdog(r) && r !== first, 10000, 'of the watchdog again');
    const gap = second.at - first.at;
    assert.ok(gap >= 2500 && gap < 6000, `the watchdog fired again after ${gap} ms`);
    assert.deepEqual([...second.query.entries()], [['ClientAction', ''], ['wdt', '3'], ['Frame', 'Monitor']]);

    // Answers come again (the two polls sent stay unanswered): the next
    // firing restarts the poll.
    stalled = false;
    const third = await browser.waitForRequest((r) => isWatchdog(r) && r.at > second.at, 10000, 'a third time');
    const poll = await browser.waitForRequest(
      (r) => isPlugin(r) && r.frame === 'hMonitor' && !r.query.has('wdt') && r.at > third.at &&
        (field(r, 'ClientAction') ?? '').split('~').length === 9,
      5000, 'of the restarted poll');
    assert.equal(field(poll, 'Frame'), 'Monitor');
  } finally {
    for (const route of held) await route.abort().catch(() => {});
  }
}

// The page header's scripts: the logo bar's clock ticks and the page scroll
// shows the weather lines in turn, as text.
async function pageHeader({ host, browser, render, defaults }) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'kvo_header_'));
  try {
    fs.cpSync(defaults, home, { recursive: true });
    fs.writeFileSync(path.join(home, 'Config', 'includes.ini'), '[header.asp]\nlinkslocation=1\nusePageScroll=1\n');
    fs.writeFileSync(path.join(home, 'Config', 'WeatherData.ini'), [
      '[WeatherCom_CurrentData]', 'Temp=71', 'Report_City=Town <b>"X"</b> & Co\\', 'Condition=Sunny', 'AlertIDs=',
      '[AccuWeather_HighLowData]', 'High_Temp=80', 'Low_Temp=60',
      '[WeatherCom_ExtForecast]', 'ExtForecast0=Monday: rain', 'ExtForecast1=Tuesday: sun', '',
    ].join('\n'));
    render('header', 'header.html', home, 'Now <Playing>,,class=\'page\'');
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
  await browser.page.goto(`${host.base}/browser/header.html`);
  const page = browser.page;
  assert.equal(await page.title(), '- Now <Playing>');

  const clock = page.locator('#logoclock');
  const first = await clock.textContent();
  assert.match(first, /\d/);
  await page.waitForFunction((before) => document.getElementById('logoclock').textContent !== before, first,
    { timeout: 5000 });

  const scroll = page.locator('#pagescroll');
  assert.equal(await scroll.textContent(),
    'Town <b>"X"</b> & Co\\ Currently: Sunny Temp: 71\u00b0F  Todays High: 80\u00b0F   Todays Low: 60\u00b0F  ');
  await page.waitForFunction(() => document.getElementById('pagescroll').textContent.startsWith('Forecast for'),
    null, { timeout: 8000 });
  assert.equal((await scroll.textContent()).trim(), 'Forecast for Monday: rain');
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

// A PNG image of one colour.
function solidPng(width, height, [r, g, b]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.from([0, ...Array.from({ length: width }, () => [r, g, b]).flat()]);
  const pixels = zlib.deflateSync(Buffer.concat(Array.from({ length: height }, () => row)));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', pixels),
    chunk('IEND', Buffer.alloc(0))]);
}

// The album picker as its user meets it: kvoMusicManagement builds the pages
// for a small library into the host's web site, kvohost serves them, and the
// browser goes from the index to a listing page and on to an album page.
async function albumPicker({ host, browser, bin }) {
  const covers = path.join(host.home, 'Covers');
  fs.mkdirSync(covers);
  fs.writeFileSync(path.join(covers, 'Blue Harbour - Night Tide.png'), solidPng(120, 120, [40, 90, 160]));
  fs.writeFileSync(path.join(host.home, 'Config', 'kvoMusic.ini'), [
    '[Corvane]', 'AlbumPicker=1', 'PickerMinimum=1', 'ImagesWide=2', 'ImagesHigh=1', 'PickerFormatOption=0',
    `AlbumCoverFolder=${covers}`, '',
  ].join('\n'));
  const albums = [
    ['C01', 'Blue Harbour', 'Night Tide', 'Blue Harbour - Night Tide.png', ['Harbour Lights', 'Say "When"']],
    ['C02', 'Café Nova', 'Up/Down: <Live>', '', ['Intro', 'Outro']],
    ['C03', "O'Neil & Sons", 'Blue', '', ['Deep', 'Deeper']],
  ];
  const text = (value) => `'${value.replaceAll("'", "''")}'`;
  const statements = [];
  for (const [cdjid, artist, title, image, tracks] of albums) {
    statements.push(`INSERT INTO Albums (CDJID, Artist, Title, ImageFile, Tracks, Minutes, Seconds) VALUES ` +
      `(${text(cdjid)}, ${text(artist)}, ${text(title)}, ${text(image)}, ${tracks.length}, 7, 5);`);
    tracks.forEach((track, i) => statements.push(
      `INSERT INTO Tracks (CDJID, Track, Title, Minutes, Seconds) VALUES (${text(cdjid)}, ${i + 1}, ${text(track)}, 3, 30);`));
  }
  runLibrarySql(bin, host.home, statements.join('\n'));
  const built = spawnSync(path.join(bin, 'kvoMusicManagement'), ['--home', host.home], { encoding: 'utf8' });
  assert.equal(built.status, 0, `${built.stdout}\n${built.stderr}`);

  const page = browser.page;
  const shot = async (name) => {
    if (process.env.KVO_SCREENSHOTS) await page.screenshot({ path: path.join(process.env.KVO_SCREENSHOTS, `${name}.png`), fullPage: true });
  };
  await page.goto(`${host.base}/kvoMusic/AlbumPicker/AlbumPicker0.asp`);
  assert.equal(await page.title(), 'Album Picker Index Page');
  assert.equal(await page.locator('h1').textContent(), 'Album Picker Index Page');
  assert.match(await page.locator('body').textContent(), /Page 2\s+O'Neil & Sons - Blue \| O'Neil & Sons - Blue/);
  await shot('picker_index');

  await page.click('text=Page 2');
  await page.waitForURL('**/AlbumPicker2.asp');
  assert.equal(await page.title(), 'Album Picker Page 2');
  await shot('picker_listing');
  // A cell is the cover, linked to the album page, above the album's name.
  const cellLink = (name) => page.locator('td', { hasText: name }).locator('a');
  await cellLink("O'Neil & Sons - Blue").click();
  await page.waitForURL(/O%27Neil-%26-Sons-Blue\.asp$/);
  assert.equal(await page.title(), "O'Neil & Sons-Blue");
  await shot('picker_album');
  const add = page.locator('a', { hasText: /^Add$/ }).nth(1);
  assert.equal(await add.getAttribute('href'), '/kvoMusic/kvoMusic.asp?Frame=Picker&ClientAction=add&CDJID=C03&ref=2');
  const back = page.locator('a', { hasText: 'Back to Album Listing' });
  assert.equal(await back.getAttribute('href'), '/kvoMusic/AlbumPicker/AlbumPicker2.asp');

  // The first album's cover is published; the escaped names reach their page.
  await page.goto(`${host.base}/kvoMusic/AlbumPicker/AlbumPicker1.asp`);
  await shot('picker_first');
  const cover = page.locator('img').first();
  assert.equal(await cover.getAttribute('src'), '/kvoMusic/albumcovers/BlueHarbour-NightTide.png');
  assert.ok(await cover.evaluate((img) => img.complete && img.naturalWidth > 0), 'the published cover loads');
  await cellLink('Café Nova - Up/Down: <Live>').click();
  await page.waitForURL(/Up-Down-Live\.asp$/);
  assert.equal(await page.title(), 'Café Nova-Up-Down-Live');
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

// The setup window: opened from the host's menu, a colour and a check box
// changed and saved; the settings file holds them; a stale post is refused.
async function setupWindow({ host, browser, bin }) {
  const page = browser.page;
  // A pla folder with one playlist, named before the window opens.
  fs.mkdirSync(path.join(host.home, 'pla'));
  fs.writeFileSync(path.join(host.home, 'pla', 'Rock.pla'), '');
  fs.appendFileSync(path.join(host.home, 'Config', 'kvoMusic.ini'), `PlayListPath=${path.join(host.home, 'pla')}\n`);
  await page.goto(`${host.base}/hs/menu`);
  await page.click('text=Setup and Tools');
  await page.waitForURL(/\/kvoMusic\/setup$/);
  assert.equal(await page.title(), 'kvoMusic Configuration Setup');

  const shots = process.env.KVO_SETUP_SHOTS;
  const tabs = await page.$$eval('.tabs button', (buttons) => buttons.map((b) => b.textContent));
  assert.deepEqual(tabs, ['General', 'Files', 'Skin', 'Controls', 'TTF', 'Library', 'Build PL', 'Playlists',
    'Player 1', 'Player 2']);
  if (shots) {
    fs.mkdirSync(shots, { recursive: true });
    for (let i = 0; i < tabs.length; ++i) {
      await page.click(`.tabs button:nth-child(${i + 1})`);
      await page.screenshot({ path: path.join(shots, `setup_${i}_${tabs[i].replace(/ /g, '_')}.png`), fullPage: true });
    }
  }

  await page.click('.tabs button:has-text("Skin")');
  await page.fill('input[name=aTch]', '123ABC');
  await page.click('.tabs button:has-text("Controls")');
  await page.click('label:has-text("Burn to CD") input');
  await page.fill('input[name=aLyricsSearchURL]', 'http://127.0.0.1:8080/lyrics/');
  // Rock chosen for the browser list: the page comes back on the same tab.
  await page.click('.tabs button:has-text("Playlists")');
  await Promise.all([page.waitForNavigation(), page.dblclick('select[name=aAvailablePlaylists] option:has-text("Rock")')]);
  assert.equal(await page.textContent('select[name=aSelectedPlaylists]'), 'Rock');
  assert.ok(await page.isVisible('select[name=aSelectedPlaylists]'));
  assert.equal(await page.inputValue('input[name=aTch]'), '123ABC');
  await Promise.all([page.waitForNavigation(), page.click('button:has-text("Update")')]);
  assert.match(await page.textContent('#closed'), /saved/);
  const ini = fs.readFileSync(path.join(host.home, 'Config', 'kvoMusic.ini'), 'utf8');
  assert.match(ini, /^tch=123ABC$/m);
  assert.match(ini, /^burn=1$/m);
  assert.match(ini, /^LyricsSearchURL=http:\/\/127\.0\.0\.1:8080\/lyrics\/$/m);
  assert.match(ini, /^ClientSizeIP="Default,,,,,,"$/m);
  // The row exists: the check fails (an integer overflow) otherwise.
  const check = spawnSync(path.join(bin, 'run_sql'), [path.join(host.home, 'Data', 'kvoMusic', 'kvoMusic.mdb'),
    "SELECT CASE WHEN (SELECT COUNT(*) FROM Playlists WHERE Filename = 'Rock' AND Type = 'pla' AND Browser <> 0) = 1 " +
    'THEN 1 ELSE abs(-9223372036854775808) END;'], { encoding: 'utf8' });
  assert.equal(check.status, 0, check.stderr);

  // While the window has the database released, frames get the retry page.
  const frame = async () => (await fetch(`${host.base}/kvoMusic/kvoMusic.asp?Frame=R2B`)).text();
  await page.goto(`${host.base}/kvoMusic/setup`);
  await page.click('.tabs button:has-text("Library")');
  await Promise.all([page.waitForNavigation(), page.click('button:has-text("Disconnect from Database")')]);
  assert.match(await frame(), /TryLater/);
  await Promise.all([page.waitForNavigation(), page.click('button:has-text("Reconnnect to Database")')]);
  assert.doesNotMatch(await frame(), /TryLater/);
  await Promise.all([page.waitForNavigation(), page.click('button:has-text("Cancel")')]);

  // A page whose token is no longer the window's applies nothing.
  await page.goto(`${host.base}/kvoMusic/setup`);
  await page.$eval('input[name=token]', (t) => { t.value = 'stale'; });
  await page.click('.tabs button:has-text("Skin")');
  await page.fill('input[name=aTch]', 'FF0000');
  await Promise.all([page.waitForNavigation(), page.click('button:has-text("Update")')]);
  assert.match(await page.textContent('.notice'), /nothing was applied/);
  assert.equal(await page.inputValue('input[name=aTch]'), '123ABC');
  assert.match(fs.readFileSync(path.join(host.home, 'Config', 'kvoMusic.ini'), 'utf8'), /^tch=123ABC$/m);
}

export const cases = {
  retry_page: { run: retryPage },
  hidden_frame_commands: { run: hiddenFrameCommands },
  hidden_frame_failure: { run: hiddenFrameFailureAndLocation },
  monitor_pump: { run: monitorPump, settings: { PollForStateChangeTime: 1 } },
  watchdog_stall: { run: watchdogStall, settings: { PollForStateChangeTime: 1 } },
  page_header: { run: pageHeader },
  album_picker: { run: albumPicker },
  setup_window: { run: setupWindow },
  ...frameCases,
  ...mediaCases,
  ...wmpCases,
  ...playerCases,
  ...demoCases,
  ...siteCases,
  ...screenCases,
  ...attackCases,
  ...lanCases,
  ...householdCases,
  ...tabCases,
};
