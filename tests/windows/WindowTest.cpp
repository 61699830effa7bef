// The Windows program's windows as the system sees them, inside the running
// message loop: the main window that carries the task-bar button, the help
// window, and the forms scaled to the screen's resolution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Forms.h"
#include "Scaling.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Win32.h"

#include <shellapi.h>
#include <shlobj.h>

namespace {

std::wstring Text(HWND window) {
    std::wstring text(256, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

struct Search {
    std::wstring Title;
    HWND Found = nullptr;
};

BOOL CALLBACK Match(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    if (Text(window) != search->Title) return TRUE;
    search->Found = window;
    return FALSE;
}

HWND ThreadWindow(const std::wstring& title) {
    Search search{title};
    ::EnumThreadWindows(::GetCurrentThreadId(), &Match, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

HWND ChildOfClass(HWND parent, const std::wstring& className) {
    for (HWND child : Children(parent)) {
        if (ClassOf(child) == className) return child;
    }
    return nullptr;
}

int ScreenPixelsPerInch() {
    HDC screen = ::GetDC(nullptr);
    const int ppi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return ppi;
}

// The main window's caption carries the project's version.
constexpr const wchar_t* kMainCaption = L"VORN WAV file converter v" VORN_VERSION;

void (*pendingCheck)() = nullptr;

void CALLBACK RunCheck(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    pendingCheck();
    if (HWND main = ThreadWindow(kMainCaption)) ::PostMessageW(main, WM_CLOSE, 0, 0);
}

// Runs the program's start-up and message loop; `check` runs from inside
// the loop, once the main window is shown, and the main window is closed
// after it.
void RunProgram(void (*check)()) {
    tk::TApplication application;
    application.Initialize();
    application.SetTitle("VORN WAV file converter");
    application.CreateForm(Form1);
    application.CreateForm(Form2);
    pendingCheck = check;
    ::SetTimer(nullptr, 0, 100, &RunCheck);
    application.Run();
}

BOOL CALLBACK CollectShown(HWND window, LPARAM context) {
    if (::IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
    return TRUE;
}

// The task bar shows a button for a visible window that has no owner and is
// no tool window: the main window is the program's one such window, and the
// only one it shows at start.
TEST(TaskBar, TheMainWindowCarriesTheOnlyButton) {
    RunProgram([] {
        HWND main = ThreadWindow(kMainCaption);
        ASSERT_NE(main, nullptr);
        std::vector<HWND> shown;
        ::EnumThreadWindows(::GetCurrentThreadId(), &CollectShown, reinterpret_cast<LPARAM>(&shown));
        EXPECT_EQ(shown, std::vector<HWND>{main}) << "another window is shown beside the main window";
        EXPECT_EQ(::GetWindow(main, GW_OWNER), nullptr);
        EXPECT_EQ(::GetWindowLongW(main, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
        // The help window stays above the main window, without a button.
        HWND help = ThreadWindow(L"Help");
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(::GetWindow(help, GW_OWNER), main);
        // Minimised, the main window takes the help window with it.
        ::ShowWindow(help, SW_SHOWNOACTIVATE);
        ::SendMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        EXPECT_TRUE(::IsIconic(main));
        EXPECT_FALSE(::IsWindowVisible(help)) << "an owner's minimising hides what it owns";
        ::ShowWindow(main, SW_RESTORE);
        EXPECT_FALSE(::IsIconic(main));
        ::ShowWindow(help, SW_HIDE);
    });
}

// Help keeps its size unless maximised; maximised, its text fills it.
TEST(HelpWindow, MaximisedItsTextFillsIt) {
    RunProgram([] {
        HWND help = ThreadWindow(L"Help");
        ASSERT_NE(help, nullptr);
        HWND memo = ChildOfClass(help, L"Edit");
        ASSERT_NE(memo, nullptr);
        RECT normal{};
        ::GetWindowRect(help, &normal);
        // Its border edges are no handles to drag.
        const int middleY = (normal.top + normal.bottom) / 2;
        ::ShowWindow(help, SW_SHOWNOACTIVATE);
        EXPECT_EQ(::SendMessageW(help, WM_NCHITTEST, 0, MAKELPARAM(normal.right - 1, middleY)), HTBORDER);
        ::ShowWindow(help, SW_SHOWMAXIMIZED);
        EXPECT_TRUE(::IsZoomed(help));
        RECT client{}, text{};
        ::GetClientRect(help, &client);
        ::GetClientRect(memo, &text);
        ::MapWindowPoints(memo, help, reinterpret_cast<POINT*>(&text), 2);
        EXPECT_GT(client.right - client.left, normal.right - normal.left) << "help did not grow when maximised";
        // The memo's outer edge (its sunken frame) meets the client area's.
        RECT outer{};
        ::GetWindowRect(memo, &outer);
        ::MapWindowPoints(nullptr, help, reinterpret_cast<POINT*>(&outer), 2);
        EXPECT_EQ((std::vector<LONG>{outer.left, outer.top, outer.right, outer.bottom}),
                  (std::vector<LONG>{client.left, client.top, client.right, client.bottom}));
        ::ShowWindow(help, SW_RESTORE);
        ::ShowWindow(help, SW_HIDE);
    });
}

// The log keeps the line added last whole in view, where the caret then
// stands, and the wheel scrolls back through the lines.
TEST(Log, KeepsItsLastLineInViewAndScrollsByTheWheel) {
    RunProgram([] {
        HWND main = ThreadWindow(kMainCaption);
        ASSERT_NE(main, nullptr);
        HWND memo = ChildOfClass(main, L"Edit");
        ASSERT_NE(memo, nullptr);
        for (int line = 1; line <= 30; ++line) Form1->Memo1->Lines().Add("Line " + std::to_string(line));
        const auto lastLineWhole = [memo] {
            const auto end = static_cast<WPARAM>(::GetWindowTextLengthW(memo) - 1);
            const LRESULT at = ::SendMessageW(memo, EM_POSFROMCHAR, end, 0);
            TEXTMETRICW metrics{};
            HDC dc = ::GetDC(memo);
            HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(memo, WM_GETFONT, 0, 0)));
            ::GetTextMetricsW(dc, &metrics);
            ::SelectObject(dc, old);
            ::ReleaseDC(memo, dc);
            RECT client{};
            ::GetClientRect(memo, &client);
            const int y = static_cast<short>(HIWORD(at));
            return at != -1 && y >= 0 && y + metrics.tmHeight <= client.bottom;
        };
        EXPECT_TRUE(lastLineWhole());
        DWORD start = 0, end = 0;
        ::SendMessageW(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(end, static_cast<DWORD>(::GetWindowTextLengthW(memo))) << "the caret is not after the last line";
        const LRESULT top = ::SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0);
        EXPECT_GT(top, 0);
        RECT r{};
        ::GetWindowRect(memo, &r);
        ::SendMessageW(memo, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(r.left + 10, r.top + 10));
        EXPECT_LT(::SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0), top) << "the wheel did not scroll";
    });
}

bool helpTimedOut = false;

void CALLBACK CloseHelpLate(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    helpTimedOut = true;
    if (HWND help = ThreadWindow(L"Help")) ::PostMessageW(help, WM_CLOSE, 0, 0);
}

// Escape in the help window's text closes it, as it closes a dialog.
TEST(HelpWindow, EscapeClosesIt) {
    RunProgram([] {
        HWND help = ThreadWindow(L"Help");
        ASSERT_NE(help, nullptr);
        HWND memo = ChildOfClass(help, L"Edit");
        ASSERT_NE(memo, nullptr);
        ::PostMessageW(memo, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        helpTimedOut = false;
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 10000, &CloseHelpLate);
        Form1->Help1Click(nullptr);
        ::KillTimer(nullptr, timer);
        EXPECT_FALSE(helpTimedOut) << "Escape did not close help";
        EXPECT_FALSE(::IsWindowVisible(help));
    });
}

// The colour pixels of an icon, as the system keeps them.
std::vector<unsigned char> IconPixels(HICON icon) {
    ICONINFO info{};
    if (icon == nullptr || !::GetIconInfo(icon, &info)) return {};
    BITMAP bitmap{};
    ::GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    std::vector<unsigned char> bits(static_cast<std::size_t>(bitmap.bmWidthBytes) *
                                    static_cast<std::size_t>(bitmap.bmHeight));
    ::GetBitmapBits(info.hbmColor, static_cast<LONG>(bits.size()), bits.data());
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    return bits;
}

// Title bars and the task bar show the small icon: at 16 x 16 pixels a
// picture of its own, not the 32 x 32 one shrunk.
TEST(Icons, TheSmallIconIsAPictureOfItsOwn) {
    RunProgram([] {
        if (::GetSystemMetrics(SM_CXSMICON) != 16) GTEST_SKIP() << "small icons are not 16 x 16 here";
        HWND main = ThreadWindow(kMainCaption);
        ASSERT_NE(main, nullptr);
        const auto load = [](const wchar_t* name) {
            return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), name, IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
        };
        const auto small = IconPixels(reinterpret_cast<HICON>(::GetClassLongPtrW(main, GCLP_HICONSM)));
        ASSERT_FALSE(small.empty());
        EXPECT_EQ(small, IconPixels(load(L"SMALLICON")));
        EXPECT_NE(small, IconPixels(load(L"MAINICON")));
    });
}

// Clicks and keys that wait in the queue when a command ends were given
// while it ran: they are dropped, whatever else waits is kept.
TEST(Commands, InputGivenWhileACommandRunsIsDropped) {
    RunProgram([] {
        HWND main = ThreadWindow(kMainCaption);
        ASSERT_NE(main, nullptr);
        // A close box clicked meanwhile, too: the window manager's request
        // to close comes as a system command under Wine.
        const UINT input[] = {WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_NCLBUTTONDOWN,
                              WM_SYSCOMMAND, WM_CLOSE};
        tk::Application->Dispatch([&] {
            for (const UINT message : input) ::PostMessageW(main, message, 0, 0);
            ::PostMessageW(main, WM_APP, 0, 0);
        });
        MSG message;
        for (const UINT kind : input) EXPECT_FALSE(::PeekMessageW(&message, main, kind, kind, PM_NOREMOVE)) << kind;
        EXPECT_TRUE(::PeekMessageW(&message, main, WM_APP, WM_APP, PM_REMOVE));
    });
}

// Files dropped from Explorer: the first is taken as if chosen with
// "Select input WAV file", its non-ASCII name intact.
TEST(Commands, AFileDroppedOntoTheWindowIsTakenAsInput) {
    RunProgram([] {
        HWND main = ThreadWindow(kMainCaption);
        ASSERT_NE(main, nullptr);
        wchar_t folder[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, folder);
        const std::wstring first = std::wstring(folder) + L"vorn-drop-gr\u00FC\u00DFe.wav";
        const std::wstring second = std::wstring(folder) + L"vorn-drop-other.wav";
        // 16 kHz 16-bit mono, two samples: accepted without a notice.
        const unsigned char wav[] = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                     16, 0, 0, 0, 1, 0, 1, 0, 0x80, 0x3E, 0, 0, 0, 0x7D, 0, 0, 2, 0, 16, 0,
                                     'd', 'a', 't', 'a', 4, 0, 0, 0, 0, 1, 0, 0xFF};
        HANDLE file = ::CreateFileW(first.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ::WriteFile(file, wav, sizeof wav, &written, nullptr);
        ::CloseHandle(file);

        // What Explorer hands over: DROPFILES, then the wide names, each
        // ended by a NUL, and an empty one.
        const std::wstring names = first + L'\0' + second + L'\0' + L'\0';
        HGLOBAL drop = ::GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
        ASSERT_NE(drop, nullptr);
        auto* header = static_cast<DROPFILES*>(::GlobalLock(drop));
        header->pFiles = sizeof(DROPFILES);
        header->fWide = TRUE;
        std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
        ::GlobalUnlock(drop);
        ::SendMessageW(main, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);

        const std::vector<std::string> log = Form1->Memo1->Lines().Strings();
        EXPECT_NE(std::find(log.begin(), log.end(), "Input file opened successfully."), log.end());
        EXPECT_EQ(Form1->OpenDialog1->FileName, tk::win32::Narrow(first)) << "the Open dialog offers the file dropped";
        ::DeleteFileW(first.c_str());
    });
}

// Run once at 96 pixels per inch and once with the prefix set to more
// (tests/windows/run.sh): the same check holds at both.
TEST(Scaling, FormsFollowTheScreenResolution) {
    RunProgram([] {
        const int ppi = ScreenPixelsPerInch();
        std::printf("screen: %d pixels per inch\n", ppi);
        HWND main = ThreadWindow(kMainCaption);
        ASSERT_NE(main, nullptr);
        HWND memo = ChildOfClass(main, L"Edit");
        ASSERT_NE(memo, nullptr);
        RECT r{};
        ::GetWindowRect(memo, &r);
        EXPECT_EQ(r.right - r.left, tk::ScaleToScreen(537, ppi));
        EXPECT_EQ(r.bottom - r.top, tk::ScaleToScreen(169, ppi));
        LOGFONTW font{};
        ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(memo, WM_GETFONT, 0, 0)), sizeof font, &font);
        EXPECT_EQ(font.lfHeight, tk::ScaleToScreen(-11, ppi));
        if (ppi > 96) {
            ::GetClientRect(main, &r);
            EXPECT_EQ(r.right, tk::ScaleToScreen(541, ppi)) << "the client area is scaled, the frame is the system's";
        }
        HWND bar = ChildOfClass(main, PROGRESS_CLASSW);
        ASSERT_NE(bar, nullptr);
        ::GetWindowRect(bar, &r);
        EXPECT_EQ(r.bottom - r.top, tk::ScaleToScreen(17, ppi));
    });
}

}  // namespace
