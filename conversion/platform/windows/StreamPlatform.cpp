// File access on Windows: wide-character names, so that any name the file
// dialogs return opens, and 64-bit offsets. The runtime's stream gets no
// buffer: ours (Stream.h) already gathers the bytes.
#include <windows.h>

#include <io.h>

#include <cerrno>
#include <sys/stat.h>

#include "CrtFile.h"
#include "Stream.h"

namespace vorn {

namespace {

// For calls that can fail without setting errno: EIO then stands in, so a failure never reports 0.
// Callers clear errno first, or an older error would be taken for theirs.
int Reason() { return errno != 0 ? errno : EIO; }

std::FILE* OpenRegularForReading(const std::filesystem::path& name, int& error) {
    std::FILE* file = ::_wfopen(name.c_str(), L"rb");
    if (file == nullptr) {
        error = errno;
        return nullptr;
    }
    struct _stat64 info {};
    if (::_fstat64(::_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        // A null result with error 0 means the name opened but is neither a regular file nor a
        // folder, such as a device; info starts zeroed for the case where _fstat64 fails.
        error = (info.st_mode & _S_IFMT) == _S_IFDIR ? EISDIR : 0;
        std::fclose(file);
        return nullptr;
    }
    return file;
}

bool FileIdOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    return handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &info) != 0;
}

// Owns the stream for both classes below and closes it on destruction unless Close has done so.
class CrtFile {
public:
    // setvbuf has to come before any other operation on the stream, and file must not be null.
    explicit CrtFile(std::FILE* file) : file_(file) { std::setvbuf(file_, nullptr, _IONBF, 0); }
    CrtFile(const CrtFile&) = delete;
    CrtFile& operator=(const CrtFile&) = delete;
    ~CrtFile() {
        if (file_ != nullptr) std::fclose(file_);
    }

    bool Seek(std::uint64_t offset, int& error) {
        errno = 0;
        if (::_fseeki64(file_, static_cast<long long>(offset), SEEK_SET) == 0) return true;
        error = Reason();
        return false;
    }

    bool Close(int& error) {
        errno = 0;
        std::FILE* file = file_;
        // Cleared before fclose, because the stream is gone even when fclose fails and the
        // destructor would close it a second time. For the same reason nothing may use the object
        // after Close.
        file_ = nullptr;
        if (std::fclose(file) == 0) return true;
        error = Reason();
        return false;
    }

protected:
    std::FILE* file_;
};

class FileSource final : public ByteSource, CrtFile {
public:
    using CrtFile::CrtFile;

    // A length that cannot be read counts as 0, the same as an empty file.
    std::uint64_t Size() override {
        const long long size = ::_filelengthi64(::_fileno(file_));
        return size < 0 ? 0 : static_cast<std::uint64_t>(size);
    }

    // A short count with error untouched is the end of the file: 16 bytes asked at offset 90 of a
    // 100-byte file return 10. On a read error the bytes that did arrive are still counted.
    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> into, int& error) override {
        if (!Seek(offset, error)) return 0;
        errno = 0;
        const std::size_t got = std::fread(into.data(), 1, into.size(), file_);
        if (got < into.size() && std::ferror(file_)) {
            error = Reason();
            // The error flag would otherwise stay set and make a later short read at the end of
            // the file look like a failure.
            std::clearerr(file_);
        }
        return got;
    }

    bool IsSameFileAs(const std::filesystem::path& name) const override {
        BY_HANDLE_FILE_INFORMATION open{}, named{};
        if (!FileIdOf(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file_))), open)) return false;
        // Access 0 asks for attributes only, so the open does not need read permission on the
        // data; the backup flag lets a folder's name open too.
        const HANDLE handle = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        const bool known = FileIdOf(handle, named);
        // Only the handle opened here is closed; the other one belongs to the stream.
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
        return known && open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
               open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
    }
};

class FileSink final : public ByteSink, CrtFile {
public:
    using CrtFile::CrtFile;

    bool Write(std::span<const std::byte> bytes, int& error) override {
        if (bytes.empty()) return true;
        errno = 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size()) return true;
        error = Reason();
        return false;
    }

    bool SeekTo(std::uint64_t offset, int& error) override { return Seek(offset, error); }
    bool Close(int& error) override { return CrtFile::Close(error); }
};

}  // namespace

std::unique_ptr<ByteSink> CrtFileSink(std::FILE* file) { return std::make_unique<FileSink>(file); }

InputStream InputStream::OpenForReading(const std::filesystem::path& name) {
    int error = 0;
    std::FILE* file = OpenRegularForReading(name, error);
    InputStream stream = file == nullptr ? InputStream{} : Reading(std::make_unique<FileSource>(file));
    SetLastOpenError(error);
    return stream;
}

OutputStream OutputStream::OpenForWriting(const std::filesystem::path& name) {
    std::FILE* file = ::_wfopen(name.c_str(), L"wb");
    // Taken right after the open, before building the stream can change errno. "wb" has by then
    // emptied a file that already stood there.
    const int error = file == nullptr ? errno : 0;
    OutputStream stream = file == nullptr ? OutputStream{} : Writing(CrtFileSink(file));
    SetLastOpenError(error);
    return stream;
}

}  // namespace vorn
