// A network of the case's own: a case marked `namespace` runs (kvohost,
// Chromium and the case's own servers) inside new network, mount and host
// name namespaces, where the loopback device also holds the address
// kLanAddress, as a house's computer holds its address on the home network.
// The computer there is named kComputerName, and its /etc/hosts (a file of
// the case's, mounted over it inside) gives that address the names of
// kHostsNames. Nothing leaves the namespace: it has no other device.

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const kLanAddress = '10.77.0.1';
export const kComputerName = 'kvo-house';
export const kHostsNames = ['kvo-house.lan', 'kvo-house'];

const kEnvironment = 'KVO_IN_NAMESPACE';
const kSetUp = `ip link set lo up && ip addr add ${kLanAddress}/8 dev lo`;

export const inNamespace = () => process.env[kEnvironment] === '1';

// Why no such namespace can be made here; empty when one can.
export function namespaceUnavailable() {
  const tried = spawnSync('unshare', ['-n', '-m', '-u', 'sh', '-c', kSetUp], { encoding: 'utf8' });
  if (tried.error) return `unshare cannot run (${tried.error.message})`;
  if (tried.status !== 0) return `no network namespace can be made here (${(tried.stderr || '').trim()})`;
  return '';
}

// Runs `node argv...` inside the namespaces, its output this process's;
// returns its exit status. A case may give the namespace its own hosts file
// (`hosts`, the file's text) and resolver settings (`resolvConf`, the text
// of /etc/resolv.conf there).
export function runInNamespace(argv, { hosts: hostsText, resolvConf } = {}) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kvo_namespace_'));
  try {
    const hosts = path.join(folder, 'hosts');
    fs.writeFileSync(hosts,
      hostsText ?? `127.0.0.1\tlocalhost\n::1\tlocalhost\n${kLanAddress}\t${kHostsNames.join(' ')}\n`);
    const resolv = path.join(folder, 'resolv.conf');
    if (resolvConf) fs.writeFileSync(resolv, resolvConf);
    const mountResolv = resolvConf ? `mount --bind "${resolv}" /etc/resolv.conf && ` : '';
    const script = `${kSetUp} && mount --bind "$0" /etc/hosts && ${mountResolv}hostname ${kComputerName} && exec "$@"`;
    const run = spawnSync('unshare', ['-n', '-m', '-u', 'sh', '-c', script, hosts, process.execPath, ...argv], {
      stdio: 'inherit', env: { ...process.env, [kEnvironment]: '1' },
    });
    return run.status ?? 1;
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}
