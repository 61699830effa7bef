// FLTK 1.3 takes every character of a text from one Xft font, so a name in a
// script that font lacks (Chinese, Japanese, Korean in the usual sans fonts)
// shows boxes. These draw each run of such characters in a font that has
// them, as fontconfig finds it.
#pragma once

#include <FL/Fl_File_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Output.H>

#include <string>
#include <string_view>

namespace tk::fltk {

// The family fontconfig offers for a character, or "" when no font has it.
std::string FamilyFor(char32_t character);

// Draws UTF-8 text in the current font and size, its left end at x and its
// baseline at y; characters the font lacks come from other fonts.
void DrawText(std::string_view text, int x, int y);

// `base` when it has every character of the text, else a font that has the
// first one it lacks. A text field draws in one font, so a name in another
// script takes the whole field to a font that has that script.
Fl_Font FontCovering(Fl_Font base, std::string_view text);

// A text field, editable or not, that draws its text in a font covering it.
template <class Field>
class CoveringField : public Field {
public:
    CoveringField(int x, int y, int w, int h, const char* label) : Field(x, y, w, h, label), base_(this->textfont()) {}

protected:
    void draw() override {
        this->textfont(FontCovering(base_, this->value()));
        Field::draw();
    }

private:
    Fl_Font base_;
};
using TextInput = CoveringField<Fl_Input>;
using TextOutput = CoveringField<Fl_Output>;

// A file list that draws its names that way.
class FileList : public Fl_File_Browser {
public:
    using Fl_File_Browser::Fl_File_Browser;

protected:
    void item_draw(void* item, int x, int y, int w, int h) const override;
};

}  // namespace tk::fltk
