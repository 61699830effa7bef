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
    LRESULT OnHitTest(WPARAM wParam, LPARAM lParam);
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
    // A fixed border that may be maximised: sized by maximising only.
    bool sizedByMaximizing_ = false;
    bool inModalLoop_ = false;
    std::vector<HWND> disabledByModal_;
};

}  // namespace tk::win32
