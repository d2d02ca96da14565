#!/usr/bin/env bash
# Checks that what we release can be checked byte for byte.
#
# Usage: scripts/test-release.sh builds WORK   (after the win32 and win64 presets are built)
#        scripts/test-release.sh archive WORK   (after `builds`, same WORK)
#        scripts/test-release.sh docs           (needs no build)
#
# builds   runs scripts/release.sh once, in a fresh folder under WORK: a fresh
#          build of both presets, later and in another folder than the presets'
#          own builds in build/ (the paths differ, in length too, for the sources
#          and the build folders alike), compiled without any cache; then
#          compares every shipped program of both presets with the preset's own
#          build, byte for byte; on a difference it names the first part of the
#          executable that differs (a PE section, a header field or the symbol
#          table). Then it packs the presets' builds as a second archive
#          (scripts/release.sh --builds build).
# archive  looks at the two archives of those runs: the same bytes; exactly the
#          layout below, in its order, with the last commit's time and a plain
#          attribute each; readable by Info-ZIP's unzip, names included;
#          SHA256SUMS lists every other file and checks out with sha256sum -c;
#          the programs are the ones built, the recipes the ones in fleet/ (the
#          Windows ones with CRLF line ends); the guide for IT staff is
#          docs/IT.md with a BOM and CRLF; the user guide is Notepad's UTF-8 with
#          CRLF, its lines break nowhere that reverses a meaning, and it says what
#          docs/使用说明.md says (tests/release/guide_text_check.py); the last
#          line printed is the archive's SHA-256. Also: a tree with uncommitted
#          changes is refused.
# docs     the documents as they stand in the tree: every relative link and
#          #anchor of README.md and docs/*.md leads to a file of the tree and
#          a heading of it (tests/release/doc_links_check.py), and the user
#          guide, turned into its shipped text, passes the guide's line check.
#
# The layout: a user who opens the archive meets the window program and the
# guide first; the console programs are in IT/ with the fleet's recipes.
#
#   cadclean.exe  使用说明.txt  x64/  x64/cadclean.exe
#   IT/  IT/cadclean-cli.exe  IT/IT.md  IT/x64/  IT/x64/cadclean-cli.exe  IT/<each file of fleet/>
#   LICENSE.txt  SHA256SUMS
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

mode=${1:-}
work=${2:-}
case $mode in
builds | archive) [ -n "$work" ] ;;
docs) [ -z "$work" ] ;;
*) false ;;
esac || { echo "usage: scripts/test-release.sh builds|archive WORK | docs" >&2; exit 64; }
if [ "$mode" != docs ]; then
    mkdir -p "$work"
    work=$(cd "$work" && pwd)
fi
# The fresh build, and the presets' builds packed in a folder with a longer name.
runs=(fresh packed-from-the-builds-of-the-presets)
presets_builds=$root/build

failures=0
check() {
    local name=$1
    shift
    if "$@"; then
        echo "ok    $name"
    else
        echo "FAIL  $name"
        failures=$((failures + 1))
    fi
}

# --- builds -------------------------------------------------------------------

run_releases() {
    local run
    local -a from=()
    for run in "${runs[@]}"; do
        echo "== scripts/release.sh ${from[*]}${from[*]:+ }in $work/$run"
        rm -rf "${work:?}/$run"
        scripts/release.sh --allow-dirty --work "$work/$run" --out "$work/$run/dist" "${from[@]}" >"$work/$run.out" 2>&1
        echo $? >"$work/$run.rc"
        tail -n 1 "$work/$run.out"
        from=(--builds "$presets_builds")
    done
}

objdump_for() {
    case $1 in
    win32) echo i686-w64-mingw32-objdump ;;
    *) echo x86_64-w64-mingw32-objdump ;;
    esac
}

# part_at PRESET FILE OFFSET: which part of a PE file holds the byte at OFFSET
# (counted from 0).
part_at() {
    local preset=$1 file=$2 offset=$3
    local pe first_section="" index name size vma lma at rest
    pe=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')
    while read -r index name size vma lma at rest; do
        # Sections without contents in the file (.bss) have offset 0.
        [[ $index =~ ^[0-9]+$ ]] && [ $((16#$at)) -ne 0 ] || continue
        [ -z "$first_section" ] && first_section=$((16#$at))
        if [ "$offset" -ge $((16#$at)) ] && [ "$offset" -lt $((16#$at + 16#$size)) ]; then
            echo "section $name, $((offset - 16#$at)) bytes in"
            return
        fi
    done < <("$(objdump_for "$preset")" -h "$file")
    if [ -n "$first_section" ] && [ "$offset" -lt "$first_section" ]; then
        case $((offset - pe)) in
        8 | 9 | 10 | 11) echo "the PE headers: the time stamp" ;;
        88 | 89 | 90 | 91) echo "the PE headers: the checksum" ;;
        *) echo "the PE headers, byte $offset" ;;
        esac
    else
        echo "after the sections (the COFF symbol table), byte $offset"
    fi
}

same_program() {
    local preset=$1 one=$2 two=$3 at count
    [ -f "$one" ] && [ -f "$two" ] || { echo "      missing: $one or $two"; return 1; }
    cmp -s "$one" "$two" && return 0
    at=$(cmp -l "$one" "$two" 2>/dev/null | head -n 1 | awk '{print $1}')
    [ -n "$at" ] || at=$(($(stat -c %s "$one") < $(stat -c %s "$two") ? $(stat -c %s "$one") + 1 : $(stat -c %s "$two") + 1))
    count=$(cmp -l "$one" "$two" 2>/dev/null | wc -l)
    echo "      $(basename "$one") ($preset) differs in $count bytes; the first in $(part_at "$preset" "$one" $((at - 1)))"
    return 1
}

check_builds() {
    local preset program other found=0 ok=0
    for preset in win32 win64; do
        local list=$work/${runs[0]}/src/build/$preset/shipped-programs.txt
        [ -f "$list" ] || { echo "      no $preset build in $work/${runs[0]} (see $work/${runs[0]}.out)"; return 1; }
        while IFS= read -r program; do
            other=$presets_builds/${program#"$work/${runs[0]}/src/build/"}
            found=$((found + 1))
            same_program "$preset" "$program" "$other" || ok=1
        done <"$list"
    done
    [ $found -gt 0 ] || { echo "      the builds ship no program"; return 1; }
    return $ok
}

# What each program's version record says it is, as Explorer shows it under
# 文件说明 (resources/version.h): which program, and which build.
expected_description() {
    case $1/$2 in
    win32/cadclean.exe) echo 'QuendaCAD杀毒软件' ;;
    win64/cadclean.exe) echo 'QuendaCAD杀毒软件（64 位）' ;;
    win32/cadclean-cli.exe) echo 'QuendaCAD杀毒软件（命令行版，供 IT 管理员使用）' ;;
    win64/cadclean-cli.exe) echo 'QuendaCAD杀毒软件（命令行版，供 IT 管理员使用，64 位）' ;;
    esac
}

# The FileDescription of a program's version record, as windres reads it back
# (non-ASCII characters as \xNNNN).
description_of() {
    x86_64-w64-mingw32-windres -i "$1" -O rc 2>/dev/null | python3 -c '
import re, sys
found = re.search(r"VALUE \"FileDescription\", L?\"([^\"]*)\"", sys.stdin.read())
print(re.sub(r"\\x([0-9a-fA-F]{4})", lambda m: chr(int(m.group(1), 16)), found.group(1)) if found else "")'
}

descriptions_tell_the_programs_apart() {
    local preset program said ok=0
    for preset in win32 win64; do
        while IFS= read -r program; do
            said=$(description_of "$program")
            [ "$said" = "$(expected_description "$preset" "$(basename "$program")")" ] ||
                { echo "      $(basename "$program") ($preset) says: $said"; ok=1; }
        done <"$work/${runs[0]}/src/build/$preset/shipped-programs.txt"
    done
    return $ok
}

# --- archive ------------------------------------------------------------------

version=$(sed -n 's/^project(cadclean VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
archive_name=cadclean-$version.zip
archive() { echo "$work/$1/dist/$archive_name"; }

releases_succeeded() {
    local run ok=0
    for run in "${runs[@]}"; do
        if [ "$(cat "$work/$run.rc" 2>/dev/null)" != 0 ]; then
            echo "      scripts/release.sh failed in $work/$run:"
            tail -n 15 "$work/$run.out" 2>/dev/null | sed 's/^/      /'
            ok=1
        fi
    done
    return $ok
}

only_the_archive_in_dist() {
    [ "$(ls "$work/${runs[0]}/dist")" = "$archive_name" ]
}

same_archives() {
    cmp "$(archive "${runs[0]}")" "$(archive "${runs[1]}")"
}

last_line_is_the_hash() {
    [ "$(tail -n 1 "$work/${runs[0]}.out")" = "$(sha256sum "$(archive "${runs[0]}")")" ]
}

# Where each program built goes in the archive, by preset.
archive_path() {
    local preset=$1 program
    program=$(basename "$2")
    case $preset/$program in
    win32/cadclean.exe) echo cadclean.exe ;;
    win64/cadclean.exe) echo x64/cadclean.exe ;;
    win32/cadclean-cli.exe) echo IT/cadclean-cli.exe ;;
    win64/cadclean-cli.exe) echo IT/x64/cadclean-cli.exe ;;
    *) echo "unexpected: $preset/$program" ;;
    esac
}

recipes() { (cd fleet && LC_ALL=C ls); }

expected_names() {
    printf '%s\n' cadclean.exe 使用说明.txt x64/ x64/cadclean.exe IT/ IT/cadclean-cli.exe IT/IT.md IT/x64/ IT/x64/cadclean-cli.exe
    recipes | sed 's|^|IT/|'
    printf '%s\n' LICENSE.txt SHA256SUMS
}

the_builds_ship_the_two_programs() {
    local preset
    for preset in win32 win64; do
        diff <(printf '%s\n' cadclean-cli.exe cadclean.exe) \
            <(xargs -n 1 basename <"$work/${runs[0]}/src/build/$preset/shipped-programs.txt" | LC_ALL=C sort) || return 1
    done
}

# One line per entry: name, Windows attribute, time, the system that made it.
archive_listing() {
    python3 - "$1" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], metadata_encoding="cp936") as archive:
    for info in archive.infolist():
        stamp = "%04d-%02d-%02d %02d:%02d:%02d" % info.date_time
        print(f"{info.filename} {info.external_attr:#06x} {stamp} system={info.create_system}")
EOF
}

expected_listing() {
    local stamp name
    stamp=$(date -u -d "@$((epoch - epoch % 2))" '+%Y-%m-%d %H:%M:%S')
    while IFS= read -r name; do
        case $name in
        */) echo "$name 0x0010 $stamp system=0" ;;
        *) echo "$name 0x0020 $stamp system=0" ;;
        esac
    done < <(expected_names)
}

listing_as_expected() {
    diff <(expected_listing) <(archive_listing "$(archive "${runs[0]}")")
}

unzip_reads_it() {
    unzip -tq "$(archive "${runs[0]}")" >/dev/null &&
        diff <(expected_names) <(LC_ALL=C.UTF-8 unzip -Z1 "$(archive "${runs[0]}")")
}

extracted=$work/extracted
extract() {
    rm -rf "$extracted"
    python3 - "$(archive "${runs[0]}")" "$extracted" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], metadata_encoding="cp936") as archive:
    archive.extractall(sys.argv[2])
EOF
}

sums_check_out() {
    diff <(expected_names | grep -v -e '/$' -e '^SHA256SUMS$') <(sed 's/\r$//; s/^[0-9a-f]\{64\}  //' "$extracted/SHA256SUMS") &&
        (cd "$extracted" && sha256sum --check --strict --quiet SHA256SUMS)
}

programs_are_the_builds() {
    local preset program ok=0
    for preset in win32 win64; do
        while IFS= read -r program; do
            cmp "$program" "$extracted/$(archive_path "$preset" "$program")" || ok=1
        done <"$work/${runs[0]}/src/build/$preset/shipped-programs.txt"
    done
    return $ok
}

licence_as_committed() {
    cmp <(sed 's/$/\r/' LICENSE) "$extracted/LICENSE.txt"
}

# The recipes byte for byte as checked out here; the ones cmd.exe, Task Scheduler
# and Notepad read on Windows with CRLF line ends only.
recipes_as_committed() {
    local recipe ok=0
    while IFS= read -r recipe; do
        cmp "fleet/$recipe" "$extracted/IT/$recipe" || ok=1
        case $recipe in
        *.cmd | *.xml | *.txt)
            python3 -c 'import re, sys; sys.exit(bool(re.search(rb"(?<!\r)\n|\r(?!\n)", open(sys.argv[1], "rb").read())))' \
                "$extracted/IT/$recipe" || { echo "      IT/$recipe has a line end that is not CRLF"; ok=1; }
            ;;
        esac
    done < <(recipes)
    return $ok
}

guide_reads_in_notepad() {
    python3 tests/release/guide_text_check.py "$extracted/使用说明.txt" docs/使用说明.md "$version"
}

it_guide_as_committed() {
    cmp <(printf '\xef\xbb\xbf'; sed 's/$/\r/' docs/IT.md) "$extracted/IT/IT.md"
}

# --- docs ---------------------------------------------------------------------

links_resolve() {
    python3 tests/release/doc_links_check.py
}

# The user guide as scripts/release.sh makes it, without a build.
guide_as_shipped_reads_in_notepad() {
    local text status
    text=$(mktemp)
    python3 scripts/guide-text.py "$version" docs/使用说明.md >"$text" &&
        python3 tests/release/guide_text_check.py "$text" docs/使用说明.md "$version"
    status=$?
    rm -f "$text"
    return $status
}

# In a repository of its own holding this tree as one commit plus a new file.
refuses_a_dirty_tree() {
    local copy=$work/dirty-tree output status
    rm -rf "$copy"
    mkdir -p "$copy"
    git ls-files -z --cached --others --exclude-standard |
        tar --create --null --files-from=- --ignore-failed-read --file=- 2>/dev/null | tar --extract --file=- --directory="$copy"
    (cd "$copy" && git init -q && git add -A &&
        git -c user.name=test -c user.email=test@example.invalid commit -qm tree) || return 1
    echo "not committed" >"$copy/scratch.txt"
    output=$("$copy/scripts/release.sh" --out "$copy/dist" 2>&1)
    status=$?
    rm -rf "$copy"
    [ $status -ne 0 ] && [[ $output == *"uncommitted changes"* ]] && [[ $output != *"== building"* ]]
}

if [ "$mode" = docs ]; then
    check "every link and heading anchor in README.md and docs/*.md resolves" links_resolve
    check "the user guide as shipped: its lines, its quick start, what the Markdown says" guide_as_shipped_reads_in_notepad
elif [ "$mode" = builds ]; then
    run_releases
    check "the shipped programs of both presets: a fresh build's are the presets' builds' bytes" check_builds
    check "each program's version record says which program and build it is" descriptions_tell_the_programs_apart
else
    check "scripts/release.sh succeeded, building afresh and packing the presets' builds" releases_succeeded || true
    if [ $failures -eq 0 ]; then
        check "dist/ holds $archive_name and nothing else" only_the_archive_in_dist
        check "the two archives are the same bytes" same_archives
        check "the last line printed is the archive's SHA-256" last_line_is_the_hash
        check "the builds ship the window program and the console program" the_builds_ship_the_two_programs
        check "entries, order, attributes and times as expected" listing_as_expected
        check "Info-ZIP's unzip tests it and reads every name" unzip_reads_it
        if extract; then
            check "SHA256SUMS lists every other file and checks out" sums_check_out
            check "the programs are the ones built" programs_are_the_builds
            check "the recipes in IT/ are fleet/'s, with CRLF where Windows reads them" recipes_as_committed
            check "LICENSE.txt is LICENSE with CRLF" licence_as_committed
            check "IT/IT.md is docs/IT.md with a byte-order mark and CRLF" it_guide_as_committed
            check "the guide: UTF-8 with a BOM and CRLF, no line break that reverses a meaning, what the Markdown says" guide_reads_in_notepad
        else
            check "the archive can be extracted" false
        fi
    fi
    check "a tree with uncommitted changes is refused" refuses_a_dirty_tree
fi

[ $failures -eq 0 ]
