#include "FltkForm.h"

#include "DroppedFiles.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdint>

namespace tk::fltk {

namespace {

// The menu bar a form shows above its client area.
constexpr int kMenuBarHeight = 20;

std::string Lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

Fl_Color ToFlColor(TColor color) {
    switch (color) {
        case TColor::clBtnFace: return fl_rgb_color(240, 240, 240);
        case TColor::clWindow: return FL_WHITE;
        case TColor::clWindowText: return FL_BLACK;
    }
    return FL_BLACK;
}

Fl_Font ToFlFont(const FontDescription& font) {
    // FLTK knows three faces; the Windows designer faces fall onto the one of
    // the same kind. Everything unknown is taken as sans-serif.
    const std::string name = Lowercase(font.Name);
    if (name.find("courier") != std::string::npos || name.find("mono") != std::string::npos ||
        name == "fixedsys" || name == "terminal") {
        return FL_COURIER;
    }
    if (name.find("times") != std::string::npos || name.find("serif") != std::string::npos) {
        if (name.find("sans") == std::string::npos) return FL_TIMES;
    }
    return FL_HELVETICA;
}

int ToFlFontSize(const FontDescription& font) {
    // A negative height is the character height in pixels, which is what
    // FLTK sizes mean; a positive one includes the internal leading.
    if (font.Height < 0) return -font.Height;
    if (font.Height > 0) return std::max(1, font.Height * 4 / 5);
    return FL_NORMAL_SIZE;
}

// ---- FormWindow ----

FormWindow::FormWindow(int x, int y, int w, int h) : Fl_Double_Window(x, y, w, h) {
    callback([](Fl_Widget* widget, void*) {
        // The main window closes from its close box only, not from Escape;
        // a dialog form from either.
        const auto* form = static_cast<FormWindow*>(widget);
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape && !form->ClosesOnEscape) return;
        widget->hide();
    });
}

void FormWindow::resize(int x, int y, int w, int h) {
    // No resizable() child, so FLTK leaves every child where it is; the
    // toolkit moves the aligned ones.
    const bool resized = w != this->w() || h != this->h();
    Fl_Double_Window::resize(x, y, w, h);
    if (!resized) return;
    // Some window managers offer maximising only to windows they may also
    // resize: a size the user dragged to is undone.
    if (keptWidth_ > 0 && (w != keptWidth_ || h != keptHeight_) && !IsMaximized(*this)) {
        RequestSize(*this, keptWidth_, keptHeight_);
    }
    if (menuBar_) menuBar_->resize(0, 0, w, menuBar_->h());
    if (ClientResized) ClientResized(w, h - ClientTop());
    redraw();
}

void FormWindow::hide() {
    if (Hiding) Hiding();
    Fl_Double_Window::hide();
}

int FormWindow::handle(int event) {
    if (menuKeys_.Handle(event, menuBar_)) return 1;
    if (Dropped) {
        if (const int handled = HandleDrop(event); handled >= 0) return handled;
    }
    return Fl_Double_Window::handle(event);
}

// The window answers for the whole of its area, before its children see
// the drag: the log would otherwise take the names as typed text. A drop
// arrives as FL_DND_RELEASE, then as the paste of what was dragged, which
// goes to the widget that took the release. -1: not a drop event.
int FormWindow::HandleDrop(int event) {
    switch (event) {
        case FL_DND_ENTER:
        case FL_DND_DRAG:
            Fl::belowmouse(this);
            return 1;
        case FL_DND_LEAVE:
            return 1;
        case FL_DND_RELEASE:
            dropping_ = true;
            return 1;
        case FL_PASTE:
            // A paste of the clipboard, not a drop, is the focused widget's.
            if (!dropping_) return -1;
            dropping_ = false;
            Dropped(Fl::event_text());
            return 1;
        default:
            return -1;
    }
}

// ---- Memo ----

Memo::Memo(int x, int y, int w, int h, bool readOnly)
    : Fl_Text_Editor(x, y, w, h), buffer_(std::make_unique<Fl_Text_Buffer>()), readOnly_(readOnly) {
    buffer(buffer_.get());
}

Memo::~Memo() { buffer(nullptr); }

int Memo::handle(int event) {
    // Tab and Shift+Tab move the focus on, as in a dialog, rather than
    // typing a tab: none of the program's text boxes asks for tabs.
    if (event == FL_KEYBOARD && Fl::event_key() == FL_Tab && (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) == 0) {
        return 0;
    }
    if (readOnly_) {
        switch (event) {
            case FL_PASTE:
            case FL_DND_ENTER:
            case FL_DND_DRAG:
            case FL_DND_RELEASE:
                return 0;
            case FL_KEYBOARD: {
                // Moving the caret, selecting and copying are all a read-only
                // box allows; every other key would change the text.
                const int key = Fl::event_key();
                const bool navigation = key == FL_Home || key == FL_End || key == FL_Left || key == FL_Right ||
                                        key == FL_Up || key == FL_Down || key == FL_Page_Up || key == FL_Page_Down;
                const bool ctrl = (Fl::event_state() & FL_CTRL) != 0;
                const bool copy = ctrl && (key == 'c' || key == 'a' || key == FL_Insert);
                if (!navigation && !copy) return 0;
                break;
            }
            default: break;
        }
    }
    if (event == FL_MOUSEWHEEL) {
        // The box has no scroll bar to take the wheel: it scrolls itself,
        // three lines a notch, no further than the last line whole.
        if (Fl::event_dy() == 0) return 0;
        const int last = std::max(1, mNBufferLines + 2 - WholeLinesShown());
        scroll(std::clamp(mTopLineNum + 3 * Fl::event_dy(), 1, last), mHorizOffset);
        return 1;
    }
    const int handled = Fl_Text_Editor::handle(event);
    if (event == FL_KEYBOARD && handled != 0) ShowCaretLineWhole();
    return handled;
}

void Memo::Append(const char* text) {
    buffer_->append(text);
    insert_position(buffer_->length());
    ShowCaretLineWhole();
}

int Memo::WholeLinesShown() const { return mMaxsize > 0 ? std::max(1, text_area.h / mMaxsize) : 1; }

void Memo::ShowCaretLineWhole() {
    show_insert_position();
    // FLTK counts a line cut by the bottom edge as shown.
    int x = 0, y = 0;
    for (int tries = 0; tries < mNVisibleLines; ++tries) {
        if (position_to_xy(insert_position(), &x, &y) == 0) break;
        if (y + mMaxsize <= text_area.y + text_area.h) break;
        scroll(mTopLineNum + 1, mHorizOffset);
    }
}

namespace {

// Places a widget in its form's client area, below the menu bar.
void PlaceInClient(Fl_Widget& widget, const TBounds& bounds) {
    const auto* form = dynamic_cast<const FormWindow*>(widget.window());
    const int top = form ? form->ClientTop() : 0;
    widget.resize(bounds.Left, top + bounds.Top, bounds.Width, bounds.Height);
}

class MemoPeer : public backend::MemoPeer {
public:
    explicit MemoPeer(Memo& memo) : memo_(memo) {}

    [[nodiscard]] std::string Text() const override {
        char* raw = memo_.buffer()->text();
        std::string text(raw);
        std::free(raw);
        return text;
    }
    void SetText(std::string_view text) override { memo_.buffer()->text(std::string(text).c_str()); }
    void Append(std::string_view text) override { memo_.Append(std::string(text).c_str()); }
    void SetBounds(const TBounds& bounds) override { PlaceInClient(memo_, bounds); }

private:
    Memo& memo_;
};

class ProgressBarPeer : public backend::ProgressBarPeer {
public:
    explicit ProgressBarPeer(ProgressBar& bar) : bar_(bar) {}
    void Update(int min, int max, int position, bool repaint) override { bar_.Set(min, max, position, repaint); }
    [[nodiscard]] int Span() const override { return bar_.InnerWidth(); }
    void SetBounds(const TBounds& bounds) override { PlaceInClient(bar_, bounds); }

private:
    ProgressBar& bar_;
};

}  // namespace

// ---- ProgressBar ----

ProgressBar::ProgressBar(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
    box(FL_DOWN_BOX);
    color(ToFlColor(TColor::clBtnFace));
    selection_color(fl_rgb_color(6, 176, 37));
}

int ProgressBar::InnerWidth() const { return std::max(0, w() - Fl::box_dw(box())); }

int ProgressBar::FilledWidth() const {
    const int inner = InnerWidth();
    if (max_ <= min_) return 0;
    const auto done = std::int64_t{position_} - min_;
    const auto range = std::int64_t{max_} - min_;
    return static_cast<int>(done * inner / range);
}

void ProgressBar::Set(int min, int max, int position, bool repaint) {
    min_ = min;
    max_ = max;
    position_ = position;
    if (!repaint) return;
    // Commands run inside one click, so the loop cannot draw for us: draw
    // now. Fl::flush draws without taking any input event.
    redraw();
    Fl::flush();
}

void ProgressBar::draw() {
    draw_box(box(), x(), y(), w(), h(), color());
    const int filled = FilledWidth();
    if (filled > 0) {
        fl_rectf(x() + Fl::box_dx(box()), y() + Fl::box_dy(box()), filled, h() - Fl::box_dh(box()), selection_color());
    }
}

// ---- FormPeer ----

FormPeer::FormPeer(const FormDescription& description, const std::string& taskbarTitle, const FormWindow* owner)
    : font_(description.Font),
      fixedSize_(description.BorderStyle == TFormBorderStyle::bsSingle),
      owner_(owner) {
    const int menuHeight = description.Menu.empty() ? 0 : kMenuBarHeight;
    // X11 places the client area; the window manager puts its frame around it.
    window_ = std::make_unique<FormWindow>(description.Bounds.Left, description.Bounds.Top, description.ClientWidth,
                                           description.ClientHeight + menuHeight);
    window_->copy_label(description.Caption.c_str());
    window_->ClosesOnEscape = owner != nullptr;
    // Task bars and window lists show the application title.
    if (!taskbarTitle.empty()) window_->iconlabel(taskbarTitle.c_str());
    window_->color(ToFlColor(description.Color));
    window_->labelfont(ToFlFont(description.Font));
    window_->labelsize(ToFlFontSize(description.Font));
    window_->labelcolor(ToFlColor(description.Font.Color));
    if (menuHeight > 0) {
        menuBar_ = new MenuBar(0, 0, window_->w(), menuHeight);
        menuBar_->box(FL_FLAT_BOX);
        menuBar_->color(ToFlColor(description.Color));
        menuBar_->textfont(ToFlFont(description.Font));
        menuBar_->textsize(ToFlFontSize(description.Font));
        menuBar_->textcolor(ToFlColor(description.Font.Color));
        window_->SetMenuBar(menuBar_);
    }
    window_->end();
    const TBorderIcons& icons = description.BorderIcons;
    frame_ = {.Resize = !fixedSize_ || (icons.SystemMenu && icons.Maximize),
              .ResizeHandle = !fixedSize_,
              .Minimize = icons.SystemMenu && icons.Minimize,
              .Maximize = icons.SystemMenu && icons.Maximize,
              .Close = icons.SystemMenu};
    // A fixed border still lets the window be maximised: the size is kept
    // by the frame hints, not by a maximum size, which would rule that out.
    if (fixedSize_) {
        window_->size_range(window_->w(), window_->h(), 0, 0);
        window_->KeepSize(window_->w(), window_->h());
    } else {
        window_->size_range(100, menuHeight + 40, 0, 0);
    }
}

FormPeer::~FormPeer() { Fl::remove_timeout(&FormPeer::DropCallback, this); }

std::unique_ptr<backend::MemoPeer> FormPeer::CreateMemo(const MemoDescription& description) {
    const auto& b = description.Bounds;
    window_->begin();
    auto* memo = new Memo(b.Left, window_->ClientTop() + b.Top, b.Width, b.Height, description.ReadOnly);
    window_->end();
    memo->box(FL_DOWN_BOX);
    memo->color(ToFlColor(description.Color));
    memo->textfont(ToFlFont(font_));
    memo->textsize(ToFlFontSize(font_));
    memo->textcolor(ToFlColor(font_.Color));
    memo->cursor_color(ToFlColor(font_.Color));
    if (description.WordWrap) memo->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
    if (description.ScrollBars == TScrollStyle::ssNone) memo->scrollbar_width(0);
    widgets_[description.Name] = memo;
    return std::make_unique<MemoPeer>(*memo);
}

std::unique_ptr<backend::ProgressBarPeer> FormPeer::CreateProgressBar(const ProgressBarDescription& description) {
    const auto& b = description.Bounds;
    window_->begin();
    auto* bar = new ProgressBar(b.Left, window_->ClientTop() + b.Top, b.Width, b.Height);
    window_->end();
    widgets_[description.Name] = bar;
    return std::make_unique<ProgressBarPeer>(*bar);
}

void FormPeer::SetMenu(std::vector<backend::MenuEntry> entries) {
    if (!menuBar_) return;
    entries_.assign(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    // Built as items rather than with add(), which would read '/' in a
    // caption as a sub-menu path.
    std::vector<Fl_Menu_Item> items;
    for (auto& entry : entries_) {
        Fl_Menu_Item item{};
        item.text = entry.Caption.c_str();
        item.callback_ = &FormPeer::MenuCallback;
        item.user_data_ = &entry;
        items.push_back(item);
    }
    items.push_back(Fl_Menu_Item{});
    menuBar_->copy(items.data());
}

void FormPeer::MenuCallback(Fl_Widget*, void* entry) { static_cast<backend::MenuEntry*>(entry)->Click(); }

void FormPeer::OnClientResize(std::function<void(int width, int height)> resized) {
    window_->ClientResized = std::move(resized);
}

void FormPeer::ApplyFrameHints() {
    if (owner_ == nullptr) {
        // The main window keeps the usual frame and leads the others.
        LeadWindowGroup(*window_);
        return;
    }
    // A form is the application's, not its owner's: minimising it leaves
    // the main window as it is.
    SetFrameHints(*window_, frame_, owner_, Tie::Application);
}

void FormPeer::Show() {
    window_->show();
    ApplyFrameHints();
}
void FormPeer::Hide() { window_->hide(); }
bool FormPeer::Visible() const { return window_->shown() && window_->visible(); }

void FormPeer::ShowModal() {
    // The owner is disabled meanwhile, as under a system's modal dialog, and
    // enabled again before this window goes, so that the keyboard returns
    // to it.
    if (owner_ != nullptr) {
        SetTakesInput(*owner_, false);
        window_->Hiding = [owner = owner_] { SetTakesInput(*owner, true); };
    }
    window_->set_modal();
    Show();
    Activate(*window_);
    while (window_->shown()) Fl::wait();
    window_->Hiding = nullptr;
    window_->set_non_modal();
}

// The command runs once the drop is over: the file manager waits for the
// drop to finish, and the command may hold the program (a box, a long run).
void FormPeer::AcceptFiles(std::function<void(std::vector<std::string> names)> dropped) {
    filesDropped_ = std::move(dropped);
    window_->Dropped = [this](const char* uriList) {
        auto names = FilesFromUriList(uriList != nullptr ? uriList : "");
        if (names.empty()) return;
        droppedNames_ = std::move(names);
        Fl::add_timeout(0.0, &FormPeer::DropCallback, this);
    };
}

void FormPeer::DropCallback(void* peer) {
    auto& self = *static_cast<FormPeer*>(peer);
    std::vector<std::string> names = std::move(self.droppedNames_);
    self.droppedNames_.clear();
    if (!names.empty()) self.filesDropped_(std::move(names));
}

Fl_Widget* FormPeer::Widget(const std::string& name) const {
    const auto found = widgets_.find(name);
    return found == widgets_.end() ? nullptr : found->second;
}

}  // namespace tk::fltk
