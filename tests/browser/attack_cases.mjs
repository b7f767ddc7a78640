// The music interface attacked: settings whose values try to leave the
// scripts and attributes they are written into; another site's pages in the
// same browser, which try to use the interface, frame it, or read it through
// a name of theirs made to point at this computer (DNS rebinding).

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { prepareWinampHome, shot, text } from './frame_cases.mjs';
import { runLibrarySql, setSitePasswords } from './lib/kvohost.mjs';
import { kReboundSite, kResolveNames, withOtherSite } from './lib/other_site.mjs';
import { sleep, until } from './lib/waits.mjs';

const kPlugin = '/kvoMusic/kvoMusic.asp';

// Each value tries to end its string (both quotes), its script block and
// its attribute, and ends in a backslash; a script it got out to would set
// top.hacked.
const kHostileStyle = {
  num: `1"0'</script><script>top.hacked='num'</script>\\`,
  bga: '',
  bca: `#102030' onload='top.hacked="bca"' x='\\`,
  CoverAlt: `'"><script>top.hacked='alt'</script>`,
};

// The now-playing clock runs with a "Number Set Id" full of quotes; the
// background colour and the cover's text stay the values they are.
async function hostileSettings({ host, browser }) {
  const page = browser.page;
  await page.goto(`${host.base}${kPlugin}`);
  const choice = () => browser.frame('FR1C2A');
  await until('the playlist drop-down', () => choice().locator('select[name=pla] option').count());
  await choice().locator('select[name=pla]').selectOption('Party');
  const nowPlaying = () => browser.frame('FR1C2B');
  await until('the title', async () => (await text(nowPlaying())).includes('Dancing Queen'));
  // A page written before the plug-in saw the player play has no clock; the
  // Monitor loads the frame again once it does.
  const seconds = () => nowPlaying().evaluate(() => document.images.SecsOnes.getAttribute('src'));
  const first = await until('the clock', async () => {
    const shown = await seconds();
    return shown.includes('_num') ? shown : '';
  }, 10000);
  // The whole value reached the image's address (a URL reads a backslash as "/").
  const path = decodeURIComponent(new URL(first, host.base).pathname);
  assert.ok(path.startsWith(`/kvoMusic/numbers/${kHostileStyle.num.replace('\\', '/')}_num`), path);
  await until('the clock to move', async () => (await seconds()) !== first, 4000);

  for (const name of ['FR1C2B', 'FR2B', 'FR1C2V']) {
    assert.equal(await browser.frame(name).evaluate(() => document.body.getAttribute('bgcolor')), kHostileStyle.bca, name);
  }
  assert.equal(await browser.frame('FR1C1B').evaluate(() => document.images.cover.alt), kHostileStyle.CoverAlt);

  // A playlist name full of quotes (a name with a slash, a backslash or a
  // line break is refused before): the message that names it says it whole.
  const name = `It's a "Best" <script>top.hacked='pla';<b>`;
  const told = new Promise((resolve) => page.once('dialog', async (dialog) => {
    resolve(dialog.message());
    await dialog.dismiss();
  }));
  await browser.frame('hFR1C2A').goto(`${host.base}${kPlugin}?Frame=R1C2A&pla=${encodeURIComponent(name)}`);
  assert.equal(await told, `There is no playlist named ${name} (its file may have been moved or deleted).`);
  assert.equal(await page.evaluate(() => window.hacked), undefined);
  assert.deepEqual(browser.scriptErrors, []);
  await shot(browser, 'hostile_settings_playing');
}

const hostLines = (host, pattern) => host.log().split('\n').filter((line) => pattern.test(line));

// A page of another site tries the interface's actions the ways a page can
// (an image, a form into a hidden frame, a link's navigation, a script's
// request): none reaches the plug-in or the host. The house's own page,
// open in the same browser, still plays and presses Volume; a program that
// is no browser still writes its log line.
async function anotherSitesPage({ host, browser }) {
  const page = browser.page;
  await page.goto(`${host.base}${kPlugin}`);
  const choice = () => browser.frame('FR1C2A');
  await until('the playlist drop-down', () => choice().locator('select[name=pla] option').count());
  await choice().locator('select[name=pla]').selectOption('Party');
  await until('the title', async () => (await text(browser.frame('FR1C2B'))).includes('Dancing Queen'));
  const presses = () => hostLines(host, /ClientR2B >volm</).length;

  await withOtherSite(async (other) => {
    const attack = await browser.context.newPage();
    await attack.goto(`${other}/`);
    const targets = {
      volume: `${host.base}${kPlugin}?Frame=R2B&ClientAction=volm`,
      log: `${host.base}/hs/writelog?source=Attack&message=written`,
      button: `${host.base}/hs/button?text=Attack`,
      voice: `${host.base}/hs/voice?text=attack`,
      save: `${host.base}${kPlugin}?Frame=Picker&ClientAction=save&CDJID=C01&ref=0&filename=attack`,
    };
    await attack.evaluate(async (targets) => {
      const loaded = (element) => new Promise((resolve) => {
        element.onload = resolve;
        element.onerror = resolve;
      });
      const image = new Image();
      const imageLoaded = loaded(image);
      image.src = targets.volume;
      const frame = document.createElement('iframe');
      frame.name = 'hidden';
      document.body.appendChild(frame);
      const form = document.createElement('form');
      form.method = 'post';
      form.action = targets.log;
      form.target = 'hidden';
      document.body.appendChild(form);
      const frameLoaded = loaded(frame);
      form.submit();
      await Promise.all([imageLoaded, frameLoaded,
        fetch(targets.button, { mode: 'no-cors', method: 'POST' }).catch(() => {}),
        fetch(targets.save, { mode: 'no-cors' }).catch(() => {})]);
    }, targets);
    // A link of the other site followed in the browser's window.
    const [followed] = await Promise.all([
      attack.waitForNavigation(),
      attack.evaluate((href) => {
        const link = document.createElement('a');
        link.href = href;
        link.textContent = 'Win a prize';
        document.body.appendChild(link);
        link.click();
      }, targets.voice),
    ]);
    assert.equal(followed.status(), 403);
    await shot({ page: attack }, 'another_site_followed_link');
    await attack.close();
  });
  await sleep(500);
  assert.equal(presses(), 0, 'the other site pressed Volume');
  assert.deepEqual(hostLines(host, /\tAttack\t|Button Attack|attack/i).filter((l) => !/refused/.test(l)), [],
    'the other site reached the host');
  // One line tells why; the later refusals of the minute are counted.
  assert.equal(hostLines(host, /\tHost\tWeb request refused for \S+ to 127\.0\.0\.1: a page of another site made it/).length,
    1, host.log());

  // The house's own page still presses Volume; a program writes its line.
  await browser.frame('FR2B').locator('a[href*="\'volm\'"]').click();
  await until('the own press', () => presses() === 1, 5000);
  const device = await fetch(`${host.base}/hs/writelog?source=Device&message=from+a+program`);
  assert.equal(device.status, 200);
  assert.equal(hostLines(host, /\tDevice\tfrom a program/).length, 1);
  assert.deepEqual(browser.scriptErrors, []);
}

// A site whose name was made to point at this computer gets no page, no
// route and no file of it: its pages could read them as their own.
async function reboundName({ host, browser }) {
  const page = browser.page;
  const port = new URL(host.base).port;
  const rebound = `http://${kReboundSite}:${port}`;
  for (const target of ['/hs/devices.json', kPlugin, '/hs/devices', '/browser/empty.html',
    '/hs/writelog?source=Attack&message=written']) {
    const answer = await page.goto(`${rebound}${target}`);
    assert.equal(answer.status(), 403, target);
    assert.doesNotMatch(await page.content(), /kvoMusic Now Playing|Attack|"ref"/, target);
  }
  await shot(browser, 'rebound_name_refused');
  assert.equal(hostLines(host,
    /\tHost\tWeb request refused for \/hs\/devices\.json to 127\.0\.0\.1: its Host "evil\.example:\d+" does not name/).length,
  1, host.log());
  assert.equal(hostLines(host, /\tAttack\t/).length, 0);
  // Under this computer's names the same pages serve.
  for (const base of [host.base, `http://localhost:${port}`]) {
    const answer = await page.goto(`${base}/hs/devices.json`);
    assert.equal(answer.status(), 200, base);
  }
}

// Another site frames the interface to steer clicks into it: the browser
// shows nothing of it there. The site's own page may frame it.
async function framedInterface({ host, browser }) {
  const page = browser.page;
  const frameIt = async (framingPage) => {
    await page.goto(framingPage);
    await page.evaluate((src) => {
      const frame = document.createElement('iframe');
      frame.name = 'framed';
      frame.src = src;
      frame.width = 900;
      frame.height = 600;
      // Its load event comes also when the browser refuses to show it.
      frame.onload = () => { window.framedLoaded = true; };
      document.body.appendChild(frame);
    }, `${host.base}${kPlugin}`);
    await until('the frame to load', () => page.evaluate(() => window.framedLoaded === true), 15000);
    const frame = page.frames().find((f) => f.name() === 'framed');
    return frame.evaluate(() => document.title).catch(() => 'not shown');
  };
  await withOtherSite(async (other) => {
    assert.notEqual(await frameIt(`${other}/`), 'kvoMusic Now Playing');
    await shot(browser, 'interface_framed_by_another_site');
  });
  assert.equal(await frameIt(`${host.base}/browser/empty.html`), 'kvoMusic Now Playing');
  const inner = page.frames().find((f) => f.name() === 'framed').childFrames().find((f) => f.name() === 'FR2B');
  await until('the framed button bar', () => inner.locator('a[href*="\'volm\'"]').count());
  await shot(browser, 'interface_framed_by_its_own_site');
  // The album picker's pages and the host's own pages carry the same rule.
  for (const target of [kPlugin, '/hs/devices', '/browser/empty.html', '/kvoMusic/setup']) {
    const headers = (await fetch(`${host.base}${target}`)).headers;
    assert.equal(headers.get('x-frame-options'), 'SAMEORIGIN', target);
    assert.equal(headers.get('content-security-policy'), "frame-ancestors 'self'", target);
  }
}

// The house of prepareWinampHome with a .pla folder, the site's login on,
// and its users guest and admin.
const kPasswords = { guest: 'guest-pw', admin: 'admin-pw' };
function prepareLoginHome(home, bin) {
  prepareWinampHome({ PlayListPath: path.join(home, 'pla') })(home, bin);
  fs.mkdirSync(path.join(home, 'pla'));
  fs.writeFileSync(path.join(home, 'Config', 'web_settings.ini'), '[Settings]\nusesecurity=BASIC\n');
  setSitePasswords(bin, home, kPasswords);
}

// With the login on, the site's guest plays music but writes no file: a
// playlist saved by a direct album-picker request (the picker's pages send
// the guest away), new or over one there is, is not written; the same
// request of another user is.
async function guestWritesNoFile({ host, browser, bin }) {
  runLibrarySql(bin, host.home, [
    "INSERT INTO Albums (CDJID, Artist, Title) VALUES ('A1', 'Abba', 'Gold');",
    "INSERT INTO Tracks (CDJID, Track, Title, Artist, Minutes, Seconds, SoundFile) VALUES " +
      "('A1', 1, 'Dancing Queen', 'Abba', 4, 5, '/music/Abba/Gold/Abba - Dancing Queen.mp3'), " +
      "('A1', 2, 'SOS', 'Abba', 3, 20, '/music/Abba/Gold/Abba - SOS.mp3');",
  ].join('\n'));
  const port = new URL(host.base).port;
  const page = browser.page;
  await page.goto(`http://guest:${kPasswords.guest}@127.0.0.1:${port}${kPlugin}`);
  const choice = () => browser.frame('FR1C2A');
  await until('the playlist drop-down', () => choice().locator('select[name=pla] option').count());
  await choice().locator('select[name=pla]').selectOption('Party');
  await until('the title', async () => (await text(browser.frame('FR1C2B'))).includes('Dancing Queen'));
  await shot(browser, 'guest_playing');

  const m3u = path.join(host.home, 'm3u');
  const pla = path.join(host.home, 'pla');
  const party = fs.readFileSync(path.join(m3u, 'Party.m3u'), 'utf8');
  const save = (user, filename) => fetch(
    `${host.base}${kPlugin}?Frame=Picker&ClientAction=save&CDJID=A1&ref=1&filename=${filename}`,
    { headers: { Authorization: `Basic ${Buffer.from(`${user}:${kPasswords[user]}`).toString('base64')}` } });
  for (const filename of ['guestsaved', 'Party']) assert.equal((await save('guest', filename)).status, 200);
  assert.deepEqual(fs.readdirSync(pla), []);
  assert.deepEqual(fs.readdirSync(m3u), ['Party.m3u']);
  assert.equal(fs.readFileSync(path.join(m3u, 'Party.m3u'), 'utf8'), party);
  assert.match(host.log(), /Album Picker: the site's guest may not save the playlist guestsaved/);

  assert.equal((await save('admin', 'adminsaved')).status, 200);
  assert.equal(fs.readFileSync(path.join(pla, 'adminsaved.pla'), 'utf8'), 'CDJ Playlist V1.1\nA1 0\nA1 1\n');
  assert.ok(fs.existsSync(path.join(m3u, 'adminsaved.m3u')));
}

export const attackCases = {
  hostile_settings: { run: hostileSettings, prepare: prepareWinampHome(kHostileStyle) },
  another_sites_page: { run: anotherSitesPage, prepare: prepareWinampHome({ debugMode: 1 }), browserArgs: kResolveNames },
  rebound_name: { run: reboundName, browserArgs: kResolveNames },
  framed_interface: { run: framedInterface, prepare: prepareWinampHome({}), browserArgs: kResolveNames },
  guest_writes_no_file: { run: guestWritesNoFile, prepare: prepareLoginHome },
};
