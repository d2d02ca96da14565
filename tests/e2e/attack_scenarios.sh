# shellcheck shell=bash
# Faults found by attacking the console program's quarantine, keep-lists and
# outputs once its three rules were in place. Each scenario failed while its
# fault was there. Sourced after tests/e2e/quarantine_attack_scenarios.sh and
# the files before it, whose helpers it uses. Some need root (a tmpfs mounted
# inside the sandbox).

ATTACK_KEEP_LIST_WINDOWS='C:\ProgramData\cadclean\keep.txt'

# The machine's keep-list, as the Unix side sees it.
attack_keep_list() { echo "$SB/prefix/drive_c/ProgramData/cadclean/keep.txt"; }

# attack_cli ARG...: cli, but through the copy of the program in q:\. cli
# copies the program into q:\ at every call (sandbox_run), over the image of a
# copy that may be running at that moment: a second program started while a
# first runs must not go through cli.
attack_cli() {
    sandbox_run "$SB" "$SB/q/cadclean-cli.exe" "$@" >"$SB/q/out.bin" 2>"$SB/q/err.txt"
    CLI_STATUS=$?
}

# ---- mounts --------------------------------------------------------------

# attack_mount FOLDER SIZE: a tmpfs of SIZE at FOLDER (inside the sandbox),
# taken down before the sandbox is destroyed, whatever happens.
attack_mount() {
    mkdir -p "$1" && mount -t tmpfs -o "size=$2" tmpfs "$1" || e2e_abort "cannot mount a tmpfs at $1 (needs root)"
    ATTACK_MOUNTS+=("$1")
    # shellcheck disable=SC2154 # attack_status is set by the trap itself
    trap 'attack_status=$?; attack_unmount; (exit $attack_status); e2e_teardown' EXIT
}

attack_unmount() {
    local folder
    sandbox_env_run "$SB" "$SANDBOX_WINESERVER" -k 2>/dev/null
    sandbox_env_run "$SB" "$SANDBOX_WINESERVER" -w 2>/dev/null
    for folder in "${ATTACK_MOUNTS[@]}"; do
        umount "$folder" 2>/dev/null || umount -l "$folder"
    done
    ATTACK_MOUNTS=()
}
ATTACK_MOUNTS=()

# ---- outputs over the machine's keep-list --------------------------------

# Every output may land on %ProgramData%\cadclean\keep.txt, which every later
# scan reads: summary --csv and --html, audit --json and restore --to --force
# over the keep-list that is there, and a scan's --log where none is yet. The
# keep-list then holds no SHA-256 line, and every later scan of the PC stops
# with 64 before it removes anything. Each must be refused (64), the office's
# keep-list untouched, and the next scan must run and keep the office's file.
scenario_attack_outputs_on_machine_keep_list() {
    local keep_list
    keep_list=$(attack_keep_list)
    put "$D/office/acad.lsp" "$D/worm/acad.lsp"
    cli scan 'd:\worm'
    expect_exit_code "the scan that makes the data folder" 1
    local id
    id=$(quarantine_id_of 'd:\worm\acad.lsp')
    [ -d "$(dirname "$keep_list")" ] && [ ! -e "$keep_list" ] || e2e_abort "the data folder is not as a first scan leaves it"

    cli scan --report-only 'd:\office' --log "$ATTACK_KEEP_LIST_WINDOWS"
    expect_exit_code "a scan's --log at the place of the machine's keep-list, not there yet" 64
    [ -e "$keep_list" ] && e2e_fail "the log became the machine's keep-list"
    rm -f "$keep_list"

    mkdir -p "$D/rep"
    cli scan --report-only 'd:\office' --json 'd:\rep\pc1.json'
    local office attempt before
    office=$(sha256_of "$D/office/acad.lsp")
    local -a attempts=(
        "summary d:\\rep --csv $ATTACK_KEEP_LIST_WINDOWS"
        "summary d:\\rep --html $ATTACK_KEEP_LIST_WINDOWS"
        "audit --json $ATTACK_KEEP_LIST_WINDOWS"
        "restore $id --to $ATTACK_KEEP_LIST_WINDOWS --force"
    )
    for attempt in "${attempts[@]}"; do
        printf '# the office list\r\n%s  d:\\office\\acad.lsp\r\n' "$office" >"$keep_list"
        before=$(sha256_of "$keep_list")
        # shellcheck disable=SC2086 # an attempt is a command line
        cli $attempt
        expect_exit_code "$attempt" 64
        expect_equal "the machine's keep-list after $attempt" "$before" "$(sha256_of "$keep_list")"
    done

    printf '# the office list\r\n%s  d:\\office\\acad.lsp\r\n' "$office" >"$keep_list"
    cli scan 'd:\office' --json 'q:\after.json'
    expect_exit_code "the next scan, the office's file on the machine's keep-list" 0
    [ -e "$D/office/acad.lsp" ] || e2e_fail "the office's acad.lsp was removed"
}

# audit reads every file directly in each folder it is given; its --json is
# checked against the quarantine only, so it may replace one of the files it
# has just read (an office's .mnl, a user's routine) with its findings. It
# must be refused (64) like any output over an input, the file untouched.
scenario_attack_audit_json_over_input() {
    mkdir -p "$D/proj" && printf '(load "office")\r\n' >"$D/proj/office.mnl" && put "$D/proj/plan.dwg"
    local before
    before=$(sha256_of "$D/proj/office.mnl")
    cli audit 'd:\proj' --json 'd:\proj\office.mnl'
    expect_exit_code "audit d:\\proj --json d:\\proj\\office.mnl" 64
    expect_equal "the file the audit read" "$before" "$(sha256_of "$D/proj/office.mnl")"
}

# ---- identities of volumes that share a serial ---------------------------

# attack_twin_volume LETTER: a fresh tmpfs as drive LETTER (folder $SB/LETTER)
# with the volume serial 1234abcd, as a sector copy of a disk (a clone, a VM's
# second disk made from one template, USB sticks written from one image) has
# its original's serial. Wine reads a drive's serial from .windows-serial.
attack_twin_volume() {
    attack_mount "$SB/$1" 4m
    echo 1234abcd >"$SB/$1/.windows-serial"
    sandbox_map_drive "$SB" "$1" "$SB/$1" || e2e_abort "cannot map $1:"
}

# Two volumes with one serial: the volume serial and the file index alone do
# not tell their files apart (an NTFS root is record 5 on every volume; a clone
# keeps every record number). Named together, the second drive is taken for
# the first and never walked; a worm on it whose index is a --keep list's on
# the other is "read by this scan" and stays. Both must be walked and cleaned.
scenario_attack_twin_volume_serials() {
    attack_twin_volume g
    attack_twin_volume h
    printf '# the office list, nothing in it yet\r\n' >"$SB/g/k.txt"
    printf 'the worm\r\n' >"$SB/h/acad.lsp"
    [ "$(stat -c %i "$SB/g/k.txt")" = "$(stat -c %i "$SB/h/acad.lsp")" ] ||
        e2e_abort "the two files do not share an index on this kernel's tmpfs; the case cannot be made here"
    cli scan 'h:\' --keep 'g:\k.txt' --json 'q:\keep.json'
    expect_exit_code "a scan of h: with a keep-list on g:" 1
    expect_equal "the worm on h: is removed" "removed -" "$(file_fields "$SB/q/keep.json" 'h:\acad.lsp' outcome reason)"
    [ -e "$SB/h/acad.lsp" ] && e2e_fail "the worm on h: is still there"

    put "$SB/g/a/acad.lsp" "$SB/h/b/acad.lsp"
    cli scan --report-only 'g:\' 'h:\' --json 'q:\both.json'
    expect_exit_code "a report-only scan of g: and h:" 1
    expect_equal "both drives are walked" "['g:\\\\', 'h:\\\\']" "$(json_get "$SB/q/both.json" 'str(r["paths"])')"
    expect_equal "both worms are found" $'g:\\a\\acad.lsp\nh:\\b\\acad.lsp' \
        "$(paths_reported '发现病毒文件：' "$SB/q/out.bin" | LC_ALL=C sort)"
}

# ---- list beside a running scan ------------------------------------------

# list reads a run without holding it, while its scan appends lines and names
# copies. It reads the index first and the folder after, so a copy listed and
# named in between is "unlisted": list names it as a copy no line accounts
# for, tells the administrator to put it back with restore --to, and exits 2.
# No list run beside a healthy scan may say so. (About one list in thirty
# meets the moment under Wine here; the tree is large enough for a hundred and
# more lists, so the fault shows in all but a few runs in a thousand.)
scenario_attack_list_during_scan() {
    local scan lists=0 spurious=0
    python3 - "$D/many" <<'PY' || e2e_abort "cannot make the tree"
import os, sys
for n in range(1, 5001):
    folder = os.path.join(sys.argv[1], "%04d" % n)
    os.makedirs(folder)
    open(os.path.join(folder, "acad.lsp"), "w").write("copy %d\n" % n)
PY
    sandbox_install "$SB" "$CLI_EXE" || e2e_abort "cannot install the program"
    sandbox_start "$SB" "$SB/q/cadclean-cli.exe" scan 'd:\many' >/dev/null 2>&1 && scan=$SANDBOX_PID ||
        e2e_abort "the scan did not start"
    wait_until 60 eval '[ "$(copies_on_disk)" -ge 1 ]' || e2e_abort "the scan kept no copy"
    while ! process_ended "$scan"; do
        attack_cli list
        lists=$((lists + 1))
        if [ "$CLI_STATUS" != 0 ] || grep -q 'no whole line' <(cli_errors); then
            spurious=$((spurious + 1))
            e2e_note "list $lists: exit code $CLI_STATUS, $(cli_errors | head -1)"
        fi
    done
    wait_for_exit "$scan" 10
    expect_equal "the scan's exit code" 1 "$EXIT_STATUS"
    [ "$lists" -ge 100 ] || e2e_abort "only $lists lists ran beside the scan; the race was hardly tried"
    expect_equal "lists beside the scan that reported a copy as unlisted (of $lists)" 0 "$spurious"
    attack_cli list
    expect_exit_code "list after the scan" 0
}

# ---- a copy restore will not put at its own path -------------------------

# A folder whose name ends in a blank is walked and cleaned; restore does not
# write to that path, and says so. restore ID --to PATH, which takes a copy
# "listed or not" to a place the administrator names, refuses it too: the
# file can then only be copied out of the quarantine by hand. --to must put
# it back, byte for byte, and the quarantine must let it go.
scenario_attack_refused_entry_to() {
    mkdir -p "$D/proj " "$D/back" && printf 'my own routine\r\n' >"$D/proj /acad.lsp" || e2e_abort "no fixture"
    local sha id
    sha=$(sha256_of "$D/proj /acad.lsp")
    cli scan 'd:\' --json 'q:\blank.json'
    expect_exit_code "a scan of a folder whose name ends in a blank" 1
    id=$(json_get "$SB/q/blank.json" '[f["quarantine_id"] for f in r["files"] if f["path"] == "d:\\proj \\acad.lsp"][0]')
    cli restore --all
    expect_exit_code "restore --all, which does not write to that path" 2
    cli restore "$id" --to 'd:\back\acad.lsp'
    expect_exit_code "restore $id --to d:\\back\\acad.lsp" 0
    expect_equal "the file is back at the place given, byte for byte" "$sha" "$(sha256_of "$D/back/acad.lsp" 2>/dev/null)"
    expect_no_run_left "after the copy was put back"
}

# ---- locks through links -------------------------------------------------

# The locks (keep.txt.lock beside the machine's keep-list, in-use.lock in a
# run's folder) are opened following links, to be deleted when they are let
# go: a link planted at a lock's name makes keep or restore delete the file it
# leads to. (On Windows, a standard user who made %ProgramData%\cadclean with
# a scan run without elevation owns it, and a folder junction to "\RPC Control"
# with an object link needs no privilege.) The file a link leads to must stay.
scenario_attack_lock_through_link() {
    local data=$SB/prefix/drive_c/ProgramData/cadclean run
    mkdir -p "$D/docs" "$data"
    printf 'my thesis\r\n' >"$D/docs/thesis.txt"
    printf 'my notes\r\n' >"$D/docs/notes.txt"
    ln -s "$D/docs/thesis.txt" "$data/keep.txt.lock"
    cli keep --remove "$(printf '%064d' 0)"
    [ -e "$D/docs/thesis.txt" ] && e2e_note "ok: keep left the file its lock's link leads to" ||
        e2e_fail "keep deleted d:\\docs\\thesis.txt, where keep.txt.lock led"

    put "$D/x/acad.lsp"
    local before
    before=$(manifest --skip "$QUARANTINE_UNIX")
    cli scan 'd:\x'
    expect_exit_code "the scan" 1
    run=$(run_folders | head -1)
    ln -s "$D/docs/notes.txt" "$SB/$QUARANTINE_UNIX/$run/in-use.lock"
    cli restore --all
    [ -e "$D/docs/notes.txt" ] && e2e_note "ok: restore left the file its run's lock leads to" ||
        e2e_fail "restore deleted d:\\docs\\notes.txt, where in-use.lock led"
    rm -f "$SB/$QUARANTINE_UNIX/$run/in-use.lock"
    [ -e "$D/x/acad.lsp" ] || cli restore --all
    expect_same_files "every file where it was or put back" "$before" "$(manifest --skip "$QUARANTINE_UNIX")"
}

# ---- a restore's leftovers, cleared through links ------------------------

# Whoever takes a run (restore, keep, purge: the Group Policy recipe's purge
# runs as SYSTEM every day) first deletes the passing file ("~<run tag>-<n>.tmp")
# beside every original the run lists, by name, as a killed restore's half
# written file. The user who owns an original's folder owns that name: a link
# there (on Windows, a folder junction to "\RPC Control" and an object link,
# no privilege needed) makes the program delete the file it leads to, though
# nobody restores that file. A restore of another file of the run must leave
# the file the link leads to alone.
# passing_name ID: the name a restore writes a file of the quarantine under
# beside its original: "~", FNV-1a of the run's name in hex, "-", its number.
passing_name() {
    python3 -c '
import sys
run, number = sys.argv[1].rsplit(".", 1)
tag = 2166136261
for b in run.encode():
    tag = ((tag ^ b) * 16777619) % 2**32
print("~%08x-%s.tmp" % (tag, number))' "$1"
}

scenario_attack_leftover_passing_through_link() {
    put "$D/x/acad.lsp" "$D/y/acad.lsp"
    mkdir -p "$D/docs" && printf 'my thesis\r\n' >"$D/docs/thesis.txt"
    cli scan 'd:\x' 'd:\y' --json 'q:\scan.json'
    expect_exit_code "the scan" 1
    local x_id y_id
    x_id=$(json_get "$SB/q/scan.json" '[f["quarantine_id"] for f in r["files"] if f["path"] == "d:\\x\\acad.lsp"][0]')
    y_id=$(json_get "$SB/q/scan.json" '[f["quarantine_id"] for f in r["files"] if f["path"] == "d:\\y\\acad.lsp"][0]')
    ln -s "$D/docs/thesis.txt" "$D/x/$(passing_name "$x_id")"
    cli restore "$y_id"
    expect_exit_code "restore of d:\\y\\acad.lsp alone" 0
    expect_equal "the file the link beside d:\\x\\acad.lsp leads to" "my thesis" "$(tr -d '\r' <"$D/docs/thesis.txt" 2>&1)"
    expect_equal "d:\\x\\acad.lsp is still in the quarantine" 'd:\x\acad.lsp' "$(quarantine_list | cut -f3)"
}

# ---- what a restore counts as its own --------------------------------------

# id_of REPORT PATH: the quarantine id the scan's report gives the file at PATH.
id_of() {
    json_get "$1" "[f['quarantine_id'] for f in r['files'] if f['path'] == '$2'][0]"
}

# A link at a restored file's place is never the file, whatever it leads to:
# the copy itself, or a file of the same bytes. Without --force the restore
# refuses and names it, and the copy stays; with --force the link itself is
# replaced by the file, and what it led to is left as it was.
scenario_attack_link_at_restored_place() {
    put "$D/x/acad.lsp" "$D/y/acad.lsp"
    cli scan 'd:\x' 'd:\y' --json 'q:\scan.json'
    expect_exit_code "the scan" 1
    local x_id y_id
    x_id=$(id_of "$SB/q/scan.json" 'd:\\x\\acad.lsp')
    y_id=$(id_of "$SB/q/scan.json" 'd:\\y\\acad.lsp')
    mkdir -p "$D/docs" && printf 'fixture acad.lsp\n' >"$D/docs/same.lsp"
    ln -s "$(the_run_of "$x_id")/${x_id##*.}.quarantined" "$D/x/acad.lsp"
    ln -s "$D/docs/same.lsp" "$D/y/acad.lsp"
    cli restore --all
    expect_exit_code "restore --all over two links" 2
    expect_equal "each link is named, none counted" 2 "$(cli_errors | grep -c 'a link is there')"
    expect_equal "both copies stay" 2 "$(quarantine_list | wc -l)"
    [ -L "$D/x/acad.lsp" ] && [ -L "$D/y/acad.lsp" ] && e2e_note "ok: the links stay" || e2e_fail "a link went"
    cli restore --all --force
    expect_exit_code "restore --all --force" 0
    local place
    for place in x y; do
        [ -f "$D/$place/acad.lsp" ] && [ ! -L "$D/$place/acad.lsp" ] && e2e_note "ok: d:\\$place\\acad.lsp is a file again" ||
            e2e_fail "d:\\$place\\acad.lsp is not a plain file"
        expect_equal "d:\\$place\\acad.lsp holds its bytes" "fixture acad.lsp" "$(cat "$D/$place/acad.lsp")"
    done
    expect_equal "the file the link led to" "fixture acad.lsp" "$(cat "$D/docs/same.lsp")"
    expect_equal "nothing left in the quarantine" "" "$(quarantine_list)"
}

# A user's file bearing a name restore writes beside a place is not the
# program's to delete: restore, keep and purge each leave it as it is, and
# name it.
scenario_attack_user_file_with_passing_name() {
    put "$D/a/acad.lsp" "$D/b/acad.lsp" "$D/c/acad.lsp"
    cli scan 'd:\a' 'd:\b' 'd:\c' --json 'q:\scan.json'
    expect_exit_code "the scan" 1
    local c_id mine step
    c_id=$(id_of "$SB/q/scan.json" 'd:\\c\\acad.lsp')
    mine=$D/c/$(passing_name "$c_id")
    printf 'my own notes\r\n' >"$mine"
    printf 'my old notes\r\n' >"${mine%.tmp}.old"
    for step in "restore $(id_of "$SB/q/scan.json" 'd:\\a\\acad.lsp')" \
        "keep $(id_of "$SB/q/scan.json" 'd:\\b\\acad.lsp')" "purge --older-than 0"; do
        # shellcheck disable=SC2086 # a step is a command line
        cli $step
        expect_exit_code "$step" 0
        expect_equal "$step: the user's file bearing the passing name" "my own notes" "$(tr -d '\r' <"$mine")"
        expect_equal "$step: the user's file bearing the replaced name" "my old notes" "$(tr -d '\r' <"${mine%.tmp}.old")"
        [[ "$(cli_errors)" == *"left alone d:\\c\\${mine##*/}"* ]] && e2e_note "ok: $step names it" ||
            e2e_fail "$step does not name the file it left: $(cli_errors)"
    done
}

# restore never writes into the program's data folder, whatever a drive
# letter has come to mean since the scan; a scan given a short (8.3) name
# records the folder's long name, which goes on naming that folder.
scenario_attack_restore_places_by_identity() {
    put "$D/cadclean/x/acad.lsp" "$D/drawings of the tower/acad.lsp"
    cli scan 'd:\cadclean\x' --json 'q:\scan.json'
    expect_exit_code "the scan of d:\\cadclean\\x" 1
    # d: now leads to the folder that holds the data folder, so the recorded
    # d:\cadclean\x lies inside it. (Under Wine, a drive mapped to the data
    # folder itself makes the system name that folder by the drive, which the
    # program takes for a link and reads nothing through.)
    sandbox_map_drive "$SB" d "$SB/$QUARANTINE_UNIX/../.." || e2e_abort "cannot map d: anew"
    cli restore --all
    expect_exit_code "restore with d:\\cadclean now the data folder" 2
    [[ "$(cli_errors)" == *"lies in the program's own data folder"* ]] && e2e_note "ok: refused and said why" ||
        e2e_fail "not refused as the data folder: $(cli_errors)"
    [ ! -e "$SB/$QUARANTINE_UNIX/../x" ] && e2e_note "ok: nothing written into the data folder" ||
        e2e_fail "restore wrote into the data folder"
    sandbox_map_drive "$SB" d "$D" || e2e_abort "cannot map d: back"
    cli restore --all
    expect_exit_code "restore with d: as it was" 0
    expect_equal "d:\\cadclean\\x\\acad.lsp back" "fixture acad.lsp" "$(cat "$D/cadclean/x/acad.lsp")"

    local short
    short=$(probe short 'd:\drawings of the tower' | tr -d '\r') || e2e_abort "no short name"
    [ "$short" != 'd:\drawings of the tower' ] || e2e_abort "the folder has no short name"
    cli scan "$short" --json 'q:\short.json'
    expect_exit_code "the scan of $short" 1
    expect_equal "the report names the folder by its long name" 'd:\drawings of the tower\acad.lsp' \
        "$(json_get "$SB/q/short.json" 'r["files"][0]["path"]')"
    mv "$D/drawings of the tower" "$D/drawings, old"
    mkdir -p "$D/drawings of the tower"
    cli restore --all
    expect_exit_code "restore after the folder was renamed and another took its name" 0
    expect_equal "the file is back under the long name" "fixture acad.lsp" "$(cat "$D/drawings of the tower/acad.lsp")"
    [ -z "$(find "$D" -iname "${short##*\\}")" ] && e2e_note "ok: no folder named $short" ||
        e2e_fail "restore made a folder named $short"
}

# A link planted for the program's data folder, or for its quarantine, before
# a scan: nothing is written where it leads, the scan removes nothing, only
# reports (its report saying why) and ends with 74, naming the link; once an
# administrator has removed the link, the next scan makes the folder its own
# and takes the file. A data folder that becomes a link after the scan is not
# read or changed by list, restore, keep or purge (74, the link named).
scenario_attack_planted_data_folder_link() {
    local programs=$SB/prefix/drive_c/ProgramData planted=$D/mine which
    put "$D/x/acad.lsp"
    for which in cadclean cadclean/quarantine; do
        rm -rf "$programs/cadclean" "$planted"
        mkdir -p "$planted" "$programs/$which" && rmdir "$programs/$which" && ln -s "$planted" "$programs/$which" ||
            e2e_abort "cannot plant the link"
        cli scan 'd:\x' --json 'q:\scan.json'
        expect_exit_code "$which a link: the scan" 74
        expect_equal "$which a link: nothing written where it led" "" "$(ls -A "$planted")"
        expect_equal "$which a link: the file is where it was" "fixture acad.lsp" "$(cat "$D/x/acad.lsp")"
        expect_equal "$which a link: the scan only reported, and its report says why" \
            "report-only 74 True" "$(python3 -c 'import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
print(r["mode"], r["exit_code"], "is a link" in str(r["quarantine_error"]) or r["quarantine_error"])' "$SB/q/scan.json")"
        [[ "$(cli_errors)" == *"this scan only reports"* ]] && e2e_note "ok: $which a link: the scan says it only reports" ||
            e2e_fail "$which a link: the scan does not say it only reports: $(cli_errors)"
        [[ "$(cli_errors)" == *"left C:\\ProgramData\\${which//\//\\} alone: it is a link"* ]] &&
            e2e_note "ok: $which a link: named" || e2e_fail "$which a link: not named: $(cli_errors)"
        [ -L "$programs/$which" ] && e2e_note "ok: the link itself is left as it was" || e2e_fail "the link went"
    done
    rm "$programs/cadclean/quarantine"
    cli scan 'd:\x' --json 'q:\scan.json'
    expect_exit_code "the link removed: the scan" 1
    expect_equal "the file is in the quarantine" 'd:\x\acad.lsp' "$(quarantine_list | cut -f3)"

    # The data folder, with the run in it, becomes a link to a folder of the
    # user's: the quarantine is neither read nor changed through it.
    local id before command
    id=$(id_of "$SB/q/scan.json" 'd:\\x\\acad.lsp')
    rm -rf "$planted" && mv "$programs/cadclean" "$planted" && ln -s "$planted" "$programs/cadclean" || e2e_abort "cannot plant the link"
    before=$(cd "$planted" && find . -printf '%p %s\n' | sort)
    for command in "list" "restore --all" "restore $id --to d:\\x\\back.lsp" "keep $id" "purge --older-than 0"; do
        # shellcheck disable=SC2086 # a command line
        cli $command
        expect_exit_code "the data folder a link: $command" 74
        [[ "$(cli_errors)" == *"left C:\\ProgramData\\cadclean alone: it is a link"* ]] &&
            e2e_note "ok: $command: the link named" || e2e_fail "$command: the link not named: $(cli_errors)"
    done
    expect_equal "nothing changed where the link leads" "$before" "$(cd "$planted" && find . -printf '%p %s\n' | sort)"
    [ ! -e "$D/x/acad.lsp" ] && [ ! -e "$D/x/back.lsp" ] && e2e_note "ok: nothing restored through the link" ||
        e2e_fail "a file was restored through the link"
    rm "$programs/cadclean" && mv "$planted" "$programs/cadclean"
    cli restore --all
    expect_exit_code "restore --all" 0
    expect_equal "the file is back" "fixture acad.lsp" "$(cat "$D/x/acad.lsp")"
}

# ---- devices among summary's inputs --------------------------------------

# summary opens its reports and --expect list by whatever name it is given:
# NUL is read as an empty report or list, and a name Windows opens as a serial
# port (COM1, aux.txt, com1.json in any folder) waits for the port, for ever
# where there is one (Wine maps COM1 to /dev/ttyS0; most virtual machines have
# a COM1). Each must be refused at once with 64, naming a device.
scenario_attack_summary_device_inputs() {
    put "$D/x/plan.dwg"
    mkdir -p "$D/rep" && cli scan --report-only 'd:\x' --json 'd:\rep\pc1.json'
    local attempt
    local -a attempts=(
        "summary NUL"
        "summary d:\\rep --expect NUL"
        "summary d:\\rep\\com1.json"
        "summary d:\\rep --expect d:\\rep\\aux.txt"
    )
    for attempt in "${attempts[@]}"; do
        # shellcheck disable=SC2086 # an attempt is a command line
        SANDBOX_TIMEOUT=30 cli $attempt </dev/null
        expect_exit_code "$attempt" 64
        [[ "$(cli_errors)" == *device* ]] && e2e_note "ok: $(cli_errors | head -1)" ||
            e2e_fail "$attempt: no refusal naming a device: $(cli_errors | head -1)"
    done
}

# ---- an untrusted run in list --------------------------------------------

# list leaves a run it does not trust aside (a warning on standard error), then
# says "nothing in the quarantine" and exits 0, as list --json prints [] with
# 0: a script that reads list is told the quarantine is empty while a removed
# file lies in it. Like a skipped line, a skipped run must give 2.
scenario_attack_list_untrusted_run() {
    put "$D/x/acad.lsp"
    cli scan 'd:\x'
    expect_exit_code "the scan" 1
    chmod o+w "$SB/$QUARANTINE_UNIX/$(run_folders | head -1)"
    cli list
    expect_exit_code "list beside a run it leaves aside" 2
    [[ "$(tr -d '\r' <"$SB/q/out.bin")" == *"nothing in the quarantine"* ]] &&
        e2e_fail "list says there is nothing in the quarantine"
    cli list --json
    expect_exit_code "list --json beside a run it leaves aside" 2
}
