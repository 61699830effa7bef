// FLTK peers of a form and its controls. Private to the FLTK backend.
#pragma once

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Backend.h"

namespace tk::fltk {

Fl_Color ToFlColor(TColor color);
// The FLTK face and pixel size closest to a described font.
Fl_Font ToFlFont(const FontDescription& font);
int ToFlFontSize(const FontDescription& font);

// A form's top-level window. Children with an alignment follow its size the
// way the description says; the others keep their place and size.
class FormWindow : public Fl_Double_Window {
public:
    FormWindow(int x, int y, int w, int h, const char* caption);
    void resize(int x, int y, int w, int h) override;

    struct Aligned {
        Fl_Widget* Widget;
        TAlign Align;
    };
    void SetMenuBar(Fl_Menu_Bar* menuBar) { menuBar_ = menuBar; }
    void AddAligned(Fl_Widget* widget, TAlign align);
    [[nodiscard]] int ClientTop() const { return menuBar_ ? menuBar_->h() : 0; }
    void Arrange();

private:
    Fl_Menu_Bar* menuBar_ = nullptr;
    std::vector<Aligned> aligned_;
};

class Memo : public Fl_Text_Editor {
public:
    Memo(int x, int y, int w, int h, bool readOnly);
    ~Memo() override;
    int handle(int event) override;

private:
    std::unique_ptr<Fl_Text_Buffer> buffer_;
    bool readOnly_;
};

class ProgressBar : public Fl_Widget {
public:
    ProgressBar(int x, int y, int w, int h);
    void Set(int min, int max, int position, bool repaint);
    [[nodiscard]] int InnerWidth() const;
    // Pixels of the inner width that the bar fills.
    [[nodiscard]] int FilledWidth() const;

protected:
    void draw() override;

private:
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
};

class FormPeer : public backend::FormPeer {
public:
    // `taskbarTitle` must outlive the peer.
    FormPeer(const FormDescription& description, const std::string& taskbarTitle);
    ~FormPeer() override;

    std::unique_ptr<backend::MemoPeer> CreateMemo(const MemoDescription& description) override;
    std::unique_ptr<backend::ProgressBarPeer> CreateProgressBar(const ProgressBarDescription& description) override;
    void SetMenu(std::vector<backend::MenuEntry> entries) override;
    void Show() override;
    void Hide() override;
    [[nodiscard]] bool Visible() const override;
    void ShowModal() override;

    [[nodiscard]] FormWindow& Window() const { return *window_; }
    [[nodiscard]] Fl_Menu_Bar* MenuBar() const { return menuBar_; }
    [[nodiscard]] Fl_Widget* Widget(const std::string& name) const;

private:
    static void MenuCallback(Fl_Widget*, void* entry);

    std::unique_ptr<FormWindow> window_;
    Fl_Menu_Bar* menuBar_ = nullptr;  // owned by the window
    std::deque<backend::MenuEntry> entries_;
    std::map<std::string, Fl_Widget*> widgets_;
    FontDescription font_;
    bool fixedSize_;
};

}  // namespace tk::fltk
