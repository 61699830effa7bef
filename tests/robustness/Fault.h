// Helpers for the fault tests: a permission probe, and a watchdog
// that turns a hang on a FIFO into a failure instead of a stuck test run.
#pragma once

#include <filesystem>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#endif

#include "support/ConverterTest.h"

namespace vorn::test {

// True when permission bits do not stop this process (root, or a file system
// that ignores them): then the permission cases cannot be tested honestly.
inline bool PermissionsIgnored(const std::filesystem::path& dir) {
    const auto probe = dir / "permission-probe";
    { std::FILE* f = std::fopen(probe.string().c_str(), "wb"); if (f) std::fclose(f); }
    std::filesystem::permissions(probe, std::filesystem::perms::none);
    std::FILE* f = std::fopen(probe.string().c_str(), "rb");
    if (f != nullptr) std::fclose(f);
    std::filesystem::permissions(probe, std::filesystem::perms::owner_all);
    std::filesystem::remove(probe);
    return f != nullptr;
}

#ifndef _WIN32
// While alive, waits `seconds`; if the test has not finished by then, it runs
// `unblock` (which lets a blocked open, read or write return) and records that
// it had to. A hang thus becomes a failure instead of a stuck test run.
class Watchdog {
public:
    Watchdog(int seconds, std::function<void()> unblock) : unblock_(std::move(unblock)) {
        thread_ = std::thread([this, seconds] {
            std::unique_lock lock(mutex_);
            if (done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) return;
            fired_ = true;
            unblock_();
        });
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() { Finish(); }
    // Stops the watchdog; true when it had to step in (the code under test hung).
    bool Finish() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        if (thread_.joinable()) thread_.join();
        return fired_;
    }

private:
    std::function<void()> unblock_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    bool fired_ = false;
    std::thread thread_;
};

// Connects to both ends of a FIFO for a moment: a reader blocked in opening
// it gets its open, then the end of the data.
inline void TouchFifo(const std::filesystem::path& fifo) {
    const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}
#endif

}  // namespace vorn::test
