// Runs browser cases against the real kvohost in Debian's Chromium.
//
//   node run.mjs --kvohost BIN --render BIN --chromium BIN --deps DIR [--npm BIN]
//                [--install-only] [CASE ...]
//
// --deps is the folder where playwright-core is installed (npm ci from this
// folder's package-lock.json, done again only when the lock file changes).
// Exits 77 (skipped) when Chromium is missing; no case given runs them all.

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

import { openBrowser } from './lib/browser.mjs';
import { startKvohost } from './lib/kvohost.mjs';
import { inNamespace, namespaceUnavailable, runInNamespace } from './lib/namespace.mjs';
import { cases } from './cases.mjs';

const kSkipped = 77;
const here = path.dirname(new URL(import.meta.url).pathname);

function parseArguments(argv) {
  const options = { names: [], npm: 'npm', installOnly: false };
  for (let i = 0; i < argv.length; ++i) {
    const arg = argv[i];
    if (arg === '--install-only') options.installOnly = true;
    else if (arg.startsWith('--')) options[arg.slice(2)] = argv[++i];
    else options.names.push(arg);
  }
  return options;
}

// Installs playwright-core into `deps` unless the installed lock file is the
// same as ours.
function installDependencies(deps, npm) {
  const lock = fs.readFileSync(path.join(here, 'package-lock.json'), 'utf8');
  const installedLock = path.join(deps, 'package-lock.json');
  const marker = path.join(deps, 'node_modules', 'playwright-core', 'package.json');
  if (fs.existsSync(marker) && fs.existsSync(installedLock) && fs.readFileSync(installedLock, 'utf8') === lock) return;
  fs.mkdirSync(deps, { recursive: true });
  fs.copyFileSync(path.join(here, 'package.json'), path.join(deps, 'package.json'));
  fs.copyFileSync(path.join(here, 'package-lock.json'), installedLock);
  console.log(`installing playwright-core into ${deps}`);
  const result = spawnSync(npm, ['ci', '--no-audit', '--no-fund', '--ignore-scripts'], { cwd: deps, stdio: 'inherit' });
  if (result.status !== 0) throw new Error(`npm ci failed (${result.error ?? `exit ${result.status}`})`);
}

function renderer(renderPath, webFolder) {
  return (kind, file, ...args) => {
    const result = spawnSync(renderPath, [kind, path.join(webFolder, file), ...args], { encoding: 'utf8' });
    if (result.status !== 0) throw new Error(`render_page ${kind} failed: ${result.stderr}`);
  };
}

async function runCase(name, options, playwright) {
  const testCase = cases[name];
  const host = await startKvohost(options.kvohost, {
    settings: testCase.settings, name, prepare: testCase.prepare, demo: testCase.demo, bind: testCase.bind,
  });
  let browser;
  try {
    browser = await openBrowser(playwright, options.chromium, testCase.browserArgs, { asUsersIs: testCase.asUsersIs });
    // The default files of a host folder, installed beside the programs.
    const defaults = path.join(path.dirname(options.kvohost), '..', 'share', 'kvoMusic', 'defaults');
    // The programs beside kvohost (kvoMusicManagement, run_sql).
    const bin = path.dirname(options.kvohost);
    await testCase.run({ host, browser, render: renderer(options.render, host.webFolder), defaults, bin });
    // A form or command whose target frame the page lacks opens a window.
    const windows = browser.context.pages().map((p) => p.url());
    if (windows.length !== 1) throw new Error(`windows were opened: ${windows.join(', ')}`);
  } catch (error) {
    const log = host.log();
    if (log) console.error(`host log:\n${log}`);
    if (browser) console.error(`page requests:\n  ${browser.requestsSeen()}`);
    throw error;
  } finally {
    if (browser) await browser.close();
    await host.stop();
  }
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  for (const required of ['deps', 'chromium']) {
    if (!options[required]) throw new Error(`--${required} is required`);
  }
  if (!fs.existsSync(options.chromium)) {
    console.log(`skipped: no Chromium at ${options.chromium} (scripts/bootstrap installs it)`);
    return kSkipped;
  }
  installDependencies(options.deps, options.npm);
  if (options.installOnly) return 0;
  for (const required of ['kvohost', 'render']) {
    if (!options[required]) throw new Error(`--${required} is required`);
  }
  const playwright = createRequire(path.join(options.deps, 'package.json'))('playwright-core');

  const names = options.names.length ? options.names : Object.keys(cases);
  let passed = 0;
  let failed = 0;
  let skipped = 0;
  for (const name of names) {
    if (!cases[name]) throw new Error(`no case ${name}`);
    if (cases[name].namespace && !inNamespace()) {
      // The case runs in this program again, inside a network of its own.
      const unavailable = namespaceUnavailable();
      if (unavailable) {
        console.log(`skipped ${name}: ${unavailable}`);
        ++skipped;
        continue;
      }
      const argv = [process.argv[1], '--chromium', options.chromium, '--deps', options.deps, '--npm', options.npm,
        '--kvohost', options.kvohost, '--render', options.render, name];
      if (runInNamespace(argv, cases[name].namespace) === 0) ++passed;
      else ++failed;
      continue;
    }
    const started = Date.now();
    try {
      await runCase(name, options, playwright);
      ++passed;
      console.log(`ok ${name} (${Date.now() - started} ms)`);
    } catch (error) {
      ++failed;
      console.log(`FAILED ${name} (${Date.now() - started} ms)\n${error.stack ?? error}`);
    }
  }
  console.log(`${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ''}`);
  if (failed === 0 && passed === 0 && skipped > 0) return kSkipped;
  return failed === 0 ? 0 : 1;
}

main().then(
  (code) => process.exit(code),
  (error) => {
    console.error(error.stack ?? String(error));
    process.exit(1);
  },
);
