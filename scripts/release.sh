#!/usr/bin/env bash
# Makes a release from the current commit: dist/cadclean-<version>.zip.
#
# Usage: scripts/release.sh [--allow-dirty] [--work DIR] [--out DIR] [--builds DIR]
#
#   --allow-dirty  build the working tree as it is, uncommitted changes included
#                  (for tests; a release is made from a clean tree)
#   --work DIR     build in DIR and keep it (default: a temporary folder, removed)
#   --out DIR      write the archive into DIR (default: dist/)
#   --builds DIR   pack the programs DIR/win32 and DIR/win64 hold (the presets'
#                  builds of this tree) instead of building afresh: for the
#                  tests, which show that they are the same bytes as a fresh
#                  build's (scripts/test-release.sh)
#
# From a copy of the sources it builds the shipped programs (the list each build
# writes to shipped-programs.txt) for the win32 and win64 presets in fresh build
# folders, compiled afresh (no compiler cache), and packs, in this order:
#
#   cadclean.exe          the window program, 32-bit: what a user opens first
#   使用说明.txt          the user guide (docs/使用说明.md), UTF-8 with a BOM, CRLF
#   x64/cadclean.exe      the window program, 64-bit
#   IT/cadclean-cli.exe   the console program, 32-bit, for IT staff
#   IT/IT.md              the guide for IT staff (docs/IT.md), UTF-8 with a BOM, CRLF
#   IT/x64/cadclean-cli.exe  the console program, 64-bit
#   IT/...                the fleet recipes (fleet/), beside the console programs
#   LICENSE.txt           the licence, CRLF
#   SHA256SUMS            the SHA-256 of every other file, as sha256sum prints them
#
# The version comes from the build (CMake's project version). Every time stamp
# is SOURCE_DATE_EPOCH (default: the time of the last commit), so two runs on
# the same commit give the same archive, byte for byte. The last line printed is
# the archive's SHA-256 and its path.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

allow_dirty=0
work=""
out=$root/dist
builds=""
while [ $# -gt 0 ]; do
    case $1 in
    --allow-dirty) allow_dirty=1 ;;
    --work) work=$2; shift ;;
    --out) out=$2; shift ;;
    --builds) builds=$(cd "$2" && pwd) || exit 64; shift ;;
    *) echo "usage: scripts/release.sh [--allow-dirty] [--work DIR] [--out DIR] [--builds DIR]" >&2; exit 64 ;;
    esac
    shift
done

fail() {
    echo "release: $*" >&2
    exit 1
}

git rev-parse --is-inside-work-tree >/dev/null 2>&1 || fail "not a Git work tree: a release is made from a commit"
if [ -n "$(git status --porcelain)" ] && [ $allow_dirty -eq 0 ]; then
    git status --short >&2
    fail "the tree has uncommitted changes; commit them first (or pass --allow-dirty to try it out)"
fi
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

if [ -z "$work" ]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/cadclean-release.XXXXXX")
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work" "$out"
work=$(cd "$work" && pwd)
out=$(cd "$out" && pwd)
source=$work/src
stage=$work/stage
rm -rf "$source" "$stage"
mkdir -p "$source" "$stage"

# The copy holds what Git would commit: tracked files and new ones not ignored.
echo "== copying the sources to $source"
git ls-files -z --cached --others --exclude-standard |
    tar --create --null --files-from=- --ignore-failed-read --file=- 2>/dev/null |
    tar --extract --file=- --directory="$source"

# The configure step takes SOURCE_DATE_EPOCH; the build runs without it, so the
# bytes come from what CMake set up (as in any developer's build), not from an
# environment the linker happens to read.
build() {
    local preset=$1
    echo "== building $preset"
    (cd "$source" && cmake --preset "$preset" >"$work/configure-$preset.log" &&
        env -u SOURCE_DATE_EPOCH CCACHE_DISABLE=1 cmake --build --preset "$preset" --target shipped \
            >"$work/build-$preset.log") ||
        { tail -n 30 "$work/configure-$preset.log" "$work/build-$preset.log" 2>/dev/null >&2; fail "the $preset build failed"; }
}
if [ -z "$builds" ]; then
    build win32
    build win64
    builds=$source/build
else
    echo "== packing the builds in $builds"
fi

version=$(cat "$builds/win32/version.txt")
[ -n "$version" ] && [ "$version" = "$(cat "$builds/win64/version.txt")" ] ||
    fail "the two builds do not agree on the version"

# Where each shipped program goes: the window program at the top, where a user
# who opens the archive finds it beside the guide; the console program, which a
# user has no use for, in the folder for IT staff with the recipes that run it.
# The 64-bit build of each goes into x64/ below its folder.
declare -A program_folder=([cadclean.exe]="" [cadclean-cli.exe]=IT/)

# stage_programs PRESET SUBFOLDER: copies the preset's shipped programs into the
# stage; their names in the archive, with their folders, go to the array `staged`.
stage_programs() {
    local preset=$1 subfolder=$2 program name folder
    local -a built
    mapfile -t built <"$builds/$preset/shipped-programs.txt"
    [ ${#built[@]} -gt 0 ] || fail "$preset ships no program"
    staged=()
    for program in "${built[@]}"; do
        [ -f "$program" ] || fail "$preset did not build $program"
        name=$(basename "$program")
        [ -n "${program_folder[$name]+set}" ] || fail "no place in the archive for $name"
        folder=${program_folder[$name]}$subfolder
        mkdir -p "$stage/$folder"
        cp "$program" "$stage/$folder"
        staged+=("$folder$name")
    done
}
stage_programs win32 ""
programs32=("${staged[@]}")
stage_programs win64 x64/
programs64=("${staged[@]}")
[ "${programs32[*]}" = "${programs64[*]//x64\//}" ] || fail "win32 and win64 ship different programs"

guide=使用说明.txt
python3 "$source/scripts/guide-text.py" "$version" "$source/docs/使用说明.md" >"$stage/$guide"
sed 's/$/\r/' "$source/LICENSE" >"$stage/LICENSE.txt"

# The guide for IT staff stays Markdown: its tables and command lines are wider
# than Notepad's 72 columns and would lose their shape rewrapped as the user
# guide is. The byte-order mark and CRLF let Notepad on Windows 7 read it.
it_guide=IT/IT.md
mkdir -p "$stage/IT"
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' "$source/docs/IT.md"; } >"$stage/$it_guide"

# The recipes as Git checks them out (.gitattributes gives the Windows ones CRLF).
mapfile -t recipes < <(cd "$source/fleet" && LC_ALL=C ls)
[ ${#recipes[@]} -gt 0 ] || fail "fleet/ holds no recipe"
[ ! -e "$source/fleet/$(basename "$it_guide")" ] || fail "fleet/ holds a file named like the guide for IT staff"
for recipe in "${recipes[@]}"; do
    cp "$source/fleet/$recipe" "$stage/IT/$recipe"
done
recipes=("${recipes[@]/#/IT/}")

# in_folder FOLDER NAME...: the names (archive paths) that lie directly in FOLDER.
in_folder() {
    local folder=$1 name
    shift
    for name; do
        [ "$(dirname "$name")/" = "$folder" ] && echo "$name"
    done
    return 0
}
programs=("${programs32[@]}" "${programs64[@]}")
mapfile -t entries < <(
    in_folder ./ "${programs[@]}"
    printf '%s\n' "$guide" x64/
    in_folder x64/ "${programs[@]}"
    echo IT/
    in_folder IT/ "${programs[@]}"
    echo "$it_guide"
    echo IT/x64/
    in_folder IT/x64/ "${programs[@]}"
    printf '%s\n' "${recipes[@]}" LICENSE.txt
)
mapfile -t files < <(printf '%s\n' "${entries[@]}" | grep -v '/$')
(cd "$stage" && sha256sum "${files[@]}" | sed 's/$/\r/') >"$stage/SHA256SUMS"

archive=$out/cadclean-$version.zip
python3 "$source/scripts/zip-release.py" "$archive" "$stage" "${entries[@]}" SHA256SUMS
echo "== wrote $archive (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
sha256sum "$archive"
