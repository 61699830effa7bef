// Staged outputs and file identity on Windows: wide-character names, file
// identity from the volume and file index, moves that replace only when asked.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdint>
#include <iterator>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "CrtFile.h"
#include "FileSystem.h"

namespace vorn {

namespace {

wchar_t pendingTemporary[32768];
volatile std::sig_atomic_t havePendingTemporary = 0;

void SetPending(const std::filesystem::path& path) {
    havePendingTemporary = 0;
    const std::wstring& name = path.native();
    if (name.size() >= std::size(pendingTemporary)) return;
    std::wmemcpy(pendingTemporary, name.c_str(), name.size() + 1);
    havePendingTemporary = 1;
}

void ClearPending() { havePendingTemporary = 0; }

extern "C" void RemoveTemporaryAndDie(int signal) {
    // Opened with FILE_SHARE_DELETE: it goes when the process has closed it.
    if (havePendingTemporary) ::DeleteFileW(pendingTemporary);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

int ErrnoFor(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_DISK_FULL: return ENOSPC;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        default: return EIO;
    }
}

HANDLE OpenForIdentity(const std::filesystem::path& path) {
    return ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
    const HANDLE handle = OpenForIdentity(path);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    if (!known) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

bool Exists(const std::filesystem::path& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<StagedOutput> StagedOutput::Open(const std::filesystem::path& path, bool mayReplace, int& error) {
    error = 0;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            error = EISDIR;
            return std::nullopt;
        }
        // Ask the file itself whether it may be written: a rename would
        // otherwise replace a read-only file.
        const HANDLE probe = ::CreateFileW(path.c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE) {
            error = ErrnoFor(::GetLastError());
            return std::nullopt;
        }
        const bool isDisk = ::GetFileType(probe) == FILE_TYPE_DISK;
        ::CloseHandle(probe);
        if (!isDisk) {  // NUL, a console, a pipe: written directly
            Stream direct = Stream::OpenForWriting(path);
            if (!direct) {
                error = Stream::LastOpenError();
                return std::nullopt;
            }
            return StagedOutput(std::move(direct), {}, path, true);
        }
    }

    static std::atomic<unsigned> counter{0};
    const std::filesystem::path temporary = StagingName(
        path, L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) + L".tmp");
    const HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = ErrnoFor(::GetLastError());
        return std::nullopt;
    }
    SetPending(temporary);
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    std::FILE* file = fd >= 0 ? ::_fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        error = EIO;
        if (fd >= 0) ::_close(fd); else ::CloseHandle(handle);
        ::DeleteFileW(temporary.c_str());
        ClearPending();
        return std::nullopt;
    }
    return StagedOutput(Stream::Writing(CrtFileSink(file)), temporary, path, attributes != INVALID_FILE_ATTRIBUTES && mayReplace);
}

void ForgetTemporary() noexcept { ClearPending(); }

bool MoveIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& final, bool replace,
                   int& error) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails where anything stands
    // under the name, in one step.
    if (::MoveFileExW(temporary.c_str(), final.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) return true;
    error = ErrnoFor(::GetLastError());
    return false;
}

void RemoveTemporary(const std::filesystem::path& temporary) noexcept {
    ::DeleteFileW(temporary.c_str());
    ClearPending();
}

void RemoveStagedOutputOnSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGABRT}) std::signal(signal, RemoveTemporaryAndDie);
}

}  // namespace vorn
