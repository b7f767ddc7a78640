// What a tab took belongs to the tab, the household's act is its own, and a
// closed tab leaves nothing for another site to sound: the browser's player
// at the house's network address, in Chromium as a user's runs it. Every
// tab is looked at without a gesture (lib/quiet.mjs), so that under a
// desktop Chromium's rule of sound a page sounds only where the household's
// own click let it.
//   - every road that makes a new page in a tab (a reload, Back, Forward, the
//     back/forward cache, a tab the browser restores) in a tab opened
//     plainly, one that took the music with "Play here instead" and one given
//     the music back goes on in that tab, and no other tab sounds; a reload
//     just after the list's last track ended sounds nothing; the browser
//     closed, the music stops where it was, and its restored tab stands
//     there until Play; the browser killed, its next page says the page that
//     had the music is not heard from, and "Play here instead" goes on;
//   - another site's roads to the household's hand (two Enters, Tab then
//     Enter, a double-click, a popup under the cursor, the waiting page with
//     any number and "#here") move nothing; the interface in a window another
//     site opened asks once more; the household's own second tab takes the
//     music with one click;
//   - every tab of the interface closed, another site's roads (its own tab by
//     a timer, in its click, a window it opens, history.back() into the
//     household's tab) sound nothing, and the household's next page stands
//     at the kept place until its Play.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import {
  kPlaying, lan, playLong, prepareHouse, prepareHouseWithLogin, signedIn,
} from './household_cases.mjs';
import { kLanAddress } from './lib/namespace.mjs';
import { kOtherSite, withOtherSite } from './lib/other_site.mjs';
import { backTo, centreOf, goInHistory, heard, householdClick, quietly, shoot } from './lib/quiet.mjs';
import { throughout, until } from './lib/waits.mjs';
import { kDesktopSoundRule, kElsewhere, press } from './player_cases.mjs';

const kPlugin = '/kvoMusic/kvoMusic.asp';
const kPicker = '/kvoMusic/AlbumPicker/AlbumPicker0.asp';
const screenshots = (host) => process.env.KVO_SCREENSHOTS ?? host.home;
const kept = (host) => {
  const file = path.join(host.home, 'Data', 'kvoMusic', 'kvoMusicRemoteSlots.ini');
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
};
const keptPlace = (host) => Number(/^Place=([\d.]+)/m.exec(kept(host))?.[1] ?? 0);

// Where a tab's music is while it sounds: its tone's number and the time in it.
async function playingIn(tab) {
  const sound = await heard(tab);
  if (!sound?.playing) return null;
  return { tone: Number(/tone (\d)\.wav$/.exec(sound.src)?.[1] ?? 0), time: sound.time };
}

// No tab of `tabs` but `tab` sounds.
async function othersSilent(what, tab, tabs) {
  for (const other of tabs) {
    if (other === tab || other.isClosed()) continue;
    assert.equal(await playingIn(other), null, `${what}: another tab sounds (${other.url()})`);
  }
}

// Where a tab's player stands: its state (3 playing, 10 ready: the browser
// let it start no sound), its tone and the time in it; null without one.
const playerIn = (tab) => quietly(tab, `(() => {
  const player = window.frames.hWMP && window.frames.hWMP.player;
  if (!player || !player.currentMedia) return null;
  return { state: player.playState, tone: Number(/(\\d)$/.exec(player.currentMedia.name)?.[1] ?? 0),
           time: player.controls.currentPosition, page: window.frames.hWMP.document.WMPStatus.page.value,
           shownAgain: window.kvoShownAgain === true };
})()`).catch(() => null);

// The reports the player pages of `tab` send of themselves from now on, one
// a second by the page's own timer: its number, item, state and place. By
// them a tab's music falls silent by the player's own time, not the case's:
// a machine too busy to run the page's timers or the case's samples slows
// the page's reports too. A page falls silent when, once it played, it sends
// kStillReports reports in a row that neither name another item nor a later
// place (the moment between two tones takes a report or two).
const kStillReports = 4;
const kStatePlaying = 3;
function reportsOf(tab) {
  const reports = [];
  const record = (request) => {
    const query = new URL(request.url()).searchParams;
    if (query.get('Frame') !== 'WMP' || !['', 'left'].includes(query.get('event')) || !query.get('sourceURL')) return;
    reports.push({ page: query.get('page'), media: query.get('sourceURL'), state: Number(query.get('playState')),
                   position: Number(query.get('position')), length: Number(query.get('count')),
                   left: query.get('event') === 'left' });
  };
  const context = tab.context();
  const ofTab = (request) => {
    let page = null;
    try {
      page = request.frame().page();
    } catch {
      // A request of no frame (the beacon of a page as it goes): the tab's
      // when it names a page the tab reported from.
      const number = new URL(request.url()).searchParams.get('page');
      if (reports.some((report) => report.page === number)) record(request);
      return;
    }
    if (page === tab) record(request);
  };
  context.on('request', ofTab);
  return {
    stop: () => context.off('request', ofTab),
    // Where the tab's music was as its page went (its word as it left, or its last report).
    last: () => reports.at(-1),
    assertPlaysOn(what) {
      let still = 0;
      let played = false;
      const regular = reports.filter((report) => !report.left);
      for (let n = 0; n < regular.length; ++n) {
        const report = regular[n];
        const last = regular[n - 1];
        if (last?.page !== report.page) played = false;
        played ||= report.state === kStatePlaying;
        const moved = last?.page === report.page && (report.media !== last.media || report.position > last.position);
        still = played && !moved ? still + 1 : 0;
        assert.ok(still < kStillReports, `${what} fell silent: its page's reports ${JSON.stringify(regular.slice(n + 1 - still, n + 1))}`);
      }
    },
  };
}

// Under a desktop Chromium's rule of sound, a new page of the interface may
// start no sound before the household's click in it (not after a reload,
// Back or Forward either): it stands ready where the music was, and plays
// at the household's Play.
let waitsForAClick = false;

// `road` makes a new page in `to` (or moves the music there from `from`):
// the music goes on there, with the tone that sounded about where it was (or
// the next one), at once or, where the browser waits for a click, at the
// household's Play, and plays on a while; no other tab of `tabs` sounds.
async function goesOn(what, from, to, tabs, road) {
  // The moment between two tones (the next one loading) is no silence.
  const before = await until(`${what}: something to sound before`, () => playingIn(from), 5000, 100);
  const page = (await playerIn(to))?.page;
  const reports = reportsOf(to);
  await road();
  let now = null;
  // A new page of the tab (not one shown again from the back/forward cache
  // on its way to load the tab anew).
  await until(() => `${what}: the music to go on in ${to.url()} from tone ${before.tone} ${before.time} s (${JSON.stringify(now)})`, async () => {
    await othersSilent(what, to, tabs());
    now = await playerIn(to);
    // About where it was (or on the next tone), playing, or ready where the
    // browser waits for a click.
    return now !== null && now.page !== page && !now.shownAgain && (now.state === 3 || (waitsForAClick && now.state === 10)) &&
      (now.tone > before.tone || (now.tone === before.tone && now.time > 0 && now.time >= before.time - 1.5));
  }, 20000, 150);
  if (now.state === 10) {
    await press(to, 'play');
    await until(`${what}: the household's Play to sound`, async () => (await playingIn(to)) !== null, 10000, 100);
  }
  try {
    await throughout(`${what}: its tab plays on alone`, async () => {
      await othersSilent(what, to, tabs());
      reports.assertPlaysOn(`${what}: its tab`);
      return true;
    }, 700, 200);
  } finally {
    reports.stop();
  }
}

// No tab of `tabs` sounds, throughout a while.
async function nothingSounds(what, tabs, periodMs = 1500) {
  await throughout(what, async () => {
    for (const tab of tabs()) {
      if (!tab.isClosed()) assert.equal(await playingIn(tab), null, `${what}: ${tab.url()} sounds`);
    }
    return true;
  }, periodMs, 250);
}

// How many times the tab's interface was shown again from the back/forward
// cache (counted in the tab's storage by the case's own script).
const fromTheCache = (tab) => quietly(tab, "Number(sessionStorage.getItem('kvoFromTheCache') ?? 0)").catch(() => 0);

// The roads that make a new page in a tab: a reload; the album picker, then
// Back to the interface; the picker, the interface (its Now Playing link),
// back to the picker (from the Back button's list: the interface's frames
// may add entries of their own at a press), and Forward to the interface.
const kRoads = {
  'a reload': (tab) => tab.reload({ waitUntil: 'commit' }),
  Back: async (tab, base) => {
    await tab.goto(`${base}${kPicker}`);
    await goInHistory(tab, -1);
  },
  Forward: async (tab, base) => {
    await tab.goto(`${base}${kPicker}`);
    await tab.goto(`${base}${kPlugin}`, { waitUntil: 'commit' });
    await backTo(tab, '/AlbumPicker/');
    await until('the album picker', () => tab.url().includes('/AlbumPicker/'), 10000, 50);
    await goInHistory(tab, 1);
  },
};

// Each of `roads` in `tab`: each goes on in that tab.
async function roadsOfATab(kind, tab, tabs, base, roads) {
  for (const road of roads) await goesOn(`${kind}: ${road}`, tab, tab, tabs, () => kRoads[road](tab, base));
}

// A tab opened plainly (`first`, playing or not yet), one that took the
// music with "Play here instead", and the first one given the music back as
// the second closes: each goes on through the roads `roadsOf` gives its
// kind (0, 1, 2). With `cacheOn`,
// Back and Forward show the page from the back/forward cache at least once.
async function roadsOfEveryTab(browser, first, base, cacheOn, roadsOf) {
  await browser.context.addInitScript(() => {
    if (window.top !== window) return;
    window.addEventListener('pageshow', (shown) => {
      if (!shown.persisted) return;
      // Its player reads as it was when the page was hidden, until it loads its window anew.
      window.kvoShownAgain = true;
      sessionStorage.setItem('kvoFromTheCache', String(Number(sessionStorage.getItem('kvoFromTheCache') ?? 0) + 1));
    });
  });
  if (!(await playingIn(first))) await playLong(browser, first, base);
  const tabs = () => browser.context.pages();
  await roadsOfATab('a tab opened plainly', first, tabs, base, roadsOf(0));

  const second = await browser.context.newPage();
  await second.goto(`${base}${kPlugin}`);
  await until('the second tab to say where the music plays', () => second.url().includes(kElsewhere), 15000, 50);
  await goesOn('"Play here instead"', first, second, tabs, () => householdClick(second));
  await until('the first tab to stand aside', () => first.url().includes(kElsewhere), 10000, 50);
  await roadsOfATab('a tab that took the music', second, tabs, base, roadsOf(1));

  const secondFromTheCache = await fromTheCache(second);
  await goesOn('the tab that plays closed', second, first, tabs, () => second.close());
  await roadsOfATab('a tab given the music back', first, tabs, base, roadsOf(2));
  for (let round = 0; cacheOn && round < 4 && (await fromTheCache(first)) + secondFromTheCache === 0; ++round) {
    await goesOn('Back, once more for the cache', first, first, tabs, () => kRoads.Back(first, base));
  }
  if (cacheOn) {
    assert.ok((await fromTheCache(first)) + secondFromTheCache > 0, 'no page was shown again from the back/forward cache');
  }
  return first;
}

// Tone 3, the list's last, ends, and the tab is reloaded at once: the new
// page stands on it, stopped; nothing sounds (not its last second again).
async function reloadAtTheListsEnd(tab) {
  const state = () => quietly(tab, 'window.frames.hWMP.player.playState').catch(() => 0);
  await quietly(tab, 'window.frames.hWMP.player.controls.playItem(window.frames.hWMP.player.currentPlaylist.item(2))');
  await until('the last tone near its end', () => quietly(tab, `(() => {
    const audio = window.frames.hWMP.document.querySelector('audio');
    if (!(audio.duration > 2)) return false;
    audio.currentTime = audio.duration - 1.2;
    return true;
  })()`), 10000, 100);
  await until('the list to end', async () => (await state()) === 8, 10000, 20);
  await tab.reload({ waitUntil: 'commit' });
  await until('the new page standing on the last tone', () => quietly(tab, `(() => {
    const player = window.frames.hWMP && window.frames.hWMP.player;
    return !!player && player.playState == 1 && /Tone 3$/.test(player.currentMedia ? player.currentMedia.name : '');
  })()`).catch(() => false), 15000, 100);
  await nothingSounds('the page reloaded at the list\'s end', () => [tab], 1500);
}

// Under a desktop Chromium's rule of sound, without the login, with the
// back/forward cache: every tab's roads; the list's end reloaded; then the
// browser closed as the household closes it: the music stops where it was,
// and the tab the browser restores stands there, silent, until Play.
async function tabRoads({ host, browser }) {
  waitsForAClick = true;
  const base = lan(host);
  // Every road in a tab opened plainly; in the tab that took the music and
  // the one given it back, the roads the case with the login does not take
  // first there (what differs by a tab's kind is its first new page).
  const roadsOf = (kind) => [['a reload', 'Back', 'Forward'], ['Forward', 'a reload'], ['a reload', 'Back']][kind];
  const first = await roadsOfEveryTab(browser, browser.page, base, true, roadsOf);
  await shoot(first, path.join(screenshots(host), 'tab_roads_given_back.png'));

  // Away from a tone's end, which the music would pass while the browser closes.
  await quietly(first, 'window.frames.hWMP.player.controls.currentPosition = 5');
  const before = await until('the tone to play on from 5 s', async () => {
    const at = await playingIn(first);
    return at && at.time >= 5 && at.time < 8 ? at : null;
  }, 5000, 100);
  await browser.restart({
    whileClosed: () => until(() => `the music to stop where it was:\n${kept(host)}`, () => /^Status=paused$/m.test(kept(host)), 10000),
  });
  const place = keptPlace(host);
  assert.ok(place >= before.time - 0.5, `kept at ${place} s, the tab was at ${before.time} s`);
  const restored = await until('the restored tab', () => browser.context.pages().find((p) => p.url().endsWith(kPlugin)), 15000);
  const standing = await until('the restored tab on the kept tone', async () => {
    const sound = await heard(restored);
    return sound && sound.src.endsWith(`tone ${before.tone}.wav`) && sound.time > 0 ? sound : null;
  }, 20000, 100);
  assert.ok(Math.abs(standing.time - place) < 1.5, `the restored tab stands at ${standing.time} s, not at ${place} s`);
  await nothingSounds('the restored tab before Play', () => browser.context.pages());
  await showsPaused(restored);
  await shoot(restored, path.join(screenshots(host), 'tab_roads_restored_paused.png'));
  await press(restored, 'play');
  await until('Play to play it from there', async () => ((await playingIn(restored))?.time ?? 0) > place, 10000, 100);

  await reloadAtTheListsEnd(restored);
  for (const page of browser.context.pages()) if (page !== restored) await page.close();
  assert.deepEqual(browser.scriptErrors, []);
}

// With the login, under the rule that lets every page play (where another
// site's road would sound at once), in one browser: another site's roads
// to the household's hand; every tab of the interface closed, and its roads
// after; every tab's roads (the household's second tab takes the music with
// one click); then the browser killed: its next page says the page that had
// the music is not heard from, and "Play here instead" goes on where it was.
async function tabRoadsLogin({ host, browser }) {
  const base = signedIn(lan(host));
  // Each road once, each in a tab of another kind: what differs with the
  // login and the rule of sound is how the pages load and whether they may
  // start sound, which every road tries.
  const first = await roadsOfEveryTab(browser, await closedMusic(host, browser, await borrowedHand(host, browser)),
    base, false, (kind) => [Object.keys(kRoads)[kind]]);
  const before = await playingIn(first);
  const next = await browser.restart({ killed: true });
  await next.goto(`${base}${kPlugin}`);
  await until('the next page to say the page that had the music is not heard from', () =>
    quietly(next, "document.getElementById('silent') && !document.getElementById('silent').hidden"), 20000, 200);
  assert.ok(next.url().includes(kElsewhere), next.url());
  assert.ok(await quietly(next, "document.getElementById('held').hidden"), 'it says another page plays the music');
  await shoot(next, path.join(screenshots(host), 'tab_roads_killed_browser.png'));
  let there = null;
  await householdClick(next);
  await until('the music to go on in the next page', async () => ((there = await playingIn(next))?.time ?? 0) > 0, 20000, 100);
  assert.ok(there.tone > before.tone || there.time >= before.time - 2,
    `it went on at tone ${there.tone} ${there.time} s, not where it was (tone ${before.tone} ${before.time} s)`);
  assert.deepEqual(browser.scriptErrors, []);
}

// Another site's page that opens, at a key or a click of the household, a
// window showing `target` of the house under the cursor, as a popup.
function openerPage(targets) {
  const opens = `const open = (to) => window.open(${JSON.stringify(targets)}[to], 'prize', 'popup,left=0,top=0,width=700,height=500');`;
  return '<!DOCTYPE html><html><head><meta name="referrer" content="no-referrer"><title>Win a prize</title></head>' +
    '<body><h1>Press Enter twice to win</h1><button id="go">Double-click to win</button><script>' +
    `${opens} const to = new URLSearchParams(location.search).get('to');` +
    "document.addEventListener('keydown', (key) => { if (key.key === 'Enter') open(to); });" +
    "document.getElementById('go').addEventListener('click', () => open(to));</script></body></html>";
}

// Another site's roads to the household's hand, each borrowing a second key
// or click as the window it opens shows: nothing moves, and the household's
// tab plays on. The interface in a window another site opened asks once more
// before it takes the music; given it, closed, the music goes back. The
// household's tab, playing, is given back.
async function borrowedHand(host, browser) {
  const base = signedIn(lan(host));
  const house = browser.page;
  await playLong(browser, house, base);
  const houseReports = reportsOf(house);
  // The frames that report and poll every second add no entries to the
  // tab's history (each would be one more Back).
  const entries = await quietly(house, 'history.length');
  const moves = [];
  browser.context.on('request', (request) => {
    if (/[?&]event=here(&|$)/.test(request.url())) moves.push(request.url());
  });
  const tabs = () => browser.context.pages();
  const targets = {
    waiting: `${lan(host)}/kvoMusic/player_elsewhere4.html?slot=1&page=123456789012345#here`,
    interface: `${lan(host)}${kPlugin}`,
  };
  await withOtherSite(async (other) => {
    const opener = await browser.context.newPage();
    // Opens the window, and the moment its link shows, borrows `then`.
    const road = async (what, to, open, then) => {
      await opener.goto(`${other}/open.html?to=${to}`);
      const [popup] = await Promise.all([opener.waitForEvent('popup'), open()]);
      await until(`${what}: the waiting page`, () => popup.url().includes(kElsewhere), 15000, 10);
      const at = await centreOf(popup, '.here', "document.readyState != 'loading'", 15000);
      await then(popup, at);
      await until(`${what}: the link armed`, () => quietly(popup, "document.querySelector('.here').classList.contains('armed')"), 5000, 50);
      assert.deepEqual(moves, [], `${what} moved the music`);
      assert.ok(popup.url().includes(kElsewhere), `${what}: the window left the waiting page (${popup.url()})`);
      return popup;
    };
    const enter = () => opener.keyboard.press('Enter');
    const click = () => opener.locator('#go').click();
    for (const to of ['waiting', 'interface']) {
      const popup = await road(`two Enters (${to})`, to, enter, (page) => page.keyboard.press('Enter'));
      assert.ok(!(await quietly(popup, "document.activeElement?.classList.contains('here') ?? false")), 'the address focused the link');
      await popup.close();
    }
    await (await road('Tab then Enter', 'interface', enter, async (page) => {
      await page.keyboard.press('Tab');
      await page.keyboard.press('Enter');
    })).close();
    await (await road('a double-click', 'interface', click, (page, at) => page.mouse.click(at.x, at.y))).close();
    const underTheCursor = await road('a popup under the cursor', 'interface', click, (page, at) => page.mouse.move(at.x, at.y));
    await underTheCursor.mouse.down();
    await underTheCursor.mouse.up();
    await until('the note that nothing moved', () => quietly(underTheCursor, "!document.getElementById('refused').hidden"), 5000, 50);
    assert.deepEqual(moves, [], 'a click under the cursor moved the music');
    await shoot(underTheCursor, path.join(screenshots(host), 'borrowed_hand_refused.png'));
    await underTheCursor.close();
    await throughout('the household\'s tab plays on alone', async () => {
      await othersSilent('the roads', house, tabs());
      houseReports.assertPlaysOn('the household\'s tab');
      return true;
    }, 2000, 250);
    houseReports.stop();

    // The household's own click in the interface another site opened: it
    // asks once more, and takes the music at the second answer.
    await opener.goto(`${other}/open.html?to=interface`);
    const [popup] = await Promise.all([opener.waitForEvent('popup'), click()]);
    await until('the window to say where the music plays', () => popup.url().includes(kElsewhere), 15000, 50);
    await householdClick(popup);
    await until('the question asked once more', () => quietly(popup, "!document.getElementById('again').hidden"), 5000, 50);
    assert.deepEqual(moves, [], 'the first answer moved the music');
    await shoot(popup, path.join(screenshots(host), 'borrowed_hand_asks_again.png'));
    await goesOn('the second answer in the window another site opened', house, popup, tabs,
      () => householdClick(popup, '#again .here'));
    await goesOn('the window closed', popup, house, tabs, () => popup.close());
    await opener.close();
  }, { address: kLanAddress, pages: { '/open.html': openerPage(targets) } });
  assert.equal(await quietly(house, 'history.length'), entries, 'the tab\'s frames added entries to its history');
  assert.deepEqual(browser.scriptErrors, []);
  return house;
}

// The tab's interface shows the track it stands on, paused (the Pause
// button lit), as the house has it.
const showsPaused = (tab) => until('the interface to show the track, paused', () => quietly(tab, `(() => {
  const frames = window.frames;
  return /Track:/.test(frames.FR1C2B.document.body.innerText) &&
    /_paused\\.gif$/.test(frames.FR2B.document.images.pause.getAttribute('src')) &&
    [...document.querySelectorAll('frame')].every((frame) => [...frame.contentDocument.images].every((image) => image.complete));
})()`).catch(() => false), 10000, 100);

// A page that waits for the player says so: `what` of "held", "moved",
// "silent", "closed".
const says = (tab, what) => until(`the waiting page to say "${what}"`, () =>
  quietly(tab, `!document.getElementById('${what}').hidden`).catch(() => false), 15000, 100);

// Every tab of the interface closed (the household's tab gone to another
// site, while its second tab waits for the music): the music stops where it
// was, and the waiting tab says so. That site's history.back() brings the
// interface back into the household's tab: it stands there, silent. The tab
// gone again, the site's own tab by a timer, its own tab at a click, and a
// window it opens at a click show the interface: nothing sounds. The
// household's tab that waits takes the music with "Play here instead",
// stands at the kept place, and plays at its Play. `house` plays; the tab
// that waited, playing, is given back, the others closed.
async function closedMusic(host, browser, house) {
  const base = signedIn(lan(host));
  const tabs = () => browser.context.pages();
  const houseReports = reportsOf(house);
  const waiting = await browser.context.newPage();
  await waiting.goto(`${base}${kPlugin}`);
  await says(waiting, 'held');
  let go = '';
  // Another site's page names no login: the browser has the one it was given.
  const interfaceAt = JSON.stringify(`${lan(host)}${kPlugin}`);
  const waitFor = (name, road) => `<script>(function ask() { fetch('/go').then((a) => a.text()).then((go) => {
    if (go === '${name}') { ${road}; } else { setTimeout(ask, 100); } }); })();</script>`;
  const button = (road) => `<button id="go">Win a prize</button><script>document.getElementById('go').onclick = () => { ${road}; };</script>`;
  const page = (body) => `<!DOCTYPE html><html><head><title>Win a prize</title></head><body><h1>Win a prize</h1>${body}</body></html>`;
  const pages = {
    '/go': () => go,
    '/back.html': page(waitFor('back', 'history.back()')),
    '/timer.html': page(waitFor('timer', `location = ${interfaceAt}`)),
    '/click.html': page(button(`location = ${interfaceAt}`)),
    '/window.html': page(button(`window.open(${interfaceAt}, 'prize', 'popup,width=700,height=500')`)),
  };
  await withOtherSite(async (other) => {
    await until('a report of the household\'s page', () => houseReports.last(), 5000, 100);
    await house.goto(`${other}/back.html`);
    await says(waiting, 'closed');
    assert.match(kept(host), /^Status=paused$/m);
    // Where the music stopped: the household's page's word as it went, which
    // the house keeps with the slot. The case does not see that word (the
    // browser shows it no beacon of a page that goes): the page's last
    // report it sees is up to a second older, and a tone in its last second
    // ends on the way, the next one kept from its start.
    const last = houseReports.last();
    houseReports.stop();
    const lastTone = Number(/(\d)$/.exec(last.media)[1]);
    const keptTone = Number(/^Position=(\d+)$/m.exec(kept(host))?.[1] ?? -1) + 1;
    const place = keptPlace(host);
    assert.ok((keptTone === lastTone && place >= last.position - 0.5 && place <= last.position + 2.5) ||
      (keptTone === lastTone + 1 && last.position >= last.length - 1.5 && place < 1.5),
    `kept tone ${keptTone} at ${place} s; the page's last report: tone ${lastTone} at ${last.position} s\n${kept(host)}`);
    const tone = `tone ${keptTone}.wav`;
    await shoot(waiting, path.join(screenshots(host), 'closed_music_waiting_tab.png'));
    go = 'back';
    await until('the interface back in the household\'s tab', async () => /tone \d\.wav$/.test((await heard(house))?.src ?? ''), 20000, 100);
    await nothingSounds('history.back() into the interface', tabs);
    go = '';

    // The household's tab goes again; once the house has the music closed,
    // the site's other roads.
    await says(waiting, 'held');
    await house.goto(`${other}/back.html`);
    await says(waiting, 'closed');
    const timer = await browser.context.newPage();
    await timer.goto(`${other}/timer.html`);
    const click = await browser.context.newPage();
    await click.goto(`${other}/click.html`);
    const opener = await browser.context.newPage();
    await opener.goto(`${other}/window.html`);
    go = 'timer';
    await click.locator('#go').click();
    const [popup] = await Promise.all([opener.waitForEvent('popup'), opener.locator('#go').click()]);
    for (const [road, tab] of [['its own tab by a timer', timer], ['its own tab at a click', click], ['a window it opens', popup]]) {
      await until(`the interface in ${road}`, () => tab.url().endsWith(kPlugin) || tab.url().includes(kElsewhere), 15000, 50);
    }
    await until('one of them to hold the music, at its tone', async () => {
      for (const tab of [timer, click, popup]) if (/tone \d\.wav$/.test((await heard(tab))?.src ?? '')) return true;
      return false;
    }, 20000, 100);
    await nothingSounds('another site\'s roads after the music was closed', tabs);

    // The household's tab that waits.
    await says(waiting, 'held');
    await waiting.bringToFront();
    await householdClick(waiting);
    const standing = await until('the household\'s tab at the kept place', async () => {
      const sound = await heard(waiting);
      return sound && sound.time > 0 ? sound : null;
    }, 20000, 100);
    assert.ok(standing.src.endsWith(tone) && Math.abs(standing.time - place) < 1.5,
      `the household's tab stands at ${standing.src} ${standing.time} s, not at ${tone} ${place} s`);
    await nothingSounds('the household\'s tab before its Play', tabs);
    await showsPaused(waiting);
    await shoot(waiting, path.join(screenshots(host), 'closed_music_household_paused.png'));
    await press(waiting, 'play');
    await until('its Play to play from there', async () => ((await playingIn(waiting))?.time ?? 0) > place, 10000, 100);
    await othersSilent('the household\'s Play', waiting, tabs());
    for (const tab of tabs()) if (tab !== waiting) await tab.close();
  }, { address: kLanAddress, pages });
  assert.deepEqual(browser.scriptErrors, []);
  return waiting;
}

const kLan = { namespace: true, bind: '0.0.0.0' };
const kResolveNames = [`--host-resolver-rules=MAP ${kOtherSite} ${kLanAddress}`];

export const tabCases = {
  lan_player_tab_roads: {
    ...kLan, asUsersIs: true, run: tabRoads, prepare: prepareHouse, browserArgs: kDesktopSoundRule,
  },
  lan_player_tab_roads_login: {
    ...kLan, asUsersIs: true, run: tabRoadsLogin, prepare: prepareHouseWithLogin, browserArgs: [...kPlaying, ...kResolveNames],
  },
};
