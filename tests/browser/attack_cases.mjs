// The music interface attacked: settings whose values try to leave the
// scripts and attributes they are written into.

import assert from 'node:assert/strict';

import { prepareWinampHome, shot, text } from './frame_cases.mjs';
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
  // A page written in the track's first second has no clock.
  await sleep(1200);
  await nowPlaying().evaluate(() => location.reload());
  await until('the reloaded title', async () => (await text(nowPlaying())).includes('Dancing Queen'));
  const seconds = () => nowPlaying().evaluate(() => document.images.SecsOnes.getAttribute('src'));
  const first = await until('the clock', async () => {
    const shown = await seconds();
    return shown.includes('_num') ? shown : '';
  });
  // The whole value reached the image's address (a URL reads a backslash as "/").
  const path = decodeURIComponent(new URL(first, host.base).pathname);
  assert.ok(path.startsWith(`/kvoMusic/numbers/${kHostileStyle.num.replace('\\', '/')}_num`), path);
  await until('the clock to move', async () => (await seconds()) !== first, 4000);

  for (const name of ['FR1C2B', 'FR2B', 'FR1C2V']) {
    assert.equal(await browser.frame(name).evaluate(() => document.body.getAttribute('bgcolor')), kHostileStyle.bca, name);
  }
  assert.equal(await browser.frame('FR1C1B').evaluate(() => document.images.cover.alt), kHostileStyle.CoverAlt);
  assert.equal(await page.evaluate(() => window.hacked), undefined);
  assert.deepEqual(browser.scriptErrors, []);
  await shot(browser, 'hostile_settings_playing');
}

export const attackCases = {
  hostile_settings: { run: hostileSettings, prepare: prepareWinampHome(kHostileStyle) },
};
