#!/usr/bin/env bash
# Runs one libFuzzer target of a -DKVO_FUZZ=ON build for a while.
#   tests/fuzz/run_fuzz.sh BUILD_DIR TARGET [SECONDS] [libFuzzer options...]
# New inputs go to a scratch corpus in BUILD_DIR/fuzz-work/TARGET/corpus (the
# seed corpus in tests/fuzz/corpus/TARGET is read, never written); crashers
# land in BUILD_DIR/fuzz-work/TARGET/ as crash-*, leak-* or timeout-*. A
# dictionary tests/fuzz/TARGET.dict is passed when there is one.
set -euo pipefail
build=${1:?build dir}
target=${2:?target name, e.g. remote_framing}
seconds=${3:-60}
shift $(( $# < 3 ? $# : 3 ))
here=$(cd "$(dirname "$0")" && pwd)
work="$build/fuzz-work/$target"
# A target's dictionary, where it has one, is tests/fuzz/TARGET.dict.
dict=()
[[ -f "$here/$target.dict" ]] && dict=(-dict="$here/$target.dict")
mkdir -p "$work/corpus"
exec "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix="$work/" -print_final_stats=1 "${dict[@]}" "$@" "$work/corpus" "$here/corpus/$target"
