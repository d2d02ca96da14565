// Every text the engine shows, in one place. Literals are stored as code page 936
// bytes; every "..." is three ASCII full stops, all other punctuation full-width.
#pragma once

#include <cstdint>

namespace texts {

constexpr char kLineBreak[] = "\r\n";
constexpr char kSeparator[] = "=====================================================";  // 53 signs

// Run header.
constexpr char kWelcome[] = "欢迎使用QuendaAutoCAD病毒清理程序...";
constexpr char kStartTimePrefix[] = "本次开始扫描时间为：";

// Process sweep.
constexpr char kAcadFound[] = "您还有AutoCAD在运行...程序将自动帮您退出...";
constexpr char kAcadTerminated[] = "终止CAD进程成功...";
constexpr char kAcadTerminationFailed[] = "终止CAD进程失败...请您在安全模式上杀毒...";
constexpr char kAcadNotRunning[] = "AutoCAD不在运行状态...";
constexpr char kVirusFound[] = "发现一个CAD病毒在运行状态...";
constexpr char kVirusTerminated[] = "成功终止病毒运行...";
constexpr char kVirusTerminationFailed[] = "病毒进程终止失败...请您在安全模式上杀毒...";
constexpr char kVirusNotRunning[] = "没有发现CAD病毒可疑进程...";

// Directory walk.
constexpr char kWalkStarting[] = "正在进行全盘文件扫描...请稍后...";
constexpr char kScanningFilePrefix[] = "正在查杀文件： ";
constexpr char kScannedCountPrefix[] = "扫描文件数：";

// Removal: the log prefixes end in a blank, the caption prefixes do not.
constexpr char kRemovedLogPrefix[] = "病毒清除成功： ";
constexpr char kFailedLogPrefix[] = "病毒清除失败： ";
constexpr char kRemovedCountPrefix[] = "病毒清除成功：";
constexpr char kFailedCountPrefix[] = "病毒清除失败：";
constexpr char kCountSuffix[] = "个";

// Summary and Stop.
constexpr char kSummaryFoundPrefix[] = "全部文件扫描完毕！发现病毒一共";
constexpr char kSummaryRemovedPart[] = "个，其中成功清除有：";
constexpr char kSummaryFailedPart[] = "个，清除失败有：";
constexpr char kSummaryFoundTimePart[] = "个！耗时：";
constexpr char kSummaryNothingFound[] = "全部文件扫描完毕！没有发现任何病毒现象！耗时：";
constexpr char kSecondsSuffix[] = "秒";
constexpr char kSafeModeWarning[] = "病毒清理有失败的！请去安全模式上再一次执行清理！";
constexpr char kManualStopLog[] = "您手动终止了查杀，运行停止...";
constexpr char kManualStopCaptionPrefix[] = "您手动停止了！！！耗时：";

// A run that only reports: it changes nothing and says what a clean-up would do.
constexpr char kReportOnlyNotice[] = "本次仅报告：不结束任何进程，不删除任何文件...";
constexpr char kAcadFoundReportOnly[] = "您还有AutoCAD在运行...";
constexpr char kAcadLeftRunning[] = "仅报告，未退出AutoCAD...";
constexpr char kVirusLeftRunning[] = "仅报告，未终止病毒进程...";
constexpr char kReportedLogPrefix[] = "发现病毒文件： ";
constexpr char kReportSummaryFoundPrefix[] = "全部文件扫描完毕！发现病毒文件一共";
constexpr char kReportSummaryFoundTimePart[] = "个，本次仅报告，未做清除！耗时：";
constexpr char kReportSummaryNothingFound[] = "全部文件扫描完毕！没有发现病毒文件！耗时：";

// A clean-up told not to end AutoCAD: the sweep names it and leaves it running,
// and a program may hold the run back while it runs.
constexpr char kAcadLeftRunningBySetting[] = "按管理员的设置，未退出AutoCAD...";
constexpr char kAcadRunningWaiting[] = "您还有AutoCAD在运行...按管理员的设置，等待AutoCAD退出后再扫描...";
constexpr char kAcadRunningScanSkipped[] = "您还有AutoCAD在运行...按管理员的设置，本次不扫描，以后再扫描...";

// A target file whose content a keep-list names: left in place, in either mode.
constexpr char kKeptLogPrefix[] = "按保留清单保留： ";

// The Safe Mode warning box: one OK button and the warning icon
// (MB_OK | MB_ICONWARNING). The box must show, so it takes a valid button set.
constexpr std::uint32_t kSafeModeWarningStyle = 0x30;

}  // namespace texts
