/*
 * Computes control bounds by shrinking one free rectangle from its edges, returning them in the
 * order of the input.
 */
#include "Layout.h"

#include <algorithm>

namespace tk {

std::vector<TBounds> AlignControls(int clientWidth, int clientHeight, const std::vector<PlacedControl>& controls) {
    std::vector<TBounds> bounds;
    bounds.reserve(controls.size());
    for (const auto& control : controls) bounds.push_back(control.Design);

    int left = 0, top = 0, right = clientWidth, bottom = clientHeight;
    // Edges may cross when the controls need more room than there is; the clamp then gives the
    // remaining space size 0.
    const auto free = [&] { return TBounds{left, top, std::max(0, right - left), std::max(0, bottom - top)}; };
    // Pass order outranks creation order. In a 400 x 300 area with a top control 30 high, a bottom
    // one 20 high and a left one 100 wide, the left one is 250 high and the client control gets
    // 300 x 250 at (100, 30).
    for (const TAlign pass : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (controls[i].Align != pass) continue;
            const TBounds& design = controls[i].Design;
            TBounds& b = bounds[i];
            b = free();
            switch (pass) {
                case TAlign::alTop:
                    b.Height = design.Height;
                    top += design.Height;
                    break;
                case TAlign::alBottom:
                    b.Height = design.Height;
                    b.Top = bottom - design.Height;
                    bottom -= design.Height;
                    break;
                case TAlign::alLeft:
                    b.Width = design.Width;
                    left += design.Width;
                    break;
                case TAlign::alRight:
                    b.Width = design.Width;
                    b.Left = right - design.Width;
                    right -= design.Width;
                    break;
                // The free space is not reduced, so several client controls would all get the same
                // rectangle.
                case TAlign::alClient:
                case TAlign::alNone:
                    break;
            }
        }
    }
    return bounds;
}

}  // namespace tk
