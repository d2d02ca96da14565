#!/usr/bin/env bash
# Measures a full scan against what the hardware and Wine allow, on one generated
# tree, and prints the figures side by side:
#
#   raw floor      a walker that lists each directory once
#   design floor   a walker doing what every scan must do per directory (two
#                  listings, twelve lookups by name, one PeekMessageA per stop
#                  check): with plain lookups, and with cheap ones that ask
#                  GetFileAttributesA first
#   tool           the real cadclean.exe: 扫描 clicked, time until the summary
#   memory         the tool's resident memory idle, and its peak over the scans
#
# Every figure is the median of RUNS runs (default 3), warm cache.
#
#   scripts/bench.sh                 about 2,000 folders of 10 files on d:
#   scripts/bench.sh --large         10,000 folders of 10 files (100,000 files)
#   scripts/bench.sh --folders N --files-per-folder M --runs R
#
# Runs in a sealed Wine sandbox of its own (scripts/wine-sandbox.sh); the tree
# holds no target file, so nothing is deleted. Expects the win64 preset built
# (scripts/test.sh builds it; or cmake --preset win64 && cmake --build --preset win64).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# shellcheck source=scripts/wine-sandbox.sh
. scripts/wine-sandbox.sh

folders=2000
files_per_folder=10
runs=3
while [ $# -gt 0 ]; do
    case $1 in
        --large) folders=10000 ;;
        --folders) folders=$2; shift ;;
        --files-per-folder) files_per_folder=$2; shift ;;
        --runs) runs=$2; shift ;;
        *) echo "usage: scripts/bench.sh [--large] [--folders N] [--files-per-folder M] [--runs R]" >&2; exit 2 ;;
    esac
    shift
done

build=build/win64
for program in cadclean.exe bench/floor_walker.exe bench/scan_driver.exe; do
    [ -f "$build/$program" ] || { cmake --preset win64 >/dev/null && cmake --build --preset win64; break; }
done

sandbox=$(mktemp -d /tmp/cadclean-bench.XXXXXX)
rmdir "$sandbox"
trap 'sandbox_destroy "$sandbox"' EXIT
sandbox_create "$sandbox"
sandbox_map_drive "$sandbox" d "$sandbox/d"
# Before any program starts: the prefix's desktop process takes the display of
# the first program, and the tool needs one.
sandbox_display "$sandbox"

# d:\ holds groups of 50 folders, each folder `files_per_folder` drawings.
plant_tree() {
    local root=$1 folder group
    for ((folder = 0; folder < folders; folder++)); do
        group=$root/group$((folder / 50))
        mkdir -p "$group/folder$folder"
        (cd "$group/folder$folder" && for ((f = 0; f < files_per_folder; f++)); do : >"drawing $f.dwg"; done)
    done
}
echo "planting $folders folders of $files_per_folder files on d: ..."
plant_tree "$sandbox/d"

median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

declare -A seconds
directories=0
files=0
for mode in raw design-plain design-cheap; do
    results=()
    for ((run = 0; run < runs; run++)); do
        read -r _ directories files elapsed < <(sandbox_run "$sandbox" "$build/bench/floor_walker.exe" "$mode")
        results+=("$elapsed")
    done
    seconds[$mode]=$(printf '%s\n' "${results[@]}" | median)
done

# The Linux process that runs the program in this sandbox.
tool_pid() {
    local pid
    for pid in $(pgrep -f 'cadclean.exe'); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$sandbox/prefix"; then
            echo "$pid"
            return 0
        fi
    done
    return 1
}

memory_kib() { # FIELD
    awk -v field="$1:" '$1 == field { print $2 }' "/proc/$pid/status"
}

sandbox_start "$sandbox" "$build/cadclean.exe"
sandbox_run "$sandbox" "$build/bench/scan_driver.exe" 0 # waits for the window
pid=$(tool_pid)
sleep 1
idle_kib=$(memory_kib VmRSS)
mapfile -t tool_runs < <(sandbox_run "$sandbox" "$build/bench/scan_driver.exe" "$runs" | awk '{ print $2 }')
peak_kib=$(memory_kib VmHWM)
seconds[tool]=$(printf '%s\n' "${tool_runs[@]}" | median)

echo
echo "tree: $directories directories, $files files (all drives the scan walks; c: is the prefix's own)"
printf '%-26s %10s %14s %14s\n' "" "seconds" "files/s" "directories/s"
row() { # NAME SECONDS
    awk -v name="$1" -v s="$2" -v f="$files" -v d="$directories" \
        'BEGIN { printf "%-26s %10.3f %14.0f %14.0f\n", name, s, f / s, d / s }'
}
row "raw floor" "${seconds[raw]}"
row "design floor, plain" "${seconds[design-plain]}"
row "design floor, cheap" "${seconds[design-cheap]}"
row "tool (cadclean.exe)" "${seconds[tool]}"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo
echo "tool / design floor, cheap:  $(ratio "${seconds[tool]}" "${seconds[design-cheap]}")"
echo "tool / design floor, plain:  $(ratio "${seconds[tool]}" "${seconds[design-plain]}")"
echo "tool / raw floor:            $(ratio "${seconds[tool]}" "${seconds[raw]}")"
echo "tool runs: ${tool_runs[*]}"
echo
echo "memory (resident, whole Wine process): idle $((idle_kib / 1024)) MiB, peak $((peak_kib / 1024)) MiB," \
    "growth during the scans $(((peak_kib - idle_kib) / 1024)) MiB"
