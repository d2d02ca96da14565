// The window side on a window of the test's own: a main window holding the ten
// controls, labels of a class that counts its paints and erasures, a real EDIT
// control as the log pane and real buttons.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "ui/window_surface.h"

namespace {

constexpr char kMainClass[] = "PlatformTestMain";
constexpr char kLabelClass[] = "PlatformTestLabel";
constexpr int kClientWidth = 400;
constexpr int kClientHeight = 300;

int appMessages = 0;
int labelPaints = 0;
int labelErasures = 0;

LRESULT CALLBACK mainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP)
        ++appMessages;
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK labelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            ++labelErasures;
            return 1;
        case WM_PAINT: {
            ++labelPaints;
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            return 0;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void registerClasses() {
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSA windowClass = {};
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpfnWndProc = mainProcedure;
    windowClass.lpszClassName = kMainClass;
    RegisterClassA(&windowClass);
    windowClass.lpfnWndProc = labelProcedure;
    windowClass.lpszClassName = kLabelClass;
    RegisterClassA(&windowClass);
    registered = true;
}

struct TestControl {
    Control control;
    const char* windowClass;
    DWORD style;
    const char* text;
    int x, y, width, height;
};

constexpr DWORD kButtonStyle = BS_PUSHBUTTON | WS_TABSTOP;
const TestControl kControls[] = {
    {Control::标签1, kLabelClass, 0, "标签1", 10, 10, 300, 20},
    {Control::标签2, kLabelClass, 0, "已扫描文件：0个", 10, 30, 100, 20},
    {Control::标签3, kLabelClass, 0, "标签3", 10, 50, 100, 20},
    {Control::标签4, kLabelClass, 0, "标签4", 10, 70, 100, 20},
    {Control::标签5, kLabelClass, 0, "标签5", 10, 90, 100, 20},
    {Control::编辑框1, "EDIT", ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | ES_READONLY, "", 10, 120, 300,
     80},
    {Control::按钮1, "BUTTON", kButtonStyle, "扫描", 10, 210, 60, 24},
    {Control::按钮2, "BUTTON", kButtonStyle, "停止", 80, 210, 60, 24},
    {Control::按钮3, "BUTTON", kButtonStyle, "退出", 150, 210, 60, 24},
    {Control::超级链接框1, kLabelClass, 0, "链接", 10, 250, 100, 20},
};

void drainQueue() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message != WM_QUIT)
            DispatchMessageA(&message);
    }
}

RECT frameInParent(HWND window) {
    RECT frame;
    GetWindowRect(window, &frame);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&frame), 2);
    return frame;
}

class WindowSurfaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerClasses();
        RECT frame = {0, 0, kClientWidth, kClientHeight};
        AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
        main_ = CreateWindowA(kMainClass, "platform test", WS_OVERLAPPEDWINDOW, 0, 0, frame.right - frame.left,
                              frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(main_, nullptr) << "no window: is there a display?";
        bindMainWindow(main_);
        for (const TestControl& entry : kControls) {
            HWND child =
                CreateWindowA(entry.windowClass, entry.text, WS_CHILD | WS_VISIBLE | entry.style, entry.x, entry.y,
                              entry.width, entry.height, main_, nullptr, GetModuleHandleA(nullptr), nullptr);
            ASSERT_NE(child, nullptr);
            bindControl(entry.control, child);
        }
        drainQueue();
        appMessages = labelPaints = labelErasures = 0;
    }

    void TearDown() override {
        DestroyWindow(main_);
        drainQueue();
        bindMainWindow(nullptr);
        for (const TestControl& entry : kControls)
            bindControl(entry.control, nullptr);
    }

    // Shows the window without activating it and paints everything pending, so
    // that what a test marks afterwards is all that is marked.
    void showPainted() {
        ShowWindow(main_, SW_SHOWNOACTIVATE);
        RedrawWindow(main_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        drainQueue();
        labelPaints = labelErasures = 0;
    }

    static std::string logText() {
        HWND pane = controlWindow(Control::编辑框1);
        std::string text(static_cast<std::size_t>(GetWindowTextLengthA(pane)) + 1, '\0');
        text.resize(static_cast<std::size_t>(GetWindowTextA(pane, &text[0], static_cast<int>(text.size()))));
        return text;
    }

    HWND main_ = nullptr;
};

TEST_F(WindowSurfaceTest, LogIsAppendedAtTheEndWhereverTheCaretIsAndCannotBeUndone) {
    HWND pane = controlWindow(Control::编辑框1);
    SetWindowTextA(pane, "扫描：\r\n");
    // A selection in the middle of a double-byte text: appending must not
    // replace it.
    SendMessageA(pane, EM_SETSEL, 1, 2);
    appendLog("中文x");
    appendLog("\r\n");
    appendLog("");
    appendLog("end");
    EXPECT_EQ(logText(), "扫描：\r\n中文x\r\nend");
    EXPECT_FALSE(SendMessageA(pane, EM_CANUNDO, 0, 0));

    clearLog();
    EXPECT_EQ(logText(), "");
}

TEST_F(WindowSurfaceTest, AppendedEndIsInView) {
    HWND pane = controlWindow(Control::编辑框1);
    for (int line = 0; line < 40; ++line)
        appendLog("一行\r\n");
    SendMessageA(pane, EM_SETSEL, 0, 0);
    SendMessageA(pane, EM_SCROLLCARET, 0, 0);
    ASSERT_EQ(SendMessageA(pane, EM_GETFIRSTVISIBLELINE, 0, 0), 0);

    appendLog("最后");
    const LRESULT lastLine = SendMessageA(pane, EM_GETLINECOUNT, 0, 0) - 1;
    const LRESULT firstVisible = SendMessageA(pane, EM_GETFIRSTVISIBLELINE, 0, 0);
    EXPECT_GT(firstVisible, 0);
    EXPECT_LE(firstVisible, lastLine);
}

TEST_F(WindowSurfaceTest, CaptionIsKeptAndReadBack) {
    EXPECT_EQ(readCaption(Control::标签2), "已扫描文件：0个");
    setCaption(Control::标签2, "已扫描文件：12个");
    EXPECT_EQ(readCaption(Control::标签2), "已扫描文件：12个");

    const std::string longPath = "正在扫描文件：d:\\" + std::string(3000, 'a');
    setCaption(Control::标签1, longPath);
    EXPECT_EQ(readCaption(Control::标签1), longPath);
    setCaption(Control::标签1, "");
    EXPECT_EQ(readCaption(Control::标签1), "");
}

TEST_F(WindowSurfaceTest, CaptionChangeMarksTheWholeLabelWithoutErasing) {
    showPainted();
    HWND label = controlWindow(Control::标签3);
    setCaption(Control::标签3, "病毒清除成功：1个");
    RECT marked = {};
    ASSERT_TRUE(GetUpdateRect(label, &marked, FALSE));
    RECT client;
    GetClientRect(label, &client);
    EXPECT_TRUE(EqualRect(&marked, &client));
    EXPECT_EQ(labelPaints, 0);

    refreshControl(Control::标签3);
    EXPECT_EQ(labelPaints, 1);
    EXPECT_FALSE(GetUpdateRect(label, nullptr, FALSE));
    refreshControl(Control::标签3);
    EXPECT_EQ(labelPaints, 1) << "nothing was marked any more";

    setCaption(Control::标签1, "正在扫描文件：d:\\a.txt");
    pumpEvents();
    EXPECT_EQ(labelPaints, 2);
    EXPECT_FALSE(GetUpdateRect(controlWindow(Control::标签1), nullptr, FALSE));
    EXPECT_EQ(labelErasures, 0);
}

TEST_F(WindowSurfaceTest, SelfPacedLabelIsLeftToMarkItself) {
    showPainted();
    HWND label = controlWindow(Control::标签2);
    bindControl(Control::标签2, label, RepaintPacing::selfPaced);
    setCaption(Control::标签2, "扫描文件数：5个");
    EXPECT_EQ(readCaption(Control::标签2), "扫描文件数：5个");
    EXPECT_FALSE(GetUpdateRect(label, nullptr, FALSE));
    bindControl(Control::标签2, label);
    setCaption(Control::标签2, "扫描文件数：6个");
    EXPECT_TRUE(GetUpdateRect(label, nullptr, FALSE));
}

TEST_F(WindowSurfaceTest, PumpDispatchesWhatWaitsAndLeavesQuitQueued) {
    pumpEvents();  // an empty queue: returns without waiting

    PostMessageA(main_, WM_APP, 0, 0);
    PostMessageA(main_, WM_APP, 0, 0);
    PostQuitMessage(7);
    pumpEvents();
    EXPECT_EQ(appMessages, 2);
    pumpEvents();

    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

// The window program paces its looks at the queue during a scan; nothing that
// waits is lost, it is dispatched by the first pump after the interval.
TEST_F(WindowSurfaceTest, PacedPumpLeavesWhatWaitsForItsNextLook) {
    struct Unpaced {
        ~Unpaced() { paceQueueLooks(0); }
    } unpacedAfterwards;

    paceQueueLooks(10 * 1000 * 1000);
    pumpEvents();
    PostMessageA(main_, WM_APP, 0, 0);
    pumpEvents();
    EXPECT_EQ(appMessages, 0) << "looked again within the interval";

    paceQueueLooks(1000);
    Sleep(5);
    PostQuitMessage(3);
    pumpEvents();
    EXPECT_EQ(appMessages, 1);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(WindowSurfaceTest, TabMovesTheFocusToTheNextTabStop) {
    showPainted();
    SetFocus(controlWindow(Control::按钮1));
    ASSERT_EQ(GetFocus(), controlWindow(Control::按钮1));
    MSG tab = {};
    tab.hwnd = controlWindow(Control::按钮1);
    tab.message = WM_KEYDOWN;
    tab.wParam = VK_TAB;
    handleMessage(tab);
    EXPECT_EQ(GetFocus(), controlWindow(Control::按钮2));

    MSG app = {};
    app.hwnd = main_;
    app.message = WM_APP;
    handleMessage(app);
    EXPECT_EQ(appMessages, 1);
}

TEST_F(WindowSurfaceTest, ControlSizeIsClampedAndKeepsPositionAndTheOtherDimension) {
    struct Case {
        Dimension dimension;
        int value;
        int expectedWidth;
        int expectedHeight;
    };
    // 标签2 starts at (10, 30), 100 x 20.
    const Case cases[] = {
        {Dimension::width, -5, 0, 20},          {Dimension::width, 150, 150, 20},
        {Dimension::height, 40000, 150, 32627}, {Dimension::height, 32627, 150, 32627},
        {Dimension::height, 0, 150, 0},
    };
    HWND label = controlWindow(Control::标签2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        setControlSize(Control::标签2, c.dimension, c.value);
        const RECT frame = frameInParent(label);
        EXPECT_EQ(frame.left, 10);
        EXPECT_EQ(frame.top, 30);
        EXPECT_EQ(frame.right - frame.left, c.expectedWidth);
        EXPECT_EQ(frame.bottom - frame.top, c.expectedHeight);
    }
}

TEST_F(WindowSurfaceTest, ClientSizeIsTheMainWindowsClientArea) {
    const ClientSize size = clientSize();
    EXPECT_EQ(size.width, kClientWidth);
    EXPECT_EQ(size.height, kClientHeight);
}

// What a watcher thread saw of the box while the test's thread was inside it.
struct BoxSighting {
    HWND owner = nullptr;
    std::string expectedText;
    bool found = false;
    bool ownerEnabledMeanwhile = true;
    bool textShown = false;
};

BOOL CALLBACK lookForText(HWND child, LPARAM data) {
    auto* sighting = reinterpret_cast<BoxSighting*>(data);
    char text[256] = {};
    GetWindowTextA(child, text, sizeof(text));
    if (sighting->expectedText == text)
        sighting->textShown = true;
    return TRUE;
}

DWORD WINAPI watchForBox(void* data) {
    auto* sighting = static_cast<BoxSighting*>(data);
    for (int attempt = 0; attempt < 500; ++attempt) {
        HWND box = FindWindowA(nullptr, "信息：");
        if (box) {
            sighting->found = true;
            sighting->ownerEnabledMeanwhile = IsWindowEnabled(sighting->owner) != 0;
            EnumChildWindows(box, lookForText, reinterpret_cast<LPARAM>(sighting));
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            return 0;
        }
        Sleep(20);
    }
    return 1;
}

TEST_F(WindowSurfaceTest, MessageBoxIsTaskModalAndCaptioned) {
    ShowWindow(main_, SW_SHOWNOACTIVATE);
    BoxSighting sighting;
    sighting.owner = main_;
    sighting.expectedText = "请在安全模式下再次运行本程序！";
    HANDLE watcher = CreateThread(nullptr, 0, watchForBox, &sighting, 0, nullptr);
    ASSERT_NE(watcher, nullptr);
    showMessageBox(sighting.expectedText, MB_OK | MB_ICONWARNING);
    WaitForSingleObject(watcher, INFINITE);
    CloseHandle(watcher);

    EXPECT_TRUE(sighting.found);
    EXPECT_TRUE(sighting.textShown);
    EXPECT_FALSE(sighting.ownerEnabledMeanwhile) << "the thread's windows stay usable: not task-modal";
    EXPECT_TRUE(IsWindowEnabled(main_));
}

}  // namespace
