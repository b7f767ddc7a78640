#!/usr/bin/env bash
# The site with an ad-blocking hosts file against the site with a plain one,
# measured side by side in one run.
#
#   bench/site_names_bench.sh [BUILD_DIR] [SECONDS]
#
# BUILD_DIR (default build-release/, configured with the release preset when
# missing) gets kvohost and the plug-in built first. Needs wrk from Debian
# (`apt-get install wrk`) and root for a network and mount namespace of its
# own (unshare), where the loopback device also holds 10.77.0.1 and a hosts
# file of the bench's is mounted over /etc/hosts; it installs nothing itself.
#
# In turn, three rounds each, it starts kvohost on a fresh host folder bound
# to every address with the plain hosts file and with one that maps 30,000
# other sites' names to 127.0.0.1, counts the time until it listens, and runs
# wrk (2 threads, 20 connections, SECONDS each, default 5) against a 2.2 KB
# file at 10.77.0.1; it prints the medians and the ratios of the ad-blocking
# file's to the plain one's (target 1.0 for the rate).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-release}
seconds=${2:-5}
address=10.77.0.1

if [ "${KVO_BENCH_INSIDE:-}" != 1 ]; then
  if [ ! -e "$build/CMakeCache.txt" ]; then
    [ "$build" = "$here/build-release" ] || { echo "bench: $build is not a configured build folder" >&2; exit 2; }
    "$here/scripts/bootstrap"
    (cd "$here" && cmake --preset release >/dev/null)
  fi
  cmake --build "$build" --target kvohost hspi_kvoMusic >/dev/null
  command -v wrk >/dev/null || { echo "bench: wrk is missing (apt-get install wrk)" >&2; exit 2; }
  build=$(cd "$build" && pwd)
  exec unshare -n -m -u env KVO_BENCH_INSIDE=1 "$0" "$build" "$seconds"
fi

ip link set lo up
ip addr add "$address/8" dev lo
hostname kvo-bench
work=$(mktemp -d /tmp/kvo-names-bench.XXXXXX)
pid=
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

printf '127.0.0.1\tlocalhost\n::1\tlocalhost\n%s\tkvo-bench\n' "$address" > "$work/plain"
cp "$work/plain" "$work/adblock"
for i in $(seq 30000); do printf '127.0.0.1 ad%d.tracker%d.example\n' "$i" $((i % 97)); done >> "$work/adblock"
head -c 1650 /dev/urandom | base64 -w 100 | head -c 2200 > "$work/bench.html"

now_ms() { date +%s%3N; }
# Starts kvohost with the hosts file `$1` on a fresh host folder; sets pid,
# port and started (milliseconds until it listened).
start() {
  mount --bind "$work/$1" /etc/hosts
  rm -rf "$work/home" && mkdir -p "$work/home/html" && cp "$work/bench.html" "$work/home/html/"
  local begun
  begun=$(now_ms)
  KVO_WINDOWS_DIR="$work/windows" "$build/bin/kvohost" --home "$work/home" --bind 0.0.0.0 --port 0 \
    > "$work/kvohost.out" 2> "$work/kvohost.err" &
  pid=$!
  for _ in $(seq 600); do grep -q "listening on" "$work/kvohost.out" 2>/dev/null && break; sleep 0.01; done
  started=$(($(now_ms) - begun))
  port=$(sed -n 's/.*listening on http:\/\/[^:]*:\([0-9]*\).*/\1/p' "$work/kvohost.out")
  [ -n "$port" ] || { echo "bench: kvohost did not start" >&2; cat "$work/kvohost.err" >&2; exit 1; }
}
stop() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  umount /etc/hosts
}
rate() {
  local out
  curl -sf -o /dev/null "http://$address:$port/bench.html"
  out=$(wrk -t2 -c20 -d"${seconds}s" "http://$address:$port/bench.html")
  if grep -q "Non-2xx" <<< "$out"; then echo "bench: answers other than 2xx" >&2; exit 1; fi
  awk '/Requests\/sec/ {print $2}' <<< "$out"
}

median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
plain_rate=(); adblock_rate=(); plain_start=(); adblock_start=()
for round in 1 2 3; do
  start plain
  plain_start+=("$started"); plain_rate+=("$(rate)")
  stop
  start adblock
  adblock_start+=("$started"); adblock_rate+=("$(rate)")
  stop
done
pr=$(median "${plain_rate[@]}"); ar=$(median "${adblock_rate[@]}")
ps=$(median "${plain_start[@]}"); as=$(median "${adblock_start[@]}")
printf 'requests/s  plain hosts file %10.0f   ad-blocking (30,000 names) %10.0f\n' "$pr" "$ar"
printf 'start ms    plain hosts file %10d   ad-blocking (30,000 names) %10d\n' "$ps" "$as"
awk -v p="$pr" -v a="$ar" -v ps="$ps" -v as="$as" 'BEGIN {
  printf "ratio  static rate, ad-blocking / plain = %.2f   (target 1.0)\n", a / p
  printf "ratio  start, ad-blocking / plain       = %.2f\n", as / ps
}'
