// The browser's media player belongs to the household, in Chromium as a
// user's runs (its popup blocker and back/forward cache on):
//   - another site's page that opens the music interface in a window (after
//     a click on it) and sends that window away or closes it, or that sends
//     its own tab to the interface, leaves the household's tab playing: the
//     page another site opened takes nothing until the user clicks in it,
//     and gives the player back as it closes;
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
import { sleep, until } from './lib/waits.mjs';
import { expectGoesOn, frameOf, placeHeard } from './player_cases.mjs';
import { toneWav } from './wmp_cases.mjs';

const kPlugin = '/kvoMusic/kvoMusic.asp';
const kPlaying = ['--autoplay-policy=no-user-gesture-required', '--disable-audio-output'];
const kPasswords = { admin: 'admin-pw' };
const lan = (host) => `http://${kLanAddress}:${host.port}`;
const signedIn = (base) => base.replace('http://', `http://admin:${kPasswords.admin}@`);
const screenshots = (host) => process.env.KVO_SCREENSHOTS ?? host.home;

// A Winamp (slot 0) and the browser's media player (slot 1, the default),
// the playlist Long of three 20-s tones offered to browsers.
function prepareHouse(home, bin) {
  const music = path.join(home, 'music');
  fs.mkdirSync(music);
  const m3u = path.join(home, 'm3u');
  fs.mkdirSync(m3u);
  const lines = ['#EXTM3U'];
  for (const [n, frequency] of [[1, 440], [2, 550], [3, 660]]) {
    fs.writeFileSync(path.join(music, `tone ${n}.wav`), toneWav(frequency, 20));
    lines.push(`#EXTINF:20,Tones - Tone ${n}`, path.join(music, `tone ${n}.wav`));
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

function prepareHouseWithLogin(home, bin) {
  prepareHouse(home, bin);
  fs.writeFileSync(path.join(home, 'Config', 'web_settings.ini'), '[Settings]\nusesecurity=BASIC\n');
  setSitePasswords(bin, home, kPasswords);
}

// The interface at `base` in `page`, playing Long in the browser.
async function playLong(browser, page, base) {
  await page.goto(`${base}${kPlugin}`);
  const choice = () => frameOf(page, 'FR1C2A').locator('select[name=pla]');
  await until('the playlist drop-down', async () => (await choice().locator('option').count()) > 1);
  await browser.waitForRequest((r) => r.frame === 'hWMPStatus' && r.query.get('status') === 'y', 15000, 'of a report');
  await choice().selectOption('Long');
  await until('a tone to play', async () => ((await placeHeard(page))?.time ?? 0) > 1);
}

// The tab plays on for `ms`: it stays on the music interface and its tone
// moves on. The moment between two tones (the next one loading, longer on a
// busy machine) is no silence; more than kBetweenTones without a move is.
const kBetweenTones = 3000;
async function playsOn(what, page, ms) {
  const end = Date.now() + ms;
  let last = await placeHeard(page);
  let moved = Date.now();
  while (Date.now() < end) {
    await sleep(400);
    assert.equal(new URL(page.url()).pathname, kPlugin, `${what}: the tab left the interface`);
    const now = await placeHeard(page);
    if (now && (now.track !== last?.track || now.time > last.time)) moved = Date.now();
    assert.ok(Date.now() - moved < kBetweenTones, `${what}: the tab fell silent (${page.url()})`);
    if (now) last = now;
  }
}

// Another site's pages: one that opens the interface in a window when
// clicked and sends it away, one that does so and closes it (each when the
// case calls its sendAway), one that sends its own tab to the interface.
function otherSitesPages(house) {
  const interfaceAt = JSON.stringify(`${house}${kPlugin}`);
  const page = (script) => '<!DOCTYPE html><html><head><title>Win a prize</title></head><body>' +
    `<button id="go">Win a prize</button><script>${script}</script></body></html>`;
  const opens = (then) => page(`let opened = null;
  document.getElementById('go').onclick = () => { opened = window.open(${interfaceAt}, 'prize'); };
  window.sendAway = () => { ${then} };`);
  return {
    '/away.html': opens("opened.location = '/gone.html';"),
    '/close.html': opens('opened.close();'),
    '/self.html': page(`location = ${interfaceAt};`),
    '/gone.html': page(''),
  };
}

async function anotherSitesWindow({ host, browser }, login) {
  const house = browser.page;
  await playLong(browser, house, login ? signedIn(lan(host)) : lan(host));
  await withOtherSite(async (other) => {
    const prize = await browser.context.newPage();
    await house.bringToFront();
    for (const then of ['/away.html', '/close.html']) {
      await prize.goto(`${other}${then}`);
      const [opened] = await Promise.all([prize.waitForEvent('popup'), prize.click('#go')]);
      await until('the interface in the window', () => frameOf(opened, 'FR2B'), 15000);
      await playsOn(`the window of ${then}`, house, 3000);
      assert.equal(await placeHeard(opened), null, `the window of ${then} plays`);
      if (then === '/away.html') await opened.screenshot({ path: path.join(screenshots(host), 'household_window_opened.png') });
      await prize.evaluate(() => window.sendAway());
      await until(`the window of ${then} to go`, () => opened.isClosed() || !opened.url().includes(kPlugin), 15000);
      await playsOn(`the window of ${then} sent away`, house, 3000);
      if (!opened.isClosed()) await opened.close();
    }
    await prize.goto(`${other}/self.html`);
    await until('the interface in the other site\'s tab', () => frameOf(prize, 'FR2B'), 15000);
    await playsOn('the other site\'s tab sent to the interface', house, 4000);
    assert.equal(await placeHeard(prize), null, 'the other site\'s tab plays');
    // The user clicks in that tab: it is the household's now, and takes the
    // player; closed as soon as it sounds, it gives the player back to the
    // household's tab, which goes on where the music was.
    const before = await placeHeard(house);
    await frameOf(prize, 'FR0').locator('body').click({ position: { x: 4, y: 4 } });
    await until('the clicked tab to play', async () => ((await placeHeard(prize))?.time ?? 0) > 0, 20000);
    await until('the household\'s tab to stand aside', () => house.url().includes('player_elsewhere2.html'), 10000);
    await prize.close();
    let back = null;
    await until('the household\'s tab to play again', async () => ((back = await placeHeard(house))?.time ?? 0) > 0, 20000);
    assert.ok(back.track > before.track || back.time >= before.time - 1.5,
      `the household's tab went on at ${back.track} ${back.time} s, not where it was (${before.track} ${before.time} s)`);
    await playsOn('the household\'s tab given the player back', house, 3000);
  }, { address: kLanAddress, pages: otherSitesPages(lan(host)) });
  assert.equal(new URL(house.url()).pathname, kPlugin, house.url());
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

const kLan = { namespace: true, bind: '0.0.0.0', asUsersIs: true };
const kResolveNames = [`--host-resolver-rules=MAP ${kOtherSite} ${kLanAddress}`];

export const householdCases = {
  lan_player_another_sites_window: {
    ...kLan, run: (context) => anotherSitesWindow(context, false), prepare: prepareHouse,
    browserArgs: [...kPlaying, ...kResolveNames],
  },
  lan_player_another_sites_window_login: {
    ...kLan, run: (context) => anotherSitesWindow(context, true), prepare: prepareHouseWithLogin,
    browserArgs: [...kPlaying, ...kResolveNames],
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
};
