# shellcheck shell=bash
# Faults found by attacking `cadclean-cli repair` and the quarantine's entries
# of a repair (foothold, repaired). Each scenario failed while its fault was
# there. Sourced after tests/e2e/attack_scenarios.sh and the files before it,
# whose helpers (plant_autocad, cli, run_folders, sha_of) it uses.

REPAIR_ATTACK_WIN='C:\Program Files\Autodesk\AutoCAD 2021'

# The Unix path of a copy in a quarantine run: RUN N.
repair_attack_copy() { echo "$SB/$QUARANTINE_UNIX/$1/$2.quarantined"; }

# repair with a folder of the quarantine named: the audit reads a run's copies,
# finds the copy of a compiled file under its name N.quarantined, and repair
# must not take a copy out of its run (the run's entry would have no copy left
# to restore, and the copy would be recorded as a foothold at a path in the
# quarantine). A folder in the program's data folder is refused, as an output
# there is, before anything is read.
scenario_repair_attack_quarantine_folder() {
    local new=$SB/prefix/drive_c/$AUDIT_INSTALL_64 run copy kept
    plant_autocad
    cli repair "disguised-$(sha_of "$new/Help/logo.gif")"
    expect_exit_code "repair of the disguised logo.gif" 0
    run=$(run_folders | head -1)
    copy=$(repair_attack_copy "$run" 1)
    [ -f "$copy" ] || e2e_abort "repair kept no copy of logo.gif in $run"
    kept=$(sha256sum <"$copy")
    cli repair --all --folder "C:\\ProgramData\\cadclean\\quarantine\\$run"
    expect_exit_code "repair of a folder in the quarantine" 64
    expect_equal "the run's copy is where it was, byte for byte" "$kept" "$(sha256sum <"$copy" 2>/dev/null)"
    expect_equal "no other run was made" "$run" "$(run_folders)"
    local other
    other=$(run_folders | grep -vx "$run" | head -1)
    if [ -n "$other" ]; then
        # What restore does with the copy taken out of its run: it must not
        # write into the quarantine.
        cli restore "$other.4"
        e2e_note "restore $other.4 -> $CLI_STATUS: $(transcript_lines "$SB/q/out.bin" | head -1) $(cli_errors | tr -d '\r' | head -1)"
        [ -f "$copy" ] && e2e_fail "restore wrote a file into the quarantine run $run"
    fi
    cli restore "$run.1"
    expect_exit_code "restore of the foothold afterwards" 0
    expect_equal "logo.gif is back" "$kept" "$(sha256sum <"$new/Help/logo.gif" 2>/dev/null)"
}

# repair_attack_on_passing FOLDER append TEXT | FOLDER link TARGET: from the
# moment a passing file (*.tmp) is made in FOLDER, once, appends TEXT to
# acad2021doc.lsp there, or puts a link to TARGET (a Unix path) in its place;
# the watcher's pid in REPAIR_ATTACK_WATCHER. Wine lets a Unix process write
# past a Windows handle's sharing, so this stands for what another program
# does on Windows once repair lets go of its handle, before ReplaceFileW.
repair_attack_on_passing() {
    python3 - "$1" "$2" "$3" >"$SB/q/watcher.txt" 2>&1 <<'PY' &
import ctypes, os, struct, sys
libc = ctypes.CDLL(None, use_errno=True)
folder, action, argument = sys.argv[1:4]
support = os.path.join(folder, "acad2021doc.lsp")
watch = libc.inotify_init()
libc.inotify_add_watch(watch, folder.encode(), 0x100)  # IN_CREATE
print("ready", flush=True)
while True:
    events = os.read(watch, 4096)
    at = 0
    while at < len(events):
        _, _, _, length = struct.unpack_from("iIII", events, at)
        name = events[at + 16:at + 16 + length].rstrip(b"\0").decode()
        at += 16 + length
        if name.lower().endswith(".tmp"):
            if action == "append":
                with open(support, "ab") as file:
                    file.write(argument.encode())
            else:
                os.symlink(argument, support + ".link")
                os.rename(support + ".link", support)
            print("changed after", name, flush=True)
            sys.exit(0)
PY
    REPAIR_ATTACK_WATCHER=$!
    local waited=0
    until grep -q ready "$SB/q/watcher.txt" 2>/dev/null || [ $waited -ge 100 ]; do sleep 0.1; waited=$((waited + 1)); done
    grep -q ready "$SB/q/watcher.txt" || e2e_abort "the watcher did not start"
}

# repair_attack_watched ARG...: cli ARG... while the watcher waits, and checks
# that the watcher acted.
repair_attack_watched() {
    cli "$@"
    wait "$REPAIR_ATTACK_WATCHER"
    grep -q '^changed after' "$SB/q/watcher.txt" || e2e_abort "the watcher never saw the passing file"
}

# A support file written to after repair copied and hashed it, before its
# repaired version is put in place: what was written must be either in the
# file or in the quarantine. ReplaceFileW puts the rewritten bytes over
# whatever is there by then, so the new bytes are in neither unless repair
# checks, after the replace, that what it replaced is what it copied.
scenario_repair_attack_written_before_replace() {
    local new=$SB/prefix/drive_c/$AUDIT_INSTALL_64 doc id line run
    plant_autocad
    doc=$new/Support/acad2021doc.lsp
    id=loader-$(sha_of "$doc")
    line='(princ "a line its owner saved while repair ran")'
    repair_attack_on_passing "$new/Support" append "$line"
    repair_attack_watched repair "$id"
    run=$(run_folders | head -1)
    if grep -qF "$line" "$doc"; then
        e2e_note "ok: the line saved during the repair is in the file"
    elif [ -n "$run" ] && grep -qF "$line" "$SB/$QUARANTINE_UNIX/$run"/*.quarantined 2>/dev/null; then
        e2e_note "ok: the line saved during the repair is in the quarantine"
    else
        e2e_fail "the line saved during the repair is neither in $REPAIR_ATTACK_WIN\\Support\\acad2021doc.lsp nor in the quarantine (repair exited $CLI_STATUS: $(cli_errors | tr -d '\r' | head -1))"
    fi
}

# A link put at a repaired support file's name, in a folder its user may
# write to, leading to a file elsewhere. restore (elevated) may replace the
# link, or refuse; never delete or write the file it leads to: neither when
# that file holds the repaired bytes (no --force needed), nor with --force
# when it is any file at all. Under Wine, ReplaceFileW given the link's name
# deletes the file the link leads to.
scenario_repair_attack_restore_over_link() {
    local new=$SB/prefix/drive_c/$AUDIT_INSTALL_64 doc victim run kept
    plant_autocad
    doc=$new/Support/acad2021doc.lsp
    victim=$SB/prefix/drive_c/users/Public/Documents
    cli repair "loader-$(sha_of "$doc")"
    expect_exit_code "repair of acad2021doc.lsp" 0
    run=$(run_folders | head -1)
    clean_acad2021doc_lsp >"$victim/same.lsp" && rm "$doc" && ln -s "$victim/same.lsp" "$doc" ||
        e2e_abort "cannot put a link at acad2021doc.lsp"
    kept=$(sha256sum <"$victim/same.lsp")
    cli restore "$run.1"
    expect_equal "restore: the file the link leads to is untouched" "$kept" "$(sha256sum <"$victim/same.lsp" 2>&1)"

    # The same with --force, the link leading to a file of someone's own.
    rm -f "$doc"
    plant_autocad
    cli repair "loader-$(sha_of "$doc")"
    expect_exit_code "repair of acad2021doc.lsp again" 0
    run=$(run_folders | tail -1)
    printf 'an accountant'"'"'s own file\r\n' >"$victim/ledger.txt" && rm "$doc" && ln -s "$victim/ledger.txt" "$doc" ||
        e2e_abort "cannot put a link at acad2021doc.lsp"
    kept=$(sha256sum <"$victim/ledger.txt")
    cli restore --force "$run.1"
    expect_equal "restore --force: the file the link leads to is untouched" "$kept" "$(sha256sum <"$victim/ledger.txt" 2>&1)"
}

# The same link put at the support file's name by a user while repair (run
# elevated) writes its passing file: ReplaceFileW must not delete or write the
# file the link leads to, a file the user could not touch.
scenario_repair_attack_link_before_replace() {
    local new=$SB/prefix/drive_c/$AUDIT_INSTALL_64 doc victim kept
    plant_autocad
    doc=$new/Support/acad2021doc.lsp
    victim=$SB/prefix/drive_c/windows/system.ini
    [ -f "$victim" ] || e2e_abort "no system.ini in the prefix"
    kept=$(sha256sum <"$victim")
    repair_attack_on_passing "$new/Support" link "$victim"
    repair_attack_watched repair "loader-$(sha_of "$doc")"
    expect_equal "the file the link leads to is untouched" "$kept" "$(sha256sum <"$victim" 2>&1)"
}

# restore --force of a foothold over a link put at its name: the file the
# link leads to keeps its attributes (restore clears the attributes of what it
# replaces, and must not reach through a link to do it).
scenario_repair_attack_foothold_over_link() {
    local new=$SB/prefix/drive_c/$AUDIT_INSTALL_64 logo victim run kept
    plant_autocad
    logo=$new/Help/logo.gif
    cli repair "disguised-$(sha_of "$logo")"
    expect_exit_code "repair of the disguised logo.gif" 0
    run=$(run_folders | head -1)
    victim=$SB/prefix/drive_c/users/Public/Documents/ledger.txt
    printf 'an accountant'"'"'s own file\r\n' >"$victim" && ln -s "$victim" "$logo" || e2e_abort "cannot put a link at logo.gif"
    attributes 3 'C:\users\Public\Documents\ledger.txt'
    kept=$(probe attributes 'C:\users\Public\Documents\ledger.txt' | cut -d' ' -f1)
    cli restore --force "$run.1"
    e2e_note "restore --force -> $CLI_STATUS $(cli_errors | tr -d '\r' | head -1)"
    expect_equal "the file the link leads to keeps its attributes" "$kept" \
        "$(probe attributes 'C:\users\Public\Documents\ledger.txt' | cut -d' ' -f1)"
    [ -f "$victim" ] || e2e_fail "the file the link leads to is gone"
}

# A user's own TRUSTEDPATHS (HKEY_CURRENT_USER, theirs to write) naming a
# folder everyone may write to, spelled with line breaks and a .reg key line
# that "\.." steps back out of, so that the folder is there. The .reg file
# repair writes for an administrator to import must hold that text as text:
# every key line in it is one repair wrote, under HKEY_USERS. Were the user's
# line a line of its own, `reg import` run by an administrator would delete
# (or, with @=hex, set) any key of the machine the user names.
scenario_repair_attack_reg_injection() {
    local value hex reg keys
    plant_autocad
    value=$(printf 'D:\\cadtools\\a\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\cadclean-victim]\r\n\\..\\..\\..')
    hex=$(printf '%s' "$value" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 -v | tr -s ' \n' ',' | sed 's/^,//')00,00
    printf '%s\n' '' '[HKEY_CURRENT_USER\Software\Autodesk\AutoCAD\R24.0\ACAD-4101:804\Profiles\<<Unnamed Profile>>\Variables]' \
        "\"TRUSTEDPATHS\"=hex(1):$hex" '' '[HKEY_LOCAL_MACHINE\SOFTWARE\cadclean-victim]' '"kept"="yes"' |
        sandbox_import_registry "$SB" && sandbox_wait "$SB" || e2e_abort "cannot set the user's TRUSTEDPATHS"
    sandbox_run "$SB" "$SB/prefix/drive_c/windows/system32/reg.exe" query 'HKLM\SOFTWARE\cadclean-victim' >/dev/null 2>&1 ||
        e2e_abort "reg query does not find the machine's key"
    cli audit
    transcript_lines "$SB/q/out.bin" | grep -q 'cadclean-victim' || e2e_abort "the audit does not report the spelled folder"
    expect_equal "the audit's transcript gives the user's text no line of its own" "" \
        "$(transcript_lines "$SB/q/out.bin" | grep '^\[-HKEY')"
    cli repair --all
    reg=$(ls "$SB/prefix/drive_c/ProgramData/cadclean/"risky-settings-*.reg 2>/dev/null | head -1)
    [ -n "$reg" ] || e2e_abort "repair wrote no .reg file (exit $CLI_STATUS)"
    keys=$(iconv -f UTF-16 -t UTF-8 <"$reg" | tr -d '\r' | grep '^\[' | grep -v '^\[HKEY_USERS\\')
    expect_equal "every key line of the .reg file is one repair wrote, under HKEY_USERS" "" "$keys"
    # What the guide tells an administrator to do with it.
    cp "$reg" "$SB/q/risky.reg" || e2e_abort "cannot copy the .reg file"
    sandbox_run "$SB" "$SB/prefix/drive_c/windows/system32/reg.exe" import 'q:\risky.reg' >/dev/null 2>&1
    sandbox_run "$SB" "$SB/prefix/drive_c/windows/system32/reg.exe" query 'HKLM\SOFTWARE\cadclean-victim' >/dev/null 2>&1 ||
        e2e_fail "reg import of repair's .reg file deleted HKEY_LOCAL_MACHINE\SOFTWARE\cadclean-victim, a key the user named"
}

# The same reached by a standard user alone: the support path in the user's
# own AutoCAD profile (HKEY_CURRENT_USER, theirs to write) names a quarantine
# run, and an administrator's `repair --all` audits it as a support folder.
# A copy of a scan's acad.vlx begins with VRTLIB-1 like any compiled file
# under a foreign name; it must stay in its run.
scenario_repair_attack_support_path_quarantine() {
    local run copy kept
    plant_autocad
    stand_in_vlx >"$D/acad.vlx"
    cli scan 'd:\'
    run=$(run_folders | head -1)
    copy=$(repair_attack_copy "$run" 1)
    [ -f "$copy" ] || e2e_abort "the scan kept no copy of d:\\acad.vlx"
    kept=$(sha256sum <"$copy")
    printf '%s\n' '' '[HKEY_CURRENT_USER\Software\Autodesk\AutoCAD\R24.0\ACAD-4101:804\Profiles\<<Unnamed Profile>>\General]' \
        "\"ACAD\"=\"D:\\\\support;C:\\\\ProgramData\\\\cadclean\\\\quarantine\\\\$run\"" |
        sandbox_import_registry "$SB" && sandbox_wait "$SB" || e2e_abort "cannot set the user's support path"
    cli repair --all
    expect_equal "the scan's copy is where it was, byte for byte" "$kept" "$(sha256sum <"$copy" 2>&1)"
    expect_equal "no copy was taken from the run" "" "$(transcript_lines "$SB/q/out.bin" | grep -F "\\quarantine\\$run\\")"
}

# restore of a repaired file, the file written to by its owner after restore
# found it to be what repair left and before ReplaceFileW: without --force a
# changed file is refused, so what was written must still be in the file (or
# kept in the quarantine), not replaced by the original.
scenario_repair_attack_written_before_restore() {
    local new=$SB/prefix/drive_c/$AUDIT_INSTALL_64 doc run line
    plant_autocad
    doc=$new/Support/acad2021doc.lsp
    cli repair "loader-$(sha_of "$doc")"
    expect_exit_code "repair of acad2021doc.lsp" 0
    run=$(run_folders | head -1)
    line='(princ "a line its owner saved while restore ran")'
    repair_attack_on_passing "$new/Support" append "$line"
    repair_attack_watched restore "$run.1"
    if grep -qF "$line" "$doc"; then
        e2e_note "ok: the line saved during the restore is in the file"
    elif grep -qF "$line" "$SB/$QUARANTINE_UNIX"/*/*.quarantined 2>/dev/null; then
        e2e_note "ok: the line saved during the restore is in the quarantine"
    else
        e2e_fail "the line saved during the restore is in neither the file nor the quarantine (restore exited $CLI_STATUS)"
    fi
}
