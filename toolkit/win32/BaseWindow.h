// A window whose messages go to a C++ object: the window procedure finds the
// object in the window's user data and forwards to its HandleMessage.
#pragma once

#include "Win32.h"

namespace tk::win32 {

template <class Derived>
class BaseWindow {
public:
    BaseWindow() = default;
    BaseWindow(const BaseWindow&) = delete;
    BaseWindow& operator=(const BaseWindow&) = delete;
    // The derived class destroys its window while it is still whole; by now
    // its part is gone, so a window still here is cut loose from this object
    // before it goes, and its last messages reach only DefWindowProc.
    virtual ~BaseWindow() {
        if (hwnd_ != nullptr) {
            ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            ::DestroyWindow(hwnd_);
        }
    }

    [[nodiscard]] HWND Window() const noexcept { return hwnd_; }

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        Derived* self = nullptr;
        if (message == WM_NCCREATE) {
            self = static_cast<Derived*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            self->hwnd_ = hwnd;
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        } else {
            self = reinterpret_cast<Derived*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        }
        if (self == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
        if (message == WM_NCDESTROY) {
            // The system destroyed the window (with its owner, say): forget it.
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            self->hwnd_ = nullptr;
            return ::DefWindowProcW(hwnd, message, wParam, lParam);
        }
        try {
            return self->HandleMessage(message, wParam, lParam);
        } catch (...) {
            KeepPendingException(std::current_exception());
            return 0;
        }
    }

protected:
    static void Register(const wchar_t* className, HICON icon, HICON smallIcon) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &Derived::WindowProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hIcon = icon;
        windowClass.hIconSm = smallIcon;
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = className;
        ::RegisterClassExW(&windowClass);
    }

    bool Create(const wchar_t* className, const std::wstring& caption, DWORD style, DWORD exStyle, RECT bounds,
                HWND owner) {
        ::CreateWindowExW(exStyle, className, caption.c_str(), style, bounds.left, bounds.top,
                          bounds.right - bounds.left, bounds.bottom - bounds.top, owner, nullptr,
                          ::GetModuleHandleW(nullptr), static_cast<Derived*>(this));
        return hwnd_ != nullptr;
    }

    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) {
        return ::DefWindowProcW(hwnd_, message, wParam, lParam);
    }

    HWND hwnd_ = nullptr;
};

}  // namespace tk::win32
