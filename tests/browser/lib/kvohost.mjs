// The real kvohost on a temporary host folder and a free port on 127.0.0.1.

import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const here = path.dirname(new URL(import.meta.url).pathname);
export const fixturesDir = path.join(here, '..', 'fixtures');

// Writes section "Corvane" of Config/kvoMusic.ini with the given keys.
export function writeSettings(home, settings) {
  const lines = ['[Corvane]'];
  for (const [key, value] of Object.entries(settings)) lines.push(`${key}=${value}`);
  fs.mkdirSync(path.join(home, 'Config'), { recursive: true });
  fs.writeFileSync(path.join(home, 'Config', 'kvoMusic.ini'), lines.join('\n') + '\n');
}

// Runs SQL statements on the plug-in's library database of a host folder
// (made when missing) with run_sql of the folder `bin`; throws on failure.
export function runLibrarySql(bin, home, sql) {
  const database = path.join(home, 'Data', 'kvoMusic', 'kvoMusic.mdb');
  fs.mkdirSync(path.dirname(database), { recursive: true });
  const made = spawnSync(path.join(bin, 'run_sql'), [database, sql], { encoding: 'utf8' });
  if (made.status !== 0) throw new Error(`run_sql failed: ${made.stderr}`);
}

// Gives the site's users of a host folder their passwords ({ user: password })
// with kvohost --set-password of the folder `bin`; throws on failure.
export function setSitePasswords(bin, home, passwords) {
  for (const [user, password] of Object.entries(passwords)) {
    const made = spawnSync(path.join(bin, 'kvohost'), ['--home', home, '--set-password', user],
      { input: `${password}\n`, encoding: 'utf8' });
    if (made.status !== 0) throw new Error(`--set-password ${user} failed: ${made.stderr}`);
  }
}

// A playlist's text whose items on "/music/" name their tracks on the host
// folder's music disk (home/music) instead, where they are made as files of
// a few bytes: a player that plays files refuses a list none of whose tracks
// is there.
export function onMusicDisk(home, text) {
  return text.split('\n').map((line) => {
    if (!line.startsWith('/music/')) return line;
    const track = path.join(home, 'music', line.slice('/music/'.length));
    fs.mkdirSync(path.dirname(track), { recursive: true });
    if (!fs.existsSync(track)) fs.writeFileSync(track, 'ID3');
    return track;
  }).join('\n');
}

// Offers .m3u playlists to browsers: a Playlists table holding one row per
// [file, name] pair, in a library database that has none yet.
export function offerPlaylists(bin, home, playlists) {
  const quoted = (value) => `'${value.replaceAll("'", "''")}'`;
  runLibrarySql(bin, home, [
    'CREATE TABLE Playlists (ID INTEGER PRIMARY KEY AUTOINCREMENT, FilePath TEXT, Filename TEXT COLLATE NOCASE, Type TEXT COLLATE NOCASE, ' +
      'DeviceCode TEXT, Browser INTEGER, Device INTEGER, AutoGenre INTEGER, AutoArtist INTEGER);',
    ...playlists.map(([file, name]) =>
      `INSERT INTO Playlists (FilePath, Filename, Type, Browser, Device) VALUES (${quoted(file)}, ${quoted(name)}, 'm3u', 1, 0);`),
  ].join('\n'));
}

// Starts kvohost and resolves once it prints its address. The fixture pages
// are served from the host's web folder under /browser/.
// `prepare(home, bin)`, when given, fills the host folder before kvohost
// starts (bin: the folder of kvohost and the programs built beside it); it
// may return a promise, which is waited for.
// `demo`: the host folder gets no settings and kvohost makes it the demo
// house (which takes the maintenance runs' time before it listens).
// `bind`: the address kvohost listens on (127.0.0.1 unless given).
export async function startKvohost(kvohostPath, { settings = {}, name = 'browser', prepare, demo = false, bind } = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), `kvo_${name}_`));
  if (!demo) writeSettings(home, settings);
  fs.cpSync(fixturesDir, path.join(home, 'html', 'browser'), { recursive: true });
  if (prepare) await prepare(home, path.dirname(kvohostPath));

  // Its windows (the players' stand-ins) are its own, unless a case names a folder.
  const env = { ...process.env, KVO_WINDOWS_DIR: process.env.KVO_WINDOWS_DIR || path.join(home, 'windows') };
  let run = await runKvohost(kvohostPath, [...(demo ? ['--demo'] : []), ...(bind ? ['--bind', bind] : []), '--home', home,
    '--port', '0'], env, demo ? 60000 : 20000);
  const port = Number(new URL(run.base).port);

  return {
    base: run.base,
    port,
    home,
    webFolder: path.join(home, 'html', 'browser'),
    // What kvohost has printed so far (since its last start).
    output: () => run.stdout(),
    log() {
      const logs = path.join(home, 'Logs');
      if (!fs.existsSync(logs)) return '';
      return fs.readdirSync(logs).map((f) => fs.readFileSync(path.join(logs, f), 'utf8')).join('');
    },
    // Ends kvohost with `signal` (SIGINT, as Ctrl-C does; SIGKILL, as a
    // power cut does) and starts it again on the same folder and port, after
    // `whileDown` when given.
    async restart(signal = 'SIGINT', whileDown = async () => {}) {
      await run.end(signal);
      await whileDown();
      run = await runKvohost(kvohostPath, [...(bind ? ['--bind', bind] : []), '--home', home, '--port', String(port)],
        env, 20000);
    },
    async stop() {
      await run.end('SIGTERM');
      // A program the house launched (the cover's resize) may still write
      // into the home for a few seconds after kvohost has ended; a file it
      // writes after a pass has emptied a folder fails that pass, so the
      // whole removal is tried again.
      for (let attempt = 1; ; ++attempt) {
        try {
          fs.rmSync(home, { recursive: true, force: true });
          return;
        } catch (error) {
          if (attempt === 20) throw error;
          await new Promise((resolve) => setTimeout(resolve, 500));
        }
      }
    },
  };
}

// Starts kvohost with `args` and resolves once it prints its address: its
// address, what it has printed, and how to end it.
async function runKvohost(kvohostPath, args, env, timeoutMs) {
  const child = spawn(kvohostPath, args, { stdio: ['ignore', 'pipe', 'pipe'], env });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  let stdout = '';
  child.stdout.on('data', (chunk) => { stdout += chunk; });
  const base = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`kvohost did not start: ${stderr}`)), timeoutMs);
    child.stdout.on('data', () => {
      const match = /listening on (http:\/\/\S+)/.exec(stdout);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`kvohost exited with ${code}: ${stderr}`));
    });
  });
  return {
    base,
    stdout: () => stdout,
    async end(signal) {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill(signal);
      const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
      await exited;
      clearTimeout(timer);
    },
  };
}
