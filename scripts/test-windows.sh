#!/usr/bin/env bash
# Runs the Windows-side platform tests under Wine:
#
#   scripts/test-windows.sh [BUILD_DIR]      (default build/win64; build/win32
#                                             for the shipped 32-bit build)
#
# Makes a sealed sandbox (scripts/wine-sandbox.sh) whose d: is a fixture built
# here and whose e: is an empty drive,
# runs platform_tests.exe in it on a private virtual display, removes the
# sandbox whatever happens, and exits non-zero when a test failed. Extra
# arguments for the test program go in PLATFORM_TEST_ARGS, e.g.
# PLATFORM_TEST_ARGS=--gtest_filter='FileSearch*'.
#
# A 32-bit build runs on scripts/wine-i386.sh, in a prefix as 64-bit Windows
# has it (WoW64) and again in a pure 32-bit one, as 32-bit Windows has it; only
# natively: under qemu-user a 32-bit program with several threads crashes or
# hangs at the first signal, and these tests start threads and take signals.
# Where the kernel refuses 32-bit programs it says so and exits with 2.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/win64}")
tests=$build/tests/windows
# shellcheck source=scripts/wine-sandbox.sh
. "$root/scripts/wine-sandbox.sh"

for program in platform_tests.exe dwgrun.exe; do
    [ -f "$tests/$program" ] || {
        echo "test-windows: $tests/$program is missing; build its preset first" >&2
        exit 2
    }
done

# The machine a PE file is built for: 014c for i386.
pe_machine() {
    local header
    header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ') && od -An -tx2 -j$((header + 4)) -N2 "$1" | tr -d ' '
}

# The prefixes the tests run in, as SANDBOX_WINEARCH: the loader's own.
prefix_kinds=(win64)
if [ "$(pe_machine "$tests/platform_tests.exe")" = 014c ]; then
    sandbox_use_i386 || exit 2
    if [ "$SANDBOX_I386_WAY" != native ]; then
        echo "test-windows: a 32-bit build's platform tests run only natively, and here they would run under qemu-user" >&2
        exit 2
    fi
    prefix_kinds=("${SANDBOX_PREFIX_KINDS[@]}")
fi

# The tree the tests read and delete in, mapped as d:. Names matter: Wine lists
# entries sorted by upper-cased name and the tests compare whole listings.
# Hidden and system bits are set by the tests themselves (SetFileAttributesA).
build_fixture() {
    local d=$1
    mkdir -p "$d/listing/hidden_dir" "$d/listing/system_dir" "$d/listing/plain_dir" "$d/lookup" \
        "$d/deletion/folder.lsp" "$d/empty" "$d/links/child/plain" "$d/links/other" || return 1
    touch "$d/listing/ALPHA.TXT" "$d/listing/beta.txt" "$d/listing/hidden.txt" "$d/listing/readonly.txt" \
        "$d/listing/中文.lsp" "$d/lookup/ACAD.LSP" "$d/lookup/other.txt" \
        "$d/deletion/acaddoc.lsp" "$d/deletion/locked.lsp" "$d/deletion/中文.fas" || return 1
    # No write permission is how Wine stores read-only; even root cannot then
    # delete the file through Wine.
    chmod a-w "$d/listing/readonly.txt" "$d/deletion/locked.lsp" || return 1
    # What a directory's listing may answer for it (directory_listing_test.cpp).
    mkdir -p "$d/cases" "$d/aliases" "$d/seen" "$d/real" "$d/fresh" "$d/held" "$d/shared" "$d/gbk" || return 1
    touch "$d/cases/acad.lsp" "$d/cases/ACAD.LSP" "$d/cases/Acad.Vlx" "$d/cases/ACAD.VLX" "$d/cases/other.txt" \
        "$d/aliases/long file name.txt" "$d/seen/acad.lsp" "$d/seen/lcm.fas" "$d/seen/drawing.dwg" \
        "$d/real/acad.fas" "$d/real/drawing.dwg" "$d/fresh/drawing.dwg" "$d/held/drawing.dwg" \
        "$d/shared/drawing.dwg" "$d/gbk/淺.txt" "$d/gbk/淺acad.lsp" || return 1
    local large
    for large in large crowded; do
        mkdir -p "$d/$large" && (cd "$d/$large" && seq -f 'drawing %04g.dwg' 1 1500 | xargs -d '\n' touch) || return 1
    done
    ln -s real "$d/alias" &&
        ln -s plain_dir "$d/listing/link_dir" &&
        ln -s .. "$d/links/child/up" &&
        ln -s . "$d/links/child/self" &&
        ln -s ../.. "$d/links/child/top" &&
        ln -s ../other "$d/links/child/sibling" &&
        ln -s plain "$d/links/child/down" &&
        ln -s ../child "$d/links/other/back"
}

sandbox=
trap 'sandbox_destroy "$sandbox"' EXIT

set_up() {
    sandbox_create "$sandbox" &&
        build_fixture "$sandbox/d" &&
        sandbox_map_drive "$sandbox" d "$sandbox/d" &&
        sandbox_map_drive "$sandbox" e "$sandbox/empty-drive" &&
        sandbox_display "$sandbox" &&
        sandbox_install "$sandbox" "$tests/dwgrun.exe"
}
read -r -a extra <<<"${PLATFORM_TEST_ARGS:-}"
failed=0
for kind in "${prefix_kinds[@]}"; do
    export SANDBOX_WINEARCH=$kind
    [ "$kind" = "${prefix_kinds[0]}" ] || echo "== in a $kind prefix"
    sandbox=$(mktemp -d "${TMPDIR:-/tmp}/platform-tests.XXXXXX") || exit 2
    if ! set_up; then
        echo "test-windows: could not set up the sandbox" >&2
        exit 2
    fi
    # A test that hangs (a message box nobody closes) must not hang the suite.
    SANDBOX_TIMEOUT=300 sandbox_run "$sandbox" "$tests/platform_tests.exe" "${extra[@]}"
    status=$?
    if [ "$status" != 0 ]; then
        echo "test-windows: platform_tests.exe failed in a $kind prefix (exit status $status)" >&2
        failed=$status
    fi
    sandbox_destroy "$sandbox"
done
exit "$failed"
