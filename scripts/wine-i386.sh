#!/usr/bin/env bash
# Runs Windows programs under Wine, the 32-bit ones included, without putting
# Wine's 32-bit half into the system: natively where the kernel runs 32-bit
# Linux programs, under qemu-user where it does not. A drop-in for
# /usr/lib/wine/wine64:
#
#   scripts/wine-i386.sh PROGRAM [ARG...]    same arguments, WINEPREFIX from the
#                                            environment, the program's exit status
#   scripts/wine-i386.sh --prepare           makes the private i386 Wine, says in
#                                            one line on stderr how it runs here
#                                            and prints that way on stdout:
#                                            native or qemu
#
# A 64-bit program runs on the system's wine64, as before. A 32-bit one (known
# by its PE header: give it as a Unix path or a drive path such as q:\prog.exe)
# runs on Debian's own i386 Wine of the installed wine64's version, unpacked
# into a private folder. Both halves share the prefix and its wineserver; a
# 32-bit program starts 64-bit ones (Wine's own services, conhost, explorer)
# through the system's wine64. A 64-bit program cannot start a 32-bit one: it
# would look for the 32-bit loader beside /usr/lib/wine/wine64, and that folder
# is the system's.
#
# A pure 32-bit prefix (made with WINEARCH=win32, as 32-bit Windows is) runs
# every program, Wine's own included, on the i386 Wine; only natively.
#
# How the i386 Wine runs is decided at each use, never kept: the private Wine's
# own `wine --version` is started natively, on the private copy's own loader
# and C library (its interpreter is set to them), never the system's
# /lib/ld-linux.so.2, which a fresh Debian lacks and which libc6-i386 gives in
# another version. Where that works, and no binfmt_misc handler would hand the
# program to an emulator instead, the i386 Wine runs natively; elsewhere (the
# kernel refuses 32-bit programs, or the loader or a library cannot be found)
# under qemu-i386-static. Under qemu-user a 32-bit program must not take a
# signal while it has several threads: qemu keeps the i386 thread descriptors
# in one table for all threads of a process, so Ctrl+C (which Wine handles in
# a new thread) crashes or hangs it.
#
#   CADCLEAN_I386=qemu     runs the i386 Wine under qemu-user wherever it could
#                          run natively
#   CADCLEAN_I386=native   runs it natively or fails, saying why (a binfmt_misc
#                          handler is then only named, so that its plumbing can
#                          be tried through an emulator)
#
# What it prepares, when missing, under a lock (two first calls at once make
# one copy):
#   - the packages qemu-user-static and patchelf, from Debian (qemu-user-static
#     registers no binfmt handler for i386 or x86_64 code, so the system's wine
#     and wine64 are unchanged);
#   - $WINE_I386_CACHE (default build/wine-i386 of this checkout, about 700 MB,
#     about 40 s): the i386 packages of wine32 and wine32-preloader, their
#     libraries and Wine's X libraries, fetched by apt with lists, status and
#     archives of its own (the system's apt state and dpkg are not touched)
#     and unpacked with dpkg-deb. Made again when wine64's version changes.
#   - in each WoW64 prefix, once, its 32-bit half (about 10 s): the i386 builtin
#     DLLs in c:\windows\syswow64 and wine.inf's [Wow64Install] section run by
#     the 32-bit rundll32, as a WoW64 wineboot would. Without it a 32-bit
#     program finds no crypto provider (CryptAcquireContext fails with
#     NTE_PROV_TYPE_NOT_DEF), so nothing can be hashed.
set -uo pipefail

WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
I386_CACHE=${WINE_I386_CACHE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/wine-i386}
I386_ROOT=$I386_CACHE/root
I386_BIN=$I386_ROOT/usr/lib/wine
QEMU=/usr/bin/qemu-i386-static
# The libraries Wine opens at run time for its X11 driver (libwine recommends them).
X_LIBRARIES=(libxcursor1 libxi6 libxrandr2 libxrender1 libxinerama1 libxcomposite1 libxxf86vm1 libxfixes3)
# The Wine version the private root was made for, and a prefix's half.
ROOT_MARK=$I386_ROOT/wine-version
PREFIX_MARK=.wine-i386
# What the root is fitted for: 2 runs natively as well as under qemu. A root of
# an older layout is fitted again in place; its prefixes' halves stay good.
LAYOUT_MARK=$I386_ROOT/layout
LAYOUT=2
# The private copy's own dynamic loader, the interpreter of its wine.
I386_INTERPRETER=$I386_ROOT/lib/i386-linux-gnu/ld-linux.so.2
# Set in the environment of a natively started i386 Wine: Wine starts a 32-bit
# process's 32-bit children through the preloader script, and this tells it
# which way they run (see write_preloader).
NATIVE_MARK=CADCLEAN_I386_NATIVE
# Where the kernel lists its binfmt_misc handlers (another folder for tests).
BINFMT=${WINE_I386_BINFMT:-/proc/sys/fs/binfmt_misc}
# The way chosen (native or qemu) and the line that says why; see choose_way.
I386_WAY=
I386_WAY_LINE=

fail() {
    echo "wine-i386: $*" >&2
    exit 1
}

wine64_version() {
    dpkg-query -W -f='${Version}' wine64 2>/dev/null
}

# install_package PACKAGE FILE: installs PACKAGE from Debian unless FILE is there.
install_package() {
    local package=$1 file=$2
    [ -x "$file" ] && return 0
    echo "wine-i386: installing $package" >&2
    local -a apt=(apt-get -q -y -o DPkg::Lock::Timeout=600 --no-install-recommends)
    DEBIAN_FRONTEND=noninteractive "${apt[@]}" install "$package" >&2 ||
        { apt-get -q -o DPkg::Lock::Timeout=600 update >&2 &&
            DEBIAN_FRONTEND=noninteractive "${apt[@]}" install "$package" >&2; } ||
        fail "cannot install $package"
    [ -x "$file" ] || fail "$package has no $file"
}

root_is_ready() {
    [ -f "$ROOT_MARK" ] && [ "$(cat "$ROOT_MARK")" = "$1" ]
}

root_is_fitted() {
    [ -f "$LAYOUT_MARK" ] && [ "$(cat "$LAYOUT_MARK")" = "$LAYOUT" ]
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

# In place of the preloader, a script that runs the real one (the static
# wine-preloader.i386) natively when the i386 Wine was started natively, and
# under qemu otherwise. Wine starts a 32-bit program's 32-bit children through
# the preloader beside its loader, so they run the same way as their parent,
# on the root's libraries. The preloader reserves Wine's address ranges first;
# without it every start under qemu takes about 50 s. WINELOADERNOEXEC keeps the
# loader from starting itself again. Written beside its place and renamed in:
# a running Wine may be starting it.
write_preloader() {
    local bin=$1
    if [ -e "$bin/wine-preloader.static" ]; then
        mv "$bin/wine-preloader.static" "$bin/wine-preloader.i386" || return 1
    fi
    cat >"$bin/wine-preloader.new" <<SCRIPT || return 1
#!/bin/sh
[ "\${$NATIVE_MARK:-}" = 1 ] && exec '$I386_BIN/wine-preloader.i386' "\$@"
QEMU_LD_PREFIX='$I386_ROOT' WINELOADERNOEXEC=1 exec '$QEMU' '$I386_BIN/wine-preloader.i386' "\$@"
SCRIPT
    chmod +x "$bin/wine-preloader.new" && mv -f "$bin/wine-preloader.new" "$bin/wine-preloader"
}

# Fits a root of ROOT_DIR (to be found at $I386_ROOT) for both ways: its wine
# names the root's own loader as its interpreter, which natively is the only
# way to keep the system's /lib/ld-linux.so.2 out (starting the loader by hand
# makes Wine look for its own files beside the loader), and under qemu finds
# the same file; and the preloader script above.
fit_root() {
    local root=$1 bin=$1/usr/lib/wine
    cp -p "$bin/wine" "$bin/wine.new" &&
        patchelf --set-interpreter "$I386_INTERPRETER" "$bin/wine.new" &&
        mv -f "$bin/wine.new" "$bin/wine" &&
        write_preloader "$bin" &&
        echo "$LAYOUT" >"$root/${LAYOUT_MARK##*/}"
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
        fit_root "$root" &&
        ln -sf "$WINE64" "$root/usr/lib/wine/wine64" &&
        ln -sf "$WINESERVER" "$root/usr/lib/wine/wineserver" &&
        rm -f "$root/usr/lib/wine/wineserver32" || return 1
    # qemu looks for every file in the root first: the 32-bit fontconfig reads
    # the system's settings from this copy and keeps its cache files (32-bit
    # ones) in the root, not in the system's /var/cache/fontconfig. Natively
    # FONTCONFIG_FILE names this copy (see native_environment).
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
    install_package qemu-user-static "$QEMU"
    root_is_ready "$version" && root_is_fitted && return 0
    install_package patchelf /usr/bin/patchelf
    mkdir -p "$I386_CACHE" || fail "cannot make $I386_CACHE"
    (
        flock 9
        if root_is_ready "$version"; then
            root_is_fitted && exit 0
            fit_root "$I386_ROOT" || fail "could not fit $I386_ROOT to run natively"
            exit 0
        fi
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

# ---- Which way the i386 Wine runs -----------------------------------------------

# What a natively started i386 Wine needs: the root's libraries (the system's
# library cache is not the root's), its builtin DLLs, its fontconfig settings,
# and the mark its preloader script goes by.
native_environment() {
    printf '%s\n' \
        "LD_LIBRARY_PATH=$I386_ROOT/lib/i386-linux-gnu:$I386_ROOT/usr/lib/i386-linux-gnu:$I386_ROOT/usr/lib/i386-linux-gnu/pulseaudio" \
        "WINEDLLPATH=$I386_ROOT/usr/lib/i386-linux-gnu/wine" \
        "$NATIVE_MARK=1"
    [ -f "$I386_ROOT/etc/fonts/fonts.conf" ] && echo "FONTCONFIG_FILE=$I386_ROOT/etc/fonts/fonts.conf"
    return 0
}

# claims HANDLER FILE: the binfmt_misc handler (a file of
# /proc/sys/fs/binfmt_misc) is enabled and would take FILE: its magic, under its
# mask, at its offset, or its extension.
claims() {
    local handler=$1 file=$2 key value offset=0 magic="" mask="" extension="" enabled=0 i
    while read -r key value; do
        case $key in
        enabled) enabled=1 ;;
        offset) offset=$value ;;
        magic) magic=$value ;;
        mask) mask=$value ;;
        extension) extension=${value#.} ;;
        esac
    done <"$handler"
    [ $enabled = 1 ] || return 1
    if [ -n "$extension" ]; then
        [ "${file##*.}" = "$extension" ]
        return
    fi
    [ -n "$magic" ] || return 1
    local -i length=$((${#magic} / 2)) byte want
    local header
    header=$(od -An -v -tx1 -j"$offset" -N"$length" "$file" 2>/dev/null | tr -d ' \n')
    [ ${#header} = ${#magic} ] || return 1
    for ((i = 0; i < length; i++)); do
        byte=16#${header:i*2:2}
        want=16#${magic:i*2:2}
        [ -n "$mask" ] && byte=$((byte & 16#${mask:i*2:2})) && want=$((want & 16#${mask:i*2:2}))
        [ $byte = $want ] || return 1
    done
}

# Prints the name and interpreter of an enabled binfmt_misc handler that would
# take the i386 Wine's loader or preloader; nothing when none would.
binfmt_i386_handler() {
    local folder=$BINFMT handler
    [ -f "$folder/status" ] && [ "$(cat "$folder/status" 2>/dev/null)" = enabled ] || return 0
    for handler in "$folder"/*; do
        case ${handler##*/} in register | status) continue ;; esac
        [ -f "$handler" ] || continue
        if claims "$handler" "$I386_BIN/wine" || claims "$handler" "$I386_BIN/wine-preloader.i386"; then
            echo "${handler##*/} ($(sed -n 's/^interpreter //p' "$handler"))"
            return 0
        fi
    done
}

# Starts the private i386 Wine's own `wine --version` natively and sets PROBED
# (native or qemu) and PROBE_LINE, what it found. Costs a few milliseconds.
probe_native() {
    local handler output status
    local -a environment
    handler=$(binfmt_i386_handler)
    mapfile -t environment < <(native_environment)
    # Not env or timeout: their execvp hands a file the kernel refuses to /bin/sh.
    output=$(
        unset WINELOADERNOEXEC
        export LC_ALL=C LANGUAGE='' "${environment[@]}"
        exec "$I386_BIN/wine" --version 2>&1
    )
    status=$?
    output=$(head -n 1 <<<"$output")
    PROBED=qemu
    if [ $status = 0 ] && [[ "$output" == wine-* ]]; then
        if [ -n "$handler" ]; then
            PROBE_LINE="32-bit programs start through binfmt_misc's $handler, an emulator, not natively"
        else
            PROBED=native
            PROBE_LINE="the kernel runs 32-bit programs: the i386 Wine runs natively"
        fi
    elif [[ "$output" == *"Exec format error"* ]]; then
        PROBE_LINE="the kernel refuses 32-bit programs (Exec format error)"
    elif [[ "$output" == *"No such file or directory"* || "$output" == *"required file not found"* ||
        "$output" == *"error while loading shared libraries"* || "$output" == *"could not load"* ]]; then
        PROBE_LINE="a loader or library of the i386 Wine is missing (${output#*"$I386_BIN/wine: "})"
    else
        PROBE_LINE="the i386 Wine did not start natively (status $status: ${output:-no output})"
    fi
}

# Sets I386_WAY (native or qemu) and I386_WAY_LINE, the one line that says
# why, from CADCLEAN_I386 and the probe.
choose_way() {
    [ -n "$I386_WAY" ] && return 0
    case ${CADCLEAN_I386:-} in
    qemu)
        I386_WAY=qemu
        I386_WAY_LINE="the i386 Wine runs under qemu-user, as CADCLEAN_I386=qemu asks"
        ;;
    native)
        probe_native
        if [ "$PROBED" = native ]; then
            I386_WAY_LINE=$PROBE_LINE
        elif [[ "$PROBE_LINE" == *binfmt_misc* ]]; then
            I386_WAY_LINE="$PROBE_LINE; started as natively, as CADCLEAN_I386=native asks"
        else
            fail "CADCLEAN_I386=native, but $PROBE_LINE"
        fi
        I386_WAY=native
        ;;
    '' | auto)
        probe_native
        I386_WAY=$PROBED
        I386_WAY_LINE=$PROBE_LINE
        [ "$I386_WAY" = qemu ] && I386_WAY_LINE+=": the i386 Wine runs under qemu-user"
        ;;
    *) fail "CADCLEAN_I386 is '$CADCLEAN_I386'; it may be qemu, native or auto" ;;
    esac
}

# Sets LOADER to the command that starts the i386 Wine's loader, the chosen way.
choose_loader() {
    choose_way
    if [ "$I386_WAY" = native ]; then
        local -a environment
        mapfile -t environment < <(native_environment)
        LOADER=(env WINELOADERNOEXEC=1 "${environment[@]}" "$I386_BIN/wine-preloader.i386" "$I386_BIN/wine")
    else
        LOADER=(env -u "$NATIVE_MARK" "$I386_BIN/wine-preloader" "$I386_BIN/wine")
    fi
}

# ---- Prefixes -------------------------------------------------------------------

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

# A pure 32-bit prefix: to be made (WINEARCH=win32) or made so.
prefix_is_32_bit() {
    [ "${WINEARCH:-}" = win32 ] || grep -qs -m1 '^#arch=win32' "$(prefix)/system.reg"
}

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
        choose_loader
        "${LOADER[@]}" 'c:\windows\syswow64\rundll32.exe' setupapi.dll,InstallHinfSection Wow64Install 128 \
            '\\?\unix\usr\share\wine\wine.inf' || fail "wine.inf's Wow64Install failed in $prefix"
        cp "$ROOT_MARK" "$prefix/$PREFIX_MARK"
    ) 9>"$prefix/$PREFIX_MARK.lock" || exit 1
}

case ${1:-} in
--version | --help) exec "$WINE64" "$1" ;;
esac
prepare_machine
if [ "${1:-}" = --prepare ]; then
    choose_way
    echo "wine-i386: $I386_WAY_LINE" >&2
    echo "$I386_WAY"
    exit 0
fi
if prefix_is_32_bit; then
    choose_way
    [ "$I386_WAY" = native ] || fail "a pure 32-bit prefix runs only natively, and here $I386_WAY_LINE"
    choose_loader
    exec "${LOADER[@]}" "$@"
fi
give_prefix_half
if [ "$(pe_machine "${1:-}")" = 014c ]; then
    choose_loader
    exec "${LOADER[@]}" "$@"
fi
prefix_exists && exec "$WINE64" "$@"
# This run makes the prefix (wineboot, or any first program): its 32-bit half follows.
"$WINE64" "$@"
status=$?
give_prefix_half
exit $status
