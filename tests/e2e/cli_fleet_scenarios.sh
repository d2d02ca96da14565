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
        "2 ['id', 'run', 'path', 'size', 'sha256', 'removed', 'listed'] d:\\a\\acad.lsp" \
        "$(json_get "$SB/q/out.bin" 'str(len(r)) + " " + str(list(r[0].keys())) + " " + r[0]["path"]')"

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
