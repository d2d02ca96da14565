// The transcript pieces a run writes, spelled out independently of the engine's
// own constants and in UTF-8, so that a test reads as the transcript it expects
// and compares against utf8(fake.log).
#pragma once

#include <string>

namespace expected {

inline std::string header(const std::string& startTime = u8"2024年7月5日14时28分52秒") {
    return u8"\r\n欢迎使用QuendaAutoCAD病毒清理程序...\r\n本次开始扫描时间为：" + startTime +
           u8"\r\n\r\n=====================================================\r\n";
}

constexpr char kNoProcesses[] = u8"AutoCAD不在运行状态...\r\n没有发现CAD病毒可疑进程...";

constexpr char kWalkOpening[] =
    u8"\r\n=====================================================\r\n正在进行全盘文件扫描...请稍后...\r\n";

inline std::string removedLine(const std::string& path) {
    return u8"\r\n病毒清除成功： " + path;
}

inline std::string failedLine(const std::string& path) {
    return u8"\r\n病毒清除失败： " + path;
}

inline std::string nothingFoundSummary(int seconds) {
    return u8"全部文件扫描完毕！没有发现任何病毒现象！耗时：" + std::to_string(seconds) + u8"秒";
}

inline std::string foundSummary(int removed, int failed, int seconds) {
    return u8"全部文件扫描完毕！发现病毒一共" + std::to_string(removed + failed) + u8"个，其中成功清除有：" +
           std::to_string(removed) + u8"个，清除失败有：" + std::to_string(failed) + u8"个！耗时：" +
           std::to_string(seconds) + u8"秒";
}

// The summary as the log carries it: its own line, with a line break after it.
inline std::string summaryLines(const std::string& summary) {
    return u8"\r\n" + summary + u8"\r\n";
}

constexpr char kSafeModeWarning[] = u8"病毒清理有失败的！请去安全模式上再一次执行清理！";
constexpr char kWarningLines[] = u8"\r\n病毒清理有失败的！请去安全模式上再一次执行清理！";
constexpr char kStopLines[] = u8"\r\n您手动终止了查杀，运行停止...";

inline std::string stopCaption(int seconds) {
    return u8"您手动停止了！！！耗时：" + std::to_string(seconds) + u8"秒";
}

}  // namespace expected
