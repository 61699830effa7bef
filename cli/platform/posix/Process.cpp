#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "FileSystem.h"
#include "Process.h"

namespace vorn::cli {

void PrepareProcess() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) std::abort();  // nothing safe is left to do
    }
    RemoveStagedOutputOnSignals();
}

}  // namespace vorn::cli
