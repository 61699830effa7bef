#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "KeptSignal.h"

namespace vorn::resample {

// In $TMPDIR, else /tmp. Linux makes a file without a name there (O_TMPFILE);
// where the file system cannot, one with a name no other can take (mkstemp),
// removed at once. Only this process can open it either way.
std::FILE* OpenUnnamedTemporaryFile() {
    const char* folder = std::getenv("TMPDIR");
    const std::string dir = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        std::string name = dir + "/vorn-finish-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return nullptr;
        ::unlink(name.c_str());
    }
    std::FILE* file = ::fdopen(fd, "w+b");
    if (file == nullptr) ::close(fd);
    return file;
}

}  // namespace vorn::resample
