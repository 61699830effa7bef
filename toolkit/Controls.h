// The memo with its lines, and the progress bar.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Backend.h"
#include "Classes.h"
#include "FormDescription.h"

namespace tk {

// The lines of a memo. They live in the window itself, so what the user types
// is part of them.
class TStrings {
public:
    explicit TStrings(backend::MemoPeer& peer) : peer_(peer) {}
    TStrings(const TStrings&) = delete;
    TStrings& operator=(const TStrings&) = delete;

    void Clear();
    void Add(std::string_view line);
    // Replaces every line; the caret goes to the start.
    void Assign(const std::vector<std::string>& lines);
    [[nodiscard]] int Count() const { return static_cast<int>(Strings().size()); }
    [[nodiscard]] std::vector<std::string> Strings() const;

private:
    backend::MemoPeer& peer_;
    // An empty box holds no line; once a line was added, even an empty one,
    // it holds at least one.
    bool hasLines_ = false;
};

class TMemo : public TComponent {
public:
    TMemo(const MemoDescription& description, backend::FormPeer& form, TComponent* owner);
    [[nodiscard]] TStrings& Lines() { return lines_; }
    [[nodiscard]] bool ReadOnly() const noexcept { return readOnly_; }
    [[nodiscard]] backend::ControlPeer& Peer() const noexcept { return *peer_; }

private:
    std::unique_ptr<backend::MemoPeer> peer_;
    TStrings lines_;
    bool readOnly_;
};

// A bar filled from Min to Position out of Min to Max. A maximum below the
// minimum is refused with an Exception and leaves the bar as it was; a
// position outside the range is moved to its nearer end.
class TProgressBar : public TComponent {
public:
    TProgressBar(const ProgressBarDescription& description, backend::FormPeer& form, TComponent* owner);

    [[nodiscard]] int Min() const noexcept { return min_; }
    [[nodiscard]] int Max() const noexcept { return max_; }
    [[nodiscard]] int Position() const noexcept { return position_; }
    void SetMin(int value) { SetRange(value, max_); }
    void SetMax(int value) { SetRange(min_, value); }
    void SetRange(int min, int max);
    void SetPosition(int value);
    // Repaints a change that is still waiting for its frame. The application
    // calls it when a command ends and before a message box, so the bar
    // never stays behind what it was told.
    void Flush();
    [[nodiscard]] backend::ControlPeer& Peer() const noexcept { return *peer_; }

    // Repaints follow one another by at least this much, as a film's frames.
    static constexpr std::chrono::steady_clock::duration kFrame = std::chrono::microseconds(1'000'000 / 30);

private:
    struct Picture {
        int Span = -1;
        std::int64_t Fill = -1;
        bool operator==(const Picture&) const = default;
    };

    // Hands every change to the peer, but has it repainted only when the
    // drawn bar changes, and then at most once a frame: a conversion sets the
    // position for every block of 1024 bytes, and under some systems one
    // repaint costs as much as hundreds of blocks.
    void Update(bool now);
    [[nodiscard]] Picture Current() const;

    std::unique_ptr<backend::ProgressBarPeer> peer_;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    Picture drawn_;
    Picture seen_;  // at the last change, drawn or not
    std::optional<std::chrono::steady_clock::time_point> paintedAt_;
};

}  // namespace tk
