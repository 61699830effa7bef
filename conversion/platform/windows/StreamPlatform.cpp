// File access on Windows: wide-character names, so that any name the file
// dialogs return opens, and 64-bit offsets.
#include <windows.h>

#include <io.h>

#include <cerrno>
#include <sys/stat.h>

#include "Stream.h"

namespace vorn {

namespace {

std::FILE* OpenRegularForReading(const std::filesystem::path& name, int& error) {
    std::FILE* file = ::_wfopen(name.c_str(), L"rb");
    if (file == nullptr) {
        error = errno;
        return nullptr;
    }
    struct _stat64 info {};
    if (::_fstat64(::_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        error = (info.st_mode & _S_IFMT) == _S_IFDIR ? EISDIR : 0;
        std::fclose(file);
        return nullptr;
    }
    return file;
}

bool FileIdOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    return handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &info) != 0;
}

}  // namespace

Stream Stream::OpenForReading(const std::filesystem::path& name) {
    int error = 0;
    Stream stream = Adopt(OpenRegularForReading(name, error));
    SetLastOpenError(error);
    return stream;
}

Stream Stream::OpenForWriting(const std::filesystem::path& name) {
    std::FILE* file = ::_wfopen(name.c_str(), L"wb");
    SetLastOpenError(file == nullptr ? errno : 0);
    return Adopt(file);
}

bool Stream::SeekFile(std::uint64_t offset) {
    return ::_fseeki64(file_, static_cast<long long>(offset), SEEK_SET) == 0;
}

std::uint64_t Stream::FileSize() {
    if (::_fseeki64(file_, 0, SEEK_END) != 0) return 0;
    const long long size = ::_ftelli64(file_);
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

bool Stream::IsSameFileAs(const std::filesystem::path& name) const {
    if (file_ == nullptr) return false;
    BY_HANDLE_FILE_INFORMATION open{}, named{};
    if (!FileIdOf(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file_))), open)) return false;
    const HANDLE handle = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool known = FileIdOf(handle, named);
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    return known && open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
}

}  // namespace vorn
