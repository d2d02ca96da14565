#include "ui/window_description.h"

#include "ui/texts.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr Colours kStatusColours{RGB(216, 216, 0), kBlack};

}  // namespace

const FrameDescription kMainFrame{
    uitexts::kWindowTitle,
    417,
    346,
    WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN,
    kBlack,
};

// clang-format off
// name, kind, left, top, width, height (client pixels), initial text, colours, tab stop, repaint
const std::array<ControlDescription, kControlCount> kControls{{
    {Control::标签5,       ControlKind::label,          8,   6, 136,  18, uitexts::kCreditLine,         Colours{RGB(236, 236, 236), kBlack},  false, RepaintPacing::everyChange},
    {Control::标签4,       ControlKind::label,        281,  60, 140,  18, uitexts::kFailedCountStart,   Colours{RGB(255, 0, 0), kBlack},      false, RepaintPacing::everyChange},
    {Control::标签3,       ControlKind::label,        145,  60, 135,  18, uitexts::kRemovedCountStart,  Colours{RGB(0, 255, 0), kBlack},      false, RepaintPacing::everyChange},
    {Control::标签2,       ControlKind::label,          8,  60, 136,  18, uitexts::kScannedCountStart,  kStatusColours,                       false, RepaintPacing::selfPaced},
    {Control::按钮3,       ControlKind::pushButton,   336,   8,  60,  25, uitexts::kExitButton,         std::nullopt,                         true, RepaintPacing::everyChange},
    {Control::编辑框1,     ControlKind::logPane,        9,  83, 383, 216, uitexts::kAboutText,          Colours{RGB(192, 192, 192), kBlack},  true, RepaintPacing::everyChange},
    {Control::标签1,       ControlKind::label,          8,  40, 392,  16, uitexts::kStatusWelcome,      kStatusColours,                       false, RepaintPacing::selfPaced},
    {Control::超级链接框1, ControlKind::hyperlink,      8,  21, 136,  16, uitexts::kHomePageAddress,    Colours{RGB(0, 255, 255), kBlack},    false, RepaintPacing::everyChange},
    {Control::按钮2,       ControlKind::pushButton,   272,   8,  60,  25, uitexts::kStopButton,         std::nullopt,                         true, RepaintPacing::everyChange},
    {Control::按钮1,       ControlKind::pushButton,   208,   8,  60,  25, uitexts::kScanButton,         std::nullopt,                         true, RepaintPacing::everyChange},
}};
// clang-format on

// The face is named in code page 936, as the system's Chinese font is known there.
const HyperlinkLook kHyperlinkLook{RGB(255, 0, 0), RGB(0, 0, 255), "宋体", -12, FW_NORMAL};

const std::array<SizeRule, 3> kSizeRules{{
    {Control::编辑框1, Dimension::width, 18},
    {Control::编辑框1, Dimension::height, 100},
    {Control::标签1, Dimension::width, 20},
}};

const ControlDescription& describe(Control control) {
    for (const ControlDescription& description : kControls) {
        if (description.name == control)
            return description;
    }
    return kControls.front();  // unreachable: the table names every control once
}
