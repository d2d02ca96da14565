#!/usr/bin/env bash
# Measures full scans against what Wine allows, on generated trees, and prints the
# figures side by side:
#
#   raw floor      a walker that lists each directory once
#   design floor   a walker doing what the literal design does per directory (two
#                  listings, twelve lookups by name, one PeekMessageA per stop
#                  check): with plain lookups, and with cheap ones that ask
#                  GetFileAttributesA first
#   programs       each program of the table below, full scan: the window program
#                  from the click on 扫描 to its summary; a console program from its
#                  start to its exit, so Wine's process start is included: the row
#                  "program start" (a program that does nothing) shows that part
#   memory         each program's resident memory: idle (a window program after
#                  start; a console program at its first sample), peak, growth
#
# Every figure is the median of RUNS runs (default 3), taken in rounds (each
# round runs every row once) so that a change of load touches every row alike;
# the cache is warm. Ratios are to the raw floor of the same run.
#
#   scripts/bench.sh                 about 2,000 folders of 10 files on d:
#   scripts/bench.sh --large         10,000 folders of 10 files and one folder of
#                                    100,000 files (200,000 files)
#   scripts/bench.sh --scaling       how the cost grows: trees of about 10,000,
#                                    100,000 and 1,000,000 files (folders of 10
#                                    in groups of 50: a wide tree, whose widest
#                                    level the walk's queue holds at once), one
#                                    run each; time per file and peak memory
#   scripts/bench.sh --summary N     the console program's summary over N reports
#                                    (10,000 for an office's scale): copies of a
#                                    report a real scan wrote, one per PC, read
#                                    and written as text, CSV and page; seconds,
#                                    ms a report and peak memory
#   --baseline EXE                   also measures another build of the window
#                                    program (an A/B comparison in one run)
#   --baseline-console EXE           the same for another build of the console
#                                    program: its scan --no-quarantine and its
#                                    default scan
#   --folders N --files-per-folder M --big-folder K --runs R
#
# Runs in a sealed Wine sandbox of its own (scripts/wine-sandbox.sh); the trees
# hold no target file, so nothing is deleted. Expects the win64 preset built
# (scripts/test.sh builds it; or cmake --preset win64 && cmake --build --preset win64).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# shellcheck source=scripts/wine-sandbox.sh
. scripts/wine-sandbox.sh

build=build/win64

# The programs measured: "NAME|KIND|PROGRAM [ARGUMENTS...]". A window program is
# driven by bench/scan_driver.exe; a console program runs to its exit. Without
# its quarantine the console program does the window program's work; its default
# scan also opens a quarantine run and reads the machine's keep-list, once each.
# Every console scan runs the footholds audit unless told --no-audit: the row
# without it shows what the audit costs.
programs=(
    "tool (cadclean.exe)|window|$build/cadclean.exe"
    "console (cadclean-cli.exe)|console|$build/cadclean-cli.exe scan --no-quarantine"
    "console, --no-audit|console|$build/cadclean-cli.exe scan --no-quarantine --no-audit"
    "console, default scan|console|$build/cadclean-cli.exe scan"
)

folders=2000
files_per_folder=10
big_folder=0
runs=3
scaling=0
summary_reports=0
while [ $# -gt 0 ]; do
    case $1 in
        --large) folders=10000 big_folder=100000 ;;
        --scaling) scaling=1 ;;
        --summary) summary_reports=$2; shift ;;
        --baseline) programs+=("baseline ($(basename "$2"))|window|$2"); shift ;;
        --baseline-console)
            programs+=("baseline console|console|$2 scan --no-quarantine" "baseline console, default scan|console|$2 scan")
            shift
            ;;
        --folders) folders=$2; shift ;;
        --files-per-folder) files_per_folder=$2; shift ;;
        --big-folder) big_folder=$2; shift ;;
        --runs) runs=$2; shift ;;
        *)
            echo "usage: scripts/bench.sh [--large | --scaling | --summary N] [--baseline EXE] [--baseline-console EXE] [--folders N]" \
                "[--files-per-folder M] [--big-folder K] [--runs R]" >&2
            exit 2
            ;;
    esac
    shift
done

for program in cadclean.exe cadclean-cli.exe bench/floor_walker.exe bench/scan_driver.exe; do
    [ -f "$build/$program" ] || { cmake --preset win64 >/dev/null && cmake --build --preset win64; break; }
done

sandbox=$(mktemp -d /tmp/cadclean-bench.XXXXXX)
rmdir "$sandbox"
trap 'sandbox_destroy "$sandbox"' EXIT
sandbox_create "$sandbox"
sandbox_map_drive "$sandbox" d "$sandbox/d"
# Before any program starts: the prefix's desktop process takes the display of
# the first program, and a window program needs one.
sandbox_display "$sandbox"

# Each program runs under a name of its own in q:\, so that a baseline build
# does not replace the program it is compared with.
declare -A installed
install_programs() {
    local entry name path copy i=0
    for entry in "${programs[@]}"; do
        IFS='|' read -r name _ path <<<"$entry"
        path=${path%% *}
        copy=$sandbox/q/program$i-$(basename "$path")
        cp -f "$path" "$copy"
        installed[$name]=$copy
        i=$((i + 1))
    done
}
install_programs

# d:\ holds groups of 50 folders, each folder `files_per_folder` drawings; with
# a big folder, d:\big holds that many more.
plant_tree() { # ROOT FOLDERS FILES_PER_FOLDER BIG_FOLDER
    local root=$1 count=$2 per=$3 big=$4
    rm -rf "$root" && mkdir -p "$root"
    (
        cd "$root" || exit 1
        awk -v n="$count" 'BEGIN { for (i = 0; i < n; i++) printf "group%d/folder%d\n", int(i / 50), i }' |
            xargs -r -d '\n' mkdir -p
        awk -v n="$count" -v m="$per" 'BEGIN { for (i = 0; i < n; i++) for (f = 0; f < m; f++)
            printf "group%d/folder%d/drawing %d.dwg\n", int(i / 50), i, f }' | xargs -r -d '\n' touch
        if [ "$big" -gt 0 ]; then
            mkdir big && cd big && seq -f 'drawing %06g.dwg' 0 $((big - 1)) | xargs -r -d '\n' touch
        fi
    )
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The Linux process that runs a program of this sandbox, by its file name.
program_pid() { # NAME
    local pid
    for pid in $(pgrep -f "$1"); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$sandbox/prefix"; then
            echo "$pid"
            return 0
        fi
    done
    return 1
}

# Nothing when the process has ended meanwhile, which it may do between two
# looks: never a failure that would end the benchmark.
memory_kib() { # PID FIELD
    awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/status" 2>/dev/null || true
}

declare -A samples idle_kib peak_kib
directories=0
files=0

add_sample() { # ROW SECONDS
    samples[$1]="${samples[$1]:-} $2"
}

note_memory() { # ROW IDLE_KIB PEAK_KIB
    [ -n "$2" ] && [ -z "${idle_kib[$1]:-}" ] && idle_kib[$1]=$2
    if [ -n "$3" ] && [ "$3" -gt "${peak_kib[$1]:-0}" ]; then
        peak_kib[$1]=$3
    fi
}

measure_floor() { # MODE
    local elapsed
    read -r _ directories files elapsed < <(sandbox_run "$sandbox" "$build/bench/floor_walker.exe" "$1")
    add_sample "$1" "$elapsed"
}

# Starts the program, waits for its window, clicks 扫描 once, then 退出.
measure_window_program() { # ROW PROGRAM
    local row=$1 program=$2 pid idle seconds peak
    sandbox_start "$sandbox" "$program"
    sandbox_run "$sandbox" "$build/bench/scan_driver.exe" 0 # waits for the window
    pid=$(program_pid "$(basename "$program")")
    sleep 0.5
    idle=$(memory_kib "$pid" VmRSS)
    seconds=$(sandbox_run "$sandbox" "$build/bench/scan_driver.exe" 1 | awk '{ print $2 }')
    peak=$(memory_kib "$pid" VmHWM)
    sandbox_run "$sandbox" "$build/bench/scan_driver.exe" 0 exit
    wait "$SANDBOX_PID" || true
    add_sample "$row" "$seconds"
    note_memory "$row" "$idle" "$peak"
}

# Runs the program to its exit, its output thrown away, and samples its memory
# every 20 ms meanwhile.
measure_console_program() { # ROW PROGRAM [ARGUMENTS...]
    local row=$1 program=$2 start end pid="" first="" peak=0 value
    shift
    start=$(date +%s.%N)
    sandbox_start "$sandbox" "$@" >/dev/null
    while kill -0 "$SANDBOX_PID" 2>/dev/null; do
        [ -n "$pid" ] || pid=$(program_pid "$(basename "$program")") || pid=""
        value=$([ -n "$pid" ] && memory_kib "$pid" VmHWM || true)
        if [ -n "$value" ]; then
            [ -n "$first" ] || first=$(memory_kib "$pid" VmRSS)
            [ "$value" -gt "$peak" ] && peak=$value
        fi
        sleep 0.02
    done
    wait "$SANDBOX_PID" || true
    end=$(date +%s.%N)
    add_sample "$row" "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')"
    note_memory "$row" "$first" "$peak"
}

measure_program() { # ENTRY
    local name kind command
    IFS='|' read -r name kind command <<<"$1"
    local -a words
    read -r -a words <<<"$command"
    words[0]=${installed[$name]}
    case $kind in
        window) measure_window_program "$name" "${words[0]}" ;;
        console) measure_console_program "$name" "${words[@]}" ;;
    esac
}

has_console_program() {
    local entry
    for entry in "${programs[@]}"; do
        [[ "$entry" == *"|console|"* ]] && return 0
    done
    return 1
}

# One round: every floor given, then every program, once each.
measure_round() { # FLOOR_MODE...
    local mode entry
    for mode in "$@"; do
        measure_floor "$mode"
    done
    if has_console_program; then
        measure_console_program "program start" "$build/bench/floor_walker.exe" none
    fi
    for entry in "${programs[@]}"; do
        measure_program "$entry"
    done
}

seconds_of() { # ROW
    printf '%s\n' ${samples[$1]} | median
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

mib() { awk -v k="${1:-0}" 'BEGIN { printf "%.1f", k / 1024 }'; }

load_now() { cut -d' ' -f1-3 /proc/loadavg; }

row_name() { local name; IFS='|' read -r name _ <<<"$1"; echo "$name"; }

print_table() {
    local raw entry name seconds
    raw=$(seconds_of raw)
    echo
    echo "tree: $directories directories, $files files (all drives the scan walks; c: is the prefix's own)"
    echo "load average (1, 5, 15 min) before: $load_before, after: $(load_now)"
    printf '%-34s %9s %11s %9s %10s %10s %10s\n' "" "seconds" "files/s" "/ raw" "idle MiB" "peak MiB" "growth"
    floor_row() {
        awk -v name="$1" -v s="$2" -v f="$files" -v raw="$raw" \
            'BEGIN { printf "%-34s %9.3f %11.0f %9.2f\n", name, s, f / s, s / raw }'
    }
    floor_row "raw floor" "$raw"
    floor_row "design floor, plain" "$(seconds_of design-plain)"
    floor_row "design floor, cheap" "$(seconds_of design-cheap)"
    if has_console_program; then
        printf '%-34s %9.3f %11s %9s\n' "program start (in console rows)" "$(seconds_of "program start")" - -
    fi
    for entry in "${programs[@]}"; do
        name=$(row_name "$entry")
        seconds=$(seconds_of "$name")
        awk -v name="$name" -v s="$seconds" -v f="$files" -v raw="$raw" -v idle="${idle_kib[$name]:-0}" \
            -v peak="${peak_kib[$name]:-0}" \
            'BEGIN { printf "%-34s %9.3f %11.0f %9.2f %10.1f %10.1f %10.1f\n", name, s, f / s, s / raw,
                     idle / 1024, peak / 1024, (peak - idle) / 1024 }'
    done
    echo
    for entry in raw "${programs[@]}"; do
        name=$(row_name "$entry")
        echo "runs, $name:${samples[$name]}"
    done
}

# How the cost grows with the tree: one tree after the other, each scanned once
# by the raw floor and every program.
print_scaling_row() { # FILES_PLANTED
    local raw entry name seconds
    raw=$(seconds_of raw)
    for entry in raw "${programs[@]}"; do
        name=$(row_name "$entry")
        [ "$name" = raw ] && name_shown="raw floor" || name_shown=$name
        seconds=$(seconds_of "$name")
        awk -v name="$name_shown" -v s="$seconds" -v f="$files" -v d="$directories" -v raw="$raw" \
            -v peak="${peak_kib[$name]:-}" -v idle="${idle_kib[$name]:-}" \
            'BEGIN { memory = peak == "" ? "" : sprintf("%10.1f %10.1f", peak / 1024, (peak - idle) / 1024)
                     printf "%9d %9d  %-34s %9.3f %9.2f %7.2f %s\n", f, d, name, s, s * 1e6 / f, s / raw, memory }'
    done
}

# N reports in FOLDER, one per PC: copies of the report a scan of d:\ wrote, each
# with its own computer and start.
plant_reports() { # FOLDER N
    local folder=$1 count=$2
    rm -rf "$folder" && mkdir -p "$folder" "$sandbox/d/cad"
    printf '(load "acadapp")\r\n' >"$sandbox/d/cad/acad.lsp"
    sandbox_run "$sandbox" "$build/cadclean-cli.exe" scan --report-only --json 'q:\model.json' 'd:\cad' >/dev/null || true
    python3 - "$sandbox/q/model.json" "$folder" "$count" <<'PY'
import json, sys
model, folder, count = json.load(open(sys.argv[1], encoding="utf-8")), sys.argv[2], int(sys.argv[3])
for i in range(count):
    report = dict(model, computer=f"DESIGN-{i:05d}", started=f"2026-12-{1 + i % 28:02d}T09:{i % 60:02d}:00+08:00")
    with open(f"{folder}/DESIGN-{i:05d}.json", "w", encoding="utf-8") as out:
        json.dump(report, out, ensure_ascii=False, indent=2)
PY
}

# The summary of N reports by each console program, RUNS times.
measure_summaries() { # N
    local count=$1 entry name program row run
    echo "planting $count reports in d:\reports ..."
    plant_reports "$sandbox/d/reports" "$count"
    local -a rows=()
    for entry in "${programs[@]}"; do
        [[ "$entry" == *"|console|"*" scan --no-quarantine" ]] || continue
        name=$(row_name "$entry")
        rows+=("$name")
    done
    for ((run = 0; run < runs; run++)); do
        for name in "${rows[@]}"; do
            program=${installed[$name]}
            measure_console_program "$name" "$program" summary 'd:\reports' --csv 'q:\summary.csv' \
                --html 'q:\summary.html'
        done
    done
    echo
    echo "summary of $count reports (text, CSV and page); load average before: $load_before, after: $(load_now)"
    printf '%-34s %9s %12s %10s\n' "" "seconds" "ms/report" "peak MiB"
    for name in "${rows[@]}"; do
        awk -v name="${name%% (*}, summary" -v s="$(seconds_of "$name")" -v n="$count" -v peak="${peak_kib[$name]:-0}" \
            'BEGIN { printf "%-34s %9.3f %12.2f %10.1f\n", name, s, s * 1000 / n, peak / 1024 }'
        echo "runs, $name:${samples[$name]}"
    done
}

load_before=$(load_now)
if [ "$summary_reports" -gt 0 ]; then
    measure_summaries "$summary_reports"
    exit 0
fi
if [ "$scaling" = 1 ]; then
    echo "load average (1, 5, 15 min) before: $load_before"
    printf '%9s %9s  %-34s %9s %9s %7s %10s %10s\n' files dirs "" seconds "µs/file" "/ raw" "peak MiB" "growth"
    for size in 1000 10000 100000; do
        echo "planting $size folders of 10 files on d: ..." >&2
        plant_tree "$sandbox/d" "$size" 10 0
        samples=() idle_kib=() peak_kib=()
        measure_floor raw # a first walk warms Wine and the caches
        samples=()
        measure_round raw
        print_scaling_row
    done
    echo "load average after: $(load_now)"
    exit 0
fi

echo "planting $folders folders of $files_per_folder files on d: ..."
plant_tree "$sandbox/d" "$folders" "$files_per_folder" "$big_folder"
measure_floor raw # a first walk warms Wine and the caches
samples=()
for ((run = 0; run < runs; run++)); do
    measure_round raw design-plain design-cheap
done
print_table
