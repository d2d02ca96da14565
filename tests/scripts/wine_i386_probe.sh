#!/usr/bin/env bash
# How scripts/wine-i386.sh decides, at each use, whether the i386 Wine runs
# natively or under qemu-user: what `--prepare` prints (the way on stdout, one
# line on stderr) over a private root whose `wine` answers each way the kernel
# can (it runs, the kernel refuses it, its loader or a library is missing) and
# over binfmt_misc folders made here (a handler that would hand the i386 Wine
# to an emulator, and handlers that would not). Needs no Wine and no i386 code:
# the failures are the kernel's and the loader's own, met by 64-bit programs.
#
#   tests/scripts/wine_i386_probe.sh
#
# The last line is a plain summary; the exit status is non-zero when a case failed.
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
script=$repo/scripts/wine-i386.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/wine-i386-probe.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT

version=$(dpkg-query -W -f='${Version}' wine64 2>/dev/null)
[ -n "$version" ] || { echo "wine-i386 probe: wine64 is not installed" >&2 && exit 2; }
command -v patchelf >/dev/null || { echo "wine-i386 probe: patchelf is not installed" >&2 && exit 2; }

# A root that --prepare takes as made and fitted, with WINE as its loader; its
# preloader starts as the i386 one does, for a handler's magic to match.
make_root() {
    local cache=$work/$1 root=$work/$1/root
    mkdir -p "$root/usr/lib/wine" && echo "$version" >"$root/wine-version" && echo 2 >"$root/layout" &&
        printf '\177ELF\001\001\001\000\000\000\000\000\000\000\000\000\002\000\003\000' \
            >"$root/usr/lib/wine/wine-preloader.i386" || return 1
    case $1 in
    runs) printf '#!/bin/sh\necho "wine-8.0 (test)"\n' >"$root/usr/lib/wine/wine" ;;
    refused) printf '\001\002\003\000binary that no kernel runs\000' >"$root/usr/lib/wine/wine" ;;
    no-loader)
        cp /bin/true "$root/usr/lib/wine/wine" &&
            patchelf --set-interpreter "$root/lib/ld-linux.so.2" "$root/usr/lib/wine/wine"
        ;;
    no-library)
        cp /bin/true "$root/usr/lib/wine/wine" &&
            patchelf --add-needed libcadclean-absent.so.1 "$root/usr/lib/wine/wine"
        ;;
    esac || return 1
    chmod +x "$root/usr/lib/wine/wine"
    echo "$cache"
}

# A binfmt_misc folder: its status, then handlers as NAME:CONTENT.
make_binfmt() {
    local folder=$work/binfmt-$1 entry
    mkdir -p "$folder" && echo "$2" >"$folder/status" && : >"$folder/register" || return 1
    shift 2
    for entry in "$@"; do
        printf '%s\n' "${entry#*:}" >"$folder/${entry%%:*}"
    done
    echo "$folder"
}

i386_magic=$'magic 7f454c4601010100000000000000000002000300\nmask fffffffffffefe00fffffffffffffffffeffffff'
x86_64_magic=$'magic 7f454c4602010100000000000000000002003e00\nmask fffffffffffefe00fffffffffffffffffeffffff'
qemu_i386="qemu-i386:enabled"$'\ninterpreter /usr/bin/qemu-i386-static\nflags: F\noffset 0\n'"$i386_magic"
qemu_i386_off="qemu-i386:disabled"$'\ninterpreter /usr/bin/qemu-i386-static\nflags: F\noffset 0\n'"$i386_magic"
qemu_x86_64="qemu-x86_64:enabled"$'\ninterpreter /usr/bin/qemu-x86_64-static\nflags: F\noffset 0\n'"$x86_64_magic"
by_extension="by-extension:enabled"$'\ninterpreter /usr/bin/qemu-i386-static\nflags: \nextension .i386'

roots_ok=1
for kind in runs refused no-loader no-library; do
    make_root "$kind" >/dev/null || roots_ok=0
done
none=$(make_binfmt none enabled) &&
    i386=$(make_binfmt i386 enabled "$qemu_i386") &&
    i386_off=$(make_binfmt i386-off enabled "$qemu_i386_off") &&
    all_off=$(make_binfmt all-off disabled "$qemu_i386") &&
    x86_64=$(make_binfmt x86_64 enabled "$qemu_x86_64") &&
    extension=$(make_binfmt extension enabled "$by_extension") || roots_ok=0
[ $roots_ok = 1 ] || { echo "wine-i386 probe: could not make the fixtures" >&2 && exit 2; }

# ROOT | BINFMT | CADCLEAN_I386 | exit status | way on stdout | a part of the line on stderr
cases=(
    "runs|$none||0|native|wine-i386: the kernel runs 32-bit programs: the i386 Wine runs natively"
    "runs|$work/no-binfmt-mounted||0|native|runs natively"
    "runs|$i386||0|qemu|binfmt_misc's qemu-i386 (/usr/bin/qemu-i386-static), an emulator, not natively: the i386 Wine runs under qemu-user"
    "runs|$extension||0|qemu|binfmt_misc's by-extension"
    "runs|$i386_off||0|native|runs natively"
    "runs|$all_off||0|native|runs natively"
    "runs|$x86_64||0|native|runs natively"
    "refused|$none||0|qemu|wine-i386: the kernel refuses 32-bit programs (Exec format error): the i386 Wine runs under qemu-user"
    "no-loader|$none||0|qemu|a loader or library of the i386 Wine is missing"
    "no-library|$none||0|qemu|a loader or library of the i386 Wine is missing (error while loading shared libraries: libcadclean-absent.so.1"
    "runs|$none|qemu|0|qemu|the i386 Wine runs under qemu-user, as CADCLEAN_I386=qemu asks"
    "runs|$none|auto|0|native|runs natively"
    "refused|$none|native|1||CADCLEAN_I386=native, but the kernel refuses 32-bit programs (Exec format error)"
    "no-loader|$none|native|1||CADCLEAN_I386=native, but a loader or library of the i386 Wine is missing"
    "runs|$i386|native|0|native|an emulator, not natively; started as natively, as CADCLEAN_I386=native asks"
    "runs|$none|yes|1||CADCLEAN_I386 is 'yes'; it may be qemu, native or auto"
)

passed=0
failed=0
for case in "${cases[@]}"; do
    IFS='|' read -r root binfmt asked status way line <<<"$case"
    out=$(WINE_I386_CACHE=$work/$root WINE_I386_BINFMT=$binfmt CADCLEAN_I386=$asked "$script" --prepare 2>"$work/err")
    got=$?
    err=$(cat "$work/err")
    name="$root, binfmt ${binfmt##*/}, CADCLEAN_I386=${asked:-unset}"
    if [ "$got" = "$status" ] && [ "$out" = "$way" ] && [[ "$err" == *"$line"* ]] && [ "$(wc -l <"$work/err")" = 1 ]; then
        passed=$((passed + 1))
        echo "ok   $name: ${out:-fails}"
    else
        failed=$((failed + 1))
        echo "FAIL $name"
        echo "     expected: status $status, stdout '$way', stderr one line with '$line'"
        echo "     actual:   status $got, stdout '$out', stderr: $err"
    fi
done

echo "wine-i386 probe: $passed passed, $failed failed"
[ $failed = 0 ]
