#!/usr/bin/env bash
# Shows cadclean at work on a small planted infection, safely.
#
#   scripts/demo.sh [--headless] [--shipped]
#
# On a fresh Debian 12 machine, as root: installs what is missing (the package
# list of scripts/test.sh), builds the win64 preset's program and test tools if
# needed, and makes a sealed Wine sandbox (scripts/wine-sandbox.sh) whose only
# drives are its own c: and a demo d: holding drawings and copies of the
# malware's files in a few folders, one of them read-only.
#
# With --shipped it shows the 32-bit program users get (the win32 preset's, with
# its tools) on Wine's 32-bit half (scripts/wine-i386.sh: natively where the
# kernel runs 32-bit programs, else under qemu-user; CADCLEAN_I386=qemu asks
# for qemu-user), in a prefix as 64-bit Windows has it. Its first use prepares
# it: about a minute and 700 MB, once.
#
# With a working $DISPLAY the tool opens there: press 扫描 (Scan) and read the
# log; 退出 (Exit) or closing the window ends the demo and removes the sandbox.
# Without one (or with --headless) it runs on a virtual display: the script
# presses 扫描, waits for the summary, closes the Safe Mode warning, and keeps
# the final log (UTF-8) and screenshots in artifacts/demo-<time>/.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
repo=$(pwd)

headless=0
preset=win64
for argument in "$@"; do
    case $argument in
    --headless) headless=1 ;;
    --shipped) preset=win32 ;;
    *)
        echo "usage: scripts/demo.sh [--headless] [--shipped]" >&2
        exit 2
        ;;
    esac
done

# The packages scripts/test.sh installs, read from its list.
mapfile -t packages < <(sed -n '/^packages=(/,/^)/{/^packages=(/d;/^)/d;p}' scripts/test.sh | tr -s ' \t' '\n' | sed '/^$/d')

install_missing_packages() {
    local missing=() package
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "== installing: ${missing[*]}"
    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build_programs() {
    local build=$repo/build/$preset
    if [ ! -f "$build/build.ninja" ]; then
        cmake --preset $preset >/dev/null || return 1
    fi
    echo "== building cadclean.exe and the tools that drive it ($preset preset)"
    cmake --build --preset $preset --target cadclean ui_inspector e2e_probe | tail -n 1
}

install_missing_packages || { echo "demo: could not install the packages" >&2; exit 1; }
build_programs || { echo "demo: the build failed" >&2; exit 1; }
. "$repo/tests/e2e/lib.sh"
if [ $preset = win32 ]; then
    echo "== preparing Wine's 32-bit half for the 32-bit program (scripts/wine-i386.sh)"
    sandbox_use_i386 || { echo "demo: could not prepare Wine's 32-bit half" >&2; exit 1; }
    if [ "$SANDBOX_I386_WAY" = native ]; then
        echo "== the 32-bit program runs natively"
    else
        echo "== the 32-bit program runs under emulation (qemu-user)"
    fi
fi
build=$repo/build/$preset
CADCLEAN_EXE=$build/cadclean.exe
SB=$(mktemp -d "${TMPDIR:-/tmp}/cadclean-demo.XXXXXX")
rmdir "$SB"
D=$SB/d
trap 'sandbox_destroy "$SB"' EXIT
trap 'exit 130' INT TERM

# A drawing office's share with the infection in a few folders.
plant_demo_infection() {
    local folder
    for folder in "图纸/办公楼" "图纸/住宅" "Projects/Bridge" "Projects/Bridge/old"; do
        mkdir -p "$D/$folder"
    done
    printf 'drawing\n' | tee "$D/图纸/办公楼/一层平面图.dwg" "$D/图纸/办公楼/二层平面图.dwg" \
        "$D/图纸/住宅/总平面图.dwg" "$D/Projects/Bridge/deck.dwg" "$D/Projects/Bridge/old/deck-v1.dwg" >/dev/null
    printf '(defun s::startup () (princ))\n' | tee "$D/acad.lsp" "$D/图纸/办公楼/acad.lsp" \
        "$D/图纸/办公楼/acaddoc.lsp" "$D/图纸/住宅/acad.lsp" "$D/Projects/Bridge/ACADDOC.LSP" \
        "$D/Projects/Bridge/old/acad.lsp" >/dev/null
    printf 'FAS4-FILE\n' >"$D/图纸/住宅/acad.fas"
    printf 'my own notes about acad.lsp\n' >"$D/Projects/acad.lsp.txt"
    # A file the cleaner cannot delete: the warning to use Safe Mode follows.
    chmod a-w "$D/Projects/Bridge/old/acad.lsp"
}

list_demo_drive() {
    (cd "$D" && find . -type f | sed 's|^\./|d:\\|; s|/|\\|g' | LC_ALL=C sort)
}

echo "== making a sealed Wine sandbox in $SB"
sandbox_create "$SB" >/dev/null && sandbox_map_drive "$SB" d "$D" || { echo "demo: no sandbox" >&2; exit 1; }
plant_demo_infection
echo "== drive d: before the scan:"
list_demo_drive | sed 's/^/   /'

if [ $headless = 0 ] && [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    # The sandbox has a HOME of its own; the X cookie stays where it was.
    [ -z "${XAUTHORITY:-}" ] && [ -f "$HOME/.Xauthority" ] && export XAUTHORITY=$HOME/.Xauthority
    # The window manager draws the frame; the sandbox has Wine's stand-in for
    # the Chinese fonts from its template.
    echo "== starting cadclean on $DISPLAY: press 扫描 (Scan); 退出 (Exit) ends the demo"
    sandbox_start "$SB" "$CADCLEAN_EXE" || exit 1
    wait "$SANDBOX_PID"
    echo "== cadclean ended (exit code $?); drive d: now holds:"
    list_demo_drive | sed 's/^/   /'
    exit 0
fi

out=$repo/artifacts/demo-$(date +%Y%m%d-%H%M%S)
mkdir -p "$out" || exit 1
E2E_ARTIFACTS=$out
SCENARIO=demo
sandbox_install "$SB" "$build/tests/ui/ui_inspector.exe" "$build/tests/e2e/e2e_probe.exe" || exit 1
sandbox_display "$SB" || exit 1
# No window manager here: Wine's virtual desktop draws the frame, its title and icon.
sandbox_show_settings "$SB" "$SANDBOX_SCREEN" || exit 1
echo "== no display: running on a virtual one ($DISPLAY) and pressing the buttons"
sandbox_start "$SB" "$CADCLEAN_EXE" || exit 1
inspector wait 30 || { echo "demo: the window did not show" >&2; exit 1; }
screenshot start
click 按钮1
box=$(probe box 120 | iconv -f GBK -t UTF-8) || { echo "demo: no summary after two minutes" >&2; exit 1; }
screenshot warning
echo "== the tool says: $(grep '^text ' <<<"$box" | cut -d'"' -f2); pressing 确定 (OK)"
read -r _ _ _ left top width height < <(grep '^button 1 ' <<<"$box")
xdotool mousemove $((left + width / 2)) $((top + height / 2)) click 1
wait_until 10 log_contains "病毒清理有失败的！" || echo "demo: the warning line did not follow" >&2
text_of 编辑框1 >"$out/log.txt"
screenshot
echo "== the log (also in $out/log.txt):"
tr -d '\r' <"$out/log.txt" | sed 's/^/   /'
echo
echo "== drive d: after the scan:"
list_demo_drive | tee "$out/d-after.txt" | sed 's/^/   /'
click 按钮3
wait_for_exit "$SANDBOX_PID" 20
echo "== screenshots: $out/demo.start.png, demo.warning.png, demo.png"
