// Where a form's controls go when its client area has a given size.
#pragma once

#include <vector>

#include "FormDescription.h"

namespace tk {

struct PlacedControl {
    TAlign Align = TAlign::alNone;
    TBounds Design;  // as described; the width or height an edge keeps
};

// Aligned controls take the edge they name of the space the ones before
// them left, in the passes top, bottom, left, right and client, each pass in
// the order the controls were made; alClient takes what remains. A control
// without alignment keeps its described bounds. Sizes never go below zero.
std::vector<TBounds> AlignControls(int clientWidth, int clientHeight, const std::vector<PlacedControl>& controls);

}  // namespace tk
