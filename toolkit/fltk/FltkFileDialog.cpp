/*
 * Shows a file dialog and returns the path chosen, or nothing when cancelled. ExecuteFileDialog
 * tries the desktop's dialogs first and builds a FileDialog only when none was shown. The
 * constructor parses the filters and picks the starting folder, and SetDirectory then fills the
 * list, as it does again whenever the folder or filter changes. Clicks in the list and the OK
 * button lead to Accept, which stores the path in chosen_ and hides the window. Hiding is what
 * ends the loop in Run, so a window hidden without Accept counts as cancelled.
 */
#include "FltkFileDialog.h"

#include <FL/Fl.H>
#include <FL/filename.H>
#include <FL/fl_utf8.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "DesktopFileDialogs.h"
#include "FallbackText.h"
#include "FltkDialogs.h"
#include "X11Hints.h"

namespace tk::fltk {

namespace fs = std::filesystem;

namespace {

constexpr int kMargin = 10;
constexpr int kRow = 25;
constexpr int kLabelWidth = 90;
constexpr int kButtonWidth = 80;

// Several patterns are "a;b" in a filter and "{a,b}" to FLTK.
std::string ToFlPattern(std::string pattern) {
    // "*.wav;*.mp3" becomes "{*.wav,*.mp3}"; a single pattern stays as it is.
    if (pattern.find(';') == std::string::npos) return pattern;
    std::replace(pattern.begin(), pattern.end(), ';', ',');
    return "{" + pattern + "}";
}

// The letter a character is filed under: lower case, and for the Latin
// letters of Latin-1 and Latin Extended-A without their marks.
char32_t Fold(char32_t c) {
    // U+00C0 to U+00FF; '*' keeps the character (the signs × and ÷).
    constexpr std::string_view kLatin1 = "aaaaaaaceeeeiiiidnooooo*ouuuuytsaaaaaaaceeeeiiiidnooooo*ouuuuyty";
    // U+0100 to U+017F.
    constexpr std::string_view kExtendedA =
        "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkkllllllllllnnnnnnnnnoooooooorrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
    // The tables are indexed by the distance from the start of their range, so a missing letter
    // would shift all after it. U+00C9 (É) is entry 9 of the first, an 'e'.
    static_assert(kLatin1.size() == 0x40 && kExtendedA.size() == 0x80);
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c >= 0xC0 && c <= 0xFF && kLatin1[c - 0xC0] != '*') return static_cast<char32_t>(kLatin1[c - 0xC0]);
    if (c >= 0x100 && c <= 0x17F) return static_cast<char32_t>(kExtendedA[c - 0x100]);
    if ((c >= 0x391 && c <= 0x3A9) || (c >= 0x410 && c <= 0x42F)) return c + 0x20;  // Greek, Cyrillic
    // U+0401 (Ё) becomes U+0451 (ё), which sorts after U+044F (я), as the order is by code point.
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

// Adapts CompareFileNames to the directory-entry signature that the browser's load takes for
// sorting.
int FoldedFileOrder(struct dirent** a, struct dirent** b) { return CompareFileNames((*a)->d_name, (*b)->d_name); }

}  // namespace

// Compares by folded characters, so case and Latin accents count only between names otherwise
// alike. Digits are compared one by one: "take10" comes before "take2".
int CompareFileNames(std::string_view a, std::string_view b) {
    const char* p = a.data();
    const char* q = b.data();
    const char* const pEnd = p + a.size();
    const char* const qEnd = q + b.size();
    while (p < pEnd && q < qEnd) {
        int pLength = 1, qLength = 1;
        const char32_t x = Fold(static_cast<char32_t>(fl_utf8decode(p, pEnd, &pLength)));
        const char32_t y = Fold(static_cast<char32_t>(fl_utf8decode(q, qEnd, &qLength)));
        if (x != y) return x < y ? -1 : 1;
        // Moves on by at least one byte, so the loop ends whatever the decoder reports.
        p += pLength > 0 ? pLength : 1;
        q += qLength > 0 ? qLength : 1;
    }
    // One name is the start of the other: the shorter comes first.
    if ((p < pEnd) != (q < qEnd)) return p < pEnd ? 1 : -1;
    // Names that fold alike are ordered by their bytes, so only identical names compare equal:
    // "and" comes before "Änd".
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// Splits at each '|' and pairs the parts as description and pattern. "Wave|*.wav|All|*" gives two
// entries; a last part without a partner is dropped, and an empty filter gives none.
std::vector<FilterEntry> ParseFilter(std::string_view filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto bar = filter.find('|', start);
        parts.emplace_back(filter.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    std::vector<FilterEntry> entries;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) entries.push_back({parts[i], parts[i + 1]});
    return entries;
}

// Empty pieces are skipped: "*.wav;;*.mp3" gives two patterns and "" gives none.
std::vector<std::string> SplitPatterns(std::string_view pattern) {
    std::vector<std::string> patterns;
    std::size_t start = 0;
    for (;;) {
        const auto semicolon = pattern.find(';', start);
        const auto one = pattern.substr(start, semicolon == std::string_view::npos ? std::string_view::npos
                                                                                   : semicolon - start);
        if (!one.empty()) patterns.emplace_back(one);
        if (semicolon == std::string_view::npos) break;
        start = semicolon + 1;
    }
    return patterns;
}

// The folder is that of FileName if it exists, else InitialDir if that exists, else the current
// one. The name is kept either way: "/gone/a.wav" with an existing "/music" gives "/music" and
// "a.wav".
std::pair<std::string, std::string> StartingPoint(const backend::FileDialogRequest& request) {
    std::error_code error;
    std::string directory = fs::current_path(error).string();
    const fs::path path(request.FileName);
    if (!request.FileName.empty() && path.has_parent_path() && fs::is_directory(path.parent_path(), error)) {
        directory = fs::absolute(path.parent_path(), error).string();
    } else if (!request.InitialDir.empty() && fs::is_directory(request.InitialDir, error)) {
        directory = fs::absolute(request.InitialDir, error).string();
    }
    return {directory, path.filename().string()};
}

// ---- FileDialog ----

FileDialog::FileDialog(const backend::FileDialogRequest& request) : Fl_Double_Window(520, 360) {
    const int w = this->w(), h = this->h();
    const bool save = request.Kind == FileDialogKind::Save;
    title_ = request.Title;
    confirmReplace_ = save && request.OverwritePrompt;
    copy_label(title_.c_str());
    begin();
    // Fields take what the label, the button and three margins leave: 520 - 30 - 90 - 80 = 320
    // pixels, from x = 100 to 420, with the button at 430.
    folder_ = new TextOutput(kMargin + kLabelWidth, kMargin, w - 3 * kMargin - kLabelWidth - kButtonWidth, kRow,
                            save ? "Save in:" : "Look in:");
    folder_->clear_visible_focus();
    up_ = new Fl_Button(w - kMargin - kButtonWidth, kMargin, kButtonWidth, kRow, "Up");
    up_->callback([](Fl_Widget*, void* self) {
        auto* dialog = static_cast<FileDialog*>(self);
        dialog->SetDirectory(fs::path(dialog->directory_).parent_path().string());
    }, this);
    const int listTop = 2 * kMargin + kRow;
    // Below the list: the name row and the filter row, each after a margin,
    // and a margin at the bottom.
    const int listHeight = h - listTop - 2 * kRow - 3 * kMargin;
    browser_ = new FileList(kMargin, listTop, w - 2 * kMargin, listHeight);
    browser_->type(FL_HOLD_BROWSER);
    browser_->callback([](Fl_Widget*, void* self) { static_cast<FileDialog*>(self)->BrowserClicked(); }, this);
    const int nameTop = listTop + listHeight + kMargin;
    name_ = new TextInput(kMargin + kLabelWidth, nameTop, w - 3 * kMargin - kLabelWidth - kButtonWidth, kRow,
                         "File name:");
    ok_ = new Fl_Return_Button(w - kMargin - kButtonWidth, nameTop, kButtonWidth, kRow, save ? "Save" : "Open");
    ok_->callback([](Fl_Widget*, void* self) { static_cast<FileDialog*>(self)->Accept(); }, this);
    filter_ = new Fl_Choice(kMargin + kLabelWidth, nameTop + kRow + kMargin,
                            w - 3 * kMargin - kLabelWidth - kButtonWidth, kRow, "Files of type:");
    cancel_ = new Fl_Button(w - kMargin - kButtonWidth, nameTop + kRow + kMargin, kButtonWidth, kRow, "Cancel");
    // Only hides the window: chosen_ stays empty, which Run returns as cancelled.
    cancel_->callback([](Fl_Widget* button, void*) { button->window()->hide(); });
    end();
    // The list takes up the change in height, so the rows below it keep theirs.
    resizable(browser_);
    size_range(360, 240);
    set_modal();

    // The filters as items rather than added by path, which would read '/'
    // in a description as a sub-menu. The first one is in use.
    filters_ = ParseFilter(request.Filter);
    // Keeps at least one entry, which front() below and the filter's callback rely on.
    if (filters_.empty()) filters_.push_back({"", "*"});
    std::vector<Fl_Menu_Item> items;
    for (const auto& entry : filters_) {
        Fl_Menu_Item item{};
        // The item points into filters_, and copy() below copies the items but not their texts, so
        // filters_ must not change from here on.
        item.text = entry.Description.c_str();
        items.push_back(item);
    }
    // An item without text ends the menu array.
    items.push_back(Fl_Menu_Item{});
    filter_->copy(items.data());
    filter_->value(0);
    pattern_ = ToFlPattern(filters_.front().Pattern);
    filter_->callback([](Fl_Widget*, void* self) {
        auto* dialog = static_cast<FileDialog*>(self);
        dialog->pattern_ = ToFlPattern(dialog->filters_.at(static_cast<std::size_t>(dialog->filter_->value())).Pattern);
        dialog->SetDirectory(dialog->directory_);
    }, this);

    const auto [directory, name] = StartingPoint(request);
    // Needs the widgets and pattern_ in place, since it fills the list through them.
    SetDirectory(directory);
    name_->value(name.c_str());
}

void FileDialog::SetDirectory(const std::string& directory) {
    std::error_code error;
    // Resolves "..", and links where the path exists; on failure the folder is used as given.
    const fs::path canonical = fs::weakly_canonical(directory, error);
    directory_ = (error || canonical.empty()) ? directory : canonical.string();
    folder_->value(directory_.c_str());
    // Set before load, which applies the pattern as it reads the folder.
    browser_->filter(pattern_.c_str());
    browser_->load(directory_.c_str(), &FoldedFileOrder);
    // The list shows sub-folders and matching files; "up" has its button.
    for (int line = browser_->size(); line >= 1; --line) {
        // Runs from the last line to the first, so a removal doesn't shift lines still to be
        // looked at.
        const char* text = browser_->text(line);
        if (text && (std::string(text) == "../" || std::string(text) == "./")) browser_->remove(line);
    }
    up_->activate();
    // The root is its own parent, so there is nothing above it to go to.
    if (fs::path(directory_).parent_path() == fs::path(directory_)) up_->deactivate();
}

void FileDialog::BrowserClicked() {
    const int line = browser_->value();
    // Lines count from 1; 0 means that none is selected.
    if (line < 1) return;
    const std::string entry = browser_->text(line);
    // The list marks folders with a trailing '/', which is cut off again before the path is
    // joined.
    const bool folder = !entry.empty() && entry.back() == '/';
    if (folder) {
        if (Fl::event_clicks()) {
            // Resets the count, so that a further quick click isn't taken for another double
            // click, now in the new folder's list.
            Fl::event_clicks(0);
            SetDirectory((fs::path(directory_) / entry.substr(0, entry.size() - 1)).string());
        }
        return;
    }
    // A single click on a file only fills in the name; a double click accepts it as well.
    name_->value(entry.c_str());
    if (Fl::event_clicks()) {
        Fl::event_clicks(0);
        Accept();
    }
}

// Takes the name field as the answer. An empty name does nothing, and a folder is opened instead
// of being returned.
void FileDialog::Accept() {
    const std::string typed = name_->value();
    if (typed.empty()) return;
    fs::path path(typed);
    // A relative name counts from the folder on show, not from the process's current one.
    if (path.is_relative()) path = fs::path(directory_) / path;
    std::error_code error;
    if (fs::is_directory(path, error)) {
        SetDirectory(path.string());
        name_->value("");
        return;
    }
    // Tidies the path without touching the disk: "/music/loops/../a.wav" gives "/music/a.wav".
    const std::string chosen = path.lexically_normal().string();
    // As Windows asks, in its words.
    if (confirmReplace_ && fs::exists(path, error) &&
        !AskYesNo(path.filename().string() + " already exists.\nDo you want to replace it?", "Confirm " + title_)) {
        // After a No the dialog stays up with the name still in its field.
        return;
    }
    chosen_ = chosen;
    hide();
}

std::optional<std::string> FileDialog::Run() {
    // Drops the answer of an earlier run, which a cancelled one would otherwise return.
    chosen_.reset();
    CentreOverFrontWindow(*this);
    // Taken before show(), after which this dialog may itself be the first window.
    Fl_Window* owner = Fl::first_window();
    show();
    SetFrameHints(*this, {.Resize = true, .ResizeHandle = true}, owner != this ? owner : nullptr, Tie::Owner);
    Activate(*this);
    name_->take_focus();
    // Puts the caret at the end and the mark at 0, which selects the whole name, so typing
    // replaces it.
    name_->position(name_->size(), 0);
    while (shown()) Fl::wait();
    return chosen_;
}

// ---- Choosing the dialog ----

std::optional<std::string> ExecuteFileDialog(const backend::FileDialogRequest& request) {
    if (Fl::option(Fl::OPTION_FNFC_USES_GTK)) {
        // Shown, not Chosen, decides: a desktop dialog that was cancelled ends here with no path,
        // rather than bringing up the next dialog.
        if (auto answer = ExecutePortalFileDialog(request); answer.Shown) return answer.Chosen;
        if (auto answer = ExecuteGtkFileDialog(request); answer.Shown) return answer.Chosen;
    }
    FileDialog dialog(request);
    return dialog.Run();
}

}  // namespace tk::fltk
