// Text conversion and the message pump shared by the backend's loops.
#include "Win32.h"

#include <utility>

namespace tk::win32 {

std::wstring Widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    // The first call only measures. With an explicit length no terminator is counted, so the size
    // is exactly the string's.
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string Narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

namespace {
std::exception_ptr pending;
}  // namespace

void KeepPendingException(std::exception_ptr error) noexcept {
    // The first error wins; later ones are dropped until it has been raised.
    if (!pending) pending = std::move(error);
}

void RaisePendingException() {
    // Emptied before the throw, so an error once handled isn't raised again by the next message.
    if (pending) std::rethrow_exception(std::exchange(pending, nullptr));
}

bool PumpOneMessage(bool outermost, HWND escapeCloses) {
    MSG message{};
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
        // WM_QUIT is used up by the loop that reads it, so an inner loop posts it again for the
        // one outside.
        if (!outermost) ::PostQuitMessage(static_cast<int>(message.wParam));
        return false;
    }
    if (got < 0) return false;
    // Escape in the window or its children becomes WM_CLOSE, and the key itself is never
    // dispatched.
    if (escapeCloses != nullptr && message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE &&
        (message.hwnd == escapeCloses || ::IsChild(escapeCloses, message.hwnd))) {
        ::PostMessageW(escapeCloses, WM_CLOSE, 0, 0);
        return true;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
    // Errors kept during the dispatch leave here, outside the window procedure.
    RaisePendingException();
    return true;
}

}  // namespace tk::win32
