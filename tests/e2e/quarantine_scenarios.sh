# shellcheck shell=bash
# The quarantine's promise, tried as an administrator and an attacker would: a
# removed file is either where it was or in the quarantine, never neither, and
# restore writes only what was taken, only where it was. Sourced after
# tests/e2e/cli_scenarios.sh, whose helpers it uses.

# The run folders of the quarantine, one name a line.
run_folders() { ls "$SB/$QUARANTINE_UNIX" 2>/dev/null; }

# Copies the quarantine holds on disk, listed or not.
copies_on_disk() { find "$SB/$QUARANTINE_UNIX" -name '*.quarantined' 2>/dev/null | wc -l; }

expect_no_run_left() {
    if [ -z "$(run_folders)" ]; then
        e2e_note "ok: $1: no run folder is left"
    else
        e2e_fail "$1: run folders are left: $(run_folders | tr '\n' ' ')"
    fi
}

# expect_all_back WHAT BEFORE: restore --all exits 0 and every file of c:, d:
# and e: is as BEFORE (bytes, attributes, times), the quarantine emptied.
expect_all_back() {
    cli restore --all
    expect_exit_code "$1: restore --all" 0
    expect_same_files "$1: every file where it was, with its bytes" "$2" "$(manifest --skip "$QUARANTINE_UNIX")"
    expect_no_run_left "$1"
}

# A file that cannot be removed comes first; the removals after it still keep
# their copies, so all three leave their folders and all three come back.
scenario_cli_failure_then_removals() {
    put "$D/_desktop.ini" "$D/sub/acad.lsp" "$D/sub/deeper/acaddoc.lsp" "$E/acad.fas"
    chmod a-w "$D/_desktop.ini"
    local before
    before=$(manifest --skip "$QUARANTINE_UNIX")
    cli scan
    expect_exit_code "a scan whose first target is read-only" 2
    expect_equal "the read-only file first, then the three removals" \
        "$(printf '%s\n' '病毒清除失败： d:\_desktop.ini' '病毒清除成功： e:\acad.fas' \
            '病毒清除成功： d:\sub\acad.lsp' '病毒清除成功： d:\sub\deeper\acaddoc.lsp')" \
        "$(transcript_lines "$SB/q/out.bin" | grep '^病毒清除')"
    [ -e "$D/sub/acad.lsp" ] || [ -e "$D/sub/deeper/acaddoc.lsp" ] || [ -e "$E/acad.fas" ] &&
        e2e_fail "a removable target is left"
    expect_equal "the quarantine holds the three removed files" \
        $'d:\\sub\\acad.lsp\nd:\\sub\\deeper\\acaddoc.lsp\ne:\\acad.fas' "$(quarantine_list | cut -f3 | LC_ALL=C sort)"
    expect_all_back "after a failure first" "$before"
}

# make_big FILE MIB: a file of random bytes.
make_big() {
    mkdir -p "$(dirname "$1")" && head -c "$(($2 * 1024 * 1024))" /dev/urandom >"$1" || e2e_abort "cannot make $1"
}

# restore --all while a scan fills its run: the restore leaves the scan's run
# alone (it is in use) instead of wiping lines the scan appends meanwhile; a
# restore after the scan puts every file back.
scenario_cli_restore_during_scan() {
    local n before scan
    for n in $(seq -w 1 120); do put "$D/small/$n/acad.lsp"; done
    make_big "$E/big/1/acad.fas" 60
    make_big "$E/big/2/acad.vlx" 60
    before=$(manifest --skip "$QUARANTINE_UNIX")
    sandbox_start "$SB" "$CLI_EXE" scan >"$SB/q/scan.bin" 2>"$SB/q/scan.err" && scan=$SANDBOX_PID ||
        e2e_abort "the scan did not start"
    wait_until 60 copies_at_least 2 || e2e_abort "the scan kept no copies"
    cli restore --all
    process_ended "$scan" && e2e_abort "the scan ended before the restore did; make its tree larger"
    expect_exit_code "restore --all during a scan" 75
    [[ "$(cli_errors)" == *"left the quarantine run $(run_folders | head -1) alone"* ]] &&
        e2e_note "ok: the restore names the run in use: $(cli_errors | head -1)" || e2e_fail "$(cli_errors)"
    wait_for_exit "$scan" 120 || e2e_abort "the scan did not end"
    expect_equal "the scan: exit code" 1 "$EXIT_STATUS"
    expect_equal "the scan removed every target" 122 "$(transcript_lines "$SB/q/scan.bin" | grep -c '^病毒清除成功')"
    expect_all_back "after a restore during the scan" "$before"
}

# A crash (or a full disk) leaves a torn last line. The restore after it writes
# its line on a line of its own, so the torn line ends up in the middle, where
# it is skipped with a warning and costs no other entry. Every command that
# skips it says so with exit code 2, and nothing else stays behind.
scenario_cli_torn_index() {
    put "$D/a/acad.lsp" "$D/b/acad.lsp" "$D/c/acaddoc.lsp" "$E/d/acad.fas"
    local before index first
    before=$(manifest --skip "$QUARANTINE_UNIX")
    cli scan
    expect_exit_code "the scan" 1
    index=$(find "$SB/$QUARANTINE_UNIX" -name index.jsonl)
    printf '{"id":"%s.9","stored":"9.qua' "$(run_folders)" >>"$index"
    first=$(quarantine_id_of 'd:\a\acad.lsp')
    cli restore "$first"
    expect_exit_code "a restore after the torn line (it skipped that line)" 2
    expect_equal "its line starts a line of its own" "{\"gone\":\"$first\"}" "$(tail -1 "$index" | tr -d ' ')"
    expect_equal "the other three are still listed" $'d:\\b\\acad.lsp\nd:\\c\\acaddoc.lsp\ne:\\d\\acad.fas' \
        "$(quarantine_list | cut -f3 | LC_ALL=C sort)"
    sandbox_run "$SB" "$CLI_EXE" list >/dev/null 2>"$SB/q/err.txt"
    expect_equal "list, which skips it too" 2 "$?"
    [[ "$(cli_errors)" == *"skipped line 5 of the index of run $(run_folders)"* ]] &&
        e2e_note "ok: list names the damaged line: $(cli_errors | head -1)" || e2e_fail "list: $(cli_errors)"
    cli restore --all
    expect_exit_code "after a torn line: restore --all (it skipped that line)" 2
    expect_same_files "after a torn line: every file where it was, with its bytes" "$before" \
        "$(manifest --skip "$QUARANTINE_UNIX")"
    expect_no_run_left "after a torn line"
}

# plant_edited_run: a run folder whose index was edited to point restore at
# places no scan records; one entry of it is plain.
plant_edited_run() {
    local folder=$SB/$QUARANTINE_UNIX/20000101-000000
    mkdir -p "$folder" || e2e_abort "cannot plant a run folder"
    python3 - "$folder" <<'PY'
import hashlib, json, sys
folder = sys.argv[1]
run = "20000101-000000"
entries = [
    (1, run + ".1", "d:\\edited\\good\\acad.lsp"),
    (2, run + ".2", "d:\\edited/..\\acad.lsp"),
    (3, run + ".3", "d:\\edited\\..\\acad.lsp"),
    (4, run + ".4", "d:\\edited\\acad.lsp\u0000.bat"),
    (5, run + ".5", "d:\\edited\\x.\\acad.lsp"),
    (6, run + ".6", "d:\\edited\\NUL\\acad.lsp"),
    (7, "20000101-000001.7", "d:\\edited\\other\\acad.lsp"),
    (8, run + ".8", "d:\\edited\\dup1\\acad.lsp"),
    (8, run + ".8", "d:\\edited\\dup2\\acad.lsp"),
    (9, run + ".9", "d:\\edited\\x.bat"),
]
with open(f"{folder}/index.jsonl", "w") as index:
    for number, id, path in entries:
        data = f"planted {number}\r\n".encode()
        open(f"{folder}/{number}.quarantined", "wb").write(data)
        index.write(json.dumps({"id": id, "stored": f"{number}.quarantined", "path": path, "size": len(data),
                                "sha256": hashlib.sha256(data).hexdigest(), "removed": "2000-01-01T00:00:00+00:00",
                                "attributes": 32, "created": 0, "accessed": 0, "written": 0}) + "\n")
PY
}

# Index paths in forms a scan never records, and ids that are not the run's
# own, are refused one by one, each named with its line; the plain entry is put
# back and nothing else is written anywhere. An index anyone may change is not
# trusted at all.
scenario_cli_edited_index() {
    mkdir -p "$D/edited" && put "$D/plan.dwg"
    plant_edited_run
    snapshot_drives
    cli restore --all
    expect_exit_code "restore --all of an edited index" 2
    expect_equal "only the plain entry was written" "d/edited/good d/edited/good/acad.lsp" \
        "$(drive_listing | LC_ALL=C comm -13 "$SB/q/before.txt" - | tr '\n' ' ' | sed 's/ $//')"
    expect_equal "each refused line is named (lines 2 to 10)" "2 3 4 5 6 7 8 9 10" \
        "$(cli_errors | LC_ALL=C sed -n -E 's/.*will not restore .* \(line ([0-9]+) of the index.*/\1/p' | sort -n | uniq |
            tr '\n' ' ' | sed 's/ $//')"
    local reason
    for reason in "forward slash" '".."' "NUL character" "ends in a dot or a blank" "device" \
        "not one this run gave" "share its id" "not one a scan removes"; do
        [[ "$(cli_errors)" == *"$reason"* ]] || e2e_fail "no refusal says: $reason"
    done
    expect_equal "the refused copies stay in the quarantine (two lines share one)" 8 "$(copies_on_disk)"

    rm -f "$D/edited/good/acad.lsp"
    chmod 666 "$SB/$QUARANTINE_UNIX/20000101-000000/index.jsonl"
    cli restore --all
    expect_exit_code "restore --all from an index anyone may change" 2
    [ -e "$D/edited/good/acad.lsp" ] && e2e_fail "a file was put back from an index anyone may change"
    [[ "$(cli_errors)" == *"index.jsonl: it lets Everyone change it"* ]] && e2e_note "ok: $(cli_errors | head -1)" ||
        e2e_fail "$(cli_errors)"
}

# Where restore finds its place changed: a folder under a drive's root that is
# gone is made again; a file where a folder must be, and a drive that is gone,
# are named as what they are.
scenario_cli_restore_places() {
    put "$D/proj/acad.lsp" "$D/blocked/acad.lsp" "$E/acad.lsp"
    cli scan
    expect_exit_code "the scan" 1
    rm -rf "$D/proj" "$D/blocked" && put "$D/blocked"
    cli restore "$(quarantine_id_of 'd:\proj\acad.lsp')"
    expect_exit_code "restore into a folder under d:\\ that is gone" 0
    expect_equal "d:\\proj is made again and the file put back" "fixture acad.lsp" "$(cat "$D/proj/acad.lsp" 2>&1)"
    cli restore "$(quarantine_id_of 'd:\blocked\acad.lsp')"
    expect_exit_code "restore where a file stands in the way of the folder" 2
    [[ "$(cli_errors)" == *'the file d:\blocked stands where its folder must be'* ]] &&
        e2e_note "ok: $(cli_errors)" || e2e_fail "$(cli_errors)"
    rm "$SB/prefix/dosdevices/e:"
    cli restore "$(quarantine_id_of 'e:\acad.lsp')"
    expect_exit_code "restore to a drive that is gone" 2
    [[ "$(cli_errors)" == *'the drive e: is not there'* ]] && e2e_note "ok: $(cli_errors)" || e2e_fail "$(cli_errors)"
    sandbox_map_drive "$SB" e "$E" || e2e_abort "cannot map e: again"
    cli restore "$(quarantine_id_of 'e:\acad.lsp')"
    expect_exit_code "the same restore once the drive is back" 0
}

# Two names that differ only in letter case, in one case-sensitive folder: both
# are removed, and a restore never writes one over the other, not even with
# --force; the second comes back once the first is out of the way.
scenario_cli_case_twins() {
    mkdir -p "$D/twins" && printf 'lower\n' >"$D/twins/acad.lsp" && printf 'UPPER\n' >"$D/twins/ACAD.LSP"
    cli scan
    expect_exit_code "the scan" 1
    expect_equal "both twins are removed" "" "$(ls "$D/twins")"
    cli restore --all --force
    expect_exit_code "restore --all --force of twins" 2
    [[ "$(cli_errors)" == *"just put another file back there"* ]] && e2e_note "ok: $(cli_errors)" ||
        e2e_fail "$(cli_errors)"
    local back
    back=$(ls "$D/twins")
    expect_equal "one twin is back, with its own bytes" "$([ "$back" = acad.lsp ] && echo lower || echo UPPER)" \
        "$(cat "$D/twins/$back")"
    expect_equal "the other stays in the quarantine" 1 "$(quarantine_list | wc -l)"
    mv "$D/twins/$back" "$D/twins/mine.lsp"
    cli restore --all
    expect_exit_code "the other twin, once the first is out of the way" 0
    expect_equal "both sets of bytes exist" "UPPER lower" "$(cat "$D/twins"/* | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"

    # One path removed by two runs: the same bytes twice are one file back;
    # other bytes never replace the ones just put back.
    local version
    for version in first first second; do
        mkdir -p "$D/same" && printf '%s\n' "$version" >"$D/same/acad.lsp"
        cli scan 'd:\same'
        expect_exit_code "a scan that removes the $version version" 1
    done
    cli restore --all --force
    expect_exit_code "restore --all of three runs' copies of one path" 2
    expect_equal "the first run's bytes are back" "first" "$(cat "$D/same/acad.lsp")"
    [[ "$(cli_errors)" == *"another copy of this file, from another run"* ]] && e2e_note "ok: $(cli_errors)" ||
        e2e_fail "$(cli_errors)"
    expect_equal "the second version stays; the first, twice, was one file" 1 "$(quarantine_list | wc -l)"
}

# Outputs that would destroy what they point at are refused before anything
# else; an output that cannot be written keeps the old file; a written output
# replaces the old one whole.
scenario_cli_outputs() {
    put "$D/x/acad.lsp"
    printf 'old log\r\n' >"$SB/q/scan.log"
    cli scan --log 'q:\scan.log' --json 'q:\no such folder\scan.json'
    expect_exit_code "a report that cannot be written" 74
    expect_equal "the old log is kept" "old log" "$(tr -d '\r' <"$SB/q/scan.log")"
    [ -f "$D/x/acad.lsp" ] || e2e_fail "a scan went ahead with a report that cannot be written"

    cli scan --json 'd:\x\acad.lsp'
    expect_exit_code "a report at a target's own path" 64
    expect_equal "the target is untouched" "fixture acad.lsp" "$(cat "$D/x/acad.lsp")"
    [[ "$(cli_errors)" == *"a name the scan removes"* ]] && e2e_note "ok: $(cli_errors)" || e2e_fail "$(cli_errors)"

    cli scan --log 'q:\same.txt' --json 'q:\SAME.TXT'
    expect_exit_code "one file for both outputs" 64
    [ -e "$SB/q/same.txt" ] && e2e_fail "the shared output was made"

    cli scan
    expect_exit_code "a scan that fills a run" 1
    local run index
    run=$(run_folders | head -1)
    index=$SB/$QUARANTINE_UNIX/$run/index.jsonl
    cp "$index" "$SB/q/index.before"
    local output
    for output in "--log=c:\\ProgramData\\cadclean\\quarantine\\$run\\index.jsonl" \
        "--json=C:\\PROGRAMDATA\\cadclean\\Quarantine\\$run\\1.quarantined"; do
        cli scan --report-only "$output"
        expect_exit_code "report-only with an output inside the quarantine ($output)" 64
        [[ "$(cli_errors)" == *"in the quarantine"* ]] || e2e_fail "$(cli_errors)"
    done
    cmp -s "$index" "$SB/q/index.before" && e2e_note "ok: the run's index is untouched" || e2e_fail "the index changed"
    expect_equal "the run is whole" 'd:\x\acad.lsp' "$(quarantine_list | cut -f3)"

    put "$D/y/acad.lsp"
    cli scan --log 'q:\scan.log' --json 'q:\scan.json'
    expect_exit_code "a scan with both outputs" 1
    cmp -s "$SB/q/out.bin" "$SB/q/scan.log" && e2e_note "ok: the new log replaced the old one" ||
        e2e_fail "the log is not the transcript"
    python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$SB/q/scan.json" || e2e_fail "the report is not JSON"
    expect_equal "no passing file is left beside the outputs" "" "$(ls "$SB/q" | grep -F .cadclean-)"
}

# kill_program PID: SIGKILL for a program sandbox_start started, no clean-up of
# its own: wine64 runs the Windows program as a child process, which goes first.
kill_program() {
    local children
    # The background job may be a shell that is still about to start Wine:
    # stopped first, it starts nothing after its children are looked up.
    kill -STOP "$1" 2>/dev/null
    children=$(pgrep -P "$1")
    kill -KILL $children "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    wait_until 10 none_alive $children || e2e_abort "the program outlived its kill"
}

none_alive() {
    local pid
    for pid in "$@"; do
        process_ended "$pid" || return 1
    done
}

# kill_scan_when CONDITION...: starts a scan and kills it as soon as CONDITION holds.
kill_scan_when() {
    local scan
    sandbox_start "$SB" "$CLI_EXE" scan >/dev/null 2>&1 && scan=$SANDBOX_PID || e2e_abort "the scan did not start"
    # Looks often: a moment such as a copy under way lasts a fraction of a second.
    local deadline=$((SECONDS + 60))
    until "$@"; do
        [ $SECONDS -ge $deadline ] || process_ended "$scan" && e2e_abort "never: $*"
        sleep 0.02
    done
    kill_program "$scan"
}

copies_at_least() { [ "$(copies_on_disk)" -ge "$1" ]; }
run_folder_made() { [ -n "$(run_folders)" ]; }
# A copy is written as "<n>.partial" and renamed once whole.
big_copy_under_way() {
    find "$SB/$QUARANTINE_UNIX" -name '*.partial' -size +1k -size -60000k 2>/dev/null | grep -q .
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
elapsed_since() { [ $(($(now_ms) - $1)) -ge $(($2 * 1000)) ] || [ "$(copies_on_disk)" -ge 200 ]; }

# The scan killed at many moments, the restore killed once: afterwards every
# target is where it was or restorable, and list and restore --all work.
scenario_cli_kill() {
    local n before moment started
    for n in $(seq -w 1 40); do put "$D/small/$n/acad.lsp" "$D/small/$n/plan.dwg"; done
    make_big "$E/big/1/acad.fas" 64
    make_big "$E/big/2/acad.fas" 20
    before=$(manifest --skip "$QUARANTINE_UNIX")
    local -a moments=("run_folder_made" "copies_at_least 1" "copies_at_least 2" "copies_at_least 3"
        "copies_at_least 5" "copies_at_least 8" "copies_at_least 13" "copies_at_least 21" "copies_at_least 34"
        "big_copy_under_way" "copies_at_least 41")
    for moment in "${moments[@]}"; do
        # shellcheck disable=SC2086 # a moment is a command and its argument
        kill_scan_when $moment
        sandbox_run "$SB" "$CLI_EXE" list >/dev/null 2>&1
        expect_equal "list after a kill at $moment: exit code" 0 $?
        expect_all_back "after a kill at $moment" "$before"
    done
    started=$(now_ms)
    kill_scan_when elapsed_since "$started" 1
    expect_all_back "after a kill one second in" "$before"

    cli scan
    expect_exit_code "a whole scan" 1
    local restore
    sandbox_start "$SB" "$CLI_EXE" restore --all >/dev/null 2>&1 && restore=$SANDBOX_PID || e2e_abort "no restore"
    wait_until 60 eval 'find "$E/big" -name "~*.tmp" | grep -q .' || e2e_abort "no file was being put back"
    kill_program "$restore"
    expect_all_back "after a killed restore" "$before"
}
