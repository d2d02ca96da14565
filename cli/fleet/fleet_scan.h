// What a scan run for a whole office adds around the run: its settings file,
// mode = off, the once-per-start rule, the AutoCAD policy, and the report
// folder. The scan command calls it at a few fixed points and decides nothing
// of this itself.
#pragma once

#include <string>

#include "cli/fleet/settings.h"
#include "cli/paths/output_file.h"
#include "cli/reports/scan_report.h"

class FleetScan {
  public:
    FleetScan(const FleetArguments& arguments, bool reportOnly) : arguments_(arguments), reportOnly_(reportOnly) {}

    // Before anything is read or written: reads the settings file, answers
    // --print-setting, and stops a scan that mode = off, remove = yes or the
    // once-per-start rule say not to run (delivering the reports still
    // waiting on the PC). True, with the exit code, when the scan ends here.
    bool endsBeforeTheRun(int& exitCode);

    bool reportOnly() const { return plan_.reportOnly; }
    bool endsAutoCad() const { return plan_.cadPolicy == CadPolicy::end; }

    // Right before the run, with the log attached: under wait, waits for a
    // running AutoCAD to end (up to the minutes set, or until Ctrl+C); under
    // skip, or when it still runs, holds a clean-up back (never a scan that
    // only reports), with lines on the transcript and in the report. True when
    // the scan is held back and must not run.
    bool waitOrHoldBackForAutoCad(ScanReport& report);

    // Once the report is whole: leaves it in the report folder (or waiting on
    // the PC) and, for a scan asked to run once per start that completed,
    // records it. False when the report reached no place.
    bool afterTheReport(const ScanReport& report, const std::string& reportText, bool completed);

  private:
    bool readSettings(int& exitCode);
    bool scanIsDue();
    void recordCompletedScan();
    void printSetting() const;

    const FleetArguments& arguments_;
    bool reportOnly_;  // the command line's --report-only
    FleetSettings settings_;
    ScanPlan plan_;
    std::wstring reportFolder_;  // empty: none
};
