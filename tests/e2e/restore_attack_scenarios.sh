# shellcheck shell=bash
# What restore counts as its own, tried as a standard user of the PC would:
# a link into the data folder on the way, a second name of someone's file at a
# name of the run's or at a restored place, a folder at a name of the run's,
# and a place recorded by a short (8.3) name. Sourced after
# tests/e2e/attack_scenarios.sh and tests/e2e/repair_attack_scenarios.sh,
# whose helpers (put, cli, id_of, passing_name, the_run_of, plant_autocad,
# sha_of, run_folders) it uses.

# A folder on the way that is a link into the data folder, for a standard
# user's restore (no link check on the way): to a folder there that exists,
# and to one that does not yet. Nothing is ever made or written there.
scenario_restore_attack_folder_link_into_data() {
    put "$D/x/acad.lsp" "$D/y/acad.lsp"
    cli scan 'd:\x' 'd:\y' --json 'q:\scan.json'
    expect_exit_code "the scan" 1
    local data=$SB/$QUARANTINE_UNIX/..
    local before
    before=$(cd "$data" && find . | sort)
    rm -rf "$D/x" "$D/y"
    ln -s "$(realpath "$SB/$QUARANTINE_UNIX")" "$D/x"
    ln -s "$(realpath "$data")/not-yet" "$D/y"
    cli restore --all
    expect_exit_code "restore through links into the data folder" 2
    expect_equal "the data folder holds what it held" "$before" \
        "$(cd "$data" && find . | grep -v 'in-use.lock' | sort)"
    expect_equal "both copies stay" 2 "$(quarantine_list | wc -l)"
}

# A second name (a hard link) of a user's read-only file at a run's passing
# name, the file holding the copy's very bytes (the user keeps a sample): the
# name may go, but the user's file keeps its bytes and its read-only mark.
# And a second name of the run's own copy there: the copy stays as it was.
# (Every name of a file shares its attributes: clearing one's read-only mark
# would clear the other's.)
scenario_restore_attack_hard_link_at_passing_name() {
    put "$D/a/acad.lsp" "$D/b/acad.lsp" "$D/c/acad.lsp"
    cli scan 'd:\a' 'd:\b' 'd:\c' --json 'q:\scan.json'
    expect_exit_code "the scan" 1
    local b_id c_id copy mode
    b_id=$(id_of "$SB/q/scan.json" 'd:\\b\\acad.lsp')
    c_id=$(id_of "$SB/q/scan.json" 'd:\\c\\acad.lsp')
    mkdir -p "$D/samples" && printf 'fixture acad.lsp\n' >"$D/samples/worm.lsp" && chmod 0444 "$D/samples/worm.lsp"
    mode=$(stat -c %a "$D/samples/worm.lsp")
    ln "$D/samples/worm.lsp" "$D/c/$(passing_name "$c_id")" || e2e_abort "no hard link"
    copy=$(the_run_of "$b_id")/${b_id##*.}.quarantined
    ln "$copy" "$D/b/$(passing_name "$b_id")" || e2e_abort "no hard link to the copy"
    cli restore "$(id_of "$SB/q/scan.json" 'd:\\a\\acad.lsp')"
    expect_exit_code "restore of d:\\a\\acad.lsp" 0
    expect_equal "the sample keeps its bytes" "fixture acad.lsp" "$(cat "$D/samples/worm.lsp")"
    expect_equal "the sample keeps its read-only mark" "$mode" "$(stat -c %a "$D/samples/worm.lsp")"
    expect_equal "the copy of d:\\b\\acad.lsp keeps its bytes" "fixture acad.lsp" "$(cat "$copy")"
}

# Forced over a second name (a hard link) of a user's read-only file, restore
# replaces that name only: the user's file keeps its bytes and its read-only
# mark. A folder bearing a run's passing name is not the program's: it stays,
# named, and the file it stands beside stays in the quarantine. A forced
# restore that fails leaves the file at the place exactly as it was.
scenario_restore_attack_force_over_user_files() {
    put "$D/a/acad.lsp" "$D/b/acad.lsp"
    cli scan 'd:\a' 'd:\b' --json 'q:\scan.json'
    expect_exit_code "the scan" 1
    local a_id b_id mode
    a_id=$(id_of "$SB/q/scan.json" 'd:\\a\\acad.lsp')
    b_id=$(id_of "$SB/q/scan.json" 'd:\\b\\acad.lsp')
    mkdir -p "$D/samples" && printf 'my own tool\r\n' >"$D/samples/tool.lsp" && chmod 0444 "$D/samples/tool.lsp"
    mode=$(stat -c %a "$D/samples/tool.lsp")
    ln "$D/samples/tool.lsp" "$D/a/acad.lsp" || e2e_abort "no hard link"
    mkdir "$D/b/$(passing_name "$b_id")"
    cli restore --force "$a_id"
    expect_exit_code "restore --force over the second name" 0
    expect_equal "the file is back" "fixture acad.lsp" "$(cat "$D/a/acad.lsp")"
    expect_equal "the user's file keeps its bytes" "my own tool" "$(tr -d '\r' <"$D/samples/tool.lsp")"
    expect_equal "the user's file keeps its read-only mark" "$mode" "$(stat -c %a "$D/samples/tool.lsp")"
    cli restore "$b_id"
    expect_exit_code "restore beside a folder bearing the passing name" 2
    [[ "$(cli_errors)" == *"left alone "*"$(passing_name "$b_id")"* ]] &&
        e2e_note "ok: the folder is named" || e2e_fail "the folder is not named: $(cli_errors)"
    [ -d "$D/b/$(passing_name "$b_id")" ] && e2e_note "ok: the folder stays" || e2e_fail "the folder went"
    expect_equal "the copy stays" "$b_id" "$(quarantine_list | cut -f1)"

    # Forced over a user's read-only, hidden file that a program holds, the
    # restore fails, and the file keeps its bytes and its attributes.
    rmdir "$D/b/$(passing_name "$b_id")"
    printf 'my own acad\r\n' >"$D/b/acad.lsp"
    attributes 23 'd:\b\acad.lsp'
    keep_open hold 'd:\b\acad.lsp'
    cli restore --force "$b_id"
    kill "$HOLDER" && wait "$HOLDER" 2>/dev/null
    expect_exit_code "restore --force over a held file" 2
    expect_equal "the held file keeps its bytes" "my own acad" "$(tr -d '\r' <"$D/b/acad.lsp")"
    expect_equal "the held file keeps its attributes" 0x23 "$(probe attributes 'd:\b\acad.lsp' | cut -d' ' -f1)"
    expect_equal "the copy stays" "$b_id" "$(quarantine_list | cut -f1)"
}

# No 8.3 name, which may later name another folder, is ever recorded. Repair
# records the support files it rewrites under the folder the registry names,
# which AutoCAD's installers and old profiles may give in short form: the
# index must still hold the long name, and a restore after the folder was
# renamed writes nothing into the folder that took its short name.
scenario_restore_attack_repair_short_name() {
    local new=$SB/prefix/drive_c/$AUDIT_INSTALL_64 short run
    plant_autocad
    short=$(probe short 'C:\Program Files\Autodesk\AutoCAD 2021' | tr -d '\r') || e2e_abort "no short name"
    [[ "$short" == *'~'* ]] || e2e_abort "the install folder has no short name: $short"
    printf '%s\n' '' '[HKEY_LOCAL_MACHINE\SOFTWARE\Autodesk\AutoCAD\R24.0\ACAD-4101:804]' \
        "\"Location\"=\"${short//\\/\\\\}\"" | sandbox_import_registry "$SB" && sandbox_wait "$SB" ||
        e2e_abort "cannot name the install by its short name"
    cli repair "loader-$(sha_of "$new/Support/acad2021doc.lsp")"
    expect_exit_code "repair of acad2021doc.lsp named by $short" 0
    run=$(run_folders | head -1)
    expect_equal "the index names the support file by its long name" \
        'C:\Program Files\Autodesk\AutoCAD 2021\Support\acad2021doc.lsp' \
        "$(python3 -c 'import json,sys; print([json.loads(l)["path"] for l in open(sys.argv[1], encoding="utf-8") if "\"path\"" in l][0])' \
            "$SB/$QUARANTINE_UNIX/$run/index.jsonl")"
    # The folder is renamed (an upgrade keeps the old install aside) and
    # another folder takes its short name (on Windows the next AutoCAD folder
    # made gets it; under Wine short names are hashes, so a folder of that
    # very name stands for it): the original must not go into that folder.
    local other=$SB/prefix/drive_c/Program\ Files/Autodesk/${short##*\\}
    mv "$new" "$new (old)" && mkdir -p "$other/Support" || e2e_abort "cannot rename the install"
    cli restore "$run.1"
    e2e_note "restore $run.1 -> $CLI_STATUS: $(transcript_lines "$SB/q/out.bin" | head -1) $(cli_errors | tr -d '\r' | head -1)"
    [ ! -e "$other/Support/acad2021doc.lsp" ] && e2e_note "ok: nothing written into ${short##*\\}" ||
        e2e_fail "restore wrote the original into another folder, ${short##*\\}\\Support"
}

# The same for a folder named to repair (--folder) by its short name.
scenario_restore_attack_repair_folder_short_name() {
    plant_autocad
    mkdir -p "$E/shared tools" && cp "$E/共享/工具.lsp" "$E/shared tools/tools.lsp" || e2e_abort "no folder"
    local short run
    short=$(probe short 'e:\shared tools' | tr -d '\r') || e2e_abort "no short name"
    [[ "$short" == *'~'* ]] || e2e_abort "the folder has no short name: $short"
    cli repair --all --folder "$short"
    run=$(run_folders | head -1)
    expect_equal "the index names the file by its long name" 'e:\shared tools\tools.lsp' \
        "$(python3 -c 'import json,sys; print([json.loads(l)["path"] for l in open(sys.argv[1], encoding="utf-8") if "tools.lsp" in l][0])' \
            "$SB/$QUARANTINE_UNIX/$run/index.jsonl")"
}
