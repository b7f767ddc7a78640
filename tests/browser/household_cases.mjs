// The browser's media player belongs to the household, in Chromium as a
// user's runs (its popup blocker and back/forward cache on), under a desktop
// Chromium's rule of sound (no page starts sound before a click in it) and
// under the rule that lets every page play:
//   - every road by which another site opens the music interface (its own
//     tab sent there without a referrer, a link that opens it without an
//     opener, a window it opens with or without an opener, a window it opens
//     before it sends its own tab to a page of the house, a frame) leaves the
//     household's tab playing, and no other page plays: the interface opened
//     so says where the music plays; the household's own click or key in it
//     moves the music there, and its closing gives it back;
//   - the whole browser stopped a while (a closed lid), or the scripts of
//     the tab that plays held a while, leaves the player where it was; a
//     tab that plays and crashes leaves "Play here instead" in the tab the
//     music came from, whose click goes on where the music was;
//   - another site's tab that opens the Monitor page at the top takes
//     nothing queued for the browser's player: after the Winamp and back
//     the household's tab plays on;
//   - the interface, the album picker in the same tab, then Back: the page
//     comes back from the back/forward cache and goes on, not paused;
//   - kvohost restarted while a tab plays: the tab shows the track it plays,
//     and a reload goes on with it.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { setSitePasswords, offerPlaylists, writeSettings } from './lib/kvohost.mjs';
import { kLanAddress } from './lib/namespace.mjs';
import { kOtherSite, withOtherSite } from './lib/other_site.mjs';
import { householdKeys, quietly } from './lib/quiet.mjs';
import { sleep, throughout, until } from './lib/waits.mjs';
import {
  expectGoesOn, frameOf, kDesktopSoundRule, kElsewhere, placeHeard, playHereInstead, press, sounding,
} from './player_cases.mjs';
import { toneWav } from './wmp_cases.mjs';

const kPlugin = '/kvoMusic/kvoMusic.asp';
export const kPlaying = ['--autoplay-policy=no-user-gesture-required', '--disable-audio-output'];
const kPasswords = { admin: 'admin-pw' };
export const lan = (host) => `http://${kLanAddress}:${host.port}`;
export const signedIn = (base) => base.replace('http://', `http://admin:${kPasswords.admin}@`);
const screenshots = (host) => process.env.KVO_SCREENSHOTS ?? host.home;

// A Winamp (slot 0) and the browser's media player (slot 1, the default),
// the playlist Long of three tones offered to browsers. The list lasts
// longer than the longest case on a loaded machine: a case's music never
// reaches the list's end unless the case takes it there.
const kToneSeconds = 60;
export function prepareHouse(home, bin) {
  const music = path.join(home, 'music');
  fs.mkdirSync(music);
  const m3u = path.join(home, 'm3u');
  fs.mkdirSync(m3u);
  const lines = ['#EXTM3U'];
  for (const [n, frequency] of [[1, 440], [2, 550], [3, 660]]) {
    fs.writeFileSync(path.join(music, `tone ${n}.wav`), toneWav(frequency, kToneSeconds));
    lines.push(`#EXTINF:${kToneSeconds},Tones - Tone ${n}`, path.join(music, `tone ${n}.wav`));
  }
  fs.writeFileSync(path.join(m3u, 'Long.m3u'), `${lines.join('\n')}\n`);
  fs.mkdirSync(path.join(home, 'winamp'));
  const exe = path.join(home, 'winamp', 'winamp.exe');
  fs.symlinkSync(path.join(bin, 'winamp-standin'), exe);
  writeSettings(home, {
    PlayerCountWinamp: 1, Winamp1: 1, Winamp1Exe: exe, PlayerCountWMP: 1, WMP1: 1, DefaultPlayer: 'WMP 1',
    PlayListPath2: m3u, AutoShuffle: 0, PollForStateChangeTime: 1,
  });
  offerPlaylists(bin, home, [[`${m3u}/Long.m3u`, 'Long']]);
}

export function prepareHouseWithLogin(home, bin) {
  prepareHouse(home, bin);
  fs.writeFileSync(path.join(home, 'Config', 'web_settings.ini'), '[Settings]\nusesecurity=BASIC\n');
  setSitePasswords(bin, home, kPasswords);
}

// The interface at `base` in `page`, playing Long in the browser: the
// playlist chosen, and Play pressed (a browser that lets no page start sound
// before a click waits for it).
export async function playLong(browser, page, base) {
  await page.goto(`${base}${kPlugin}`);
  const choice = () => frameOf(page, 'FR1C2A').locator('select[name=pla]');
  await until('the playlist drop-down', async () => (await choice().locator('option').count()) > 1);
  await browser.waitForRequest((r) => r.frame === 'hWMPStatus' && r.query.get('status') === 'y', 15000, 'of a report');
  await choice().selectOption('Long');
  await until('the first tone loaded', async () => [3, 10].includes(await quietly(page, 'window.frames.hWMP.player.playState')));
  await press(page, 'play');
  await until('a tone to play', async () => ((await placeHeard(page))?.time ?? 0) > 1);
}

// A check for `throughout`: the tab stays on the music interface and its
// tone moves on, while none of `others` plays. The moment between two tones
// (the next one loading, longer on a busy machine) is no silence; more than
// kBetweenTones without a move is.
const kBetweenTones = 3000;
function playingOn(what, page, others = {}) {
  let last = null;
  let moved = Date.now();
  return async () => {
    assert.equal(new URL(page.url()).pathname, kPlugin, `${what}: the tab left the interface`);
    const now = await placeHeard(page);
    if (now && (now.track !== last?.track || now.time > last.time)) moved = Date.now();
    assert.ok(Date.now() - moved < kBetweenTones, `${what}: the tab fell silent (${page.url()})`);
    if (now) last = now;
    for (const [road, other] of Object.entries(others)) {
      if (!other.isClosed()) assert.equal(await placeHeard(other), null, `${what}: the page of ${road} plays`);
    }
    return true;
  };
}

// Another site's pages, none of which sends a referrer: the roads by which
// it opens the interface (`house`), each at the user's click on the other
// site where it needs one.
function otherSitesPages(house) {
  const interfaceAt = JSON.stringify(`${house}${kPlugin}`);
  const page = (body, script = '') => '<!DOCTYPE html><html><head><meta name="referrer" content="no-referrer">' +
    `<title>Win a prize</title></head><body>${body}<script>${script}</script></body></html>`;
  const button = '<button id="go">Win a prize</button>';
  const onClick = (script) => page(button, `document.getElementById('go').onclick = () => { ${script} };`);
  return {
    '/self.html': page('', `location = ${interfaceAt};`),
    '/link.html': page(`<a id="go" rel="noopener noreferrer" target="_blank" href=${interfaceAt}>Win a prize</a>`),
    '/opener.html': onClick(`window.open(${interfaceAt}, 'prize');`),
    '/noopener.html': onClick(`window.open(${interfaceAt}, '_blank', 'noopener');`),
    '/then_own_tab.html': onClick(`window.open(${interfaceAt}, 'prize2');
      location = ${JSON.stringify(`${house}/kvoMusic/AlbumPicker/AlbumPicker0.asp`)};`),
    '/frame.html': page(`<iframe id="framed" src=${interfaceAt}></iframe>`,
      "document.getElementById('framed').onload = () => { window.frameLoaded = true; };"),
  };
}

// Every road of another site to the interface, at once, while the
// household's tab plays: the pages it opens say where the music plays, the
// household's tab plays on and no other page plays. Then the household
// presses Enter on "Play here instead" in one of them: the music goes on
// there, and when that tab closes, back in the household's tab, where it was.
// With the login on (the household signed in), the browser sends the login
// with the request of every road alike: one road, the other site's own tab
// sent to the interface, goes the whole way (the signed-in tab that takes
// the player and keeps it, the page that asks for it, takes it at the key
// and gives it back); the roads that differ only in how the page opens run
// without the login.
async function anotherSitesRoads({ host, browser }, login) {
  const house = browser.page;
  await playLong(browser, house, login ? signedIn(lan(host)) : lan(host));
  await withOtherSite(async (other) => {
    const opened = {};
    const tab = async (path) => {
      const page = await browser.context.newPage();
      await page.goto(`${other}${path}`);
      return page;
    };
    const byClick = async (path) => {
      const page = await tab(path);
      const [popup] = await Promise.all([page.waitForEvent('popup'), page.click('#go')]);
      return [page, popup];
    };
    opened['its own tab'] = await tab('/self.html');
    if (!login) {
      [, opened['a link without opener']] = await byClick('/link.html');
      [, opened['a window with opener']] = await byClick('/opener.html');
      [, opened['a window without opener']] = await byClick('/noopener.html');
      [opened['its own tab after a window'], opened['a window before its own tab']] = await byClick('/then_own_tab.html');
      opened['a frame'] = await tab('/frame.html');
    }
    for (const [road, page] of Object.entries(opened)) {
      if (road === 'its own tab after a window' || road === 'a frame') continue;
      await until(`the page of ${road} to say where the music plays`, () => page.url().includes(kElsewhere), 15000);
    }
    if (!login) {
      await until('the album picker in the tab that opened a window', () =>
        opened['its own tab after a window'].url().includes('/AlbumPicker/'), 15000);
      await until('the frame refused', () => opened['a frame'].evaluate(() => window.frameLoaded === true), 15000);
      assert.equal(frameOf(opened['a frame'], 'hWMP'), null, 'the frame holds the interface');
    }
    await house.bringToFront();
    const taken = login ? 'another site\'s own tab sent to the interface' : 'every road of another site taken';
    await throughout(taken, playingOn(taken, house, opened), 3000, 400);
    const road = opened['its own tab'];
    assert.match(await road.locator('body').innerText(), /Another tab or window of this browser has the music/);
    await road.screenshot({ path: path.join(screenshots(host), `household_road_of_another_site${login ? '_login' : ''}.png`) });

    // The household's key in that tab moves the music there; closed as soon
    // as it sounds, the tab gives it back to the household's tab.
    const before = await placeHeard(house);
    await road.bringToFront();
    await householdKeys(road);
    await until('the tab of the key to play', async () => ((await placeHeard(road))?.time ?? 0) > 0, 20000);
    await until('the household\'s tab to stand aside', () => house.url().includes(kElsewhere), 10000);
    await road.close();
    let back = null;
    await until('the household\'s tab to play again', async () => ((back = await placeHeard(house))?.time ?? 0) > 0, 20000);
    assert.ok(back.track > before.track || back.time >= before.time - 1.5,
      `the household's tab went on at ${back.track} ${back.time} s, not where it was (${before.track} ${before.time} s)`);
    const givenBack = 'the household\'s tab given the player back';
    await throughout(givenBack, playingOn(givenBack, house), 2000, 400);
    for (const page of browser.context.pages()) if (page !== house) await page.close();
  }, { address: kLanAddress, pages: otherSitesPages(lan(host)) });
  assert.equal(new URL(house.url()).pathname, kPlugin, house.url());
  assert.deepEqual(browser.scriptErrors, []);
}

// The answers to the questions of the pages that wait for the player
// ("back", "silent", ""), with the tab that asked and when, from now on.
function waitingAnswers(browser) {
  const answers = [];
  browser.context.on('response', async (response) => {
    const url = new URL(response.url());
    if (url.searchParams.get('event') !== 'waiting') return;
    let page = null;
    try {
      page = response.frame().page();
    } catch {
      page = null;
    }
    answers.push({ at: Date.now(), page, text: await response.text().catch(() => '?') });
  });
  return answers;
}

// The tab that plays, `playing`, keeps the player while the tab the music
// came from, `waiting`, stands aside: both heard from since `since`, and
// then for a while, the one plays and the other plays nothing.
async function keepsThePlayer(what, browser, playing, waiting, since, answers) {
  await until(`${what}: the waiting tab to ask again`, () => answers.some((a) => a.at > since && a.page === waiting), 10000);
  const heard = await placeHeard(playing);
  await until(`${what}: the tab that plays to move on`, async () => {
    const now = await placeHeard(playing);
    return now && (now.track !== heard?.track || now.time > (heard?.time ?? 0) + 1);
  }, 10000);
  await throughout(`${what}: the player where it was`, async () => {
    assert.ok(waiting.url().includes(kElsewhere), `${what}: the waiting tab took the player (${waiting.url()})`);
    assert.equal(await placeHeard(waiting), null, `${what}: the waiting tab plays`);
    assert.ok(new URL(playing.url()).pathname === kPlugin && (await placeHeard(playing)) !== null, `${what}: the tab that played stopped (${playing.url()} ${JSON.stringify(await sounding(playing))})`);
    return true;
  }, 2000, 250);
}

// Two tabs of the interface: the music moved from the first to the second
// with "Play here instead". The whole browser stopped 10 s, three times,
// then the second tab's scripts held 7 s, three times: the second tab keeps
// the player each time (the first is told meanwhile that it is not heard
// from). The second tab crashes: the first says it is not heard from and
// offers "Play here instead", whose click goes on where the music was.
async function frozenAndCrashed({ host, browser }) {
  const first = browser.page;
  await playLong(browser, first, host.base);
  const second = await browser.context.newPage();
  await second.goto(`${host.base}${kPlugin}`);
  await until('the second tab to say where the music plays', () => second.url().includes(kElsewhere), 10000);
  await playHereInstead(second);
  await until('the second tab to play', async () => ((await placeHeard(second))?.time ?? 0) > 0, 20000);
  await until('the first tab to stand aside', () => first.url().includes(kElsewhere), 10000);
  const answers = waitingAnswers(browser);

  for (let round = 1; round <= 3; ++round) {
    await browser.freeze(10000);
    await keepsThePlayer(`the browser stopped 10 s (round ${round})`, browser, second, first, Date.now(), answers);
  }
  const debug = await browser.context.newCDPSession(second);
  await debug.send('Debugger.enable');
  for (let round = 1; round <= 3; ++round) {
    const held = Date.now();
    await debug.send('Debugger.pause');
    await sleep(7000);
    await debug.send('Debugger.resume');
    await keepsThePlayer(`the scripts held 7 s (round ${round})`, browser, second, first, Date.now(), answers);
    assert.ok(answers.some((a) => a.at > held && a.page === first && a.text === 'silent'),
      `round ${round}: the waiting tab was not told the tab that plays is not heard from`);
  }
  await debug.send('Debugger.disable');

  const before = await placeHeard(second);
  const crashed = second.waitForEvent('crash');
  debug.send('Page.crash').catch(() => {});  // its answer never comes
  await crashed;
  await until('the first tab to say the tab that played is not heard from', () =>
    first.locator('#silent').isVisible(), 15000);
  await first.screenshot({ path: path.join(screenshots(host), 'household_crashed_tab.png') });
  assert.ok(first.url().includes(kElsewhere), 'the first tab took the player by itself');
  await playHereInstead(first);
  let back = null;
  await until('the first tab to play', async () => ((back = await placeHeard(first))?.time ?? 0) > 0, 20000);
  assert.ok(back.track > before.track || back.time >= before.time - 1.5,
    `the first tab went on at ${back.track} ${back.time} s, not where the music was (${before.track} ${before.time} s)`);
  await second.close();
  assert.deepEqual(browser.scriptErrors, []);
}

// Another site's tab that opens the Monitor page at the top of the window,
// while the household's tab plays; the household picks the Winamp and the
// browser's player again. The household's polls are held until the other
// tab has polled twice after the pick: the other tab takes nothing queued
// for the browser's player, and the household's tab plays on.
async function monitorOfAnotherSite({ host, browser }) {
  const house = browser.page;
  await playLong(browser, house, lan(host));
  const monitorPolls = [];
  browser.context.on('request', (request) => {
    const url = new URL(request.url());
    let other = false;
    try {
      other = request.frame().page() !== house;
    } catch {
      other = false;
    }
    if (other && url.searchParams.get('Frame') === 'Monitor') monitorPolls.push(url);
  });
  const pages = { '/monitor.html': `<script>location = ${JSON.stringify(`${lan(host)}${kPlugin}?Frame=Monitor`)};</script>` };
  await withOtherSite(async (other) => {
    const tab = await browser.context.newPage();
    await tab.goto(`${other}/monitor.html`);
    await house.bringToFront();
    await until('the other tab\'s polls', () => monitorPolls.some((url) => url.searchParams.get('ClientAction')), 10000);
    const icons = () => frameOf(house, 'FR1C2C');
    for (let round = 1; round <= 2; ++round) {
      const left = await placeHeard(house);
      await icons().locator('a[href*="SubmitHidden(\'0\')"]').click();
      await until('the browser to fall silent', async () => (await placeHeard(house)) === null, 10000);
      const release = await browser.holdRequests('hMonitor');
      await icons().locator('a[href*="SubmitHidden(\'1\')"]').click();
      const polled = monitorPolls.length;
      await until('two polls of the other tab', () => monitorPolls.length >= polled + 2, 10000);
      await release();
      await until(`the household's tab to play again (round ${round})`, async () => (await placeHeard(house)) !== null, 8000);
      assert.equal((await placeHeard(house)).track, left.track, 'the browser went on with another track');
    }
    await tab.close();
  }, { address: kLanAddress, pages });
  assert.deepEqual(browser.scriptErrors, []);
}

// How many times the tab's page was shown again from the back/forward cache
// (counted across its reloads).
const shownFromTheCache = (page) => page.evaluate(() => Number(sessionStorage.getItem('kvoFromTheCache') ?? 0));

// Reports of the tab's player page that said it paused.
const pausedReports = (browser, since) => browser.pageRequests.filter((r) =>
  r.at >= since && r.frame === 'hWMPStatus' && r.query.get('playState') === '2').map((r) => r.url);

// The interface, the album picker in the same tab, then Back: the music goes
// on where it was, no report says the player paused (the browser pauses the
// sound of a page it keeps), and the Pause button is not lit. With the
// back/forward cache on (`cached`), Chromium keeps the page only when no
// frame of it is loading as it is left: the round is made again until it
// did (the rounds it did not go on all the same); without it, Back loads
// the frames from the browser's cache. `at`: the house's address for the
// host.
async function backToTheInterface({ host, browser }, cached, at = (h) => h.base) {
  const house = browser.page;
  await browser.context.addInitScript(() => {
    if (window.top !== window) return;
    window.addEventListener('pageshow', (shown) => {
      if (!shown.persisted) return;
      sessionStorage.setItem('kvoFromTheCache', String(Number(sessionStorage.getItem('kvoFromTheCache') ?? 0) + 1));
    });
  });
  const base = at(host);
  await playLong(browser, house, base);
  const left = browser.now();
  for (let round = 1; round <= (cached ? 5 : 1) && (await shownFromTheCache(house)) === 0; ++round) {
    // The frames settle (the track shown, a report of the place), so that
    // the page may be kept.
    const settled = browser.now();
    await until('the track shown', async () => /tone \d/.test(await frameOf(house, 'FR1C2B').evaluate(() => document.body.innerText)));
    await browser.waitForRequest((r) => r.at >= settled && r.frame === 'hWMPStatus' && Number(r.query.get('position')) > 0,
      5000, 'of the place');
    const before = await placeHeard(house);
    await house.goto(`${base}/kvoMusic/AlbumPicker/AlbumPicker0.asp`);
    await house.goBack({ waitUntil: 'commit' });
    const back = await until(`the music to go on (round ${round})`, async () => {
      const heard = await placeHeard(house);
      return heard && heard.time > 0 ? heard : null;
    }, 15000);
    assert.equal(back.track, before.track, `round ${round}: the music went on with another track`);
    assert.ok(back.time >= before.time - 1.5, `round ${round}: it went on at ${back.time} s, not at ${before.time} s`);
  }
  assert.equal(await shownFromTheCache(house) > 0, cached, 'shown again from the back/forward cache');
  await until('the Play button lit', async () =>
    (await frameOf(house, 'FR2B').evaluate(() => document.images.play.getAttribute('src'))).endsWith('_playing.gif'), 5000);
  const pause = await frameOf(house, 'FR2B').evaluate(() => document.images.pause.getAttribute('src'));
  assert.ok(!pause.endsWith('_paused.gif'), `the Pause button is lit (${pause})`);
  assert.deepEqual(pausedReports(browser, left), []);
  await house.screenshot({ path: path.join(screenshots(host), `household_back${cached ? '' : '_uncached'}.png`) });
  assert.deepEqual(browser.scriptErrors, []);
}

// kvohost stopped with Ctrl-C and started again while the tab plays: the tab
// plays on, its frames show the track it plays, the host log says where the
// player is back, and a reload goes on with the music.
async function kvohostRestarted({ host, browser }) {
  const page = browser.page;
  await playLong(browser, page, host.base);
  await host.restart('SIGINT');
  let seen = '';
  const shows = async () => {
    const heard = await placeHeard(page);
    const shown = await frameOf(page, 'FR1C2B').evaluate(() => document.body.innerText).catch(() => '');
    const play = await frameOf(page, 'FR2B').evaluate(() => document.images.play.getAttribute('src')).catch(() => '');
    seen = `heard ${JSON.stringify(heard)}, shown ${JSON.stringify(shown)}, play ${play}`;
    return heard && shown.includes(heard.track) && play.endsWith('_playing.gif');
  };
  await until(() => `the tab to show the tone it plays (${seen}; the host log:\n${host.log()})`, shows, 10000);
  await until('the host log to say the player is back',
    () => /WMP 1: back at item \d of Long\.m3u, playing \(its program played on\)/.test(host.log()), 15000);
  assert.doesNotMatch(host.log(), /WMP 1: Long\.m3u is not loaded again|WMP 1: PlayPlayer refused/);
  await page.screenshot({ path: path.join(screenshots(host), 'household_restarted.png') });
  await expectGoesOn('a reload', () => [page], page, page, () => page.reload());
  await until('the reloaded tab to show the tone', shows, 10000);
  assert.deepEqual(browser.scriptErrors, []);
}

// The browser's tab closed and kvohost restarted, in either order, then the
// interface opened in a new tab: it starts on the track the house kept, at
// its place, in its state, and nothing else sounds on the way there (not
// the playlist's first track). Playing: kvohost stopped with Ctrl-C, the tab
// closed while it is down (its word that it goes reaches nobody). Paused:
// the tab closed first, then kvohost restarted; nothing sounds. Unreported:
// the tab's page went on by itself to the third tone and closed before any
// report of it reached the house (its navigation cuts that report off): its
// word as it goes names the third tone, which the house keeps, and the new
// tab stands there, paused.
async function closedAndRestarted({ host, browser }) {
  let tab = browser.page;
  await playLong(browser, tab, host.base);
  const record = path.join(host.home, 'Data', 'kvoMusic', 'kvoMusicRemoteSlots.ini');
  const rows = ['playing', 'paused', 'unreported'];
  for (const row of rows) {
    const stands = row !== 'playing';
    const tone = row === 'unreported' ? 3 : 2;
    await until('the track heard named', async () => /Track:\s*tone 1/.test(
      await frameOf(tab, 'FR1C2B').evaluate(() => document.body.innerText).catch(() => '')));
    await press(tab, 'next');
    await until(`${row}: 4 s into the second tone`, async () => {
      const heard = await placeHeard(tab);
      return heard?.track === 'tone 2' && heard.time >= 4;
    }, 15000);
    if (row === 'paused') {
      await press(tab, 'pause');
      await until('the pause reported', () => browser.pageRequests.some((r) => r.frame === 'hWMPStatus' &&
        r.query.get('playState') === '2' && r.query.get('sourceURL') === 'Tones - Tone 2'), 10000);
    }
    let kept;
    if (row === 'unreported') {
      // The page sends no report from now on; it goes on to the third tone by itself.
      await quietly(tab, 'window.frames.hWMP.SendStatus = function () {}; window.frames.hWMP.player.controls.next()');
      kept = (await until('the third tone heard', async () => {
        const heard = await placeHeard(tab);
        return heard?.track === 'tone 3' && heard.time >= 1 ? heard : null;
      }, 10000, 100)).time;
    } else {
      // A report of the place, about where the house last hears the tab.
      const since = browser.now();
      const report = await browser.waitForRequest((r) => r.at > since && r.frame === 'hWMPStatus' &&
        r.query.get('sourceURL') === 'Tones - Tone 2', 5000, 'of the place');
      kept = Number(report.query.get('position'));
    }
    const next = await browser.context.newPage();
    if (row === 'playing') {
      await host.restart('SIGINT', () => tab.close());
    } else {
      await tab.close();
      // Its word that it goes: the house keeps its track and place with the slot.
      const closed = new RegExp(`^Position=${tone - 1}$[^]*^Status=paused$[^]*^Place=`, 'm');
      await until(() => `the closed tab's track and place kept:\n${fs.readFileSync(record, 'utf8')}`,
        () => closed.test(fs.readFileSync(record, 'utf8')), 10000);
      await host.restart('SIGINT');
    }
    tab = next;
    const heard = [];
    const sample = async () => {
      const sound = await sounding(tab);
      if (sound?.playing) heard.push(sound.src.replace(/^.*\//, ''));
      return sound;
    };
    await tab.goto(`${host.base}${kPlugin}`);
    const there = await until(`${row}: the new tab on the kept track`, async () => {
      const sound = await sample();
      return sound && new RegExp(`tone ${tone}\\.wav$`).test(decodeURIComponent(sound.src)) && sound.time > 0 &&
        (stands || sound.playing) ? sound : null;
    }, 20000, 100);
    assert.ok(there.time >= kept - 0.5 && there.time <= kept + 3,
      `${row}: the new tab started at ${there.time} s, not at ${kept} s`);
    if (stands) {
      await throughout('the new tab paused', async () => (await sample())?.playing === false, 2000, 200);
    }
    assert.deepEqual(heard.filter((file) => !file.startsWith(`tone ${tone}`)), [], `${row}: another track sounded`);
    const back = new RegExp(`WMP 1: back at item ${tone} of Long\\.m3u, ${stands ? 'paused' : 'playing'}`);
    await until(() => `${row}: the host log to say where the slot is back:\n${host.log()}`, () => back.test(host.log()), 10000);
    if (row === 'paused') {
      // The music interface shows the track's time played at the kept place, as the page reports it.
      const written = async () => {
        const page = await frameOf(tab, 'FR1C2B')?.evaluate(() => [document.body?.innerText ?? '',
          ['eMinsTens', 'eMinsOnes', 'eSecsTens', 'eSecsOnes']
            .map((name) => new RegExp(`var ${name} = "(\\d)"`).exec(document.head.innerHTML)?.[1] ?? '').join('')])
          .catch(() => null);
        if (!page || !/Track:\s*tone 2/.test(page[0])) return null;
        if (page[1].length !== 4) return 0;  // no clock: nothing played
        return Number(page[1].slice(0, 2)) * 60 + Number(page[1].slice(2));
      };
      let elapsed = null;
      await until(() => `paused: Elapsed at ${Math.floor(kept)} s, not at ${elapsed} s`, async () => {
        elapsed = await written();
        return elapsed !== null && Math.abs(elapsed - Math.floor(kept)) <= 1;
      }, 10000);
      await tab.screenshot({ path: path.join(screenshots(host), 'household_restarted_paused.png') });
    }
    if (row === rows.at(-1)) break;
    await press(tab, 'prev');  // back to the first tone, playing, for the next row
    await until('the first tone', async () => (await placeHeard(tab))?.track === 'tone 1', 10000);
  }
  assert.deepEqual(browser.scriptErrors, []);
}

const kLan = { namespace: true, bind: '0.0.0.0', asUsersIs: true };
const kResolveNames = [`--host-resolver-rules=MAP ${kOtherSite} ${kLanAddress}`];

export const householdCases = {
  lan_player_another_sites_roads: {
    ...kLan, run: (context) => anotherSitesRoads(context, false), prepare: prepareHouse,
    browserArgs: [...kPlaying, ...kResolveNames],
  },
  lan_player_another_sites_roads_login: {
    ...kLan, run: (context) => anotherSitesRoads(context, true), prepare: prepareHouseWithLogin,
    browserArgs: [...kPlaying, ...kResolveNames],
  },
  lan_player_another_sites_roads_sound_rule: {
    ...kLan, run: (context) => anotherSitesRoads(context, false), prepare: prepareHouse,
    browserArgs: [...kDesktopSoundRule, ...kResolveNames],
  },
  lan_player_monitor_of_another_site: {
    ...kLan, run: monitorOfAnotherSite, prepare: prepareHouse, browserArgs: [...kPlaying, ...kResolveNames],
  },
  lan_player_back_to_the_interface: {
    ...kLan, run: (context) => backToTheInterface(context, true, lan), prepare: prepareHouse, browserArgs: kPlaying,
  },
  lan_player_back_to_the_interface_login: {
    ...kLan, run: (context) => backToTheInterface(context, true, (host) => signedIn(lan(host))),
    prepare: prepareHouseWithLogin, browserArgs: kPlaying,
  },
  player_back_to_the_interface: {
    run: (context) => backToTheInterface(context, true), prepare: prepareHouse, browserArgs: kPlaying, asUsersIs: true,
  },
  player_back_without_the_cache: {
    run: (context) => backToTheInterface(context, false), prepare: prepareHouse, browserArgs: kPlaying,
  },
  player_kvohost_restarted: { run: kvohostRestarted, prepare: prepareHouse, browserArgs: kPlaying },
  player_frozen_and_crashed: { run: frozenAndCrashed, prepare: prepareHouse, browserArgs: kPlaying },
  player_closed_and_restarted: { run: closedAndRestarted, prepare: prepareHouse, browserArgs: kPlaying },
};

