#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "KeptSignal.h"

namespace vorn::resample {

// In the user's temporary folder, under a name Windows makes unique, opened
// for this process alone and deleted when closed (also when the process is
// killed). Marked temporary, so that it stays in the cache where it can.
std::FILE* OpenUnnamedTemporaryFile() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return nullptr;
    wchar_t name[MAX_PATH];
    if (::GetTempFileNameW(folder, L"vrn", 0, name) == 0) return nullptr;
    const HANDLE handle = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        ::DeleteFileW(name);
        return nullptr;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = ::_fdopen(fd, "w+b");
    if (file == nullptr) ::_close(fd);
    return file;
}

}  // namespace vorn::resample
