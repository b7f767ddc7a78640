// A browser-mode media player playing in the browser: the real frameset of
// the plug-in in kvohost, the hidden frame hWMP holding the player's page,
// its reports into hWMPStatus and the commands of the Monitor poll.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { sleep, throughout, until } from './lib/waits.mjs';
import { offerPlaylists, writeSettings } from './lib/kvohost.mjs';


const kPlugin = '/kvoMusic/kvoMusic.asp';

// A WAV file of a sine tone: 8 kHz mono 16-bit PCM.
export function toneWav(frequency, seconds) {
  const rate = 8000;
  const samples = rate * seconds;
  const data = Buffer.alloc(samples * 2);
  for (let n = 0; n < samples; ++n) {
    data.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * frequency * n) / rate)), n * 2);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

// "WMP 1" in browser mode as the only player, the playlist Tones of an
// 8-second and a 3-second tone offered to browsers (or tones of `seconds`).
// The first is long enough for pause, play and stop to land on it on a
// slow, loaded machine.
export function prepareWmpHome(home, bin, seconds = [8, 3]) {
  const music = path.join(home, 'music');
  fs.mkdirSync(music);
  fs.writeFileSync(path.join(music, 'tone a.wav'), toneWav(440, seconds[0]));
  fs.writeFileSync(path.join(music, 'tone b.wav'), toneWav(660, seconds[1]));
  const m3u = path.join(home, 'm3u');
  fs.mkdirSync(m3u);
  fs.writeFileSync(path.join(m3u, 'Tones.m3u'), [
    '#EXTM3U', `#EXTINF:${seconds[0]},Tones - First <A>`, path.join(music, 'tone a.wav'),
    `#EXTINF:${seconds[1]},Tones - Second`, path.join(music, 'tone b.wav'), '',
  ].join('\n'));
  const settings = {
    PlayerCountWMP: 1, WMP1: 1, PlayListPath2: m3u, AutoShuffle: 0, PollForStateChangeTime: 1,
  };
  writeSettings(home, settings);
  offerPlaylists(bin, home, [[`${m3u}/Tones.m3u`, 'Tones']]);
}

const reports = (browser) => browser.pageRequests.filter((r) => r.frame === 'hWMPStatus');
const describe = (r) => `${r.at}ms ${r.query.get('sourceURL')}|${r.query.get('playState')}|${r.query.get('count')}`;

// The first report after `after` (ms) that `predicate` accepts.
async function report(browser, what, predicate, after = 0, timeoutMs = 8000) {
  return until(() => `a report ${what}; seen:\n  ${reports(browser).map(describe).join('\n  ')}\n`,
    () => reports(browser).find((r) => r.at > after && predicate(r.query)), timeoutMs, 50);
}

const playing = (name) => (q) => q.get('sourceURL') === name && q.get('playState') === '3';

async function playsInTheBrowser({ host, browser }) {
  const page = browser.page;
  await page.goto(`${host.base}${kPlugin}`);
  // The page in hWMP finds its player and takes the browser's player at
  // once (the window is the household's), then reports from two seconds on.
  const take = await report(browser, 'taking the player', (q) => q.get('event') === 'take');
  assert.equal(take.query.get('status'), 'y');
  assert.equal(take.query.get('ClientAction'), '0');
  assert.equal(take.query.get('Frame'), 'WMP');
  assert.equal(take.query.get('sourceURL'), '');
  const first = await report(browser, 'after the take', () => true, take.at);
  assert.ok(first.at - take.at >= 1500, `first report ${first.at - take.at} ms after the take`);
  assert.equal(first.query.get('event'), '');
  const second = await report(browser, 'again', () => true, first.at);
  assert.ok(second.at - first.at >= 900 && second.at - first.at < 2500, `reports ${second.at - first.at} ms apart`);

  // The playlist chosen in the frameset reaches the browser's player with
  // the next Monitor answers and plays the first tone.
  const choice = browser.frame('FR1C2A');
  await choice.locator('select[name=pla]').selectOption('Tones');
  const chosen = browser.now();
  const firstTone = await report(browser, 'of the first tone playing', playing('Tones - First <A>'), chosen);
  assert.equal(firstTone.query.get('count'), '8');
  const player = browser.frame('hWMP');
  assert.equal(await player.evaluate(() => player.currentPlaylist.count), 2);
  await browser.page.screenshot({ path: path.join(process.env.KVO_SCREENSHOTS ?? host.home, 'wmp_playing.png') });

  // Volume Down pressed twice before the browser's next Monitor answer (its
  // requests held meanwhile): both presses count.
  const audioVolume = () => player.evaluate(() => document.querySelector('audio').volume);
  assert.equal(await audioVolume(), 1);
  const release = await browser.holdRequests('hMonitor');
  const volumeDown = async () => {
    const at = browser.now();
    await browser.frame('FR2B').locator('a[href*="\'volm\'"]').click();
    const press = await browser.waitForRequest((r) => r.at >= at && r.frame === 'hFR2B' &&
      r.query.get('ClientAction') === 'volm', 5000, 'of Volume Down');
    await press.request.response();
  };
  await volumeDown();
  await sleep(150);
  await volumeDown();
  await release();
  await until('the volume two steps down', async () => Math.abs((await audioVolume()) - 0.8) < 1e-9, 8000);
  await report(browser, 'at volume 80', (q) => q.get('volume') === '80', browser.now());

  // Pause, play, stop and play from the button bar.
  await browser.frame('FR2B').locator('a[href*="\'pause\'"]').click();
  const paused = await report(browser, 'paused', (q) => q.get('playState') === '2', browser.now());
  await browser.frame('FR2B').locator('a[href*="\'play\'"]').click();
  const again = await report(browser, 'playing again', playing('Tones - First <A>'), paused.at);
  await browser.frame('FR2B').locator('a[href*="\'stop\'"]').click();
  const stopped = await report(browser, 'stopped', (q) => q.get('playState') === '1', again.at);
  await browser.frame('FR2B').locator('a[href*="\'play\'"]').click();
  await report(browser, 'playing after the stop', playing('Tones - First <A>'), stopped.at);

  // The second tone follows by itself; after it the player ends, then stops.
  const secondTone = await report(browser, 'of the second tone', playing('Tones - Second'), stopped.at, 16000);
  const ended = await report(browser, 'ended', (q) => q.get('playState') === '8', secondTone.at, 8000);
  await report(browser, 'stopped', (q) => q.get('playState') === '1', ended.at, 5000);

  // Play, pause and stop given while the page fetches its list: the last of
  // them counts once the list is there.
  const wmp = browser.frame('hWMP');
  const list = await wmp.evaluate(() => player.URL);
  for (const [calls, state] of [[['stop', 'play'], '3'], [['play', 'stop'], '1'], [['play', 'stop', 'pause'], '2']]) {
    await wmp.evaluate(([address, given]) => {
      player.settings.autoStart = false;
      player.URL = address;
      for (const call of given) player.controls[call]();
    }, [list, calls]);
    await until(`${calls.join(' then ')} while the list is fetched: state ${state}`,
      async () => (await wmp.evaluate(() => String(player.playState))) === state, 5000);
  }
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

export const wmpCases = {
  wmp_browser_playback: {
    run: playsInTheBrowser, prepare: prepareWmpHome,
    browserArgs: ['--autoplay-policy=no-user-gesture-required', '--disable-audio-output'],
  },
};

// The frames refuse play() until a click lands in any of them, as a desktop
// browser's default rule does. Chromium applies that rule, but counts the
// case's own calls into a page (an evaluation, a choice in a drop-down) as
// the user's gesture: the frames see only a click.
async function refusePlayBeforeAClick(browser) {
  await browser.context.addInitScript(() => {
    document.addEventListener('click', () => { window.top.kvoClicked = true; }, true);
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function () {
      if (!window.top.kvoClicked) return Promise.reject(new DOMException('no click yet', 'NotAllowedError'));
      return play.call(this);
    };
  });
}

// Under a desktop browser's default rule a page may not start sound before
// the person has clicked: the player reports ready on the first tone, and
// plays once a click in the frameset is followed by Play.
async function waitsForAClick({ host, browser }) {
  await refusePlayBeforeAClick(browser);
  await browser.page.goto(`${host.base}${kPlugin}`);
  await report(browser, 'with status y', (q) => q.get('status') === 'y');
  await browser.frame('FR1C2A').locator('select[name=pla]').selectOption('Tones');
  const ready = await report(browser, 'ready on the first tone',
    (q) => q.get('sourceURL') === 'Tones - First <A>' && q.get('playState') === '10', browser.now());
  await sleep(1500);
  assert.ok(!reports(browser).some((r) => r.at > ready.at && r.query.get('playState') === '3'), 'played before a click');
  await browser.frame('FR2B').locator('a[href*="\'play\'"]').click();
  await report(browser, 'playing after the click', playing('Tones - First <A>'), browser.now());
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

wmpCases.wmp_autoplay_rule = { run: waitsForAClick, prepare: prepareWmpHome, browserArgs: ['--disable-audio-output'] };

// A page opened again after the tab that played was closed: the frames show
// what the browser's player does now (its new page plays nothing before a
// click), not the track the closed tab was playing.
async function reopenedAfterTheTabClosed({ host, browser }) {
  await refusePlayBeforeAClick(browser);
  await browser.page.goto(`${host.base}${kPlugin}`);
  await report(browser, 'with status y', (q) => q.get('status') === 'y');
  await browser.frame('FR1C2A').locator('select[name=pla]').selectOption('Tones');
  await report(browser, 'ready on the first tone', (q) => q.get('playState') === '10', browser.now());
  await browser.frame('FR2B').locator('a[href*="\'play\'"]').click();
  await report(browser, 'playing', playing('Tones - First <A>'), browser.now());
  await until('the frames to show it playing', async () =>
    (await browser.frame('FR2B').evaluate(() => document.images.play?.getAttribute('src') ?? '')).endsWith('_playing.gif'),
  10000);

  // The tab closes while the tone plays; a new one opens the interface.
  const again = await browser.context.newPage();
  await browser.page.close();
  const frame = (name) => {
    const found = again.frames().find((f) => f.name() === name);
    if (!found) throw new Error(`no frame ${name}`);
    return found;
  };
  const shown = async () => ({
    play: await frame('FR2B').evaluate(() => document.images.play?.getAttribute('src') ?? ''),
    clock: await frame('FR1C2B').evaluate(() => typeof playing !== 'undefined' && playing != 0),
  });
  await again.goto(`${host.base}${kPlugin}`);
  const opened = Date.now();
  await until('the frames', async () => (await shown()).play !== '');
  // The new page's player reports, is sent the playlist and waits for a
  // click: through all of it nothing reads as playing.
  await throughout('nothing reading as playing in the new page', async () => {
    const now = await shown().catch(() => ({ play: '', clock: false }));
    assert.ok(!now.play.endsWith('_playing.gif'), `the play button lit ${Date.now() - opened} ms after the page opened`);
    assert.ok(!now.clock, `the clock running ${Date.now() - opened} ms after the page opened`);
    return true;
  }, 5000, 500);
  // The same playlist picked again plays, and the play items frame shows
  // its items at once, not only once the first tone (8 s) has ended.
  await frame('FR1C2A').locator('select[name=pla]').selectOption('Tones');
  await frame('FR2B').locator('a[href*="\'play\'"]').click();
  await until('the play button lit', async () => (await shown()).play.endsWith('_playing.gif'), 10000);
  const items = () => frame('FR2A').locator('select[name=pointer] option').allTextContents();
  await until('the play items', async () => (await items()).length === 2, 10000);
  const source = await frame('hWMP').evaluate(() => decodeURIComponent(document.querySelector('audio').currentSrc));
  assert.match(source, /tone a\.wav$/, 'the play items came only with the second tone');
  assert.match((await items())[0], /tone a\.wav$/);
  await again.screenshot({ path: path.join(process.env.KVO_SCREENSHOTS ?? host.home, 'wmp_reopened_items.png') });
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

wmpCases.wmp_reopened_tab = { run: reopenedAfterTheTabClosed, prepare: prepareWmpHome, browserArgs: ['--disable-audio-output'] };

// A house whose media player is a browser's: the page stays open (it is the
// player), and the house drives it through the host's device commands alone,
// as its device list shows it. The playlist device Tones loads and plays on
// slot 0; the Status device pauses, plays and stops, a voice command goes to
// the next track; the slot's devices and "Any Player" and "Any Playlist" show
// the state and the track. Each tone lasts longer than the whole case on a
// loaded machine: each command lands on the tone the case names, and the
// second tone still plays when the devices are read after the voice command.
function prepareWmpHouse(home, bin) {
  prepareWmpHome(home, bin, [60, 60]);
  fs.appendFileSync(path.join(home, 'Config', 'kvoMusic.ini'), 'VRButton=wake up,next\nDefaultPlayer=WMP 1\n');
  fs.mkdirSync(path.join(home, 'Data'), { recursive: true });
  fs.writeFileSync(path.join(home, 'Data', 'hostdata.ini'), [
    '[Device 1000]', 'f.Name=s:Any Player', 'f.hc=s:Q', 'f.dc=s:1', 'f.interface=s:kvoMusic',
    '[Device 1001]', 'f.Name=s:Tones', 'f.hc=s:Q', 'f.dc=s:41', 'f.interface=s:kvoMusic', '',
  ].join('\n'));
}

async function devices(host) {
  const list = await (await fetch(`${host.base}/hs/devices.json`)).json();
  return Object.fromEntries(list.map((d) => [d.code, d.string]));
}

async function shows(host, expected, what, timeoutMs = 10000) {
  let shown = {};
  await until(() => `${what}: devices showing ${JSON.stringify(expected)}, not ${JSON.stringify(shown)}`, async () => {
    shown = await devices(host);
    return Object.entries(expected).every(([code, text]) => shown[code] === text);
  }, timeoutMs, 100);
}

async function setio(host, code, value) {
  const reply = await fetch(`${host.base}/hs/setio?dc=${code}&cmd=19&value=${value}`, { redirect: 'manual' });
  assert.equal(reply.status, 303);
}

async function obeysTheHouseDevices({ host, browser }) {
  await browser.page.goto(`${host.base}${kPlugin}`);
  await report(browser, 'with status y', (q) => q.get('status') === 'y');
  const loaded = browser.now();
  await setio(host, 'Q41', 0);
  // The devices name a track by its path: the folder two above it, the file.
  const first = `${path.basename(host.home)} - tone a.wav`;
  // The now-playing page loaded as soon as the plug-in has seen the track
  // start playing is written at its start: its clock runs also from "00:00".
  // (The Monitor's answers, which would load it again, are held meanwhile.)
  // The track's name may reach the devices a report before its playing state.
  await until('the plug-in to see the first tone playing', async () => {
    const shown = await devices(host);
    return shown.Q4 === first && shown.Q3 === 'playing';
  }, 10000, 20);
  const release = await browser.holdRequests('hMonitor');
  const nowPlaying = browser.frame('FR1C2B');
  // An answer that came before the hold may be loading the frame anew: the
  // page it loads is marked and reloaded in its turn.
  await until('the now-playing page marked', () => nowPlaying.evaluate(() => {
    window.kvoWritten = 'before';
    setTimeout(() => location.reload(), 0);
    return true;
  }).catch(() => false), 5000, 50);
  await until('the now-playing page', async () => (await nowPlaying.evaluate(() => window.kvoWritten)) !== 'before' &&
    (await nowPlaying.evaluate(() => document.body?.innerText ?? '')).includes('tone a.wav'));
  // The time played when the page was written, as its clock script starts from it.
  const written = await nowPlaying.evaluate(() => ['eMinsTens', 'eMinsOnes', 'eSecsTens', 'eSecsOnes']
    .map((name) => new RegExp(`var ${name} = "(\\d)"`).exec(document.head.innerHTML)?.[1] ?? '').join(''));
  assert.ok(written === '' || Number(written) <= 3, `the page was written at ${written}, not at the track's start`);
  const seconds = () => nowPlaying.evaluate(() => document.images.SecsOnes.getAttribute('src'));
  const shown = await until('the clock', async () => ((await seconds()).includes('_num') ? seconds() : ''), 4000);
  await until('the clock to move', async () => (await seconds()) !== shown, 4000);
  await release();
  await report(browser, 'of the first tone playing', playing('Tones - First <A>'), loaded);
  await shows(host, { Q3: 'playing', Q1: 'playing', Q4: first, Q2: first, Q41: 'WMP 1' }, 'loaded');
  await setio(host, 'Q3', 1);
  await report(browser, 'paused', (q) => q.get('playState') === '2', browser.now());
  await shows(host, { Q3: 'paused', Q1: 'paused', Q4: first }, 'paused');
  await setio(host, 'Q3', 2);
  await report(browser, 'playing again', playing('Tones - First <A>'), browser.now());
  await shows(host, { Q3: 'playing', Q1: 'playing' }, 'played');
  // No device command moves to the next track: a voice command does.
  const voice = await fetch(`${host.base}/hs/voice?text=next`);
  assert.equal(voice.status, 200);
  await report(browser, 'of the second tone', playing('Tones - Second'), browser.now());
  const second = `${path.basename(host.home)} - tone b.wav`;
  await shows(host, { Q3: 'playing', Q4: second, Q2: second }, 'next');
  await setio(host, 'Q3', 0);
  await report(browser, 'stopped', (q) => q.get('playState') === '1', browser.now());
  await shows(host, { Q3: 'stopped', Q1: 'stopped' }, 'stopped');
  assert.equal(browser.scriptErrors.length, 0, browser.scriptErrors.join('\n'));
}

wmpCases.wmp_house_devices = {
  run: obeysTheHouseDevices, prepare: prepareWmpHouse,
  browserArgs: ['--autoplay-policy=no-user-gesture-required', '--disable-audio-output'],
};
