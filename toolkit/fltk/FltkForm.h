// FLTK peers of a form and its controls. Private to the FLTK backend.
#pragma once

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Backend.h"
#include "FltkMenuBar.h"
#include "X11Hints.h"

namespace tk::fltk {

Fl_Color ToFlColor(TColor color);
// The FLTK face and pixel size closest to a described font.
Fl_Font ToFlFont(const FontDescription& font);
int ToFlFontSize(const FontDescription& font);

// A form's top-level window: the menu bar across its top, the client area
// below it. It reports the client area's size as it changes; where the
// controls go is the toolkit's business.
class FormWindow : public Fl_Double_Window {
public:
    FormWindow(int x, int y, int w, int h);
    void resize(int x, int y, int w, int h) override;
    int handle(int event) override;
    void hide() override;

    void SetMenuBar(MenuBar* menuBar) { menuBar_ = menuBar; }
    [[nodiscard]] MenuBar* Menu() const { return menuBar_; }
    [[nodiscard]] int ClientTop() const { return menuBar_ ? menuBar_->h() : 0; }
    std::function<void(int width, int height)> ClientResized;
    // A fixed border: the window keeps this size unless it is maximised.
    void KeepSize(int width, int height) { keptWidth_ = width, keptHeight_ = height; }
    bool ClosesOnEscape = false;
    // Runs before the window goes, while it still has the keyboard.
    std::function<void()> Hiding;
    // Set, the window takes drops from the desktop wherever they land, its
    // log included, and hands on what they carried.
    std::function<void(const char* uriList)> Dropped;

private:
    int HandleDrop(int event);

    bool dropping_ = false;
    int keptWidth_ = 0;
    int keptHeight_ = 0;
    MenuBar* menuBar_ = nullptr;
    MenuKeys menuKeys_;
};

class Memo : public Fl_Text_Editor {
public:
    Memo(int x, int y, int w, int h, bool readOnly);
    ~Memo() override;
    int handle(int event) override;
    // Adds at the end and puts the caret there, with its line whole in view:
    // without scroll bars, the caret is the only way down the text.
    void Append(const char* text);

private:
    // Scrolls until the caret's line shows whole, not cut by the bottom edge.
    void ShowCaretLineWhole();
    // Lines that fit whole into the text area.
    [[nodiscard]] int WholeLinesShown() const;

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
    // `taskbarTitle` must outlive the peer. `owner` is the window this one
    // is a dialog of, or null for the main window.
    FormPeer(const FormDescription& description, const std::string& taskbarTitle, const FormWindow* owner);
    ~FormPeer() override;

    std::unique_ptr<backend::MemoPeer> CreateMemo(const MemoDescription& description) override;
    std::unique_ptr<backend::ProgressBarPeer> CreateProgressBar(const ProgressBarDescription& description) override;
    void SetMenu(std::vector<backend::MenuEntry> entries) override;
    void OnClientResize(std::function<void(int width, int height)> resized) override;
    void Show() override;
    void Hide() override;
    [[nodiscard]] bool Visible() const override;
    void ShowModal() override;
    void AcceptFiles(std::function<void(std::vector<std::string> names)> dropped) override;

    [[nodiscard]] FormWindow& Window() const { return *window_; }
    [[nodiscard]] MenuBar* Menu() const { return menuBar_; }
    [[nodiscard]] Fl_Widget* Widget(const std::string& name) const;

private:
    static void MenuCallback(Fl_Widget*, void* entry);
    static void DropCallback(void* peer);
    // What FLTK guessed for the frame is replaced once the window exists.
    void ApplyFrameHints();

    std::unique_ptr<FormWindow> window_;
    MenuBar* menuBar_ = nullptr;  // owned by the window
    std::deque<backend::MenuEntry> entries_;
    std::map<std::string, Fl_Widget*> widgets_;
    FontDescription font_;
    bool fixedSize_;
    FrameFunctions frame_;
    const FormWindow* owner_;
    std::function<void(std::vector<std::string> names)> filesDropped_;
    std::vector<std::string> droppedNames_;  // of the last drop, until its command runs
};

}  // namespace tk::fltk
