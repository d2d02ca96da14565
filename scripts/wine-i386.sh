#!/usr/bin/env bash
# Runs Windows programs under Wine, the 32-bit ones included, without putting
# Wine's 32-bit half into the system, and whether or not the kernel runs 32-bit
# Linux code. A drop-in for /usr/lib/wine/wine64:
#
#   scripts/wine-i386.sh PROGRAM [ARG...]    same arguments, WINEPREFIX from the
#                                            environment, the program's exit status
#   scripts/wine-i386.sh --prepare           only makes the private i386 Wine
#
# A 64-bit program runs on the system's wine64, as before. A 32-bit one (known
# by its PE header: give it as a Unix path or a drive path such as q:\prog.exe)
# runs on Debian's own i386 Wine of the installed wine64's version, unpacked
# into a private folder and started under qemu-i386-static. Both halves share
# the prefix and its wineserver; a 32-bit program starts 64-bit ones (Wine's
# own services, conhost, explorer) through the system's wine64. A 64-bit
# program cannot start a 32-bit one: it would look for the 32-bit loader
# beside /usr/lib/wine/wine64, and that folder is the system's.
#
# What it prepares, when missing, under a lock (two first calls at once make
# one copy):
#   - the package qemu-user-static, from Debian (it registers no binfmt handler
#     for i386 or x86_64 code, so the system's wine and wine64 are unchanged);
#   - $WINE_I386_CACHE (default build/wine-i386 of this checkout, about 700 MB,
#     about 40 s): the i386 packages of wine32 and wine32-preloader, their
#     libraries and Wine's X libraries, fetched by apt with lists, status and
#     archives of its own (the system's apt state and dpkg are not touched)
#     and unpacked with dpkg-deb. Made again when wine64's version changes.
#   - in each prefix, once, its 32-bit half (about 10 s): the i386 builtin DLLs
#     in c:\windows\syswow64 and wine.inf's [Wow64Install] section run by the
#     32-bit rundll32, as a WoW64 wineboot would. Without it a 32-bit program
#     finds no crypto provider (CryptAcquireContext fails with
#     NTE_PROV_TYPE_NOT_DEF), so nothing can be hashed.
set -uo pipefail

WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
I386_CACHE=${WINE_I386_CACHE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/wine-i386}
I386_ROOT=$I386_CACHE/root
QEMU=/usr/bin/qemu-i386-static
# The libraries Wine opens at run time for its X11 driver (libwine recommends them).
X_LIBRARIES=(libxcursor1 libxi6 libxrandr2 libxrender1 libxinerama1 libxcomposite1 libxxf86vm1 libxfixes3)
# The Wine version the private root was made for, and a prefix's half.
ROOT_MARK=$I386_ROOT/wine-version
PREFIX_MARK=.wine-i386
# The i386 loader, started through its preloader (see write_preloader).
I386_LOADER=("$I386_ROOT/usr/lib/wine/wine-preloader" "$I386_ROOT/usr/lib/wine/wine")

fail() {
    echo "wine-i386: $*" >&2
    exit 1
}

wine64_version() {
    dpkg-query -W -f='${Version}' wine64 2>/dev/null
}

install_qemu() {
    [ -x "$QEMU" ] && return 0
    echo "wine-i386: installing qemu-user-static" >&2
    local -a apt=(apt-get -q -y -o DPkg::Lock::Timeout=600 --no-install-recommends)
    DEBIAN_FRONTEND=noninteractive "${apt[@]}" install qemu-user-static >&2 ||
        { apt-get -q -o DPkg::Lock::Timeout=600 update >&2 &&
            DEBIAN_FRONTEND=noninteractive "${apt[@]}" install qemu-user-static >&2; } ||
        fail "cannot install qemu-user-static"
    [ -x "$QEMU" ] || fail "qemu-user-static has no $QEMU"
}

root_is_ready() {
    [ -f "$ROOT_MARK" ] && [ "$(cat "$ROOT_MARK")" = "$1" ]
}

# apt_private WORK ARG...: apt-get with lists, status and archives of its own
# under WORK, for amd64 and i386. The status is empty: the answer is every
# package the i386 Wine needs, whatever this machine has installed.
apt_private() {
    local work=$1
    shift
    apt-get -q -o Dir::State::Lists="$work/apt/lists" -o Dir::State::status="$work/apt/status" \
        -o Dir::Cache="$work/apt/cache" -o Dir::Cache::archives="$work/apt/archives" \
        -o APT::Architecture=amd64 -o APT::Architectures::=amd64 -o APT::Architectures::=i386 \
        -o Debug::NoLocking=1 -o APT::Sandbox::User=root "$@"
}

# The i386 packages a simulated install of Wine's 32-bit half would unpack, as
# NAME:i386=VERSION.
i386_packages() {
    local work=$1 version=$2
    apt_private "$work" -s install --no-install-recommends "wine32:i386=$version" \
        "wine32-preloader:i386=$version" "${X_LIBRARIES[@]/%/:i386}" |
        awk '$1 == "Inst" && $2 ~ /:i386$/ { version = $3; gsub(/[()]/, "", version); print $2 "=" version }'
}

# Unpacks the packages into WORK/root and makes it a root the i386 loader runs
# from: its own library cache (so that no host library is taken), the zlib DLL
# a package script would have made, and the 64-bit loader and server of the
# system where Wine looks for them beside the 32-bit loader.
# In place of the preloader, a script that runs it under qemu. Wine starts a
# 32-bit program's 32-bit children through the preloader beside its loader, so
# they too run under qemu, on the root's libraries. The preloader reserves
# Wine's address ranges first; without it every start takes about 50 s.
# WINELOADERNOEXEC keeps the loader from starting itself again.
write_preloader() {
    local bin=$1
    mv "$bin/wine-preloader.static" "$bin/wine-preloader.i386" && rm -f "$bin/wine-preloader" || return 1
    cat >"$bin/wine-preloader" <<SCRIPT || return 1
#!/bin/sh
QEMU_LD_PREFIX='$I386_ROOT' WINELOADERNOEXEC=1 exec '$QEMU' '$I386_ROOT/usr/lib/wine/wine-preloader.i386' "\$@"
SCRIPT
    chmod +x "$bin/wine-preloader"
}

make_root() {
    local work=$1 version=$2 package root=$1/root
    mkdir -p "$work/apt/lists/partial" "$work/apt/archives/partial" "$work/debs" "$root" &&
        touch "$work/apt/status" || return 1
    apt_private "$work" update >/dev/null || return 1
    local -a packages
    mapfile -t packages < <(i386_packages "$work" "$version")
    [[ " ${packages[*]} " == *" wine32:i386=$version "* ]] ||
        { echo "wine-i386: no wine32:i386 $version to be had" >&2 && return 1; }
    (cd "$work/debs" && apt_private "$work" download "${packages[@]}" >/dev/null) || return 1
    for package in "$work"/debs/*.deb; do
        dpkg-deb -x "$package" "$root" || return 1
    done
    echo 'include /etc/ld.so.conf.d/*.conf' >"$root/etc/ld.so.conf" && ldconfig -r "$root" || return 1
    cp /usr/lib/x86_64-linux-gnu/wine/i386-windows/zlib1.dll "$root/usr/lib/i386-linux-gnu/wine/i386-windows/" &&
        write_preloader "$root/usr/lib/wine" &&
        ln -sf "$WINE64" "$root/usr/lib/wine/wine64" &&
        ln -sf "$WINESERVER" "$root/usr/lib/wine/wineserver" &&
        rm -f "$root/usr/lib/wine/wineserver32" || return 1
    # qemu looks for every file in the root first: the 32-bit fontconfig reads
    # the system's settings from this copy and keeps its cache files (32-bit
    # ones) in the root, not in the system's /var/cache/fontconfig.
    if [ -f /etc/fonts/fonts.conf ]; then
        mkdir -p "$root/etc/fonts" &&
            sed "s|<cachedir>/var/cache/fontconfig</cachedir>|<cachedir>$I386_ROOT/var/cache/fontconfig</cachedir>|" \
                /etc/fonts/fonts.conf >"$root/etc/fonts/fonts.conf" || return 1
    fi
    echo "$version" >"$root/${ROOT_MARK##*/}"
}

prepare_machine() {
    local version work
    version=$(wine64_version)
    [ -n "$version" ] || fail "wine64 is not installed"
    install_qemu
    root_is_ready "$version" && return 0
    mkdir -p "$I386_CACHE" || fail "cannot make $I386_CACHE"
    (
        flock 9
        root_is_ready "$version" && exit 0
        echo "wine-i386: unpacking Debian's i386 Wine $version into $I386_ROOT" >&2
        work=$I386_CACHE/work.$$
        rm -rf "$work"
        if ! make_root "$work" "$version"; then
            rm -rf "$work"
            fail "could not make the i386 Wine"
        fi
        rm -rf "$I386_ROOT" && mv "$work/root" "$I386_ROOT" && rm -rf "$work"
    ) 9>"$I386_CACHE/.lock" || exit 1
}

# The machine a PE file is built for (014c: i386, 8664: x86_64); empty when
# PROGRAM is no PE file this script can find. A drive path is looked up through
# the prefix's dosdevices.
pe_machine() {
    local file=$1 offset letter rest
    if [[ "$file" =~ ^[A-Za-z]:\\ ]]; then
        letter=${file:0:1}
        rest=${file:3}
        file=$(prefix)/dosdevices/${letter,,}:/${rest//\\//}
    fi
    [ -f "$file" ] && [ "$(head -c 2 "$file" 2>/dev/null)" = MZ ] || return 0
    offset=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ') || return 0
    [ "$(od -An -c -j"$offset" -N4 "$file" | tr -d ' ')" = 'PE\0\0' ] || return 0
    od -An -tx2 -j$((offset + 4)) -N2 "$file" | tr -d ' '
}

prefix() { echo "${WINEPREFIX:-$HOME/.wine}"; }

# Made by wineboot: the registry files come later, when wineserver saves them.
prefix_exists() { [ -d "$(prefix)/drive_c/windows/syswow64" ]; }

prefix_has_half() {
    [ -f "$1/$PREFIX_MARK" ] && [ "$(cat "$1/$PREFIX_MARK")" = "$(cat "$ROOT_MARK")" ]
}

give_prefix_half() {
    local prefix
    prefix=$(prefix)
    prefix_exists || return 0
    prefix_has_half "$prefix" && return 0
    (
        flock 9
        prefix_has_half "$prefix" && exit 0
        cp -f "$I386_ROOT"/usr/lib/i386-linux-gnu/wine/i386-windows/* "$prefix/drive_c/windows/syswow64/" ||
            fail "cannot copy the i386 DLLs into $prefix"
        "${I386_LOADER[@]}" 'c:\windows\syswow64\rundll32.exe' setupapi.dll,InstallHinfSection Wow64Install 128 \
            '\\?\unix\usr\share\wine\wine.inf' || fail "wine.inf's Wow64Install failed in $prefix"
        cp "$ROOT_MARK" "$prefix/$PREFIX_MARK"
    ) 9>"$prefix/$PREFIX_MARK.lock" || exit 1
}

case ${1:-} in
--version | --help) exec "$WINE64" "$1" ;;
esac
prepare_machine
[ "${1:-}" = --prepare ] && exit 0
give_prefix_half
[ "$(pe_machine "${1:-}")" = 014c ] && exec "${I386_LOADER[@]}" "$@"
prefix_exists && exec "$WINE64" "$@"
# This run makes the prefix (wineboot, or any first program): its 32-bit half follows.
"$WINE64" "$@"
status=$?
give_prefix_half
exit $status
