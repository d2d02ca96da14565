#!/usr/bin/env bash
# Fuzzes the audit's LISP reader and loader finder for a fixed time.
#
# Builds tests/host/fuzz/lisp_fuzz_target.cpp with clang's libFuzzer and
# AddressSanitizer (clang and libclang-rt-14-dev from Debian) into
# build/fuzz, then runs it for FUZZ_SECONDS (default 45) over a working copy
# of the kept cases in tests/host/fuzz/lisp. Any input that crashes it, leaks,
# runs past FUZZ_TIMEOUT seconds (default 10) or needs more than
# FUZZ_RSS_MB (default 2048) is written into tests/host/fuzz/lisp, to be
# committed as a case of its own (the host test reads every file there), and
# the script fails. The last line says how many inputs were tried.
#
#   scripts/fuzz.sh            # the suite's budget
#   FUZZ_SECONDS=600 scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-45}
timeout=${FUZZ_TIMEOUT:-10}
rss_mb=${FUZZ_RSS_MB:-2048}
kept=tests/host/fuzz/lisp
out=build/fuzz
mkdir -p "$out/corpus"

sources=(
    tests/host/fuzz/lisp_fuzz_target.cpp tests/host/fuzz/examine_input.cpp
    cli/footholds/lisp_reader.cpp cli/footholds/loader_lines.cpp cli/footholds/file_format.cpp
    cli/footholds/support_files.cpp cli/footholds/findings.cpp
)
# The sources' texts stay UTF-8 here: clang has no -fexec-charset=GBK, and
# nothing the fuzzer checks is a text the user sees.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I. "${sources[@]}" -o "$out/lisp_fuzz"

log=$out/fuzz.log
status=0
"$out/lisp_fuzz" "$out/corpus" "$kept" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb="$rss_mb" \
    -max_len=65536 -artifact_prefix="$kept/" -print_final_stats=1 >"$log" 2>&1 || status=$?
grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)|ERROR|SUMMARY" "$log" || true
if [ "$status" -ne 0 ]; then
    tail -n 40 "$log"
    echo "fuzz: FAILED after $seconds s budget; the input is kept in $kept/"
    exit 1
fi
echo "fuzz: $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") inputs in $seconds s, nothing found"
