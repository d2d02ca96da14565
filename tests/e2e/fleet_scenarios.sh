# shellcheck shell=bash
# The fleet's Group Policy recipe (fleet/), run as it ships under Wine's own
# cmd.exe in the scenario's sealed sandbox: p: stands in for the policy's own
# folder (the start-up script, cadclean.ini, cadclean.sha256 and keep.txt), s:
# for the IT share that holds the release's IT folder (the programs, the scan
# script and the task's definition), and r:\cadclean for the report folder.
# Run by scripts/test-e2e.sh after e2e_setup (tests/e2e/lib.sh), with
# scenarios.sh and cli_scenarios.sh.
#
# What Wine cannot show: its Task Scheduler keeps a task's settings but drops
# its triggers, principal and action, runs no task at start-up or at a time,
# and its schtasks /query says every task is there; nor can it run a 32-bit
# program here; and its certutil -hashfile prints nothing. So the scenarios
# check the task's definition as the file gives it, run its action themselves,
# put a stand-in that writes no report in the 32-bit program's place (a wrong
# choice of program leaves the share without a report), and put a certutil of
# the tests' own, which prints what Windows prints, in the sandbox's system32.

FLEET_TASK=prefix/drive_c/windows/system32/tasks/cadclean
FLEET_INSTALLED=prefix/drive_c/Program\ Files/cadclean
FLEET_DATA=prefix/drive_c/ProgramData/cadclean
FLEET_CERTUTIL=prefix/drive_c/windows/system32/certutil.exe
# The files the start-up script installs from the share, each with a SHA-256.
FLEET_RELEASED=(cadclean-cli.exe x64/cadclean-cli.exe cadclean-scan.cmd cadclean-task.xml)
# What the scans leave on c: besides their removals: the quarantine, the
# record of the last scan and the reports waiting, and the scripts' logs.
FLEET_LISTING_SKIP=$QUARANTINE_DRIVE_PATH$'\n''c/Program Files/cadclean/logs'

# The settings of the scenarios' office, unless a scenario sets FLEET_SETTINGS.
fleet_settings() {
    printf '%s\r\n' "${FLEET_SETTINGS:-mode = clean}" 'report-folder = r:\cadclean' 'if-cad-running = skip'
}

# The shares as an administrator fills them: the IT share with the release's IT
# folder (the recipes as Git checks them out, the 64-bit console program in
# x64\, e2e_probe in the 32-bit program's place); the policy folder with the
# start-up script, the settings, the SHA-256 of what is released on the share,
# and keep.txt when KEEP_LIST names a file to put there; the report folder
# r:\cadclean, empty. Windows' certutil, as the tests' stand-in, in system32.
fleet_shares() {
    mkdir -p "$SB/it/x64" "$SB/policy" "$SB/reports/cadclean" || e2e_abort "cannot make the shares"
    cp "$E2E_REPO/fleet/cadclean-scan.cmd" "$E2E_REPO/fleet/cadclean-task.xml" "$SB/it/" &&
        cp "$CLI_EXE" "$SB/it/x64/cadclean-cli.exe" && cp "$PROBE_EXE" "$SB/it/cadclean-cli.exe" &&
        cp "$E2E_REPO/fleet/cadclean-startup.cmd" "$SB/policy/" && fleet_settings >"$SB/policy/cadclean.ini" ||
        e2e_abort "cannot fill the shares"
    [ -z "${KEEP_LIST:-}" ] || cp "$KEEP_LIST" "$SB/policy/keep.txt" || e2e_abort "cannot put keep.txt in the policy folder"
    release_share
    # Wine runs its own certutil for the name unless told to take the file there.
    # The import's Wine session is waited out: with another sandbox at work,
    # the start-up script run right after it took Wine's own certutil, as if
    # the override had not been read, in nearly every run.
    cp "$SB/$FLEET_CERTUTIL" "$SB/q/certutil-of-wine.exe" && cp "$CERTUTIL_EXE" "$SB/$FLEET_CERTUTIL" &&
        printf '[HKEY_CURRENT_USER\\Software\\Wine\\DllOverrides]\n"certutil.exe"="native,builtin"\n' |
        sandbox_import_registry "$SB" && sandbox_wait "$SB" || e2e_abort "cannot put the certutil stand-in in place"
    sandbox_map_drive "$SB" s "$SB/it" && sandbox_map_drive "$SB" p "$SB/policy" &&
        sandbox_map_drive "$SB" r "$SB/reports" || e2e_abort "cannot map s:, p: and r:"
}

# The administrator releases what the share holds: cadclean.sha256 in the
# policy folder, as sha256sum writes it.
release_share() {
    (cd "$SB/it" && sha256sum "${FLEET_RELEASED[@]}") >"$SB/policy/cadclean.sha256" ||
        e2e_abort "cannot write cadclean.sha256"
}

# wine_cmd COMMAND...: Wine's own cmd.exe /d /c COMMAND in the sandbox; its
# standard output in q:\cmd.out, its exit code in CMD_STATUS.
wine_cmd() {
    sandbox_run "$SB" "$SB/prefix/drive_c/windows/system32/cmd.exe" /d /c "$@" >"$SB/q/cmd.out" 2>"$SB/q/cmd.err"
    CMD_STATUS=$?
}

# The start-up script, run from the policy folder as Group Policy runs it, with
# the IT share as its parameter.
run_startup_script() {
    wine_cmd 'p:\cadclean-startup.cmd' "${1-s:\\}"
}

# What the start-up script logged on its last run, without the times.
startup_log() {
    tr -d '\r' <"$SB/$FLEET_INSTALLED/logs/startup.log" | awk '/ start: share / { run = "" } { run = run $0 "\n" } END { printf "%s", run }' |
        sed -E 's/^[^ ]+ [^ ]+ //'
}

expect_logged() {
    local line
    for line in "$@"; do
        grep -qxF -- "$line" <<<"$(startup_log)" && e2e_note "ok: logged: $line" ||
            e2e_fail "the start-up log has no line: $line"$'\n'"$(startup_log | sed 's/^/      /')"
    done
}

# The task's definition as cadclean-task.xml gives it, one fact a line.
task_definition() {
    python3 - "$SB/it/cadclean-task.xml" <<'PY'
import sys
import xml.etree.ElementTree as tree
ns = {"t": "http://schemas.microsoft.com/windows/2004/02/mit/task"}
task = tree.parse(sys.argv[1]).getroot()
def text(path, node=task):
    return node.findtext(path, default="(none)", namespaces=ns)
for trigger in task.find("t:Triggers", ns):
    kind = trigger.tag.split("}")[1]
    facts = [kind]
    if kind == "CalendarTrigger":
        facts += ["from", text("t:StartBoundary", trigger), "every", text("t:ScheduleByDay/t:DaysInterval", trigger),
                  "days, random", text("t:RandomDelay", trigger)]
    else:
        facts += ["delay", text("t:Delay", trigger)]
    facts += ["then every", text("t:Repetition/t:Interval", trigger), "for", text("t:Repetition/t:Duration", trigger)]
    print(*facts)
print("user", text("t:Principals/t:Principal/t:UserId"), text("t:Principals/t:Principal/t:RunLevel"))
print("on battery", text("t:Settings/t:DisallowStartIfOnBatteries"), text("t:Settings/t:StopIfGoingOnBatteries"))
print("instances", text("t:Settings/t:MultipleInstancesPolicy"), "start when available", text("t:Settings/t:StartWhenAvailable"))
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

# The task's action, as Task Scheduler would start it.
run_task() {
    wine_cmd "$(task_script)"
}

computer_name() {
    wine_cmd 'echo %COMPUTERNAME%' && tr -d '\r' <"$SB/q/cmd.out"
}

# The first line the scan script writes: the program it runs and its options.
program_run() { head -n 1 "$SB/q/cmd.out" | tr -d "\r" | sed "s/ *$//"; }

# The start-up script installs what the policy folder releases and registers
# the task; the task's action scans with the 64-bit program under the
# settings, leaves the computer's report in the report folder and the log on
# the PC, byte for byte the transcript; the files gone are the files it
# reports removed. Every later try since this start ends at once; the task is
# registered again only when its definition changes.
scenario_fleet_gpo() {
    plant_infection_on_two_drives
    fleet_shares
    run_startup_script
    expect_equal "cadclean-startup.cmd: exit code" 0 "$CMD_STATUS"
    local file
    for file in "${FLEET_RELEASED[@]}"; do
        expect_same_file "installed $file" "$SB/it/$file" "$SB/$FLEET_INSTALLED/$file"
    done
    expect_same_file "installed cadclean.ini" "$SB/policy/cadclean.ini" "$SB/$FLEET_INSTALLED/cadclean.ini"
    [ ! -e "$SB/$FLEET_INSTALLED/keep.txt" ] && e2e_note "ok: no keep-list in the policy folder, none installed" ||
        e2e_fail "a keep-list is installed that the policy folder does not hold"
    [ ! -e "$SB/$FLEET_INSTALLED/incoming" ] && e2e_note "ok: no staging folder left" || e2e_fail "the staging folder is left"
    expect_logged "installed x64\\cadclean-cli.exe" "installed cadclean-task.xml" \
        "registered the task cadclean from cadclean-task.xml" "end: exit code 0"
    # Wine keeps the settings of the definition it was given, and nothing else.
    if grep -q '<ExecutionTimeLimit>PT12H</ExecutionTimeLimit>' "$SB/$FLEET_TASK" 2>/dev/null &&
        grep -q '<StartWhenAvailable>true</StartWhenAvailable>' "$SB/$FLEET_TASK"; then
        e2e_note "ok: the task cadclean is registered from cadclean-task.xml"
    else
        e2e_fail "no task cadclean with the settings of cadclean-task.xml"
    fi
    expect_equal "the task's definition" "$(
        cat <<'EOF'
RegistrationTrigger delay PT10M then every PT30M for PT12H
BootTrigger delay PT10M then every PT30M for PT12H
CalendarTrigger from 2026-01-01T07:00:00 every 1 days, random PT10M then every PT30M for PT16H
user S-1-5-18 HighestAvailable
on battery false false
instances IgnoreNew start when available true
limit PT12H
command %SystemRoot%\System32\cmd.exe
arguments /d /c "%ProgramFiles%\cadclean\cadclean-scan.cmd"
EOF
    )" "$(task_definition)"

    local name report=$SB/reports/cadclean
    name=$(computer_name)
    [ -n "$name" ] || e2e_abort "no computer name"
    DRIVE_LISTING_SKIP=$FLEET_LISTING_SKIP
    snapshot_drives
    run_task
    expect_equal "the task's scan: exit code (read-only targets are left)" 2 "$CMD_STATUS"
    expect_equal "the scan script runs the 64-bit program with the settings, once per start" \
        'cadclean-scan: "C:\Program Files\cadclean\x64\cadclean-cli.exe" scan --settings "C:\Program Files\cadclean\cadclean.ini" --once-per-start' \
        "$(program_run)"
    expect_equal "what the scan leaves in the report folder" "$name.json" "$(cd "$report" && ls)"
    expect_output log "$SB/$FLEET_INSTALLED/logs/last-scan.log" < <(infection_on_two_drives_transcript)
    expect_report_agrees "$report/$name.json" "$SB/$FLEET_INSTALLED/logs/last-scan.log"
    expect_equal "the report names its computer and the AutoCAD policy" "$name skip" \
        "$(report_field "$report/$name.json" computer) $(report_field "$report/$name.json" cad_policy)"
    expect_removed_as_logged log
    expect_same_file "the PC keeps the report as the report folder has it" "$report/$name.json" \
        "$SB/$FLEET_INSTALLED/logs/last-scan.json"

    cp "$report/$name.json" "$SB/q/first.json"
    snapshot_drives
    run_task
    expect_equal "a second try since this start: exit code" 6 "$CMD_STATUS"
    expect_removed
    expect_same_file "the report stays as the scan left it" "$SB/q/first.json" "$report/$name.json"
    grep -q 'a scan has completed since Windows started and since midnight (--once-per-start): nothing scanned' \
        "$SB/$FLEET_INSTALLED/logs/scan.log" && e2e_note "ok: scan.log says why nothing was scanned" ||
        e2e_fail "scan.log does not say why nothing was scanned"

    # A record of a scan before this start (or yesterday) makes the scan due.
    local record=$SB/$FLEET_DATA/completed-scan.json
    [ -f "$record" ] || e2e_abort "no record of the completed scan"
    printf '{"completed":"2000-01-01T00:00:00Z","last_start":"1999-12-31T00:00:00Z"}\r\n' >"$record"
    run_task
    expect_equal "a try after a record from before this start: exit code" 2 "$CMD_STATUS"
    expect_equal "the report before goes to the history, by its start in UTC" \
        "$name.json history/$name-$(python3 -c 'import datetime, json, sys
s = datetime.datetime.fromisoformat(json.load(open(sys.argv[1]))["started"])
print(s.astimezone(datetime.timezone.utc).strftime("%Y%m%d-%H%M%SZ"))' "$SB/q/first.json").json" \
        "$(cd "$report" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"

    # Registered once: the start-up script leaves a task whose definition is
    # unchanged (Wine's file of it, taken away, stays away), and registers a
    # changed one.
    rm "$SB/$FLEET_TASK"
    run_startup_script
    expect_equal "cadclean-startup.cmd again: exit code" 0 "$CMD_STATUS"
    [ ! -e "$SB/$FLEET_TASK" ] && e2e_note "ok: an unchanged task is not registered again" ||
        e2e_fail "the unchanged task was registered again"
    expect_logged "the task cadclean is registered as cadclean-task.xml says"
    sed -i 's|<Description>cadclean: |<Description>cadclean (changed): |' "$SB/it/cadclean-task.xml" && release_share
    run_startup_script
    expect_equal "cadclean-startup.cmd with a changed task: exit code" 0 "$CMD_STATUS"
    grep -q 'cadclean (changed)' "$SB/$FLEET_TASK" 2>/dev/null && e2e_note "ok: a changed task is registered again" ||
        e2e_fail "the changed task was not registered"
}

# scan_as ARCHITECTURE ARCHITEW6432: the installed scan script, run by a cmd.exe
# that sees these two variables as a cmd.exe of that kind sees them (Wine sets
# its own for every process it starts, so a batch file sets them first).
scan_as() {
    printf '@echo off\r\nset PROCESSOR_ARCHITECTURE=%s\r\nset PROCESSOR_ARCHITEW6432=%s\r\ncall "%s"\r\n' \
        "$1" "$2" "$(task_script)" >"$SB/q/scan-as.cmd" || e2e_abort "cannot write q:\\scan-as.cmd"
    rm -rf "$SB/reports/cadclean/"* "$SB/$FLEET_DATA/completed-scan.json"
    wine_cmd 'q:\scan-as.cmd'
}

# Which program the scan script picks, by the two variables: the 64-bit one on
# 64-bit Windows, from a 64-bit or a 32-bit cmd.exe; else the 32-bit one. A
# policy folder that shows no keep-list leaves the PC's in place (the next scan
# would take the office's files), an empty one empties it; a share that cannot be read, or no share given, changes nothing of
# what the PC runs.
scenario_fleet_gpo_choices() {
    put "$D/acad.lsp"
    KEEP_LIST=$E2E_REPO/fleet/keep.txt fleet_shares
    run_startup_script
    [ "$CMD_STATUS" = 0 ] && cmp -s "$SB/policy/keep.txt" "$SB/$FLEET_INSTALLED/keep.txt" &&
        e2e_note "ok: the keep-list in the policy folder is installed" ||
        e2e_fail "the keep-list in the policy folder is not installed (exit code $CMD_STATUS)"
    rm "$SB/policy/keep.txt" && run_startup_script
    [ "$CMD_STATUS" = 0 ] && cmp -s "$E2E_REPO/fleet/keep.txt" "$SB/$FLEET_INSTALLED/keep.txt" &&
        e2e_note "ok: a policy folder without keep.txt leaves the PC's keep-list as it was" ||
        e2e_fail "the PC's keep-list changed when the policy folder showed none (exit code $CMD_STATUS)"
    expect_logged "no keep.txt in the policy folder: this PC keeps its own (an empty keep.txt there empties it)"
    : >"$SB/policy/keep.txt" && run_startup_script
    [ "$CMD_STATUS" = 0 ] && [ -f "$SB/$FLEET_INSTALLED/keep.txt" ] && [ ! -s "$SB/$FLEET_INSTALLED/keep.txt" ] &&
        e2e_note "ok: an empty keep.txt in the policy folder empties the PC's" ||
        e2e_fail "an empty keep.txt in the policy folder did not empty the PC's (exit code $CMD_STATUS)"

    (cd "$SB/$FLEET_INSTALLED" && sha256sum "${FLEET_RELEASED[@]}" cadclean.ini) >"$SB/q/installed.sha256"
    run_startup_script 's:\gone'
    expect_equal "cadclean-startup.cmd with a share it cannot read: exit code" 66 "$CMD_STATUS"
    expect_logged "cannot read the share s:\\gone: nothing is installed from it" \
        "the task cadclean is registered as cadclean-task.xml says"
    (cd "$SB/$FLEET_INSTALLED" && sha256sum -c --quiet "$SB/q/installed.sha256") && e2e_note "ok: the earlier install stays" ||
        e2e_fail "the earlier install changed"
    run_startup_script ''
    expect_equal "cadclean-startup.cmd with no share given: exit code" 64 "$CMD_STATUS"
    expect_logged "no share given: set the policy's Script Parameters to the IT share; nothing done"

    local x64='"C:\Program Files\cadclean\x64\cadclean-cli.exe"' x86='"C:\Program Files\cadclean\cadclean-cli.exe"'
    # The PC keeps the empty keep-list installed above.
    local settings=' scan --settings "C:\Program Files\cadclean\cadclean.ini" --once-per-start --keep "C:\Program Files\cadclean\keep.txt"'
    local architecture wow64 program report
    while read -r architecture wow64 program report; do
        scan_as "$architecture" "${wow64#-}"
        expect_equal "PROCESSOR_ARCHITECTURE=$architecture PROCESSOR_ARCHITEW6432=$wow64: the program" \
            "cadclean-scan: ${!program}$settings" "$(program_run)"
        expect_equal "PROCESSOR_ARCHITECTURE=$architecture PROCESSOR_ARCHITEW6432=$wow64: a report in the folder" \
            "$report" "$(ls "$SB/reports/cadclean" | grep -c '\.json$')"
    done <<'EOF'
AMD64 - x64 1
x86 AMD64 x64 1
x86 - x86 0
ARM64 - x86 0
EOF
}

# A keep-list in the policy folder, made of certutil's output as Windows 10 and
# Windows 7 print it, keeps those contents on every PC, and only those.
scenario_fleet_gpo_keep_list() {
    put "$D/office/acaddoc.lsp" "$D/other/acaddoc.lsp" "$E/acad.lsp" "$E/mine/acad.lsp"
    printf '(setq office-standard T)\r\n' >"$D/office/acaddoc.lsp"
    printf '(setq mine T)\r\n' >"$E/mine/acad.lsp"
    fleet_shares
    wine_cmd 'certutil -hashfile d:\office\acaddoc.lsp SHA256 >> p:\keep.txt'
    CERTUTIL_STAND_IN=windows7 wine_cmd 'certutil -hashfile e:\mine\acad.lsp SHA256 >> p:\keep.txt'
    cp "$SB/policy/keep.txt" "$E2E_ARTIFACTS/$SCENARIO.keep.txt"
    grep -q '^CertUtil: -hashfile command completed successfully' "$SB/policy/keep.txt" &&
        grep -qE '^([0-9a-f]{2} ){32}' "$SB/policy/keep.txt" && e2e_note "ok: keep.txt holds certutil's lines, spaced hex too" ||
        e2e_fail "keep.txt is not certutil's output"
    run_startup_script
    expect_equal "cadclean-startup.cmd: exit code" 0 "$CMD_STATUS"
    local name
    name=$(computer_name)
    DRIVE_LISTING_SKIP=$FLEET_LISTING_SKIP
    snapshot_drives
    run_task
    expect_equal "the task's scan with a keep-list: exit code" 1 "$CMD_STATUS"
    expect_equal "the scan script gives the program the installed keep-list" \
        'cadclean-scan: "C:\Program Files\cadclean\x64\cadclean-cli.exe" scan --settings "C:\Program Files\cadclean\cadclean.ini" --once-per-start --keep "C:\Program Files\cadclean\keep.txt"' \
        "$(program_run)"
    expect_removed 'd:\other\acaddoc.lsp' 'e:\acad.lsp'
    expect_equal "the report's outcomes" \
        $'d:\\office\\acaddoc.lsp kept\nd:\\other\\acaddoc.lsp removed\ne:\\acad.lsp removed\ne:\\mine\\acad.lsp kept' \
        "$(python3 -c 'import json, sys
for f in sorted(json.load(open(sys.argv[1], encoding="utf-8"))["files"], key=lambda f: f["path"]):
    print(f["path"], f["outcome"])' "$SB/reports/cadclean/$name.json")"
}

# What runs as SYSTEM is what the administrator released: a file whose SHA-256
# (certutil's, of the copy) is not the one in cadclean.sha256 is not installed
# and the PC keeps its own; a certutil that prints nothing is a mismatch, not
# a pass; Windows 7's spaced hex and sha256sum's binary mark are read.
scenario_fleet_gpo_released() {
    fleet_shares
    cp "$SB/q/certutil-of-wine.exe" "$SB/$FLEET_CERTUTIL"
    run_startup_script
    expect_equal "with Wine's own certutil, which prints nothing: exit code" 67 "$CMD_STATUS"
    expect_logged "x64\\cadclean-cli.exe: its SHA-256 is [], not $(sha256sum <"$SB/it/x64/cadclean-cli.exe" | cut -d' ' -f1) as cadclean.sha256 says: not installed, this PC keeps its own" \
        "no console program on this PC matches cadclean.sha256: nothing more can be done"
    [ ! -e "$SB/$FLEET_INSTALLED/x64/cadclean-cli.exe" ] && [ ! -e "$SB/$FLEET_INSTALLED/cadclean-scan.cmd" ] &&
        [ ! -e "$SB/$FLEET_TASK" ] && e2e_note "ok: nothing installed, no task" || e2e_fail "something was installed"

    cp "$CERTUTIL_EXE" "$SB/$FLEET_CERTUTIL"
    run_startup_script
    expect_equal "with certutil as Windows has it: exit code" 0 "$CMD_STATUS"
    mkdir -p "$SB/q/released" && cp -r "$SB/it/." "$SB/q/released/"

    # Someone who may write to the share swaps the program and the scan script.
    cp "$PROBE_EXE" "$SB/it/x64/cadclean-cli.exe"
    printf '@echo off\r\necho not what was released\r\n' >"$SB/it/cadclean-scan.cmd"
    run_startup_script
    expect_equal "with two files on the share that were not released: exit code" 67 "$CMD_STATUS"
    expect_logged "x64\\cadclean-cli.exe: its SHA-256 is [$(sha256sum <"$PROBE_EXE" | cut -d' ' -f1)], not $(sha256sum <"$SB/q/released/x64/cadclean-cli.exe" | cut -d' ' -f1) as cadclean.sha256 says: not installed, this PC keeps its own"
    local file
    for file in "${FLEET_RELEASED[@]}"; do
        expect_same_file "the PC keeps its own $file" "$SB/q/released/$file" "$SB/$FLEET_INSTALLED/$file"
    done
    grep -c 'not installed, this PC keeps its own' <<<"$(startup_log)" | grep -qx 2 &&
        e2e_note "ok: both swapped files are named" || e2e_fail "not both swapped files are named"

    # Released as sha256sum -b writes it, in capitals, and hashed by Windows 7's certutil.
    printf '@echo off\r\nrem a released change\r\n' >"$SB/it/cadclean-scan.cmd"
    cp "$SB/q/released/x64/cadclean-cli.exe" "$SB/it/x64/cadclean-cli.exe"
    (cd "$SB/it" && sha256sum -b "${FLEET_RELEASED[@]}" | tr a-f A-F) >"$SB/policy/cadclean.sha256"
    CERTUTIL_STAND_IN=windows7 run_startup_script
    expect_equal "a released change, hashed by Windows 7's certutil: exit code" 0 "$CMD_STATUS"
    expect_same_file "the released scan script is installed" "$SB/it/cadclean-scan.cmd" \
        "$SB/$FLEET_INSTALLED/cadclean-scan.cmd"
}

# mode = off ends the scans from the policy folder; remove = yes takes cadclean
# off the PC, keeping the quarantine and the program that restores it until the
# quarantine's runs age out.
scenario_fleet_gpo_off_and_remove() {
    put "$D/acad.lsp"
    fleet_shares
    run_startup_script
    run_task
    expect_equal "the first scan: exit code" 1 "$CMD_STATUS"
    [ -f "$SB/$FLEET_TASK" ] || e2e_abort "no task registered"

    printf 'mode = off\r\nreport-folder = r:\\cadclean\r\n' >"$SB/policy/cadclean.ini"
    run_startup_script
    expect_equal "mode = off: the start-up script's exit code" 0 "$CMD_STATUS"
    [ ! -e "$SB/$FLEET_TASK" ] && e2e_note "ok: mode = off deletes the task" || e2e_fail "the task is still there"
    expect_logged "mode = off: deleted the task cadclean"
    rm -f "$SB/$FLEET_DATA/completed-scan.json"
    put "$D/again/acad.lsp"
    run_task
    expect_equal "mode = off: the scan script's exit code" 6 "$CMD_STATUS"
    [ -e "$D/again/acad.lsp" ] && e2e_note "ok: nothing scanned" || e2e_fail "a scan ran under mode = off"

    printf 'mode = clean\r\nremove = yes\r\nquarantine-days = 30\r\n' >"$SB/policy/cadclean.ini"
    local run
    run=$(cd "$SB/$QUARANTINE_UNIX" && ls)
    run_startup_script
    expect_equal "remove = yes: exit code" 0 "$CMD_STATUS"
    expect_equal "what is left in %ProgramFiles%\\cadclean: the program that restores, and the logs" \
        $'logs\nx64\nx64/cadclean-cli.exe' \
        "$(cd "$SB/$FLEET_INSTALLED" && find . -mindepth 1 -not -path './logs/*' | sed 's|^\./||' | LC_ALL=C sort)"
    expect_equal "the quarantine keeps its run" "$run" "$(cd "$SB/$QUARANTINE_UNIX" && ls)"
    expect_logged "remove = yes: taking cadclean off this PC" \
        "the quarantine holds 1 runs: x64\\cadclean-cli.exe stays for restore until they are older than 30 days"
    sandbox_run "$SB" "$SB/$FLEET_INSTALLED/x64/cadclean-cli.exe" list >"$SB/q/list.txt" 2>&1
    grep -q 'd:\\acad.lsp' "$SB/q/list.txt" && e2e_note "ok: the kept program lists the quarantined file" ||
        e2e_fail "the kept program does not list the quarantined file"

    # The run ages out: the next start drops it and takes the rest away.
    # A run made before runs recorded their start, aged by its folder.
    mv "$SB/$QUARANTINE_UNIX/$run" "$SB/$QUARANTINE_UNIX/20000101-000000" &&
        sed -i "s/\"id\":\"[0-9A-Za-z-]*\\./\"id\":\"20000101-000000./g" "$SB/$QUARANTINE_UNIX/20000101-000000/index.jsonl" &&
        rm "$SB/$QUARANTINE_UNIX/20000101-000000/started.txt" && touch -d 2000-01-01 "$SB/$QUARANTINE_UNIX/20000101-000000" ||
        e2e_abort "cannot age the quarantine's run"
    run_startup_script
    expect_equal "remove = yes, the quarantine aged out: exit code" 0 "$CMD_STATUS"
    [ ! -e "$SB/$FLEET_INSTALLED" ] && [ ! -e "$SB/$FLEET_DATA" ] &&
        e2e_note "ok: %ProgramFiles%\\cadclean and %ProgramData%\\cadclean are gone" ||
        e2e_fail "left: $(cd "$SB" && find "$FLEET_INSTALLED" "$FLEET_DATA" 2>/dev/null | head -8 | tr '\n' ' ')"$'\n'"$(startup_log | sed 's/^/      /')"
}

# The report folder is not the scan's lifeline: unreachable, the scan runs all
# the same and its report waits on the PC; the next try that reaches the
# folder takes it there, even a try that scans nothing. A later report puts
# the one before into the history, and each PC prunes its own old history.
scenario_fleet_report_folder_down() {
    put "$D/acad.lsp"
    fleet_shares
    run_startup_script
    local name report=$SB/reports/cadclean waiting=$SB/$FLEET_DATA/reports
    name=$(computer_name)
    rm "$SB/prefix/dosdevices/r:"
    run_task
    expect_equal "the task's scan with the report folder unreachable: exit code" 1 "$CMD_STATUS"
    [ ! -e "$D/acad.lsp" ] && e2e_note "ok: the scan ran" || e2e_fail "the scan did not run"
    local waited
    waited=$(cd "$waiting" 2>/dev/null && ls)
    [[ "$waited" =~ ^$name-[0-9]{8}-[0-9]{6}Z\.json$ ]] && e2e_note "ok: the report waits on the PC as $waited" ||
        e2e_fail "no report waits on the PC: [$waited]"
    grep -q "the report folder r:\\\\cadclean: it cannot be reached; the report waits in" \
        "$SB/$FLEET_INSTALLED/logs/scan.log" && e2e_note "ok: scan.log says where the report waits" ||
        e2e_fail "scan.log does not say where the report waits"
    cp "$waiting/$waited" "$SB/q/waited.json"

    sandbox_map_drive "$SB" r "$SB/reports" || e2e_abort "cannot map r: again"
    # Another PC's old history, and one of this PC's older than history-days.
    mkdir -p "$report/history" && echo '{}' >"$report/history/$name-20000101-000000Z.json" &&
        echo '{}' >"$report/history/$name-01-20000101-000000Z.json" &&
        echo '{}' >"$report/history/OTHER-20000101-000000Z.json" || e2e_abort "cannot plant old history"
    run_task
    expect_equal "the next try, not due: exit code" 6 "$CMD_STATUS"
    expect_same_file "the waiting report reached the report folder" "$SB/q/waited.json" "$report/$name.json"
    expect_equal "nothing waits on the PC any more" "" "$(ls "$waiting")"

    rm "$SB/$FLEET_DATA/completed-scan.json"
    run_task
    expect_equal "a scan the next day: exit code" 0 "$CMD_STATUS"
    expect_equal "the report folder: the newest, the one before in the history, only this PC's old history pruned" \
        "$(printf '%s\n' "$name.json" "history/$name-01-20000101-000000Z.json" history/OTHER-20000101-000000Z.json \
            "history/$waited" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')" \
        "$(cd "$report" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
    expect_same_file "the history holds the report before" "$SB/q/waited.json" "$report/history/$waited"
    expect_equal "the newest report" 0 "$(report_field "$report/$name.json" exit_code)"
}
