// The main window's layout.
#include "MenuCommands.h"
#include "Unit1.h"

namespace {

// The items follow the table's order. Each OnClick is the name under which TForm1's constructor
// connects the handler, so both sides must go on taking it from the same entry.
std::vector<tk::MenuItemDescription> MenuItems() {
    std::vector<tk::MenuItemDescription> items;
    for (const MenuCommandEntry& entry : kMenuCommands) {
        items.push_back({.Name = std::string(entry.Name), .Caption = std::string(entry.Caption),
                         .OnClick = std::string(entry.OnClick)});
    }
    return items;
}

}  // namespace

const tk::FormDescription& Form1Description() {
    using namespace tk;
    // Built on the first call and shared from then on. TForm1 finds its components by the names
    // given here, and the web page looks up OpenDialog1 for its filter, so a rename has to be made
    // there too. That filter must not end in a bar, since TForm1 appends one before the
    // recordings' filter. In the client area the progress bar's top of 171 plus its height of 17
    // gives the full 188, and the memo ends at 169, two pixels above it.
    static const FormDescription description{
        .Name = "Form1",
        .Caption = "VORN WAV file converter v" VORN_VERSION,
        .Bounds = {.Left = 225, .Top = 121, .Width = 549, .Height = 242},
        .ClientWidth = 541,
        .ClientHeight = 188,
        .BorderStyle = TFormBorderStyle::bsSizeable,
        .BorderIcons = {},
        .Color = TColor::clBtnFace,
        .Font = {.Name = "MS Sans Serif", .Height = -11, .Color = TColor::clWindowText, .Charset = "DEFAULT_CHARSET"},
        .Menu = "MainMenu1",
        .Components =
            {
                MemoDescription{
                    .Name = "Memo1",
                    .Bounds = {.Left = 0, .Top = 0, .Width = 537, .Height = 169},
                    .Align = TAlign::alNone,
                    .ReadOnly = false,
                    .WordWrap = true,
                    .ScrollBars = TScrollStyle::ssNone,
                    .Color = TColor::clWindow,
                    .Lines = {""},
                },
                FileDialogDescription{
                    .Name = "OpenDialog1",
                    .Kind = FileDialogKind::Open,
                    .Filter = "Wave file (*.wav)|*.wav",
                    .FileMustExist = false,
                    .OverwritePrompt = false,
                },
                MainMenuDescription{
                    .Name = "MainMenu1",
                    .Items = MenuItems(),
                },
                ProgressBarDescription{
                    .Name = "ProgressBar1",
                    .Bounds = {.Left = 0, .Top = 171, .Width = 541, .Height = 17},
                    .Align = TAlign::alBottom,
                    .Min = 0,
                    .Max = 100,
                    .Position = 0,
                },
                FileDialogDescription{
                    .Name = "SaveDialog1",
                    .Kind = FileDialogKind::Save,
                    .Filter = "Wave file (*.wav)|*.wav",
                    .FileMustExist = false,
                    .OverwritePrompt = true,
                },
            },
    };
    // The static object lives until the program ends, so callers may keep the reference.
    return description;
}
