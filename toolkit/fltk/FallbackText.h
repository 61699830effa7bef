// FLTK 1.3 takes every character of a text from one Xft font, so a name in a
// script that font lacks (Chinese, Japanese, Korean in the usual sans fonts)
// shows boxes. These draw each run of such characters in a font that has
// them, as fontconfig finds it.
#pragma once

#include <FL/Fl_File_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Output.H>

#include <FL/Fl_Device.H>

#include <string>
#include <string_view>

namespace tk::fltk {

// The family fontconfig offers for a character, or "" when no font has it.
std::string FamilyFor(char32_t character);

// Draws UTF-8 text in the current font and size, its left end at x and its
// baseline at y; characters the font lacks come from other fonts.
void DrawText(std::string_view text, int x, int y);

// While one exists, FLTK draws and measures every text as DrawText does:
// each run of characters the current font lacks in a font that has them. A
// text field draws and places its caret through FLTK's calls, so it shows a
// name of several scripts whole ("Grüße-站台.wav") while it is in scope.
class FallbackFonts {
public:
    FallbackFonts();
    ~FallbackFonts();
    FallbackFonts(const FallbackFonts&) = delete;
    FallbackFonts& operator=(const FallbackFonts&) = delete;

private:
    Fl_Graphics_Driver* previous_;
    Fl_Graphics_Driver* driver_ = nullptr;
};

// A text field, editable or not, that draws its text that way, and finds
// the caret's place by the same measures.
template <class Field>
class CoveringField : public Field {
public:
    using Field::Field;

    int handle(int event) override {
        const FallbackFonts fonts;
        return Field::handle(event);
    }

protected:
    void draw() override {
        const FallbackFonts fonts;
        Field::draw();
    }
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
