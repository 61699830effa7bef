// The Windows headers, as the backend uses them: wide-character API only.
// Include after the toolkit's own headers.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <cderr.h>

#include <exception>
#include <string>
#include <string_view>

namespace tk::win32 {

// The toolkit's strings are UTF-8; Windows takes UTF-16.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// An exception that left a window procedure. It cannot travel through the
// system's code between the procedure and the message loop, so it is kept
// here and raised again once DispatchMessageW has returned.
void KeepPendingException(std::exception_ptr error) noexcept;
void RaisePendingException();

// One round of a message loop; false when WM_QUIT arrived. An inner loop
// posts it again, so that every loop up to the outermost one ends. Escape
// pressed in `escapeCloses` or one of its controls closes that window.
bool PumpOneMessage(bool outermost = false, HWND escapeCloses = nullptr);

}  // namespace tk::win32
