/*
 * Keeps a memo's lines and a progress bar's state on top of the window system's peers. Lines are
 * joined with '\n' for the memo's peer and split again on reading, so no second copy of the text
 * is held here. Range and position changes all end in Update, which decides whether the peer
 * repaints.
 */
#include "Controls.h"

#include <algorithm>

namespace tk {

void TStrings::Clear() {
    peer_.SetText("");
    hasLines_ = false;
}

void TStrings::Add(std::string_view line) {
    std::string text = hasLines_ ? "\n" : "";
    text.append(line);
    peer_.Append(text);
    hasLines_ = true;
}

void TStrings::Assign(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        // Compares addresses, not text, so a later line equal to the first still gets its
        // separator.
        if (&line != &lines.front()) text += '\n';
        text += line;
    }
    peer_.SetText(text);
    hasLines_ = !lines.empty();
}

std::vector<std::string> TStrings::Strings() const {
    const std::string text = peer_.Text();
    // Empty text alone is ambiguous: after Add("") the box holds one empty line, and the loop
    // below returns it.
    if (text.empty() && !hasLines_) return {};
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

TMemo::TMemo(const MemoDescription& description, backend::FormPeer& form, TComponent* owner)
    : TComponent(description.Name, owner),
      peer_(form.CreateMemo(description)),
      lines_(*peer_),
      readOnly_(description.ReadOnly) {
    lines_.Assign(description.Lines);
}

TProgressBar::TProgressBar(const ProgressBarDescription& description, backend::FormPeer& form, TComponent* owner)
    : TComponent(description.Name, owner), peer_(form.CreateProgressBar(description)) {
    // The range goes first because SetPosition clamps to it: 500 of 0 to 1000 would otherwise be
    // cut to the default maximum, 100.
    SetRange(description.Min, description.Max);
    SetPosition(description.Position);
}

void TProgressBar::SetRange(int min, int max) {
    if (max < min) {
        throw Exception("Progress bar range error: maximum " + std::to_string(max) + " is below minimum " +
                        std::to_string(min));
    }
    min_ = min;
    max_ = max;
    position_ = std::clamp(position_, min_, max_);
    Update(false);
}

void TProgressBar::SetPosition(int value) {
    position_ = std::clamp(value, min_, max_);
    Update(false);
}

void TProgressBar::Flush() { Update(true); }

// With a span of 200 and a range of 0 to 1000, positions 5 to 9 all give fill 1 and count as one
// picture. The 64-bit arithmetic keeps wide ranges from overflowing int.
TProgressBar::Picture TProgressBar::Current() const {
    const int span = peer_->Span();
    // An unknown span counts every position as a picture of its own.
    const std::int64_t fill = span <= 0 || max_ == min_
                                  ? position_
                                  : (std::int64_t{position_} - min_) * span / (std::int64_t{max_} - min_);
    return {span, fill};
}

void TProgressBar::Update(bool now) {
    const Picture picture = Current();
    bool repaint = picture != drawn_;
    // The clock is read only when the picture changes: a change within a
    // frame of the last repaint waits for the first change after the frame,
    // or for Flush. Reading it for every block would cost more than the
    // repaints it saves.
    if (repaint && (now || picture != seen_)) {
        const auto time = peer_->Now();
        repaint = now || !paintedAt_ || time - *paintedAt_ >= kFrame;
        if (repaint) paintedAt_ = time;
    } else {
        repaint = false;
    }
    // seen_ advances even when the repaint is put off; drawn_ does not, so Flush still finds the
    // difference.
    seen_ = picture;
    if (repaint) drawn_ = picture;
    peer_->Update(min_, max_, position_, repaint);
}

}  // namespace tk
