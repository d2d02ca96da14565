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

# summary_row WIDTH OUTCOME FILE: a report's row as the summary's text lays it
# out, the outcome WIDTH columns wide (the other columns' widths as the
# scenarios' reports give them): OUTCOME and the report FILE's own fields, its
# duration from its start and end.
summary_row() {
    python3 - "$@" <<'PY'
import json, sys
from datetime import datetime
width, outcome, path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
r = json.load(open(path, encoding="utf-8"))
seconds = int((datetime.fromisoformat(r["ended"]) - datetime.fromisoformat(r["started"])).total_seconds())
duration = f"{seconds // 3600}:{seconds // 60 % 60:02}:{seconds % 60:02}"
c = r["counts"]
print(f"{outcome:<{width}}  {r['computer']:<9}  {r['started']}  {duration:>8}  {r['exit_code']:>4}  {r['files_counted']:>7}"
      f"  {c['found']:>5}  {c['removed']:>7}  {c['failed']:>6}")
PY
}

# summary_facts FILE: the line the text shows under a report's row, from the
# report itself (a scan writes the audit's fields only when it ran the audit).
summary_facts() {
    python3 - "$1" <<'PY'
import json, sys
path = sys.argv[1]
r = json.load(open(path, encoding="utf-8"))
facts = [f"report {path.split('/')[-1]}", r["mode"], f"ended {r['ended']}"]
facts += ["Safe Mode advised"] if r["safe_mode_advised"] else []
facts += ["stopped"] if r["stopped"] else []
facts += [f"{key} {r['counts'][key]}" for key in ("reported", "kept") if r["counts"].get(key, 0) > 0]
facts += [f"{name} {len(r[key])}" for key, name in (("footholds", "footholds"), ("risky_settings", "risky settings"))
          if key in r]
unlisted = r.get("unlisted_folders", {}).get("count", 0)
facts += [f"{unlisted} folder{'' if unlisted == 1 else 's'} unlisted"] if unlisted else []
print("    " + "; ".join(facts))
PY
}

# A report's row of the page, as table_rows gives it: OUTCOME, the report FILE's
# fields, and DETAILS (the files found, their lines run together).
page_row() {
    python3 - "$@" <<'PY'
import json, sys
from datetime import datetime
outcome, path, details = sys.argv[1:4]
r = json.load(open(path, encoding="utf-8"))
seconds = int((datetime.fromisoformat(r["ended"]) - datetime.fromisoformat(r["started"])).total_seconds())
duration = f"{seconds // 3600}:{seconds // 60 % 60:02}:{seconds % 60:02}"
c = r["counts"]
yes = lambda flag: "yes" if flag else "no"
print("|".join([outcome, r["computer"], path.split("/")[-1], r["started"], r["ended"], duration, r["mode"],
                str(r["exit_code"]), str(r["files_counted"]), str(c["found"]), str(c["removed"]), str(c["failed"]),
                str(c["reported"]), str(c["kept"]), str(len(r["footholds"])) if "footholds" in r else "",
                str(len(r["risky_settings"])) if "risky_settings" in r else "", yes(r["safe_mode_advised"]),
                yes(r["stopped"]), details]))
PY
}

# expect_summary_text NAME < expected: the text the last `cli summary` printed,
# in code page 936, byte for byte the expected lines (as `transcript` joins
# them); both are kept under artifacts/e2e/.
expect_summary_text() {
    local base=$E2E_ARTIFACTS/$SCENARIO.$1
    transcript >"$base.expected"
    iconv -f GBK -t UTF-8 <"$SB/q/out.bin" >"$base.log" || e2e_fail "the text ($1) is not code page 936"
    if cmp -s "$base.expected" "$base.log"; then
        e2e_note "ok: the text ($1), byte for byte"
    else
        e2e_fail "the text ($1) differs (expected, actual; <CR> is a carriage return):"
        diff <(visible_line_ends <"$base.expected") <(visible_line_ends <"$base.log") | sed 's/^/      /' | head -30
    fi
    sed 's/^/    | /' "$base.log" | tr -d '\r'
}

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
    local r2=$share/设计部-02.json r3=$share/设计部-03.json r1=$share/前台-01.json
    expect_summary_text text <<EOF
outcome            computer   started                    duration  exit  counted  found  removed  failed
report unreadable  工程部-04.json: torn: its JSON ends early, after $torn_size bytes
$(summary_row 17 "needs Safe Mode" "$r3")
$(summary_facts "$r3")
    failed: d:\\图纸\\acad.lsp (read-only)
    removed: e:\\acad.fas
$(summary_row 17 cleaned "$r2")
$(summary_facts "$r2")
    removed: d:\\图纸\\acad.lsp
$(summary_row 17 "nothing found" "$r1")
$(summary_facts "$r1")

totals of 4 PCs:
  report unreadable         1
  report unwritable         0
  keep-list unreadable      0
  stopped                   0
  needs Safe Mode           1
  found, report only        0
  incomplete                0
  skipped: AutoCAD running  0
  cleaned                   1
  nothing found             1

EOF

    # Files named one by one: the highest exit code, and 2 for the torn one alone.
    cli summary 'q:\报告\前台-01.json' 'q:\报告\设计部-02.json'
    expect_exit_code "summary of the clean and the cleaned report" 1
    cli summary 'q:\报告\前台-01.json' 'q:\报告\设计部-02.json' 'q:\报告\工程部-04.json'
    expect_exit_code "the same with the torn report" 2
    cli summary 'q:\报告\前台-01.json' 'q:\报告'
    expect_equal "a report named twice is read once" "totals of 4 PCs:" \
        "$(iconv -f GBK -t UTF-8 <"$SB/q/out.bin" | tr -d '\r' | grep '^totals')"

    cp "$SB/q/out.bin" "$SB/q/text.bin"
    cli summary 'q:\报告' --csv 'q:\out\summary.csv' --html 'q:\out\summary.html'
    expect_exit_code "summary with --csv and --html" 2
    { cat "$SB/q/text.bin" && printf 'wrote the CSV file q:\\out\\summary.csv\r\nwrote the web page q:\\out\\summary.html\r\n'; } >"$SB/q/text-and-outputs.bin"
    cmp -s "$SB/q/out.bin" "$SB/q/text-and-outputs.bin" &&
        e2e_note "ok: the text is the same with the outputs, and then says what it wrote" ||
        e2e_fail "the text changed with --csv and --html: $(tail -2 "$SB/q/out.bin" | tr -d '\r' | paste -sd'|')"
    expect_equal "no passing file is left" "summary.csv summary.html" "$(ls "$SB/q/out" | tr '\n' ' ' | sed 's/ $//')"
    cp "$SB/q/out/summary.csv" "$E2E_ARTIFACTS/$SCENARIO.csv" && cp "$SB/q/out/summary.html" "$E2E_ARTIFACTS/$SCENARIO.html"
    local csv_problems
    if csv_problems=$(python3 - "$SB/q/out/summary.csv" "$torn_size" "$share" <<'PY'
import csv, io, json, sys
from datetime import datetime
data = open(sys.argv[1], "rb").read()
problems = []
if not data.startswith(b"\xef\xbb\xbf"):
    problems.append("no byte-order mark")
if data.count(b"\n") != data.count(b"\r\n"):
    problems.append("a line end is not CRLF")
rows = list(csv.DictReader(io.StringIO(data[3:].decode("utf-8"), newline="")))
shown = ["outcome", "report", "computer", "mode", "exit_code", "found", "removed", "failed", "kept",
         "safe_mode_advised", "stopped", "found_paths", "failed_paths", "failed_reasons", "not_walked", "earlier",
         "on_expect_list", "unreadable_because"]
expected = [
    ["report unreadable", "q:\\报告\\工程部-04.json", "", "", "", "", "", "", "", "", "", "", "", "", "",
     "no", "", f"torn: its JSON ends early, after {sys.argv[2]} bytes"],
    ["needs Safe Mode", "q:\\报告\\设计部-03.json", "DESIGN-03", "clean", "2", "2", "1", "1", "0", "yes", "no",
     "d:\\图纸\\acad.lsp|e:\\acad.fas", "d:\\图纸\\acad.lsp", "read-only", "", "no", "", ""],
    ["cleaned", "q:\\报告\\设计部-02.json", "DESIGN-02", "clean", "1", "1", "1", "0", "0", "no", "no",
     "d:\\图纸\\acad.lsp", "", "", "", "no", "", ""],
    ["nothing found", "q:\\报告\\前台-01.json", "FRONT-01", "clean", "0", "0", "0", "0", "0", "no", "no",
     "", "", "", "", "no", "", ""],
]
actual = [[row[name] for name in shown] for row in rows]
if actual != expected:
    problems.append(f"rows {actual}")
# The times, the count and the audit's counts are the reports' own.
for row in rows[1:]:
    report = json.load(open(sys.argv[3] + "/" + row["report"].split("\\")[-1], encoding="utf-8"))
    seconds = int((datetime.fromisoformat(report["ended"]) - datetime.fromisoformat(report["started"])).total_seconds())
    duration = f"{seconds // 3600}:{seconds // 60 % 60:02}:{seconds % 60:02}"
    if [row["started"], row["ended"], row["duration"], row["files_counted"]] != \
            [report["started"], report["ended"], duration, str(report["files_counted"])]:
        problems.append(f"the times or count of {row['report']}")
    audit = [str(len(report[key])) if key in report else "" for key in ("footholds", "risky_settings")]
    if [row["footholds"], row["risky_settings"]] != audit:
        problems.append(f"the audit's counts of {row['report']}")
print("; ".join(problems))
sys.exit(1 if problems else 0)
PY
    ); then
        e2e_note "ok: the CSV: a byte-order mark, CRLF, a header and a row per report naming its file and its paths"
    else
        e2e_fail "the CSV: $csv_problems"
    fi

    # The page in a real browser: its picture for a person, and the table it built.
    browser --screenshot="$E2E_ARTIFACTS/$SCENARIO.page.png" --window-size=1600,640 \
        "file://$SB/q/out/summary.html" >/dev/null || e2e_fail "chromium could not show the page: $(tail -3 "$SB/q/browser.txt")"
    [ -s "$E2E_ARTIFACTS/$SCENARIO.page.png" ] && e2e_note "ok: screenshot $SCENARIO.page.png" ||
        e2e_fail "no screenshot of the page"
    browser --dump-dom "file://$SB/q/out/summary.html" >"$SB/q/dom.html" || e2e_fail "chromium could not read the page"
    expect_equal "the table as the browser built it, a row per PC, worst first" \
        "report unreadable||工程部-04.json|torn: its JSON ends early, after $torn_size bytes
$(page_row "needs Safe Mode" "$r3" 'failed: d:\图纸\acad.lsp (read-only)removed: e:\acad.fas')
$(page_row cleaned "$r2" 'removed: d:\图纸\acad.lsp')
$(page_row "nothing found" "$r1" '')" "$(table_rows <"$SB/q/dom.html")"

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

# The reports of an office's PCs, written as newer scans write them (the times
# relative to now, in the offsets of the PCs' own clocks) into the share FOLDER
# and its history: an incomplete scan, one skipped while AutoCAD ran, a
# report-only scan with finds, a stale report, a PC not on the expect list, and
# an earlier report of one PC. Two contents recur: the office's acaddoc.lsp and
# the malware's acad.lsp.
write_office_reports() {
    python3 - "$1" <<'PY'
import json, os, sys
from datetime import datetime, timedelta, timezone
share = sys.argv[1]
now = datetime.now(timezone.utc).replace(microsecond=0)
office, malware = "c" * 64, "e" * 64
foothold = {"id": "run-dwgrun", "kind": "run-key",
            "place": "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\dwgrun",
            "evidence": "c:\\windows\\dwgrun.exe", "sha256": None,
            "advice": {"zh": "删除该值及其启动的文件。", "en": "Delete the value and the file it starts."}}
secureload = {"id": "secureload-0", "setting": "SECURELOAD", "value": 0, "profile": "<<Unnamed Profile>>",
              "advice": {"zh": "将 SECURELOAD 设为 1。", "en": "Set SECURELOAD to 1."}}

def target(path, outcome, sha256, reason=None):
    entry = {"path": path, "outcome": outcome, "quarantine_id": None, "size": 100, "sha256": sha256}
    if reason:
        entry.update({"reason": reason, "error": 32})
    return entry

def report(computer, ago, seconds, offset_hours, exit_code, files, counted, mode="clean", history=False, **more):
    offset = timezone(timedelta(hours=offset_hours))
    started = now - ago
    counts = {key: sum(1 for f in files if f["outcome"] == key) for key in ("removed", "failed", "reported", "kept")}
    counts = {"found": counts["removed"] + counts["failed"] + counts["reported"], **counts}
    r = {"program": "cadclean-cli", "version": "1.0.0.0", "computer": computer,
         "started": started.astimezone(offset).isoformat(),
         "ended": (started + timedelta(seconds=seconds)).astimezone(offset).isoformat(),
         "mode": mode, "paths": None, "quarantine": mode == "clean", "quarantine_folder": None,
         "cad_policy": "end", "processes": [], "files": files, "files_counted": counted, "counts": counts,
         "not_walked": [], "unlisted_folders": {"count": 0, "first": []},
         "safe_mode_advised": counts["failed"] > 0, "stopped": False, "exit_code": exit_code}
    r.update(more)
    name = computer + (started.strftime("-%Y%m%d-%H%M%SZ") if history else "") + ".json"
    folder = os.path.join(share, "history") if history else share
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
        json.dump(r, out, ensure_ascii=False, indent=2)

hour, day = timedelta(hours=1), timedelta(days=1)
report("DESIGN-01", 2 * hour, 90, -5, 4, [target("d:\\cad\\acaddoc.lsp", "removed", office)], 52311,
       not_walked=[{"path": "e:\\", "reason": "gone"}],
       unlisted_folders={"count": 3, "first": [{"path": "c:\\x", "reason": "access-denied"}]},
       footholds=[foothold], risky_settings=[])
report("DESIGN-02", 3 * hour, 2, 8, 5, [], 0, cad_policy="skip")
report("DESIGN-03", hour, 75, 8, 1, [target("d:\\cad\\acaddoc.lsp", "reported", office),
                                     target("d:\\图纸\\acad.lsp", "reported", malware)], 48000,
       mode="report-only", footholds=[foothold], risky_settings=[secureload])
report("DESIGN-04", 40 * day + hour, 60, 8, 1, [target("c:\\acad.lsp", "removed", malware)], 30000)
report("FRONT-09", hour / 2, 45, 8, 0, [target("c:\\cad\\acaddoc.lsp", "kept", office)], 12000)
report("DESIGN-03", 10 * day, 80, 8, 2, [target("d:\\图纸\\acad.lsp", "failed", malware, "in-use")], 47000,
       history=True)
PY
}

# An office's report share read against the list of its PCs: `summary --expect`
# with a PC that never reported and one whose report is stale, the new
# outcomes, the history, and the files and findings grouped across PCs.
scenario_cli_summary_fleet() {
    local share=$SB/q/报告 office=cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
    local malware=eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee
    write_office_reports "$share" || e2e_abort "cannot write the reports"
    # As `Get-ADComputer -Filter * | Select -Expand Name > pcs.txt` writes it in
    # Windows PowerShell 5: UTF-16 LE with a byte-order mark, CRLF; some names as
    # other tools spell them.
    printf '\xff\xfe' >"$SB/q/pcs.txt"
    printf 'DESIGN-01\r\ndesign-02$\r\nDESIGN-03.corp.example.com\r\nDESIGN-04\r\nDESIGN-05\r\n' |
        iconv -f UTF-8 -t UTF-16LE >>"$SB/q/pcs.txt" || e2e_abort "cannot write the expect list"
    local d1=$share/DESIGN-01.json d2=$share/DESIGN-02.json d3=$share/DESIGN-03.json d4=$share/DESIGN-04.json
    local f9=$share/FRONT-09.json

    mkdir -p "$SB/q/out" || e2e_abort "no output folder"
    cli summary 'q:\报告' --expect 'q:\pcs.txt' --stale 30 --html 'q:\out\office.html'
    expect_exit_code "summary --expect --stale 30, a PC missing and one stale" 2
    expect_summary_text expect <<EOF
outcome                   computer   started                    duration  exit  counted  found  removed  failed
never reported            DESIGN-05
$(summary_row 24 stale "$d4")
    report DESIGN-04.json; clean; ended $(report_field "$d4" ended); 40 days old, then: cleaned
    removed: c:\\acad.lsp
$(summary_row 24 "found, report only" "$d3")
    report DESIGN-03.json; report-only; ended $(report_field "$d3" ended); reported 2; footholds 1; risky settings 1
    reported: d:\\cad\\acaddoc.lsp
    reported: d:\\图纸\\acad.lsp
$(summary_row 24 incomplete "$d1")
    report DESIGN-01.json; clean; ended $(report_field "$d1" ended); footholds 1; risky settings 0; 3 folders unlisted
    removed: d:\\cad\\acaddoc.lsp
    not walked: e:\\ (gone)
$(summary_row 24 "skipped: AutoCAD running" "$d2")
    report DESIGN-02.json; clean; ended $(report_field "$d2" ended)
$(summary_row 24 "nothing found" "$f9")
    report FRONT-09.json; clean; ended $(report_field "$f9" ended); kept 1

totals of 6 PCs:
  report unreadable         0
  never reported            1
  stale                     1
  report unwritable         0
  keep-list unreadable      0
  stopped                   0
  needs Safe Mode           0
  found, report only        1
  incomplete                1
  skipped: AutoCAD running  1
  cleaned                   0
  nothing found             1

1 PC not on the expect list reported: FRONT-09
wrote the web page q:\\out\\office.html

EOF

    cp "$SB/q/out/office.html" "$E2E_ARTIFACTS/$SCENARIO.html"
    browser --screenshot="$E2E_ARTIFACTS/$SCENARIO.page.png" --window-size=1600,720 \
        "file://$SB/q/out/office.html" >/dev/null || e2e_fail "chromium could not show the page"
    browser --dump-dom "file://$SB/q/out/office.html" >"$SB/q/dom.html" || e2e_fail "chromium could not read the page"
    expect_equal "the page's rows: each PC's outcome and name, worst first" \
        "never reported|DESIGN-05
stale|DESIGN-04
found, report only|DESIGN-03
incomplete|DESIGN-01
skipped: AutoCAD running|DESIGN-02
nothing found|FRONT-09" "$(table_rows <"$SB/q/dom.html" | cut -d'|' -f1-2)"

    # Without the list: an incomplete scan outweighs a skipped one and the finds.
    cli summary 'q:\报告'
    expect_exit_code "summary without the list: incomplete (4) before skipped (5) and found (1)" 4
    # The history: DESIGN-03's earlier report is listed apart and counts for nothing.
    cli summary 'q:\报告' --history --expect 'q:\pcs.txt'
    expect_exit_code "summary --history --expect" 2
    local h3
    h3=$(ls "$share/history")
    expect_equal "the earlier report, under the PCs" \
        "earlier reports, not counted: 1 report
$(summary_row 24 "needs Safe Mode" "$share/history/$h3")
    report $h3; clean; ended $(report_field "$share/history/$h3" ended); Safe Mode advised
    failed: d:\\图纸\\acad.lsp (in-use)" \
        "$(iconv -f GBK -t UTF-8 <"$SB/q/out.bin" | tr -d '\r' | sed -n '/^earlier reports/,/^$/p' | sed '$d')"

    # Excel on a Chinese desktop saves code page 936.
    printf '设计部-06\r\nDESIGN-01\r\n' | iconv -f UTF-8 -t GBK >"$SB/q/pcs-gbk.txt"
    cli summary 'q:\报告' --expect 'q:\pcs-gbk.txt'
    expect_equal "a GBK list: its Chinese name never reported, the PCs not on it named" \
        "never reported            设计部-06|4 PCs not on the expect list reported: DESIGN-02, DESIGN-03, DESIGN-04, FRONT-09" \
        "$(iconv -f GBK -t UTF-8 <"$SB/q/out.bin" | tr -d '\r' | grep -E '^never reported|not on the expect list' | paste -sd'|')"

    cli summary 'q:\报告' --by-hash --csv 'q:\hashes.csv'
    expect_exit_code "summary --by-hash" 4
    expect_summary_text by-hash <<EOF
PCs  files  sha256                                                            names
  3      3  $office  acaddoc.lsp
    removed 1, reported 1, kept 1; on DESIGN-01, DESIGN-03, FRONT-09; e.g. d:\\cad\\acaddoc.lsp
  2      2  $malware  acad.lsp
    removed 1, reported 1; on DESIGN-03, DESIGN-04; e.g. d:\\图纸\\acad.lsp

5 reports of 5 PCs: 5 files of 2 contents
wrote the CSV file q:\\hashes.csv

EOF
    expect_equal "the CSV of --by-hash" \
        "sha256,pcs,files,removed,failed,reported,kept,other,names,sample_path,sample_computer,computers
$office,3,3,1,0,1,1,0,acaddoc.lsp,d:\\cad\\acaddoc.lsp,DESIGN-03,DESIGN-01|DESIGN-03|FRONT-09
$malware,2,2,1,0,1,0,0,acad.lsp,d:\\图纸\\acad.lsp,DESIGN-03,DESIGN-03|DESIGN-04" \
        "$(sed '1s/^\xef\xbb\xbf//' "$SB/q/hashes.csv" | tr -d '\r')"
    cli summary 'q:\报告' --by-hash --history
    expect_equal "--by-hash --history counts the earlier report's file too" \
        "  2      3  $malware  acad.lsp|    removed 1, failed 1, reported 1; on DESIGN-03, DESIGN-04; e.g. d:\\图纸\\acad.lsp" \
        "$(iconv -f GBK -t UTF-8 <"$SB/q/out.bin" | tr -d '\r' | grep -A1 "$malware" | paste -sd'|')"

    cli summary 'q:\报告' --by-finding
    expect_exit_code "summary --by-finding" 4
    expect_summary_text by-finding <<EOF
PCs  kind           id
  2  run-key        run-dwgrun
    on DESIGN-01, DESIGN-03; e.g. HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\dwgrun
    advice: Delete the value and the file it starts.
  1  risky setting  secureload-0
    on DESIGN-03; e.g. SECURELOAD = 0 (<<Unnamed Profile>>)
    advice: Set SECURELOAD to 1.

5 reports of 5 PCs: 2 findings
3 PCs' reports leave the audit out: DESIGN-02, DESIGN-04, FRONT-09

EOF

    # Refusals: a list that is not there, an output on the list, a line that
    # names no computer. Nothing is printed or written, the list is left whole.
    local list_before
    list_before=$(sha256sum <"$SB/q/pcs.txt")
    cli summary 'q:\报告' --expect 'q:\nope.txt'
    expect_exit_code "a list that is not there" 64
    expect_equal "it is named on standard error, and nothing is printed" \
        "cadclean-cli: cannot read the list of expected PCs q:\\nope.txt|0" \
        "$(cli_errors | tr -d '\r' | head -1 | cut -d: -f1-3)|$(wc -c <"$SB/q/out.bin")"
    cli summary 'q:\报告' --expect 'q:\pcs.txt' --csv 'Q:\PCS.TXT'
    expect_exit_code "a CSV file that is the list" 64
    expect_equal "it is refused as the list" \
        "cadclean-cli: refused the CSV file Q:\\PCS.TXT: it is the list of expected PCs too" "$(cli_errors | tr -d '\r' | head -1)"
    expect_equal "the list is as it was" "$list_before" "$(sha256sum <"$SB/q/pcs.txt")"
    printf 'DESIGN-01\nDESIGN 02\n' >"$SB/q/bad.txt"
    cli summary 'q:\报告' --expect 'q:\bad.txt'
    expect_exit_code "a list with a line that names no computer" 64
    expect_equal "the line is named" \
        "cadclean-cli: the list of expected PCs q:\\bad.txt: line 2 holds no computer name: DESIGN 02" \
        "$(cli_errors | tr -d '\r' | head -1)"
}

# Folders a scan meets and cannot read are never passed as clean: a name ending
# in a dot (Windows strips it from the walk's path), a Korean name (outside
# code page 936: the walk writes it with "?") and a path too long for the walk,
# each with a worm copy inside. The scan removes what it can reach, names each
# folder with its reason and exits 4; summary shows the PC as incomplete with
# the first of them. The copies inside are all still there.
scenario_cli_unread_folders() {
    local deep=$D/deep/$(printf 'a%.0s' {1..60})/$(printf 'b%.0s' {1..60})/$(printf 'c%.0s' {1..60})
    deep=$deep/$(printf 'd%.0s' {1..60})/$(printf 'e%.0s' {1..60})
    put "$D/cad/ok/acad.lsp" "$D/cad/proj./acad.lsp" "$D/cad/con./acad.lsp" "$D/cad/한글/acad.lsp" "$deep/acad.lsp"
    unshare --uts true 2>/dev/null || e2e_abort "unshare --uts is refused: the scenario needs root"
    scan_on_computer DESIGN-09 'd:\' --json 'q:\unread.json'
    expect_exit_code "a scan that could not read three kinds of folder" 4
    local report=$SB/q/unread.json
    expect_equal "the report's exit code" 4 "$(report_field "$report" exit_code)"
    expect_equal "the reached copy was removed" "removed" "$(file_fields "$report" 'd:\cad\ok\acad.lsp' outcome)"
    expect_equal "nothing is passed off as refused by an access list" 0 \
        "$(json_get "$report" 'r["unlisted_folders"]["count"]')"
    expect_equal "nothing is passed off as not walked" "[]" "$(json_get "$report" 'r["not_walked"]')"
    local named
    named=$(json_get "$report" '"\n".join(f["path"] + " | " + f["reason"].split(":")[0] for f in r["unread_folders"]["first"])')
    local long_path='d:\deep\'"$(printf 'a%.0s' {1..60})\\$(printf 'b%.0s' {1..60})\\$(printf 'c%.0s' {1..60})"
    long_path+="\\$(printf 'd%.0s' {1..60})\\$(printf 'e%.0s' {1..60})\\"
    local reason_dot="its name ends in a dot or a space, which Windows strips from the walk's paths"
    local reason_code="its name holds characters outside the system's code page"
    expect_equal "each unread folder named with its reason" \
        "$(printf '%s\n' "d:\\cad\\con.\\ | $reason_dot" "d:\\cad\\proj.\\ | $reason_dot" \
            "d:\\cad\\??\\ | $reason_code" "$long_path | $(json_get "$report" \
            '[f["reason"] for f in r["unread_folders"]["first"] if f["path"].startswith("d:\\deep")][0].split(":")[0]')" |
            sort)" "$(sort <<<"$named")"
    expect_equal "the count of unread folders" 4 "$(json_get "$report" 'r["unread_folders"]["count"]')"
    expect_equal "the copies in the unread folders are all still there" 4 \
        "$(find "$D/cad" "$D/deep" -name acad.lsp | wc -l)"

    cli summary 'q:\unread.json'
    expect_exit_code "summary of the unread PC" 4
    local first_three
    first_three=$(json_get "$report" \
        '"\n".join("    not read: " + f["path"] + " (" + f["reason"] + ")" for f in r["unread_folders"]["first"][:3])')
    expect_equal "summary shows the PC incomplete, the first three folders not read and how many more" \
        "$(printf '%s\n' "incomplete DESIGN-09" "    removed: d:\\cad\\ok\\acad.lsp" "$first_three" "    and 1 more not read")" \
        "$(iconv -f GBK -t UTF-8 <"$SB/q/out.bin" | tr -d '\r' |
            sed -E -n 's/^(incomplete) +(DESIGN-09) .*/\1 \2/p; /^    (removed|not read|and [0-9]+ more not read)/p')"
}
