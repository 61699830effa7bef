// The progress bar takes every position but repaints only when the drawn
// bar changes, at most once a frame: a conversion sets the position once per
// 1024-byte block. The bar's clock is the test's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Controls.h"

namespace {

struct BarState {
    int Min, Max, Position;
};

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
constexpr Clock::duration kFrame = tk::TProgressBar::kFrame;

// Records what the bar hands over; its span and its clock are set by the test.
class RecordingBar : public tk::backend::ProgressBarPeer {
public:
    RecordingBar(int& span, Clock::time_point& time) : span_(span), time_(time) {}
    void Update(int min, int max, int position, bool repaint) override {
        Current = {min, max, position};
        ++Updates;
        if (repaint) {
            Drawn = Current;
            DrawnSpan = span_;
            DrawnAt = time_;
            ++Repaints;
        }
    }
    [[nodiscard]] int Span() const override { return span_; }
    [[nodiscard]] Clock::time_point Now() const override {
        ++ClockReads;
        return time_;
    }
    void SetBounds(const tk::TBounds&) override {}

    BarState Current{};
    BarState Drawn{};
    int DrawnSpan = -1;
    Clock::time_point DrawnAt{};
    int Updates = 0;
    int Repaints = 0;
    mutable int ClockReads = 0;

private:
    int& span_;
    Clock::time_point& time_;
};

class OneBarForm : public tk::backend::FormPeer {
public:
    std::unique_ptr<tk::backend::MemoPeer> CreateMemo(const tk::MemoDescription&) override { return nullptr; }
    std::unique_ptr<tk::backend::ProgressBarPeer> CreateProgressBar(const tk::ProgressBarDescription&) override {
        auto bar = std::make_unique<RecordingBar>(Span, Time);
        Bar = bar.get();
        return bar;
    }
    void SetMenu(std::vector<tk::backend::MenuEntry>) override {}
    void OnClientResize(std::function<void(int, int)>) override {}
    void Show() override {}
    void Hide() override {}
    [[nodiscard]] bool Visible() const override { return false; }
    void ShowModal() override {}
    void AcceptFiles(std::function<void(std::vector<std::string>)>) override {}

    int Span = 539;
    Clock::time_point Time{};
    RecordingBar* Bar = nullptr;
};

// Pixels filled, as a bar of that span draws the state.
std::int64_t Fill(const BarState& state, int span) {
    if (state.Max == state.Min) return 0;
    return (std::int64_t{state.Position} - state.Min) * span / (std::int64_t{state.Max} - state.Min);
}

tk::ProgressBarDescription Description() {
    tk::ProgressBarDescription description;
    description.Name = "ProgressBar1";
    return description;
}

class ProgressRepaint : public testing::Test {
protected:
    OneBarForm form;
    tk::TProgressBar bar{Description(), form, nullptr};
    RecordingBar& peer = *form.Bar;

    // A run as the conversion makes it: the range of the data, then the
    // offset of every block, each block taking `perBlock` on the clock.
    void Run(int dataStart, int dataLength, Clock::duration perBlock) {
        bar.SetMin(0);
        bar.SetMax(dataStart + dataLength);
        for (int position = dataStart; position < dataStart + dataLength; position += 1024) {
            form.Time += perBlock;
            const std::int64_t before = Fill(peer.Current, form.Span);
            const Clock::time_point lastRepaint = peer.DrawnAt;
            bar.SetPosition(position);
            ASSERT_EQ(peer.Current.Position, position) << "every position reaches the peer";
            // The screen catches up at the first change a frame or more
            // after the last repaint.
            if (Fill(peer.Current, form.Span) != before && form.Time - lastRepaint >= kFrame) {
                ASSERT_EQ(Fill(peer.Drawn, peer.DrawnSpan), Fill(peer.Current, form.Span))
                    << "the screen lags behind at position " << position;
            }
        }
    }
};

TEST_F(ProgressRepaint, SlowRunRepaintsOncePerPixel) {
    const int blocks = 256 * 1024;  // a 256 MiB input
    const int updatesBefore = peer.Updates;
    const int repaintsBefore = peer.Repaints;
    // Each block takes a frame: every pixel gets its repaint.
    Run(44, blocks * 1024, kFrame);
    EXPECT_EQ(peer.Updates - updatesBefore, blocks + 2) << "the range, then every block";
    // Fills 1 to 538 of 539 pixels, each once: the last block starts 980
    // bytes before the maximum.
    EXPECT_EQ(peer.Repaints - repaintsBefore, 538);
}

TEST_F(ProgressRepaint, FastRunRepaintsAtMostOnceAFrameAndFlushesTheRest) {
    struct Case {
        int Blocks;
        Clock::duration PerBlock;
        int Repaints;
    };
    for (const Case c : {
             Case{256 * 1024, microseconds(1), 8},  // 256 MiB in 262 ms: at 0, 33, 67, ... 233 ms
             Case{4096, microseconds(1), 1},        // 4 MiB in 4 ms: the first change only
             Case{100, microseconds(500), 2},       // 100 blocks in 50 ms: at 0 and 33 ms
         }) {
        form.Time += kFrame;
        const int repaintsBefore = peer.Repaints;
        const int readsBefore = peer.ClockReads;
        Run(44, c.Blocks * 1024, c.PerBlock);
        EXPECT_EQ(peer.Repaints - repaintsBefore, c.Repaints) << c.Blocks << " blocks";
        // Not a clock read per block: one per change of the picture at most
        // (539 pixels, and the range's change).
        EXPECT_LE(peer.ClockReads - readsBefore, 540) << c.Blocks << " blocks";
        bar.Flush();
        EXPECT_EQ(Fill(peer.Drawn, peer.DrawnSpan), Fill(peer.Current, form.Span)) << "the last state, after Flush";
        const int flushed = peer.Repaints;
        bar.Flush();
        EXPECT_EQ(peer.Repaints, flushed) << "nothing owed, nothing repainted";
    }
}

TEST_F(ProgressRepaint, ShortRunRepaintsEveryBlockThatMovesTheBar) {
    // Fewer blocks than pixels, a frame apart: each block moves the fill.
    const int repaintsBefore = peer.Repaints;
    Run(44, 100 * 1024, kFrame);
    // The first block, at offset 44, fills no pixel yet; each later one
    // moves the fill by 5 or 6 pixels.
    EXPECT_EQ(peer.Repaints - repaintsBefore, 99);
}

TEST_F(ProgressRepaint, ResizedBarIsRepaintedAtItsNewLength) {
    Run(44, 4096 * 1024, kFrame);
    const int repaints = peer.Repaints;
    form.Time += kFrame;
    bar.SetPosition(bar.Position());
    EXPECT_EQ(peer.Repaints, repaints) << "same picture, no repaint";
    form.Span = 2 * form.Span + 1;
    bar.SetPosition(bar.Position());
    EXPECT_EQ(peer.Repaints, repaints + 1);
    EXPECT_EQ(peer.DrawnSpan, form.Span);
}

TEST_F(ProgressRepaint, UnknownSpanRepaintsEveryChange) {
    form.Span = 0;
    form.Time += kFrame;
    const int repaintsBefore = peer.Repaints;
    Run(44, 3000 * 1024, kFrame);
    // The change of span itself, then each block.
    EXPECT_EQ(peer.Repaints - repaintsBefore, 1 + 3000);
}

}  // namespace
