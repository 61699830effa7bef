// FLTK 1.3 takes every character of a text from one Xft font, so a name in a
// script that font lacks (Chinese, Japanese, Korean in the usual sans fonts)
// shows boxes. These draw each run of such characters in a font that has
// them, as fontconfig finds it.
#pragma once

#include <FL/Fl_File_Browser.H>

#include <string>
#include <string_view>

namespace tk::fltk {

// The family fontconfig offers for a character, or "" when no font has it.
std::string FamilyFor(char32_t character);

// Draws UTF-8 text in the current font and size, its left end at x and its
// baseline at y; characters the font lacks come from other fonts.
void DrawText(std::string_view text, int x, int y);

// A file list that draws its names that way.
class FileList : public Fl_File_Browser {
public:
    using Fl_File_Browser::Fl_File_Browser;

protected:
    void item_draw(void* item, int x, int y, int w, int h) const override;
};

}  // namespace tk::fltk
