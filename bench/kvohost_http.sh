#!/usr/bin/env bash
# kvohost's web server against nginx, measured side by side in one run.
#
#   bench/kvohost_http.sh [BUILD_DIR] [SECONDS]
#
# BUILD_DIR (default build-release/, configured with the release preset when
# missing) gets kvohost, the plug-in and the Winamp stand-in built first. Needs
# wrk and nginx from Debian (`apt-get install wrk nginx-light`); it installs
# nothing itself.
#
# On a fresh host folder with one Winamp slot (the stand-in), it starts
# kvohost and an nginx with one worker serving the same 2.2 KB file, then runs
# wrk against nginx's file, kvohost's file and the Monitor poll with the
# nine-field state a browser sends, at one connection (one browser's hidden
# frame polling, each answer waited for) and at 20 (2 threads): three rounds
# of the three in turn, SECONDS each (default 8). Prints the medians of
# requests per second and the ratios to nginx at each, and the CPU time each
# server spent on a request (all of kvohost's threads; nginx's worker), which
# a busy machine disturbs less than the rate.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-release}
if [ ! -e "$build/CMakeCache.txt" ]; then
  [ "$build" = "$here/build-release" ] || { echo "bench: $build is not a configured build folder" >&2; exit 2; }
  "$here/scripts/bootstrap"
  (cd "$here" && cmake --preset release >/dev/null)
fi
cmake --build "$build" --target kvohost hspi_kvoMusic winamp_standin >/dev/null
build=$(cd "$build" && pwd)
seconds=${2:-8}
for tool in wrk nginx; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
    { echo "bench: $tool is missing (apt-get install wrk nginx-light)" >&2; exit 2; }
done
nginx=$(command -v nginx || echo /usr/sbin/nginx)
for program in kvohost libhspi_kvoMusic.so winamp-standin; do
  [ -e "$build/bin/$program" ] || { echo "bench: $build/bin/$program is missing; build it first" >&2; exit 2; }
done

work=$(mktemp -d /tmp/kvo-bench.XXXXXX)
chmod 755 "$work"  # nginx's workers read the file as their own user
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The host folder: one Winamp slot, its playlist folder, the file.
mkdir -p "$work/home/Config" "$work/home/html" "$work/winamp" "$work/m3u" "$work/nginx"
ln -s "$build/bin/winamp-standin" "$work/winamp/winamp.exe"
printf '#EXTM3U\n#EXTINF:245,Abba - SOS\n/music/Abba - SOS.mp3\n' > "$work/m3u/Party.m3u"
cat > "$work/home/Config/kvoMusic.ini" <<EOF
[Corvane]
PlayerCountWinamp=1
Winamp1=1
Winamp1Exe=$work/winamp/winamp.exe
PlayListPath2=$work/m3u
EOF
head -c 1650 /dev/urandom | base64 -w 100 | head -c 2200 > "$work/home/html/bench.html"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

KVO_WINDOWS_DIR="$work/windows" "$build/bin/kvohost" --home "$work/home" --port 0 \
  > "$work/kvohost.out" 2> "$work/kvohost.err" &
pids+=($!)
kvo_pid=$!
for _ in $(seq 100); do grep -q "listening on" "$work/kvohost.out" 2>/dev/null && break; sleep 0.1; done
kvo_port=$(sed -n 's/.*listening on http:\/\/127.0.0.1:\([0-9]*\).*/\1/p' "$work/kvohost.out")
[ -n "$kvo_port" ] || { echo "bench: kvohost did not start" >&2; cat "$work/kvohost.err" >&2; exit 1; }

ngx_port=$(free_port)
cat > "$work/nginx/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server { listen 127.0.0.1:$ngx_port; root $work/home/html; }
}
EOF
"$nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$ngx_port/bench.html" && break; sleep 0.1; done
ngx_worker=$(pgrep -P "${pids[-1]}" | head -1)
[ -n "$ngx_worker" ] || { echo "bench: no nginx worker" >&2; exit 1; }

# The state a browser echoes: what the Monitor's first answer hands it.
monitor="http://127.0.0.1:$kvo_port/kvoMusic/kvoMusic.asp?Frame=Monitor"
state=$(curl -s "$monitor&ClientAction=" | sed -n "s/.*name='ClientAction' value='\([^']*\)'.*/\1/p")
fields=$(awk -F'~' '{print NF}' <<< "$state")
[ "$fields" = 9 ] || { echo "bench: no nine-field state from the Monitor (got '$state')" >&2; exit 1; }

# The CPU time of a process so far (all its threads), in clock ticks.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
tick_us=$((1000000 / $(getconf CLK_TCK)))

# "RATE US": requests per second of wrk at URL with CONNECTIONS connections,
# and the microseconds of CPU the server PID spent on each.
rate() {
  local out threads=$(($2 < 2 ? 1 : 2)) before after
  before=$(ticks "$3")
  out=$(wrk -t"$threads" -c"$2" -d"${seconds}s" "$1")
  after=$(ticks "$3")
  if grep -q "Non-2xx" <<< "$out"; then echo "bench: answers other than 2xx from $1" >&2; exit 1; fi
  awk -v used=$(((after - before) * tick_us)) '/requests in/ {count = $1} /Requests\/sec/ {rate = $2}
    END {printf "%s %.0f\n", rate, (count > 0 ? used / count : 0)}' <<< "$out"
}

curl -sf -o /dev/null "http://127.0.0.1:$ngx_port/bench.html"
curl -sf -o /dev/null "http://127.0.0.1:$kvo_port/bench.html"
# Three rounds, each of the three in turn, so that a busy machine weighs on
# all alike; the median of each is kept.
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
measure() {
  local connections=$1 n=() st=() mo=() nc=() sc=() mc=() round out
  for round in 1 2 3; do
    out=$(rate "http://127.0.0.1:$ngx_port/bench.html" "$connections" "$ngx_worker")
    n+=("${out% *}") nc+=("${out#* }")
    out=$(rate "http://127.0.0.1:$kvo_port/bench.html" "$connections" "$kvo_pid")
    st+=("${out% *}") sc+=("${out#* }")
    out=$(rate "$monitor&ClientAction=$state" "$connections" "$kvo_pid")
    mo+=("${out% *}") mc+=("${out#* }")
  done
  local nginx_static kvo_static kvo_monitor
  nginx_static=$(median "${n[@]}")
  kvo_static=$(median "${st[@]}")
  kvo_monitor=$(median "${mo[@]}")
  echo "at $connections connection(s):"
  printf '  requests/s  nginx static %10.0f   CPU us/request %4s\n' "$nginx_static" "$(median "${nc[@]}")"
  printf '  requests/s  kvohost static %8.0f   CPU us/request %4s\n' "$kvo_static" "$(median "${sc[@]}")"
  printf '  requests/s  Monitor poll %10.0f   CPU us/request %4s   (state %s)\n' "$kvo_monitor" \
    "$(median "${mc[@]}")" "$state"
  # Each round's own ratios, to show how much the rounds spread.
  for i in 0 1 2; do
    awk -v r=$((i + 1)) -v n="${n[$i]}" -v s="${st[$i]}" -v m="${mo[$i]}" \
      'BEGIN { printf "  round %d      static %.2f   Monitor %.2f\n", r, s / n, m / n }'
  done
  awk -v c="$connections" -v n="$nginx_static" -v s="$kvo_static" -v m="$kvo_monitor" -v t="$2" \
    -v nc="$(median "${nc[@]}")" -v sc="$(median "${sc[@]}")" -v mc="$(median "${mc[@]}")" 'BEGIN {
    printf "ratio at %2d  kvohost static / nginx = %.2f   (target %s)\n", c, s / n, t
    printf "ratio at %2d  Monitor poll / nginx   = %.2f   (target %s)\n", c, m / n, t
    printf "CPU at %2d    nginx / kvohost static = %.2f   nginx / Monitor poll = %.2f\n", c, nc / sc, nc / mc
  }' | tee -a "$work/ratios"
}
measure 1 0.9
measure 20 1.0
echo "ratios:"
cat "$work/ratios"
