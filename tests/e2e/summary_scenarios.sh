# shellcheck shell=bash
# `cadclean-cli summary` over reports that real scans wrote, as an administrator
# reads a report share: its text, its CSV, its page in a real browser, its exit
# codes. Sourced after tests/e2e/cli_scenarios.sh, whose helpers it uses.

# scan_on_computer COMPUTER ARG...: `cli scan ARG...` on a PC named COMPUTER. Wine takes
# the computer's name from the host's name when its server starts, so the
# sandbox's server is ended and the scan runs in a namespace of its own whose
# host name is COMPUTER (no other process sees it).
scan_on_computer() {
    local computer=$1
    shift
    sandbox_env_run "$SB" "$SANDBOX_WINESERVER" -k 2>/dev/null
    sandbox_wait "$SB"
    unshare --uts bash -c 'hostname "$1" && . "$2/scripts/wine-sandbox.sh" && sandbox_run "${@:3}"' \
        _ "$computer" "$E2E_REPO" "$SB" "$CLI_EXE" scan "$@" >"$SB/q/out.bin" 2>"$SB/q/err.txt"
    CLI_STATUS=$?
    sandbox_env_run "$SB" "$SANDBOX_WINESERVER" -k 2>/dev/null
    sandbox_wait "$SB"
}

report_field() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1], encoding="utf-8"))[sys.argv[2]])' "$@"; }

# Chromium without anything that reaches the network (there is none here) or
# the user's own profile.
browser() {
    HOME=$SB/home timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$(mktemp -d "$SB/home/chromium.XXXXXX")" "$@" 2>>"$SB/q/browser.txt"
}

# The rendered page's table, as the browser built it: one line per body row,
# its cells joined by "|".
table_rows() {
    python3 -c '
import sys
from html.parser import HTMLParser
class Table(HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows, self.row, self.cell, self.body = [], None, None, False
    def handle_starttag(self, tag, attrs):
        if tag == "tbody": self.body = True
        elif tag == "tr" and self.body: self.row = []
        elif tag == "td" and self.row is not None: self.cell = ""
    def handle_endtag(self, tag):
        if tag == "td" and self.cell is not None: self.row.append(self.cell.strip()); self.cell = None
        elif tag == "tr" and self.row is not None: self.rows.append(self.row); self.row = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
table = Table()
table.feed(sys.stdin.read())
for row in table.rows: print("|".join(row))
'
}

# Four PCs' reports on a share (q:\报告): one clean, one cleaned, one with a
# read-only target left (Safe Mode), and one torn (a real report cut short, as
# a full share or a killed copy leaves it).
scenario_cli_summary() {
    local share=$SB/q/报告 torn_size
    reset_fixture() { chmod -R u+w "$D" "$E" && rm -rf "${D:?}"/* "${E:?}"/* && put "$D/plan.dwg" "$E/notes.txt"; }
    mkdir -p "$share" "$SB/q/out" || e2e_abort "no report share"
    unshare --uts true 2>/dev/null || e2e_abort "unshare --uts is refused: the scenario needs root"

    reset_fixture
    scan_on_computer FRONT-01 --json 'q:\报告\前台-01.json'
    expect_exit_code "the clean PC's scan" 0
    reset_fixture
    put "$D/图纸/acad.lsp"
    scan_on_computer DESIGN-02 --json 'q:\报告\设计部-02.json'
    expect_exit_code "the cleaned PC's scan" 1
    reset_fixture
    put "$D/图纸/acad.lsp" "$E/acad.fas"
    chmod a-w "$D/图纸/acad.lsp"
    scan_on_computer DESIGN-03 --json 'q:\报告\设计部-03.json'
    expect_exit_code "the scan with a read-only target" 2
    reset_fixture
    put "$E/acad.lsp"
    scan_on_computer ENGINEER-04 --json 'q:\报告\工程部-04.json'
    expect_exit_code "the scan whose report is torn" 1
    torn_size=$(($(stat -c %s "$share/工程部-04.json") / 2))
    truncate -s "$torn_size" "$share/工程部-04.json" || e2e_abort "cannot tear the report"
    # Not reports: a scan's passing file and a folder.
    put "$share/前台-01.json.cadclean-99.tmp" "$share/old.json/readme.txt"

    cli summary 'q:\报告'
    expect_exit_code "summary of the four" 2
    iconv -f GBK -t UTF-8 <"$SB/q/out.bin" >"$E2E_ARTIFACTS/$SCENARIO.text.log" || e2e_fail "the text is not code page 936"
    local s1 s2 s3
    s1=$(report_field "$share/前台-01.json" started)
    s2=$(report_field "$share/设计部-02.json" started)
    s3=$(report_field "$share/设计部-03.json" started)
    transcript >"$E2E_ARTIFACTS/$SCENARIO.text.expected" <<EOF
outcome            report          computer   started                    mode   exit  found  removed  failed  Safe Mode  stopped
report unreadable  工程部-04.json  torn: its JSON ends early, after $torn_size bytes
needs Safe Mode    设计部-03.json  DESIGN-03  $s3  clean     2      2        1       1  yes        no
cleaned            设计部-02.json  DESIGN-02  $s2  clean     1      1        1       0  no         no
nothing found      前台-01.json    FRONT-01   $s1  clean     0      0        0       0  no         no

totals of 4 reports:
  report unreadable  1
  report unwritable  0
  stopped            0
  needs Safe Mode    1
  cleaned            1
  nothing found      1

EOF
    if cmp -s "$E2E_ARTIFACTS/$SCENARIO.text.expected" "$E2E_ARTIFACTS/$SCENARIO.text.log"; then
        e2e_note "ok: the text, worst first, byte for byte"
    else
        e2e_fail "the text differs (expected, actual; <CR> is a carriage return):"
        diff <(visible_line_ends <"$E2E_ARTIFACTS/$SCENARIO.text.expected") \
            <(visible_line_ends <"$E2E_ARTIFACTS/$SCENARIO.text.log") | sed 's/^/      /' | head -20
    fi
    sed 's/^/    | /' "$E2E_ARTIFACTS/$SCENARIO.text.log" | tr -d '\r'

    # Files named one by one: the highest exit code, and 2 for the torn one alone.
    cli summary 'q:\报告\前台-01.json' 'q:\报告\设计部-02.json'
    expect_exit_code "summary of the clean and the cleaned report" 1
    cli summary 'q:\报告\前台-01.json' 'q:\报告\设计部-02.json' 'q:\报告\工程部-04.json'
    expect_exit_code "the same with the torn report" 2
    cli summary 'q:\报告\前台-01.json' 'q:\报告'
    expect_equal "a report named twice is read once" "totals of 4 reports:" \
        "$(iconv -f GBK -t UTF-8 <"$SB/q/out.bin" | tr -d '\r' | grep '^totals')"

    cp "$SB/q/out.bin" "$SB/q/text.bin"
    cli summary 'q:\报告' --csv 'q:\out\summary.csv' --html 'q:\out\summary.html'
    expect_exit_code "summary with --csv and --html" 2
    cmp -s "$SB/q/out.bin" "$SB/q/text.bin" && e2e_note "ok: the text is the same with the outputs" ||
        e2e_fail "the text changed with --csv and --html"
    expect_equal "no passing file is left" "summary.csv summary.html" "$(ls "$SB/q/out" | tr '\n' ' ' | sed 's/ $//')"
    cp "$SB/q/out/summary.csv" "$E2E_ARTIFACTS/$SCENARIO.csv" && cp "$SB/q/out/summary.html" "$E2E_ARTIFACTS/$SCENARIO.html"
    local csv_problems
    if csv_problems=$(python3 - "$SB/q/out/summary.csv" "$torn_size" <<'PY'
import csv, io, sys
data = open(sys.argv[1], "rb").read()
problems = []
if not data.startswith(b"\xef\xbb\xbf"):
    problems.append("no byte-order mark")
if data.count(b"\n") != data.count(b"\r\n"):
    problems.append("a line end is not CRLF")
rows = list(csv.reader(io.StringIO(data[3:].decode("utf-8"), newline="")))
expected = [
    ["outcome", "report", "computer", "mode", "exit_code", "found", "removed", "failed", "safe_mode_advised", "stopped",
     "unreadable_because"],
    ["report unreadable", "q:\\报告\\工程部-04.json", "", "", "", "", "", "", "", "",
     f"torn: its JSON ends early, after {sys.argv[2]} bytes"],
    ["needs Safe Mode", "q:\\报告\\设计部-03.json", "DESIGN-03", "clean", "2", "2", "1", "1", "yes", "no", ""],
    ["cleaned", "q:\\报告\\设计部-02.json", "DESIGN-02", "clean", "1", "1", "1", "0", "no", "no", ""],
    ["nothing found", "q:\\报告\\前台-01.json", "FRONT-01", "clean", "0", "0", "0", "0", "no", "no", ""],
]
# The start times are the reports' own, checked in the text above.
actual = [row[:3] + row[4:] for row in rows]
if actual != expected:
    problems.append(f"rows {actual}")
print("; ".join(problems))
sys.exit(1 if problems else 0)
PY
    ); then
        e2e_note "ok: the CSV: a byte-order mark, CRLF, a header and a row per report naming its file, worst first"
    else
        e2e_fail "the CSV: $csv_problems"
    fi

    # The page in a real browser: its picture for a person, and the table it built.
    browser --screenshot="$E2E_ARTIFACTS/$SCENARIO.page.png" --window-size=1280,560 \
        "file://$SB/q/out/summary.html" >/dev/null || e2e_fail "chromium could not show the page: $(tail -3 "$SB/q/browser.txt")"
    [ -s "$E2E_ARTIFACTS/$SCENARIO.page.png" ] && e2e_note "ok: screenshot $SCENARIO.page.png" ||
        e2e_fail "no screenshot of the page"
    browser --dump-dom "file://$SB/q/out/summary.html" >"$SB/q/dom.html" || e2e_fail "chromium could not read the page"
    expect_equal "the table as the browser built it, a row per report, worst first" \
        "report unreadable|工程部-04.json|torn: its JSON ends early, after $torn_size bytes
needs Safe Mode|设计部-03.json|DESIGN-03|$s3|clean|2|2|1|1|yes|no
cleaned|设计部-02.json|DESIGN-02|$s2|clean|1|1|1|0|no|no
nothing found|前台-01.json|FRONT-01|$s1|clean|0|0|0|0|no|no" "$(table_rows <"$SB/q/dom.html")"

    # Refusals: nothing is written, the share is left as it was.
    local share_before
    share_before=$(cd "$share" && sha256sum -- * 2>/dev/null)
    cli summary 'q:\报告' 'q:\nowhere' --csv 'q:\out\refused.csv'
    expect_exit_code "a PATH that does not exist" 64
    expect_equal "it is named on standard error, and nothing is printed or written" \
        "cadclean-cli: no such folder or file: q:\\nowhere|0|" \
        "$(cli_errors | tr -d '\r' | head -1)|$(wc -c <"$SB/q/out.bin")|$(ls "$SB/q/out" | grep -v '^summary')"
    cli summary 'q:\报告' --csv 'q:\报告\设计部-02.json'
    expect_exit_code "a CSV file that is one of the reports" 64
    cli summary 'q:\报告' --html 'q:\no such folder\summary.html'
    expect_exit_code "a page that cannot be written" 74
    [ -s "$SB/q/out.bin" ] && e2e_fail "a summary whose page cannot be written printed its text"
    expect_equal "the reports are as they were" "$share_before" "$(cd "$share" && sha256sum -- * 2>/dev/null)"
}
