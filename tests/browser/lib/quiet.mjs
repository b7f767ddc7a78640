// Looking at a tab without touching it. Playwright runs every evaluate, and
// every query of its locators, as a user's gesture: a page sampled so has
// had the click a desktop Chromium's rule of sound waits for, and may start
// sound it could not start for the household. These helpers read a tab
// through the DevTools protocol's Runtime.evaluate with userGesture false,
// in the tab's top page (which reaches its frames of the same site), take
// its screenshots through the protocol, and click and type only through
// input events, as the household does.

import fs from 'node:fs';

import { until } from './waits.mjs';

const sessions = new WeakMap();

// Sends a DevTools command to the tab; a session left on a page the tab no
// longer shows (one it kept in its back/forward cache) is made anew, also
// while the tab is still on its way to its next page (a session made in that
// moment may find no page to attach to).
async function send(page, method, params = {}) {
  for (let attempt = 0; ; ++attempt) {
    if (!sessions.has(page)) sessions.set(page, page.context().newCDPSession(page));
    try {
      return await (await sessions.get(page)).send(method, params);
    } catch (error) {
      sessions.delete(page);
      if (attempt >= 4 || page.isClosed()) throw error;
      if (attempt > 0) await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

// The value of `expression` in the tab's top page; throws what it throws.
export async function quietly(page, expression) {
  const { result, exceptionDetails } = await send(page, 'Runtime.evaluate', {
    expression, returnByValue: true, awaitPromise: true, userGesture: false,
  });
  if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
  return result.value;
}

// What the audio element of the tab's media player plays: its file, time,
// length and whether it plays; null when the tab has no player (any more).
export async function heard(page) {
  if (page.isClosed()) return null;
  return quietly(page, `(() => {
    const audio = window.frames.hWMP && window.frames.hWMP.document.querySelector('audio');
    if (!audio) return null;
    return { src: decodeURIComponent(audio.currentSrc), time: audio.currentTime, length: audio.duration, playing: !audio.paused };
  })()`).catch(() => null);
}

// A screenshot of the tab, as it shows.
export async function shoot(page, file) {
  const { data } = await send(page, 'Page.captureScreenshot', { format: 'png' });
  fs.writeFileSync(file, Buffer.from(data, 'base64'));
}

// The centre of the first element of the tab's top page that `selector`
// finds, once `ready` (an expression about that element, `element`) holds
// after the page has drawn two frames (its own watch of the element has
// run since the tab was last brought to the front).
export async function centreOf(page, selector, ready = 'true', timeoutMs = 10000) {
  return until(`${selector} to be ready in ${page.url()}`, () => quietly(page, `new Promise((resolve) => {
    setTimeout(() => resolve(null), 500);
    requestAnimationFrame(() => requestAnimationFrame(() => {
      const element = document.querySelector(${JSON.stringify(selector)});
      if (!element || !(${ready})) return resolve(null);
      const box = element.getBoundingClientRect();
      resolve({ x: box.left + box.width / 2, y: box.top + box.height / 2 });
    }));
  })`), timeoutMs, 50);
}

// "Play here instead" (or the link `selector` of the page that waits for
// the player) clicked as the household clicks it: once it has been shown a
// moment (it is armed), the pointer moves onto it and clicks.
export async function householdClick(page, selector = '.here') {
  const at = await centreOf(page, selector, 'element.classList.contains("armed")');
  await page.mouse.move(at.x - 30, at.y + 2);
  await page.mouse.move(at.x, at.y, { steps: 3 });
  await page.mouse.down();
  await page.mouse.up();
}

// The same with the keyboard: Tab until the link has the focus, then Enter.
export async function householdKeys(page, selector = '.here') {
  await centreOf(page, selector, 'element.classList.contains("armed")');
  await until(`Tab to ${selector}`, async () => {
    await page.keyboard.press('Tab');
    return quietly(page, `document.activeElement === document.querySelector(${JSON.stringify(selector)})`);
  }, 5000, 50);
  await page.keyboard.press('Enter');
}

// Goes `steps` back (negative) or forward in the tab's history, as the Back
// and Forward buttons do.
export async function goInHistory(page, steps) {
  const { currentIndex, entries } = await send(page, 'Page.getNavigationHistory');
  const entry = entries[currentIndex + steps];
  if (!entry) throw new Error(`no page ${steps} steps from ${page.url()} in the tab's history`);
  await send(page, 'Page.navigateToHistoryEntry', { entryId: entry.id });
}

// Goes back in the tab's history, as the household picks an entry of the
// Back button's list, to its last page before the one shown whose address
// holds `part` (the frames of a page add entries of their own, which a Back
// goes through one at a time).
export async function backTo(page, part) {
  const { currentIndex, entries } = await send(page, 'Page.getNavigationHistory');
  const index = entries.slice(0, currentIndex).findLastIndex((entry) => entry.url.includes(part));
  if (index < 0) throw new Error(`no page of ${part} before ${page.url()} in the tab's history`);
  await send(page, 'Page.navigateToHistoryEntry', { entryId: entries[index].id });
}
