/*
 * Builds windows from descriptions and runs the program's commands on top of a backend. A form
 * scales its design, has the backend create the window, then creates the components, lays them out
 * and wires the menu. Menu clicks, dropped files and the start command go through
 * TApplication::Dispatch, which shows escaping standard exceptions, paints pending progress and
 * drops stale input. Forms reach the application through their owner chain, and the application
 * owns the forms it creates.
 */
#include "Forms.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <type_traits>

#include "Scaling.h"

namespace tk {

// Set by the TApplication constructor and reset to null by its destructor.
TApplication* Application = nullptr;

TApplication& ApplicationOf(const TComponent* component) {
    // The search starts at the component itself, so passing the application returns it at once; a
    // null pointer ends in the exception.
    for (; component != nullptr; component = component->Owner()) {
        if (auto* application = dynamic_cast<const TApplication*>(component)) {
            return const_cast<TApplication&>(*application);
        }
    }
    throw Exception("A form needs the application object as its owner");
}

// ---- TForm ----

TForm::TForm(TComponent* owner, const FormDescription& design)
    : TComponent(design.Name, owner),
      caption_(design.Caption),
      application_(ApplicationOf(owner)),
      layout_(ScaledForm(design, application_.Backend().PixelsPerInch())),
      peer_(application_.Backend().CreateForm(layout_)),
      clientWidth_(layout_.ClientWidth),
      clientHeight_(layout_.ClientHeight) {
    // Components must exist before the layout runs and before the menu is looked up by name.
    for (const auto& component : layout_.Components) CreateComponent(component);
    ArrangeControls();
    peer_->OnClientResize([this](int width, int height) {
        clientWidth_ = width;
        clientHeight_ = height;
        ArrangeControls();
    });

    if (!layout_.Menu.empty()) {
        std::vector<backend::MenuEntry> entries;
        for (TMenuItem* item : Component<TMainMenu>(layout_.Menu)->Items) {
            // The entry holds a plain pointer to the item, which the form keeps in components_.
            // Dispatch sits between the two because Click lets exceptions through.
            entries.push_back({item->Caption(), [this, item] { application_.Dispatch([item] { item->Click(); }); }});
        }
        peer_->SetMenu(std::move(entries));
    }
}

// Members go in reverse order of declaration, so the components are destroyed before the peer of
// the window they were created in.
TForm::~TForm() = default;

void TForm::CreateComponent(const ComponentDescription& description) {
    std::visit(
        [this](const auto& d) {
            using D = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<D, MemoDescription>) {
                auto memo = std::make_unique<TMemo>(d, *peer_, this);
                Place(memo->Peer(), d.Align, d.Bounds);
                components_.push_back(std::move(memo));
            } else if constexpr (std::is_same_v<D, ProgressBarDescription>) {
                auto bar = std::make_unique<TProgressBar>(d, *peer_, this);
                Place(bar->Peer(), d.Align, d.Bounds);
                components_.push_back(std::move(bar));
            } else if constexpr (std::is_same_v<D, MainMenuDescription>) {
                auto menu = std::make_unique<TMainMenu>(d.Name, this);
                for (const auto& itemDescription : d.Items) {
                    auto item = std::make_unique<TMenuItem>(itemDescription.Name, itemDescription.Caption, this);
                    menu->Items.push_back(item.get());
                    // The pointer to OnClick stays good when components_ grows or the item is
                    // moved into it: only the unique_ptr moves, the item stays where it was
                    // allocated.
                    if (!itemDescription.OnClick.empty()) events_.push_back({itemDescription.OnClick, &item->OnClick});
                    components_.push_back(std::move(item));
                }
                components_.push_back(std::move(menu));
            } else if constexpr (std::is_same_v<D, FileDialogDescription>) {
                if (d.Kind == FileDialogKind::Open) {
                    components_.push_back(std::make_unique<TOpenDialog>(d, this));
                } else {
                    components_.push_back(std::make_unique<TSaveDialog>(d, this));
                }
            }
        },
        description);
}

void TForm::Place(backend::ControlPeer& peer, TAlign align, const TBounds& design) {
    // Both lists grow together, so index i means the same control in each; ArrangeControls relies
    // on that.
    placedPeers_.push_back(&peer);
    placed_.push_back({align, design});
}

// Controls without alignment stay where the backend first put them.
void TForm::ArrangeControls() {
    const auto bounds = AlignControls(clientWidth_, clientHeight_, placed_);
    for (std::size_t i = 0; i < placed_.size(); ++i) {
        if (placed_[i].Align != TAlign::alNone) placedPeers_[i]->SetBounds(bounds[i]);
    }
}

TComponent* TForm::FindComponent(std::string_view name) const {
    for (const auto& component : components_) {
        if (component->Name() == name) return component.get();
    }
    return nullptr;
}

int TForm::ShowModal() {
    peer_->ShowModal();
    return mrCancel;  // the only way out is the close box
}

void TForm::AcceptFiles(std::function<void(const std::vector<std::string>& names)> handler) {
    peer_->AcceptFiles([this, handler = std::move(handler)](std::vector<std::string> names) {
        // Capturing by reference is enough here, as Dispatch runs the command before it returns.
        application_.Dispatch([&] { handler(names); });
    });
}

void TForm::ConnectHandler(std::string_view name, TNotifyEvent handler) {
    bool used = false;
    // The search goes on after a match, since several items may name the same handler and all of
    // them get it.
    for (auto& event : events_) {
        if (event.Handler == name) {
            *event.Event = handler;
            event.Connected = used = true;
        }
    }
    if (!used) throw Exception("Form " + Name() + " names no event handler " + std::string(name));
}

// Meant to be called after the last ConnectHandler; it stops at the first event still unconnected.
void TForm::CheckHandlersConnected() const {
    for (const auto& event : events_) {
        if (!event.Connected) throw Exception("Form " + Name() + " has no event handler " + event.Handler);
    }
}

// ---- TApplication ----

TApplication::TApplication(std::unique_ptr<backend::Backend> backend) : TComponent("Application"), backend_(std::move(backend)) {
    // Throwing before the assignment keeps the first object registered: a constructor that throws
    // is not followed by its destructor, which would clear the pointer.
    if (Application) throw Exception("There is already an application object");
    Application = this;
}

// Removing from the back destroys the newest form first, an order the vector's own destruction
// does not promise.
TApplication::~TApplication() {
    // Later forms may refer to earlier ones, never the other way round.
    while (!forms_.empty()) forms_.pop_back();
    Application = nullptr;
}

void TApplication::Initialize() { backend_->Initialize(); }

void TApplication::SetTitle(std::string title) {
    title_ = std::move(title);
    backend_->SetTitle(title_);
}

void TApplication::SetIcon(const char* const* xpm) { backend_->SetIcon(xpm); }

void TApplication::Adopt(std::unique_ptr<TForm> form) { forms_.push_back(std::move(form)); }

void TApplication::Run(const std::function<void()>& started) {
    TForm* main = MainForm();
    // The main form is the first one created, so CreateForm has to come before Run.
    if (!main) throw Exception("The application has no main form");
    backend_->Run(main->Peer(), [this, &started] {
        if (started) Dispatch(started);
    });
}

void TApplication::Dispatch(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& error) {
        ShowException(error);
    }
    // Reached after a normal end and after a shown error alike. Input is discarded last, so clicks
    // made while the command or its error box was up do not start another command.
    FlushProgress();
    backend_->DiscardInput();
}

void TApplication::FlushProgress() {
    for (const auto& form : forms_) {
        for (const auto& component : form->Components()) {
            if (auto* bar = dynamic_cast<TProgressBar*>(component.get())) bar->Flush();
        }
    }
}

void TApplication::ShowException(const std::exception& error) {
    MessageBox(error.what(), title_, MB_OK | MB_ICONERROR);
}

namespace {

// "Yes, finished" after "Yes" -> "Yes, &finished": the first letter of a
// word that no caption before took, else the first free letter; '&' itself
// doubled.
std::vector<std::string> WithMnemonics(std::span<const std::string_view> captions) {
    std::vector<std::string> marked;
    // Holds the chosen letters in lower case, so "Yes" and "yellow" compete for the same key.
    std::string taken;
    const auto isLetter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    for (const std::string_view caption : captions) {
        std::optional<std::size_t> at;
        // The first pass accepts word starts only, the second any letter or digit. For "No" and
        // "No" the results are "&No" and "N&o"; a third "No" finds nothing free and stays
        // unmarked.
        for (const bool wordStartsOnly : {true, false}) {
            for (std::size_t i = 0; i < caption.size() && !at; ++i) {
                const bool wordStart = i == 0 || !isLetter(caption[i - 1]);
                if (isLetter(caption[i]) && (wordStart || !wordStartsOnly) &&
                    taken.find(lower(caption[i])) == std::string::npos) {
                    at = i;
                }
            }
        }
        std::string text;
        for (std::size_t i = 0; i < caption.size(); ++i) {
            if (at && i == *at) text += '&';
            if (caption[i] == '&') text += '&';
            text += caption[i];
        }
        if (at) taken += lower(caption[*at]);
        marked.push_back(std::move(text));
    }
    return marked;
}

}  // namespace

std::size_t TApplication::Ask(std::string_view text, std::string_view caption, std::span<const std::string_view> answers) {
    // Without this return, size() - 1 below would wrap around to a huge index.
    if (answers.empty()) return 0;
    FlushProgress();
    // An index past the end counts as the last answer, the one that also stands for closing the
    // box.
    return std::min(backend_->Ask(text, caption, WithMnemonics(answers)), answers.size() - 1);
}

int TApplication::MessageBox(std::string_view text, std::string_view caption, int flags) {
    // The box comes after everything the command did before it, on screen too.
    FlushProgress();
    // The yes/no question is tested first and ignores the icon flags. MB_OK is 0 and so cannot be
    // tested for; it is simply what remains.
    if ((flags & MB_YESNO) == MB_YESNO) return backend_->AskYesNo(text, caption) ? IDYES : IDNO;
    const auto icon = (flags & MB_ICONERROR) == MB_ICONERROR ? backend::MessageIcon::Error : backend::MessageIcon::Information;
    backend_->ShowMessageBox(text, caption, icon);
    return IDOK;
}

}  // namespace tk
