// Forms and the application object.
#pragma once

#include <functional>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Backend.h"
#include "Classes.h"
#include "Controls.h"
#include "Dialogs.h"
#include "FormDescription.h"
#include "Layout.h"
#include "Menus.h"

namespace tk {

// Message box flags and answer, with the values the Windows API gives them.
inline constexpr int MB_OK = 0x00;
inline constexpr int MB_YESNO = 0x04;
inline constexpr int MB_ICONERROR = 0x10;
inline constexpr int MB_ICONQUESTION = 0x20;
inline constexpr int MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

class TApplication;

// The application a component belongs to, through its owners; an Exception
// when there is none.
TApplication& ApplicationOf(const TComponent* component);

// A window built from its form description. A derived form binds its fields
// and handlers by the names the description gives them. Its owner is the
// application, whose backend makes the window.
class TForm : public TComponent {
public:
    TForm(TComponent* owner, const FormDescription& description);
    ~TForm() override;

    [[nodiscard]] const std::string& Caption() const noexcept { return caption_; }
    void Show() { peer_->Show(); }
    void Hide() { peer_->Hide(); }
    [[nodiscard]] bool Visible() const { return peer_->Visible(); }
    // Returns when the user has closed the window.
    int ShowModal();
    // Files dropped onto the window from the desktop go to `handler`, which
    // runs as a menu command does.
    void AcceptFiles(std::function<void(const std::vector<std::string>& names)> handler);

    // The component of that name, or an Exception when there is none of
    // that type.
    template <class T>
    [[nodiscard]] T* Component(std::string_view name) const {
        if (auto* found = dynamic_cast<T*>(FindComponent(name))) return found;
        throw Exception("Component " + std::string(name) + " not found in form " + Name());
    }
    [[nodiscard]] TComponent* FindComponent(std::string_view name) const;
    [[nodiscard]] const std::vector<std::unique_ptr<TComponent>>& Components() const noexcept { return components_; }

    [[nodiscard]] backend::FormPeer& Peer() const noexcept { return *peer_; }

protected:
    // Attaches `handler` to every event that the description names `name`.
    void ConnectHandler(std::string_view name, TNotifyEvent handler);
    // Raises an Exception for an event whose handler was never connected, so
    // a misspelt name shows at start-up and not as a dead menu item.
    void CheckHandlersConnected() const;

private:
    struct PendingEvent {
        std::string Handler;
        TNotifyEvent* Event;
        bool Connected = false;
    };

    void CreateComponent(const ComponentDescription& description);
    void Place(backend::ControlPeer& peer, TAlign align, const TBounds& design);
    void ArrangeControls();

    std::string caption_;
    TApplication& application_;
    FormDescription layout_;  // the design, scaled to the screen
    std::unique_ptr<backend::FormPeer> peer_;
    std::vector<std::unique_ptr<TComponent>> components_;
    std::vector<PendingEvent> events_;
    std::vector<backend::ControlPeer*> placedPeers_;
    std::vector<PlacedControl> placed_;
    int clientWidth_;
    int clientHeight_;
};

class TApplication : public TComponent {
public:
    explicit TApplication(std::unique_ptr<backend::Backend> backend = backend::CreatePlatformBackend());
    ~TApplication() override;

    void Initialize();
    [[nodiscard]] const std::string& Title() const noexcept { return title_; }
    void SetTitle(std::string title);
    void SetIcon(const char* const* xpm);

    // Creates a form owned by the application; the first one becomes the
    // main form, whose closing ends Run.
    template <class F>
    void CreateForm(F*& reference) {
        auto form = std::make_unique<F>(this);
        reference = form.get();
        Adopt(std::move(form));
    }
    [[nodiscard]] TForm* MainForm() const noexcept { return forms_.empty() ? nullptr : forms_.front().get(); }

    // Shows the main form and handles messages until it is closed. A
    // `started` command runs once from inside the loop, as a click's would.
    void Run(const std::function<void()>& started = {});

    // Runs a command the way the message loop does: an exception that escapes
    // it is shown, and the caller goes on. Either way the forms show the
    // state the command left them in, and the input given meanwhile is
    // dropped.
    void Dispatch(const std::function<void()>& command);
    void ShowException(const std::exception& error);
    int MessageBox(std::string_view text, std::string_view caption, int flags);
    // A question with a button for each answer (two or three), in that
    // order, the question icon, and a key for each: the first letter of a
    // word that no button before it took. Returns the index of the answer;
    // closing the box answers the last.
    std::size_t Ask(std::string_view text, std::string_view caption, std::span<const std::string_view> answers);

    [[nodiscard]] backend::Backend& Backend() noexcept { return *backend_; }

private:
    void Adopt(std::unique_ptr<TForm> form);
    // Paints what the progress bars still owe the screen.
    void FlushProgress();

    std::unique_ptr<backend::Backend> backend_;
    std::string title_;
    std::vector<std::unique_ptr<TForm>> forms_;
};

// The one application object, while it exists, for the program's own code;
// the toolkit finds it through the owners.
extern TApplication* Application;

}  // namespace tk
