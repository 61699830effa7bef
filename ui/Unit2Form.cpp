// The help window's layout and text.
#include "Unit2.h"

// Serves both front ends: TForm2 builds its window from this layout, and the web page takes its
// help caption and text from it.
const tk::FormDescription& Form2Description() {
    using namespace tk;
    // Made once, on the first call. Both users look the memo up as "Memo1", so the name must stay
    // the same in all three places. Its bounds equal the client size, 363 by 175, and alClient
    // keeps it filling the window when that is maximised. Each string in Lines is one line of the
    // text, and the web page receives them as separate array elements, so moving a break changes
    // both displays.
    static const FormDescription description{
        .Name = "Form2",
        .Caption = "Help",
        // Only the client size is given; the frame is the window system's.
        .Bounds = {.Left = 542, .Top = 315, .Width = 0, .Height = 0},
        .ClientWidth = 363,
        .ClientHeight = 175,
        .BorderStyle = TFormBorderStyle::bsSingle,
        .BorderIcons = {.SystemMenu = true, .Minimize = true, .Maximize = true},
        .Color = TColor::clBtnFace,
        .Font = {.Name = "MS Sans Serif", .Height = -11, .Color = TColor::clWindowText, .Charset = "DEFAULT_CHARSET"},
        .Menu = "",
        .Components =
            {
                MemoDescription{
                    .Name = "Memo1",
                    .Bounds = {.Left = 0, .Top = 0, .Width = 363, .Height = 175},
                    .Align = TAlign::alClient,
                    .ReadOnly = true,
                    .WordWrap = true,
                    .ScrollBars = TScrollStyle::ssNone,
                    .Color = TColor::clWindow,
                    .Lines =
                        {
                            "VORN WAV file converter by the VORN WAV file converter contributors",
                            "",
                            "This application allows you to convert WAV files to 8-bit sample format. In ",
                            "most modern Windows operating systems it is only possible to generate or ",
                            "modify WAV files with 16-bit or more sample length.",
                            "With this simple application you should be able to convert all ",
                            "16kHz/8/16/32bit/mono/stereo WAV files to 16kHz/8bit/mono format ",
                            "suitable for ",
                            "upload to VORN Repeater Controller.",
                            "",
                            "If you have any problems with this software or with proper WAV file ",
                            "generation, please let me know at support@vorn-wav-converter.example.",
                        },
                },
            },
    };
    // A reference to the one static object, valid until the program ends.
    return description;
}
