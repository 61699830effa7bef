// The progress bar takes every position but repaints only when the drawn
// bar changes: a conversion sets the position once per 1024-byte block.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Controls.h"

namespace {

struct BarState {
    int Min, Max, Position;
};

// Records what the bar hands over; its span is set by the test.
class RecordingBar : public tk::backend::ProgressBarPeer {
public:
    explicit RecordingBar(int& span) : span_(span) {}
    void Update(int min, int max, int position, bool repaint) override {
        Current = {min, max, position};
        ++Updates;
        if (repaint) {
            Drawn = Current;
            DrawnSpan = span_;
            ++Repaints;
        }
    }
    [[nodiscard]] int Span() const override { return span_; }
    void SetBounds(const tk::TBounds&) override {}

    BarState Current{};
    BarState Drawn{};
    int DrawnSpan = -1;
    int Updates = 0;
    int Repaints = 0;

private:
    int& span_;
};

class OneBarForm : public tk::backend::FormPeer {
public:
    std::unique_ptr<tk::backend::MemoPeer> CreateMemo(const tk::MemoDescription&) override { return nullptr; }
    std::unique_ptr<tk::backend::ProgressBarPeer> CreateProgressBar(const tk::ProgressBarDescription&) override {
        auto bar = std::make_unique<RecordingBar>(Span);
        Bar = bar.get();
        return bar;
    }
    void SetMenu(std::vector<tk::backend::MenuEntry>) override {}
    void OnClientResize(std::function<void(int, int)>) override {}
    void Show() override {}
    void Hide() override {}
    [[nodiscard]] bool Visible() const override { return false; }
    void ShowModal() override {}

    int Span = 539;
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
    // offset of every block.
    void Run(int dataStart, int dataLength) {
        bar.SetMin(0);
        bar.SetMax(dataStart + dataLength);
        for (int position = dataStart; position < dataStart + dataLength; position += 1024) {
            bar.SetPosition(position);
            ASSERT_EQ(peer.Current.Position, position) << "every position reaches the peer";
            ASSERT_EQ(Fill(peer.Drawn, peer.DrawnSpan), Fill(peer.Current, form.Span))
                << "the screen lags behind at position " << position;
        }
    }
};

TEST_F(ProgressRepaint, LongRunRepaintsOncePerPixelAndNeverLags) {
    const int blocks = 256 * 1024;  // a 256 MiB input
    const int updatesBefore = peer.Updates;
    const int repaintsBefore = peer.Repaints;
    Run(44, blocks * 1024);
    EXPECT_EQ(peer.Updates - updatesBefore, blocks + 2) << "the range, then every block";
    // Fills 1 to 538 of 539 pixels, each once: the last block starts 980
    // bytes before the maximum.
    EXPECT_EQ(peer.Repaints - repaintsBefore, 538);
}

TEST_F(ProgressRepaint, ShortRunRepaintsEveryBlockThatMovesTheBar) {
    // Fewer blocks than pixels: each block moves the fill.
    const int repaintsBefore = peer.Repaints;
    Run(44, 100 * 1024);
    // The first block, at offset 44, fills no pixel yet; each later one
    // moves the fill by 5 or 6 pixels.
    EXPECT_EQ(peer.Repaints - repaintsBefore, 99);
}

TEST_F(ProgressRepaint, ResizedBarIsRepaintedAtItsNewLength) {
    Run(44, 4096 * 1024);
    const int repaints = peer.Repaints;
    bar.SetPosition(bar.Position());
    EXPECT_EQ(peer.Repaints, repaints) << "same picture, no repaint";
    form.Span = 2 * form.Span + 1;
    bar.SetPosition(bar.Position());
    EXPECT_EQ(peer.Repaints, repaints + 1);
    EXPECT_EQ(peer.DrawnSpan, form.Span);
}

TEST_F(ProgressRepaint, UnknownSpanRepaintsEveryChange) {
    form.Span = 0;
    const int repaintsBefore = peer.Repaints;
    Run(44, 3000 * 1024);
    // The change of span itself, then each block.
    EXPECT_EQ(peer.Repaints - repaintsBefore, 1 + 3000);
}

}  // namespace
