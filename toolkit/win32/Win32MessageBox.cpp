/*
 * Shows the system message box and adjusts it as it first activates. A WH_CBT hook on the calling
 * thread catches the dialog, widens it to its caption and, for a question with its own answers,
 * renames and lays out the buttons. The hook gets its request through thread-local variables,
 * which must be set before MessageBoxW blocks. The pressed button comes back as an id, or as an
 * index into the answers.
 */
#include "Win32MessageBox.h"

#include <algorithm>

namespace tk::win32 {

namespace {

// The width a title bar needs for the caption: its text in the caption
// font, the window icon, the close button and the frame.
int CaptionWidth(HWND box, const std::wstring& caption) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // On failure the 0 makes FitCaption leave the box as it is.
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
    // Half the extra width goes to the left, so the box keeps its centre: 200 wide with 300 needed
    // moves the left edge by 50.
    if (width >= needed) return;
    ::SetWindowPos(box, nullptr, outer.left - (needed - width) / 2, outer.top, needed, outer.bottom - outer.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    // The one button stays in the middle.
    if (HWND button = ::FindWindowExW(box, nullptr, L"Button", nullptr)) {
        RECT place{};
        ::GetWindowRect(button, &place);
        ::MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&place), 2);
        // Read after the resize, so the button is centred in the widened box.
        RECT client{};
        ::GetClientRect(box, &client);
        ::SetWindowPos(button, nullptr, (client.right - (place.right - place.left)) / 2, place.top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// The buttons of a box captioned with `answers` (in the order of `ids`),
// each as wide as its caption needs, laid out again from the first one's
// place and centred; the box grows where they need it.
void CaptionButtons(HWND box, const std::vector<std::wstring>& answers, const std::vector<int>& ids) {
    std::vector<HWND> buttons;
    for (std::size_t i = 0; i < answers.size() && i < ids.size(); ++i) {
        HWND button = ::GetDlgItem(box, ids[i]);
        if (button == nullptr) return;
        ::SetWindowTextW(button, answers[i].c_str());
        buttons.push_back(button);
    }
    if (buttons.empty()) return;
    RECT first{};
    ::GetWindowRect(buttons.front(), &first);
    ::MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&first), 2);
    const int height = first.bottom - first.top;
    const int gap = height / 3;
    HDC dc = ::GetDC(buttons.front());
    HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(buttons.front(), WM_GETFONT, 0, 0)));
    std::vector<int> widths;
    int total = 0;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        std::wstring shown;
        // An ampersand marks the access key and isn't drawn, so it doesn't count towards the
        // width.
        for (const wchar_t c : answers[i]) {
            if (c != L'&') shown += c;
        }
        SIZE size{};
        ::GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
        // The first button's width is the minimum. At 75 wide and 24 high the gap is 8: text of
        // 100 gives 116, text of 40 stays at 75, and the total is 199.
        widths.push_back(std::max(static_cast<int>(first.right - first.left), static_cast<int>(size.cx) + 2 * gap));
        total += widths.back() + (i == 0 ? 0 : gap);
    }
    ::SelectObject(dc, previous);
    ::ReleaseDC(buttons.front(), dc);
    RECT client{};
    ::GetClientRect(box, &client);
    // A gap is also kept at both ends: a total of 199 in a client 180 wide grows the box by 35,
    // and the first button then starts at 8.
    if (total + 2 * gap > client.right) {
        RECT outer{};
        ::GetWindowRect(box, &outer);
        const int grow = total + 2 * gap - client.right;
        ::SetWindowPos(box, nullptr, outer.left - grow / 2, outer.top, outer.right - outer.left + grow,
                       outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
        ::GetClientRect(box, &client);
    }
    int x = (client.right - total) / 2;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        ::SetWindowPos(buttons[i], nullptr, x, first.top, widths[i], height, SWP_NOZORDER | SWP_NOACTIVATE);
        x += widths[i] + gap;
    }
}

// The box being shown on this thread; it is fitted when it first activates,
// laid out but not yet drawn.
thread_local HHOOK hook = nullptr;
// These pointers refer to the caller's objects, which outlive the box because MessageBoxW returns
// only once it has closed.
thread_local const std::wstring* pendingCaption = nullptr;
thread_local const std::vector<std::wstring>* pendingAnswers = nullptr;
thread_local std::vector<int> pendingIds;

LRESULT CALLBACK OnActivate(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && pendingCaption != nullptr) {
        HWND window = reinterpret_cast<HWND>(wParam);
        wchar_t className[16] = {};
        ::GetClassNameW(window, className, 16);
        // The class of system dialogs; activating another kind of window leaves the request
        // pending.
        if (std::wstring_view(className) == L"#32770") {
            // The buttons come second: CaptionButtons takes only the first one's top and size, so
            // the centring done here doesn't disturb it.
            FitCaption(window, *pendingCaption);
            if (pendingAnswers != nullptr) CaptionButtons(window, *pendingAnswers, pendingIds);
            // Cleared so that activating the box again doesn't fit it twice.
            pendingCaption = nullptr;
            pendingAnswers = nullptr;
        }
    }
    return ::CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

int MessageBoxFittingCaption(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
    pendingCaption = &caption;
    // If the hook can't be set, the box still appears, at the system's own size.
    hook = ::SetWindowsHookExW(WH_CBT, &OnActivate, nullptr, ::GetCurrentThreadId());
    const int answer = ::MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
    if (hook != nullptr) ::UnhookWindowsHookEx(hook);
    hook = nullptr;
    pendingCaption = nullptr;
    return answer;
}

std::size_t AskWithAnswers(HWND owner, const std::wstring& text, const std::wstring& caption,
                           const std::vector<std::wstring>& answers, UINT flags) {
    const bool three = answers.size() > 2;
    pendingIds = three ? std::vector<int>{IDYES, IDNO, IDCANCEL} : std::vector<int>{IDYES, IDNO};
    pendingAnswers = &answers;
    // The button type is added by OR, so `flags` must not bring one of its own.
    const int answer = MessageBoxFittingCaption(owner, text, caption, flags | (three ? UINT{MB_YESNOCANCEL} : UINT{MB_YESNO}));
    pendingAnswers = nullptr;
    for (std::size_t i = 0; i < pendingIds.size(); ++i) {
        if (pendingIds[i] == answer) return i;
    }
    // Reached when the result is none of the ids, such as 0 for a box that could not be shown.
    // `answers` must not be empty, or the subtraction wraps.
    return answers.size() - 1;
}

}  // namespace tk::win32
