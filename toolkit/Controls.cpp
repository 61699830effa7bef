#include "Controls.h"

#include <algorithm>

namespace tk {

TMemo::TMemo(const MemoDescription& description, backend::FormPeer& form)
    : TComponent(description.Name),
      peer_(form.CreateMemo(description)),
      lines_(*peer_),
      readOnly_(description.ReadOnly) {}

TProgressBar::TProgressBar(const ProgressBarDescription& description, backend::FormPeer& form)
    : TComponent(description.Name), peer_(form.CreateProgressBar(description)) {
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
    Update();
}

void TProgressBar::SetPosition(int value) {
    position_ = std::clamp(value, min_, max_);
    Update();
}

void TProgressBar::Update() {
    const int span = peer_->Span();
    // An unknown span counts every position as a picture of its own.
    const std::int64_t fill = span <= 0 || max_ == min_
                                  ? position_
                                  : (std::int64_t{position_} - min_) * span / (std::int64_t{max_} - min_);
    const Picture picture{span, fill};
    const bool repaint = picture != drawn_;
    drawn_ = picture;
    peer_->Update(min_, max_, position_, repaint);
}

}  // namespace tk
