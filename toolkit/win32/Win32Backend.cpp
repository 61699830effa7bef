// The Windows backend: the factory of this build's window system, message
// boxes and the system's file dialogs.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Backend.h"
#include "Win32Form.h"
#include "Win32MessageBox.h"

namespace tk::win32 {

namespace {

// "description|pattern|..." becomes the list of NUL-terminated strings, ended
// by an empty one, that the file dialogs take.
std::wstring DialogFilter(std::string_view filter) {
    std::wstring result = Widen(filter);
    for (wchar_t& c : result) {
        if (c == L'|') c = L'\0';
    }
    result.push_back(L'\0');
    return result;  // c_str() adds the final NUL
}

// The program's window that a modal box or dialog belongs to.
HWND ActiveOwner() { return ::GetActiveWindow(); }

class Win32Backend : public backend::Backend {
public:
    void Initialize() override {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
        ::InitCommonControlsEx(&controls);
        FormWindow::RegisterClass();
    }

    // The main form carries the task-bar button, with its own caption: a
    // window of the application's own for that, as the VCL keeps, is mapped
    // by Wine as a small window of its own beside the forms.
    void SetTitle(std::string_view) override {}

    // The program is DPI-aware (its manifest says so), so this is the
    // screen's own resolution, not one made up for old programs.
    [[nodiscard]] int PixelsPerInch() const override {
        HDC screen = ::GetDC(nullptr);
        const int pixelsPerInch = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
        return pixelsPerInch > 0 ? pixelsPerInch : 96;
    }

    // The icon is the program's resource MAINICON; the picture given here is
    // for window systems without resources.
    void SetIcon(const char* const*) override {}

    // The forms after the first, the main one, belong to it and stay above it.
    std::unique_ptr<backend::FormPeer> CreateForm(const FormDescription& description) override {
        auto form = std::make_unique<FormWindow>(description, context_);
        if (mainForm_ == nullptr) {
            mainForm_ = form->Window();
            context_.Owner = mainForm_;
        }
        return form;
    }

    void Run(backend::FormPeer& mainForm, const std::function<void()>& started) override {
        auto& form = dynamic_cast<FormWindow&>(mainForm);
        form.MakeMainForm();
        form.Show();
        // Painted now, so that the window is there behind a box `started` shows.
        if (HWND window = form.Window()) ::UpdateWindow(window);
        started();
        while (form.Window() != nullptr && PumpOneMessage(true)) {
        }
    }

    void ShowMessageBox(std::string_view text, std::string_view caption, backend::MessageIcon icon) override {
        HWND owner = ActiveOwner();
        UINT flags = icon == backend::MessageIcon::Error ? UINT{MB_OK | MB_ICONERROR} : UINT{MB_OK | MB_ICONINFORMATION};
        // Without a window of ours to belong to, the box still keeps all of
        // them from input.
        if (owner == nullptr) flags |= UINT{MB_TASKMODAL};
        MessageBoxFittingCaption(owner, Widen(text), Widen(caption), flags);
    }

    bool AskYesNo(std::string_view text, std::string_view caption) override {
        HWND owner = ActiveOwner();
        UINT flags = MB_YESNO | MB_ICONQUESTION;
        if (owner == nullptr) flags |= UINT{MB_TASKMODAL};
        return MessageBoxFittingCaption(owner, Widen(text), Widen(caption), flags) == IDYES;
    }

    std::size_t Ask(std::string_view text, std::string_view caption, const std::vector<std::string>& answers) override {
        HWND owner = ActiveOwner();
        UINT flags = MB_ICONQUESTION;
        if (owner == nullptr) flags |= UINT{MB_TASKMODAL};
        std::vector<std::wstring> captions;
        for (const std::string& answer : answers) captions.push_back(Widen(answer));
        return AskWithAnswers(owner, Widen(text), Widen(caption), captions, flags);
    }

    std::optional<std::string> ExecuteFileDialog(const backend::FileDialogRequest& request) override {
        const std::wstring filter = DialogFilter(request.Filter);
        const std::wstring title = Widen(request.Title);
        // Room for the longest path Windows knows, not just MAX_PATH.
        std::vector<wchar_t> name(32768, L'\0');
        const std::wstring offered = Widen(request.FileName);
        if (offered.size() < name.size()) std::copy(offered.begin(), offered.end(), name.begin());

        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = ActiveOwner();
        dialog.lpstrFilter = filter.c_str();
        dialog.nFilterIndex = 1;
        dialog.lpstrFile = name.data();
        dialog.nMaxFile = static_cast<DWORD>(name.size());
        dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
        const std::wstring initialDir = Widen(request.InitialDir);
        dialog.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
        dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
        if (request.FileMustExist) dialog.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
        if (request.OverwritePrompt) dialog.Flags |= OFN_OVERWRITEPROMPT;

        const auto show = [&] {
            return request.Kind == FileDialogKind::Open ? ::GetOpenFileNameW(&dialog) : ::GetSaveFileNameW(&dialog);
        };
        BOOL chosen = show();
        if (!chosen && ::CommDlgExtendedError() == FNERR_INVALIDFILENAME) {
            // The name offered again no longer makes a valid choice: the
            // dialog refuses to open at all, so offer none.
            name.assign(name.size(), L'\0');
            chosen = show();
        }
        if (!chosen) return std::nullopt;
        return Narrow(name.data());
    }

    void DiscardInput() override {
        // The keys, and the mouse in and around the windows (the menu bar
        // is their frame's), each range asked for until it is empty.
        const std::pair<UINT, UINT> ranges[] = {
            {WM_KEYFIRST, WM_KEYLAST}, {WM_MOUSEFIRST, WM_MOUSELAST}, {WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK}};
        MSG message;
        for (const auto& [first, last] : ranges) {
            while (::PeekMessageW(&message, nullptr, first, last, PM_REMOVE)) {
            }
        }
        // So is a close box clicked meanwhile, or any other choice of a
        // window's system menu: the window manager's request to close (an
        // X11 one under Wine, read by the peeks above) is posted as one.
        for (const UINT request : {UINT{WM_SYSCOMMAND}, UINT{WM_CLOSE}}) {
            while (::PeekMessageW(&message, nullptr, request, request, PM_REMOVE)) {
            }
        }
    }

private:
    HWND mainForm_ = nullptr;
    FormContext context_;
};

}  // namespace

}  // namespace tk::win32

namespace tk::backend {

std::unique_ptr<Backend> CreatePlatformBackend() { return std::make_unique<win32::Win32Backend>(); }

}  // namespace tk::backend
