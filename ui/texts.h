// Every text the window shows, in one place. Literals are stored as code page 936
// bytes (the build compiles with -fexec-charset=GBK).
#pragma once

namespace uitexts {

constexpr char kWindowTitle[] = "QuendaAutoCAD杀毒软件";

// Initial captions of the controls.
constexpr char kCreditLine[] = "Quenda QQ：00000000";
constexpr char kScanButton[] = "扫描";
constexpr char kStopButton[] = "停止";
constexpr char kExitButton[] = "退出";
constexpr char kStatusWelcome[] = "欢迎使用Quenda软件.";
constexpr char kScannedCountStart[] = "扫描文件数：0个";
constexpr char kRemovedCountStart[] = "病毒清除成功：0个";
constexpr char kFailedCountStart[] = "病毒清除失败：0个";

// The home page the link shows and opens: a name under the reserved .example
// top-level domain, so the program points at nobody's real site. Short enough to
// fit the link's 136 pixels in 12-pixel 宋体.
constexpr char kHomePageAddress[] = "http://quenda.example/";

// The log pane's text until the first Scan clears it: 203 bytes, opening with a
// line break, every text line indented by one blank. The messenger number is a
// placeholder that no account can have.
constexpr char kAboutText[] =
    "\r\n"
    " 作者：Quenda（网名）    联系QQ：00000000\r\n"
    "\r\n"
    " 最后修改：2026年12月12日    于示例市\r\n"
    "\r\n"
    " 愿结交天下志同道合的朋友，欢迎交流！\r\n"
    "\r\n"
    " 有缘千里来相会，无缘对面不相逢。\r\n"
    "\r\n"
    " 命里有时终须有，命里无时莫强求！\r\n"
    "\r\n";

}  // namespace uitexts
