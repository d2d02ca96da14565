# shellcheck shell=bash
# The end-to-end scenarios: one function each, run by scripts/test-e2e.sh in a
# subshell after e2e_setup (tests/e2e/lib.sh) has made its sandbox.

# Pieces of the expected transcripts, one log line a line (see transcript in
# lib.sh).
run_header() {
    cat <<'EOF'

欢迎使用QuendaAutoCAD病毒清理程序...
本次开始扫描时间为：<TIME>

=====================================================
EOF
}

quiet_sweep() {
    cat <<'EOF'
AutoCAD不在运行状态...
没有发现CAD病毒可疑进程...
EOF
}

walk_opening() {
    cat <<'EOF'
=====================================================
正在进行全盘文件扫描...请稍后...
EOF
}

# Everything a run writes before the walk finds anything, when neither acad.exe
# nor dwgrun.exe runs.
header_and_sweep() {
    run_header
    quiet_sweep
    walk_opening
}

# An infection on two drives, with decoys beside every target:
#   d:\ and e:\ roots, hidden (dot-named and attribute) and system folders, a
#   Chinese folder name, a folder named like a target, a chain eight deep, a
#   read-only lcm.fas (looked up twice), a link back to its own parent (not
#   entered) and e:\Shared, a link to d:\Library (walked: its files count twice).
plant_infection_on_two_drives() {
    put "$D/ACAD.LSP" "$D/acad.lsp.bak" "$D/acad.lsq" "$D/readme.txt" \
        "$D/.cache/acaddoc.lsp" "$D/.cache/thumbs.db" \
        "$D/Drawings/plan.dwg" "$D/Drawings/Acad.Fas" "$D/Drawings/acad.vlx" \
        "$D/Drawings/_desktop.ini" "$D/Drawings/desktop.ini" \
        "$D/Drawings/acad.lsp/acad.lsp" "$D/Drawings/acad.lsp/note.txt" \
        "$D/Library/symbols.dwg" "$D/Library/acad.pgp" "$D/Library/acaddoc.lsp.old" \
        "$D/Projects/2024/site/lcm.fas" "$D/Projects/2024/site/lcm.fas2" \
        "$D/Projects/2024/site/survey/a/b/c/d/LCM.FAS" "$D/Projects/2024/site/survey/a/b/c/d/survey.dwg" \
        "$D/图纸/acad.lsp" "$D/图纸/一层平面图.dwg" \
        "$E/ACADDOC.LSP" "$E/winsys.ini" "$E/dwgrun.bat" "$E/dwgrun.exe.txt" \
        "$E/acad.fas/readme.txt" \
        "$E/Backup/acad.sys" "$E/Backup/acad.ini" "$E/Backup/Acad.Vlx" "$E/Backup/acad.fa" \
        "$E/Backup/Old/acad.fas" "$E/Backup/Old/notes.txt"
    ln -s . "$D/Projects/loop"
    ln -s ../d/Library "$E/Shared"
    attributes 6 'd:\Drawings\Acad.Fas' 'd:\Drawings\_desktop.ini' 'd:\Projects\2024'
    attributes 4 'e:\winsys.ini'
    attributes 2 'e:\dwgrun.bat'
    attributes 1 'd:\Drawings\acad.vlx' 'd:\Projects\2024\site\lcm.fas'
    attributes 3 'e:\Backup\Old\acad.fas'
}

# Breadth-first over d: and e: together: each level of d: before the same level
# of e:, folders in listing order, and in a folder the twelve names in their
# fixed order.
scenario_full_clean() {
    plant_infection_on_two_drives
    start_cadclean
    snapshot_drives
    local files about
    files=$(files_to_count)

    # Stop before any run does nothing; the run after it goes all the way.
    about=$(text_of 编辑框1)
    click 按钮2
    sleep 1
    expect_equal "Stop before any run leaves the about text" "$about" "$(text_of 编辑框1)"
    click 按钮1
    expect_warning_box
    wait_until 10 log_contains "病毒清理有失败的！" || e2e_fail "no warning line after the box was closed"
    expect_log run < <(
        header_and_sweep
        cat <<'EOF'

病毒清除成功： d:\ACAD.LSP
病毒清除成功： e:\ACADDOC.LSP
病毒清除成功： e:\dwgrun.bat
病毒清除成功： e:\winsys.ini
病毒清除成功： d:\.cache\acaddoc.lsp
病毒清除成功： d:\Drawings\_desktop.ini
病毒清除成功： d:\Drawings\Acad.Fas
病毒清除失败： d:\Drawings\acad.vlx
病毒清除成功： d:\图纸\acad.lsp
病毒清除成功： e:\Backup\acad.sys
病毒清除成功： e:\Backup\acad.ini
病毒清除成功： e:\Backup\Acad.Vlx
病毒清除成功： d:\Drawings\acad.lsp\acad.lsp
病毒清除失败： e:\Backup\Old\acad.fas
病毒清除失败： d:\Projects\2024\site\lcm.fas
病毒清除失败： d:\Projects\2024\site\lcm.fas
病毒清除成功： d:\Projects\2024\site\survey\a\b\c\d\LCM.FAS
全部文件扫描完毕！发现病毒一共17个，其中成功清除有：13个，清除失败有：4个！耗时：<S>秒

病毒清理有失败的！请去安全模式上再一次执行清理！
EOF
    )
    expect_labels "全部文件扫描完毕！发现病毒一共17个，其中成功清除有：13个，清除失败有：4个！耗时：<S>秒" \
        "扫描文件数：${files}个" "病毒清除成功：13个" "病毒清除失败：4个"
    expect_removed_as_logged run
    screenshot

    # Stop after the run changes nothing either.
    local log caption
    log=$(text_of 编辑框1)
    caption=$(text_of 标签1)
    click 按钮2
    sleep 1
    expect_equal "Stop after the run leaves the log alone" "$log" "$(text_of 编辑框1)"
    expect_equal "Stop after the run leaves 标签1 alone" "$caption" "$(text_of 标签1)"

    click 按钮3
    wait_for_exit "$CADCLEAN_PID" 20 || e2e_abort "Exit did not end the program"
    expect_equal "exit code after Exit" 0 "$EXIT_STATUS"
}

# acad.exe and dwgrun.exe are ended before the walk, which then removes the
# malware's own file; a program whose window is titled "ACAD.EXE" is left alone.
scenario_running_processes() {
    mkdir -p "$D/Temp" && cp "$STAND_IN_EXE" "$D/Temp/dwgrun.exe" && put "$D/Temp/plan.dwg" || e2e_abort "no fixture"
    cp "$STAND_IN_EXE" "$SB/q/acad.exe" && cp "$STAND_IN_EXE" "$SB/q/viewer.exe" || e2e_abort "no stand-ins"
    local acad malware viewer
    sandbox_start "$SB" "$SB/q/acad.exe" && acad=$SANDBOX_PID || e2e_abort "acad.exe did not start"
    sandbox_start "$SB" "$D/Temp/dwgrun.exe" && malware=$SANDBOX_PID || e2e_abort "dwgrun.exe did not start"
    sandbox_start "$SB" "$SB/q/viewer.exe" --window ACAD.EXE && viewer=$SANDBOX_PID || e2e_abort "viewer.exe did not start"
    probe process acad.exe && probe process dwgrun.exe && probe window ACAD.EXE || e2e_abort "the stand-ins are not up"
    start_cadclean
    snapshot_drives
    click 按钮1
    wait_for_summary
    expect_log run < <(
        run_header
        cat <<'EOF'
您还有AutoCAD在运行...程序将自动帮您退出...
终止CAD进程成功...
发现一个CAD病毒在运行状态...
成功终止病毒运行...
EOF
        walk_opening
        cat <<'EOF'

病毒清除成功： d:\Temp\dwgrun.exe
全部文件扫描完毕！发现病毒一共1个，其中成功清除有：1个，清除失败有：0个！耗时：<S>秒

EOF
    )
    no_warning_box
    wait_for_exit "$acad" 10 && expect_equal "acad.exe ended, exit code" 0 "$EXIT_STATUS" ||
        e2e_fail "acad.exe still runs"
    wait_for_exit "$malware" 10 && expect_equal "dwgrun.exe ended, exit code" 0 "$EXIT_STATUS" ||
        e2e_fail "dwgrun.exe still runs"
    if process_ended "$viewer" || ! probe window ACAD.EXE 0; then
        e2e_fail "the program with the window titled ACAD.EXE was ended"
    else
        e2e_note "ok: the program with the window titled ACAD.EXE still runs"
    fi
    expect_removed_as_logged run
    screenshot
}

# A tree of 3,616 folders on d: with a target at its root, visited first, and
# targets in the last folders of the walk. Each scenario below acts while the
# walk is in the tree's first leaves, seconds before it would reach them.
plant_tree_with_late_targets() {
    make_tree 15
    put "$D/acad.lsp" "$D/tree/15/15/15/acad.lsp" "$D/tree/15/08/01/ACAD.FAS" "$D/tree/15/15/14/lcm.fas"
}

LATE_TARGETS=('d:\tree\15\08\01\ACAD.FAS' 'd:\tree\15\15\14\lcm.fas' 'd:\tree\15\15\15\acad.lsp')

# Waits until the walk has removed d:\acad.lsp and counts files in a leaf under
# d:\tree\01 to d:\tree\05.
wait_for_early_leaves() {
    wait_until 60 log_contains '病毒清除成功： d:\acad.lsp' || e2e_abort "d:\\acad.lsp was not removed"
    wait_until 60 caption_matches 标签1 '^正在查杀文件： d:\\tree\\(0[1-9]|1[0-9])\\[0-9]+\\[0-9]+\\' ||
        e2e_abort "the walk did not reach the tree's leaves"
    caption_matches 标签1 '^正在查杀文件： d:\\tree\\0[1-5]\\' ||
        e2e_abort "the walk outran the test: $(text_of 标签1)"
}

# Stop ends the run at its next check: its lines are the log's last, the rest
# of the tree is never visited, and a new Scan then runs to its end.
scenario_stop_during_walk() {
    plant_tree_with_late_targets
    start_cadclean
    snapshot_drives
    click 按钮1
    wait_for_early_leaves
    click 按钮2
    wait_until 10 caption_starts_with 标签1 "您手动停止了" || e2e_abort "Stop did not act"
    expect_log stopped < <(
        header_and_sweep
        cat <<'EOF'

病毒清除成功： d:\acad.lsp
您手动终止了查杀，运行停止...
EOF
    )
    local count
    count=$(text_of 标签2)
    sleep 1
    expect_labels "您手动停止了！！！耗时：<S>秒" "$count" "病毒清除成功：1个" "病毒清除失败：0个"
    expect_removed 'd:\acad.lsp'
    screenshot stopped

    click 按钮1
    wait_for_summary
    expect_log rerun < <(
        header_and_sweep
        echo
        for path in "${LATE_TARGETS[@]}"; do echo "病毒清除成功： $path"; done
        cat <<'EOF'
全部文件扫描完毕！发现病毒一共3个，其中成功清除有：3个，清除失败有：0个！耗时：<S>秒

EOF
    )
    expect_removed 'd:\acad.lsp' "${LATE_TARGETS[@]}"
    screenshot
}

# Exit ends the process at once, with exit code 0; nothing more is removed.
scenario_exit_during_run() {
    plant_tree_with_late_targets
    start_cadclean
    snapshot_drives
    click 按钮1
    wait_for_early_leaves
    click 按钮3
    wait_for_exit "$CADCLEAN_PID" 20 || e2e_abort "Exit did not end the program"
    expect_equal "exit code after Exit during a run" 0 "$EXIT_STATUS"
    expect_removed 'd:\acad.lsp'
}

# 标签4 is never reset: a run that fails nothing still sends the user to Safe
# Mode after an earlier run that failed.
scenario_second_run_after_failure() {
    put "$D/acad.fas" "$D/sub/acad.lsp" "$D/sub/ACAD.VLX" "$E/winsys.ini"
    attributes 1 'd:\acad.fas'
    start_cadclean
    snapshot_drives
    click 按钮1
    expect_warning_box
    wait_until 10 log_contains "病毒清理有失败的！" || e2e_fail "no warning line after the first run"
    expect_log first < <(
        header_and_sweep
        cat <<'EOF'

病毒清除失败： d:\acad.fas
病毒清除成功： e:\winsys.ini
病毒清除成功： d:\sub\acad.lsp
病毒清除成功： d:\sub\ACAD.VLX
全部文件扫描完毕！发现病毒一共4个，其中成功清除有：3个，清除失败有：1个！耗时：<S>秒

病毒清理有失败的！请去安全模式上再一次执行清理！
EOF
    )
    expect_removed_as_logged first

    chmod u+w "$D/acad.fas" && put "$D/sub/acaddoc.lsp"
    snapshot_drives
    click 按钮1
    expect_warning_box
    wait_until 10 log_contains "病毒清理有失败的！" || e2e_fail "no warning line after the second run"
    expect_log second < <(
        header_and_sweep
        cat <<'EOF'

病毒清除成功： d:\acad.fas
病毒清除成功： d:\sub\acaddoc.lsp
全部文件扫描完毕！发现病毒一共2个，其中成功清除有：2个，清除失败有：0个！耗时：<S>秒

病毒清理有失败的！请去安全模式上再一次执行清理！
EOF
    )
    expect_equal "标签3 counts the second run only" "病毒清除成功：2个" "$(text_of 标签3)"
    expect_equal "标签4 keeps the first run's failure" "病毒清除失败：1个" "$(text_of 标签4)"
    expect_removed_as_logged second
    screenshot
}

# Scan clicked during a run starts a nested run: the pane is cleared, the nested
# run walks everything, then the outer run goes on where it was, below the
# nested summary, adding to the counters the nested run left, and ends with a
# summary of its own that times the whole outer run.
scenario_scan_during_run() {
    plant_tree_with_late_targets
    start_cadclean
    local files began log
    files=$(files_to_count)
    click 按钮1
    began=$SECONDS
    wait_for_early_leaves
    snapshot_drives
    click 按钮1
    wait_until 240 log_has_two_summaries || e2e_abort "the outer run did not reach its summary"
    local wall=$((SECONDS - began))
    expect_log nested < <(
        header_and_sweep
        echo
        for path in "${LATE_TARGETS[@]}"; do echo "病毒清除成功： $path"; done
        cat <<'EOF'
全部文件扫描完毕！发现病毒一共3个，其中成功清除有：3个，清除失败有：0个！耗时：<S>秒

全部文件扫描完毕！发现病毒一共3个，其中成功清除有：3个，清除失败有：0个！耗时：<S>秒

EOF
    )
    no_warning_box
    expect_removed "${LATE_TARGETS[@]}"

    local nested outer counted
    log=$(text_of 编辑框1)
    read -r nested outer < <(seconds_in "$log" | tr '\n' ' ')
    if [ "$nested" -le "$outer" ] && [ "$outer" -le "$wall" ]; then
        e2e_note "ok: the outer run took ${outer} s: no less than the nested run's ${nested} s, within the ${wall} s seen"
    else
        e2e_fail "the outer run reports ${outer} s; the nested run ${nested} s, the whole outer run at most ${wall} s"
    fi
    counted=$(text_of 标签2 | grep -oE '[0-9]+')
    if [ "$counted" -gt "$files" ] && [ "$counted" -lt $((2 * files)) ]; then
        e2e_note "ok: the outer run went on counting after the nested run's $files files ($counted)"
    else
        e2e_fail "标签2 counts $counted files; the nested run alone counts $files, the outer run adds its rest"
    fi
    screenshot
}
