# shellcheck shell=bash
# The fleet's Group Policy recipe (fleet/), run as it ships under Wine's own
# cmd.exe in the scenario's sealed sandbox: s: stands in for the IT share that
# holds the release's IT folder (\\fileserver\it$\cadclean) and r:\cadclean for
# the report share. Run by scripts/test-e2e.sh after e2e_setup (tests/e2e/lib.sh),
# with scenarios.sh and cli_scenarios.sh.
#
# What Wine cannot show: its Task Scheduler keeps a task's settings but drops
# its trigger, principal and action, and runs no task at start-up; nor can it
# run a 32-bit program here. So the scenarios check the task's definition as
# the file gives it, run its action themselves, and put a stand-in that writes
# no report in the 32-bit program's place: a wrong choice of program leaves the
# share without a report.

FLEET_TASK=prefix/drive_c/windows/system32/tasks/cadclean
FLEET_INSTALLED=prefix/drive_c/Program\ Files/cadclean

# The IT share as the release's IT folder fills it: the recipes as Git checks
# them out (CRLF), the 64-bit console program in x64\, and e2e_probe in the
# 32-bit program's place; without keep.txt unless KEEP_LIST names a file to put
# there. r:\cadclean, the report share, is empty.
fleet_shares() {
    mkdir -p "$SB/it/x64" "$SB/reports/cadclean" || e2e_abort "cannot make the shares"
    cp "$E2E_REPO"/fleet/* "$SB/it/" && rm "$SB/it/keep.txt" &&
        cp "$CLI_EXE" "$SB/it/x64/cadclean-cli.exe" && cp "$PROBE_EXE" "$SB/it/cadclean-cli.exe" ||
        e2e_abort "cannot fill the IT share"
    [ -z "${KEEP_LIST:-}" ] || cp "$KEEP_LIST" "$SB/it/keep.txt" || e2e_abort "cannot put keep.txt on the share"
    sandbox_map_drive "$SB" s "$SB/it" && sandbox_map_drive "$SB" r "$SB/reports" || e2e_abort "cannot map s: and r:"
}

# wine_cmd COMMAND...: Wine's own cmd.exe /d /c COMMAND in the sandbox; its
# standard output in q:\cmd.out, its exit code in CMD_STATUS.
wine_cmd() {
    sandbox_run "$SB" "$SB/prefix/drive_c/windows/system32/cmd.exe" /d /c "$@" >"$SB/q/cmd.out" 2>"$SB/q/cmd.err"
    CMD_STATUS=$?
}

# The start-up script, run from the IT share as Group Policy runs it (by its
# network path), with the share's place given as its environment may give it.
run_startup_script() {
    CADCLEAN_SHARE='s:' wine_cmd 's:\cadclean-startup.cmd'
}

# The task's definition as cadclean-task.xml gives it, one fact a line.
task_definition() {
    python3 - "$SB/it/cadclean-task.xml" <<'PY'
import sys
import xml.etree.ElementTree as tree
ns = {"t": "http://schemas.microsoft.com/windows/2004/02/mit/task"}
task = tree.parse(sys.argv[1]).getroot()
def text(path):
    return task.findtext(path, default="(none)", namespaces=ns)
print("triggers", " ".join(child.tag.split("}")[1] for child in task.find("t:Triggers", ns)))
print("delay", text("t:Triggers/t:BootTrigger/t:Delay"))
print("user", text("t:Principals/t:Principal/t:UserId"), text("t:Principals/t:Principal/t:RunLevel"))
print("on battery", text("t:Settings/t:DisallowStartIfOnBatteries"), text("t:Settings/t:StopIfGoingOnBatteries"))
print("limit", text("t:Settings/t:ExecutionTimeLimit"))
print("command", text("t:Actions/t:Exec/t:Command"))
print("arguments", text("t:Actions/t:Exec/t:Arguments"))
PY
}

# The scan script the task's action runs: its path in the action's arguments,
# with %ProgramFiles% as Wine's cmd.exe expands it.
task_script() {
    local arguments program_files
    arguments=$(task_definition | sed -n 's/^arguments //p')
    wine_cmd 'echo %ProgramFiles%' && program_files=$(tr -d '\r' <"$SB/q/cmd.out")
    arguments=${arguments#'/d /c "'}
    arguments=${arguments%'"'}
    printf '%s\n' "${arguments//%ProgramFiles%/$program_files}"
}

computer_name() {
    wine_cmd 'echo %COMPUTERNAME%' && tr -d '\r' <"$SB/q/cmd.out"
}

# The first line the scan script writes: the program it runs and its options.
program_run() { head -n 1 "$SB/q/cmd.out" | tr -d "\r" | sed "s/ *$//"; }

# The start-up script installs the programs and registers the task; the task's
# action scans with the 64-bit program and leaves the computer's log and report
# on the share: the log is the whole transcript, the report says what it says,
# and the files gone are the files it reports removed.
scenario_fleet_gpo() {
    plant_infection_on_two_drives
    fleet_shares
    run_startup_script
    expect_equal "cadclean-startup.cmd: exit code" 0 "$CMD_STATUS"
    local file
    for file in cadclean-scan.cmd cadclean-cli.exe x64/cadclean-cli.exe; do
        cmp -s "$SB/it/$file" "$SB/$FLEET_INSTALLED/$file" && e2e_note "ok: installed $file" ||
            e2e_fail "$file is not installed in %ProgramFiles%\\cadclean as the share holds it"
    done
    [ ! -e "$SB/$FLEET_INSTALLED/keep.txt" ] && e2e_note "ok: no keep-list on the share, none installed" ||
        e2e_fail "a keep-list is installed that the share does not hold"
    # Wine keeps the settings of the definition it was given, and nothing else.
    if grep -q '<ExecutionTimeLimit>PT12H</ExecutionTimeLimit>' "$SB/$FLEET_TASK" 2>/dev/null &&
        grep -q '<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>' "$SB/$FLEET_TASK"; then
        e2e_note "ok: the task cadclean is registered from cadclean-task.xml"
    else
        e2e_fail "no task cadclean with the settings of cadclean-task.xml"
    fi
    expect_equal "the task's definition" "$(
        cat <<'EOF'
triggers BootTrigger
delay PT10M
user S-1-5-18 HighestAvailable
on battery false false
limit PT12H
command %SystemRoot%\System32\cmd.exe
arguments /d /c "%ProgramFiles%\cadclean\cadclean-scan.cmd"
EOF
    )" "$(task_definition)"

    local script name
    script=$(task_script)
    name=$(computer_name)
    [ -n "$name" ] || e2e_abort "no computer name"
    DRIVE_LISTING_SKIP=$QUARANTINE_DRIVE_PATH
    snapshot_drives
    CADCLEAN_REPORTS='r:\cadclean' wine_cmd "$script"
    expect_equal "the task's scan: exit code (read-only targets are left)" 2 "$CMD_STATUS"
    expect_equal "the scan script runs the 64-bit program, with no keep-list" \
        'cadclean-scan: "C:\Program Files\cadclean\x64\cadclean-cli.exe" scan' "$(program_run)"
    expect_equal "what the scan leaves on the report share" "$name.json"$'\n'"$name.log" \
        "$(cd "$SB/reports/cadclean" && ls)"
    expect_output log "$SB/reports/cadclean/$name.log" < <(infection_on_two_drives_transcript)
    expect_report_agrees "$SB/reports/cadclean/$name.json" "$SB/reports/cadclean/$name.log"
    expect_equal "the report names the computer its file is named after" "$name" \
        "$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["computer"])' "$SB/reports/cadclean/$name.json")"
    expect_removed_as_logged log
}

# scan_as ARCHITECTURE ARCHITEW6432: the installed scan script, run by a cmd.exe
# that sees these two variables as a cmd.exe of that kind sees them (Wine sets
# its own for every process it starts, so a batch file sets them first).
scan_as() {
    printf '@echo off\r\nset PROCESSOR_ARCHITECTURE=%s\r\nset PROCESSOR_ARCHITEW6432=%s\r\ncall "%s"\r\n' \
        "$1" "$2" "$(task_script)" >"$SB/q/scan-as.cmd" || e2e_abort "cannot write q:\\scan-as.cmd"
    rm -f "$SB/reports/cadclean/"*
    CADCLEAN_REPORTS='r:\cadclean' wine_cmd 'q:\scan-as.cmd'
}

# Which program the scan script picks, by the two variables: the 64-bit one on
# 64-bit Windows, from a 64-bit or a 32-bit cmd.exe; else the 32-bit one. A
# keep-list taken off the share goes from the PCs at the next start; a share
# that cannot be read changes nothing on the PC.
scenario_fleet_gpo_choices() {
    put "$D/acad.lsp"
    KEEP_LIST=$E2E_REPO/fleet/keep.txt fleet_shares
    run_startup_script
    [ "$CMD_STATUS" = 0 ] && cmp -s "$SB/it/keep.txt" "$SB/$FLEET_INSTALLED/keep.txt" &&
        e2e_note "ok: the keep-list on the share is installed" || e2e_fail "the keep-list on the share is not installed"
    rm "$SB/it/keep.txt" && run_startup_script
    [ "$CMD_STATUS" = 0 ] && [ ! -e "$SB/$FLEET_INSTALLED/keep.txt" ] &&
        e2e_note "ok: a keep-list taken off the share is taken off the PC" ||
        e2e_fail "the keep-list stays on the PC after it left the share (exit code $CMD_STATUS)"
    CADCLEAN_SHARE='s:\gone' wine_cmd 's:\cadclean-startup.cmd'
    expect_equal "cadclean-startup.cmd with a share it cannot read: exit code" 66 "$CMD_STATUS"
    [ -f "$SB/$FLEET_INSTALLED/x64/cadclean-cli.exe" ] && e2e_note "ok: the earlier install stays" ||
        e2e_fail "the earlier install is gone"

    local x64='"C:\Program Files\cadclean\x64\cadclean-cli.exe"' x86='"C:\Program Files\cadclean\cadclean-cli.exe"'
    local architecture wow64 program report
    while read -r architecture wow64 program report; do
        scan_as "$architecture" "${wow64#-}"
        expect_equal "PROCESSOR_ARCHITECTURE=$architecture PROCESSOR_ARCHITEW6432=$wow64: the program" \
            "cadclean-scan: ${!program} scan" "$(program_run)"
        expect_equal "PROCESSOR_ARCHITECTURE=$architecture PROCESSOR_ARCHITEW6432=$wow64: a report on the share" \
            "$report" "$(ls "$SB/reports/cadclean" | grep -c '\.json$')"
    done <<'EOF'
AMD64 - x64 1
x86 AMD64 x64 1
x86 - x86 0
ARM64 - x86 0
EOF
}

# A keep-list on the share keeps the office's own acaddoc.lsp on every PC, and
# only that content.
scenario_fleet_gpo_keep_list() {
    put "$D/office/acaddoc.lsp" "$D/other/acaddoc.lsp" "$E/acad.lsp"
    printf '(setq office-standard T)\r\n' >"$D/office/acaddoc.lsp"
    local kept
    kept=$(sha256sum "$D/office/acaddoc.lsp" | cut -d' ' -f1)
    printf '# the office standard\r\n\r\n%s  acaddoc.lsp\r\n' "$kept" >"$SB/q/keep.txt"
    KEEP_LIST=$SB/q/keep.txt fleet_shares
    run_startup_script
    expect_equal "cadclean-startup.cmd: exit code" 0 "$CMD_STATUS"
    local name
    name=$(computer_name)
    DRIVE_LISTING_SKIP=$QUARANTINE_DRIVE_PATH
    snapshot_drives
    CADCLEAN_REPORTS='r:\cadclean' wine_cmd "$(task_script)"
    expect_equal "the task's scan with a keep-list: exit code" 1 "$CMD_STATUS"
    expect_equal "the scan script gives the program the installed keep-list" \
        'cadclean-scan: "C:\Program Files\cadclean\x64\cadclean-cli.exe" scan --keep "C:\Program Files\cadclean\keep.txt"' \
        "$(program_run)"
    expect_removed 'd:\other\acaddoc.lsp' 'e:\acad.lsp'
    expect_equal "the report's outcomes" $'d:\\office\\acaddoc.lsp kept\nd:\\other\\acaddoc.lsp removed\ne:\\acad.lsp removed' \
        "$(python3 -c 'import json, sys
for f in sorted(json.load(open(sys.argv[1], encoding="utf-8"))["files"], key=lambda f: f["path"]):
    print(f["path"], f["outcome"])' "$SB/reports/cadclean/$name.json")"
}
