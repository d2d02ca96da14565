# shellcheck shell=bash
# The quarantine tried as an attacker and a fault injector would, each case once
# a way to lose a user's file from both its place and the quarantine. Three
# rules hold them off: which path is which file is the file system's to say
# (identities, not text); a taken file is opened once, and what is hashed,
# copied, judged and deleted is that one handle's file; no copy is deleted that
# nothing accounts for. Sourced after tests/e2e/quarantine_scenarios.sh and
# tests/e2e/cli_fleet_scenarios.sh, whose helpers it uses.

# The only run folder's Unix path.
the_run() { echo "$SB/$QUARANTINE_UNIX/$(run_folders | head -1)"; }

# expect_refused WHAT ARG...: a scan that must be refused with 64 before it
# writes anything.
expect_refused() {
    local what=$1
    shift
    cli "$@"
    expect_exit_code "$what" 64
    [[ "$(cli_errors)" == *refused* || "$(cli_errors)" == *"cannot take"* ]] && e2e_note "ok: $(cli_errors | head -1)" ||
        e2e_fail "$what: $(cli_errors | head -3)"
}

# Outputs that reach the quarantine through another name of its path: the
# "\\?\" and "\\.\" forms, another drive letter for the same folder, and a link
# on the way into a run's folder. Every one is refused before anything is
# written, the run stays whole, and restore --all gives every byte back.
scenario_cli_output_aliases() {
    put "$D/a/acad.lsp" "$D/b/acaddoc.lsp" "$D/usb/plan.dwg"
    local before run index copy
    before=$(manifest --skip "$QUARANTINE_UNIX")
    cli scan 'd:\a' 'd:\b'
    expect_exit_code "the scan that fills a run" 1
    run=$(run_folders | head -1)
    index=$(the_run)/index.jsonl
    copy=$(the_run)/1.quarantined
    local index_before copy_before
    index_before=$(sha256_of "$index")
    copy_before=$(sha256_of "$copy")
    sandbox_map_drive "$SB" y "$SB/prefix/drive_c" || e2e_abort "cannot map y:"
    mkdir -p "$D/links" && ln -s "$(the_run)" "$D/links/run" || e2e_abort "cannot make the link"
    expect_refused "--json at the index through \\\\?\\" scan --report-only 'd:\usb' \
        --json "\\\\?\\C:\\ProgramData\\cadclean\\quarantine\\$run\\index.jsonl"
    expect_refused "--json at the index through \\\\.\\" scan --report-only 'd:\usb' \
        --json "\\\\.\\C:\\ProgramData\\cadclean\\quarantine\\$run\\index.jsonl"
    expect_refused "--log at a copy through a second drive letter" scan --report-only 'd:\usb' \
        --log "y:\\ProgramData\\cadclean\\quarantine\\$run\\1.quarantined"
    expect_refused "--json in a run's folder through a link on the way" scan --report-only 'd:\usb' \
        --json 'd:\links\run\report.json'
    expect_equal "the index is untouched" "$index_before" "$(sha256_of "$index")"
    expect_equal "the copy is untouched" "$copy_before" "$(sha256_of "$copy")"
    rm -f "$D/links/run"
    cli restore --all
    expect_exit_code "restore --all" 0
    expect_same_files "every file where it was, with its bytes" "$before" "$(manifest --skip "$QUARANTINE_UNIX")"
    expect_no_run_left "after the refused outputs"
}

# replace_line FILE N TEXT: line N of FILE becomes TEXT (no line break added
# after a last line that had none).
replace_line() {
    python3 - "$@" <<'PY'
import sys
path, number, text = sys.argv[1], int(sys.argv[2]), sys.argv[3]
lines = open(path, "rb").read().split(b"\n")
lines[number - 1] = text.encode()
open(path, "wb").write(b"\n".join(lines))
PY
}

# A damaged line costs no copy: one in the middle (edited by hand) and the last
# (torn), then a restore of another id. Both copies stay, unlisted, restore and
# list say so with 2, and restore ID --to PATH puts each back byte for byte.
scenario_cli_damaged_lines() {
    mkdir -p "$D/a" "$D/b" "$D/c"
    printf 'first\r\n' >"$D/a/acad.lsp"
    printf 'second, edited away\r\n' >"$D/b/acad.lsp"
    printf 'third, torn away\r\n' >"$D/c/acad.lsp"
    local b_sha c_sha run index
    b_sha=$(sha256_of "$D/b/acad.lsp")
    c_sha=$(sha256_of "$D/c/acad.lsp")
    cli scan 'd:\a' 'd:\b' 'd:\c'
    expect_exit_code "the scan" 1
    run=$(run_folders | head -1)
    index=$(the_run)/index.jsonl
    replace_line "$index" 2 'this line was edited by hand'
    truncate -s -40 "$index"
    cli restore "$run.1"
    expect_exit_code "a restore of the first, beside two damaged lines" 2
    expect_equal "the first is back" "first" "$(tr -d '\r' <"$D/a/acad.lsp")"
    expect_equal "both other copies stay" "2.quarantined 3.quarantined" \
        "$(cd "$(the_run)" && ls ./*.quarantined | sed 's|^\./||' | tr '\n' ' ' | sed 's/ $//')"
    cli list
    expect_exit_code "list" 2
    expect_equal "list shows both as unlisted, with size and SHA-256" \
        "$run.2	$run	21	$b_sha
$run.3	$run	18	$c_sha" "$(tr -d '\r' <"$SB/q/out.bin" | sed -n '/^unlisted/,$p' | tail -n +3)"
    cli restore "$run.2" --to 'd:\recovered\b.lsp'
    expect_exit_code "restore --to into a folder that is not there" 2
    mkdir -p "$D/recovered"
    cli restore "$run.2" --to 'd:\recovered\b.lsp'
    expect_exit_code "restore of the unlisted second --to a place" 0
    cli restore "$run.3" --to 'd:\recovered\acad.lsp'
    expect_exit_code "restore of the unlisted third --to a place" 0
    expect_equal "the second, byte for byte" "$b_sha" "$(sha256_of "$D/recovered/b.lsp")"
    expect_equal "the third, byte for byte" "$c_sha" "$(sha256_of "$D/recovered/acad.lsp")"
    expect_no_run_left "after both came back"
}

# A scan killed right after each step of taking a file: the copy written, the
# copy listed, the copy named, the original deleted. Nothing is ever listed as
# unlisted beside an untouched original, and restore --all gives every file
# back.
scenario_cli_crash_steps() {
    local step before
    for step in copied listed named removed; do
        rm -rf "${D:?}"/* "$SB/$QUARANTINE_UNIX"
        put "$D/a/acad.lsp" "$D/b/acad.fas"
        before=$(manifest --skip "$QUARANTINE_UNIX")
        CADCLEAN_CRASH_AT=$step cli scan d:
        expect_exit_code "killed once $step" 99
        cli list
        expect_exit_code "list after a kill once $step" 0
        [[ "$(tr -d '\r' <"$SB/q/out.bin")" == *unlisted* ]] && e2e_fail "killed once $step: a copy is unlisted"
        if [ "$step" = removed ]; then
            [ -e "$D/a/acad.lsp" ] && e2e_fail "killed once removed: the first file is still there"
        else
            expect_equal "killed once $step: the original is untouched" "fixture acad.lsp" "$(cat "$D/a/acad.lsp")"
        fi
        cli restore --all
        expect_exit_code "killed once $step: restore --all" 0
        expect_same_files "killed once $step: every file where it was" "$before" \
            "$(manifest --skip "$QUARANTINE_UNIX")"
        expect_no_run_left "killed once $step"
    done
}

# A symbolic link named acad.lsp that leads to a user's file is never followed:
# the link is a failure with its reason, and the user's file is untouched.
scenario_cli_link_target() {
    mkdir -p "$D/x" "$D/docs"
    printf 'my own notes\r\n' >"$D/docs/notes.txt"
    ln -s ../docs/notes.txt "$D/x/acad.lsp"
    put "$D/x/acaddoc.lsp"
    cli scan 'd:\x' --json 'q:\link.json'
    expect_exit_code "a scan that meets a link" 2
    expect_equal "the user's file is untouched" "my own notes" "$(tr -d '\r' <"$D/docs/notes.txt")"
    [ -L "$D/x/acad.lsp" ] && e2e_note "ok: the link is left in place" || e2e_fail "the link is gone"
    [ -e "$D/x/acaddoc.lsp" ] && e2e_fail "the plain target beside it was not removed"
    expect_equal "the report names the link and why" "failed link" \
        "$(file_fields "$SB/q/link.json" 'd:\x\acad.lsp' outcome reason)"
    [[ "$(cli_errors)" == *'could not remove d:\x\acad.lsp (link)'* ]] && e2e_note "ok: $(cli_errors | head -1)" ||
        e2e_fail "$(cli_errors)"
    expect_equal "the quarantine holds only the plain target" 'd:\x\acaddoc.lsp' "$(quarantine_list | cut -f3)"
}

# copy_sha ID: the SHA-256 of the quarantine's copy with that id.
copy_sha() { sha256_of "$(the_run_of "$1")/${1##*.}.quarantined"; }
the_run_of() { echo "$SB/$QUARANTINE_UNIX/${1%.*}"; }

# A target that changes while it is taken. Rewritten in place by a program that
# holds it open for writing: left in place as in use. Swapped by rename with a
# kept version: whatever a scan takes is one whole version, and a removed file's
# report hash is its copy's, never the kept version's.
scenario_cli_changing_target() {
    mkdir -p "$D/big"
    head -c $((16 * 1024 * 1024)) /dev/zero | tr '\0' 'A' >"$D/big/acad.fas"
    sandbox_start "$SB" "$SB/q/e2e_probe.exe" rewrite 'd:\big\acad.fas' 600 && HOLDER=$SANDBOX_PID ||
        e2e_abort "cannot rewrite the target"
    wait_until 30 rewritten_once || e2e_abort "the target is never rewritten"
    cli scan 'd:\big' --json 'q:\big.json'
    kill "$HOLDER" 2>/dev/null
    wait "$HOLDER" 2>/dev/null
    expect_exit_code "a target a program rewrites in place" 2
    expect_equal "it is left in place as in use" "failed in-use" \
        "$(file_fields "$SB/q/big.json" 'd:\big\acad.fas' outcome reason)"
    [ -e "$D/big/acad.fas" ] || e2e_fail "the rewritten target is gone"
    expect_equal "no copy of it was kept" "" "$(quarantine_list)"

    local kept worm n=0 outcome sha id removed=0 reached=0
    mkdir -p "$D/swap"
    printf 'the office routine\r\n' >"$SB/q/routine.lsp"
    printf 'the worm\r\n' >"$SB/q/worm.lsp"
    kept=$(sha256_of "$SB/q/routine.lsp")
    worm=$(sha256_of "$SB/q/worm.lsp")
    printf '%s\n' "$kept" >"$SB/q/keep.txt"
    # Ten rounds, and more until one reached the keep or the remove path: a
    # round whose scan met the name between two renames tests neither.
    while [ $n -lt 10 ] || { [ $reached = 0 ] && [ $n -lt 40 ]; }; do
        n=$((n + 1))
        rm -f "$D"/swap/*
        cp "$SB/q/routine.lsp" "$D/swap/acaddoc.lsp" && cp "$SB/q/worm.lsp" "$D/swap/other.txt"
        sandbox_start "$SB" "$SB/q/e2e_probe.exe" swap 'd:\swap\acaddoc.lsp' 'd:\swap\other.txt' 4 \
            >/dev/null && HOLDER=$SANDBOX_PID || e2e_abort "cannot swap"
        sleep 0.5
        cli scan 'd:\swap' --keep 'q:\keep.txt' --json "q:\\swap$n.json"
        wait "$HOLDER" 2>/dev/null
        read -r outcome sha id < <(json_file_fields "$SB/q/swap$n.json" 'd:\swap\acaddoc.lsp' outcome sha256 quarantine_id)
        case "$outcome" in
        kept)
            reached=$((reached + 1))
            [ "$sha" = "$kept" ] || e2e_fail "scan $n kept other bytes than the kept version's"
            ;;
        removed)
            reached=$((reached + 1))
            removed=$((removed + 1))
            [ "$sha" = "$worm" ] || e2e_fail "scan $n removed a file whose report hash is not the other version's"
            [ "$(copy_sha "$id")" = "$sha" ] || e2e_fail "scan $n: the copy is not the bytes the report names"
            ;;
        failed) ;;  # held by the renamer as the scan opened it, or gone between two renames: left alone
        -) ;;       # the name was between two renames as the walk looked
        *) e2e_fail "scan $n: $outcome" ;;
        esac
        grep -qs '^the office routine' "$D"/swap/* || e2e_fail "scan $n: the kept version is gone from its folder"
    done
    [ $reached -gt 0 ] || e2e_fail "none of $n scans reached the keep or the remove path"
    e2e_note "ok: $n scans of a target swapped by rename, $reached of them kept or removed it, $removed removed the other version"
}

rewritten_once() { [ "$(head -c 1 "$D/big/acad.fas")" = B ]; }

# json_file_fields REPORT PATH KEY...: as file_fields, or "-" when the report
# names no such file.
json_file_fields() {
    python3 - "$@" <<'PY'
import json, sys
report, path, *keys = sys.argv[1:]
entries = [f for f in json.load(open(report, encoding="utf-8"))["files"] if f["path"] == path]
print(" ".join(str(entries[0].get(k, "-")) for k in keys) if entries else "-")
PY
}

# A drive that goes while the scan runs: named on standard error and in the
# report, exit code 4, never reported clean; its targets untouched.
scenario_cli_drive_gone() {
    mkdir -p "$SB/h" "$SB/g"
    head -c $((256 * 1024 * 1024)) /dev/zero >"$SB/h/acad.fas"
    put "$SB/g/acad.lsp" "$SB/g/sub/acad.lsp" "$SB/g/sub/acaddoc.lsp"
    sandbox_map_drive "$SB" h "$SB/h" && sandbox_map_drive "$SB" g "$SB/g" || e2e_abort "cannot map h: and g:"
    local scan
    sandbox_start "$SB" "$CLI_EXE" scan 'h:\' 'g:\' --json 'q:\gone.json' >"$SB/q/out.bin" 2>"$SB/q/err.txt" &&
        scan=$SANDBOX_PID || e2e_abort "the scan did not start"
    wait_until 60 partial_copy_there || e2e_abort "the big copy was never under way"
    rm "$SB/prefix/dosdevices/g:"
    wait_for_exit "$scan" 120 || e2e_abort "the scan did not end"
    expect_equal "the scan's exit code" 4 "$EXIT_STATUS"
    expect_equal "not_walked names g:" "g:\\" "$(json_get "$SB/q/gone.json" 'r["not_walked"][0]["path"]')"
    expect_equal "the report's exit code" 4 "$(json_get "$SB/q/gone.json" 'r["exit_code"]')"
    [[ "$(cli_errors)" == *'did not walk g:\'* ]] && e2e_note "ok: $(cli_errors | head -1)" || e2e_fail "$(cli_errors)"
    expect_equal "g:'s three targets are still there" 3 "$(find "$SB/g" -name 'acad*.lsp' | wc -l)"
    if [ -e "$SB/h/acad.fas" ]; then e2e_fail "h:'s target was not removed"; fi
}

partial_copy_there() { [ -n "$(find "$SB/$QUARANTINE_UNIX" -name '*.partial' 2>/dev/null)" ]; }

# Outputs that would overwrite a file the command reads, and inputs that are
# devices: refused with 64, every file untouched. A keep-list a scan is handed
# is never removed, not even when it bears a name the scan removes.
scenario_cli_outputs_on_inputs() {
    put "$D/x/acad.lsp"
    local keep_list=$SB/prefix/drive_c/ProgramData/cadclean/keep.txt
    mkdir -p "$(dirname "$keep_list")" && printf '# kept\n' >"$keep_list"
    local keep_before
    keep_before=$(sha256_of "$keep_list")
    expect_refused "--log at the machine's keep-list" scan --report-only 'd:\x' \
        --log 'C:\ProgramData\cadclean\keep.txt'
    expect_equal "the machine's keep-list is untouched" "$keep_before" "$(sha256_of "$keep_list")"
    printf '%s\n' "$(sha256_of "$D/x/acad.lsp")" >"$SB/q/k.txt"
    expect_refused "--json at a --keep list" scan --keep 'q:\k.txt' --json 'q:\k.txt' 'd:\x'
    expect_refused "--json at a --keep list through \\\\?\\" scan --keep 'q:\k.txt' --json '\\?\q:\K.TXT' 'd:\x'
    [ -e "$D/x/acad.lsp" ] || e2e_fail "a refused scan removed a file"
    sandbox_map_drive "$SB" y "$D" || e2e_abort "cannot map y:"
    mkdir -p "$D/rep" && cli scan --report-only 'd:\x' --json 'd:\rep\a.json'
    local report_before
    report_before=$(sha256_of "$D/rep/a.json")
    expect_refused "summary --csv at a report it reads, through \\\\?\\" summary 'd:\rep' --csv '\\?\d:\rep\A.JSON'
    expect_refused "summary --html at a report it reads, through a second letter" summary 'd:\rep' --html 'y:\rep\a.json'
    expect_equal "the report read is untouched" "$report_before" "$(sha256_of "$D/rep/a.json")"
    expect_refused "--keep NUL" scan --keep NUL 'd:\x'
    mkdir -p "$SB/q/kl"
    expect_refused "--keep a device's name in a folder" scan --keep 'q:\kl\aux.txt' 'd:\x'
    expect_refused "--json NUL" scan --json NUL 'd:\x'
    expect_refused "--log COM1" scan --log 'q:\COM1' 'd:\x'
    [ -e "$D/x/acad.lsp" ] || e2e_fail "a refused scan removed a file"

    # The keep-list itself bears a target's name and lies in the scanned folder.
    mkdir -p "$D/lists"
    printf '# the office list\r\n' >"$D/lists/acad.ini"
    cli scan 'd:\lists' --keep 'd:\lists\acad.ini' --json 'q:\lists.json'
    expect_exit_code "a scan handed a keep-list in its own path" 0
    expect_equal "the keep-list is kept, and why" "kept read-by-this-scan" \
        "$(file_fields "$SB/q/lists.json" 'd:\lists\acad.ini' outcome reason)"
    [ -e "$D/lists/acad.ini" ] || e2e_fail "the scan removed the keep-list it was handed"
    expect_refused "audit --json in the quarantine" audit --json 'C:\ProgramData\cadclean\quarantine\audit.json'
}

# A scan of a "\\?\" path and of a share records plain paths, which restore
# takes: both are removed and put back.
scenario_cli_plain_forms() {
    put "$D/p3/acad.lsp" "$SB/srv/drawings/项目/acaddoc.lsp"
    sandbox_map_share "$SB" fileserver drawings "$SB/srv/drawings" || e2e_abort "cannot map the share"
    cli scan '\\?\d:\p3' '\\fileserver\drawings' --json 'q:\forms.json'
    expect_exit_code "a scan of \\\\?\\d:\\p3 and \\\\fileserver\\drawings" 1
    expect_equal "the report's paths are plain" "['d:\\\\p3\\\\', '\\\\\\\\fileserver\\\\drawings\\\\']" \
        "$(json_get "$SB/q/forms.json" 'str(r["paths"])')"
    [ -e "$D/p3/acad.lsp" ] || [ -e "$SB/srv/drawings/项目/acaddoc.lsp" ] && e2e_fail "a target was not removed"
    cli restore --all
    expect_exit_code "restore --all" 0
    expect_equal "the drive's file is back" "fixture acad.lsp" "$(cat "$D/p3/acad.lsp" 2>&1)"
    expect_equal "the share's file is back" "fixture acaddoc.lsp" "$(cat "$SB/srv/drawings/项目/acaddoc.lsp" 2>&1)"
}

# Ids are never given twice on one machine: scan, restore (which removes the
# emptied run) and scan again at once give other ids. A run's age is counted in
# UTC from the start it recorded: one made under one time zone is not a day old
# under another.
scenario_cli_run_names() {
    put "$D/x/acad.lsp"
    cli scan 'd:\x'
    local first second
    first=$(quarantine_id_of 'd:\x\acad.lsp')
    cli restore --all
    cli scan 'd:\x'
    second=$(quarantine_id_of 'd:\x\acad.lsp')
    [ -n "$first" ] && [ "$first" != "$second" ] && e2e_note "ok: two runs, two ids: $first, $second" ||
        e2e_fail "two runs gave the id $first twice"
    cli restore --all
    TZ=Asia/Shanghai cli scan 'd:\x'
    expect_exit_code "a scan made at UTC+8" 1
    TZ=America/Los_Angeles cli purge --older-than 1
    expect_exit_code "purge --older-than 1 at UTC-8" 0
    expect_equal "the run of seconds ago stays" "no quarantine run is that old" "$(tr -d '\r' <"$SB/q/out.bin")"
    expect_equal "its file is still in the quarantine" 'd:\x\acad.lsp' "$(quarantine_list | cut -f3)"
}
