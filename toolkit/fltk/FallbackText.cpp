#include "FallbackText.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>
#include <fontconfig/fontconfig.h>

#include <FL/Fl_Device.H>

#include <deque>
#include <map>
#include <utility>

namespace tk::fltk {

namespace {

// The font fontconfig matches for a family (any, when empty) and a
// character: its family when it has the character, else "".
std::string MatchHaving(const std::string& family, char32_t character) {
    std::string found;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, character);
    if (family.empty()) {
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    } else {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcCharSet* has = nullptr;
        FcChar8* name = nullptr;
        if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, character) &&
            FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
            found = reinterpret_cast<const char*>(name);
        }
        FcPatternDestroy(match);
    }
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return found;
}

// Whether FLTK's font has the character: FLTK opens its fonts by the family
// in the font's name after one character for the style, through the same
// fontconfig match.
bool FontHas(Fl_Font font, char32_t character) {
    static std::map<std::pair<Fl_Font, char32_t>, bool> known;
    const auto key = std::make_pair(font, character);
    if (const auto found = known.find(key); found != known.end()) return found->second;
    const char* name = Fl::get_font(font);
    const std::string family = name != nullptr && *name != '\0' ? name + 1 : "sans";
    return known[key] = !MatchHaving(family, character).empty();
}

}  // namespace

std::string FamilyFor(char32_t character) {
    static std::map<char32_t, std::string> known;
    if (const auto found = known.find(character); found != known.end()) return found->second;
    return known[character] = MatchHaving("", character);
}

namespace {

// An FLTK font number for a family, given out once per family.
Fl_Font FontOf(const std::string& family) {
    static std::map<std::string, Fl_Font> fonts;
    static std::deque<std::string> names;  // FLTK keeps the pointer
    if (const auto found = fonts.find(family); found != fonts.end()) return found->second;
    const auto number = static_cast<Fl_Font>(FL_FREE_FONT + static_cast<int>(fonts.size()));
    names.push_back(" " + family);  // the first character: plain style
    Fl::set_font(number, names.back().c_str());
    return fonts[family] = number;
}

}  // namespace

namespace {

// The font a character is drawn in: `base` when it has it.
Fl_Font FontFor(Fl_Font base, char32_t character) {
    if (character > 0x7f && !FontHas(base, character)) {
        if (const std::string family = FamilyFor(character); !family.empty()) return FontOf(family);
    }
    return base;
}

// Calls `run` with each stretch of the text that one font draws, in order.
template <typename Run>
void ForEachRun(std::string_view text, Fl_Font base, Run run) {
    const char* const end = text.data() + text.size();
    const char* start = text.data();
    Fl_Font runFont = base;
    for (const char* p = text.data(); p < end;) {
        int length = 1;
        const Fl_Font wanted = FontFor(base, static_cast<char32_t>(fl_utf8decode(p, end, &length)));
        if (wanted != runFont) {
            if (p != start) run(start, static_cast<int>(p - start), runFont);
            start = p;
            runFont = wanted;
        }
        p += length > 0 ? length : 1;
    }
    if (end != start) run(start, static_cast<int>(end - start), runFont);
}

// X11's driver with every text split into runs, each in its font.
class FallbackDriver : public Fl_Xlib_Graphics_Driver {
public:
    void draw(const char* str, int n, int x, int y) override {
        const Fl_Font base = Fl_Graphics_Driver::font();
        const Fl_Fontsize fontSize = Fl_Graphics_Driver::size();
        double at = x;
        ForEachRun(std::string_view(str, static_cast<std::size_t>(n)), base, [&](const char* run, int length, Fl_Font f) {
            Fl_Xlib_Graphics_Driver::font(f, fontSize);
            Fl_Xlib_Graphics_Driver::draw(run, length, static_cast<int>(at + 0.5), y);
            at += Fl_Xlib_Graphics_Driver::width(run, length);
        });
        Fl_Xlib_Graphics_Driver::font(base, fontSize);
    }

    double width(const char* str, int n) override {
        const Fl_Font base = Fl_Graphics_Driver::font();
        const Fl_Fontsize fontSize = Fl_Graphics_Driver::size();
        double total = 0;
        ForEachRun(std::string_view(str, static_cast<std::size_t>(n)), base, [&](const char* run, int length, Fl_Font f) {
            Fl_Xlib_Graphics_Driver::font(f, fontSize);
            total += Fl_Xlib_Graphics_Driver::width(run, length);
        });
        Fl_Xlib_Graphics_Driver::font(base, fontSize);
        return total;
    }

    double width(unsigned int c) override {
        char utf8[4];
        const int length = fl_utf8encode(c, utf8);
        return width(utf8, length);
    }
};

}  // namespace

// The driver takes over the display's state (font, colour, clipping, the
// points of a shape) and hands it back: FLTK keeps it in private members, so
// it travels whole by assignment, which neither copies nor frees what the
// state points to.
FallbackFonts::FallbackFonts() : previous_(fl_graphics_driver) {
    // Other surfaces (printers, images) draw as they do.
    auto* xlib = dynamic_cast<Fl_Xlib_Graphics_Driver*>(previous_);
    if (xlib == nullptr) return;
    // One for the program's life, as FLTK's own drivers live.
    static FallbackDriver* const driver = new FallbackDriver;
    if (xlib != driver) static_cast<Fl_Xlib_Graphics_Driver&>(*driver) = *xlib;
    driver_ = driver;
    fl_graphics_driver = driver;
}

FallbackFonts::~FallbackFonts() {
    if (driver_ != nullptr && driver_ != previous_) {
        *static_cast<Fl_Xlib_Graphics_Driver*>(previous_) = *static_cast<Fl_Xlib_Graphics_Driver*>(driver_);
    }
    fl_graphics_driver = previous_;
}

void DrawText(std::string_view text, int x, int y) {
    const Fl_Font base = fl_font();
    const Fl_Fontsize size = fl_size();
    ForEachRun(text, base, [&](const char* run, int length, Fl_Font f) {
        fl_font(f, size);
        fl_draw(run, length, x, y);
        x += static_cast<int>(fl_width(run, length));
    });
    fl_font(base, size);
}

void FileList::item_draw(void* item, int x, int y, int w, int h) const {
    const char* text = item_text(item);
    if (text == nullptr) return;
    fl_font(textfont(), textsize());
    Fl_Color color = item_selected(item) != 0 ? fl_contrast(textcolor(), selection_color()) : textcolor();
    if (!active_r()) color = fl_inactive(color);
    fl_color(color);
    fl_push_clip(x, y, w, h);
    DrawText(text, x + 3, y + (h - fl_height()) / 2 + fl_height() - fl_descent());
    fl_pop_clip();
}

}  // namespace tk::fltk
