#!/usr/bin/env bash
# The window tests: cadclean.exe under Wine on a private virtual display, looked
# at and driven from outside its process by the inspector (tests/ui/inspector.cpp)
# and by real pointer and key events from xdotool.
#
#   scripts/test-ui.sh [BUILD_DIR]      default build/win64 (an x86_64 build)
#   scripts/test-ui.sh --shipped        the shipped 32-bit build/win32
#
# --shipped runs the 32-bit programs under scripts/wine-i386.sh (Wine's 32-bit
# half), with one check more: the window is, pixel for pixel, the window of
# build/win64's program in the same sandbox. Its screenshots go to
# artifacts/ui-shipped/. Where the 32-bit half runs natively (not under
# qemu-user), every check runs again in a pure 32-bit prefix, as on 32-bit
# Windows, where no 64-bit program runs: there the window is held to the 64-bit
# program's picture of the first run (artifacts/ui-shipped-win32/).
#
# Everything runs in a sealed sandbox (scripts/wine-sandbox.sh): c: is the
# prefix's own drive, d: an empty fixture folder, q: the test's own programs.
# One check, the last before 退出, clicks 扫描: c: holds no target file and d: is
# empty. The screenshot goes to artifacts/ui/main-window.png.
# The sandbox, its Xvfb and every process started here are gone at the end.
# Exits non-zero when a check fails.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/win64}
expected=$root/tests/ui/expected
artifacts=$root/artifacts/ui
reference=
reference_picture=
# shellcheck source=scripts/wine-sandbox.sh
. "$root/scripts/wine-sandbox.sh"
# The prefixes the checks run in, as SANDBOX_WINEARCH: the loader's own.
prefix_kinds=(win64)
if [ "${1:-}" = --shipped ]; then
    build=$root/build/win32
    reference=$root/build/win64/cadclean.exe
    artifacts=$root/artifacts/ui-shipped
    [ -f "$reference" ] || { echo "test-ui: $reference is missing; build the win64 preset first" >&2 && exit 2; }
    sandbox_use_i386 || exit 2
    prefix_kinds=("${SANDBOX_PREFIX_KINDS[@]}")
fi

for file in cadclean.exe tests/ui/ui_inspector.exe tests/ui/ui_browser_command_test.exe; do
    [ -f "$build/$file" ] || {
        echo "test-ui: $build/$file is missing; build the win64 preset first" >&2
        exit 2
    }
done

sandbox=
trap 'sandbox_destroy "$sandbox"' EXIT
work=

failures=0
program_pid=

# ---- Setting up -------------------------------------------------------------------

# Every program of the prefix runs in one virtual desktop (sandbox_show_settings),
# so windows have frames for the screenshot and the inspector sees the program's
# window. 1023 x 767 makes the centring rule truncate: (767 - 346) / 2 = 210.
desktop_size=1023x767

prefix_settings() {
    printf '%s\n' '' '[HKEY_CURRENT_USER\Software\Wine\WineBrowser]' '"Browsers"=""' '"Mailers"=""'
    browser_settings shell
}

# The link's browsers here are stand-ins that write down what they were asked to
# open (the inspector's "record"), and winebrowser, which would hand an address
# to the host, knows no browser. browser_settings shell|htm|none: how a click on
# the link gets through -- the shell's handler for http:, else the .htm handler
# the link starts itself, else nothing that can start.
browser_settings() {
    local recorder='\"q:\\ui_inspector.exe\" record q:\\opened.txt'
    printf '%s\n' '' '[-HKEY_CLASSES_ROOT\http]' '[-HKEY_CLASSES_ROOT\https]' \
        '[HKEY_CLASSES_ROOT\.htm]' '@="QuendaTest.htm"' '[HKEY_CLASSES_ROOT\QuendaTest.htm\shell\open\command]'
    case $1 in
    shell)
        printf '%s\n' "@=\"$recorder htm \\\"%1\\\"\"" '[HKEY_CLASSES_ROOT\http\shell\open\command]' \
            "@=\"$recorder shell \\\"%1\\\"\""
        ;;
    htm) printf '%s\n' "@=\"$recorder htm \\\"%1\\\"\"" ;;
    none) printf '%s\n' '@="q:\\no-such-browser.exe \"%1\""' ;;
    esac
}

# import_settings WRITER [ARG...]: one registry import of what WRITER prints.
import_settings() {
    "$@" | sandbox_import_registry "$sandbox"
}

set_up() {
    sandbox_create "$sandbox" &&
        sandbox_map_drive "$sandbox" d "$sandbox/fixture-d" &&
        sandbox_display "$sandbox" &&
        mkdir -p "$work" "$artifacts" &&
        sandbox_install "$sandbox" "$build/cadclean.exe" "$build/tests/ui/ui_inspector.exe" \
            "$build/tests/ui/ui_browser_command_test.exe" &&
        import_settings prefix_settings &&
        sandbox_show_settings "$sandbox" "$desktop_size"
}

# ---- Helpers ----------------------------------------------------------------------

# check NAME COMMAND...: one check, reported on one line.
check() {
    local name=$1
    shift
    if "$@"; then
        echo "ok   $name"
    else
        echo "FAIL $name"
        failures=$((failures + 1))
    fi
}

# The inspector's answer, in UTF-8.
inspect() {
    sandbox_run "$sandbox" "$sandbox/q/ui_inspector.exe" "$@" | iconv -f GBK -t UTF-8
}

# Starts the program, or the one given (the seal is checked first), and waits for
# its window. A program left running by a failed check is ended first, so the
# inspector never finds two windows.
start_program() {
    if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
        sandbox_env_run "$sandbox" "$SANDBOX_WINESERVER" -k
        wait "$program_pid"
    fi
    sandbox_start "$sandbox" "${1:-$sandbox/q/cadclean.exe}" || return 1
    program_pid=$SANDBOX_PID
    inspect wait 30
}

# Waits up to 20 s for the program to end; true when it ended with code 0 and
# left no window. A program that does not end is killed with the rest of the
# sandbox's processes, so the next check starts clean.
program_ends_with_zero() {
    local i code
    for ((i = 0; i < 200; i++)); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$program_pid" 2>/dev/null; then
        echo "  the program is still running" >&2
        sandbox_env_run "$sandbox" "$SANDBOX_WINESERVER" -k
        wait "$program_pid"
        return 1
    fi
    wait "$program_pid"
    code=$?
    [ "$code" = 0 ] || echo "  exit code $code" >&2
    [ "$code" = 0 ] && inspect gone 5
}

# same_text EXPECTED ACTUAL: byte for byte, with a diff when not.
same_text() {
    diff -u "$1" "$2" >&2
}

# centre_of NAME: the screen point in the middle of a control (or "window").
centre_of() {
    local left top width height
    read -r left top width height < <(inspect rect "$1")
    echo "$((left + width / 2)) $((top + height / 2))"
}

screenshot() {
    import -window root "$work/screen.png"
}

# colours_in LEFT TOP WIDTH HEIGHT: the distinct colours of that part of the last
# screenshot, one "r,g,b" a line, sorted.
colours_in() {
    convert "$work/screen.png" -crop "$3x$4+$1+$2" +repage -unique-colors -depth 8 txt:- |
        sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*,[0-9]*,[0-9]*\).*/\1/p' | sort
}

# control_colours NAME TOP_SKIP: the colours a control shows, clipped to the
# client area and without its top TOP_SKIP rows (where a sibling covers it).
control_colours() {
    local name=$1 skip=$2 cl ct cw ch l t w h
    read -r cl ct cw ch < <(inspect rect client)
    read -r l t w h < <(inspect rect "$name")
    t=$((t + skip))
    h=$((h - skip))
    [ $((l + w)) -gt $((cl + cw)) ] && w=$((cl + cw - l))
    [ $((t + h)) -gt $((ct + ch)) ] && h=$((ct + ch - t))
    colours_in "$l" "$t" "$w" "$h"
}

# shows_only NAME TOP_SKIP COLOUR...: the control shows exactly these colours.
shows_only() {
    local name=$1 skip=$2
    shift 2
    local want got
    want=$(printf '%s\n' "$@" | sort)
    got=$(control_colours "$name" "$skip")
    [ "$got" = "$want" ] || {
        echo "  $name shows: ${got//$'\n'/ }; expected: ${want//$'\n'/ }" >&2
        return 1
    }
}

# ---- Checks -----------------------------------------------------------------------

check_browser_command_line() {
    sandbox_run "$sandbox" "$sandbox/q/ui_browser_command_test.exe" >"$work/browser.txt" ||
        { cat "$work/browser.txt" >&2; return 1; }
}

# The 64-bit program's description says so; the shipped 32-bit one's is the same
# without that mark.
check_resources() {
    local record=$expected/resources.txt
    if [ -n "$reference" ]; then
        record=$work/resources-32-bit.txt
        sed 's/（64 位）"$/"/' "$expected/resources.txt" >"$record"
    fi
    { inspect version 'q:\cadclean.exe' && inspect icons 'q:\cadclean.exe'; } >"$work/resources.txt" &&
        same_text "$record" "$work/resources.txt"
}

check_window_as_described() {
    inspect dump >"$work/window.txt" && same_text "$expected/window.txt" "$work/window.txt"
}

# The same, but for the log pane's selection, which moving the focus into the
# pane with Tab sets to the whole text, as in any dialog.
check_window_unchanged_but_selection() {
    inspect dump | grep -v '^  selection ' >"$work/window-after.txt" &&
        same_text <(grep -v '^  selection ' "$expected/window.txt") "$work/window-after.txt"
}

black=0,0,0

# The first picture of the window, kept as the artifact; then its colours, control
# by control. The link's top three rows lie under 标签5.
check_colours() {
    local left top width height
    screenshot || return 1
    read -r left top width height < <(inspect rect window)
    convert "$work/screen.png" -crop "$((width + 20))x$((height + 20))+$((left - 10))+$((top - 10))" +repage \
        "$artifacts/main-window.png" || return 1
    local ok=0
    shows_only 标签5 0 $black 236,236,236 || ok=1
    shows_only 标签1 0 $black 216,216,0 || ok=1
    shows_only 标签2 0 $black 216,216,0 || ok=1
    shows_only 标签3 0 $black 0,255,0 || ok=1
    shows_only 标签4 0 $black 255,0,0 || ok=1
    shows_only 超级链接框1 3 $black 0,255,255 || ok=1
    return $ok
}

# The text area of the log pane: inside its sunken edge, left of the scroll bar.
check_log_pane_colours() {
    local l t w h
    read -r l t w h < <(inspect rect 编辑框1)
    [ "$(colours_in $((l + 2)) $((t + 2)) $((w - 40)) $((h - 4)))" = "$(printf '%s\n' $black 192,192,192 | sort)" ]
}

# brightness X Y: r + g + b of one pixel of the last screenshot.
brightness() {
    convert "$work/screen.png" -format "%[fx:round(255*(p{$1,$2}.r+p{$1,$2}.g+p{$1,$2}.b))]" info:
}

# edges_look NAME raised|sunken: the control's outermost pixels, halfway along
# each side, are lighter on the top and left than on the bottom and right
# (raised), or the other way round (sunken). A themed button or edit border is
# one flat colour all round.
edges_look() {
    local l t w h top left bottom right
    read -r l t w h < <(inspect rect "$1")
    top=$(brightness $((l + w / 2)) "$t") && left=$(brightness "$l" $((t + h / 2))) &&
        bottom=$(brightness $((l + w / 2)) $((t + h - 1))) && right=$(brightness $((l + w - 1)) $((t + h / 2))) ||
        return 1
    case $2 in
    raised) [ "$top" -gt "$bottom" ] && [ "$left" -gt "$right" ] ;;
    sunken) [ "$top" -lt "$bottom" ] && [ "$left" -lt "$right" ] ;;
    esac || {
        echo "  $1 is not $2: top $top, left $left, bottom $bottom, right $right" >&2
        return 1
    }
}

# The classic look whatever the desktop's visual style (Wine's prefixes start
# with their Light theme on): standard push buttons and a sunken client edge.
check_classic_look() {
    local name ok=0
    screenshot || return 1
    for name in 按钮1 按钮2 按钮3; do
        edges_look "$name" raised || ok=1
    done
    edges_look 编辑框1 sunken || ok=1
    return $ok
}

# Bare client area between the link and the buttons, and below the log pane.
check_background_black() {
    local cl ct cw ch
    read -r cl ct cw ch < <(inspect rect client)
    [ "$(colours_in $((cl + 150)) $((ct + 2)) 50 34)" = $black ] &&
        [ "$(colours_in $((cl + 9)) $((ct + ch - 15)) 300 10)" = $black ]
}

# Red under the pointer, cyan again once the pointer has left.
check_link_hover() {
    local x y l t w h rest
    read -r l t w h < <(inspect rect 超级链接框1)
    xdotool mousemove $((l + w / 2)) $((t + h - 4)) && sleep 0.5 && screenshot || return 1
    shows_only 超级链接框1 3 $black 255,0,0 || return 1
    read -r x y rest < <(inspect rect client)
    xdotool mousemove $((x + 170)) $((y + 20)) && sleep 0.5 && screenshot || return 1
    shows_only 超级链接框1 3 $black 0,255,255
}

# A click on the link opens its address, and the link is blue (visited) while
# the last click started a browser: through the shell's http: handler, then
# through the .htm handler when the shell has none; cyan again when nothing could
# start.
check_link_opens() {
    local l t w h x y rest way colour
    read -r l t w h < <(inspect rect 超级链接框1)
    read -r x y rest < <(inspect rect client)
    rm -f "$sandbox/q/opened.txt"
    for way in shell:0,0,255 htm:0,0,255 none:0,255,255; do
        colour=${way#*:}
        way=${way%%:*}
        if ! { import_settings browser_settings "$way" &&
            xdotool mousemove $((l + w / 2)) $((t + h - 4)) click 1 && sleep 2 &&
            xdotool mousemove $((x + 170)) $((y + 20)) && sleep 0.5 && screenshot &&
            shows_only 超级链接框1 3 $black "$colour"; }; then
            echo "  after a click with the $way way set up" >&2
            return 1
        fi
    done
    printf '%s\n' 'shell http://quenda.example/' 'htm http://quenda.example/' | same_text - "$sandbox/q/opened.txt"
}

# The tab stops in stacking order, each followed by the next.
declare -A next_stop=([按钮3]=编辑框1 [编辑框1]=按钮2 [按钮2]=按钮1 [按钮1]=按钮3)

# Keys go to the Wine window under the pointer.
point_at_window() {
    local x y
    read -r x y < <(centre_of 编辑框1)
    xdotool mousemove "$x" "$y"
}

# Tab moves the focus only between the buttons and the log pane, in stacking
# order, leaving the log pane too; Shift+Tab goes back. Wherever the focus starts.
check_tab_order() {
    local focus previous sequence=""
    point_at_window || return 1
    xdotool key Tab && sleep 0.3
    previous=$(inspect focus)
    sequence=$previous
    for _ in 1 2 3 4; do
        xdotool key Tab && sleep 0.3
        focus=$(inspect focus)
        sequence="$sequence $focus"
        [ "${next_stop[$previous]:-}" = "$focus" ] || break
        previous=$focus
    done
    xdotool key shift+Tab && sleep 0.3
    focus=$(inspect focus)
    sequence="$sequence, back: $focus"
    [ "${next_stop[$focus]:-}" = "$previous" ] || {
        echo "  focus went: $sequence" >&2
        return 1
    }
}

# focus_on NAME: Tab until NAME has the focus.
focus_on() {
    for _ in 1 2 3 4; do
        [ "$(inspect focus)" = "$1" ] && return 0
        xdotool key Tab && sleep 0.3
    done
    echo "  Tab never reached $1" >&2
    return 1
}

# Esc, Enter and F1 neither close the window nor change it nor move the focus:
# on the log pane (a multi-line edit control would ask its parent to close on
# Esc) and on 按钮2, which does nothing before a first Scan anyway.
check_quiet_keys() {
    local stop focus
    point_at_window || return 1
    for stop in 编辑框1 按钮2; do
        focus_on "$stop" || return 1
        xdotool key Escape Return F1 && sleep 0.5
        inspect wait 1 || { echo "  the window went away on $stop" >&2; return 1; }
        focus=$(inspect focus)
        [ "$focus" = "$stop" ] || { echo "  the focus moved from $stop to $focus" >&2; return 1; }
    done
    check_window_unchanged_but_selection
}

# Where a key sends the focus from each tab stop, as a dialog's keyboard does.
# The arrows move the caret inside the log pane; elsewhere they step through the
# controls in stacking order, Down and Right forward, Up and Left back, passing
# the labels and the link by, which take no keyboard input. Esc, Enter and F1
# leave the focus where it is.
#
#          from:  按钮3   编辑框1  按钮2   按钮1
keyboard_table='
Up              按钮1   编辑框1  编辑框1  按钮2
Down            编辑框1  编辑框1  按钮1   按钮3
Left            按钮1   编辑框1  编辑框1  按钮2
Right           编辑框1  编辑框1  按钮1   按钮3
Tab             编辑框1  按钮2   按钮1   按钮3
shift+Tab       按钮1   按钮3   编辑框1  按钮2
Escape          按钮3   编辑框1  按钮2   按钮1
Return          按钮3   编辑框1  按钮2   按钮1
F1              按钮3   编辑框1  按钮2   按钮1
'

# Every key of the table from every tab stop: the window stays, the focus lands
# where the table says, and nothing else changes (no key clicks a button).
check_keyboard_table() {
    local stops=(按钮3 编辑框1 按钮2 按钮1) key i focus wrong=0
    local -a lands
    point_at_window || return 1
    while read -r key lands[0] lands[1] lands[2] lands[3]; do
        [ -n "$key" ] || continue
        for i in 0 1 2 3; do
            focus_on "${stops[$i]}" || return 1
            xdotool key "$key" && sleep 0.3
            focus=$(inspect focus) || {
                echo "  the window went away on $key from ${stops[$i]}" >&2
                return 1
            }
            if [ "$focus" != "${lands[$i]}" ]; then
                echo "  $key from ${stops[$i]} went to $focus, not ${lands[$i]}" >&2
                wrong=1
            fi
        done
    done <<<"$keyboard_table"
    check_window_unchanged_but_selection && [ $wrong = 0 ]
}

# A click on the title bar brings the window to the front (a browser the link
# started may have taken it).
bring_to_front() {
    local l t w rest
    read -r l t w rest < <(inspect rect window)
    xdotool mousemove $((l + w / 2)) $((t + 12)) click 1 && sleep 0.3
}

# The pointer in the middle of each control is the arrow the bare client area
# shows, but for the link's hand. (The inspector names a pointer by the program's
# own handle of it, so the same handle is the same pointer.)
check_pointers() {
    local cl ct rest arrow name x y pointer wrong=0
    bring_to_front || return 1
    read -r cl ct rest < <(inspect rect client)
    xdotool mousemove $((cl + 170)) $((ct + 20)) && sleep 0.3 && arrow=$(inspect pointer) || return 1
    [ "$arrow" != hidden ] || { echo "  no pointer over the client area" >&2; return 1; }
    for name in 标签5 超级链接框1 按钮1 按钮2 按钮3 标签1 标签2 标签3 标签4 编辑框1; do
        read -r x y < <(centre_of "$name")
        xdotool mousemove "$x" "$y" && sleep 0.3 && pointer=$(inspect pointer) || return 1
        if [ "$name" = 超级链接框1 ]; then
            [ "$pointer" != "$arrow" ] && [ "$pointer" != hidden ]
        else
            [ "$pointer" = "$arrow" ]
        fi || {
            echo "  the pointer over $name is $pointer; over the client area $arrow" >&2
            wrong=1
        }
    done
    return $wrong
}

# With the arrow pointer the log pane still selects with the mouse and copies
# with Ctrl+C: a drag over its second and third lines puts part of its text on
# the clipboard.
check_log_pane_copies() {
    local l t w h copied
    read -r l t w h < <(inspect rect 编辑框1)
    xdotool mousemove $((l + 8)) $((t + 26)) mousedown 1 && sleep 0.2 &&
        xdotool mousemove $((l + 150)) $((t + 58)) && sleep 0.2 && xdotool mouseup 1 && sleep 0.3 &&
        xdotool key ctrl+c && sleep 0.3 && copied=$(inspect clipboard) || return 1
    [ ${#copied} -ge 10 ] && [[ "$(inspect text 编辑框1)" == *"$copied"* ]] || {
        echo "  copied: \"$copied\"" >&2
        return 1
    }
}

# 按钮2 before the first Scan: nothing changes (the dump includes every text).
check_stop_before_first_scan() {
    inspect click 按钮2 && sleep 1 && check_window_as_described
}

# drags_window X Y: a press at that screen point, moved by (37, 23), moves the
# window by as much.
drags_window() {
    local x=$1 y=$2 bl bt al at rest
    read -r bl bt rest < <(inspect rect window)
    xdotool mousemove "$x" "$y" mousedown 1 && sleep 0.2 &&
        xdotool mousemove $((x + 20)) $((y + 10)) && sleep 0.2 &&
        xdotool mousemove $((x + 37)) $((y + 23)) && sleep 0.2 &&
        xdotool mouseup 1 && sleep 0.5 || return 1
    read -r al at rest < <(inspect rect window)
    if [ $((al - bl)) != 37 ] || [ $((at - bt)) != 23 ]; then
        echo "  a press at $x,$y moved the window by $((al - bl)),$((at - bt))" >&2
        return 1
    fi
}

check_drag_on_background() {
    local cl ct rest
    read -r cl ct rest < <(inspect rect client)
    drags_window $((cl + 170)) $((ct + 20))
}

check_drag_on_labels() {
    local x y name
    for name in 标签2 标签4 标签5; do
        read -r x y < <(centre_of $name)
        drags_window "$x" "$y" || return 1
    done
}

# The log pane and 标签1 follow the client area; 0 where the difference is
# negative (a minimised window has an empty client area). The frame's smallest
# size is the system's.
check_layout() {
    local action
    inspect layout >"$work/layout.txt" || return 1
    while read -r action; do
        # shellcheck disable=SC2086
        inspect $action && sleep 0.5 && echo "$action: $(inspect layout)" >>"$work/layout.txt" || return 1
    done <<'EOF'
resize 300 200
resize 60 40
resize 20 20
show minimize
show restore
show maximize
show restore
resize 417 346
EOF
    same_text "$expected/layout.txt" "$work/layout.txt"
}

summary_shown() { [[ "$(inspect text 标签1)" == 全部文件扫描完毕* ]]; }

# What other processes, screen readers and automation tools read as a label's
# text is the copy the system holds. After a scan, even one run while the window
# was minimised (so that no label repainted), each label's copy is its caption.
check_label_window_texts() {
    local i name caption wrong=0
    inspect show minimize && sleep 0.5 && inspect click 按钮1 || return 1
    for ((i = 0; i < 100; i++)); do
        summary_shown && break
        sleep 0.3
    done
    summary_shown || { echo "  no summary in 标签1: $(inspect text 标签1)" >&2; return 1; }
    for name in 标签1 标签2 标签3 标签4 标签5; do
        caption=$(inspect text "$name") || return 1
        caption=${caption//\\/\\\\}
        printf 'GetWindowText %s\nInternalGetWindowText %s\n' "$caption" "$caption" |
            same_text - <(inspect window-text "$name") || wrong=1
    done
    inspect show restore
    return $wrong
}

# A real click on 按钮3 ends the process with code 0.
check_exit_button() {
    local x y
    read -r x y < <(centre_of 按钮3)
    xdotool mousemove "$x" "$y" click 1 && program_ends_with_zero
}

# closes_with HOW...: a fresh program, closed that way, ends with code 0.
closes_with() {
    start_program || return 1
    case $1 in
    key)
        local x y
        read -r x y < <(centre_of 编辑框1)
        xdotool mousemove "$x" "$y" key "$2"
        ;;
    *) inspect close "$1" ;;
    esac
    program_ends_with_zero
}

# ---- The shipped build, against the 64-bit one ------------------------------------

# window_picture FILE: the main window, frame and all, as the screen shows it now.
window_picture() {
    local left top width height
    screenshot && read -r left top width height < <(inspect rect window) &&
        convert "$work/screen.png" -crop "${width}x${height}+${left}+${top}" +repage "$1"
}

same_picture() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }

# settled_picture FILE: the window once two looks half a second apart agree.
settled_picture() {
    local i
    window_picture "$1" || return 1
    for ((i = 0; i < 40; i++)); do
        sleep 0.5
        window_picture "$work/again.png" || return 1
        same_picture "$1" "$work/again.png" && return 0
        mv "$work/again.png" "$1"
    done
    return 1
}

# comes_to_look_like FILE SECONDS: the window is FILE, pixel for pixel, within
# SECONDS; a window shows before it is painted, and under emulation it paints
# later. The last look and the difference are kept when it does not.
comes_to_look_like() {
    local deadline=$((SECONDS + $2))
    until window_picture "$work/look.png" && same_picture "$1" "$work/look.png"; do
        if [ $SECONDS -ge $deadline ]; then
            cp "$work/look.png" "$artifacts/main-window-differs.png"
            compare "$1" "$work/look.png" "$artifacts/main-window-difference.png" 2>/dev/null
            echo "  the window differs; see ${artifacts#"$root"/}/main-window-differs.png" >&2
            return 1
        fi
        sleep 0.5
    done
}

# In a pure 32-bit prefix no 64-bit program runs: the 64-bit program's picture
# is then the one the first kind of prefix took.
check_same_window_as_64_bit() {
    rm -f "$artifacts/main-window-differs.png" "$artifacts/main-window-difference.png"
    if [ "${SANDBOX_WINEARCH:-}" = win32 ]; then
        [ -f "$reference_picture" ] || { echo "  no picture of the 64-bit program's window" >&2 && return 1; }
    else
        reference_picture=$artifacts/main-window-x64.png
        mkdir -p "$sandbox/q/x64" && cp "$reference" "$sandbox/q/x64/" || return 1
        start_program "$sandbox/q/x64/cadclean.exe" && settled_picture "$reference_picture" &&
            inspect close window && program_ends_with_zero || return 1
    fi
    start_program && comes_to_look_like "$reference_picture" 30 &&
        inspect close window && program_ends_with_zero
}

# ---- Run --------------------------------------------------------------------------

run_checks() {
    check "browser command line for a link the shell cannot open" check_browser_command_line
    check "version record and the nine icon images" check_resources
    [ -n "$reference" ] && check "window pixel for pixel the 64-bit build's (screenshots)" check_same_window_as_64_bit

    if check "program starts and shows its window" start_program; then
        check "window, controls, styles and texts as described" check_window_as_described
        check "label and link colours on black (screenshot)" check_colours
        check "log pane light grey on black" check_log_pane_colours
        check "classic look: raised buttons, sunken log pane" check_classic_look
        check "client area black" check_background_black
        check "link red under the pointer, cyan after" check_link_hover
        check "link opens its address through the shell or the .htm handler" check_link_opens
        check "停止 before the first Scan changes nothing" check_stop_before_first_scan
        check "Tab visits 按钮3, 编辑框1, 按钮2, 按钮1" check_tab_order
        check "Esc, Enter and F1 do nothing" check_quiet_keys
        check "arrows, Tab, Shift+Tab, Esc, Enter, F1 from each tab stop" check_keyboard_table
        check "arrow pointer over every control, the hand over the link" check_pointers
        check "log pane selects with the mouse and copies" check_log_pane_copies
        check "press on the background drags the window" check_drag_on_background
        check "press on a label drags the window" check_drag_on_labels
        check "log pane and 标签1 follow size changes" check_layout
        check "labels' window text is their caption after a scan" check_label_window_texts
        check "退出 (real click) ends the process with code 0" check_exit_button
    fi
    check "close request (WM_CLOSE) ends with code 0" closes_with window
    check "system menu Close ends with code 0" closes_with system
    check "log-off query ends with code 0" closes_with endsession
    check "Alt+F4 ends with code 0" closes_with key alt+F4
}

# Each kind of prefix after the first gets a sandbox and an artifacts folder of
# its own.
screenshots=()
for kind in "${prefix_kinds[@]}"; do
    export SANDBOX_WINEARCH=$kind
    if [ "$kind" != "${prefix_kinds[0]}" ]; then
        artifacts+=-$kind
        echo
        echo "== in a $kind prefix"
    fi
    sandbox=$(mktemp -d "${TMPDIR:-/tmp}/cadclean-ui.XXXXXX") || exit 2
    work=$sandbox/home/results
    program_pid=
    set_up || {
        echo "test-ui: could not set up the sandbox" >&2
        exit 1
    }
    run_checks
    sandbox_destroy "$sandbox"
    screenshots+=("${artifacts#"$root"/}/main-window.png")
done

echo
echo "window tests: $failures failed; screenshot: ${screenshots[*]}"
[ "$failures" = 0 ]
