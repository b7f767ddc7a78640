// The music interface at each screen size the setup window offers, with ten
// buttons on the bar, with the site's login off and on (as its guest and as
// a named user, whose name the header shows): every control of every
// visible frame (the button bar, the drop-downs, the volume, the cover, the
// icons, the header's links) lies whole inside its frame, and no frame's
// page is wider than the frame. Screenshots go to $KVO_SCREENSHOTS.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { prepareWinampHome, text } from './frame_cases.mjs';
import { onMusicDisk, setSitePasswords } from './lib/kvohost.mjs';
import { until } from './lib/waits.mjs';

const kPlugin = '/kvoMusic/kvoMusic.asp';
// The screen sizes of the default ScreenSize list, in its order.
const kScreens = [[640, 480], [800, 600], [1024, 768], [1280, 1024]];
// The nine buttons shown by default and Shuffle: the button size is shared
// out of the column from ten buttons on.
const kTenButtons = { shuffle: 1 };
const kVisibleFrames = ['FR0', 'FR1C2A', 'FR2A', 'FR1C1B', 'FR1C2B', 'FR1C2C', 'FR1C2V', 'FR2B'];
// The interface as each login sees it: the header's logo bar gets a cell
// with the user's name once the site asks for a login.
const kLogins = [
  { name: 'login_off' },
  { name: 'guest', user: 'guest', password: 'guest-pw' },
  { name: 'named_user', user: 'Administrator', password: 'admin-pw' },
];

// What of a frame's page sticks out of the frame: its controls (images,
// links, lists, fields, buttons) that are not whole inside it, and the page
// itself when it is wider (text cut at the frame's right edge).
const cutOff = (frame) => frame.evaluate(() => {
  const out = [];
  const inside = (box) => box.left >= -0.5 && box.top >= -0.5 &&
    box.right <= window.innerWidth + 0.5 && box.bottom <= window.innerHeight + 0.5;
  for (const element of document.querySelectorAll('img, a, select, input, button')) {
    if (element.type === 'hidden') continue;
    // A link around an image is the image's.
    if (element.tagName === 'A' && !element.textContent.trim()) continue;
    const box = element.getBoundingClientRect();
    if (box.width === 0 || box.height === 0 || inside(box)) continue;
    const name = element.name || element.getAttribute('alt') || (element.tagName === 'A' ? element.textContent : '');
    out.push(`${element.tagName.toLowerCase()} ${name} at ` +
      `${Math.round(box.left)},${Math.round(box.top)}-${Math.round(box.right)},${Math.round(box.bottom)}`);
  }
  const wide = document.documentElement.scrollWidth;
  if (wide > window.innerWidth) out.push(`the page, ${wide} wide`);
  return out.map((line) => `${line} in ${window.innerWidth}x${window.innerHeight}`);
});

// Turns the site's login on: the host reads its web settings again on its
// next requests.
async function turnLoginOn(host) {
  fs.writeFileSync(path.join(host.home, 'Config', 'web_settings.ini'), '[Settings]\nusesecurity=BASIC\n');
  await until('the login asked for', async () => (await fetch(`${host.base}${kPlugin}`)).status === 401);
}

function screenCase(index) {
  const [width, height] = kScreens[index];
  return async ({ host, browser }) => {
    const page = browser.page;
    await page.setViewportSize({ width, height });
    const problems = [];
    let loginOn = false;
    for (const login of kLogins) {
      if (login.user) {
        if (!loginOn) await turnLoginOn(host);
        loginOn = true;
        const token = Buffer.from(`${login.user}:${login.password}`).toString('base64');
        await page.setExtraHTTPHeaders({ Authorization: `Basic ${token}` });
      }
      await page.goto(`${host.base}${kPlugin}`);
      const choice = () => browser.frame('FR1C2A');
      await until('the playlist drop-down', () => choice().locator('select[name=pla] option').count());
      // The player plays on for every login of this browser.
      if (!loginOn) await choice().locator('select[name=pla]').selectOption('Party');
      await until('the title', async () => (await text(browser.frame('FR1C2B'))).includes('Dancing Queen'));
      await until('the volume', async () => (await text(browser.frame('FR1C2V'))).includes('Volume'));
      await until('the play items', async () =>
        (await browser.frame('FR2A').locator('select[name=pointer] option').count()) === 4);
      if (login.user) {
        // The header frame loads on its own: its user's cell is read once it is there.
        const user = new RegExp(`User:\\s*${login.user.toUpperCase()}`);
        await until('the header with the user', async () => user.test(await text(browser.frame('FR0'))));
      }
      // The images of every frame have loaded.
      await page.waitForTimeout(1500);
      assert.equal(await browser.frame('FR2B').locator('a img').count(), 10, `buttons on the bar, ${login.name}`);
      if (process.env.KVO_SCREENSHOTS) {
        await page.screenshot({
          path: path.join(process.env.KVO_SCREENSHOTS, `screen_size_${index}_${width}x${height}_${login.name}.png`),
        });
      }
      for (const name of kVisibleFrames) {
        for (const line of await cutOff(browser.frame(name))) problems.push(`${login.name} ${name}: ${line}`);
      }
    }
    assert.deepEqual(problems, [], `cut off at ${width}x${height}`);
  };
}

// The Winamp house of the frame cases, with the site's users; its playlist
// Party gets a fourth track whose play item is as long as the drop-down
// shows one (85 characters).
function prepareHome(index) {
  const prepare = prepareWinampHome({ ClientSizeIP: '127.0.0.1', ClientSize: String(index), ...kTenButtons });
  return (home, bin) => {
    prepare(home, bin);
    const title = 'The Longest Named Track Of The Whole Evening (Extended)';
    fs.appendFileSync(path.join(home, 'm3u', 'Party.m3u'),
      onMusicDisk(home, `#EXTINF:300,Marvellous Orchestra - ${title}\n/music/Marvellous Orchestra/Nights/${title}.mp3\n`));
    const users = kLogins.filter(({ user }) => user);
    setSitePasswords(bin, home, Object.fromEntries(users.map(({ user, password }) => [user, password])));
  };
}

export const screenCases = Object.fromEntries(kScreens.map((_, index) => [`screen_size_${index}`, {
  run: screenCase(index),
  prepare: prepareHome(index),
}]));
