// An input stream that fails on demand: it holds `bytes` and every read that
// reaches byte `failFrom` fails with EIO, as a disk or a network file system
// that breaks in the middle of a file would. glibc only (fopencookie).
#pragma once

#if defined(__GLIBC__)
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Stream.h"
#include "support/WavFixture.h"

namespace vorn::test {

#define VORN_HAVE_FAILING_STREAM 1

class FailingStream {
public:
    static Stream Open(Bytes bytes, std::uint64_t failFrom) {
        auto* cookie = new Cookie{std::move(bytes), failFrom, 0};
        cookie_io_functions_t functions{&Read, nullptr, &Seek, &Close};
        std::FILE* file = ::fopencookie(cookie, "rb", functions);
        if (file == nullptr) delete cookie;
        return Stream::Adopt(file);
    }

private:
    struct Cookie {
        Bytes Data;
        std::uint64_t FailFrom;
        std::uint64_t Position;
    };

    static ssize_t Read(void* c, char* buffer, std::size_t size) {
        auto* cookie = static_cast<Cookie*>(c);
        if (cookie->Position >= cookie->FailFrom) {
            errno = EIO;
            return -1;
        }
        const std::uint64_t end = std::min<std::uint64_t>({cookie->Position + size, cookie->FailFrom, cookie->Data.size()});
        const std::size_t count = end > cookie->Position ? static_cast<std::size_t>(end - cookie->Position) : 0;
        std::memcpy(buffer, cookie->Data.data() + cookie->Position, count);
        cookie->Position += count;
        return static_cast<ssize_t>(count);
    }

    static int Seek(void* c, off64_t* offset, int whence) {
        auto* cookie = static_cast<Cookie*>(c);
        const std::int64_t base = whence == SEEK_SET   ? 0
                                  : whence == SEEK_CUR ? static_cast<std::int64_t>(cookie->Position)
                                                       : static_cast<std::int64_t>(cookie->Data.size());
        if (base + *offset < 0) return -1;
        cookie->Position = static_cast<std::uint64_t>(base + *offset);
        *offset = static_cast<off64_t>(cookie->Position);
        return 0;
    }

    static int Close(void* c) {
        delete static_cast<Cookie*>(c);
        return 0;
    }
};

}  // namespace vorn::test
#endif
