# shellcheck shell=bash
# A sealed Wine sandbox for running the program and its tests, to be sourced:
#
#   . scripts/wine-sandbox.sh
#   sandbox_create "$dir"                         # sealed prefix, q: -> $dir/q
#   mkdir "$dir/fixture" && sandbox_map_drive "$dir" d "$dir/fixture"
#   sandbox_display "$dir"                        # optional: a private Xvfb
#   sandbox_run "$dir" build/win64/prog.exe args  # exit status is the program's
#   sandbox_destroy "$dir"                        # ends its processes, removes $dir
#
# Why a sandbox: the program deletes files on every drive from c: to z:, and a
# fresh Wine prefix maps z: to the host's root and links the user's shell folders
# (Desktop, Documents, ...) to $HOME. A sandbox is a folder that holds its own
# prefix, its own HOME and every folder mapped as a drive; nothing reachable
# through a drive leads out of it. sandbox_check_seal proves that before every
# program start and refuses to go on otherwise.
#
# Functions (each returns non-zero and says why on stderr when it fails):
#   sandbox_create DIR            DIR must not exist or be empty. Makes DIR/prefix
#                                 (WINEPREFIX), DIR/home (HOME) and DIR/q, mapped
#                                 as q: -- a drive the program never walks, the
#                                 place for a test's own files and the working
#                                 folder of every program started here.
#   sandbox_map_drive DIR L FOLDER  maps drive letter L to FOLDER, which must lie
#                                 inside DIR (it is created when missing).
#   sandbox_map_share DIR SERVER SHARE FOLDER
#                                 makes \\SERVER\SHARE lead to FOLDER, which must
#                                 lie inside DIR (Wine looks shares up in
#                                 dosdevices/unc/SERVER/SHARE).
#   sandbox_check_seal DIR        every dosdevices entry (serial and parallel
#                                 ports excepted: character devices, no folder)
#                                 and every symbolic link anywhere under DIR
#                                 resolves inside DIR.
#   sandbox_install DIR FILE...   copies files into DIR/q (q:\).
#   sandbox_run DIR PROGRAM [ARG...]
#                                 checks the seal, copies PROGRAM into q:\ unless
#                                 it is already inside DIR, and runs it under
#                                 wine64 from DIR/q with code page 936. Returns
#                                 the program's exit status. The caller's
#                                 environment (DISPLAY among it) is kept. With
#                                 SANDBOX_TIMEOUT=SECONDS set, a program still
#                                 running then is ended (status 124).
#   sandbox_start DIR PROGRAM [ARG...]
#                                 the same, in the background; the wine64 pid is
#                                 in $SANDBOX_PID.
#   sandbox_wait DIR              waits until every process of the sandbox ended.
#   sandbox_display DIR           starts a private Xvfb ($SANDBOX_SCREEN, 24-bit)
#                                 and exports DISPLAY; sandbox_destroy stops it.
#   sandbox_import_registry DIR   imports the registry entries read from stdin (the
#                                 lines of a .reg file after its first line). Before
#                                 a program that must see them starts, end the
#                                 import's session with sandbox_wait: with other
#                                 sandboxes at work, a program started at once was
#                                 seen to run without them.
#   sandbox_show_settings DIR [DESKTOP]
#                                 for a prefix whose windows a person sees, on a
#                                 screen or in screenshots: with DESKTOP
#                                 (WIDTHxHEIGHT) one virtual desktop for every
#                                 program of the prefix, which draws frames, titles
#                                 and icons where no window manager does. It holds
#                                 from the next Wine session on: call it before the
#                                 programs start (it waits for its own session).
#                                 (Wine's stand-in for the Chinese system fonts is
#                                 in every prefix already: the template has it.)
#   sandbox_prepare               makes the caches below for the loader and
#                                 prefix kind now set, if missing, so that their
#                                 cost and failures show before any sandbox.
#   sandbox_use_i386              runs programs on scripts/wine-i386.sh from now
#                                 on and prepares it; sets SANDBOX_I386_WAY
#                                 (native or qemu: how its 32-bit programs run
#                                 here) and SANDBOX_PREFIX_KINDS (the values of
#                                 SANDBOX_WINEARCH they run under here: win64,
#                                 as on 64-bit Windows, and natively win32 too,
#                                 as on 32-bit Windows). See below.
#   sandbox_destroy DIR           wineserver -k, stops its Xvfb, removes DIR.
#   sandbox_windows_path DIR UNIXPATH
#                                 prints the drive path of a file inside a mapped
#                                 folder, e.g. DIR/q/a.txt -> q:\a.txt.
#
# Caches, shared by every sandbox of this checkout (each built once, under a lock):
#   build/wine-locale/zh_CN.UTF-8  the locale Wine needs for code page 936 file
#                                  names (LOCPATH); compiled with localedef.
#   build/wine-template/           one sealed prefix made by wineboot (~14 s,
#                                  ~700 MB), with the settings every sandbox
#                                  needs (the fonts, below); each sandbox copies
#                                  it (~0.5 s), so that no sandbox starts a Wine
#                                  session to set it up. Rebuilt when the Wine
#                                  version or those settings change. A
#                                  loader other than wine64 has its own
#                                  (build/wine-template-wine-i386/ for
#                                  SANDBOX_WINE=scripts/wine-i386.sh, whose
#                                  prefixes hold a 32-bit half), and so has
#                                  a pure 32-bit prefix (...-win32/).
# Set WINE_SANDBOX_CACHE to keep the caches elsewhere, WINE_SANDBOX_FRESH=1 to
# make every prefix with wineboot instead of copying the template,
# SANDBOX_WINE to run programs with another loader than wine64
# (scripts/wine-i386.sh runs the 32-bit programs too), and SANDBOX_WINEARCH=win32
# for sandboxes whose prefix is a pure 32-bit one, as 32-bit Windows is (with
# scripts/wine-i386.sh, where it runs natively; win64 or unset is the loader's
# own kind, WoW64 for wine-i386.sh). Both hold for the sandboxes made after
# they are set.
#
# Programs reach the host only through Wine's \\?\unix\ namespace, which no drive
# letter leads to; the program under test walks drive letters only.

SANDBOX_WINE=${SANDBOX_WINE:-/usr/lib/wine/wine64}
SANDBOX_WINESERVER=${SANDBOX_WINESERVER:-/usr/lib/wine/wineserver}
SANDBOX_CACHE=${WINE_SANDBOX_CACHE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}
SANDBOX_OVERRIDES="mscoree,mshtml="
SANDBOX_MARK=.wine-sandbox
SANDBOX_SCREEN=1024x768

sandbox_fail() {
    echo "wine-sandbox: $*" >&2
    return 1
}

# The template of the loader and prefix kind now set.
sandbox_template_dir() {
    local template=$SANDBOX_CACHE/wine-template
    [ "$SANDBOX_WINE" = /usr/lib/wine/wine64 ] || template+=-$(basename "$SANDBOX_WINE" .sh)
    [ "${SANDBOX_WINEARCH:-}" = win32 ] && template+=-win32
    echo "$template"
}

# The Wine environment of a sandbox, for `env`. Every folder Wine or its helpers
# might write to (HOME and the XDG folders) lies inside the sandbox.
sandbox_env() {
    local dir=$1
    printf '%s\n' \
        "WINEPREFIX=$dir/prefix" \
        "HOME=$dir/home" \
        "XDG_CONFIG_HOME=$dir/home/.config" \
        "XDG_CACHE_HOME=$dir/home/.cache" \
        "XDG_DATA_HOME=$dir/home/.local/share" \
        "LOCPATH=$SANDBOX_CACHE/wine-locale" \
        "LC_ALL=zh_CN.UTF-8" \
        "WINEDEBUG=-all" \
        "WINEDLLOVERRIDES=$SANDBOX_OVERRIDES"
    [ "${SANDBOX_WINEARCH:-}" = win32 ] && echo "WINEARCH=win32"
    return 0
}

sandbox_env_run() {
    local dir=$1
    shift
    local -a vars
    mapfile -t vars < <(sandbox_env "$dir")
    env "${vars[@]}" "$@"
}

# Compiles the zh_CN.UTF-8 locale once. Without it Wine's Unix side falls back
# to ASCII and mangles every non-ASCII file name.
sandbox_locale() {
    local cache=$SANDBOX_CACHE/wine-locale
    [ -f "$cache/zh_CN.UTF-8/LC_CTYPE" ] && return 0
    mkdir -p "$SANDBOX_CACHE" || return 1
    (
        flock 9
        [ -f "$cache/zh_CN.UTF-8/LC_CTYPE" ] && exit 0
        local work=$cache.tmp.$$
        rm -rf "$work" && mkdir -p "$work" || exit 1
        localedef -i zh_CN -f UTF-8 "$work/zh_CN.UTF-8"
        if [ ! -f "$work/zh_CN.UTF-8/LC_CTYPE" ]; then
            rm -rf "$work"
            sandbox_fail "localedef could not compile zh_CN.UTF-8"
            exit 1
        fi
        rm -rf "$cache" && mv "$work" "$cache"
    ) 9>"$SANDBOX_CACHE/wine-locale.lock"
}

# Inside DIR: wineboot, then the seal. Wine makes z: -> / and com ports in
# dosdevices, and shell-folder links to $HOME under drive_c/users.
sandbox_boot_prefix() {
    local dir=$1
    mkdir -p "$dir/home" || return 1
    sandbox_env_run "$dir" WINEDLLOVERRIDES="$SANDBOX_OVERRIDES;winemenubuilder.exe=d" \
        "$SANDBOX_WINE" wineboot -i >/dev/null 2>&1
    sandbox_env_run "$dir" "$SANDBOX_WINESERVER" -w
    [ -f "$dir/prefix/system.reg" ] || sandbox_fail "wineboot made no prefix in $dir/prefix"
}

sandbox_seal_prefix() {
    local dir=$1 root entry target link
    root=$(realpath "$dir") || return 1
    for entry in "$dir/prefix/dosdevices/"*; do
        [ -L "$entry" ] || [ -e "$entry" ] || continue
        target=$(realpath -m "$entry")
        case "$target/" in
        "$root"/*) ;;
        *) rm -f "$entry" || return 1 ;;
        esac
    done
    while IFS= read -r -d '' link; do
        rm -f "$link" && mkdir "$link" || return 1
    done < <(find "$dir/prefix/drive_c" -type l -print0)
}

sandbox_wine_version() {
    "$SANDBOX_WINE" --version 2>/dev/null
}

# What a template is made of: the Wine version and the settings baked into it
# (raise the number when sandbox_template_settings changes).
sandbox_template_recipe() {
    echo "$(sandbox_wine_version); settings 1"
}

# Wine has no 宋体 (SimSun), the face Chinese Windows draws DEFAULT_GUI_FONT, the
# link and the message boxes in; its own fallback cuts the top rows off Chinese
# glyphs (扫描 reads like 扫拍). WenQuanYi Zen Hei Sharp (fonts-wqy-zenhei) has
# 12-pixel bitmaps as SimSun does. Marlett draws the frame's minimise, maximise
# and close buttons; Debian's fonts-wine has it where wine64 does not look, so a
# copy goes into the prefix's own font folder. Every sandbox gets them from its
# template: made in DIR (a template being made), with q: lent for the import.
sandbox_template_settings() {
    local dir=$1 status
    [ -f /usr/share/wine/fonts/marlett.ttf ] && cp -f /usr/share/wine/fonts/marlett.ttf "$dir/prefix/drive_c/windows/Fonts/"
    sandbox_map_drive "$dir" q "$dir/q" || return 1
    printf '%s\n' '' '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
        '"SimSun"="WenQuanYi Zen Hei Sharp"' '"宋体"="WenQuanYi Zen Hei Sharp"' \
        '"NSimSun"="WenQuanYi Zen Hei Sharp"' '"新宋体"="WenQuanYi Zen Hei Sharp"' |
        sandbox_import_registry "$dir" && sandbox_wait "$dir"
    status=$?
    rm -f "$dir/prefix/dosdevices/q:" && rm -rf "$dir/q"
    return $status
}

# One sealed prefix per Wine version, copied by every sandbox.
sandbox_template() {
    local template version
    template=$(sandbox_template_dir)
    version=$(sandbox_template_recipe)
    [ -f "$template/$SANDBOX_MARK" ] && [ "$(cat "$template/version")" = "$version" ] && return 0
    mkdir -p "$SANDBOX_CACHE" || return 1
    (
        flock 9
        [ -f "$template/$SANDBOX_MARK" ] && [ "$(cat "$template/version")" = "$version" ] && exit 0
        local work=$template.tmp.$$
        rm -rf "$work" && mkdir -p "$work" && touch "$work/$SANDBOX_MARK" || exit 1
        if ! sandbox_boot_prefix "$work" || ! sandbox_seal_prefix "$work" || ! sandbox_template_settings "$work" ||
            ! sandbox_seal_prefix "$work" || ! sandbox_check_seal "$work"; then
            rm -rf "$work"
            exit 1
        fi
        echo "$version" >"$work/version"
        rm -rf "$template" && mv "$work" "$template"
    ) 9>"$template.lock"
}

sandbox_prepare() {
    sandbox_locale && sandbox_template
}

# The i386 Wine runs natively here, where the probe said so, when a prefix of
# this kind (win64 or win32) can be made and a 32-bit program of it answers in
# a sandbox.
sandbox_native_works() {
    local SANDBOX_WINEARCH=$1 dir folder=syswow64 answer
    [ "$1" = win32 ] && folder=system32
    sandbox_prepare || return 1
    dir=$(mktemp -d "${TMPDIR:-/tmp}/cadclean-i386.XXXXXX") || return 1
    sandbox_create "$dir" >/dev/null &&
        answer=$(sandbox_run "$dir" "$dir/prefix/drive_c/windows/$folder/cmd.exe" /c echo native 2>"$dir/q/errors")
    [ "${answer%$'\r'}" = native ] ||
        echo "wine-sandbox: a 32-bit cmd.exe in a $1 prefix answered '${answer%$'\r'}': $(head -c 300 "$dir/q/errors" 2>/dev/null)" >&2
    sandbox_destroy "$dir"
    [ "${answer%$'\r'}" = native ]
}

# Where the probe finds the native way but it fails later (a prefix cannot be
# made, or a program does not start in it), one line says so and the whole run
# goes under qemu-user instead, as on a machine that refuses 32-bit programs;
# unless CADCLEAN_I386=native asks for the native way, which then fails.
sandbox_use_i386() {
    SANDBOX_WINE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wine-i386.sh
    export SANDBOX_WINE
    SANDBOX_I386_WAY=$("$SANDBOX_WINE" --prepare) || return 1
    SANDBOX_PREFIX_KINDS=(win64)
    if [ "$SANDBOX_I386_WAY" = native ]; then
        if sandbox_native_works win64 && sandbox_native_works win32; then
            SANDBOX_PREFIX_KINDS+=(win32)
        elif [ "${CADCLEAN_I386:-}" = native ]; then
            sandbox_fail "the i386 Wine starts natively, but a prefix of it could not be made or run" || return 1
        else
            echo "wine-sandbox: the i386 Wine starts natively, but a prefix of it could not be made or run: this run goes under qemu-user" >&2
            export CADCLEAN_I386=qemu
            SANDBOX_I386_WAY=qemu
        fi
    fi
    sandbox_prepare
}

sandbox_create() {
    local dir=$1
    [ -n "$dir" ] || sandbox_fail "sandbox_create: no folder given" || return 1
    if [ -e "$dir" ] && [ -n "$(ls -A "$dir")" ]; then
        sandbox_fail "sandbox_create: $dir exists and is not empty"
        return 1
    fi
    sandbox_locale || return 1
    mkdir -p "$dir/home" "$dir/q" && touch "$dir/$SANDBOX_MARK" || return 1
    if [ "${WINE_SANDBOX_FRESH:-0}" = 1 ]; then
        sandbox_boot_prefix "$dir" || return 1
    else
        sandbox_template || return 1
        cp -a "$(sandbox_template_dir)/prefix" "$dir/prefix" || return 1
    fi
    sandbox_seal_prefix "$dir" || return 1
    sandbox_map_drive "$dir" q "$dir/q" || return 1
    sandbox_check_seal "$dir"
}

sandbox_inside() {
    local root=$1 path=$2
    case "$path/" in
    "$root"/*) return 0 ;;
    esac
    return 1
}

sandbox_map_drive() {
    local dir=$1 letter=${2,,} folder=$3 root target
    [[ "$letter" =~ ^[a-z]$ ]] || sandbox_fail "sandbox_map_drive: '$2' is not a drive letter" || return 1
    [ "$letter" = c ] && sandbox_fail "sandbox_map_drive: c: is the prefix's own drive" && return 1
    root=$(realpath "$dir") || return 1
    mkdir -p "$folder" || return 1
    target=$(realpath "$folder") || return 1
    sandbox_inside "$root" "$target" ||
        sandbox_fail "sandbox_map_drive: $folder lies outside the sandbox $root" || return 1
    rm -f "$dir/prefix/dosdevices/$letter:" "$dir/prefix/dosdevices/$letter::" &&
        ln -s "$target" "$dir/prefix/dosdevices/$letter:"
}

sandbox_map_share() {
    local dir=$1 server=${2,,} share=${3,,} folder=$4 root target
    root=$(realpath "$dir") || return 1
    mkdir -p "$folder" "$dir/prefix/dosdevices/unc/$server" || return 1
    target=$(realpath "$folder") || return 1
    sandbox_inside "$root" "$target" ||
        sandbox_fail "sandbox_map_share: $folder lies outside the sandbox $root" || return 1
    rm -f "$dir/prefix/dosdevices/unc/$server/$share" && ln -s "$target" "$dir/prefix/dosdevices/unc/$server/$share"
}

# Wine links each serial or parallel port it detects (com1 -> /dev/ttyS0) into
# dosdevices at every start, whatever the registry says (hiding COM1..COM255
# only moves it to com256). A port is a character device, not a folder: no
# directory walk enters it, so it may stay.
sandbox_is_port() {
    local entry=$1
    [[ "${entry##*/}" =~ ^(com|lpt)[0-9]+$ ]] && [ -c "$entry" ]
}

# Every drive entry of dosdevices, and every symbolic link anywhere in the sandbox (the
# prefix's drive_c and every mapped folder lie inside it), resolves inside the
# sandbox. A link in a loop cannot be resolved; its own target is checked then.
sandbox_check_seal() {
    local dir=$1 root entry target link broken=0
    root=$(realpath "$dir" 2>/dev/null) && [ -f "$root/$SANDBOX_MARK" ] ||
        sandbox_fail "SEAL BROKEN: $dir is not a sandbox" || return 1
    [ -d "$root/prefix/dosdevices" ] || sandbox_fail "SEAL BROKEN: $root has no prefix" || return 1
    for entry in "$root/prefix/dosdevices/"*; do
        [ -L "$entry" ] || [ -e "$entry" ] || continue
        target=$(realpath -m "$entry")
        if ! sandbox_inside "$root" "$target" && ! sandbox_is_port "$entry"; then
            sandbox_fail "SEAL BROKEN: ${entry##*/} -> $target lies outside $root"
            broken=1
        fi
    done
    while IFS= read -r -d '' link; do
        sandbox_is_port "$link" && continue
        if ! target=$(realpath -m "$link" 2>/dev/null); then
            target=$(realpath -m -s "$(realpath -m "$(dirname "$link")")/$(readlink "$link")")
        fi
        if ! sandbox_inside "$root" "$target"; then
            sandbox_fail "SEAL BROKEN: link $link -> $target lies outside $root"
            broken=1
        fi
    done < <(find "$root" -type l -print0)
    [ "$broken" = 0 ]
}

sandbox_install() {
    local dir=$1 file
    shift
    # Copied beside and renamed in, so that a copy already running keeps its image.
    for file in "$@"; do
        cp -f "$file" "$dir/q/.${file##*/}.installing" && mv -f "$dir/q/.${file##*/}.installing" "$dir/q/${file##*/}" ||
            return 1
    done
}

sandbox_windows_path() {
    local dir=$1 path entry target rest best="" bestLen=0
    path=$(realpath -m "$2")
    for entry in "$dir/prefix/dosdevices/"?:; do
        target=$(realpath -m "$entry")
        if [ "$path" = "$target" ] || sandbox_inside "$target" "$path"; then
            if [ "${#target}" -gt "$bestLen" ]; then
                best=${entry##*/}
                rest=${path#"$target"}
                bestLen=${#target}
            fi
        fi
    done
    [ -n "$best" ] || sandbox_fail "no drive of $dir leads to $2" || return 1
    rest=${rest#/}
    printf '%s\\%s\n' "$best" "${rest//\//\\}"
}

# Prints the Windows path under which PROGRAM runs, copying it into q:\ first
# when it lies outside the sandbox (no drive leads to the build folder).
sandbox_program_path() {
    local dir=$1 program=$2 root
    [ -f "$program" ] || sandbox_fail "no program $program" || return 1
    root=$(realpath "$dir") || return 1
    if ! sandbox_inside "$root" "$(realpath "$program")"; then
        # A copy that is already there may be running: writing over its image
        # would bring it down, so an unchanged program is not copied again.
        cmp -s "$program" "$dir/q/${program##*/}" || sandbox_install "$dir" "$program" || return 1
        program=$dir/q/${program##*/}
    fi
    sandbox_windows_path "$dir" "$program"
}

sandbox_run() {
    local dir=$1 program
    shift
    sandbox_check_seal "$dir" || return 1
    program=$(sandbox_program_path "$dir" "$1") || return 1
    shift
    local -a limit=()
    [ -n "${SANDBOX_TIMEOUT:-}" ] && limit=(timeout "$SANDBOX_TIMEOUT")
    (cd "$dir/q" && sandbox_env_run "$dir" "${limit[@]}" "$SANDBOX_WINE" "$program" "$@")
}

sandbox_start() {
    local dir=$1 program
    shift
    sandbox_check_seal "$dir" || return 1
    program=$(sandbox_program_path "$dir" "$1") || return 1
    shift
    pushd "$dir/q" >/dev/null || return 1
    sandbox_env_run "$dir" "$SANDBOX_WINE" "$program" "$@" &
    # shellcheck disable=SC2034 # for the caller
    SANDBOX_PID=$!
    popd >/dev/null || return 1
}

sandbox_wait() {
    sandbox_env_run "$1" "$SANDBOX_WINESERVER" -w
}

sandbox_display() {
    local dir=$1 fifo display
    fifo=$dir/home/.xvfb-display
    rm -f "$fifo" && mkfifo "$fifo" || return 1
    Xvfb -displayfd 9 -screen 0 "${SANDBOX_SCREEN}x24" -nolisten tcp 9>"$fifo" >/dev/null 2>&1 &
    echo $! >"$dir/home/.xvfb-pid"
    read -r -t 10 display <"$fifo"
    rm -f "$fifo"
    [ -n "$display" ] || sandbox_fail "Xvfb did not start" || return 1
    export DISPLAY=:$display
}

sandbox_import_registry() {
    local dir=$1 file=$1/q/.sandbox-settings.reg status
    { echo 'Windows Registry Editor Version 5.00' && cat; } | iconv -f UTF-8 -t UTF-16 >"$file" || return 1
    sandbox_run "$dir" "$dir/prefix/drive_c/windows/system32/reg.exe" import 'q:\.sandbox-settings.reg' \
        >/dev/null 2>&1
    status=$?
    rm -f "$file"
    [ $status = 0 ] || sandbox_fail "the registry import failed"
}

# A virtual desktop of DESKTOP's size for every program of the prefix; nothing
# without DESKTOP (the fonts are the template's).
sandbox_show_settings() {
    local dir=$1 desktop=${2:-}
    [ -n "$desktop" ] || return 0
    printf '%s\n' '' '[HKEY_CURRENT_USER\Software\Wine\Explorer]' '"Desktop"="Default"' \
        '' '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]' "\"Default\"=\"$desktop\"" |
        sandbox_import_registry "$dir" && sandbox_wait "$dir"
}

sandbox_destroy() {
    local dir=$1 pid
    [ -n "$dir" ] && [ -d "$dir" ] || return 0
    [ -f "$dir/$SANDBOX_MARK" ] || sandbox_fail "sandbox_destroy: $dir is not a sandbox; left alone" || return 1
    if [ -d "$dir/prefix" ]; then
        sandbox_env_run "$dir" "$SANDBOX_WINESERVER" -k 2>/dev/null
        sandbox_env_run "$dir" "$SANDBOX_WINESERVER" -w 2>/dev/null
    fi
    if [ -f "$dir/home/.xvfb-pid" ]; then
        pid=$(cat "$dir/home/.xvfb-pid")
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    fi
    # Read-only fixture folders would stop rm.
    chmod -R u+w "$dir" 2>/dev/null
    rm -rf "$dir"
}
