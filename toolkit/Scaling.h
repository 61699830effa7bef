// Forms are designed at 96 pixels per inch. On a screen with more, a form is
// built from its description scaled by pixels per inch / 96, fonts included,
// so the layout keeps its proportions and stays sharp; on 96 or fewer it is
// built as designed.
#pragma once

#include "FormDescription.h"

namespace tk {

inline constexpr int kDesignPixelsPerInch = 96;

// value × pixelsPerInch / 96, rounded half away from zero.
[[nodiscard]] int ScaleToScreen(int value, int pixelsPerInch);

// Positions, sizes and font heights scaled. The outer size is dropped: a
// window frame does not grow with the resolution as its content does, so the
// window is sized around its scaled client area.
[[nodiscard]] FormDescription ScaledForm(const FormDescription& design, int pixelsPerInch);

}  // namespace tk
