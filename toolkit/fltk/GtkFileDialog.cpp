// GTK 3's file chooser, driven by our own code: FLTK 1.3's native chooser
// prefers GTK 2 when both are installed and fails on GTK 3 alone.
#include <FL/Fl.H>
#include <FL/x.H>

#include <algorithm>
#include <filesystem>

#include "DesktopFileDialogs.h"
#include "FltkFileDialog.h"
#include "SharedLibrary.h"

namespace tk::fltk {

namespace {

namespace fs = std::filesystem;

// GTK's types, as far as we handle them: pointers we only pass on.
using Object = void*;
constexpr int kActionOpen = 0;
constexpr int kActionSave = 1;
constexpr int kResponseNone = -1;
constexpr int kResponseAccept = -3;
constexpr int kResponseCancel = -6;

struct Gtk {
    void (*SetAllowedBackends)(const char*) = nullptr;
    void (*DisableSetlocale)() = nullptr;
    int (*InitCheck)(int*, char***) = nullptr;
    Object (*FileChooserDialogNew)(const char*, Object, int, const char*, ...) = nullptr;
    void (*DialogSetDefaultResponse)(Object, int) = nullptr;
    void (*SetDoOverwriteConfirmation)(Object, int) = nullptr;
    Object (*FileFilterNew)() = nullptr;
    void (*FileFilterSetName)(Object, const char*) = nullptr;
    void (*FileFilterAddPattern)(Object, const char*) = nullptr;
    void (*AddFilter)(Object, Object) = nullptr;
    void (*SetFilter)(Object, Object) = nullptr;
    int (*SetCurrentFolder)(Object, const char*) = nullptr;
    void (*SetCurrentName)(Object, const char*) = nullptr;
    int (*SetFilename)(Object, const char*) = nullptr;
    char* (*GetFilename)(Object) = nullptr;
    void (*Free)(void*) = nullptr;
    void (*WidgetRealize)(Object) = nullptr;
    Object (*WidgetGetWindow)(Object) = nullptr;
    void (*WidgetShow)(Object) = nullptr;
    void (*WidgetHide)(Object) = nullptr;
    int (*WidgetGetMapped)(Object) = nullptr;
    void (*WidgetDestroy)(Object) = nullptr;
    void (*WindowGetSize)(Object, int*, int*) = nullptr;
    void (*WindowMove)(Object, int, int) = nullptr;
    void (*WindowResize)(Object, int, int) = nullptr;
    Object (*DisplayGetDefault)() = nullptr;
    void (*DisplaySync)(Object) = nullptr;
    Object (*ForeignWindow)(Object, unsigned long) = nullptr;
    void (*SetTransientFor)(Object, Object) = nullptr;
    void (*ObjectUnref)(Object) = nullptr;
    unsigned long (*SignalConnectData)(Object, const char*, void (*)(), void*, void*, int) = nullptr;
    int (*EventsPending)() = nullptr;
    int (*MainIterationDo)(int) = nullptr;
};

// GTK loaded and initialised once, on the first dialog; nothing when GTK 3
// is missing or cannot open the display.
const Gtk* LoadGtk() {
    static const Gtk* const loaded = []() -> const Gtk* {
        static SharedLibrary library("libgtk-3.so.0");
        static Gtk gtk;
        library.Find("gdk_set_allowed_backends", gtk.SetAllowedBackends);
        library.Find("gtk_disable_setlocale", gtk.DisableSetlocale);
        library.Find("gtk_init_check", gtk.InitCheck);
        library.Find("gtk_file_chooser_dialog_new", gtk.FileChooserDialogNew);
        library.Find("gtk_dialog_set_default_response", gtk.DialogSetDefaultResponse);
        library.Find("gtk_file_chooser_set_do_overwrite_confirmation", gtk.SetDoOverwriteConfirmation);
        library.Find("gtk_file_filter_new", gtk.FileFilterNew);
        library.Find("gtk_file_filter_set_name", gtk.FileFilterSetName);
        library.Find("gtk_file_filter_add_pattern", gtk.FileFilterAddPattern);
        library.Find("gtk_file_chooser_add_filter", gtk.AddFilter);
        library.Find("gtk_file_chooser_set_filter", gtk.SetFilter);
        library.Find("gtk_file_chooser_set_current_folder", gtk.SetCurrentFolder);
        library.Find("gtk_file_chooser_set_current_name", gtk.SetCurrentName);
        library.Find("gtk_file_chooser_set_filename", gtk.SetFilename);
        library.Find("gtk_file_chooser_get_filename", gtk.GetFilename);
        library.Find("g_free", gtk.Free);
        library.Find("gtk_widget_realize", gtk.WidgetRealize);
        library.Find("gtk_widget_get_window", gtk.WidgetGetWindow);
        library.Find("gtk_widget_show", gtk.WidgetShow);
        library.Find("gtk_widget_hide", gtk.WidgetHide);
        library.Find("gtk_widget_get_mapped", gtk.WidgetGetMapped);
        library.Find("gtk_widget_destroy", gtk.WidgetDestroy);
        library.Find("gtk_window_get_size", gtk.WindowGetSize);
        library.Find("gtk_window_move", gtk.WindowMove);
        library.Find("gtk_window_resize", gtk.WindowResize);
        library.Find("gdk_display_get_default", gtk.DisplayGetDefault);
        library.Find("gdk_display_sync", gtk.DisplaySync);
        library.Find("gdk_x11_window_foreign_new_for_display", gtk.ForeignWindow);
        library.Find("gdk_window_set_transient_for", gtk.SetTransientFor);
        library.Find("g_object_unref", gtk.ObjectUnref);
        library.Find("g_signal_connect_data", gtk.SignalConnectData);
        library.Find("gtk_events_pending", gtk.EventsPending);
        library.Find("gtk_main_iteration_do", gtk.MainIterationDo);
        if (!library.Usable()) return nullptr;
        // On the X display FLTK uses, whatever else the session offers, and
        // without GTK changing the program's locale.
        gtk.SetAllowedBackends("x11");
        gtk.DisableSetlocale();
        if (gtk.InitCheck(nullptr, nullptr) == 0) return nullptr;
        return &gtk;
    }();
    return loaded;
}

void Respond(Object, int response, void* answer) { *static_cast<int*>(answer) = response; }

// Closed by its frame or Escape, the dialog has answered already (GtkDialog
// answers in its own handler, which runs first); it stays until we destroy
// it, so its choice can still be read.
int KeepOnDelete(Object, void*, void*) { return 1; }

void ProcessPending(const Gtk& gtk) {
    while (gtk.EventsPending() != 0) gtk.MainIterationDo(0);
}

}  // namespace

DesktopAnswer ExecuteGtkFileDialog(const backend::FileDialogRequest& request) {
    const Gtk* gtk = LoadGtk();
    if (gtk == nullptr) return {};
    const bool save = request.Kind == FileDialogKind::Save;
    Object dialog = gtk->FileChooserDialogNew(request.Title.c_str(), nullptr, save ? kActionSave : kActionOpen,
                                              "_Cancel", kResponseCancel, save ? "_Save" : "_Open",
                                              kResponseAccept, static_cast<const char*>(nullptr));
    gtk->DialogSetDefaultResponse(dialog, kResponseAccept);
    gtk->SetDoOverwriteConfirmation(dialog, request.OverwritePrompt ? 1 : 0);
    bool first = true;
    for (const auto& entry : ParseFilter(request.Filter)) {
        Object filter = gtk->FileFilterNew();
        gtk->FileFilterSetName(filter, entry.Description.c_str());
        for (const auto& pattern : SplitPatterns(entry.Pattern)) {
            gtk->FileFilterAddPattern(filter, CaseInsensitivePattern(pattern).c_str());
        }
        gtk->AddFilter(dialog, filter);
        if (first) gtk->SetFilter(dialog, filter);
        first = false;
    }
    // The name chosen last: selected in its folder to open, or in the name
    // field to save.
    const auto [directory, name] = StartingPoint(request);
    gtk->SetCurrentFolder(dialog, directory.c_str());
    std::error_code error;
    const fs::path offered = fs::path(directory) / name;
    if (!name.empty()) {
        if (save) {
            gtk->SetCurrentName(dialog, name.c_str());
        } else if (fs::is_regular_file(offered, error)) {
            gtk->SetFilename(dialog, offered.c_str());
        }
    }

    // A dialog of the program's window in front, centred over it.
    Fl_Window* front = FrontWindow();
    gtk->WidgetRealize(dialog);
    Object owner = nullptr;
    if (front != nullptr && front->shown()) {
        owner = gtk->ForeignWindow(gtk->DisplayGetDefault(), fl_xid(front));
        if (owner != nullptr) gtk->SetTransientFor(gtk->WidgetGetWindow(dialog), owner);
    }
    int response = kResponseNone;
    gtk->SignalConnectData(dialog, "response", reinterpret_cast<void (*)()>(&Respond), &response, nullptr, 0);
    gtk->SignalConnectData(dialog, "delete-event", reinterpret_cast<void (*)()>(&KeepOnDelete), nullptr, nullptr, 0);
    gtk->WidgetShow(dialog);
    bool placed = front == nullptr;
    WaitForForeignDialog([&] { return response != kResponseNone; },
                         [&] {
                             ProcessPending(*gtk);
                             // GTK knows its size once the dialog is mapped. It
                             // sizes its chooser by the font, up to 45 lines,
                             // which can be more than a small screen holds.
                             if (placed || gtk->WidgetGetMapped(dialog) == 0) return;
                             int w = 0, h = 0;
                             gtk->WindowGetSize(dialog, &w, &h);
                             const int fitW = std::min(w, Fl::w() * 9 / 10), fitH = std::min(h, Fl::h() * 9 / 10);
                             if (fitW != w || fitH != h) gtk->WindowResize(dialog, w = fitW, h = fitH);
                             const int x = std::clamp(front->x() + (front->w() - w) / 2, 0, std::max(0, Fl::w() - w));
                             const int y = std::clamp(front->y() + (front->h() - h) / 2, 0, std::max(0, Fl::h() - h));
                             gtk->WindowMove(dialog, x, y);
                             placed = true;
                         },
                         [&] {
                             // Hidden, and the X server told, before the
                             // program's window takes the keyboard back:
                             // destroying the dialog hides it too, but only
                             // as GTK gets round to it, seconds later on a
                             // busy machine.
                             gtk->WidgetHide(dialog);
                             gtk->DisplaySync(gtk->DisplayGetDefault());
                         });

    DesktopAnswer answer{.Shown = true, .Chosen = std::nullopt};
    if (response == kResponseAccept) {
        if (char* chosen = gtk->GetFilename(dialog)) {
            answer.Chosen = std::string(chosen);
            gtk->Free(chosen);
        }
    }
    gtk->WidgetDestroy(dialog);
    if (owner != nullptr) gtk->ObjectUnref(owner);
    ProcessPending(*gtk);
    return answer;
}

}  // namespace tk::fltk
