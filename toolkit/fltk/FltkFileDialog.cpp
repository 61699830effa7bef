#include "FltkFileDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/fl_ask.H>
#include <FL/filename.H>

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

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
    if (pattern.find(';') == std::string::npos) return pattern;
    std::replace(pattern.begin(), pattern.end(), ';', ',');
    return "{" + pattern + "}";
}

// Where a request's offered name puts the dialog: its folder, if that
// exists, else the current one; and the name itself.
std::pair<std::string, std::string> StartingPoint(const std::string& offered) {
    std::error_code error;
    std::string directory = fs::current_path(error).string();
    const fs::path path(offered);
    if (!offered.empty() && path.has_parent_path() && fs::is_directory(path.parent_path(), error)) {
        directory = fs::absolute(path.parent_path(), error).string();
    }
    return {directory, path.filename().string()};
}

}  // namespace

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

// FLTK's native chooser shows a filter as its description followed at once
// by "(pattern)", so a description that already ends in its pattern would
// show it twice.
std::string DescriptionWithoutPattern(const FilterEntry& entry) {
    std::string description = entry.Description;
    const std::string shown = "(" + entry.Pattern + ")";
    if (description.size() >= shown.size() &&
        description.compare(description.size() - shown.size(), shown.size(), shown) == 0) {
        description.erase(description.size() - shown.size());
    }
    return description;
}

// ---- FileDialog ----

FileDialog::FileDialog(const backend::FileDialogRequest& request) : Fl_Double_Window(520, 360) {
    const int w = this->w(), h = this->h();
    const bool save = request.Kind == FileDialogKind::Save;
    copy_label(request.Title.c_str());
    begin();
    folder_ = new Fl_Output(kMargin + kLabelWidth, kMargin, w - 3 * kMargin - kLabelWidth - kButtonWidth, kRow,
                            save ? "Save in:" : "Look in:");
    folder_->clear_visible_focus();
    up_ = new Fl_Button(w - kMargin - kButtonWidth, kMargin, kButtonWidth, kRow, "Up");
    up_->callback([](Fl_Widget*, void* self) {
        auto* dialog = static_cast<FileDialog*>(self);
        dialog->SetDirectory(fs::path(dialog->directory_).parent_path().string());
    }, this);
    const int listTop = 2 * kMargin + kRow;
    const int listHeight = h - listTop - 3 * kRow - 4 * kMargin;
    browser_ = new Fl_File_Browser(kMargin, listTop, w - 2 * kMargin, listHeight);
    browser_->type(FL_HOLD_BROWSER);
    browser_->callback([](Fl_Widget*, void* self) { static_cast<FileDialog*>(self)->BrowserClicked(); }, this);
    const int nameTop = listTop + listHeight + kMargin;
    name_ = new Fl_Input(kMargin + kLabelWidth, nameTop, w - 3 * kMargin - kLabelWidth - kButtonWidth, kRow,
                         "File name:");
    ok_ = new Fl_Return_Button(w - kMargin - kButtonWidth, nameTop, kButtonWidth, kRow, save ? "Save" : "Open");
    ok_->callback([](Fl_Widget*, void* self) { static_cast<FileDialog*>(self)->Accept(); }, this);
    filter_ = new Fl_Choice(kMargin + kLabelWidth, nameTop + kRow + kMargin,
                            w - 3 * kMargin - kLabelWidth - kButtonWidth, kRow, "Files of type:");
    cancel_ = new Fl_Button(w - kMargin - kButtonWidth, nameTop + kRow + kMargin, kButtonWidth, kRow, "Cancel");
    cancel_->callback([](Fl_Widget* button, void*) { button->window()->hide(); });
    end();
    resizable(browser_);
    size_range(360, 240);
    set_modal();

    // The filters as items rather than added by path, which would read '/'
    // in a description as a sub-menu. The first one is in use.
    filters_ = ParseFilter(request.Filter);
    if (filters_.empty()) filters_.push_back({"", "*"});
    std::vector<Fl_Menu_Item> items;
    for (const auto& entry : filters_) {
        Fl_Menu_Item item{};
        item.text = entry.Description.c_str();
        items.push_back(item);
    }
    items.push_back(Fl_Menu_Item{});
    filter_->copy(items.data());
    filter_->value(0);
    pattern_ = ToFlPattern(filters_.front().Pattern);
    filter_->callback([](Fl_Widget*, void* self) {
        auto* dialog = static_cast<FileDialog*>(self);
        dialog->pattern_ = ToFlPattern(dialog->filters_.at(static_cast<std::size_t>(dialog->filter_->value())).Pattern);
        dialog->SetDirectory(dialog->directory_);
    }, this);

    const auto [directory, name] = StartingPoint(request.FileName);
    SetDirectory(directory);
    name_->value(name.c_str());
}

void FileDialog::SetDirectory(const std::string& directory) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(directory, error);
    directory_ = (error || canonical.empty()) ? directory : canonical.string();
    folder_->value(directory_.c_str());
    browser_->filter(pattern_.c_str());
    browser_->load(directory_.c_str());
    // The list shows sub-folders and matching files; "up" has its button.
    for (int line = browser_->size(); line >= 1; --line) {
        const char* text = browser_->text(line);
        if (text && (std::string(text) == "../" || std::string(text) == "./")) browser_->remove(line);
    }
    up_->activate();
    if (fs::path(directory_).parent_path() == fs::path(directory_)) up_->deactivate();
}

void FileDialog::BrowserClicked() {
    const int line = browser_->value();
    if (line < 1) return;
    const std::string entry = browser_->text(line);
    const bool folder = !entry.empty() && entry.back() == '/';
    if (folder) {
        if (Fl::event_clicks()) {
            Fl::event_clicks(0);
            SetDirectory((fs::path(directory_) / entry.substr(0, entry.size() - 1)).string());
        }
        return;
    }
    name_->value(entry.c_str());
    if (Fl::event_clicks()) {
        Fl::event_clicks(0);
        Accept();
    }
}

void FileDialog::Accept() {
    const std::string typed = name_->value();
    if (typed.empty()) return;
    fs::path path(typed);
    if (path.is_relative()) path = fs::path(directory_) / path;
    std::error_code error;
    if (fs::is_directory(path, error)) {
        SetDirectory(path.string());
        name_->value("");
        return;
    }
    chosen_ = path.lexically_normal().string();
    hide();
}

std::optional<std::string> FileDialog::Run() {
    chosen_.reset();
    CentreOverFrontWindow(*this);
    Fl_Window* owner = Fl::first_window();
    show();
    SetFrameHints(*this, {.Resize = true, .ResizeHandle = true}, owner != this ? owner : nullptr, Tie::Owner);
    name_->take_focus();
    name_->position(name_->size(), 0);
    while (shown()) Fl::wait();
    return chosen_;
}

// ---- Choosing the dialog ----

bool DesktopFileDialogAvailable() {
    static const bool available = [] {
        if (!Fl::option(Fl::OPTION_FNFC_USES_GTK)) return false;
        // The libraries FLTK's chooser looks for; loaded once, kept.
        for (const char* library : {"libgtk-x11-2.0.so.0", "libgtk-3.so.0"}) {
            if (dlopen(library, RTLD_LAZY | RTLD_GLOBAL) != nullptr) return true;
        }
        return false;
    }();
    return available;
}

namespace {

// FLTK leaves the GTK dialog where GTK puts it, which without a window
// manager is the top left of the screen. While FLTK runs the dialog it runs
// GTK's main loop, so a GTK timeout finds the dialog once it is shown and
// centres it over the program's window in front, as far as the screen
// allows.
struct CentreRequest {
    int X, Y, W, H;  // the window to centre over
};

int CentreGtkDialog(void* data) {
    using ListToplevels = void* (*)();
    using IsVisible = int (*)(void*);
    using GetSize = void (*)(void*, int*, int*);
    using Move = void (*)(void*, int, int);
    using ListFree = void (*)(void*);
    static const auto list = reinterpret_cast<ListToplevels>(dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels"));
    static const auto visible = reinterpret_cast<IsVisible>(dlsym(RTLD_DEFAULT, "gtk_widget_get_visible"));
    static const auto size = reinterpret_cast<GetSize>(dlsym(RTLD_DEFAULT, "gtk_window_get_size"));
    static const auto move = reinterpret_cast<Move>(dlsym(RTLD_DEFAULT, "gtk_window_move"));
    static const auto listFree = reinterpret_cast<ListFree>(dlsym(RTLD_DEFAULT, "g_list_free"));
    auto* over = static_cast<CentreRequest*>(data);
    if (!list || !visible || !size || !move || !listFree) {
        delete over;
        return 0;
    }
    // A GList: the data pointer first, then the next link.
    struct Link {
        void* Data;
        Link* Next;
        Link* Previous;
    };
    auto* toplevels = static_cast<Link*>(list());
    bool moved = false;
    for (Link* link = toplevels; link != nullptr; link = link->Next) {
        if (!visible(link->Data)) continue;
        int w = 0, h = 0;
        size(link->Data, &w, &h);
        const int x = std::clamp(over->X + (over->W - w) / 2, 0, std::max(0, Fl::w() - w));
        const int y = std::clamp(over->Y + (over->H - h) / 2, 0, std::max(0, Fl::h() - h));
        move(link->Data, x, y);
        moved = true;
    }
    listFree(toplevels);
    if (moved) delete over;
    return moved ? 0 : 1;  // until the dialog is there
}

void CentreNextGtkDialog() {
    using TimeoutAdd = unsigned (*)(unsigned, int (*)(void*), void*);
    static const auto add = reinterpret_cast<TimeoutAdd>(dlsym(RTLD_DEFAULT, "g_timeout_add"));
    Fl_Window* front = Fl::first_window();
    while (front && front->parent()) front = front->window();
    if (!add || !front) return;
    add(20, &CentreGtkDialog, new CentreRequest{front->x(), front->y(), front->w(), front->h()});
}

std::optional<std::string> ExecuteDesktopFileDialog(const backend::FileDialogRequest& request) {
    CentreNextGtkDialog();
    Fl_Native_File_Chooser chooser(request.Kind == FileDialogKind::Save ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE
                                                                        : Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.title(request.Title.c_str());
    std::string filter;
    for (const auto& entry : ParseFilter(request.Filter)) {
        if (!filter.empty()) filter += '\n';
        filter += DescriptionWithoutPattern(entry) + '\t' + ToFlPattern(entry.Pattern);
    }
    if (!filter.empty()) chooser.filter(filter.c_str());
    const auto [directory, name] = StartingPoint(request.FileName);
    chooser.directory(directory.c_str());
    if (!name.empty()) chooser.preset_file(name.c_str());
    chooser.options(request.OverwritePrompt ? Fl_Native_File_Chooser::SAVEAS_CONFIRM
                                            : Fl_Native_File_Chooser::NO_OPTIONS);
    if (chooser.show() != 0) return std::nullopt;
    const char* chosen = chooser.filename();
    if (!chosen || !*chosen) return std::nullopt;
    return std::string(chosen);
}

}  // namespace

std::optional<std::string> ExecuteFileDialog(const backend::FileDialogRequest& request) {
    if (DesktopFileDialogAvailable()) return ExecuteDesktopFileDialog(request);
    FileDialog dialog(request);
    auto chosen = dialog.Run();
    if (chosen && request.Kind == FileDialogKind::Save && request.OverwritePrompt) {
        std::error_code error;
        if (fs::exists(*chosen, error) &&
            fl_choice("%s already exists.\nDo you want to replace it?", "No", "Yes", nullptr, chosen->c_str()) != 1) {
            return std::nullopt;
        }
    }
    return chosen;
}

}  // namespace tk::fltk
