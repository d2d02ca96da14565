# shellcheck shell=bash
# Shared steps of the end-to-end scenarios, sourced by scripts/test-e2e.sh.
#
# A scenario runs in a subshell of its own: e2e_setup makes its sealed sandbox
# (c: the prefix's own drive_c, d: and e: fresh fixture folders, its own Xvfb),
# the scenario fills the fixture, starts cadclean.exe, clicks its buttons with
# real pointer events and checks what the window shows and what is left on the
# drives; the EXIT trap keeps a screenshot and destroys the sandbox whatever
# happened. Texts come from the inspector in code page 936 and are compared in
# UTF-8.
#
# Globals of a scenario: SB (sandbox), D and E (the folders behind d: and e:),
# CADCLEAN_PID (wine64 running cadclean.exe), SCENARIO, E2E_FAILED.

E2E_REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=scripts/wine-sandbox.sh
. "$E2E_REPO/scripts/wine-sandbox.sh"

# The programs, as a preset builds them (win64, or win32 for the shipped ones).
e2e_locate_programs() {
    local build=$1
    CADCLEAN_EXE=$build/cadclean.exe
    CLI_EXE=$build/cadclean-cli.exe
    INSPECTOR_EXE=$build/tests/ui/ui_inspector.exe
    PROBE_EXE=$build/tests/e2e/e2e_probe.exe
    STAND_IN_EXE=$build/tests/windows/dwgrun.exe
    CERTUTIL_EXE=$build/tests/e2e/certutil_stand_in.exe
    local program missing=0
    for program in "$CADCLEAN_EXE" "$CLI_EXE" "$INSPECTOR_EXE" "$PROBE_EXE" "$STAND_IN_EXE" "$CERTUTIL_EXE"; do
        [ -f "$program" ] || { echo "e2e: $program is missing; build its preset first" >&2; missing=1; }
    done
    [ $missing = 0 ]
}

# ---- outcome -------------------------------------------------------------

e2e_note() { echo "    $*"; }

# A check that failed; the scenario goes on and fails at its end.
e2e_fail() {
    echo "    FAIL: $*"
    E2E_FAILED=1
}

# A step the scenario cannot go on without.
e2e_abort() {
    echo "    ABORT: $*"
    E2E_FAILED=1
    exit 1
}

# expect_equal WHAT EXPECTED ACTUAL
expect_equal() {
    if [ "$2" = "$3" ]; then
        e2e_note "ok: $1"
    else
        e2e_fail "$1"$'\n'"      expected: $2"$'\n'"      actual:   $3"
    fi
}

# ---- sandbox and program -------------------------------------------------

# e2e_setup NAME [display]: the scenario's sandbox; with "display", a private X
# display too, for a scenario that drives a window or a message box. Without
# one, DISPLAY is unset: no program of the sandbox reaches an X server.
e2e_setup() {
    SCENARIO=$1
    SB=$E2E_WORK/$SCENARIO
    D=$SB/d
    E=$SB/e
    E2E_FAILED=0
    CADCLEAN_PID=
    trap e2e_teardown EXIT
    trap 'e2e_abort interrupted' INT TERM
    unset DISPLAY
    sandbox_create "$SB" >/dev/null || e2e_abort "no sandbox"
    sandbox_map_drive "$SB" d "$D" && sandbox_map_drive "$SB" e "$E" || e2e_abort "cannot map d: and e:"
    sandbox_install "$SB" "$INSPECTOR_EXE" "$PROBE_EXE" || e2e_abort "cannot install the test tools"
    [ "${2:-}" = display ] || return 0
    sandbox_display "$SB" || e2e_abort "no virtual display"
    # The screenshots show the window as a person sees it: framed (the fonts
    # that make its Chinese readable are in every sandbox already).
    sandbox_show_settings "$SB" "$SANDBOX_SCREEN" || e2e_abort "cannot set up the display settings"
}

# What needs a display says so when the scenario has none.
e2e_need_display() {
    [ -n "${DISPLAY:-}" ] && return 0
    echo "    $SCENARIO drives a window: name it in display_scenarios (scripts/test-e2e.sh)" >&2
    e2e_abort "no display"
}

e2e_teardown() {
    local status=$?
    [ "$E2E_FAILED" != 0 ] || [ $status != 0 ] && screenshot failed
    sandbox_destroy "$SB"
    [ "$E2E_FAILED" = 0 ] && [ $status = 0 ] && exit 0
    exit 1
}

# screenshot [NAME]: the virtual screen, as artifacts/e2e/SCENARIO[.NAME].png.
screenshot() {
    [ -n "${DISPLAY:-}" ] && import -window root "$E2E_ARTIFACTS/$SCENARIO${1:+.$1}.png" 2>/dev/null
}

inspector() {
    e2e_need_display
    sandbox_run "$SB" "$SB/q/ui_inspector.exe" "$@"
}
probe() {
    case $1 in box | nobox) e2e_need_display ;; esac
    sandbox_run "$SB" "$SB/q/e2e_probe.exe" "$@"
}

# wait_for_exit PID SECONDS: until the process has ended; its exit status in
# EXIT_STATUS.
wait_for_exit() {
    wait_until "$2" process_ended "$1" || return 1
    wait "$1"
    EXIT_STATUS=$?
}

# Gone, or a zombie waiting for its status to be read.
process_ended() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    [[ "${stat##*) }" == Z* ]]
}

# Checks the seal (sandbox_start does) and waits for the main window.
start_cadclean() {
    sandbox_start "$SB" "$CADCLEAN_EXE" || e2e_abort "cadclean.exe did not start"
    CADCLEAN_PID=$SANDBOX_PID
    # Short looks, each a new inspector: one started while Wine is still making
    # the prefix's virtual desktop can end at once without looking, and the next
    # one looks again.
    wait_until 30 inspector wait 2 2>/dev/null || e2e_abort "the main window did not show"
}

# A real pointer click in the middle of a control of the main window. (No
# --sync: xdotool then waits for a pointer motion, which never comes when the
# pointer is already there, and gives up only after 15 s. The motion and the
# press go through the one X connection in order anyway.)
click() {
    local left top width height
    read -r left top width height < <(inspector rect "$1") || e2e_abort "no place for $1"
    xdotool mousemove $((left + width / 2)) $((top + height / 2)) click 1
}

# The text of a control (WM_GETTEXT from outside the process), in UTF-8.
text_of() {
    (set -o pipefail && inspector text "$1" | iconv -f GBK -t UTF-8)
}

# wait_until SECONDS COMMAND...: polls until COMMAND succeeds.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.2
    done
}

log_contains() { [[ "$(text_of 编辑框1)" == *"$1"* ]]; }
caption_starts_with() { [[ "$(text_of "$1")" == "$2"* ]]; }
caption_matches() { [[ "$(text_of "$1")" =~ $2 ]]; }
log_has_two_summaries() { [ "$(grep -c '全部文件扫描完毕' <<<"$(text_of 编辑框1)")" -ge 2 ]; }

# The log after a run that ends with its summary (the run is then back in the
# message loop, or in the warning box's).
wait_for_summary() {
    wait_until "${1:-120}" caption_starts_with 标签1 "全部文件扫描完毕！" || e2e_abort "the run did not reach its summary"
}

# ---- the warning box -----------------------------------------------------

# Checks the box a user sees after a failed deletion, then presses its OK button.
expect_warning_box() {
    local description button id left top width height
    description=$(probe box 30 | iconv -f GBK -t UTF-8) || e2e_abort "no warning box"
    expect_equal "the warning box belongs to cadclean and disables its window" \
        $'process main\nowner none\nmain-window enabled 0' "$(sed -n 1,3p <<<"$description")"
    expect_equal "the warning box's text" 'text "病毒清理有失败的！请去安全模式上再一次执行清理！"' \
        "$(grep '^text ' <<<"$description")"
    button=$(grep '^button ' <<<"$description")
    expect_equal "the warning box has one button, OK" 'button 1 "确定"' "$(cut -d' ' -f1-3 <<<"$button")"
    expect_warning_icon "$(grep '^icon ' <<<"$description")"
    screenshot warning
    read -r _ id _ left top width height <<<"$button"
    [ "$id" = 1 ] || e2e_abort "no OK button to press"
    xdotool mousemove $((left + width / 2)) $((top + height / 2)) click 1
    probe nobox 10 || e2e_abort "the warning box stayed after OK was pressed"
}

# The warning icon is the orange triangle; the other standard icons are blue
# (information, question) or red (error). Counts orange pixels in its place.
expect_warning_icon() {
    local left top width height orange
    read -r _ left top width height <<<"$1"
    [ -n "$height" ] || { e2e_fail "the warning box shows no icon"; return; }
    wait_until 5 icon_is_orange "${width}x${height}+${left}+${top}"
    if [ "$orange" -ge 100 ]; then
        e2e_note "ok: the warning box shows the warning icon"
    else
        e2e_fail "the warning box's icon is not the warning triangle ($orange orange pixels)"
    fi
}

# Sets orange to the number of orange pixels in a place of the screen (the box
# may show before it is painted).
icon_is_orange() {
    orange=$(import -window root -crop "$1" -depth 8 txt:- 2>/dev/null |
        awk -F'[(),]' 'NR > 1 && $3 > 200 && $4 > 90 && $4 < 190 && $5 < 90 { n++ } END { print n + 0 }')
    [ "$orange" -ge 100 ]
}

no_warning_box() {
    if probe box 0 >/dev/null 2>&1; then
        e2e_fail "a warning box is open"
    else
        e2e_note "ok: no warning box"
    fi
}

# ---- transcripts ---------------------------------------------------------

# Expected log from stdin: one line a log line, joined with "\r\n"; a last empty
# line means the log ends with a line break. <TIME> stands for the start time
# and <S> for elapsed seconds.
transcript() {
    awk 'NR > 1 { printf "\r\n" } { printf "%s", $0 }'
}

# The only free parts of a transcript: the start time and the elapsed seconds.
# A date or time not in the program's form (leading zeros, a missing unit) is
# left as it is and shows in the comparison.
normalise() {
    LC_ALL=C sed -E \
        -e 's/本次开始扫描时间为：[1-9][0-9]*年[1-9][0-9]?月[1-9][0-9]?日((0|[1-9][0-9]?)时(0|[1-9][0-9]?)分[1-9][0-9]?秒|(0|[1-9][0-9]?)时[1-9][0-9]?分|[1-9][0-9]?时)?/本次开始扫描时间为：<TIME>/' \
        -e 's/耗时：(0|[1-9][0-9]*)秒/耗时：<S>秒/g'
}

visible_line_ends() { LC_ALL=C sed 's/\r/<CR>/g'; }

# expect_log NAME < expected: the whole log pane, byte for byte but for the
# start time and the seconds. Both sides are kept under artifacts/e2e/.
expect_log() {
    text_of 编辑框1 >"$E2E_ARTIFACTS/$SCENARIO.$1.log" || e2e_abort "cannot read the log pane"
    compare_transcript "$1" "log pane"
}

# expect_output NAME FILE < expected: a transcript the console program wrote in
# code page 936, compared as expect_log compares the log pane.
expect_output() {
    iconv -f GBK -t UTF-8 <"$2" >"$E2E_ARTIFACTS/$SCENARIO.$1.log" || e2e_fail "$2 is not code page 936 text"
    compare_transcript "$1" "transcript"
}

# compare_transcript NAME WHAT < expected: artifacts/e2e/SCENARIO.NAME.log
# against the expected transcript.
compare_transcript() {
    local name=$1 what=$2 base=$E2E_ARTIFACTS/$SCENARIO.$1
    transcript >"$base.expected"
    normalise <"$base.log" >"$base.normalised"
    if cmp -s "$base.expected" "$base.normalised"; then
        e2e_note "ok: $what ($name), $(wc -c <"$base.log") bytes"
    else
        e2e_fail "$what ($name) differs (expected, actual; <CR> is a carriage return):"
        diff <(visible_line_ends <"$base.expected") <(visible_line_ends <"$base.normalised") | sed 's/^/      /' | head -40
    fi
    expect_start_date "$base.log"
}

# The start time of each run in a log is from today (or from the day the suite
# began, across midnight).
expect_start_date() {
    local date
    while read -r date; do
        case "$date" in
        "$E2E_START_DATE" | "$(date +%Y年%-m月%-d日)") ;;
        *) e2e_fail "a run started on $date, not today" ;;
        esac
    done < <(LC_ALL=C grep -aoE '本次开始扫描时间为：[0-9]+年[0-9]+月[0-9]+日' "$1" | LC_ALL=C sed 's/^本次开始扫描时间为：//')
}

# The labels after a run, 标签1 with its seconds free.
expect_labels() {
    expect_equal "标签1" "$1" "$(text_of 标签1 | normalise)"
    expect_equal "标签2" "$2" "$(text_of 标签2)"
    expect_equal "标签3" "$3" "$(text_of 标签3)"
    expect_equal "标签4" "$4" "$(text_of 标签4)"
}

# Seconds shown in a text, one number a line.
seconds_in() { grep -oE '耗时：[0-9]+秒' <<<"$1" | grep -oE '[0-9]+'; }

# ---- the drives ----------------------------------------------------------

# Every file and folder of c:, d: and e:, without following links, as drive
# paths relative to the sandbox ("d/Drawings/plan.dwg"). A scenario may set
# DRIVE_LISTING_SKIP to a drive path whose folder it checks apart (the console
# program's quarantine).
drive_listing() {
    (cd "$SB" && find prefix/drive_c d e -mindepth 1 | sed 's|^prefix/drive_c|c|' |
        { if [ -n "${DRIVE_LISTING_SKIP:-}" ]; then grep -v -F -- "$DRIVE_LISTING_SKIP"; else cat; fi } | LC_ALL=C sort)
}

# Number of files a walk of c:, d: and e: meets: links to folders are followed,
# except one that leads back to a folder on its own path (find reports those as
# loops and does not enter them, as the walk does not). A 32-bit program sees
# another c:, its system32 being the prefix's syswow64 (a pure 32-bit prefix
# has none): its c: is counted by a 32-bit program, the prefix's own cmd.exe.
files_to_count() {
    if program_is_32_bit "$CADCLEAN_EXE"; then
        echo $(($(files_on_c_seen_by_32_bit) + $(find -L "$D" "$E" -type f 2>/dev/null | wc -l)))
    else
        find -L "$SB/prefix/drive_c" "$D" "$E" -type f 2>/dev/null | wc -l
    fi
}

files_on_c_seen_by_32_bit() {
    local folder=syswow64
    [ -d "$SB/prefix/drive_c/windows/syswow64" ] || folder=system32
    sandbox_run "$SB" "$SB/prefix/drive_c/windows/$folder/cmd.exe" /c "dir /s /b /a-d c:\\" | wc -l
}

# An i386 PE file: machine 014c in the header that offset 60 points to.
program_is_32_bit() {
    local header
    header=$(od -An -tu4 -j60 -N4 "$1") &&
        [ "$(od -An -tx2 -j$((header + 4)) -N2 "$1" | tr -d ' ')" = 014c ]
}

# "d:\a\b.lsp" -> "d/a/b.lsp"
unix_path() {
    local path=${1/:\\//}
    printf '%s\n' "${path//\\//}"
}

snapshot_drives() { drive_listing >"$SB/q/before.txt"; }

# expect_removed PATH...: since snapshot_drives, exactly these files (drive
# paths) are gone and nothing else changed on c:, d: or e:.
expect_removed() {
    local expected actual added path
    expected=$(for path in "$@"; do unix_path "$path"; done | LC_ALL=C sort)
    drive_listing >"$SB/q/after.txt"
    actual=$(LC_ALL=C comm -23 "$SB/q/before.txt" "$SB/q/after.txt")
    added=$(LC_ALL=C comm -13 "$SB/q/before.txt" "$SB/q/after.txt")
    expect_equal "files removed from c:, d: and e: ($#)" "$expected" "$actual"
    expect_equal "nothing added to c:, d: or e:" "" "$added"
}

# expect_removed_as_logged NAME: exactly the files that the expected log NAME
# reports as removed are gone.
expect_removed_as_logged() {
    local -a removed
    mapfile -t removed < <(tr '\r' '\n' <"$E2E_ARTIFACTS/$SCENARIO.$1.expected" | LC_ALL=C sed -n 's/^病毒清除成功： //p')
    expect_removed "${removed[@]}"
}

# ---- fixtures ------------------------------------------------------------

# put FOLDER/FILE...: small files with a line of text, folders made as needed.
put() {
    local file
    for file in "$@"; do
        mkdir -p "$(dirname "$file")" && printf 'fixture %s\n' "${file##*/}" >"$file" || e2e_abort "cannot make $file"
    done
}

# attributes HEX DRIVE-PATH...: Windows file attributes, set the way Windows
# programs set them (Wine keeps hidden and system in an extended attribute),
# then read back.
attributes() {
    local wanted=$1 report line
    shift
    report=$(probe attributes "+$wanted" "$@") && [ "$(wc -l <<<"$report")" = $# ] ||
        e2e_abort "cannot set attributes 0x$wanted on $*"
    while read -r line; do
        [ "${line%% *}" != 0xFFFFFFFF ] && (((${line%% *} & 0x$wanted) == 0x$wanted)) ||
            e2e_abort "attributes of ${line#* } are ${line%% *}, not 0x$wanted"
    done <<<"$report"
}

# A folder tree of WIDTH^3 leaves under d:\tree, one drawing in every folder.
make_tree() {
    local width=$1 a b c
    local -a leaves=()
    for a in $(seq -w 1 "$width"); do
        for b in $(seq -w 1 "$width"); do
            for c in $(seq -w 1 "$width"); do
                leaves+=("$D/tree/$a/$b/$c")
            done
        done
    done
    mkdir -p "${leaves[@]}" || e2e_abort "cannot make the tree"
    find "$D/tree" -type d -exec sh -c 'for d; do echo drawing >"$d/plan.dwg"; done' _ {} +
}
