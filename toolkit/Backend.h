// The seam between the portable toolkit classes and a window system. The
// portable classes keep the rules (where aligned controls go, what the lines
// of a memo are, how errors are shown); a backend only makes the window
// system's calls. Each backend folder implements these interfaces and
// defines CreatePlatformBackend() in one factory file.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FormDescription.h"

namespace tk::backend {

class ControlPeer {
public:
    virtual ~ControlPeer() = default;
    // In the coordinates of the form's client area.
    virtual void SetBounds(const TBounds& bounds) = 0;
};

// A multi-line text box. Its text separates lines with '\n', whatever the
// window system stores.
class MemoPeer : public ControlPeer {
public:
    [[nodiscard]] virtual std::string Text() const = 0;
    virtual void SetText(std::string_view text) = 0;
    // Adds at the end, where the caret then stands.
    virtual void Append(std::string_view text) = 0;
};

class ProgressBarPeer : public ControlPeer {
public:
    // Takes the bar's state; called with min <= position <= max only. With
    // `repaint`, the new state must be on the screen when this returns,
    // without handling any input in between: a long command updates the bar
    // from inside one click. Without it the bar need not be drawn now: the
    // picture is the same, or the toolkit repaints it within a frame.
    virtual void Update(int min, int max, int position, bool repaint) = 0;
    // The length in pixels that the bar's fill can take now; 0 when unknown,
    // and then every change is repainted.
    [[nodiscard]] virtual int Span() const { return 0; }
    // The clock that paces the repaints.
    [[nodiscard]] virtual std::chrono::steady_clock::time_point Now() const { return std::chrono::steady_clock::now(); }
};

struct MenuEntry {
    std::string Caption;
    std::function<void()> Click;
};

class FormPeer {
public:
    virtual ~FormPeer() = default;
    virtual std::unique_ptr<MemoPeer> CreateMemo(const MemoDescription& description) = 0;
    virtual std::unique_ptr<ProgressBarPeer> CreateProgressBar(const ProgressBarDescription& description) = 0;
    virtual void SetMenu(std::vector<MenuEntry> entries) = 0;
    // Called with the new width and height whenever the client area changes
    // size, the user's doing or the window system's.
    virtual void OnClientResize(std::function<void(int width, int height)> resized) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    [[nodiscard]] virtual bool Visible() const = 0;
    // Shows the window, keeps every other window of the program from input
    // and returns when the user has closed it.
    virtual void ShowModal() = 0;
    // From now on the window takes files dropped onto it from the desktop's
    // file manager: `dropped` gets their names in UTF-8, in the order given.
    virtual void AcceptFiles(std::function<void(std::vector<std::string> names)> dropped) = 0;
};

struct FileDialogRequest {
    FileDialogKind Kind = FileDialogKind::Open;
    std::string Title;
    std::string Filter;    // "description|pattern|description|pattern..."
    std::string FileName;  // offered as the initial choice, may be empty
    // Where the dialog starts when FileName names no folder; may be empty.
    std::string InitialDir;
    bool FileMustExist = false;
    bool OverwritePrompt = false;
};

enum class MessageIcon { Information, Error, Question };

class Backend {
public:
    virtual ~Backend() = default;
    virtual void Initialize() = 0;
    virtual void SetTitle(std::string_view title) = 0;
    // An XPM image, used as the icon of every window.
    virtual void SetIcon(const char* const* xpm) = 0;
    // The screen's resolution; forms are scaled to it when above 96.
    [[nodiscard]] virtual int PixelsPerInch() const { return 96; }
    virtual std::unique_ptr<FormPeer> CreateForm(const FormDescription& description) = 0;
    // Shows `mainForm`, calls `started` once the window is on the screen (so
    // a box it shows has a window to belong to), and runs the message loop
    // until `mainForm` has been closed.
    virtual void Run(FormPeer& mainForm, const std::function<void()>& started) = 0;
    // A modal box with the text, the caption, the icon and one OK button, at
    // least as wide as its caption needs.
    virtual void ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon) = 0;
    // The same with the question icon and the buttons Yes and No; true for
    // Yes. Closing the box otherwise answers No.
    virtual bool AskYesNo(std::string_view text, std::string_view caption) = 0;
    // The question icon and one button per answer (two or three), in that
    // order, each caption with its '&' mnemonic; the first is the default.
    // Returns the index of the answer; closing the box answers the last.
    virtual std::size_t Ask(std::string_view text, std::string_view caption, const std::vector<std::string>& answers) = 0;
    // The chosen file name, or nothing when the user cancelled.
    virtual std::optional<std::string> ExecuteFileDialog(const FileDialogRequest& request) = 0;
    // Drops the clicks, keys and requests to close a window that wait in the
    // queue, given while a command ran: a command holds the program until it ends, and what the
    // user did meanwhile is not done afterwards, on every window system alike.
    virtual void DiscardInput() = 0;
};

// The window system this build was made for.
std::unique_ptr<Backend> CreatePlatformBackend();

}  // namespace tk::backend
