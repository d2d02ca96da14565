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

# The log of a whole run over plant_infection_on_two_drives.
infection_on_two_drives_transcript() {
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
    expect_log run < <(infection_on_two_drives_transcript)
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
    probe process acad.exe 60 && probe process dwgrun.exe 60 && probe window ACAD.EXE 60 || e2e_abort "the stand-ins are not up"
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
# walk is in the tree's first leaves, seconds before it would reach them: the
# program passes a folder of one drawing in well under a millisecond, so each
# leaf under tree\01 to tree\05 holds 200 drawings more (225,000 in all).
plant_tree_with_late_targets() {
    make_tree 15
    (cd "$D/tree" && awk 'BEGIN { for (a = 1; a <= 5; a++) for (b = 1; b <= 15; b++) for (c = 1; c <= 15; c++)
        for (n = 1; n <= 200; n++) printf "%02d/%02d/%02d/sheet %03d.dwg\n", a, b, c, n }' |
        xargs -d '\n' touch) || e2e_abort "cannot fill the tree's first leaves"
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

# ---- hostile_tree ----------------------------------------------------------

# make_chain LENGTH...: under d:\deep, a folder of each LENGTH characters inside
# the one before; DEEP_UNIX is the last, DEEP_PATH its path as the walk builds
# it ("d:\deep\xxx\...\").
make_chain() {
    local length name
    DEEP_UNIX=$D/deep
    DEEP_PATH='d:\deep\'
    for length in "$@"; do
        name=$(printf '%*s' "$length" '' | tr ' ' x)
        DEEP_UNIX=$DEEP_UNIX/$name
        DEEP_PATH=$DEEP_PATH$name'\'
    done
    mkdir -p "$DEEP_UNIX" || e2e_abort "cannot make $DEEP_UNIX"
}

# Names and shapes a walk meets on real disks, beside real targets:
#   d:\deep\     folders whose paths cross the length limit: Wine takes a search
#                pattern or a path of up to 260 characters. In the folder of 251
#                characters acad.lsp (259) goes but acaddoc.lsp (262) is counted
#                and left; in its subfolder of 253 lcm.fas (260) goes and
#                acad.lsp (261) stays; the next one, of 258, cannot be listed.
#   d:\名 字\     GBK and a space, with decoys that differ from acad.lsp by
#                trailing dots or spaces (Wine lists them as they are).
#   d:\淺色\      a GBK name whose second byte is a backslash (0x5C).
#   d:\trail \   walked like any folder; d:\trail.\ and d:\c*\ are listed but
#                cannot be opened: Wine drops a trailing dot from a path, and a
#                "*" is a wildcard.
#   d:\图纸😀\, d:\ไทย\
#                names outside code page 936: listed with a "?" for each
#                character, which makes a name that cannot be opened.
#   d:\names\    decoys outside code page 936 (acad.lsp😀 is listed as
#                acad.lsp??) beside a real lcm.fas.
#   d:\links\    a link back to its parent (not entered), a dangling link named
#                acad.lsp and a link to itself (neither is listed).
#   d:\sealed\   mode 000, which does not keep root out.
#   e:\in use\   an acad.fas that another program holds open without delete
#                sharing.
#   e:\many\     100,000 drawings, and two targets listed after all of them.
#   e:\trailonly\
#                nothing but the decoys acad.lsp. and "ACAD.LSP ".
plant_hostile_tree() {
    make_chain 49 49 49 49 42
    DEEP_251=$DEEP_PATH
    put "$DEEP_UNIX/acad.lsp" "$DEEP_UNIX/acaddoc.lsp" "$DEEP_UNIX/plan.dwg"
    make_chain 49 49 49 49 42 1
    DEEP_253=$DEEP_PATH
    put "$DEEP_UNIX/lcm.fas" "$DEEP_UNIX/acad.lsp" "$DEEP_UNIX/notes.txt"
    make_chain 49 49 49 49 42 1 4
    put "$DEEP_UNIX/acad.lsp" "$DEEP_UNIX/deeper/acad.fas"
    [ ${#DEEP_251} = 251 ] && [ ${#DEEP_253} = 253 ] && [ ${#DEEP_PATH} = 258 ] ||
        e2e_abort "the chain under d:\\deep has the wrong lengths"

    put "$D/名 字/acad.lsp" "$D/名 字/acad.lsp." "$D/名 字/acad.lsp " "$D/名 字/ACAD.LSP " "$D/名 字/acad.lsp.." \
        "$D/名 字/acad .lsp" "$D/名 字/图 纸.dwg" \
        "$D/淺色/acad.fas" "$D/淺色/平面.dwg" \
        "$D/trail /acad.lsp" "$D/trail./acad.lsp" "$D/c*/acad.lsp" \
        "$D/图纸😀/acad.lsp" "$D/图纸😀/plan.dwg" "$D/ไทย/winsys.ini" \
        "$D/names/acad.lsp😀" "$D/names/ไทย.dwg" "$D/names/한국.dwg" "$D/names/lcm.fas" \
        "$D/links/inner/acad.ini" \
        "$D/sealed/acad.lsp" \
        "$E/in use/acad.fas" "$E/in use/plan.dwg" \
        "$E/trailonly/acad.lsp." "$E/trailonly/ACAD.LSP "
    ln -s .. "$D/links/inner/back"
    ln -s nowhere "$D/links/acad.lsp"
    ln -s itself "$D/links/itself"
    chmod 000 "$D/sealed"
    mkdir -p "$E/many" && (cd "$E/many" && seq -f '%06g.dwg' 0 99999 | xargs touch) || e2e_abort "cannot fill e:\\many"
    put "$E/many/winsys.ini" "$E/many/ACAD.VLX"
    # Folders the walk lists but cannot open: their files are never counted.
    UNOPENED=("$DEEP_UNIX" "$D/trail." "$D/c*" "$D/图纸😀" "$D/ไทย")
}

# The log of a whole run over plant_hostile_tree, with e:\in use\acad.fas held.
hostile_tree_transcript() {
    header_and_sweep
    cat <<'EOF'

病毒清除成功： d:\names\lcm.fas
病毒清除成功： d:\sealed\acad.lsp
病毒清除成功： d:\trail \acad.lsp
病毒清除成功： d:\名 字\acad.lsp
病毒清除成功： d:\淺色\acad.fas
病毒清除失败： e:\in use\acad.fas
病毒清除成功： e:\many\winsys.ini
病毒清除成功： e:\many\ACAD.VLX
病毒清除成功： d:\links\inner\acad.ini
EOF
    echo "病毒清除成功： ${DEEP_251}acad.lsp"
    echo "病毒清除成功： ${DEEP_253}lcm.fas"
    cat <<'EOF'
全部文件扫描完毕！发现病毒一共11个，其中成功清除有：10个，清除失败有：1个！耗时：<S>秒

病毒清理有失败的！请去安全模式上再一次执行清理！
EOF
}

# Every target that can be reached is removed or logged as failed; the rest,
# and every decoy, stay. The program that holds e:\in use\acad.fas is started
# before the scan and holds it until the end.
scenario_hostile_tree() {
    plant_hostile_tree
    start_cadclean
    snapshot_drives
    local files holder
    files=$(($(files_to_count) - $(find -L "${UNOPENED[@]}" -type f | wc -l)))
    # How Wine shows these names in code page 936 (a listing of d:\ and then
    # one of d:\names\): the rest of the scenario follows from it.
    expect_equal "listings of d:\\ and d:\\names\\" "$(
        cat <<'EOF'
0x10 c*
0x10 deep
0x10 links
0x10 names
0x11 sealed
0x10 trail 
0x10 trail.
0x10 ???
0x10 名 字
0x10 图纸??
0x10 淺色
0x10 .
0x10 ..
0x20 acad.lsp??
0x20 lcm.fas
0x20 ???.dwg
0x20 ??.dwg
EOF
    )" "$(probe list 'd:\*.*' 'd:\names\*.*' | iconv -f GBK -t UTF-8)"
    sandbox_start "$SB" "$SB/q/e2e_probe.exe" hold 'e:\in use\acad.fas' 600 && holder=$SANDBOX_PID ||
        e2e_abort "cannot start the program that holds e:\\in use\\acad.fas"
    probe held 'e:\in use\acad.fas' 30 || e2e_abort "nothing holds e:\\in use\\acad.fas"

    local began=$SECONDS
    click 按钮1
    expect_warning_box
    wait_until 10 log_contains "病毒清理有失败的！" || e2e_fail "no warning line after the box was closed"
    e2e_note "the run took about $((SECONDS - began)) s"
    expect_log run < <(hostile_tree_transcript)
    expect_labels "全部文件扫描完毕！发现病毒一共11个，其中成功清除有：10个，清除失败有：1个！耗时：<S>秒" \
        "扫描文件数：${files}个" "病毒清除成功：10个" "病毒清除失败：1个"
    process_ended "$holder" && e2e_fail "the program holding e:\\in use\\acad.fas ended before the scan did"
    kill "$holder"
    expect_removed_as_logged run
    screenshot
}
