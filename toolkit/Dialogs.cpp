/*
 * Turns a dialog's description and its current public fields into one modal backend request, and
 * keeps the answer in FileName for the next Execute.
 */
#include "Dialogs.h"

#include "Forms.h"

namespace tk {

TFileDialog::TFileDialog(const FileDialogDescription& description, TComponent* owner)
    : TComponent(description.Name, owner),
      Filter(description.Filter),
      kind_(description.Kind),
      fileMustExist_(description.FileMustExist),
      overwritePrompt_(description.OverwritePrompt) {}

bool TFileDialog::Execute() {
    backend::FileDialogRequest request;
    request.Kind = kind_;
    request.Title = Title.empty() ? (kind_ == FileDialogKind::Open ? "Open" : "Save As") : Title;
    request.Filter = Filter;
    request.FileName = FileName;
    request.InitialDir = InitialDir;
    request.FileMustExist = fileMustExist_;
    request.OverwritePrompt = overwritePrompt_;
    auto chosen = ApplicationOf(this).Backend().ExecuteFileDialog(request);
    // A cancelled dialog leaves FileName at its earlier value, so callers must test the result,
    // not the name.
    if (!chosen) return false;
    FileName = std::move(*chosen);
    return true;
}

}  // namespace tk
