/*
 * Scales a design's coordinates, control bounds and font height to the screen, working on a copy
 * so that the design itself stays unchanged.
 */
#include "Scaling.h"

#include <cstdint>
#include <type_traits>
#include <variant>

namespace tk {

int ScaleToScreen(int value, int pixelsPerInch) {
    // The product is taken in 64 bits because it can exceed an int before the division brings it
    // down.
    const std::int64_t product = std::int64_t{value} * pixelsPerInch;
    const std::int64_t half = kDesignPixelsPerInch / 2;
    // Division truncates towards zero, so the half carries the sign of the product: -11 at 120
    // gives (-1320 - 48) / 96, which is -14.
    return static_cast<int>((product < 0 ? product - half : product + half) / kDesignPixelsPerInch);
}

namespace {

TBounds Scaled(const TBounds& b, int ppi) {
    return {ScaleToScreen(b.Left, ppi), ScaleToScreen(b.Top, ppi), ScaleToScreen(b.Width, ppi),
            ScaleToScreen(b.Height, ppi)};
}

}  // namespace

FormDescription ScaledForm(const FormDescription& design, int pixelsPerInch) {
    // Returned whole, so here the outer Width and Height survive.
    if (pixelsPerInch <= kDesignPixelsPerInch) return design;
    FormDescription form = design;
    form.Bounds = {ScaleToScreen(design.Bounds.Left, pixelsPerInch), ScaleToScreen(design.Bounds.Top, pixelsPerInch),
                   0, 0};
    form.ClientWidth = ScaleToScreen(design.ClientWidth, pixelsPerInch);
    form.ClientHeight = ScaleToScreen(design.ClientHeight, pixelsPerInch);
    form.Font.Height = ScaleToScreen(design.Font.Height, pixelsPerInch);
    for (auto& component : form.Components) {
        std::visit(
            [pixelsPerInch](auto& c) {
                if constexpr (requires { c.Bounds; }) c.Bounds = Scaled(c.Bounds, pixelsPerInch);
            },
            component);
    }
    return form;
}

}  // namespace tk
