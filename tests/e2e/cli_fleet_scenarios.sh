# shellcheck shell=bash
# What an office with many PCs asks of the console program: a scan of named
# folders only, contents to keep, reports that say why, a machine-readable
# quarantine list, and old runs dropped. Sourced after tests/e2e/cli_scenarios.sh,
# whose helpers it uses.

# json_get FILE EXPRESSION: a Python expression over the parsed JSON `r`.
json_get() {
    python3 -c 'import json, sys; r = json.load(open(sys.argv[1], encoding="utf-8")); print(eval(sys.argv[2]))' "$1" "$2"
}

# file_fields REPORT PATH KEY...: the values of a file's entry in a report, on
# one line ("-" for a key it does not have).
file_fields() {
    python3 - "$@" <<'PY'
import json, sys
report, path, *keys = sys.argv[1:]
entry = next(f for f in json.load(open(report, encoding="utf-8"))["files"] if f["path"] == path)
print(" ".join(str(entry.get(k, "-")) for k in keys))
PY
}

sha256_of() { sha256sum "$1" | cut -d' ' -f1; }

# expect_same_file WHAT FILE FILE: byte for byte.
expect_same_file() {
    cmp -s "$2" "$3" && e2e_note "ok: $1" || e2e_fail "$1: $2 differs from $3"
}

# A scan of named folders walks them alone: nothing outside them is touched,
# the transcript and the counts cover only them, q: is walked when named, and a
# PATH that is no folder stops the scan before it starts.
scenario_cli_scan_paths() {
    DRIVE_LISTING_SKIP=$QUARANTINE_DRIVE_PATH
    put "$D/x/acad.lsp" "$D/x/sub/acad.fas" "$D/x/plan.dwg" "$D/x/sub/deeper/plan.dwg" "$D/y/acad.lsp" \
        "$D/z/acad.lsp" "$E/acad.lsp" "$SB/q/usb/acad.vlx"
    snapshot_drives
    cli scan 'd:\x' 'D:\z\' 'd:\x\sub' --json 'q:\paths.json'
    expect_exit_code "a scan of d:\\x and d:\\z" 1
    expect_removed 'd:\x\acad.lsp' 'd:\x\sub\acad.fas' 'd:\z\acad.lsp'
    expect_equal "the transcript names only what lies in the named folders, breadth-first across them" \
        $'病毒清除成功： d:\\x\\acad.lsp\n病毒清除成功： d:\\z\\acad.lsp\n病毒清除成功： d:\\x\\sub\\acad.fas' \
        "$(transcript_lines "$SB/q/out.bin" | grep '^病毒清除')"
    expect_equal "the report's paths and files counted (d:\\x\\sub, inside d:\\x, walked once)" \
        "['d:\\\\x\\\\', 'd:\\\\z\\\\'] 5" \
        "$(json_get "$SB/q/paths.json" 'str(r["paths"]) + " " + str(r["files_counted"])')"

    cli scan q:
    expect_exit_code "a scan of q:, named" 1
    [ -e "$SB/q/usb/acad.vlx" ] && e2e_fail "q:, named, was not walked"

    cli scan 'd:\no such folder'
    expect_exit_code "a PATH that is not a folder" 64
    expect_equal "its error is one line" "cadclean-cli: d:\\no such folder: it is not an existing folder or drive" \
        "$(cli_errors | head -1 | tr -d '\r')"
    [ -s "$SB/q/out.bin" ] && e2e_fail "a scan went ahead with a PATH that is not a folder"
    [ -e "$D/y/acad.lsp" ] || e2e_fail "d:\\y\\acad.lsp was removed"

    cli --version
    expect_exit_code "--version" 0
    expect_equal "--version" "cadclean-cli $(cat "$(dirname "$CLI_EXE")/version.txt")" "$(tr -d '\r' <"$SB/q/out.bin")"
}

# keep ID puts a file back and keeps its content from then on; --keep FILE keeps
# the contents it lists and nothing else; keep --remove lets a scan take it again.
scenario_cli_keep() {
    printf ';; our own start-up routine\r\n' >"$SB/q/routine.lsp"
    mkdir -p "$D/office" "$D/other" && cp "$SB/q/routine.lsp" "$D/office/acaddoc.lsp"
    put "$D/other/acaddoc.lsp"
    cli scan 'd:\office'
    expect_exit_code "the first scan" 1
    local id
    id=$(quarantine_id_of 'd:\office\acaddoc.lsp')
    cli keep "$id"
    expect_exit_code "keep $id" 0
    cmp -s "$SB/q/routine.lsp" "$D/office/acaddoc.lsp" && e2e_note "ok: keep put the file back" ||
        e2e_fail "keep did not put the file back"
    cli keep --list
    expect_equal "keep --list shows its content" "$(sha256_of "$SB/q/routine.lsp")  d:\\office\\acaddoc.lsp" \
        "$(tr -d '\r' <"$SB/q/out.bin" | iconv -f GBK -t UTF-8)"

    cli scan 'd:\office' --json 'q:\kept.json'
    expect_exit_code "a scan that finds only kept content" 0
    expect_equal "its transcript line" '按保留清单保留： d:\office\acaddoc.lsp' \
        "$(transcript_lines "$SB/q/out.bin" | grep '^按保留')"
    grep -q '全部文件扫描完毕！没有发现任何病毒现象！' <(transcript_lines "$SB/q/out.bin") ||
        e2e_fail "kept content counted as a find"
    expect_equal "the report says kept" "kept 0 1" \
        "$(json_get "$SB/q/kept.json" 'r["files"][0]["outcome"] + " " + str(r["counts"]["found"]) + " " + str(r["counts"]["kept"])')"
    [ -e "$D/office/acaddoc.lsp" ] || e2e_fail "kept content was removed"

    cli scan --report-only 'd:\office'
    expect_exit_code "report-only over kept content" 0
    expect_equal "report-only lists it as kept" '按保留清单保留： d:\office\acaddoc.lsp' \
        "$(transcript_lines "$SB/q/out.bin" | grep -E '^(按保留|发现病毒)')"

    # A keep-list others may change decides nothing.
    local keep_txt=$SB/prefix/drive_c/ProgramData/cadclean/keep.txt
    chmod 666 "$keep_txt"
    cli scan --report-only 'd:\office'
    expect_exit_code "report-only with a keep-list anyone may change" 1
    [[ "$(cli_errors)" == *"left the machine's keep-list"*"aside: it lets Everyone change it"* ]] &&
        e2e_note "ok: $(cli_errors)" || e2e_fail "$(cli_errors)"
    chmod 644 "$keep_txt"

    cli keep --remove "$(sha256_of "$SB/q/routine.lsp")"
    expect_exit_code "keep --remove" 0
    cli scan 'd:\office'
    expect_exit_code "a scan once the content is off the keep-list" 1
    [ -e "$D/office/acaddoc.lsp" ] && e2e_fail "content taken off the keep-list was kept"

    # --keep FILE: the listed content stays; the same name with other content goes.
    cp "$SB/q/routine.lsp" "$D/office/acaddoc.lsp"
    printf '# office standard\r\n%s  acaddoc.lsp\r\n' "$(sha256_of "$SB/q/routine.lsp")" >"$SB/q/office.txt"
    cli scan d: --keep 'q:\office.txt'
    expect_exit_code "a scan with --keep" 1
    [ -e "$D/office/acaddoc.lsp" ] || e2e_fail "--keep did not keep the listed content"
    [ -e "$D/other/acaddoc.lsp" ] && e2e_fail "--keep kept content it does not list"

    printf '%s\r\nnot a hash\r\n' "$(sha256_of "$SB/q/routine.lsp")" >"$SB/q/bad.txt"
    put "$D/other/acaddoc.lsp"
    cli scan --keep 'q:\bad.txt'
    expect_exit_code "a keep-list with a bad line" 64
    [[ "$(cli_errors)" == *'q:\bad.txt'*'line 2'* ]] && e2e_note "ok: $(cli_errors)" || e2e_fail "$(cli_errors)"
    [ -e "$D/other/acaddoc.lsp" ] || e2e_fail "a scan went ahead with a bad keep-list"
}

# Each file of the report says how big it was, its SHA-256 and, for a failure,
# why: read-only, held by a program, or no copy possible.
scenario_cli_report_fields() {
    put "$D/gone/acad.lsp" "$D/ro/acad.lsp" "$D/held/acad.lsp"
    chmod a-w "$D/ro/acad.lsp"
    keep_open hold 'd:\held\acad.lsp'
    local removed_sha ro_sha
    removed_sha=$(sha256_of "$D/gone/acad.lsp")
    ro_sha=$(sha256_of "$D/ro/acad.lsp")
    cli scan d: --json 'q:\fields.json'
    expect_exit_code "the scan" 2
    kill "$HOLDER"
    expect_equal "a removed file: size and SHA-256, no reason" "removed 17 $removed_sha - -" \
        "$(file_fields "$SB/q/fields.json" 'd:\gone\acad.lsp' outcome size sha256 reason error)"
    expect_equal "a read-only file: its reason and error" "failed 17 $ro_sha read-only 5" \
        "$(file_fields "$SB/q/fields.json" 'd:\ro\acad.lsp' outcome size sha256 reason error)"
    expect_equal "a held file: in use" "failed in-use 32" \
        "$(file_fields "$SB/q/fields.json" 'd:\held\acad.lsp' outcome reason error)"
    [[ "$(cli_errors)" == *'could not remove d:\ro\acad.lsp (read-only)'* &&
        "$(cli_errors)" == *'could not remove d:\held\acad.lsp (in-use)'* ]] &&
        e2e_note "ok: standard error names the reasons" || e2e_fail "$(cli_errors)"

    put "$D/sealed/acad.lsp"
    keep_open seal 'd:\sealed\acad.lsp'
    cli scan 'd:\sealed' --json 'q:\sealed.json'
    expect_exit_code "a file no copy can be made of" 2
    kill "$HOLDER" && wait "$HOLDER" 2>/dev/null
    # A program that lets the file be deleted but not read holds it: the console
    # program, which deletes only what it has read, leaves it as in use.
    expect_equal "it is in use, and its content could not be read" "failed in-use None None" \
        "$(file_fields "$SB/q/sealed.json" 'd:\sealed\acad.lsp' outcome reason size sha256)"
}

# list --json is an array a script reads; purge drops only the runs older than
# it is told, and says which.
scenario_cli_list_and_purge() {
    put "$D/a/acad.lsp" "$D/b/acad.fas"
    cli list
    expect_equal "list of an empty quarantine" "nothing in the quarantine" "$(tr -d '\r' <"$SB/q/out.bin")"
    cli scan d:
    expect_exit_code "the scan" 1
    cli list --json
    expect_exit_code "list --json" 0
    expect_equal "list --json: one object per file with its fields" \
        "2 ['id', 'run', 'path', 'size', 'sha256', 'removed', 'listed', 'kind'] d:\\a\\acad.lsp removed" \
        "$(json_get "$SB/q/out.bin" 'str(len(r)) + " " + str(list(r[0].keys())) + " " + r[0]["path"] + " " + r[0]["kind"]')"

    # A run as runs were made before they recorded their start: named by the
    # local time, aged by its folder (which under Wine is its last change).
    local run=$SB/$QUARANTINE_UNIX/$(run_folders | head -1)
    mv "$run" "$SB/$QUARANTINE_UNIX/20000101-000000"
    sed -i "s/\"id\":\"[0-9A-Za-z-]*\\./\"id\":\"20000101-000000./g" "$SB/$QUARANTINE_UNIX/20000101-000000/index.jsonl"
    rm "$SB/$QUARANTINE_UNIX/20000101-000000/started.txt"
    touch -d 2000-01-01 "$SB/$QUARANTINE_UNIX/20000101-000000"
    put "$D/c/acad.lsp"
    cli scan d:
    expect_exit_code "a second scan" 1
    cli purge --older-than 30
    expect_exit_code "purge --older-than 30" 0
    expect_equal "purge names the run it dropped" "dropped run 20000101-000000 (2 files)" \
        "$(tr -d '\r' <"$SB/q/out.bin")"
    expect_equal "only the recent run is left" 1 "$(run_folders | wc -l)"
    expect_equal "with its file" 'd:\c\acad.lsp' "$(quarantine_list | cut -f3)"
    cli purge --older-than 30
    expect_equal "a purge with nothing that old" "no quarantine run is that old" "$(tr -d '\r' <"$SB/q/out.bin")"
}

# cad_scan POLICY [OPTION...]: a scan of d: told what to do about a running
# AutoCAD, with its log and report in q:\POLICY.log and q:\POLICY.json.
cad_scan() {
    local policy=$1
    shift
    cli scan d: --if-cad-running "$policy" --log "q:\\$policy.log" --json "q:\\$policy.json" "$@"
}

# start_acad [ARG...]: the stand-in AutoCAD (dwgrun.exe named acad.exe), its
# wine64 pid in ACAD. Started a second time when the first is not up within
# 30 s: a program started just as the sandbox's Wine server winds down after
# the last one may never run.
start_acad() {
    local attempt
    [ -f "$SB/q/acad.exe" ] || cp "$STAND_IN_EXE" "$SB/q/acad.exe" || e2e_abort "no stand-in"
    for attempt in 1 2; do
        sandbox_start "$SB" "$SB/q/acad.exe" "$@" && ACAD=$SANDBOX_PID || e2e_abort "acad.exe did not start"
        probe process acad.exe 30 && return 0
        e2e_note "acad.exe is not up after 30 s (start $attempt)"
        end_stand_in "$ACAD"
    done
    e2e_abort "acad.exe is not up"
}

# end_stand_in PID: ends a program sandbox_start started. PID is the shell
# that waits for wine64; the program is its child.
end_stand_in() {
    local child
    for child in $(ps -o pid= --ppid "$1"); do
        kill -KILL "$child"
    done
    wait "$1" 2>/dev/null
}

# A running AutoCAD under each policy: skip touches nothing and says so (5);
# wait scans once AutoCAD has ended by itself, or gives up as skip does; end
# closes it, as the window program does.
scenario_cli_cad_policy() {
    put "$D/acad.lsp"
    start_acad
    local before
    before=$(manifest)
    cad_scan skip
    expect_exit_code "skip, AutoCAD running" 5
    expect_same_files "skip: every file of every drive as it was" "$before" "$(manifest)"
    process_ended "$ACAD" && e2e_fail "skip ended acad.exe" || e2e_note "ok: skip leaves acad.exe running"
    expect_output skip "$SB/q/out.bin" <<<$'您还有AutoCAD在运行...按管理员的设置，本次不扫描，以后再扫描...\n'
    expect_same_file "skip: the log file holds the transcript" "$SB/q/out.bin" "$SB/q/skip.log"
    expect_equal "skip: what the report says" \
        "5 skip 0 [{'name': 'acad.exe', 'outcome': 'left-running'}] [] 0 False" \
        "$(json_get "$SB/q/skip.json" '" ".join(str(x) for x in (r["exit_code"], r["cad_policy"], r["cad_waited_seconds"], r["processes"], r["files"], r["files_counted"], r["stopped"]))')"
    [[ "$(cli_errors)" == *"acad.exe is running and --if-cad-running is skip: nothing scanned, nothing changed"* ]] &&
        e2e_note "ok: standard error says so" || e2e_fail "standard error: $(cli_errors)"

    # A scan that only reports ends nothing, so skip does not hold it back.
    cli scan 'd:\' --report-only --if-cad-running skip --json 'q:\look.json'
    expect_exit_code "skip with --report-only, AutoCAD running" 1
    process_ended "$ACAD" && e2e_fail "a report-only scan ended acad.exe"
    expect_equal "report-only under skip: AutoCAD reported, the file found" "reported reported" \
        "$(json_get "$SB/q/look.json" 'r["processes"][0]["outcome"] + " " + r["files"][0]["outcome"]')"

    # AutoCAD still running when the wait runs out: as skip, after the wait.
    cad_scan wait --wait-minutes 1
    expect_exit_code "wait, AutoCAD running for longer" 5
    process_ended "$ACAD" && e2e_fail "wait ended acad.exe"
    expect_output wait-out "$SB/q/out.bin" <<<$'您还有AutoCAD在运行...按管理员的设置，等待AutoCAD退出后再扫描...\n您还有AutoCAD在运行...按管理员的设置，本次不扫描，以后再扫描...\n'
    local waited
    waited=$(json_get "$SB/q/wait.json" 'r["cad_waited_seconds"]')
    [ "$waited" -ge 59 ] && [ "$(json_get "$SB/q/wait.json" 'r["exit_code"]')" = 5 ] &&
        e2e_note "ok: the report says it waited $waited s" || e2e_fail "the report says it waited $waited s"
    [ -f "$D/acad.lsp" ] || e2e_fail "wait removed a file though AutoCAD never ended"
    end_stand_in "$ACAD"

    # AutoCAD closed by its user while the scan waits: the scan goes ahead.
    start_acad --for 4
    cad_scan wait --wait-minutes 1
    expect_exit_code "wait, AutoCAD ends by itself" 1
    wait_for_exit "$ACAD" 10 && expect_equal "acad.exe ended by itself, not by the scan (exit code 7)" 7 "$EXIT_STATUS" ||
        e2e_fail "acad.exe still runs"
    [ ! -e "$D/acad.lsp" ] && e2e_note "ok: the scan ran" || e2e_fail "d:\\acad.lsp is still there"
    expect_equal "wait: the transcript's first line" \
        '您还有AutoCAD在运行...按管理员的设置，等待AutoCAD退出后再扫描...' "$(transcript_lines "$SB/q/out.bin" | head -1)"
    expect_equal "wait: then a whole run, AutoCAD no longer running" "AutoCAD不在运行状态..." \
        "$(transcript_lines "$SB/q/out.bin" | grep '^AutoCAD')"
    waited=$(json_get "$SB/q/wait.json" 'r["cad_waited_seconds"]')
    [ "$waited" -ge 1 ] && [ "$waited" -le 30 ] && e2e_note "ok: the report says it waited $waited s" ||
        e2e_fail "the report says it waited $waited s"
    expect_equal "wait: the report's processes" "[{'name': 'acad.exe', 'outcome': 'not-running'}, {'name': 'dwgrun.exe', 'outcome': 'not-running'}]" \
        "$(json_get "$SB/q/wait.json" 'r["processes"]')"

    # end, the default: as the window program does.
    put "$D/acad.lsp"
    start_acad
    cad_scan end
    expect_exit_code "end, AutoCAD running" 1
    wait_for_exit "$ACAD" 10 && expect_equal "end: acad.exe ended by the scan (exit code 0)" 0 "$EXIT_STATUS" ||
        e2e_fail "end left acad.exe running"
    expect_equal "end: the transcript's sweep" $'您还有AutoCAD在运行...程序将自动帮您退出...\n终止CAD进程成功...' \
        "$(transcript_lines "$SB/q/out.bin" | grep -E '^(您还有|终止)')"
    expect_equal "end: the report" "end [{'name': 'acad.exe', 'outcome': 'ended'}, {'name': 'dwgrun.exe', 'outcome': 'not-running'}]" \
        "$(json_get "$SB/q/end.json" 'r["cad_policy"] + " " + str(r["processes"])')"
}

# One settings file, saved by whatever editor: UTF-8 with and without its mark,
# UTF-16 either way round and GBK each give the same Chinese report folder,
# where the scan leaves its report. A settings file with a line the program
# cannot read stops the scan before anything is read or written.
scenario_cli_fleet_settings() {
    put "$D/acad.lsp"
    python3 - "$SB/q" <<'PY'
import sys
text = "; 本办公室的设置\r\nmode = report-only\r\nreport-folder = r:\\报告\\cadclean\r\nif-cad-running = end\r\n"
for name, data in {
    "utf8": text.encode("utf-8"),
    "utf8-bom": b"\xef\xbb\xbf" + text.encode("utf-8"),
    "utf16le": b"\xff\xfe" + text.encode("utf-16-le"),
    "utf16be": b"\xfe\xff" + text.encode("utf-16-be"),
    "gbk": text.encode("gbk"),
}.items():
    open(f"{sys.argv[1]}/{name}.ini", "wb").write(data)
PY
    local encoding folders=""
    for encoding in utf8 utf8-bom utf16le utf16be gbk; do
        cli scan --settings "q:\\$encoding.ini" --print-setting report-folder
        expect_exit_code "--print-setting report-folder, settings in $encoding" 0
        folders+="$encoding $(iconv -f GBK -t UTF-8 <"$SB/q/out.bin" | tr -d '\r')"$'\n'
    done
    expect_equal "each encoding gives the same report folder" \
        "$(printf '%s r:\\报告\\cadclean\n' utf8 utf8-bom utf16le utf16be gbk)" "${folders%$'\n'}"

    mkdir -p "$SB/reports/报告/cadclean" && sandbox_map_drive "$SB" r "$SB/reports" || e2e_abort "cannot map r:"
    local name
    name=$(sandbox_run "$SB" "$SB/prefix/drive_c/windows/system32/cmd.exe" /d /c 'echo %COMPUTERNAME%' | tr -d '\r')
    cli scan d: --settings 'q:\gbk.ini'
    expect_exit_code "a scan under the GBK settings (report-only, a find)" 1
    [ -f "$D/acad.lsp" ] && e2e_note "ok: mode = report-only removed nothing" || e2e_fail "mode = report-only removed a file"
    expect_equal "its report, in the Chinese report folder" "report-only end" \
        "$(json_get "$SB/reports/报告/cadclean/$name.json" 'r["mode"] + " " + r["cad_policy"]')"

    printf 'mode = clean\r\n' >"$SB/q/clean.ini"
    cli scan --settings 'q:\clean.ini' --report-only --if-cad-running wait --print-setting mode
    expect_equal "--report-only wins over mode = clean" "report-only" "$(tr -d '\r' <"$SB/q/out.bin")"
    cli scan --settings 'q:\clean.ini' --print-setting if-cad-running
    expect_equal "a settings file without if-cad-running: skip" "skip" "$(tr -d '\r' <"$SB/q/out.bin")"

    printf 'mode = clean\r\ncolour = red\r\n' >"$SB/q/bad.ini"
    local before
    before=$(manifest)
    cli scan d: --settings 'q:\bad.ini' --json 'q:\bad.json'
    expect_exit_code "a settings file with a line it cannot read" 64
    expect_equal "its error names the file and the line" \
        'cadclean-cli: the settings file q:\bad.ini, line 2: there is no setting "colour"; nothing scanned' \
        "$(cli_errors | tr -d '\r')"
    expect_same_files "nothing scanned or written" "$before" "$(manifest)"
    [ ! -e "$SB/q/bad.json" ] && [ ! -s "$SB/q/out.bin" ] && e2e_note "ok: no report, no transcript" ||
        e2e_fail "a scan went ahead with a settings file it cannot read"
}

# A keep-list the program cannot read costs nobody a file it lists: the scan
# only reports, lists everything, names the file and line on standard error and
# in the report, and exits 64. So does a keep-list that is not there.
scenario_cli_keep_list_unreadable() {
    put "$D/office/acaddoc.lsp" "$D/other/acad.lsp"
    printf '%s  acaddoc.lsp\r\nCertUtil: -hashfile command FAILED: 0x80070002 (WIN32: 2 ERROR_FILE_NOT_FOUND)\r\n' \
        "$(sha256_of "$D/office/acaddoc.lsp")" >"$SB/q/keep.txt"
    local before
    before=$(manifest)
    cli scan d: --keep 'q:\keep.txt' --json 'q:\report.json'
    expect_exit_code "a keep-list with a line it cannot read" 64
    expect_same_files "every file of every drive as it was" "$before" "$(manifest)"
    expect_equal "the transcript lists both, as a report-only run" \
        $'本次仅报告：不结束任何进程，不删除任何文件...\n发现病毒文件： d:\\office\\acaddoc.lsp\n发现病毒文件： d:\\other\\acad.lsp' \
        "$(transcript_lines "$SB/q/out.bin" | grep -E '^(本次仅报告|发现病毒文件)')"
    expect_equal "standard error names the file and the line" \
        'cadclean-cli: the keep-list q:\keep.txt has a line that is not a SHA-256: line 2; this scan only reports' \
        "$(cli_errors | tr -d '\r')"
    expect_equal "the report: report-only, the keep-list's error, exit code 64" \
        "report-only {'file': 'q:\\\\keep.txt', 'line': 2} 64 2" \
        "$(json_get "$SB/q/report.json" 'r["mode"] + " " + str(r["keep_list_error"]) + " " + str(r["exit_code"]) + " " + str(r["counts"]["reported"])')"

    cli scan d: --keep 'q:\missing.txt' --json 'q:\report.json'
    expect_exit_code "a keep-list that is not there" 64
    expect_same_files "every file of every drive as it was" "$before" "$(manifest)"
    expect_equal "the report names it, with no line" "report-only {'file': 'q:\\\\missing.txt', 'line': None}" \
        "$(json_get "$SB/q/report.json" 'r["mode"] + " " + str(r["keep_list_error"])')"
}
