// The file open and save dialogs.
#pragma once

#include <string>

#include "Classes.h"
#include "FormDescription.h"

namespace tk {

class TFileDialog : public TComponent {
public:
    // The owner is the form the dialog belongs to.
    TFileDialog(const FileDialogDescription& description, TComponent* owner);

    std::string Filter;
    // The chosen name after Execute; offered again by the next Execute.
    std::string FileName;
    // Empty for the toolkit's default title.
    std::string Title;
    // The folder the dialog starts in while FileName names none.
    std::string InitialDir;

    // Shows the dialog modally; true when the user chose a file.
    bool Execute();

private:
    FileDialogKind kind_;
    bool fileMustExist_;
    bool overwritePrompt_;
};

class TOpenDialog : public TFileDialog {
public:
    using TFileDialog::TFileDialog;
};

class TSaveDialog : public TFileDialog {
public:
    using TFileDialog::TFileDialog;
};

}  // namespace tk
