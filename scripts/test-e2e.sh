#!/usr/bin/env bash
# End-to-end tests: the real cadclean.exe under Wine on a virtual X display,
# driven by real pointer clicks, read from outside its process; the real
# cadclean-cli.exe over the same trees (the cli_ scenarios); and the fleet's
# Group Policy scripts under Wine's own cmd.exe (the fleet_ scenarios).
#
#   scripts/test-e2e.sh [--jobs N] [BUILD_DIR [SCENARIO...]]   BUILD_DIR defaults to build/win64
#   scripts/test-e2e.sh --shipped [--jobs N] [SCENARIO...]     the shipped 32-bit build
#
# Scenarios run in N lanes at once (--jobs, default: the number of cores), each
# in a sealed sandbox of its own; those of serial_scenarios below run after
# them, one at a time, with the machine to themselves. The output is one line a
# scenario with its seconds, in the order of the lists below whatever the
# lanes' order; a failing scenario's log follows its line. One scenario alone:
# scripts/test-e2e.sh build/win64 NAME.
#
# --shipped runs the programs of build/win32 (the programs users get and the
# test tools) under scripts/wine-i386.sh, Wine's 32-bit half, with the
# scenarios of shipped_scenarios below unless others are named, in a prefix as
# 64-bit Windows has it (WoW64); its artifacts go to artifacts/e2e-shipped/.
# Where the 32-bit half runs natively (not under qemu-user), the scenarios of
# shipped_native_scenarios join them, and all of them run again in a pure
# 32-bit prefix, as 32-bit Windows has it (artifacts/e2e-shipped-win32/).
# CADCLEAN_I386=qemu runs them under qemu-user as a machine that refuses 32-bit
# programs does. Any build runs under any loader with SANDBOX_WINE set
# (scripts/wine-sandbox.sh).
#
# Needs the win64 preset built, or win32 for --shipped (cadclean.exe, the
# inspector, tests/e2e's probe and certutil stand-in, and the stand-in process
# of tests/windows). Every scenario runs in a sealed sandbox of its own
# (scripts/wine-sandbox.sh) whose d: and e: are fixture folders, with a private
# X display only where it drives a window or a message box
# (display_scenarios); nothing is left behind. Each scenario's log (UTF-8),
# its files and, where it has a display, the screenshot of its end are kept
# under artifacts/e2e/. The last line is a plain summary; the exit status is
# non-zero when any scenario failed.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
shipped=0
jobs=$(nproc 2>/dev/null || echo 1)
artifacts=$repo/artifacts/e2e
arguments=()
while [ $# -gt 0 ]; do
    case $1 in
    --shipped) shipped=1 ;;
    --jobs)
        [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || { echo "e2e: --jobs takes a number of lanes" >&2; exit 2; }
        jobs=$2
        shift
        ;;
    *) arguments+=("$1") ;;
    esac
    shift
done
set -- "${arguments[@]}"
if [ $shipped = 1 ]; then
    artifacts=$repo/artifacts/e2e-shipped
    set -- "$repo/build/win32" "$@"
fi
build=$(realpath -m "${1:-$repo/build/win64}")
shift $(($# > 0 ? 1 : 0))

# The scenario files share one shell: a function defined in two of them would
# silently take the other's place.
twice=$(grep -ohE '^[A-Za-z_][A-Za-z0-9_]*\(\)' "$repo"/tests/e2e/*.sh "$repo/scripts/wine-sandbox.sh" | sort | uniq -d)
[ -z "$twice" ] || { echo "e2e: functions defined twice: $twice" >&2; exit 2; }

. "$repo/tests/e2e/lib.sh"
. "$repo/tests/e2e/scenarios.sh"
. "$repo/tests/e2e/cli_scenarios.sh"
. "$repo/tests/e2e/quarantine_scenarios.sh"
. "$repo/tests/e2e/cli_fleet_scenarios.sh"
. "$repo/tests/e2e/fleet_scenarios.sh"
. "$repo/tests/e2e/summary_scenarios.sh"
. "$repo/tests/e2e/quarantine_attack_scenarios.sh"
. "$repo/tests/e2e/footholds_scenarios.sh"
. "$repo/tests/e2e/attack_scenarios.sh"
. "$repo/tests/e2e/repair_attack_scenarios.sh"
. "$repo/tests/e2e/restore_attack_scenarios.sh"

all_scenarios=(
    full_clean
    running_processes
    stop_during_walk
    exit_during_run
    second_run_after_failure
    scan_during_run
    hostile_tree
    cli_full_clean
    cli_hostile_tree
    cli_exit_codes
    cli_report_only
    cli_quarantine
    cli_console
    cli_double_click
    cli_windows_manners
    cli_failure_then_removals
    cli_restore_during_scan
    cli_torn_index
    cli_edited_index
    cli_restore_places
    cli_case_twins
    cli_outputs
    cli_kill
    cli_output_aliases
    cli_damaged_lines
    cli_crash_steps
    cli_link_target
    cli_changing_target
    cli_drive_gone
    cli_outputs_on_inputs
    cli_plain_forms
    cli_run_names
    attack_outputs_on_machine_keep_list
    attack_audit_json_over_input
    attack_twin_volume_serials
    attack_list_during_scan
    attack_refused_entry_to
    attack_lock_through_link
    attack_leftover_passing_through_link
    attack_link_at_restored_place
    attack_user_file_with_passing_name
    attack_restore_places_by_identity
    attack_planted_data_folder_link
    restore_attack_folder_link_into_data
    restore_attack_hard_link_at_passing_name
    restore_attack_force_over_user_files
    restore_attack_repair_short_name
    restore_attack_repair_folder_short_name
    attack_summary_device_inputs
    attack_list_untrusted_run
    cli_scan_paths
    cli_keep
    cli_report_fields
    cli_list_and_purge
    cli_cad_policy
    cli_fleet_settings
    cli_keep_list_unreadable
    fleet_gpo
    fleet_gpo_choices
    fleet_gpo_keep_list
    fleet_gpo_released
    fleet_gpo_off_and_remove
    fleet_report_folder_down
    cli_summary
    cli_summary_fleet
    cli_unread_folders
    cli_footholds_audit
    cli_footholds_command_line
    cli_footholds_all_users
    cli_footholds_in_scan
    cli_footholds_whole
    cli_footholds_repair
    cli_footholds_repair_changed
    cli_footholds_repair_crash
    repair_attack_quarantine_folder
    repair_attack_written_before_replace
    repair_attack_written_before_restore
    repair_attack_restore_over_link
    repair_attack_link_before_replace
    repair_attack_foothold_over_link
    repair_attack_reg_injection
    repair_attack_support_path_quarantine
)
# The scenarios of the shipped 32-bit programs (--shipped): a scenario above
# joins them with one line here.
shipped_scenarios=(
    full_clean
    running_processes
    stop_during_walk
    exit_during_run
    second_run_after_failure
    scan_during_run
    hostile_tree
    cli_full_clean
    cli_hostile_tree
    cli_exit_codes
    cli_report_only
    cli_quarantine
    cli_failure_then_removals
    cli_restore_during_scan
    cli_keep
    cli_report_fields
    cli_footholds_audit
)
# And where the 32-bit programs run natively: cli_console. Wine runs a
# console's Ctrl+C handler in a new thread, and qemu-user keeps the i386 thread
# descriptors (set_thread_area) in one table for all threads, so from then on
# the threads of a 32-bit program share one TEB and it crashes or hangs.
shipped_native_scenarios=(
    cli_console
)
# The scenarios that drive a window or a message box: only they get a private
# X display (and the virtual desktop that frames their windows). The others run
# with no display at all, as the console program does under a service.
display_scenarios=(
    full_clean
    running_processes
    stop_during_walk
    exit_during_run
    second_run_after_failure
    scan_during_run
    hostile_tree
    cli_double_click
)
# The longest scenarios of the lanes, started first, so that no lane runs on
# long after the other has ended (their lines still come in the lists' order).
long_scenarios=(
    attack_list_during_scan
    cli_cad_policy
    cli_summary
    fleet_gpo
    fleet_gpo_choices
)
# The scenarios that depend on having the machine to themselves: they catch a
# moment (a kill, a click, Ctrl+C or a rename while a program is in a given
# step), which a second lane's load can stretch past their waits or squeeze
# out. They run after the lanes, one at a time, in the order of the lists above.
serial_scenarios=(
    stop_during_walk
    exit_during_run
    scan_during_run
    cli_console
    cli_restore_during_scan
    cli_kill
    cli_changing_target
    repair_attack_written_before_replace
    repair_attack_written_before_restore
    repair_attack_link_before_replace
)
# The prefixes the scenarios run in, as SANDBOX_WINEARCH: the loader's own.
prefix_kinds=(win64)
if [ $shipped = 1 ]; then
    sandbox_use_i386 || { echo "e2e: 0 passed, 1 failed"; exit 1; }
    prefix_kinds=("${SANDBOX_PREFIX_KINDS[@]}")
    [ "$SANDBOX_I386_WAY" = native ] && shipped_scenarios+=("${shipped_native_scenarios[@]}")
    scenarios=("${@:-${shipped_scenarios[@]}}")
else
    scenarios=("${@:-${all_scenarios[@]}}")
fi

e2e_locate_programs "$build" || { echo "e2e: 0 passed, 1 failed"; exit 1; }

E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/cadclean-e2e.XXXXXX") || exit 1
E2E_START_DATE=$(date +%Y年%-m月%-d日)
export E2E_WORK E2E_START_DATE

# A scenario cut short (Ctrl-C, a killed subshell) may leave its sandbox.
remove_work() {
    local sandbox
    for sandbox in "$E2E_WORK"/*/; do
        [ -d "$sandbox" ] && sandbox_destroy "${sandbox%/}"
    done
    rm -rf "$E2E_WORK"
}
trap remove_work EXIT

for name in "${scenarios[@]}"; do
    declare -F "scenario_$name" >/dev/null || { echo "e2e: no scenario $name" >&2; exit 2; }
done

# in_list NAME WORD...: whether NAME is one of the WORDs.
in_list() {
    local name=$1 word
    shift
    for word; do [ "$word" = "$name" ] && return 0; done
    return 1
}

# run_scenario NAME: the scenario in a subshell of its own, its output in
# artifacts/e2e/NAME.log; its exit status and seconds in $results/NAME.
run_scenario() {
    local name=$1 begun=$SECONDS display= status
    in_list "$name" "${display_scenarios[@]}" && display=display
    (e2e_setup "$name" $display && "scenario_$name") >"$E2E_ARTIFACTS/$name.log" 2>&1 </dev/null
    status=$?
    echo "$status $((SECONDS - begun))" >"$results/$name.tmp" && mv "$results/$name.tmp" "$results/$name"
}

# report_finished: one line for each scenario, in the order of the lists,
# as soon as it and every one before it have ended.
report_finished() {
    local status seconds name
    while [ $reported -lt ${#order[@]} ] && [ -f "$results/${order[$reported]}" ]; do
        name=${order[$reported]}
        read -r status seconds <"$results/$name"
        if [ "$status" = 0 ]; then
            passed=$((passed + 1))
            echo "PASS  $name$label ($seconds s)"
        else
            failed=$((failed + 1))
            failed_names+=("$name$label")
            echo "FAIL  $name$label ($seconds s); its log, artifacts/${E2E_ARTIFACTS##*/artifacts/}/$name.log:"
            sed 's/^/      /' "$E2E_ARTIFACTS/$name.log"
        fi
        reported=$((reported + 1))
    done
}

# run_in_lanes NAME...: at most $jobs scenarios at once.
run_in_lanes() {
    local name running=0
    for name; do
        while [ $running -ge "$jobs" ]; do
            wait -n
            running=$((running - 1))
            report_finished
        done
        run_scenario "$name" &
        running=$((running + 1))
    done
    while [ $running -gt 0 ]; do
        wait -n
        running=$((running - 1))
        report_finished
    done
}

sandbox_prepare || { echo "e2e: 0 passed, 1 failed"; exit 1; }
trap 'echo "e2e: interrupted"; kill $(jobs -p) 2>/dev/null; wait; exit 130' INT TERM

lanes=()
alone=()
for name in "${scenarios[@]}"; do
    if in_list "$name" "${serial_scenarios[@]}"; then alone+=("$name"); else lanes+=("$name"); fi
done
# The order the lanes take them in: the long ones first.
started_first=()
started_after=()
for name in "${lanes[@]}"; do
    if in_list "$name" "${long_scenarios[@]}"; then started_first+=("$name"); else started_after+=("$name"); fi
done
echo "e2e: ${#scenarios[@]} scenarios, ${#lanes[@]} in $jobs lanes, then ${#alone[@]} alone"

passed=0
failed=0
failed_names=()
artifact_folders=()
started=$SECONDS
# Each kind of prefix after the first is named after each scenario and gets an
# artifacts folder of its own.
for kind in "${prefix_kinds[@]}"; do
    export SANDBOX_WINEARCH=$kind
    E2E_ARTIFACTS=$artifacts
    label=
    if [ "$kind" != "${prefix_kinds[0]}" ]; then
        E2E_ARTIFACTS+=-$kind
        label=" ($kind prefix)"
    fi
    export E2E_ARTIFACTS
    artifact_folders+=("$E2E_ARTIFACTS")
    rm -rf "$E2E_ARTIFACTS" && mkdir -p "$E2E_ARTIFACTS" || exit 1
    results=$E2E_WORK/.results-$kind
    mkdir -p "$results" || exit 1
    order=("${lanes[@]}" "${alone[@]}")
    reported=0
    run_in_lanes "${started_first[@]}" "${started_after[@]}"
    for name in "${alone[@]}"; do
        run_scenario "$name"
        report_finished
    done
done

echo
[ $failed -gt 0 ] && echo "failed: ${failed_names[*]}"
echo "artifacts: ${artifact_folders[*]}; took $((SECONDS - started)) s"
echo "e2e: $passed passed, $failed failed"
[ $failed -eq 0 ]
