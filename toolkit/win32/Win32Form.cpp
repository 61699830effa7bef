#include "Win32Form.h"

#include <algorithm>
#include <string>

#include "resource.h"

namespace tk::win32 {

namespace {

int SystemColourIndex(TColor colour) {
    switch (colour) {
        case TColor::clBtnFace: return COLOR_BTNFACE;
        case TColor::clWindow: return COLOR_WINDOW;
        case TColor::clWindowText: return COLOR_WINDOWTEXT;
    }
    return COLOR_WINDOW;
}

BYTE Charset(const std::string& name) {
    if (name == "ANSI_CHARSET") return ANSI_CHARSET;
    if (name == "SYMBOL_CHARSET") return SYMBOL_CHARSET;
    if (name == "OEM_CHARSET") return OEM_CHARSET;
    return DEFAULT_CHARSET;
}

// A negative height is the character height in pixels, already scaled to
// the screen's resolution with the rest of the form.
HFONT CreateFormFont(const FontDescription& font) {
    return ::CreateFontW(font.Height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, Charset(font.Charset),
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                         Widen(font.Name).c_str());
}

// ---- The memo: a multi-line edit control ----

void MoveControl(HWND control, const TBounds& bounds) {
    ::MoveWindow(control, bounds.Left, bounds.Top, bounds.Width, bounds.Height, TRUE);
}

// The edit control ends its lines with "\r\n"; the toolkit with '\n'.
std::wstring ToEditText(std::string_view text) {
    std::wstring wide;
    for (const wchar_t c : Widen(text)) {
        if (c == L'\n') wide += L'\r';
        wide += c;
    }
    return wide;
}

class MemoPeer : public backend::MemoPeer {
public:
    explicit MemoPeer(HWND edit) : edit_(edit) {
        // The edit control's default limit of 32767 characters would silently
        // drop log lines.
        ::SendMessageW(edit_, EM_SETLIMITTEXT, 0, 0);
    }

    [[nodiscard]] std::string Text() const override {
        std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit_)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(::GetWindowTextW(edit_, text.data(), static_cast<int>(text.size()))));
        std::erase(text, L'\r');
        return Narrow(text);
    }

    void SetText(std::string_view text) override { ::SetWindowTextW(edit_, ToEditText(text).c_str()); }

    void Append(std::string_view text) override {
        // Appended where the text ends, so the caret follows the log.
        const auto end = static_cast<WPARAM>(::GetWindowTextLengthW(edit_));
        ::SendMessageW(edit_, EM_SETSEL, end, static_cast<LPARAM>(end));
        ::SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(ToEditText(text).c_str()));
    }

    void SetBounds(const TBounds& bounds) override { MoveControl(edit_, bounds); }

private:
    HWND edit_;
};

// ---- The progress bar: the common controls' one ----

class ProgressBarPeer : public backend::ProgressBarPeer {
public:
    explicit ProgressBarPeer(HWND bar) : bar_(bar) { MeasureSpan(); }

    // A message to the control costs more under some systems than the
    // block it reports, so the control hears of a new state only when it
    // must show it; until then it shows a state that looks the same.
    void Update(int min, int max, int position, bool repaint) override {
        min_ = min;
        max_ = max;
        position_ = position;
        if (!repaint) return;
        Send();
        // Paints now, from inside the command: WM_PAINT is sent to the bar
        // directly, and no other message is taken from the queue.
        ::UpdateWindow(bar_);
    }

    [[nodiscard]] int Span() const override { return span_; }

    // At a new size the last state may look different: the control gets it.
    void SetBounds(const TBounds& bounds) override {
        Send();
        MoveControl(bar_, bounds);
        MeasureSpan();
    }

private:
    void Send() {
        if (min_ != sentMin_ || max_ != sentMax_) {
            ::SendMessageW(bar_, PBM_SETRANGE32, static_cast<WPARAM>(min_), static_cast<LPARAM>(max_));
            sentMin_ = min_;
            sentMax_ = max_;
        }
        ::SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
    }

    // The fill runs inside the bar's border.
    void MeasureSpan() {
        RECT client{};
        ::GetClientRect(bar_, &client);
        span_ = std::max(0, static_cast<int>(client.right - client.left) - 2);
    }

    HWND bar_;
    int min_ = 0, max_ = 100, position_ = 0;
    int sentMin_ = 0, sentMax_ = 100;
    int span_ = 0;
};

bool MaximizesFixedBorder(const FormDescription& description) {
    const TBorderIcons& icons = description.BorderIcons;
    return description.BorderStyle != TFormBorderStyle::bsSizeable && icons.SystemMenu && icons.Maximize;
}

DWORD FormStyle(const FormDescription& description) {
    if (description.BorderStyle == TFormBorderStyle::bsSizeable) return WS_OVERLAPPEDWINDOW;
    DWORD style = WS_OVERLAPPED | WS_CAPTION;
    const TBorderIcons& icons = description.BorderIcons;
    if (icons.SystemMenu) style |= WS_SYSMENU;
    if (icons.SystemMenu && icons.Minimize) style |= WS_MINIMIZEBOX;
    if (icons.SystemMenu && icons.Maximize) style |= WS_MAXIMIZEBOX;
    // A window without a sizing frame gets one size from the X11 window
    // managers under Wine, which then cannot maximise it; its border edges
    // still do not size it (OnHitTest).
    if (MaximizesFixedBorder(description)) style |= WS_THICKFRAME;
    return style;
}

// The outer rectangle: the described outer size, or the frame around the
// described client size when no outer size is given.
RECT FormBounds(const FormDescription& description, DWORD style) {
    const TBounds& b = description.Bounds;
    if (b.Width > 0 && b.Height > 0) return {b.Left, b.Top, b.Left + b.Width, b.Top + b.Height};
    RECT rect{0, 0, description.ClientWidth, description.ClientHeight};
    ::AdjustWindowRectEx(&rect, style, !description.Menu.empty(), 0);
    return {b.Left, b.Top, b.Left + (rect.right - rect.left), b.Top + (rect.bottom - rect.top)};
}

BOOL CALLBACK DisableOthers(HWND window, LPARAM context) {
    auto* self = reinterpret_cast<std::pair<HWND, std::vector<HWND>*>*>(context);
    if (window != self->first && ::IsWindowVisible(window) && ::IsWindowEnabled(window)) {
        ::EnableWindow(window, FALSE);
        self->second->push_back(window);
    }
    return TRUE;
}

HICON LoadIconResource(const wchar_t* name, int size) {
    return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), name, IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

HICON LoadMainIcon() { return LoadIconResource(IDI_MAINICON, ::GetSystemMetrics(SM_CXICON)); }

// The 32 x 32 picture shrunk to 16 x 16 is a blue square; the small icon has
// a picture of its own at that size. Larger small icons, at higher
// resolutions, are the main icon shrunk less.
HICON LoadSmallIcon() {
    const int size = ::GetSystemMetrics(SM_CXSMICON);
    return LoadIconResource(size <= 16 ? IDI_SMALLICON : IDI_MAINICON, size);
}

}  // namespace

// ---- Forms ----

void FormWindow::RegisterClass() { Register(kFormClass, LoadMainIcon(), LoadSmallIcon()); }

FormWindow::FormWindow(const FormDescription& description, const FormContext& context)
    : font_(CreateFormFont(description.Font)),
      textColour_(::GetSysColor(SystemColourIndex(description.Font.Color))),
      sizedByMaximizing_(MaximizesFixedBorder(description)) {
    const DWORD style = FormStyle(description) | WS_CLIPCHILDREN;
    if (!Create(kFormClass, Widen(description.Caption), style, 0, FormBounds(description, style), context.Owner)) {
        throw Exception("Cannot create the window " + description.Name);
    }
}

FormWindow::~FormWindow() {
    // The window takes its menu and controls with it; the font outlives them.
    if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
    if (font_ != nullptr) ::DeleteObject(font_);
}

HWND FormWindow::CreateChild(const wchar_t* className, DWORD style, DWORD exStyle, const TBounds& bounds) {
    const int id = IDC_FIRST_CONTROL + static_cast<int>(children_.size());
    HWND control = ::CreateWindowExW(exStyle, className, L"", WS_CHILD | WS_VISIBLE | style, bounds.Left, bounds.Top,
                                     bounds.Width, bounds.Height, hwnd_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                                     nullptr);
    if (control == nullptr) throw Exception("Cannot create a control");
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    children_.push_back(control);
    return control;
}

std::unique_ptr<backend::MemoPeer> FormWindow::CreateMemo(const MemoDescription& description) {
    DWORD style = WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_NOHIDESEL;
    if (!description.WordWrap) style |= ES_AUTOHSCROLL;
    if (description.ReadOnly) style |= ES_READONLY;
    if (description.ScrollBars == TScrollStyle::ssVertical || description.ScrollBars == TScrollStyle::ssBoth) {
        style |= WS_VSCROLL;
    }
    if (description.ScrollBars == TScrollStyle::ssHorizontal || description.ScrollBars == TScrollStyle::ssBoth) {
        style |= WS_HSCROLL;
    }
    HWND edit = CreateChild(L"EDIT", style, WS_EX_CLIENTEDGE, description.Bounds);
    return std::make_unique<MemoPeer>(edit);
}

std::unique_ptr<backend::ProgressBarPeer> FormWindow::CreateProgressBar(const ProgressBarDescription& description) {
    HWND bar = CreateChild(PROGRESS_CLASSW, 0, 0, description.Bounds);
    return std::make_unique<ProgressBarPeer>(bar);
}

void FormWindow::SetMenu(std::vector<backend::MenuEntry> entries) {
    if (entries.size() > IDM_LAST_MENU_ITEM - IDM_FIRST_MENU_ITEM + 1) throw Exception("Too many menu items");
    HMENU bar = ::CreateMenu();
    menuEntries_.assign(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    UINT id = IDM_FIRST_MENU_ITEM;
    for (const auto& entry : menuEntries_) ::AppendMenuW(bar, MF_STRING, id++, Widen(entry.Caption).c_str());
    HMENU previous = ::GetMenu(hwnd_);
    ::SetMenu(hwnd_, bar);
    if (previous != nullptr) ::DestroyMenu(previous);
    ::DrawMenuBar(hwnd_);
}

void FormWindow::OnClientResize(std::function<void(int width, int height)> resized) {
    clientResized_ = std::move(resized);
}

void FormWindow::Show() {
    ::ShowWindow(hwnd_, SW_SHOW);
    ::UpdateWindow(hwnd_);
}

void FormWindow::Hide() { ::ShowWindow(hwnd_, SW_HIDE); }

bool FormWindow::Visible() const { return hwnd_ != nullptr && ::IsWindowVisible(hwnd_); }

void FormWindow::ShowModal() {
    if (inModalLoop_) throw Exception("The window is already shown modally");
    HWND previous = ::GetActiveWindow();
    std::pair<HWND, std::vector<HWND>*> context{hwnd_, &disabledByModal_};
    ::EnumThreadWindows(::GetCurrentThreadId(), &DisableOthers, reinterpret_cast<LPARAM>(&context));
    inModalLoop_ = true;
    Show();
    ::SetActiveWindow(hwnd_);
    struct LoopEnd {
        FormWindow& form;
        HWND previous;
        ~LoopEnd() {
            form.EndModal();
            form.inModalLoop_ = false;
            if (previous != nullptr && ::IsWindow(previous)) ::SetActiveWindow(previous);
        }
    } end{*this, previous};
    // Escape closes it, as it closes a dialog.
    while (Visible() && PumpOneMessage(false, hwnd_)) {
    }
}

// Gives the other windows back their input before this one goes, so that
// Windows activates one of ours and not some other program's.
void FormWindow::EndModal() {
    for (HWND window : disabledByModal_) {
        if (::IsWindow(window)) ::EnableWindow(window, TRUE);
    }
    disabledByModal_.clear();
}

LRESULT FormWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            if (clientResized_) clientResized_(LOWORD(lParam), HIWORD(lParam));
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) == 0 && lParam == 0) {
                OnCommand(LOWORD(wParam));
                return 0;
            }
            break;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            return OnControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_SETFOCUS:
            OnSetFocus();
            return 0;
        case WM_NCHITTEST:
            return OnHitTest(wParam, lParam);
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_DROPFILES:
            OnDropFiles(reinterpret_cast<HDROP>(wParam));
            return 0;
        case WM_DESTROY:
            if (isMain_) ::PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return Default(message, wParam, lParam);
}

void FormWindow::OnCommand(int id) {
    const auto index = static_cast<std::size_t>(id - IDM_FIRST_MENU_ITEM);
    if (id < IDM_FIRST_MENU_ITEM || index >= menuEntries_.size()) return;
    // The entry catches and shows what the command raises.
    const backend::MenuEntry& entry = menuEntries_[index];
    if (entry.Click) entry.Click();
}

// The memos have the window colour, read-only or not.
LRESULT FormWindow::OnControlColour(HDC dc, HWND) {
    ::SetTextColor(dc, textColour_);
    ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
}

// The sizing frame of a fixed border is border, not a handle to drag.
LRESULT FormWindow::OnHitTest(WPARAM wParam, LPARAM lParam) {
    const LRESULT hit = Default(WM_NCHITTEST, wParam, lParam);
    if (!sizedByMaximizing_) return hit;
    switch (hit) {
        case HTLEFT:
        case HTRIGHT:
        case HTTOP:
        case HTBOTTOM:
        case HTTOPLEFT:
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
        case HTBOTTOMRIGHT:
            return HTBORDER;
        default:
            return hit;
    }
}

// Focus goes to the first control that takes it, as in a dialog.
void FormWindow::OnSetFocus() {
    for (HWND child : children_) {
        if (::GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) {
            ::SetFocus(child);
            return;
        }
    }
}

void FormWindow::AcceptFiles(std::function<void(std::vector<std::string> names)> dropped) {
    filesDropped_ = std::move(dropped);
    // Drops on the log or the bar come here too: the children do not take
    // files themselves.
    ::DragAcceptFiles(hwnd_, TRUE);
}

void FormWindow::OnDropFiles(HDROP drop) {
    std::vector<std::string> names;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring name(::DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        name.resize(::DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size())));
        if (!name.empty()) names.push_back(Narrow(name));
    }
    // Freed before the command runs: it may hold the program for long.
    ::DragFinish(drop);
    if (filesDropped_ && !names.empty()) filesDropped_(std::move(names));
}

void FormWindow::OnClose() {
    if (isMain_) {
        ::DestroyWindow(hwnd_);
        return;
    }
    // Other forms are only hidden, and show again as they were.
    EndModal();
    Hide();
}

}  // namespace tk::win32
