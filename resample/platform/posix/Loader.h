// Libraries opened with dlopen and their functions found by name, keeping the
// first failure's reason: a set of libraries is usable only whole.
#pragma once

#include <dlfcn.h>

#include <string>

namespace vorn::resample {

class Loader {
public:
    // Opens the library; a failure is kept, and later finds do nothing.
    void* Open(const char* name) {
        if (!error_.empty()) return nullptr;
        void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) Fail(name);
        return library;
    }
    template <typename Function>
    void Find(void* library, const char* name, Function& function) {
        if (library == nullptr || !error_.empty()) return;
        void* symbol = dlsym(library, name);
        if (symbol == nullptr) return Fail(name);
        function = reinterpret_cast<Function>(symbol);
    }
    [[nodiscard]] const std::string& Error() const noexcept { return error_; }

private:
    void Fail(const char* name) {
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : name;
    }
    std::string error_;
};

}  // namespace vorn::resample
