// The system's message box, made wide enough for its caption.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Win32.h"

namespace tk::win32 {

// As ::MessageBoxW; the box is widened where its text alone would leave the
// title bar too narrow for the caption, with its button kept in the middle.
int MessageBoxFittingCaption(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags);

// A question with two or three answers of its own: the system's Yes/No (or
// Yes/No/Cancel) box with its buttons captioned `answers`, each widened to
// its caption. Returns the index of the answer; Escape and the close box
// answer the last, as the Cancel button of a three-button box does.
std::size_t AskWithAnswers(HWND owner, const std::wstring& text, const std::wstring& caption,
                           const std::vector<std::wstring>& answers, UINT flags);

}  // namespace tk::win32
