// The Windows peers of a form and its controls. Private to the backend.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Backend.h"
#include "Classes.h"
#include "BaseWindow.h"

#include <shellapi.h>

namespace tk::win32 {

inline constexpr wchar_t kFormClass[] = L"VornWavConverterForm";
inline constexpr wchar_t kApplicationClass[] = L"VornWavConverterApplication";

// The application's own window: visible but of zero size in the middle of
// the screen, titled with the application title. It owns the main form, so
// the task bar shows one button, with the application title; minimising it
// hides every form, and activating it from the task bar brings the last
// active one back.
class ApplicationWindow : public BaseWindow<ApplicationWindow> {
public:
    static void RegisterClass();
    ApplicationWindow();
    ~ApplicationWindow() override;

    void SetTitle(std::string_view title);
    void Show();
    // Closing the application's button closes this form.
    void SetMainForm(HWND form) noexcept { mainForm_ = form; }

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    HWND mainForm_ = nullptr;
};

// What every form of the program shares: its font and its owner.
struct FormContext {
    HWND Owner = nullptr;  // forms after the first stay above it
};

class FormWindow : public BaseWindow<FormWindow>, public backend::FormPeer {
public:
    FormWindow(const FormDescription& description, const FormContext& context);
    ~FormWindow() override;

    static void RegisterClass();

    std::unique_ptr<backend::MemoPeer> CreateMemo(const MemoDescription& description) override;
    std::unique_ptr<backend::ProgressBarPeer> CreateProgressBar(const ProgressBarDescription& description) override;
    void SetMenu(std::vector<backend::MenuEntry> entries) override;
    void OnClientResize(std::function<void(int width, int height)> resized) override;
    void Show() override;
    void Hide() override;
    [[nodiscard]] bool Visible() const override;
    void ShowModal() override;
    void AcceptFiles(std::function<void(std::vector<std::string> names)> dropped) override;

    // Closing the main form ends the program's message loop.
    void MakeMainForm() noexcept { isMain_ = true; }

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    HWND CreateChild(const wchar_t* className, DWORD style, DWORD exStyle, const TBounds& bounds);
    void OnCommand(int id);
    LRESULT OnControlColour(HDC dc, HWND control);
    void OnClose();
    void OnDropFiles(HDROP drop);
    void OnSetFocus();
    void EndModal();

    HFONT font_ = nullptr;
    COLORREF textColour_;
    std::vector<HWND> children_;
    std::function<void(int width, int height)> clientResized_;
    std::deque<backend::MenuEntry> menuEntries_;
    std::function<void(std::vector<std::string> names)> filesDropped_;
    bool isMain_ = false;
    bool inModalLoop_ = false;
    std::vector<HWND> disabledByModal_;
};

}  // namespace tk::win32
