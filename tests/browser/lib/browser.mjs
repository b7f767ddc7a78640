// Debian's Chromium, headless, driven by playwright-core; a fresh profile
// each time.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { sleep, until } from './waits.mjs';

const kArgs = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// What Playwright turns off by default and a user's Chromium has on: the
// back/forward cache (a page left and gone back to is shown again as it was,
// its scripts frozen meanwhile) and the popup blocker (a page opens a window
// only within a click).
const kUsersChromium = ['--disable-back-forward-cache', '--disable-popup-blocking'];

// The process ids of the browser started on `profile` and of all its
// descendants (renderers, helpers).
function browserProcesses(profile) {
  const parents = new Map();
  let root = null;
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      const command = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
      if (!command.some((arg) => arg.startsWith('--type=')) && command.includes(`--user-data-dir=${profile}`)) {
        root = Number(entry);
      }
    } catch {
      // a process that ended meanwhile
    }
  }
  if (root === null) return [];
  const tree = [root];
  for (let n = 0; n < tree.length; ++n) {
    for (const [pid, parent] of parents) if (parent === tree[n]) tree.push(pid);
  }
  return tree;
}

// `extraArgs`: a case's own Chromium switches; `asUsersIs`: with the back/
// forward cache and the popup blocker on.
export async function openBrowser(playwright, chromiumPath, extraArgs = [], { asUsersIs = false } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kvo_chromium_'));
  const launch = (restore) => playwright.chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: [...kArgs, ...extraArgs, ...(restore ? ['--restore-last-session'] : [])],
    // Restoring, the browser opens the tabs it had, not a blank one.
    ignoreDefaultArgs: [...(asUsersIs ? kUsersChromium : []), ...(restore ? ['about:blank'] : [])],
  });
  let context;
  let page;

  // Every page request (the plug-in's page, the fixture pages), with the
  // frame it loads into, whether the case's own tab made it, and the time
  // since the recording started.
  const started = Date.now();
  const pageRequests = [];
  const scriptErrors = [];
  const watch = () => {
    page.setDefaultTimeout(20000);
    context.on('request', (request) => {
      if (request.resourceType() !== 'document') return;
      const url = new URL(request.url());
      let frame = '';
      try {
        frame = request.frame().name();
      } catch {
        frame = '?';
      }
      let tab = '?';
      try {
        tab = request.frame().page() === page ? 'tab' : 'other';
      } catch {
        tab = '?';
      }
      pageRequests.push({ at: Date.now() - started, frame, tab, path: url.pathname, query: url.searchParams, url: url.href, request });
    });
    context.on('requestfailed', (request) => {
      const entry = pageRequests.find((r) => r.request === request);
      if (entry) entry.failed = request.failure()?.errorText ?? 'failed';
    });
    page.on('pageerror', (error) => scriptErrors.push(String(error)));
  };
  context = await launch(false);
  page = context.pages()[0] ?? (await context.newPage());
  watch();
  // The requests recorded, one a line, for a failure's message.
  const seen = () => pageRequests.map((r) => `${r.at}ms ${r.tab} ${r.frame} ${r.url}${r.failed ? ` (${r.failed})` : ''}`).join('\n  ');
  const signal = (name) => browserProcesses(profile).forEach((pid) => {
    try {
      process.kill(pid, name);
    } catch {
      // gone meanwhile
    }
  });

  return {
    get context() { return context; },
    get page() { return page; },
    // Ends the browser (closed as the household closes it, or `killed`) and,
    // after `whileClosed`, starts it again on its profile, restoring the tabs
    // it had (a browser restores a closed session so, and its tabs keep
    // their own storage) unless it was killed; `page` is then its first tab.
    async restart({ killed = false, whileClosed = async () => {} } = {}) {
      if (killed) {
        signal('SIGKILL');
        await context.close().catch(() => {});
      } else {
        await context.close();
      }
      await whileClosed();
      context = await launch(!killed);
      page = context.pages()[0] ?? (await context.newPage());
      watch();
      return page;
    },
    pageRequests,
    now: () => Date.now() - started,
    scriptErrors,
    // The requests recorded, one a line ("tab": the case's own tab made it).
    requestsSeen: seen,
    // Waits until `predicate` holds for a recorded request; returns the first.
    async waitForRequest(predicate, timeoutMs, what) {
      return until(() => `a request ${what}; seen:\n  ${seen()}\n`, () => pageRequests.find(predicate), timeoutMs, 50);
    },
    // Waits until the frame `name` shows `url` (a form submitted into it by
    // its name has loaded there).
    async waitForFrameUrl(name, url, timeoutMs = 5000) {
      const frameUrl = () => page.frames().find((f) => f.name() === name)?.url();
      await until(() => `frame ${name} showing ${url}, not ${frameUrl()}; seen:\n  ${seen()}\n`,
        () => frameUrl() === url, timeoutMs, 50);
    },
    // Holds the plug-in's page requests of the frame `name` (its form
    // submissions and reloads) until the returned function is called.
    async holdRequests(name) {
      let release;
      const held = new Promise((resolve) => { release = resolve; });
      const plugin = (url) => url.pathname.toLowerCase() === '/kvomusic/kvomusic.asp';
      const handler = async (route) => {
        let frame = '';
        try {
          frame = route.request().frame().name();
        } catch {
          frame = '';
        }
        if (frame === name) await held;
        // A request still held when the browser closes is gone.
        await route.continue().catch(() => {});
      };
      await page.route(plugin, handler);
      return async () => {
        release();
        await page.unroute(plugin, handler);
      };
    },
    // Stops every process of the browser for `ms` (SIGSTOP, then SIGCONT),
    // as a laptop's closed lid does; the browser takes no call meanwhile.
    async freeze(ms) {
      if (browserProcesses(profile).length === 0) throw new Error('no process of the browser found');
      signal('SIGSTOP');
      try {
        await sleep(ms);
      } finally {
        signal('SIGCONT');
      }
    },
    frame(name) {
      const found = page.frames().find((f) => f.name() === name);
      if (!found) throw new Error(`no frame ${name}`);
      return found;
    },
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}
