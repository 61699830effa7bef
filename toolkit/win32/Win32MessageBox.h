// The system's message box, made wide enough for its caption.
#pragma once

#include "Win32.h"

namespace tk::win32 {

// As ::MessageBoxW; the box is widened where its text alone would leave the
// title bar too narrow for the caption, with its button kept in the middle.
int MessageBoxFittingCaption(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags);

}  // namespace tk::win32
