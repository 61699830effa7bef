#include "FltkForm.h"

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

FormWindow::FormWindow(int x, int y, int w, int h, const char* caption) : Fl_Double_Window(x, y, w, h, caption) {
    callback([](Fl_Widget* widget, void*) {
        // A form closes from its close box only, not from Escape.
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        widget->hide();
    });
}

void FormWindow::AddAligned(Fl_Widget* widget, TAlign align) {
    aligned_.push_back({widget, align});
    Arrange();
}

void FormWindow::resize(int x, int y, int w, int h) {
    // No resizable() child, so FLTK leaves every child where it is; the
    // aligned ones are placed here.
    Fl_Double_Window::resize(x, y, w, h);
    Arrange();
}

void FormWindow::Arrange() {
    if (menuBar_) menuBar_->resize(0, 0, w(), menuBar_->h());
    int left = 0, top = ClientTop(), right = w(), bottom = h();
    for (TAlign pass : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
        for (const auto& [widget, align] : aligned_) {
            if (align != pass) continue;
            switch (align) {
                case TAlign::alTop:
                    widget->resize(left, top, right - left, widget->h());
                    top += widget->h();
                    break;
                case TAlign::alBottom:
                    bottom -= widget->h();
                    widget->resize(left, bottom, right - left, widget->h());
                    break;
                case TAlign::alLeft:
                    widget->resize(left, top, widget->w(), bottom - top);
                    left += widget->w();
                    break;
                case TAlign::alRight:
                    right -= widget->w();
                    widget->resize(right, top, widget->w(), bottom - top);
                    break;
                case TAlign::alClient:
                    widget->resize(left, top, std::max(0, right - left), std::max(0, bottom - top));
                    break;
                case TAlign::alNone: break;
            }
        }
    }
    redraw();
}

// ---- Memo ----

Memo::Memo(int x, int y, int w, int h, bool readOnly)
    : Fl_Text_Editor(x, y, w, h), buffer_(std::make_unique<Fl_Text_Buffer>()), readOnly_(readOnly) {
    buffer(buffer_.get());
}

Memo::~Memo() { buffer(nullptr); }

int Memo::handle(int event) {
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
    return Fl_Text_Editor::handle(event);
}

namespace {

class MemoPeer : public backend::MemoPeer {
public:
    MemoPeer(Memo& memo, const std::vector<std::string>& lines) : memo_(memo) {
        for (const auto& line : lines) Add(line);
    }

    void Clear() override {
        memo_.buffer()->text("");
        hasLines_ = false;
    }

    void Add(std::string_view line) override {
        std::string text;
        if (hasLines_) text = "\n";
        text.append(line);
        memo_.buffer()->append(text.c_str());
        hasLines_ = true;
    }

    [[nodiscard]] std::vector<std::string> Lines() const override {
        char* raw = memo_.buffer()->text();
        const std::string text(raw);
        std::free(raw);
        // An empty box holds one empty line once anything was added to it.
        if (text.empty() && !hasLines_) return {};
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return lines;
    }

private:
    Memo& memo_;
    bool hasLines_ = false;
};

class ProgressBarPeer : public backend::ProgressBarPeer {
public:
    explicit ProgressBarPeer(ProgressBar& bar) : bar_(bar) {}
    void Update(int min, int max, int position, bool repaint) override { bar_.Set(min, max, position, repaint); }
    [[nodiscard]] int Span() const override { return bar_.InnerWidth(); }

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

FormPeer::FormPeer(const FormDescription& description, const std::string& taskbarTitle)
    : font_(description.Font), fixedSize_(description.BorderStyle == TFormBorderStyle::bsSingle) {
    const int menuHeight = description.Menu.empty() ? 0 : kMenuBarHeight;
    // X11 places the client area; the window manager puts its frame around it.
    window_ = std::make_unique<FormWindow>(description.Bounds.Left, description.Bounds.Top, description.ClientWidth,
                                           description.ClientHeight + menuHeight, nullptr);
    window_->copy_label(description.Caption.c_str());
    // Task bars and window lists show the application title.
    if (!taskbarTitle.empty()) window_->iconlabel(taskbarTitle.c_str());
    window_->color(ToFlColor(description.Color));
    window_->labelfont(ToFlFont(description.Font));
    window_->labelsize(ToFlFontSize(description.Font));
    window_->labelcolor(ToFlColor(description.Font.Color));
    if (menuHeight > 0) {
        menuBar_ = new Fl_Menu_Bar(0, 0, window_->w(), menuHeight);
        menuBar_->box(FL_FLAT_BOX);
        menuBar_->color(ToFlColor(description.Color));
        menuBar_->textfont(ToFlFont(description.Font));
        menuBar_->textsize(ToFlFontSize(description.Font));
        menuBar_->textcolor(ToFlColor(description.Font.Color));
        window_->SetMenuBar(menuBar_);
    }
    window_->end();
    if (fixedSize_) {
        window_->size_range(window_->w(), window_->h(), window_->w(), window_->h());
    } else {
        window_->size_range(100, menuHeight + 40, 0, 0);
    }
}

FormPeer::~FormPeer() = default;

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
    if (description.Align != TAlign::alNone) window_->AddAligned(memo, description.Align);
    widgets_[description.Name] = memo;
    return std::make_unique<MemoPeer>(*memo, description.Lines);
}

std::unique_ptr<backend::ProgressBarPeer> FormPeer::CreateProgressBar(const ProgressBarDescription& description) {
    const auto& b = description.Bounds;
    window_->begin();
    auto* bar = new ProgressBar(b.Left, window_->ClientTop() + b.Top, b.Width, b.Height);
    window_->end();
    if (description.Align != TAlign::alNone) window_->AddAligned(bar, description.Align);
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

void FormPeer::Show() { window_->show(); }
void FormPeer::Hide() { window_->hide(); }
bool FormPeer::Visible() const { return window_->shown() && window_->visible(); }

void FormPeer::ShowModal() {
    window_->set_modal();
    window_->show();
    while (window_->shown()) Fl::wait();
    window_->set_non_modal();
}

Fl_Widget* FormPeer::Widget(const std::string& name) const {
    const auto found = widgets_.find(name);
    return found == widgets_.end() ? nullptr : found->second;
}

}  // namespace tk::fltk
