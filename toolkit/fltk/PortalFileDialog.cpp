// The desktop's own file dialog through the XDG file-chooser portal: a call
// over the session bus, answered later by a Response signal on a request
// object. GIO's GDBus is loaded on demand.
#include <FL/x.H>

#include <cstdio>
#include <string>

#include "DesktopFileDialogs.h"
#include "FltkFileDialog.h"
#include "SharedLibrary.h"

namespace tk::fltk {

namespace {

using Object = void*;
// A GVariantType is its type string.
using Type = const char*;

// Laid out like GLib's GError, because GIO fills in a pointer to one. The code here only tests the
// pointer and hands it to ErrorFree; the fields are not read.
struct Error {
    unsigned Domain;
    int Code;
    char* Message;
};

using SignalCallback = void (*)(Object, const char*, const char*, const char*, const char*, Object, void*);

// The loader sees names, not types, so each signature here has to match GLib's by hand, with enums
// passed as int. The functions ending in "..." must stay variadic, since such calls may pass
// arguments differently. A new member also needs its Find line in LoadGio: without one it stays
// null and Usable() does not notice.
struct Gio {
    Object (*BusGetSync)(int, Object, Error**) = nullptr;
    const char* (*UniqueName)(Object) = nullptr;
    unsigned (*SignalSubscribe)(Object, const char*, const char*, const char*, const char*, const char*, int,
                                SignalCallback, void*, void*) = nullptr;
    void (*SignalUnsubscribe)(Object, unsigned) = nullptr;
    Object (*CallSync)(Object, const char*, const char*, const char*, const char*, Object, Type, int, int, Object,
                       Error**) = nullptr;
    Object (*VariantNew)(const char*, ...) = nullptr;
    void (*VariantGet)(Object, const char*, ...) = nullptr;
    Object (*VariantNewString)(const char*) = nullptr;
    Object (*VariantNewBytestring)(const char*) = nullptr;
    Object (*VariantNewBoolean)(int) = nullptr;
    Object (*LookupValue)(Object, const char*, Type) = nullptr;
    const char** (*GetStrv)(Object, std::size_t*) = nullptr;
    unsigned (*GetUint32)(Object) = nullptr;
    void (*VariantUnref)(Object) = nullptr;
    Object (*BuilderNew)(Type) = nullptr;
    void (*BuilderAdd)(Object, const char*, ...) = nullptr;
    Object (*BuilderEnd)(Object) = nullptr;
    void (*BuilderUnref)(Object) = nullptr;
    char* (*FilenameFromUri)(const char*, char**, Error**) = nullptr;
    int (*ContextIteration)(Object, int) = nullptr;
    void (*ErrorFree)(Error*) = nullptr;
    void (*Free)(void*) = nullptr;
    void (*ObjectUnref)(Object) = nullptr;
};

// The lambda runs on the first call only and its result is kept, null included, so a failed load
// is not tried again.
const Gio* LoadGio() {
    static const Gio* const loaded = []() -> const Gio* {
        // The g_variant_, g_main_context_ and g_free functions belong to GLib, not GIO, but dlsym
        // on this handle also searches the libraries GIO depends on, so one handle serves for all.
        static SharedLibrary library("libgio-2.0.so.0");
        static Gio gio;
        library.Find("g_bus_get_sync", gio.BusGetSync);
        library.Find("g_dbus_connection_get_unique_name", gio.UniqueName);
        library.Find("g_dbus_connection_signal_subscribe", gio.SignalSubscribe);
        library.Find("g_dbus_connection_signal_unsubscribe", gio.SignalUnsubscribe);
        library.Find("g_dbus_connection_call_sync", gio.CallSync);
        library.Find("g_variant_new", gio.VariantNew);
        library.Find("g_variant_get", gio.VariantGet);
        library.Find("g_variant_new_string", gio.VariantNewString);
        library.Find("g_variant_new_bytestring", gio.VariantNewBytestring);
        library.Find("g_variant_new_boolean", gio.VariantNewBoolean);
        library.Find("g_variant_lookup_value", gio.LookupValue);
        library.Find("g_variant_get_strv", gio.GetStrv);
        library.Find("g_variant_get_uint32", gio.GetUint32);
        library.Find("g_variant_unref", gio.VariantUnref);
        library.Find("g_variant_builder_new", gio.BuilderNew);
        library.Find("g_variant_builder_add", gio.BuilderAdd);
        library.Find("g_variant_builder_end", gio.BuilderEnd);
        library.Find("g_variant_builder_unref", gio.BuilderUnref);
        library.Find("g_filename_from_uri", gio.FilenameFromUri);
        library.Find("g_main_context_iteration", gio.ContextIteration);
        library.Find("g_error_free", gio.ErrorFree);
        library.Find("g_free", gio.Free);
        library.Find("g_object_unref", gio.ObjectUnref);
        return library.Usable() ? &gio : nullptr;
    }();
    return loaded;
}

// GLib's G_BUS_TYPE_SESSION.
constexpr int kSessionBus = 2;
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr unsigned kResponseSuccess = 0;

// What one dialog waits for. It lives on the stack of ExecutePortalFileDialog and GIO holds its
// address, so the subscription has to end before that function returns.
struct Pending {
    const Gio* Api = nullptr;
    bool Answered = false;
    // The portal answers 0 for a choice, 1 for a cancel and 2 for any other ending, so an answer
    // that was not read counts as no choice.
    unsigned Response = 2;
    std::optional<std::string> Chosen;
};

// Called by GIO from the main context iterations of the waiting loop, so on the same thread;
// Pending needs no lock.
void Responded(Object, const char*, const char*, const char*, const char*, Object parameters, void* data) {
    auto& pending = *static_cast<Pending*>(data);
    const Gio& gio = *pending.Api;
    Object results = nullptr;
    // The "@" hands over the dictionary as a new reference, which each way out below has to drop.
    gio.VariantGet(parameters, "(u@a{sv})", &pending.Response, &results);
    pending.Answered = true;
    if (pending.Response != kResponseSuccess || results == nullptr) {
        if (results != nullptr) gio.VariantUnref(results);
        return;
    }
    // Null when the key is missing or is not an array of strings; Chosen then stays empty, as
    // after a cancel.
    if (Object uris = gio.LookupValue(results, "uris", "as")) {
        std::size_t count = 0;
        const char** list = gio.GetStrv(uris, &count);
        // The options do not ask for multiple selection, so the first URI is the choice. A URI
        // that names no local file gives null and leaves Chosen empty.
        if (count > 0) {
            if (char* path = gio.FilenameFromUri(list[0], nullptr, nullptr)) {
                pending.Chosen = std::string(path);
                gio.Free(path);
            }
        }
        // GetStrv allocates the array alone; its strings belong to uris, so they are not freed one
        // by one and uris is released after the last use of list.
        gio.Free(static_cast<void*>(list));
        gio.VariantUnref(uris);
    }
    gio.VariantUnref(results);
}

// The object the portal answers on: the caller's unique name without its
// colon and with '_' for '.', then our token.
std::string RequestPath(const char* uniqueName, const std::string& token) {
    // The name ":1.42" with token "vorn1" gives
    // "/org/freedesktop/portal/desktop/request/1_42/vorn1". A null name, or one without a colon,
    // leaves the sender empty.
    std::string sender = uniqueName != nullptr && *uniqueName == ':' ? uniqueName + 1 : "";
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// The version of the portal's file chooser on the session bus, asked once:
// 0 when there is no bus, no portal or none with a file chooser.
unsigned PortalVersion(const Gio& gio, Object bus) {
    // Only the first call uses its bus; later calls get the stored number, even a 0 from a failed
    // call.
    static const unsigned version = [&] {
        Error* error = nullptr;
        Object reply = gio.CallSync(bus, kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                                    gio.VariantNew("(ss)", "org.freedesktop.portal.FileChooser", "version"), "(v)",
                                    0, -1, nullptr, &error);
        if (reply == nullptr) {
            if (error != nullptr) gio.ErrorFree(error);
            return 0u;
        }
        // Get returns the property wrapped in a variant; unwrapping it yields a reference of its
        // own, released apart from the reply.
        Object value = nullptr;
        gio.VariantGet(reply, "(v)", &value);
        const unsigned found = value != nullptr ? gio.GetUint32(value) : 0u;
        if (value != nullptr) gio.VariantUnref(value);
        gio.VariantUnref(reply);
        return found;
    }();
    return version;
}

// The first version whose Open dialog takes the folder to start in.
constexpr unsigned kOpenTakesFolder = 4;

bool busMissing = false;

}  // namespace

// Shows one dialog and blocks until it is answered. A default answer is returned on each path
// where no dialog came up; once the portal has accepted the call, Shown is true, whether or not a
// file was chosen.
DesktopAnswer ExecutePortalFileDialog(const backend::FileDialogRequest& request) {
    // Set when GIO cannot be loaded or the bus cannot be reached, and not cleared again, so later
    // dialogs skip the attempt.
    if (busMissing) return {};
    const Gio* gio = LoadGio();
    Error* error = nullptr;
    Object bus = gio != nullptr ? gio->BusGetSync(kSessionBus, nullptr, &error) : nullptr;
    if (bus == nullptr) {
        if (error != nullptr) gio->ErrorFree(error);
        busMissing = true;
        return {};
    }
    // Each dialog must offer the name chosen last. A portal's Save dialog
    // always can; its Open dialog starts in a folder of its own choosing
    // (the recent files) before version 4, where GTK's selects the file.
    const unsigned version = PortalVersion(*gio, bus);
    const bool save = request.Kind == FileDialogKind::Save;
    // With version 3 a Save dialog goes ahead and an Open dialog is turned down; with version 4
    // both go ahead.
    if (version == 0 || (!save && version < kOpenTakesFolder)) {
        gio->ObjectUnref(bus);
        return {};
    }

    // A new number for each dialog gives each request its own object path, so a late signal for an
    // earlier one does not match.
    static unsigned serial = 0;
    const std::string token = "vorn" + std::to_string(++serial);
    Pending pending;
    pending.Api = gio;
    std::string path = RequestPath(gio->UniqueName(bus), token);
    // Subscribed before the call is made, so that an answer sent right after the portal's reply is
    // not missed.
    unsigned subscription = gio->SignalSubscribe(bus, kPortal, "org.freedesktop.portal.Request", "Response",
                                                 path.c_str(), nullptr, 0, &Responded, &pending, nullptr);

    // New variants start with a floating reference, which the builder or call they are passed to
    // takes over. That is why the values added below are not unreferenced here.
    Object options = gio->BuilderNew("a{sv}");
    gio->BuilderAdd(options, "{sv}", "handle_token", gio->VariantNewString(token.c_str()));
    gio->BuilderAdd(options, "{sv}", "modal", gio->VariantNewBoolean(1));
    const auto entries = ParseFilter(request.Filter);
    if (!entries.empty()) {
        Object filters = gio->BuilderNew("a(sa(us))");
        Object current = nullptr;
        for (const auto& entry : entries) {
            Object patterns = gio->BuilderNew("a(us)");
            for (const auto& pattern : SplitPatterns(entry.Pattern)) {
                // Kind 0 marks a glob pattern; 1 would mark a MIME type.
                gio->BuilderAdd(patterns, "(us)", 0u, CaseInsensitivePattern(pattern).c_str());
            }
            Object filter = gio->VariantNew("(s@a(us))", entry.Description.c_str(), gio->BuilderEnd(patterns));
            // BuilderEnd gives away the contents but not the builder allocated by BuilderNew,
            // which still has to be released.
            gio->BuilderUnref(patterns);
            // The first filter is preselected. It stays valid after the loop because the filters
            // array holds a reference to it, and the portal expects current_filter to match an
            // entry of that list.
            if (current == nullptr) current = filter;
            gio->BuilderAdd(filters, "@(sa(us))", filter);
        }
        gio->BuilderAdd(options, "{sv}", "filters", gio->BuilderEnd(filters));
        gio->BuilderUnref(filters);
        gio->BuilderAdd(options, "{sv}", "current_filter", current);
    }
    // The name chosen last: its folder and name to save; its folder to open.
    const auto [directory, name] = StartingPoint(request);
    // The portal takes the folder as bytes ending in a zero, since a path need not be UTF-8; the
    // name below is sent as a string, which must be.
    gio->BuilderAdd(options, "{sv}", "current_folder", gio->VariantNewBytestring(directory.c_str()));
    if (save && !name.empty()) {
        gio->BuilderAdd(options, "{sv}", "current_name", gio->VariantNewString(name.c_str()));
    }

    Fl_Window* front = FrontWindow();
    // Names the parent window to the portal: window 0x3a00007 becomes "x11:3a00007". Empty means
    // no parent. Even 16 hex digits fit the buffer.
    char parent[32] = "";
    if (front != nullptr && front->shown()) {
        std::snprintf(parent, sizeof parent, "x11:%lx", static_cast<unsigned long>(fl_xid(front)));
    }
    Object parameters = gio->VariantNew("(ss@a{sv})", parent, request.Title.c_str(), gio->BuilderEnd(options));
    gio->BuilderUnref(options);
    // This waits only for the request's handle, not for the user. GLib wants error to be null on
    // entry, which holds because a failed BusGetSync has returned above.
    Object reply = gio->CallSync(bus, kPortal, kPortalPath, "org.freedesktop.portal.FileChooser",
                                 save ? "SaveFile" : "OpenFile", parameters, "(o)", 0, -1, nullptr, &error);
    if (reply == nullptr) {
        // No portal, or none with a file chooser.
        if (error != nullptr) gio->ErrorFree(error);
        gio->SignalUnsubscribe(bus, subscription);
        gio->ObjectUnref(bus);
        return {};
    }
    // Portals older than the handle token answer on a path of their own.
    const char* handle = nullptr;
    // The "&" borrows the string from reply, so path must copy it before reply is released.
    gio->VariantGet(reply, "(&o)", &handle);
    if (handle != nullptr && path != handle) {
        gio->SignalUnsubscribe(bus, subscription);
        path = handle;
        subscription = gio->SignalSubscribe(bus, kPortal, "org.freedesktop.portal.Request", "Response", path.c_str(),
                                            nullptr, 0, &Responded, &pending, nullptr);
    }
    gio->VariantUnref(reply);

    WaitForForeignDialog([&] { return pending.Answered; },
                         [&] {
                             // Dispatches what is ready without blocking; Responded runs in here
                             // and sets the flag that ends the wait.
                             while (gio->ContextIteration(nullptr, 0) != 0) {
                             }
                         });
    // Ends GIO's use of &pending while it still exists, and before the bus reference is given up.
    gio->SignalUnsubscribe(bus, subscription);
    gio->ObjectUnref(bus);
    return {.Shown = true, .Chosen = pending.Chosen};
}

}  // namespace tk::fltk
