// A system library opened on demand with dlopen, and its functions found by
// name. A library or function that is missing leaves the whole set unusable,
// so a caller checks Usable() once after its finds.
#pragma once

#include <dlfcn.h>

namespace tk::fltk {

class SharedLibrary {
public:
    // Global, so the modules the library loads itself find it.
    explicit SharedLibrary(const char* name) : handle_(dlopen(name, RTLD_NOW | RTLD_GLOBAL)), usable_(handle_) {}
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    // Kept loaded: its main loop sources and threads may outlive any dialog.
    ~SharedLibrary() = default;

    template <typename Function>
    void Find(const char* name, Function& function) {
        void* symbol = handle_ ? dlsym(handle_, name) : nullptr;
        if (symbol == nullptr) usable_ = false;
        function = reinterpret_cast<Function>(symbol);
    }
    [[nodiscard]] bool Usable() const noexcept { return usable_; }

private:
    void* handle_;
    bool usable_;
};

}  // namespace tk::fltk
