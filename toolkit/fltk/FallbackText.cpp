#include "FallbackText.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>
#include <fontconfig/fontconfig.h>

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

Fl_Font FontCovering(Fl_Font base, std::string_view text) {
    const char* const end = text.data() + text.size();
    for (const char* p = text.data(); p < end;) {
        int length = 1;
        const auto character = static_cast<char32_t>(fl_utf8decode(p, end, &length));
        if (character > 0x7f && !FontHas(base, character)) {
            if (const std::string family = FamilyFor(character); !family.empty()) return FontOf(family);
        }
        p += length > 0 ? length : 1;
    }
    return base;
}

void DrawText(std::string_view text, int x, int y) {
    const Fl_Font base = fl_font();
    const Fl_Fontsize size = fl_size();
    const char* const end = text.data() + text.size();
    const char* run = text.data();
    Fl_Font runFont = base;
    const auto flush = [&](const char* upTo) {
        if (upTo == run) return;
        const int length = static_cast<int>(upTo - run);
        fl_font(runFont, size);
        fl_draw(run, length, x, y);
        x += static_cast<int>(fl_width(run, length));
        run = upTo;
    };
    for (const char* p = text.data(); p < end;) {
        int length = 1;
        const auto character = static_cast<char32_t>(fl_utf8decode(p, end, &length));
        Fl_Font wanted = base;
        if (character > 0x7f && !FontHas(base, character)) {
            if (const std::string family = FamilyFor(character); !family.empty()) wanted = FontOf(family);
        }
        if (wanted != runFont) {
            flush(p);
            runFont = wanted;
        }
        p += length > 0 ? length : 1;
    }
    flush(end);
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
