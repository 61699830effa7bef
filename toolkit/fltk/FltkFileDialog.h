// The file dialogs: the desktop's own where the desktop has one (the XDG
// portal's, else GTK 3's), else a small dialog of our own that takes a typed
// name exactly as typed.
#pragma once

#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Return_Button.H>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Backend.h"

namespace tk::fltk {

// The description and pattern of each filter, from "description|pattern|...".
struct FilterEntry {
    std::string Description;
    std::string Pattern;
};
std::vector<FilterEntry> ParseFilter(std::string_view filter);
// The patterns of one filter, "a;b" as "a" and "b".
std::vector<std::string> SplitPatterns(std::string_view pattern);

// Orders file names as people read them, whatever the locale: letters of
// either case together, accented Latin letters beside their plain ones
// ("Ärger" between "alpha" and "Beta"); names that fold alike keep their
// bytes' order. Negative, zero or positive as for strcmp.
int CompareFileNames(std::string_view a, std::string_view b);

// Where a request puts a dialog: the offered name's folder, if that exists,
// else the initial folder, if that exists, else the current one; and the
// offered name itself.
std::pair<std::string, std::string> StartingPoint(const backend::FileDialogRequest& request);

// A folder's sub-folders and the files that match the one filter, a name
// field, the filter, and OK and Cancel. Enter or OK on a folder's name
// opens the folder; on anything else it is the choice.
class FileDialog : public Fl_Double_Window {
public:
    explicit FileDialog(const backend::FileDialogRequest& request);

    // Shows the dialog modally: the chosen path, or nothing when cancelled.
    std::optional<std::string> Run();

    void SetDirectory(const std::string& directory);
    [[nodiscard]] const std::string& Directory() const noexcept { return directory_; }
    [[nodiscard]] Fl_Input& NameInput() const { return *name_; }
    [[nodiscard]] Fl_File_Browser& Browser() const { return *browser_; }
    [[nodiscard]] Fl_Choice& FilterChoice() const { return *filter_; }
    [[nodiscard]] Fl_Return_Button& OkButton() const { return *ok_; }
    [[nodiscard]] Fl_Button& CancelButton() const { return *cancel_; }

private:
    void Accept();
    void BrowserClicked();

    std::string directory_;
    std::string title_;
    // Asks before a file that exists is taken, and stays open on No.
    bool confirmReplace_ = false;
    std::vector<FilterEntry> filters_;
    std::string pattern_;
    std::optional<std::string> chosen_;
    Fl_Output* folder_ = nullptr;
    Fl_Button* up_ = nullptr;
    Fl_File_Browser* browser_ = nullptr;
    Fl_Input* name_ = nullptr;
    Fl_Choice* filter_ = nullptr;
    Fl_Return_Button* ok_ = nullptr;
    Fl_Button* cancel_ = nullptr;
};

// The portal's dialog, else GTK 3's, else our own; FLTK's option
// FNFCUsesGTK turned off asks for our own at once.
std::optional<std::string> ExecuteFileDialog(const backend::FileDialogRequest& request);

}  // namespace tk::fltk
