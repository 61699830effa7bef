// The FLTK backend: the factory of this build's window system.
#include <FL/Fl.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>

#include <cerrno>
#include <functional>
#include <memory>

#include "Backend.h"
#include "FltkDialogs.h"
#include "FltkFileDialog.h"
#include "FltkForm.h"
#include "FltkNative.h"
#include "X11Hints.h"

namespace tk::fltk {

namespace {

// Holds what start-up gives it (title, icon) until forms need it; the dialog calls pass straight
// on to free functions of this namespace.
class FltkBackend : public backend::Backend {
public:
    void Initialize() override {
        Fl::scheme("gtk+");
        // Desktop entries find the program's windows by this class.
        Fl_Window::default_xclass(program_invocation_short_name);
        KeepMinimizedModalDown();
    }

    // Given before the forms are created, as start-up does.
    void SetTitle(std::string_view title) override { title_ = title; }

    void SetIcon(const char* const* xpm) override {
        const Fl_Pixmap pixmap(xpm);
        // The RGB image converts the pixmap into pixels of its own, so the local pixmap may go
        // when this function returns.
        icon_ = std::make_unique<Fl_RGB_Image>(&pixmap);
        Fl_Window::default_icon(icon_.get());
    }

    // Forms after the first are dialogs of it, as the help window is of the
    // main window.
    std::unique_ptr<backend::FormPeer> CreateForm(const FormDescription& description) override {
        // The first form gets a null main window and later ones get the first form's. The pointer
        // is never reset, so the first form has to outlive the creation of every later one.
        auto form = std::make_unique<FormPeer>(description, title_, mainWindow_);
        if (mainWindow_ == nullptr) mainWindow_ = &form->Window();
        return form;
    }

    // Shows the form and runs FLTK's loop until it is no longer visible. `started` is passed on by
    // address, not copied, so it must live as long as this call.
    void Run(backend::FormPeer& mainForm, const std::function<void()>& started) override {
        mainForm.Show();
        // Called from the loop, once the window has been mapped.
        Fl::add_timeout(0.0, &Started, const_cast<std::function<void()>*>(&started));
        while (mainForm.Visible()) Fl::wait();
        // If the window closed before the timeout fired, it would still hold the address of
        // `started`. Without an argument this removes the timeout whatever its data.
        Fl::remove_timeout(&Started);
    }

    void ShowMessageBox(std::string_view text, std::string_view caption, backend::MessageIcon icon) override {
        // The qualifier is needed: the plain name would find this member, not the free function.
        fltk::ShowMessageBox(text, caption, icon);
    }

    bool AskYesNo(std::string_view text, std::string_view caption) override { return fltk::AskYesNo(text, caption); }
    std::size_t Ask(std::string_view text, std::string_view caption, const std::vector<std::string>& answers) override {
        return fltk::Ask(text, caption, answers);
    }

    std::optional<std::string> ExecuteFileDialog(const backend::FileDialogRequest& request) override {
        return fltk::ExecuteFileDialog(request);
    }

    void DiscardInput() override { fltk::DiscardInput(); }

private:
    static void Started(void* started) { (*static_cast<std::function<void()>*>(started))(); }

    std::string title_;
    std::unique_ptr<Fl_RGB_Image> icon_;
    // Borrowed: the caller of CreateForm owns the form.
    const FormWindow* mainWindow_ = nullptr;
};

// Throws when the form's peer comes from another backend, so the accessors below need no null
// check on it.
FormPeer& PeerOf(const TForm& form) {
    if (auto* peer = dynamic_cast<FormPeer*>(&form.Peer())) return *peer;
    throw Exception("Form " + form.Name() + " has no FLTK window");
}

}  // namespace

Fl_Double_Window& NativeWindow(const TForm& form) { return PeerOf(form).Window(); }

// Null for a form without a menu bar, where NativeWidget throws for a component it can't find.
MenuBar* NativeMenuBar(const TForm& form) { return PeerOf(form).Menu(); }

Fl_Widget& NativeWidget(const TForm& form, const std::string& componentName) {
    if (Fl_Widget* widget = PeerOf(form).Widget(componentName)) return *widget;
    throw Exception("Form " + form.Name() + " shows no component " + componentName);
}

std::vector<Rect> MenuItemBounds(const TForm& form) {
    const MenuBar* bar = PeerOf(form).Menu();
    return bar ? bar->ItemBounds() : std::vector<Rect>{};
}

}  // namespace tk::fltk

namespace tk::backend {

std::unique_ptr<Backend> CreatePlatformBackend() { return std::make_unique<fltk::FltkBackend>(); }

}  // namespace tk::backend
