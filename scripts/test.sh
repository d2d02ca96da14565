#!/usr/bin/env bash
# Sets up this machine and runs every test there is.
#
# On a fresh Debian 12 machine, as root: installs what is missing (apt-get),
# checks the documents' links and the user guide's lines and the C++ sources'
# layout, configures and builds the host, host-asan, win64 and win32 presets,
# then runs the host unit tests (plain and under AddressSanitizer), the fuzzer
# of the audit's reader for its budget, the Windows-side tests under Wine, the
# window tests and the end-to-end suite (the window program's and the console
# program's scenarios, and the fleet's Group Policy scripts, in lanes), the
# check of the fleet's Ansible playbook, the probe that tells how Wine's 32-bit
# half can run, the same end-to-end and window tests for the shipped 32-bit
# programs on that half (scripts/wine-i386.sh: natively where the kernel runs
# 32-bit programs, with Ctrl+C, the platform tests and a pure 32-bit prefix
# too; else under qemu-user; CADCLEAN_I386=qemu asks for qemu-user), then
# checks that one fresh build gives the presets' executables and the archive
# made from each is the same. Each suite's seconds are printed as it ends, and
# a table of them at the end. Exits non-zero if anything failed; the last line
# is a plain summary.
set -uo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake ninja-build g++ libgtest-dev libgmock-dev googletest libbenchmark-dev nlohmann-json3-dev
    g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 mingw-w64-tools
    wine wine64 fonts-wine locales xvfb xauth xdotool x11-utils imagemagick fonts-wqy-zenhei
    git python3 tmux unzip ansible chromium qemu-user-static patchelf ccache clang-format clang libclang-rt-14-dev
)

install_missing_packages() {
    local missing=()
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "== installing: ${missing[*]}"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

passed=0
failed=0
failed_names=()
suite_times=()
run_started=$SECONDS

# run_suite NAME COMMAND...: runs one suite, counts its outcome and says how
# many seconds it took.
run_suite() {
    local name=$1 begun=$SECONDS outcome=passed
    shift
    echo
    echo "== $name"
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failed_names+=("$name")
        outcome=FAILED
    fi
    echo "== $name: $outcome in $((SECONDS - begun)) s"
    suite_times+=("$(printf '%6d s  %-6s  %s' $((SECONDS - begun)) "$outcome" "$name")")
}

# start_suite NAME COMMAND...: starts a suite that mostly waits (windows
# driven under Wine, a pause after each key) in the background, so that the
# builds and tests that follow use the cores it leaves idle; its output is kept
# apart and printed whole by finish_suites.
background=()
start_suite() {
    local name=$1 record
    shift
    record=$(mktemp -d "${TMPDIR:-/tmp}/cadclean-suite.XXXXXX")
    (
        begun=$(date +%s)
        "$@" >"$record/output" 2>&1 </dev/null
        echo "$? $(($(date +%s) - begun))" >"$record/outcome"
    ) &
    background+=("$!:$record:$name")
    echo
    echo "== $name: started, beside what follows"
}

# finish_suites: waits for the suites start_suite started; each one's output,
# outcome and seconds, as run_suite gives them.
finish_suites() {
    local entry pid record name status seconds outcome
    for entry in "${background[@]}"; do
        pid=${entry%%:*}
        record=${entry#*:}
        name=${record#*:}
        record=${record%%:*}
        wait "$pid"
        read -r status seconds <"$record/outcome" || status=1
        echo
        echo "== $name"
        cat "$record/output"
        if [ "$status" = 0 ]; then
            passed=$((passed + 1))
            outcome=passed
        else
            failed=$((failed + 1))
            failed_names+=("$name")
            outcome=FAILED
        fi
        echo "== $name: $outcome in ${seconds:-?} s (beside other suites)"
        suite_times+=("$(printf '%6s s  %-6s  %s (beside other suites)' "${seconds:-?}" "$outcome" "$name")")
        rm -rf "$record"
    done
    background=()
}

# The seconds of each suite, in the order they ran, and of the whole run.
print_suite_times() {
    echo
    echo "seconds of each suite:"
    printf '  %s\n' "${suite_times[@]}"
    printf '  %6d s  in all\n' $((SECONDS - run_started))
}

build_preset() {
    cmake --preset "$1" >/dev/null && cmake --build --preset "$1"
}

# Includes run from the programs to the engine to the platform: the engine and
# the platform reach no program, the engine only platform/platform.h of the
# platform, and neither program the other. Inside the console program they run
# from its top (main, the command line, the commands) down to its rooms: no file
# in a room includes a header of the top.
includes_are_layered() {
    local sideways
    sideways=$(grep -rEn '#include "(ui|cli|tests|bench)/' engine platform
        grep -rEn '#include "platform/win32/' engine
        grep -rEn '#include "(\.\./)?cli/|"\.\./cli/' ui
        grep -rEn '#include "(\.\./)?ui/|"\.\./ui/' cli
        rooms_reaching_up cli)
    [ -z "$sideways" ] || { echo "$sideways"; return 1; }
}

# The includes of files in the rooms of the console program at TOP (each
# folder below it) that name a header of TOP itself: "TOP/x.h", or "../x.h".
rooms_reaching_up() {
    local top=$1
    grep -rEn "#include \"($top/|\.\./)[^/\"]+\"" "$top"/*/
}

# Every C++ file as .clang-format lays it out (the files Git knows of).
sources_are_formatted() {
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
}

# How Wine's 32-bit half runs the shipped programs here, native or qemu, with
# the line that says why on stderr (scripts/wine-sandbox.sh, sandbox_use_i386).
shipped_way() {
    (. scripts/wine-sandbox.sh && sandbox_use_i386 >&2 && echo "$SANDBOX_I386_WAY")
}

# The programs users get are the 32-bit ones: their end-to-end scenarios and
# window tests, and natively their platform tests too, the way WAY.
test_shipped_programs() {
    local way=$1 failed=0
    export CADCLEAN_I386=$way
    scripts/test-e2e.sh --shipped || failed=1
    scripts/test-ui.sh --shipped || failed=1
    if [ "$way" = native ]; then
        scripts/test-windows.sh build/win32 || failed=1
    fi
    [ $failed = 0 ]
}

install_missing_packages || { echo "suites: 0 passed, 1 failed"; exit 1; }

run_suite "includes run programs -> engine -> platform" includes_are_layered
run_suite "documents: links, anchors and the user guide's lines" scripts/test-release.sh docs
run_suite "C++ sources laid out as .clang-format says" sources_are_formatted

# The window tests mostly wait on the window they drive, so the host's builds
# and tests run beside them; then the other Wine suites, which use the cores.
run_suite "build win64" build_preset win64
start_suite "window tests (Wine, Xvfb)" scripts/test-ui.sh build/win64
for preset in host host-asan win32; do
    run_suite "build $preset" build_preset "$preset"
done
run_suite "host unit tests" ctest --preset host
run_suite "host unit tests under AddressSanitizer and LeakSanitizer" ctest --preset host-asan
run_suite "fuzz: the audit's LISP reader and loader finder, 45 s (libFuzzer)" scripts/fuzz.sh
finish_suites
run_suite "Windows-side platform tests (Wine)" scripts/test-windows.sh build/win64
run_suite "end-to-end tests (Wine, Xvfb)" scripts/test-e2e.sh build/win64
run_suite "the fleet's Ansible playbook: syntax, modules and options" scripts/test-playbook.sh
run_suite "Wine's 32-bit half: native or qemu-user, each way the probe can find" tests/scripts/wine_i386_probe.sh
if [ -x scripts/wine-i386.sh ]; then
    echo
    echo "== how Wine's 32-bit half runs here"
    case $(shipped_way) in
    native)
        run_suite "shipped 32-bit programs natively (Wine i386): end-to-end, Ctrl+C, window and platform tests, as on 64-bit and on 32-bit Windows" \
            test_shipped_programs native
        ;;
    qemu)
        run_suite "shipped 32-bit programs under qemu (Wine i386): end-to-end and window tests" test_shipped_programs qemu
        ;;
    *) run_suite "shipped 32-bit programs: Wine's 32-bit half prepared" false ;;
    esac
fi

release_work=$(mktemp -d "${TMPDIR:-/tmp}/cadclean-test-release.XXXXXX")
run_suite "reproducible builds: a fresh build's shipped programs against the presets'" scripts/test-release.sh builds "$release_work"
run_suite "release archive: made from both builds, compared and opened" scripts/test-release.sh archive "$release_work"
rm -rf "$release_work"

print_suite_times
echo
[ $failed -gt 0 ] && echo "failed: ${failed_names[*]}"
echo "suites: $passed passed, $failed failed"
[ $failed -eq 0 ]
