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

HANDLE OpenForIdentity(const std::filesystem::path& path, DWORD flags = 0) {
    return ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

FileIdentity IdentityIn(const BY_HANDLE_FILE_INFORMATION& info) {
    // NTFS file indexes carry a sequence number: a freed one is not handed out again as it was.
    return FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 0};
}

// What stands under the name itself (a link is not followed).
std::optional<BY_HANDLE_FILE_INFORMATION> EntryInformation(const std::filesystem::path& path) {
    const HANDLE handle = OpenForIdentity(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    if (!known) return std::nullopt;
    return info;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
    const HANDLE handle = OpenForIdentity(path);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    if (!known) return std::nullopt;
    return IdentityIn(info);
}

bool Exists(const std::filesystem::path& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<FileIdentity> IdentityOfOpen(std::FILE* stream) {
    if (stream == nullptr) return std::nullopt;
    const int fd = ::_fileno(stream);
    if (fd < 0) return std::nullopt;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
    return IdentityIn(info);
}

std::optional<EntryFacts> EntryFactsOf(const std::filesystem::path& path) {
    const auto info = EntryInformation(path);
    if (!info) return std::nullopt;
    const std::uint64_t written =
        (std::uint64_t{info->ftLastWriteTime.dwHighDateTime} << 32) | info->ftLastWriteTime.dwLowDateTime;
    return EntryFacts{IdentityIn(*info), (std::uint64_t{info->nFileSizeHigh} << 32) | info->nFileSizeLow,
                      static_cast<std::int64_t>(written / 10000000), static_cast<std::int64_t>(written % 10000000) * 100};
}

bool ListedAsGiven(const std::filesystem::path& path) {
    // The folder's own spelling of the name, unit for unit.
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    ::FindClose(search);
    return path.filename().native() == found.cFileName;
}

std::optional<StagedOutput> StagedOutput::Open(const std::filesystem::path& path, bool mayReplace, int& error) {
    error = 0;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    std::optional<FileIdentity> replaces;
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
        BY_HANDLE_FILE_INFORMATION info{};
        const bool known = isDisk && ::GetFileInformationByHandle(probe, &info) != 0;
        ::CloseHandle(probe);
        if (!isDisk) {  // NUL, a console, a pipe: written directly
            OutputStream direct = OutputStream::OpenForWriting(path);
            if (!direct) {
                error = OutputStream::LastOpenError();
                return std::nullopt;
            }
            return StagedOutput(std::move(direct), {}, path, std::nullopt, kNoSyncHandle);
        }
        // The very file the commit may replace: it is found under the name
        // again right before the move, or nothing is replaced.
        if (mayReplace && known) replaces = IdentityIn(info);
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
    // A second handle, for the flush to the disk after the stream has closed
    // its own.
    HANDLE sync = INVALID_HANDLE_VALUE;
    const bool duplicated = ::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &sync, 0, FALSE,
                                              DUPLICATE_SAME_ACCESS) != 0;
    const int fd = duplicated ? ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY) : -1;
    std::FILE* file = fd >= 0 ? ::_fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        error = duplicated ? EIO : ErrnoFor(::GetLastError());
        if (fd >= 0) ::_close(fd); else ::CloseHandle(handle);
        if (duplicated) ::CloseHandle(sync);
        ::DeleteFileW(temporary.c_str());
        ClearPending();
        return std::nullopt;
    }
    return StagedOutput(OutputStream::Writing(CrtFileSink(file)), temporary, path, replaces,
                        reinterpret_cast<SyncHandle>(sync));
}

void ForgetTemporary() noexcept { ClearPending(); }

bool SyncToMedium(StagedOutput::SyncHandle handle, int& error) noexcept {
    if (handle == StagedOutput::kNoSyncHandle) return true;
    if (::FlushFileBuffers(reinterpret_cast<HANDLE>(handle))) return true;
    error = ErrnoFor(::GetLastError());
    return false;
}

void ReleaseSyncHandle(StagedOutput::SyncHandle handle) noexcept {
    if (handle != StagedOutput::kNoSyncHandle) ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

bool MoveIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& final,
                   const std::optional<FileIdentity>& replaces, int& error) {
    // MOVEFILE_WRITE_THROUGH: the move is on the disk when it returns, as
    // the folder's flush makes it on POSIX.
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (const auto standing = EntryInformation(final)) {
        if (!replaces || IdentityIn(*standing) != *replaces) {
            error = EEXIST;
            return false;
        }
        // The file that stood there at staging is still there. What remains:
        // a file put under the name between this look and the move would be
        // replaced; Windows has no move that replaces only a given file.
        flags |= MOVEFILE_REPLACE_EXISTING;
    }
    // Without MOVEFILE_REPLACE_EXISTING the move fails where anything stands
    // under the name, in one step.
    if (::MoveFileExW(temporary.c_str(), final.c_str(), flags)) return true;
    error = ErrnoFor(::GetLastError());
    return false;
}

// MoveIntoPlace wrote the new name through to the disk already.
bool SyncFolderOf(const std::filesystem::path&, int&) noexcept { return true; }

void RemoveTemporary(const std::filesystem::path& temporary) noexcept {
    ::DeleteFileW(temporary.c_str());
    ClearPending();
}

void RemoveStagedOutputOnSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGABRT}) std::signal(signal, RemoveTemporaryAndDie);
}

}  // namespace vorn
