# shellcheck shell=bash
# The console program's scenarios: cadclean-cli.exe under Wine in the same sealed
# sandboxes as the window program's, over the same fixtures, held to the same
# transcripts. Run by scripts/test-e2e.sh after e2e_setup (tests/e2e/lib.sh).

QUARANTINE_UNIX=prefix/drive_c/ProgramData/cadclean/quarantine
QUARANTINE_DRIVE_PATH=c/ProgramData/cadclean

# cli ARG...: runs cadclean-cli.exe in the sandbox with its standard output and
# error going to files (q:\out.bin, q:\err.txt); its exit code in CLI_STATUS.
# Every call, with the start of what it wrote, is kept in
# artifacts/e2e/SCENARIO.calls.txt for a failure's post-mortem.
cli() {
    sandbox_run "$SB" "$CLI_EXE" "$@" >"$SB/q/out.bin" 2>"$SB/q/err.txt"
    CLI_STATUS=$?
    {
        echo "== cadclean-cli $* -> $CLI_STATUS"
        iconv -f GBK -t UTF-8 <"$SB/q/out.bin" 2>/dev/null | tr -d '\r' | head -40
        echo "-- standard error"
        iconv -f GBK -t UTF-8 <"$SB/q/err.txt" 2>/dev/null | tr -d '\r' | head -20
    } >>"$E2E_ARTIFACTS/$SCENARIO.calls.txt"
}

cli_errors() { iconv -f GBK -t UTF-8 <"$SB/q/err.txt"; }

# keep_open hold|seal PATH: another process keeps the file open until it is
# killed, so that the file cannot be deleted (hold) or cannot be read (seal);
# its pid in HOLDER.
keep_open() {
    local until=held
    [ "$1" = seal ] && until=sealed
    sandbox_start "$SB" "$SB/q/e2e_probe.exe" "$1" "$2" 600 && HOLDER=$SANDBOX_PID || e2e_abort "cannot $1 $2"
    probe "$until" "$2" 30 || e2e_abort "nothing keeps $2 open"
}

expect_exit_code() {
    expect_equal "$1: exit code" "$2" "$CLI_STATUS"
    [ "$2" = "$CLI_STATUS" ] || sed 's/^/      stderr: /' "$SB/q/err.txt" | head -5
}

# paths_reported PREFIX FILE: drive paths of the files a transcript reports with
# PREFIX (an extended regular expression), one a line.
paths_reported() {
    transcript_lines "$2" | LC_ALL=C sed -E -n "s/^$1 //p"
}

# A transcript's lines, in UTF-8.
transcript_lines() { tr '\r' '\n' <"$1" | iconv -f GBK -t UTF-8; }

# The quarantine as `list` shows it: "ID<TAB>RUN<TAB>PATH<TAB>SIZE" lines, header
# left out, in UTF-8.
quarantine_list() {
    sandbox_run "$SB" "$CLI_EXE" list 2>/dev/null | iconv -f GBK -t UTF-8 | tr -d '\r' | tail -n +2
}

quarantine_id_of() { quarantine_list | WANTED=$1 awk -F'\t' '$3 == ENVIRON["WANTED"] { print $1 }' | tail -1; }

# manifest [--skip PREFIX]: every file of c:, d: and e: with its bytes,
# attributes and times (tests/e2e/file_manifest.py).
manifest() {
    (cd "$SB" && python3 "$E2E_REPO/tests/e2e/file_manifest.py" "$@" prefix/drive_c d e)
}

# expect_same_files WHAT BEFORE AFTER: two manifests, with the lines that differ
# on a failure.
expect_same_files() {
    if [ "$2" = "$3" ]; then
        e2e_note "ok: $1 ($(wc -l <<<"$2") files)"
    else
        e2e_fail "$1:"
        diff <(echo "$2") <(echo "$3") | sed 's/^/      /' | head -20
    fi
}

# scan_json_check FILE TRANSCRIPT: the report parses and says what the
# transcript says, file for file, in its order.
scan_json_check() {
    python3 - "$1" "$2" <<'PY'
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
lines = open(sys.argv[2], "rb").read().decode("gbk").split("\r\n")
prefixes = {"病毒清除成功： ": "removed", "病毒清除失败： ": "failed", "发现病毒文件： ": "reported"}
logged = [(line[len(p):], o) for line in lines for p, o in prefixes.items() if line.startswith(p)]
reported = [(f["path"], f["outcome"]) for f in report["files"]]
problems = []
if reported != logged:
    problems.append(f"files {reported} but the transcript says {logged}")
counts = report["counts"]
for outcome in ("removed", "failed", "reported"):
    if counts[outcome] != sum(1 for _, o in logged if o == outcome):
        problems.append(f"counts.{outcome} is {counts[outcome]}")
if counts["found"] != len(logged):
    problems.append(f"counts.found is {counts['found']}")
if report["safe_mode_advised"] != any("请去安全模式上再一次执行清理" in line for line in lines):
    problems.append("safe_mode_advised disagrees with the transcript")
if report["stopped"] != any(line.startswith("您手动终止了查杀") for line in lines):
    problems.append("stopped disagrees with the transcript")
for f in report["files"]:
    if (f["outcome"] == "removed") != (f["quarantine_id"] is not None) and report["quarantine"]:
        problems.append(f"{f['path']} has quarantine id {f['quarantine_id']}")
for key in ("program", "version", "computer", "started", "ended", "mode", "processes", "files_counted", "exit_code"):
    if key not in report:
        problems.append(f"no {key}")
print("; ".join(problems))
sys.exit(1 if problems else 0)
PY
}

expect_report_agrees() {
    local problems
    if problems=$(scan_json_check "$1" "$2"); then
        e2e_note "ok: the JSON report parses and holds what the transcript holds"
    else
        e2e_fail "the JSON report: $problems"
    fi
}

# Whole transcripts, byte for byte the window program's on the same trees; the
# files gone are the files it reports removed; each has its copy in the
# quarantine, which lists nothing else; the log file holds the transcript.
scenario_cli_full_clean() {
    plant_infection_on_two_drives
    DRIVE_LISTING_SKIP=$QUARANTINE_DRIVE_PATH
    snapshot_drives
    # No display at all: a scan needs no desktop, and shows no window or box.
    DISPLAY= cli scan --log 'q:\scan.log' --json 'q:\scan.json'
    expect_exit_code "scan of an infection with read-only targets" 2
    expect_output run "$SB/q/out.bin" < <(infection_on_two_drives_transcript)
    # Redirected, standard error gets no progress line: only why each failed
    # removal failed, one line each, in the transcript's order (the system's
    # own wording after the reason left out).
    expect_equal "standard error, redirected, gets the failures' reasons and no progress" \
        "$(paths_reported 病毒清除失败： "$SB/q/out.bin" | sed 's/^/cadclean-cli: could not remove /; s/$/ (read-only)/')" \
        "$(cli_errors | tr -d '\r' | sed 's/ (read-only): [^:]*$/ (read-only)/')"
    cmp -s "$SB/q/out.bin" "$SB/q/scan.log" && e2e_note "ok: the log file holds the transcript, byte for byte" ||
        e2e_fail "the log file differs from standard output"
    expect_removed_as_logged run
    expect_equal "the quarantine holds a copy of each removed file" \
        "$(paths_reported 病毒清除成功： "$SB/q/out.bin" | LC_ALL=C sort)" \
        "$(quarantine_list | cut -f3 | LC_ALL=C sort)"
    expect_report_agrees "$SB/q/scan.json" "$SB/q/out.bin"
    expect_equal "the report's exit code" 2 "$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["exit_code"])' "$SB/q/scan.json")"
}

scenario_cli_hostile_tree() {
    plant_hostile_tree
    DRIVE_LISTING_SKIP=$QUARANTINE_DRIVE_PATH
    snapshot_drives
    keep_open hold 'e:\in use\acad.fas'
    cli scan --json 'q:\scan.json'
    expect_exit_code "scan of the hostile tree" 2
    expect_output run "$SB/q/out.bin" < <(hostile_tree_transcript)
    kill "$HOLDER"
    expect_removed_as_logged run
    expect_equal "the quarantine holds a copy of each removed file" \
        "$(paths_reported 病毒清除成功： "$SB/q/out.bin" | LC_ALL=C sort)" \
        "$(quarantine_list | cut -f3 | LC_ALL=C sort)"
    expect_report_agrees "$SB/q/scan.json" "$SB/q/out.bin"
    # The folders of d: the walk lists but cannot open are named, none passed
    # off as gone or as refused by an access list.
    expect_equal "the report names each folder the walk could not open" \
        "$(printf '%s\n' "$DEEP_PATH" 'd:\trail.\' 'd:\c*\' 'd:\图纸??\' 'd:\???\' | LC_ALL=C sort)" \
        "$(json_get "$SB/q/scan.json" \
            '"\n".join(f["path"] for f in r["unread_folders"]["first"] if f["path"].startswith("d:"))' | LC_ALL=C sort)"
}

# One sandbox, one case after another; each case's fixture on d: and e: is
# made afresh.
scenario_cli_exit_codes() {
    local table=() guard
    reset_fixture() { rm -rf "${D:?}"/* "${E:?}"/* && put "$D/plan.dwg" "$E/notes.txt"; }

    cli --help
    expect_exit_code "--help" 0
    if python3 -c 'import sys; sys.exit(open(sys.argv[1], "rb").read().replace(b"\r\n", b"\n").decode() not in open(sys.argv[2]).read())' \
        "$SB/q/out.bin" "$E2E_REPO/docs/IT.md"; then
        e2e_note "ok: docs/IT.md shows the usage and exit codes as --help prints them"
    else
        e2e_fail "docs/IT.md's usage differs from what --help prints"
    fi

    cli scan --everything
    expect_exit_code "a bad option" 64
    [ -s "$SB/q/out.bin" ] && e2e_fail "a bad option wrote to standard output"
    # The error stays in sight in a console window: it, and where the usage is.
    expect_equal "a bad option: the error, then one line pointing to --help, and nothing more" \
        "cadclean-cli: scan has no option --everything|cadclean-cli --help shows the usage and the exit codes" \
        "$(cli_errors | tr -d '\r' | paste -sd'|')"
    table+=("bad option: $CLI_STATUS")

    reset_fixture
    put "$D/acad.lsp"
    cli scan --log 'q:\no such folder\scan.log'
    expect_exit_code "a log that cannot be written" 74
    [ -f "$D/acad.lsp" ] && [ ! -s "$SB/q/out.bin" ] && e2e_note "ok: nothing was scanned" ||
        e2e_fail "a scan went ahead with a log that cannot be written"
    table+=("unwritable log: $CLI_STATUS")

    reset_fixture
    cli scan
    expect_exit_code "a clean tree" 0
    table+=("clean tree: $CLI_STATUS")

    reset_fixture
    put "$D/acad.lsp" "$E/sub/ACAD.VLX"
    cli scan
    expect_exit_code "an infected tree, everything removed" 1
    [ -f "$D/acad.lsp" ] || [ -f "$E/sub/ACAD.VLX" ] && e2e_fail "a target is left"
    table+=("infected tree: $CLI_STATUS")

    reset_fixture
    put "$E/held/acad.fas"
    keep_open hold 'e:\held\acad.fas'
    cli scan
    expect_exit_code "a held target file" 2
    kill "$HOLDER"
    [ -f "$E/held/acad.fas" ] || e2e_fail "the held file is gone"
    expect_equal "a held target file: no copy of it left in the quarantine" "" "$(quarantine_id_of 'e:\held\acad.fas')"
    table+=("held target file: $CLI_STATUS")

    # A file that may be deleted but not read: without a copy it is not deleted.
    reset_fixture
    put "$E/sealed/acad.lsp"
    keep_open seal 'e:\sealed\acad.lsp'
    cli scan
    expect_exit_code "a target that cannot be copied into the quarantine" 2
    kill "$HOLDER" && wait "$HOLDER" 2>/dev/null
    expect_equal "it stays where it was, with its bytes" "fixture acad.lsp" "$(cat "$E/sealed/acad.lsp" 2>&1)"
    expect_equal "its failure is the transcript's" "病毒清除失败： e:\sealed\acad.lsp" \
        "$(transcript_lines "$SB/q/out.bin" | grep sealed)"
    table+=("target that cannot be copied: $CLI_STATUS")

    reset_fixture
    mkdir -p "$D/Temp" && cp "$STAND_IN_EXE" "$D/Temp/dwgrun.exe" || e2e_abort "no stand-in"
    local malware
    sandbox_start "$SB" "$D/Temp/dwgrun.exe" && malware=$SANDBOX_PID || e2e_abort "dwgrun.exe did not start"
    probe process dwgrun.exe 60 || e2e_abort "dwgrun.exe is not up"
    cli scan
    expect_exit_code "a running dwgrun.exe" 1
    wait_for_exit "$malware" 10 || e2e_fail "dwgrun.exe still runs"
    [ -f "$D/Temp/dwgrun.exe" ] && e2e_fail "d:\\Temp\\dwgrun.exe is left"
    table+=("running dwgrun.exe: $CLI_STATUS")

    # The process alone, its program on q:, which no scan walks: no file to
    # remove, and still a find.
    reset_fixture
    cp "$STAND_IN_EXE" "$SB/q/dwgrun.exe" || e2e_abort "no stand-in"
    sandbox_start "$SB" "$SB/q/dwgrun.exe" && malware=$SANDBOX_PID || e2e_abort "dwgrun.exe did not start"
    probe process dwgrun.exe 60 || e2e_abort "dwgrun.exe is not up"
    cli scan
    expect_exit_code "a running dwgrun.exe and no target file" 1
    wait_for_exit "$malware" 10 || e2e_fail "dwgrun.exe still runs"
    expect_equal "no file was removed" "" "$(transcript_lines "$SB/q/out.bin" | grep '^病毒清除')"
    table+=("running dwgrun.exe alone: $CLI_STATUS")

    reset_fixture
    cp "$STAND_IN_EXE" "$SB/q/dwgrun.exe" && put "$D/acad.lsp" || e2e_abort "no stand-in"
    sandbox_start "$SB" "$SB/q/dwgrun.exe" --unendable && guard=$SANDBOX_PID || e2e_abort "dwgrun.exe did not start"
    probe process dwgrun.exe 60 || e2e_abort "dwgrun.exe is not up"
    sleep 1
    cli scan
    expect_exit_code "a dwgrun.exe that cannot be ended" 2
    expect_equal "its transcript ends with the Safe Mode line" "病毒进程终止失败...请您在安全模式上杀毒..." \
        "$(transcript_lines "$SB/q/out.bin" | tail -1)"
    [ -f "$D/acad.lsp" ] || e2e_fail "a file was removed after the sweep failed"
    process_ended "$guard" && e2e_fail "the guarded dwgrun.exe was ended"
    table+=("unendable dwgrun.exe: $CLI_STATUS")
    kill "$guard"

    e2e_note "exit codes measured: $(printf '%s; ' "${table[@]}")"
}

# The report of a run that only reports, derived from the clean-up's: the same
# files in the same order, each once (a clean-up's second try at a file it
# could not delete is no new find), and the processes left running.
report_only_transcript() {
    local finds
    finds=$(infection_on_two_drives_transcript | LC_ALL=C sed -E -n 's/^病毒清除(成功|失败)： /发现病毒文件： /p' | uniq)
    run_header | sed '2a 本次仅报告：不结束任何进程，不删除任何文件...'
    cat <<'EOF'
您还有AutoCAD在运行...
仅报告，未退出AutoCAD...
发现一个CAD病毒在运行状态...
仅报告，未终止病毒进程...
EOF
    walk_opening
    echo
    echo "$finds"
    echo "全部文件扫描完毕！发现病毒文件一共$(wc -l <<<"$finds")个，本次仅报告，未做清除！耗时：<S>秒"
    echo
}

scenario_cli_report_only() {
    plant_infection_on_two_drives
    cp "$STAND_IN_EXE" "$SB/q/acad.exe" && cp "$STAND_IN_EXE" "$SB/q/dwgrun.exe" || e2e_abort "no stand-ins"
    local acad malware before
    sandbox_start "$SB" "$SB/q/acad.exe" && acad=$SANDBOX_PID || e2e_abort "acad.exe did not start"
    sandbox_start "$SB" "$SB/q/dwgrun.exe" && malware=$SANDBOX_PID || e2e_abort "dwgrun.exe did not start"
    probe process acad.exe 60 && probe process dwgrun.exe 60 || e2e_abort "the stand-ins are not up"
    before=$(manifest)
    cli scan --report-only --json 'q:\report.json'
    expect_exit_code "a report of an infection" 1
    expect_output report "$SB/q/out.bin" < <(report_only_transcript)
    expect_same_files "every file of every drive as it was (bytes, attributes, times)" "$before" "$(manifest)"
    process_ended "$acad" && e2e_fail "acad.exe was ended"
    process_ended "$malware" && e2e_fail "dwgrun.exe was ended"
    expect_report_agrees "$SB/q/report.json" "$SB/q/out.bin"
    [ -e "$SB/$QUARANTINE_UNIX" ] && e2e_fail "a report made a quarantine folder"
    kill "$acad" "$malware"
}

# plant_run_folder NAME: a run folder made by someone else, whose index puts
# back d:\planted\acad.lsp with bytes that match it.
plant_run_folder() {
    local folder=$SB/$QUARANTINE_UNIX/$1 digest
    mkdir -p "$folder" && printf 'echo planted\r\n' >"$folder/1.quarantined" || e2e_abort "cannot plant a run folder"
    digest=$(sha256sum "$folder/1.quarantined" | cut -d' ' -f1)
    printf '{"id":"%s.1","stored":"1.quarantined","path":"d:\\\\planted\\\\acad.lsp","size":14,"sha256":"%s",%s}\n' \
        "$1" "$digest" '"removed":"2026-01-01T00:00:00+00:00","attributes":32,"created":0,"accessed":0,"written":0' \
        >"$folder/index.jsonl"
}

# Scan, then restore everything: every file back, byte for byte, with its
# attributes and times. Then what restore refuses: a file in the way (unless
# --force), a copy whose bytes changed, a run folder that others may change.
scenario_cli_quarantine() {
    plant_infection_on_two_drives
    local before id
    before=$(manifest --skip "$QUARANTINE_UNIX")
    cli scan
    expect_exit_code "the scan" 2
    cli restore --all
    expect_exit_code "restore --all" 0
    expect_same_files "every removed file back, bytes, attributes and times" "$before" \
        "$(manifest --skip "$QUARANTINE_UNIX")"
    expect_equal "the quarantine is empty after restore --all" "" "$(quarantine_list)"
    [ -z "$(ls -A "$SB/$QUARANTINE_UNIX")" ] && e2e_note "ok: no run folder is left" ||
        e2e_fail "run folders are left: $(ls "$SB/$QUARANTINE_UNIX")"

    cli scan
    expect_exit_code "the second scan" 2
    local second=$SB/q/second.bin
    cp "$SB/q/out.bin" "$second"
    cli scan
    expect_exit_code "a third scan, after the quarantine holds copies" 2
    expect_equal "a later scan finds no quarantined copy: only the files it could not remove" \
        "$(paths_reported 病毒清除失败： "$second")" "$(paths_reported '病毒清除(成功|失败)：' "$SB/q/out.bin")"

    id=$(quarantine_id_of 'd:\图纸\acad.lsp')
    [ -n "$id" ] || e2e_abort "no quarantined d:\\图纸\\acad.lsp"
    printf 'my own acad.lsp\n' >"$D/图纸/acad.lsp"
    cli restore "$id"
    expect_exit_code "restore onto an existing file" 2
    expect_equal "the file in the way is left alone" "my own acad.lsp" "$(cat "$D/图纸/acad.lsp")"
    cli restore "$id" --force
    expect_exit_code "restore --force onto an existing file" 0
    expect_equal "--force puts the quarantined bytes back" "fixture acad.lsp" "$(cat "$D/图纸/acad.lsp")"

    id=$(quarantine_id_of 'd:\Drawings\acad.lsp\acad.lsp')
    rm -rf "$D/Drawings/acad.lsp"
    cli restore "$id"
    expect_exit_code "restore into a folder that is gone" 0
    expect_equal "the folder is made again and the file put back" "fixture acad.lsp" \
        "$(cat "$D/Drawings/acad.lsp/acad.lsp" 2>&1)"

    id=$(quarantine_id_of 'd:\ACAD.LSP')
    local stored=$SB/$QUARANTINE_UNIX/${id%.*}/${id##*.}.quarantined
    [ -f "$stored" ] || e2e_abort "no copy of d:\\ACAD.LSP at $stored"
    # A copy that grew is refused by its size; one with the same size but other
    # bytes gets past that and is refused by its SHA-256.
    cp "$stored" "$SB/q/untampered"
    printf 'tampered' >>"$stored"
    cli restore "$id"
    expect_exit_code "restore of a copy that grew" 2
    [ -e "$D/ACAD.LSP" ] && e2e_fail "a tampered copy was put back"
    [[ "$(cli_errors)" == *"(its size differs)"* ]] && e2e_note "ok: the refusal names the size" || e2e_fail "$(cli_errors)"
    tr 'a-z' 'A-Z' <"$SB/q/untampered" >"$stored"
    cmp -s "$stored" "$SB/q/untampered" && e2e_abort "the same-size tamper changed nothing"
    cli restore "$id"
    expect_exit_code "restore of a copy with other bytes of the same size" 2
    [ -e "$D/ACAD.LSP" ] && e2e_fail "a tampered copy of the same size was put back"
    [[ "$(cli_errors)" == *"(SHA-256 differs)"* ]] && e2e_note "ok: the refusal names the SHA-256" || e2e_fail "$(cli_errors)"
    [ -n "$(quarantine_id_of 'd:\ACAD.LSP')" ] || e2e_fail "the tampered copy left the quarantine"

    # What Wine can show of the access lists: a run folder that everyone may
    # change is refused; the same folder kept to its owner is trusted.
    plant_run_folder 20000101-000000
    chmod 777 "$SB/$QUARANTINE_UNIX/20000101-000000"
    cli restore 20000101-000000.1
    expect_exit_code "restore from a run folder others may change" 2
    [ -e "$D/planted/acad.lsp" ] && e2e_fail "a file was put back from a run folder others may change"
    [[ "$(cli_errors)" == *"change it"* ]] && e2e_note "ok: $(cli_errors | head -1)" || e2e_fail "$(cli_errors)"
    chmod 755 "$SB/$QUARANTINE_UNIX/20000101-000000"
    cli restore 20000101-000000.1
    expect_exit_code "restore from the same folder, kept to its owner" 0
    [ -f "$D/planted/acad.lsp" ] || e2e_fail "the trusted run folder's file was not put back"

    # A crash while a line is appended leaves a torn last line, which is no entry.
    local listed index
    listed=$(quarantine_list)
    index=$(find "$SB/$QUARANTINE_UNIX" -name index.jsonl | head -1)
    printf '{"gone": "20' >>"$index"
    expect_equal "a torn last line of an index changes nothing" "$listed" "$(quarantine_list)"
}

# On a console (a terminal, through Wine's console): the transcript reads right,
# the progress line shows during the walk and is gone at the end, and Ctrl+C
# acts as 停止: the Stop lines end the transcript and nothing more is removed.
scenario_cli_console() {
    plant_tree_with_late_targets
    DRIVE_LISTING_SKIP=$QUARANTINE_DRIVE_PATH
    snapshot_drives
    local socket=$SB/home/tmux.sock runner=$SB/q/run-cli.sh
    cat >"$runner" <<RUN
. "$E2E_REPO/scripts/wine-sandbox.sh"
sandbox_run "$SB" "$CLI_EXE" scan --log 'q:\\console.log'
echo \$? >"$SB/q/status"
RUN
    tmux -S "$socket" new-session -d -x 160 -y 50 "bash $runner; sleep 600" || e2e_abort "no terminal"
    pane() { tmux -S "$socket" capture-pane -p -J -S - -t 0; }
    wait_until 60 eval 'pane | grep -q "正在查杀文件： d:.tree.0"' || {
        pane | tail -5
        e2e_abort "no progress line during the walk"
    }
    tmux -S "$socket" send-keys -t 0 C-c
    wait_until 30 test -s "$SB/q/status" || e2e_abort "Ctrl+C did not end the program"
    CLI_STATUS=$(cat "$SB/q/status")
    expect_exit_code "Ctrl+C in the middle of a walk" 3
    pane >"$E2E_ARTIFACTS/$SCENARIO.console.txt"
    tmux -S "$socket" kill-server
    expect_output stopped "$SB/q/console.log" < <(
        header_and_sweep
        cat <<'EOF'

病毒清除成功： d:\acad.lsp
您手动终止了查杀，运行停止...
EOF
    )
    expect_equal "the console shows the transcript's lines as they read" \
        $'病毒清除成功： d:\\acad.lsp\n您手动终止了查杀，运行停止...' \
        "$(grep -E '^(病毒清除|您手动)' "$E2E_ARTIFACTS/$SCENARIO.console.txt" | sed 's/ *$//')"
    grep -q '扫描文件数' "$E2E_ARTIFACTS/$SCENARIO.console.txt" && e2e_fail "the progress line was left on the console"
    expect_removed 'd:\acad.lsp'
}

# Started with no arguments on a console of its own with that console for input
# (as a double-click in Explorer starts it), the program says in Chinese what it
# is and waits for a key; with its input from anywhere else it never waits.
scenario_cli_double_click() {
    local socket=$SB/home/tmux.sock runner=$SB/q/run-cli.sh
    cat >"$runner" <<RUN
. "$E2E_REPO/scripts/wine-sandbox.sh"
sandbox_run "$SB" "$CLI_EXE"
echo \$? >"$SB/q/status"
RUN
    tmux -S "$socket" new-session -d -x 120 -y 20 "bash $runner; sleep 600" || e2e_abort "no terminal"
    pane() { tmux -S "$socket" capture-pane -p -J -t 0; }
    wait_until 60 eval 'pane | grep -q "按任意键关闭此窗口"' || {
        pane | tail -5
        tmux -S "$socket" kill-server
        e2e_abort "no word for a double-click"
    }
    expect_equal "it names the program to double-click" 1 "$(pane | grep -c 'cadclean.exe（窗口程序）')"
    sleep 1
    [ -s "$SB/q/status" ] && e2e_fail "it did not wait for a key"
    tmux -S "$socket" send-keys -t 0 x
    wait_until 30 test -s "$SB/q/status" || e2e_fail "a key did not end it"
    CLI_STATUS=$(cat "$SB/q/status" 2>/dev/null)
    tmux -S "$socket" kill-server
    expect_exit_code "a double-click start, after a key" 64

    SANDBOX_TIMEOUT=60 cli </dev/null
    expect_exit_code "no arguments, input from elsewhere: no wait" 64
    expect_equal "then it says what is wrong, in one line" "cadclean-cli: no command given" \
        "$(cli_errors | head -1 | tr -d '\r')"
}

# The console program speaks like a Windows tool: command and option names in
# any letter case (an option spelled with a slash still refused with its right
# spelling), an error kept to a few lines, and each command that changes
# something saying what it changed.
scenario_cli_windows_manners() {
    put "$D/x/acad.lsp"
    cli SCAN 'd:\x' --REPORT-ONLY --Json 'q:\shouted.json'
    expect_exit_code "SCAN --REPORT-ONLY" 1
    [ -e "$D/x/acad.lsp" ] || e2e_fail "SCAN --REPORT-ONLY removed a file"
    expect_equal "the report says report-only" report-only "$(json_get "$SB/q/shouted.json" 'r["mode"]')"
    cli scan /REPORT-ONLY
    expect_exit_code "/REPORT-ONLY" 64
    expect_equal "/REPORT-ONLY: the right spelling, in two lines" \
        "cadclean-cli: options are spelled as the usage shows them: --report-only, not /REPORT-ONLY|cadclean-cli --help shows the usage and the exit codes" \
        "$(cli_errors | tr -d '\r' | paste -sd'|')"
    [ "$(cli_errors | wc -l)" -le 3 ] || e2e_fail "an error takes more than three lines"

    cli scan 'd:\x'
    expect_exit_code "the scan" 1
    local id sha
    id=$(quarantine_id_of 'd:\x\acad.lsp')
    sha=$(sha256_of "$SB/$QUARANTINE_UNIX/${id%.*}/${id##*.}.quarantined")
    cli KEEP "$id"
    expect_exit_code "KEEP ID" 0
    expect_equal "keep says what it put back and kept" \
        "restored $id	d:\\x\\acad.lsp|kept $sha	d:\\x\\acad.lsp" "$(tr -d '\r' <"$SB/q/out.bin" | paste -sd'|')"
    cli keep --remove "$sha" "$sha"
    expect_exit_code "keep --remove" 0
    expect_equal "keep --remove says what it took off the keep-list, once" "removed from the keep-list: $sha" \
        "$(tr -d '\r' <"$SB/q/out.bin")"
    cli keep --remove "$sha"
    expect_exit_code "keep --remove of a content that is no longer there" 0
    expect_equal "and says it was not there" "cadclean-cli: was not on the keep-list: $sha" "$(cli_errors | tr -d '\r')"
}
