// The host's site as a browser meets it: the setup window as seen from
// other sites (a name made to point at this computer, another site's pages
// posting to and framing the window), the page header's sun times and logo
// link, and every link and frame of the demo house.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { kReboundSite, kResolveNames, withOtherSite } from './lib/other_site.mjs';

const kPlugin = '/kvoMusic/kvoMusic.asp';
const kSetup = '/kvoMusic/setup';

const ini = (host) => fs.readFileSync(path.join(host.home, 'Config', 'kvoMusic.ini'), 'utf8');
const refusals = (host) => host.log().split('\n').filter((line) => /\tHost\tSetup page refused/.test(line));

async function shot(page, name, options = {}) {
  const folder = process.env.KVO_SCREENSHOTS;
  if (folder) await page.screenshot({ path: path.join(folder, `${name}.png`), ...options });
}

// A site that made its name point at this computer reaches the setup window
// through that name: no window, no token. Another site's page posting the
// window's form (with the token, as if it had read it) to this computer's
// address is refused; nothing is saved.
async function setupFromAnotherSite({ host, browser }) {
  const page = browser.page;
  const port = new URL(host.base).port;
  await page.goto(`${host.base}${kSetup}`);
  const token = await page.inputValue('input[name=token]');

  const rebound = await page.goto(`http://${kReboundSite}:${port}${kSetup}`);
  assert.equal(rebound.status(), 403);
  assert.ok(!(await page.content()).includes(token), 'the window\'s token reached the other site');
  assert.equal(refusals(host).length, 1, host.log());

  await withOtherSite(async (other) => {
    await page.goto(`${other}/`);
    const [answer] = await Promise.all([
      page.waitForNavigation(),
      page.evaluate(({ action, token }) => {
        const form = document.createElement('form');
        form.method = 'post';
        form.action = action;
        for (const [name, value] of [['token', token], ['aTch', 'BAD000'], ['event', 'aUpdate_Click']]) {
          const input = document.createElement('input');
          input.type = 'hidden';
          input.name = name;
          input.value = value;
          form.appendChild(input);
        }
        document.body.appendChild(form);
        form.submit();
      }, { action: `${host.base}${kSetup}`, token }),
    ]);
    assert.equal(answer.status(), 403);
    assert.doesNotMatch(ini(host), /BAD000/);
    // A second refusal of the same address within the minute is counted, not logged again.
    assert.equal(refusals(host).length, 1, host.log());
  });

  // The window is still open with the same token: the user's own post works.
  await page.goto(`${host.base}${kSetup}`);
  assert.equal(await page.inputValue('input[name=token]'), token);
  await page.click('.tabs button:has-text("Skin")');
  await page.fill('input[name=aTch]', 'ABC123');
  await Promise.all([page.waitForNavigation(), page.click('button:has-text("Update")')]);
  assert.match(ini(host), /^tch=ABC123$/m);
}

// Framed by another site the window does not render; the site itself may
// frame it (the music interface's frames are the site's own).
async function setupFramed({ host, browser }) {
  const page = browser.page;
  const frameIt = async (framingPage) => {
    await page.goto(framingPage);
    await page.evaluate((src) => {
      const frame = document.createElement('iframe');
      frame.name = 'framed';
      frame.src = src;
      frame.width = 800;
      frame.height = 500;
      document.body.appendChild(frame);
    }, `${host.base}${kSetup}`);
    await page.waitForTimeout(1500);
    const frame = page.frames().find((f) => f.name() === 'framed');
    return frame.evaluate(() => (document.querySelector('input[name=token]') ? document.title : 'not shown'))
      .catch(() => 'not shown');
  };
  await withOtherSite(async (other) => {
    assert.equal(await frameIt(`${other}/`), 'not shown');
    await shot(page, 'setup_framed_by_another_site');
  });
  assert.equal(await frameIt(`${host.base}/browser/empty.html`), 'kvoMusic Configuration Setup');
  const headers = (await fetch(`${host.base}${kSetup}`)).headers;
  assert.equal(headers.get('x-frame-options'), 'SAMEORIGIN');
  assert.equal(headers.get('content-security-policy'), "frame-ancestors 'self'");
}

// The header shows today's sunrise and sunset; its logo opens the host's
// device list.
async function headerSunAndLogo({ host, browser }) {
  const page = browser.page;
  await page.setViewportSize({ width: 1280, height: 1024 });
  await page.goto(`${host.base}${kPlugin}`);
  const header = page.frames().find((f) => f.name() === 'FR0');
  await header.waitForSelector('.logobar');
  const text = await header.evaluate(() => document.body.innerText);
  assert.match(text, /Sunrise:\s*\d{1,2}:\d\d [AP]M/);
  assert.match(text, /Sunset:\s*\d{1,2}:\d\d [AP]M/);
  await shot(page, 'header_sun_times', { clip: { x: 0, y: 0, width: 1280, height: 140 } });
  const [answer] = await Promise.all([page.waitForNavigation(), header.click('img[alt="Link to HomeSeer Devices."]')]);
  assert.equal(new URL(page.url()).pathname, '/stat');
  assert.equal(answer.status(), 200);
  assert.equal(await page.title(), 'Devices');
  assert.ok(await page.locator('table th', { hasText: 'Buttons' }).count() === 1, 'no device table');
  await shot(page, 'stat_devices', { fullPage: true });
}

// The page's frames once each has loaded and two looks in a row find the
// same frames at the same addresses (a frame's script may fill another after
// the page's load).
async function settledFrames(page) {
  let before = '';
  for (let look = 0; look < 100; ++look) {
    const frames = page.frames();
    const states = await Promise.all(frames.map((frame) =>
      frame.evaluate(() => document.readyState).catch(() => 'gone')));
    const now = frames.map((frame, i) => `${frame.url()} ${states[i]}`).join('\n');
    if (now === before && states.every((state) => state === 'complete')) break;
    before = now;
  }
  return page.frames();
}

// From each address the README gives, every link and frame of the demo house
// is followed (links of the site itself, once each); none answers 404 or 500.
async function crawlDemoHouse({ host, browser }) {
  const page = browser.page;
  const base = new URL(host.base);
  const statuses = new Map();
  browser.context.on('response', (response) => {
    if (response.request().resourceType() !== 'document') return;
    statuses.set(response.url(), response.status());
  });
  const seen = new Set();
  const queue = ['/kvoMusic/kvoMusic.asp', '/kvoMusic/setup', '/kvoMusic/AlbumPicker/AlbumPicker0.asp']
    .map((p) => new URL(p, base).href);
  const ours = (url) => {
    const parsed = new URL(url);
    return parsed.origin === base.origin;
  };
  while (queue.length > 0 && seen.size < 400) {
    const url = queue.shift();
    if (seen.has(url)) continue;
    seen.add(url);
    const answer = await page.goto(url, { waitUntil: 'load' }).catch((error) => error);
    if (answer instanceof Error) {
      statuses.set(url, String(answer));
      continue;
    }
    if (answer) statuses.set(url, answer.status());
    for (const frame of await settledFrames(page)) {
      const found = await frame.evaluate(() => [
        ...[...document.querySelectorAll('a[href]')].map((a) => a.href),
        ...[...document.querySelectorAll('frame[src], iframe[src]')].map((f) => f.src),
      ]).catch(() => []);
      for (const link of found) {
        if (!/^https?:/.test(link) || !ours(link)) continue;
        const plain = link.split('#')[0];
        if (!seen.has(plain)) queue.push(plain);
      }
    }
  }
  // A frame's page loaded alone posts into frames it lacks, which opens windows.
  for (const opened of browser.context.pages()) {
    if (opened !== page) await opened.close();
  }
  const broken = [...statuses].filter(([, status]) => status === 404 || status === 500 || typeof status === 'string');
  assert.deepEqual(broken, [], `pages that failed (of ${statuses.size})`);
  assert.ok(seen.size > 20, `only ${seen.size} pages were reached`);
}

export const siteCases = {
  setup_from_another_site: { run: setupFromAnotherSite, browserArgs: kResolveNames },
  setup_framed: { run: setupFramed, browserArgs: kResolveNames },
  header_sun_and_logo: { run: headerSunAndLogo },
  demo_crawl: { run: crawlDemoHouse, demo: true, browserArgs: ['--autoplay-policy=no-user-gesture-required', '--disable-audio-output'] },
};
