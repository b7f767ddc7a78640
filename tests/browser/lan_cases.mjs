// The house reached at the computer's address on the home network, as a
// phone or tablet reaches it, rather than at 127.0.0.1: each case runs in a
// network of its own (lib/namespace.mjs), where kvohost listens on every
// address and the computer's address is kLanAddress. There a browser sends
// no Sec-Fetch-Site (the address is no trustworthy origin to it).
//   - another site's page (on another port) cannot drive the house by an
//     image, a script's request or a navigation, even with its Referer
//     withheld, and with the login on once the user has signed in;
//   - every request that changes something (each route's and each frame's)
//     is refused to another site's image, prefetch and navigation, and
//     answered to the house's own page, login off and on;
//   - every page of the site works at the network address and at loopback,
//     with the login off and on;
//   - the names the household uses: those the computer is known by answer,
//     another gets a page that says how to get in; a name the hosts file
//     maps to 127.0.0.1 answers only at loopback; the site listens while
//     the router's name server is silent, and names that come later (from
//     it, or added to the hosts file) answer without a restart.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { prepareWinampHome, shot, text } from './frame_cases.mjs';
import { setSitePasswords } from './lib/kvohost.mjs';
import { startNameServer } from './lib/name_server.mjs';
import { kComputerName, kLanAddress } from './lib/namespace.mjs';
import { kOtherSite, withOtherSite } from './lib/other_site.mjs';
import { sleep, until } from './lib/waits.mjs';

const kPlugin = '/kvoMusic/kvoMusic.asp';
const kUnknownName = 'kvo-house.home.arpa';
// Chromium finds these names at the computer's address.
const kResolveNames = [`--host-resolver-rules=${[kOtherSite, kUnknownName, 'kvo-house.lan', 'kvo-house']
  .map((name) => `MAP ${name} ${kLanAddress}`).join(', ')}`];
const kPlaying = ['--autoplay-policy=no-user-gesture-required', '--disable-audio-output'];
const kPasswords = { admin: 'admin-pw' };

const lan = (host) => `http://${kLanAddress}:${host.port}`;
const loopback = (host) => `http://127.0.0.1:${host.port}`;
const signedIn = (base) => base.replace('http://', `http://admin:${kPasswords.admin}@`);
const hostLines = (host, pattern) => host.log().split('\n').filter((line) => pattern.test(line));

function turnLoginOn(home, bin) {
  fs.mkdirSync(path.join(home, 'Config'), { recursive: true });
  fs.writeFileSync(path.join(home, 'Config', 'web_settings.ini'), '[Settings]\nusesecurity=BASIC\n');
  setSitePasswords(bin, home, kPasswords);
}

// The other site's pages against the house at `house`: images whose
// Referer the page withholds (by the image's attribute, by the page's meta
// tag), an image that sends it, a script's request without one, and a link
// followed without one.
function attackPages(house) {
  const changes = {
    log: (how) => `${house}/hs/writelog?source=Evil&message=${how}`,
    button: `${house}/hs/button?text=EvilButton`,
    setio: `${house}/hs/setio?dc=Q41&cmd=19&value=2`,
    volume: `${house}${kPlugin}?Frame=R2B&ClientAction=volm`,
  };
  const document = (head, body) => `<!DOCTYPE html><html><head>${head}<title>Win a prize</title></head>` +
    `<body><h1>Win a prize</h1>${body}</body></html>`;
  const noReferrer = '<meta name="referrer" content="no-referrer">';
  return {
    '/images.html': document('',
      [changes.log('image'), changes.button, changes.setio, changes.volume]
        .map((src) => `<img referrerpolicy="no-referrer" src="${src}">`).join('') +
      `<img src="${changes.log('referer')}">`),
    '/meta.html': document(noReferrer, `<img src="${changes.log('meta')}">` +
      `<script>window.asked = fetch(${JSON.stringify(changes.log('script'))}, { mode: 'no-cors' }).catch(() => {});</script>`),
    '/link.html': document(noReferrer, `<a id="go" href="${changes.log('navigation')}">Claim it</a>`),
    '/noreferrer.html': document('', `<a id="go" rel="noreferrer" href="${changes.log('noreferrer')}">Claim it</a>`),
  };
}

// Opens each attack page in a tab of its own, waits for its images and its
// script's request, and follows its link: the navigation is refused.
async function attack(browser, other) {
  for (const page of ['/images.html', '/meta.html']) {
    const tab = await browser.context.newPage();
    await tab.goto(`${other}${page}`);
    await tab.evaluate(() => Promise.all([...document.images].map((image) => (image.complete ? 0
      : new Promise((resolve) => { image.onload = resolve; image.onerror = resolve; })))));
    await tab.evaluate(() => window.asked);
    await tab.close();
  }
  for (const page of ['/link.html', '/noreferrer.html']) {
    const tab = await browser.context.newPage();
    await tab.goto(`${other}${page}`);
    const [followed] = await Promise.all([tab.waitForNavigation(), tab.click('#go')]);
    assert.equal(followed.status(), 403, page);
    if (page === '/link.html') await shot({ page: tab }, 'lan_other_site_followed_link');
    await tab.close();
  }
}

// The playlist Party chosen in the interface at `base`, its title shown.
async function playParty(browser, base) {
  await browser.page.goto(`${base}${kPlugin}`);
  const choice = () => browser.frame('FR1C2A');
  await until('the playlist drop-down', () => choice().locator('select[name=pla] option').count());
  await choice().locator('select[name=pla]').selectOption('Party');
  await until('the title', async () => (await text(browser.frame('FR1C2B'))).includes('Dancing Queen'));
}

// After the attack: nothing of it reached the house, one line says why, and
// the house's own page and a program still do what they did.
async function nothingGotThrough(host, browser, base, programHeaders = {}) {
  const presses = () => hostLines(host, /ClientR2B >volm</).length;
  await sleep(500);
  assert.deepEqual(hostLines(host, /\tEvil\t|EvilButton/).filter((l) => !/refused/.test(l)), [],
    'the other site reached the host');
  assert.equal(presses(), 0, 'the other site pressed Volume');
  assert.equal(hostLines(host, /\tHost\tWeb request refused for \S+ to 10\.77\.0\.1: /).length, 1, host.log());
  await browser.frame('FR2B').locator('a[href*="\'volm\'"]').click();
  await until('the own press', () => presses() === 1, 5000);
  const device = await fetch(`${base}/hs/writelog?source=Device&message=from+a+program`, { headers: programHeaders });
  assert.equal(device.status, 200);
  assert.equal(hostLines(host, /\tDevice\tfrom a program/).length, 1);
  assert.deepEqual(browser.scriptErrors, []);
}

async function otherSitesPage({ host, browser }) {
  await playParty(browser, lan(host));
  await withOtherSite((other) => attack(browser, other), { address: kLanAddress, pages: attackPages(lan(host)) });
  await nothingGotThrough(host, browser, lan(host));
}

// With the login on and the user signed in at the network address, the
// browser sends the login again with the other site's requests.
async function otherSitesPageSignedIn({ host, browser }) {
  await playParty(browser, signedIn(lan(host)));
  await withOtherSite((other) => attack(browser, other), { address: kLanAddress, pages: attackPages(lan(host)) });
  const login = `Basic ${Buffer.from(`admin:${kPasswords.admin}`).toString('base64')}`;
  await nothingGotThrough(host, browser, lan(host), { Authorization: login });
}

// Every request the site's pages make is answered, not refused: the
// interface with the browser's media player playing, its button bar, the
// hidden frame's polls, the album picker and its actions, the setup window.
async function sitePages({ host, browser }, login) {
  const refused = [];
  browser.context.on('response', (response) => {
    const status = response.status();
    if (status === 400 || status === 403 || (status === 401 && !login)) refused.push(`${status} ${response.url()}`);
  });
  const page = browser.page;
  for (const base of [lan(host), loopback(host)]) {
    const start = refused.length;
    await page.goto(`${login ? signedIn(base) : base}${kPlugin}`);
    const choice = () => browser.frame('FR1C2A').locator('select[name=pla]');
    await until('the playlist drop-down', async () => (await choice().locator('option').count()) > 1);
    await choice().selectOption('BlueHarbour');
    await until('a track to play', () => browser.frame('hWMP').evaluate(() => {
      const element = document.querySelector('audio');
      return element && !element.paused && element.currentTime > 0.2;
    }));
    await until('the now-playing frame', async () => /Track:/.test(await text(browser.frame('FR1C2B'))));
    const clicked = browser.pageRequests.length;
    await browser.frame('FR2B').locator('a[href*="\'volm\'"]').click();
    // The hidden frame polls on meanwhile: a third poll is sent once the two
    // before it were answered.
    const polls = () => browser.pageRequests.slice(clicked).filter((r) => r.frame === 'hMonitor').length;
    await until(() => `three polls of the hidden frame (${polls()} seen)`, () => polls() >= 3, 10000);
    await shot(browser, `lan_pages_${login ? 'login_' : ''}${base === lan(host) ? 'lan' : 'loopback'}`);

    await page.goto(`${base}/kvoMusic/AlbumPicker/AlbumPicker0.asp`);
    await page.click('text=Page 1');
    await page.click('a[href$="Blue-Harbour-Salt-Roads.asp"]');
    // Each action's answer takes the browser back to the album's page.
    const album = page.url();
    for (const action of ['Add', 'Next', 'Play']) {
      const isAction = (response) => response.url().includes(`ClientAction=${action.toLowerCase()}&`);
      const [answer] = await Promise.all([page.waitForResponse(isAction), page.click(`a:text-is("${action}") >> nth=0`)]);
      assert.equal(answer.status(), 200, action);
      await page.waitForURL(album);
      await page.waitForLoadState();
    }
    await Promise.all([page.waitForNavigation(), page.click('text=NowPlaying')]);

    const setup = await page.goto(`${base}/kvoMusic/setup`);
    if (!login && base === lan(host)) {
      // Without the login, from another computer's address: by design.
      assert.equal(setup.status(), 403);
      assert.match(await page.locator('body').innerText(), /opens without a login only on the computer that runs the house/);
      refused.splice(start);
      continue;
    }
    assert.equal(await page.title(), 'kvoMusic Configuration Setup');
    await page.click('.tabs button:has-text("Skin")');
    await page.fill('input[name=aTch]', '123ABC');
    await Promise.all([page.waitForNavigation(), page.click('button:has-text("Update")')]);
    assert.match(await page.textContent('#closed'), /saved/);
  }
  assert.deepEqual(refused, []);
  assert.deepEqual(browser.scriptErrors, []);
}

// Every request that changes something, as a page makes it: the host's
// routes and each frame's action of the plug-in's page. `marker` tells
// whose page asked: a field without a value, which changes nothing of what
// a request does.
function everyChange(marker) {
  return [
    '/hs/setio?dc=Q41&cmd=19&value=2',
    '/hs/button?text=WalkButton',
    '/hs/menu/select?text=Help',
    '/hs/voice?text=louder',
    '/hs/writelog?source=Walk&message=written',
    `${kPlugin}?Frame=WMP`,  // a new player page takes the browser's player
    `${kPlugin}?Frame=WMP&ClientAction=0&page=1&status=y&playState=1`,
    `${kPlugin}?Frame=R1C1A&cv.x=40`,
    `${kPlugin}?Frame=R1C1B&ClientAction=cover`,
    `${kPlugin}?Frame=R1C2A&pla=Party`,
    `${kPlugin}?Frame=R1C2A&burn=1`,
    `${kPlugin}?Frame=R1C2C&ClientAction=player0`,
    `${kPlugin}?Frame=R2A&pointer=2`,
    `${kPlugin}?Frame=R2B&ClientAction=stop`,
    `${kPlugin}?Frame=Monitor&ClientAction=yes`,  // takes what is queued for the browser
    `${kPlugin}?Frame=Playlist&ClientAction=1&Play=1`,
    `${kPlugin}?Frame=Picker&ClientAction=clear`,
  ].map((change) => `${change}&walk_${marker}=`);
}

// Another site's page that asks for every change the ways a page can
// without the user: an image and a prefetch each, a form posted to the
// setup window into a frame of its own, and a link followed.
function walkPage(house) {
  const changes = everyChange('other').map((change) => `${house}${change}`);
  return {
    '/walk.html': '<!DOCTYPE html><html><head><title>Win a prize</title>' +
      changes.map((href) => `<link rel="prefetch" href="${href}">`).join('') + '</head><body><h1>Win a prize</h1>' +
      changes.map((src) => `<img src="${src}">`).join('') +
      '<iframe name="sink"></iframe>' +
      `<form id="setup" method="post" target="sink" action="${house}/kvoMusic/setup?walk_other=">` +
      '<input name="aTch" value="EVIL"></form>' +
      `<a id="go" href="${house}${kPlugin}?Frame=WMP&walk_other=">Claim it</a>` +
      '<script>document.getElementById("setup").submit();</script></body></html>',
  };
}

// The interface plays in the browser at `base`; the walk's requests from
// another site's page are all refused and the music plays on; the same
// requests from the house's own page, at the network address and at
// loopback, are all answered.
async function everyChangeWalk({ host, browser }, login) {
  const statuses = new Map();  // URL of a walk's request: its status
  browser.context.on('response', (response) => {
    if (/[?&]walk_\w+=/.test(response.url())) statuses.set(response.url(), response.status());
  });
  const page = browser.page;
  const base = login ? signedIn(lan(host)) : lan(host);
  await page.goto(`${base}${kPlugin}`);
  const choice = () => browser.frame('FR1C2A').locator('select[name=pla]');
  await until('the playlist drop-down', async () => (await choice().locator('option').count()) > 1);
  await choice().selectOption('BlueHarbour');
  const playing = () => browser.frame('hWMP').evaluate(() => {
    const element = document.querySelector('audio');
    return element && !element.paused && element.currentTime > 0.2;
  });
  await until('a track to play', playing);

  await withOtherSite(async (other) => {
    const tab = await browser.context.newPage();
    await tab.goto(`${other}/walk.html`);
    await tab.evaluate(() => Promise.all([...document.images].map((image) => (image.complete ? 0
      : new Promise((resolve) => { image.onload = resolve; image.onerror = resolve; })))));
    const [followed] = await Promise.all([tab.waitForNavigation(), tab.click('#go')]);
    assert.equal(followed.status(), 403);
    await until('the setup post', () => [...statuses.keys()].some((url) => url.includes('/kvoMusic/setup')));
    await tab.close();
  }, { address: kLanAddress, pages: walkPage(lan(host)) });
  const theirs = [...statuses].filter(([url]) => url.includes('walk_other='));
  for (const change of everyChange('other')) {
    assert.ok(theirs.some(([url]) => url.endsWith(change)), `the other site's ${change} was not asked for`);
  }
  // Refused; with the login on, a request the browser sends without the
  // login (it resends it only on a navigation) is asked for it.
  assert.deepEqual(theirs.filter(([, status]) => status !== 403 && !(login && status === 401)), [],
    'the other site was answered');
  // The music plays on in the interface's own tab, once its player page
  // has reported again and its poll was answered.
  const since = browser.now();
  for (const frame of ['hWMPStatus', 'hMonitor']) {
    const next = await browser.waitForRequest((r) => r.at > since && r.tab === 'tab' && r.frame === frame, 10000,
      `of ${frame} after the walk`);
    await next.request.response();
  }
  assert.ok(page.url().endsWith(kPlugin), page.url());
  assert.ok(await playing(), 'the music stopped');
  assert.deepEqual(hostLines(host, /\tWalk\t|WalkButton/).filter((line) => !/refused/.test(line)), []);
  await shot(browser, `lan_every_change_${login ? 'login_' : ''}refused`);

  // The same requests from the house's own page are answered.
  for (const own of [base, login ? signedIn(loopback(host)) : loopback(host)]) {
    await page.goto(`${own}/hs/devices`);
    const marker = own.includes(kLanAddress) ? 'lan' : 'loopback';
    const changes = everyChange(marker);
    await page.evaluate((sources) => Promise.all(sources.map((src) => new Promise((resolve) => {
      const image = new Image();
      image.onload = resolve;
      image.onerror = resolve;
      image.src = src;
    }))), changes);
    for (const change of changes) {
      const answered = [...statuses].find(([url]) => url.endsWith(change));
      assert.ok(answered, `the house's own ${change} was not asked for`);
      assert.ok(![400, 401, 403].includes(answered[1]), `${answered[1]} ${change}`);
    }
  }
  assert.equal(hostLines(host, /\tWalk\twritten/).length, 2);
}

// The names the household uses: the computer's own (its host name, and the
// full name the hosts file gives its address) answer with the login off;
// another name gets a page that says how to get in, whose link leads to a
// page that answers. With the login on, every name answers to those who
// sign in, and the login page says so.
async function householdNames({ host, browser, bin }) {
  const page = browser.page;
  for (const name of ['kvo-house.lan', 'kvo-house', kLanAddress]) {
    const answer = await page.goto(`http://${name}:${host.port}/hs/devices`);
    assert.equal(answer.status(), 200, name);
  }
  const refused = await page.goto(`http://${kUnknownName}:${host.port}${kPlugin}`);
  assert.equal(refused.status(), 403);
  const said = await page.locator('body').innerText();
  assert.match(said, new RegExp(`does not answer to the name ${kUnknownName.replaceAll('.', '\\.')} while its login is off`));
  assert.match(said, /kvo-house\.lan:\d+/);
  assert.match(said, /set usesecurity=BASIC/);
  assert.match(said, /Config\/web_settings\.ini/);
  await shot(browser, 'lan_unknown_name_refused');
  const links = await page.locator('a').evaluateAll((all) => all.map((a) => a.href));
  assert.deepEqual(links, [`${lan(host)}${kPlugin}`]);
  const [followed] = await Promise.all([page.waitForNavigation(), page.click('a')]);
  assert.equal(followed.status(), 200);
  assert.equal(await page.title(), 'kvoMusic Now Playing');

  // The browser asks for the login itself; the page under its dialog says
  // how the login works.
  turnLoginOn(host.home, bin);
  const asked = await until('the login', async () => {
    const answer = await get(host, kUnknownName, '/hs/devices');
    return answer.status === 401 ? answer : null;
  });
  assert.match(asked.headers['www-authenticate'], /^Basic realm=/);
  await page.setContent(asked.body);
  assert.match(await page.locator('body').innerText(), /answers under every name and address of this computer/);
  assert.equal(await page.locator('a').count(), 0);
  await shot(browser, 'lan_login_asked');
  const signed = await page.goto(`http://admin:${kPasswords.admin}@${kUnknownName}:${host.port}/hs/devices`);
  assert.equal(signed.status(), 200);
}

// A house whose hosts file maps an ad-blocking list's name to 127.0.0.1 and
// lacks the computer's own name, and whose router does not answer yet.
const kRouterStarting = {
  hosts: `127.0.0.1\tlocalhost ad42.tracker.example\n::1\tlocalhost\n${kLanAddress}\tkvo-house.lan\n`,
  resolvConf: `nameserver ${kLanAddress}\nsearch home.arpa\noptions timeout:30 attempts:1\n`,
};
let router;  // the case's name server, started before kvohost

// kvohost listens while the resolver holds its question, and answers the
// names the hosts file gives where they name this computer: the
// loopback-mapped one only at loopback. The resolver's name comes in when
// it answers, and a name added to the hosts file while kvohost runs
// answers without a restart.
async function namesWhileRunning({ host }) {
  const status = async (name, address = kLanAddress) => (await get(host, name, '/hs/devices.json', address)).status;
  try {
    assert.equal(await status('ad42.tracker.example'), 403);
    assert.equal(await status('ad42.tracker.example', '127.0.0.1'), 200);
    assert.equal(await status('kvo-house'), 200);
    assert.equal(await status('kvo-house.lan'), 200);
    const page = (await get(host, 'ad42.tracker.example', '/hs/devices', kLanAddress)).body;
    const listed = /Its names work too, where your network knows them: .*/.exec(page)?.[0] ?? '';
    assert.match(listed, /<b>kvo-house:\d+<\/b>/);
    assert.doesNotMatch(listed, /ad42|localhost/);

    await until('the resolver\'s question', () => router.asked().includes('kvo-house.home.arpa'));
    assert.equal(await status('kvo-house.home.arpa'), 403);
    router.answer();
    await until('the resolver\'s name', async () => (await status('kvo-house.home.arpa')) === 200, 20000);

    assert.equal(await status('radio.kvo-house.lan'), 403);
    fs.appendFileSync('/etc/hosts', `${kLanAddress}\tradio.kvo-house.lan\n127.0.0.1\tad43.tracker.example\n`);
    await until('the added name', async () => (await status('radio.kvo-house.lan')) === 200, 10000);
    assert.equal(await status('ad43.tracker.example'), 403);
    assert.equal(await status('ad43.tracker.example', '127.0.0.1'), 200);
  } finally {
    await router.close();
  }
}

// A GET of `target` from the house at `address` under the Host `name`, as a
// program sends it.
function get(host, name, target, address = kLanAddress) {
  return new Promise((resolve, reject) => {
    const request = http.get({ host: address, port: host.port, path: target, headers: { Host: `${name}:${host.port}` } },
      (response) => {
        let body = '';
        response.setEncoding('utf8');
        response.on('data', (chunk) => { body += chunk; });
        response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body }));
      });
    request.on('error', reject);
  });
}

// Bound to every address, kvohost prints where a phone opens the house: the
// computer's address on the network and its names, never 0.0.0.0 nor a
// loopback address. The address it prints, opened as a phone would, shows
// the music interface, and the setup window there says that it opens without
// a login only on the computer that runs the house, and how the login opens it.
async function addressesForAPhone({ host, browser }) {
  const interfaceAt = (name) => `http://${name}:${host.port}${kPlugin}`;
  const listed = await until('the addresses to open', () => {
    const links = host.output().split('\n').filter((line) => line.startsWith('  http://')).map((line) => line.trim());
    return links.length >= 3 ? links : null;
  });
  assert.match(host.output(), new RegExp(`^listening on http://127\\.0\\.0\\.1:${host.port} and on every address`, 'm'));
  for (const name of [kLanAddress, kComputerName, `${kComputerName}.local`]) {
    assert.ok(listed.includes(interfaceAt(name)), `${interfaceAt(name)} is not among ${listed.join(' ')}`);
  }
  assert.doesNotMatch(host.output(), /0\.0\.0\.0/);
  assert.equal(listed.filter((link) => /^http:\/\/(127\.|\[::1\]|localhost)/.test(link)).length, 0, listed.join(' '));

  const page = browser.page;
  await page.goto(interfaceAt(kLanAddress));
  await until('the playlist drop-down', async () =>
    (await browser.frame('FR1C2A').locator('select[name=pla] option').count()) > 1);
  await shot(browser, 'lan_phone_interface');
  const setup = await page.goto(`${lan(host)}/kvoMusic/setup`);
  assert.equal(setup.status(), 403);
  const said = await page.locator('body').innerText();
  assert.match(said, /opens without a login only on the computer that runs the house/);
  assert.match(said, new RegExp(`open http://127\\.0\\.0\\.1:${host.port}/kvoMusic/setup in a browser there`));
  assert.match(said, /To open it from a phone or another computer, turn the site's login on/);
  await shot(browser, 'lan_phone_setup_refused');
  assert.deepEqual(browser.scriptErrors, []);
}

const kLan = { namespace: true, bind: '0.0.0.0' };

export const lanCases = {
  lan_another_sites_page: {
    ...kLan, run: otherSitesPage, prepare: prepareWinampHome({ debugMode: 1 }), browserArgs: kResolveNames,
  },
  lan_another_sites_page_signed_in: {
    ...kLan, run: otherSitesPageSignedIn, browserArgs: kResolveNames,
    prepare: (home, bin) => {
      prepareWinampHome({ debugMode: 1 })(home, bin);
      turnLoginOn(home, bin);
    },
  },
  lan_site_pages: { ...kLan, run: (context) => sitePages(context, false), demo: true, browserArgs: kPlaying },
  lan_site_pages_login: {
    ...kLan, run: (context) => sitePages(context, true), demo: true, prepare: turnLoginOn, browserArgs: kPlaying,
  },
  lan_household_names: { ...kLan, run: householdNames, browserArgs: kResolveNames },
  lan_addresses_for_a_phone: { ...kLan, run: addressesForAPhone, demo: true },
  lan_names_while_running: {
    namespace: kRouterStarting, bind: '0.0.0.0', run: namesWhileRunning,
    prepare: async () => { router = await startNameServer(kLanAddress, { 'kvo-house.home.arpa': kLanAddress }); },
  },
  lan_every_change: {
    ...kLan, run: (context) => everyChangeWalk(context, false), demo: true,
    browserArgs: [...kPlaying, ...kResolveNames],
  },
  lan_every_change_login: {
    ...kLan, run: (context) => everyChangeWalk(context, true), demo: true, prepare: turnLoginOn,
    browserArgs: [...kPlaying, ...kResolveNames],
  },
};
