// Forms designed at 96 pixels per inch, built on screens with more.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

#include "Scaling.h"

namespace {

// Checks the scaling from 96 pixels per inch at two levels. The parameterised cases feed single
// numbers to ScaleToScreen and pin down its rounding, for negative font heights too. The
// ScaledForm tests then pass one sample form through the whole conversion, at or below the design
// resolution and above it, and compare the window, client area, font and components.
struct ScaleCase {
    int Value;
    int PixelsPerInch;
    int Expected;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScaleCase; a failure then reads "541 at 120 ppi".
void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.Value << " at " << c.PixelsPerInch << " ppi"; }

class ScaleToScreenTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleToScreenTest, RoundsHalfAwayFromZero) {
    const ScaleCase& c = GetParam();
    EXPECT_EQ(tk::ScaleToScreen(c.Value, c.PixelsPerInch), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScaleToScreenTest,
                         testing::Values(ScaleCase{541, 96, 541},    // the design resolution
                                         ScaleCase{541, 120, 676},   // 676.25
                                         ScaleCase{541, 144, 812},   // 811.5 rounds up
                                         ScaleCase{-11, 120, -14},   // font height, -13.75
                                         ScaleCase{-11, 144, -17},   // -16.5 rounds away from zero
                                         ScaleCase{17, 192, 34},     // twice the design
                                         ScaleCase{0, 144, 0}),
                         [](const testing::TestParamInfo<ScaleCase>& info) {
                             // Test names may not hold a minus sign, so -11 at 120 becomes
                             // "Minus11At120Ppi". Value and resolution together must differ
                             // between cases, as names must be unique.
                             const int value = info.param.Value;
                             return (value < 0 ? "Minus" + std::to_string(-value) : std::to_string(value)) + "At" +
                                    std::to_string(info.param.PixelsPerInch) + "Ppi";
                         });

tk::FormDescription Design() {
    tk::FormDescription form;
    form.Name = "Form1";
    form.Bounds = {225, 121, 549, 242};
    form.ClientWidth = 541;
    form.ClientHeight = 188;
    tk::MemoDescription memo;
    memo.Name = "Memo1";
    memo.Bounds = {0, 0, 537, 169};
    tk::ProgressBarDescription bar;
    bar.Name = "ProgressBar1";
    bar.Bounds = {0, 171, 541, 17};
    tk::FileDialogDescription dialog;
    dialog.Name = "OpenDialog1";
    // The tests below fetch components by index: 0 the memo, 1 the dialog, 2 the bar. Change the
    // order here and std::get throws there.
    form.Components = {memo, dialog, bar};
    return form;
}

// Plain scaling to 72 would turn the width 549 into 412 (411.75), so the unchanged 549 shows that
// the form is not shrunk.
TEST(ScaledForm, AtOrBelowTheDesignResolutionTheFormIsAsDesigned) {
    for (int ppi : {72, 96}) {
        const tk::FormDescription form = tk::ScaledForm(Design(), ppi);
        EXPECT_EQ(form.Bounds.Width, 549);
        EXPECT_EQ(form.Font.Height, -11);
        EXPECT_EQ(std::get<tk::MemoDescription>(form.Components[0]).Bounds.Width, 537);
    }
}

TEST(ScaledForm, AboveItEverySizeAndTheFontGrow) {
    const tk::FormDescription form = tk::ScaledForm(Design(), 144);
    EXPECT_EQ(form.Bounds.Left, 338);  // 337.5
    EXPECT_EQ(form.Bounds.Top, 182);   // 181.5
    EXPECT_EQ(form.Bounds.Width, 0) << "the window is sized around its client area";
    EXPECT_EQ(form.Bounds.Height, 0);
    EXPECT_EQ(form.ClientWidth, 812);
    EXPECT_EQ(form.ClientHeight, 282);
    EXPECT_EQ(form.Font.Height, -17);
    const auto& memo = std::get<tk::MemoDescription>(form.Components[0]);
    EXPECT_EQ(memo.Bounds.Width, 806);   // 805.5
    EXPECT_EQ(memo.Bounds.Height, 254);  // 253.5
    // Top and height are rounded separately: 257 + 26 is 283, one more than the client height of
    // 282, although 171 + 17 is exactly 188 in the design.
    const auto& bar = std::get<tk::ProgressBarDescription>(form.Components[2]);
    EXPECT_EQ(bar.Bounds.Top, 257);      // 256.5
    EXPECT_EQ(bar.Bounds.Height, 26);    // 25.5
    EXPECT_EQ(std::get<tk::FileDialogDescription>(form.Components[1]).Name, "OpenDialog1");
}

}  // namespace
