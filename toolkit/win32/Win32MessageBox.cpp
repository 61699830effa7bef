#include "Win32MessageBox.h"

namespace tk::win32 {

namespace {

// The width a title bar needs for the caption: its text in the caption
// font, the window icon, the close button and the frame.
int CaptionWidth(HWND box, const std::wstring& caption) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return 0;
    HFONT font = ::CreateFontIndirectW(&metrics.lfCaptionFont);
    HDC dc = ::GetDC(box);
    HGDIOBJ previous = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    ::SelectObject(dc, previous);
    ::ReleaseDC(box, dc);
    ::DeleteObject(font);
    const int frame = 2 * (::GetSystemMetrics(SM_CXFRAME) + ::GetSystemMetrics(SM_CXPADDEDBORDER));
    return size.cx + ::GetSystemMetrics(SM_CXSMICON) + 2 * ::GetSystemMetrics(SM_CXSIZE) + frame + 16;
}

void FitCaption(HWND box, const std::wstring& caption) {
    RECT outer{};
    ::GetWindowRect(box, &outer);
    const int width = outer.right - outer.left;
    const int needed = CaptionWidth(box, caption);
    if (width >= needed) return;
    ::SetWindowPos(box, nullptr, outer.left - (needed - width) / 2, outer.top, needed, outer.bottom - outer.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    // The one button stays in the middle.
    if (HWND button = ::FindWindowExW(box, nullptr, L"Button", nullptr)) {
        RECT place{};
        ::GetWindowRect(button, &place);
        ::MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&place), 2);
        RECT client{};
        ::GetClientRect(box, &client);
        ::SetWindowPos(button, nullptr, (client.right - (place.right - place.left)) / 2, place.top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// The box being shown on this thread; it is fitted when it first activates,
// laid out but not yet drawn.
thread_local HHOOK hook = nullptr;
thread_local const std::wstring* pendingCaption = nullptr;

LRESULT CALLBACK OnActivate(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && pendingCaption != nullptr) {
        HWND window = reinterpret_cast<HWND>(wParam);
        wchar_t className[16] = {};
        ::GetClassNameW(window, className, 16);
        if (std::wstring_view(className) == L"#32770") {
            FitCaption(window, *pendingCaption);
            pendingCaption = nullptr;
        }
    }
    return ::CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

int MessageBoxFittingCaption(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
    pendingCaption = &caption;
    hook = ::SetWindowsHookExW(WH_CBT, &OnActivate, nullptr, ::GetCurrentThreadId());
    const int answer = ::MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
    if (hook != nullptr) ::UnhookWindowsHookEx(hook);
    hook = nullptr;
    pendingCaption = nullptr;
    return answer;
}

}  // namespace tk::win32
