// The engine's side of the web page: the three commands on one state that
// lives as long as the page, and a host that hands the log, the progress bar
// and the notices to the worker's script (worker.js), which forwards them to
// the page in order.
#include <emscripten/emscripten.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "BrowserFiles.h"
#include "Commands.h"
#include "Messages.h"
#include "OutputPlan.h"
#include "Unit1.h"
#include "Unit2.h"

namespace {

// The script side, set up by worker.js before the engine starts.
EM_JS(void, PageNotice, (const char* text, const char* caption, int escaped), {
    Module.page.notice(UTF8ToString(text), UTF8ToString(caption), escaped != 0);
});
EM_JS(void, PageClearLog, (), { Module.page.clearLog(); });
EM_JS(void, PageAddLogLine, (const char* line), { Module.page.addLogLine(UTF8ToString(line)); });
EM_JS(void, PageProgress, (int which, int value), { Module.page.progress(which, value); });

class PageHost final : public vorn::ConverterHost {
public:
    // A fault is shown as the window shows one: the error icon.
    void ShowNotice(const vorn::Notice& notice) override {
        PageNotice(std::string(notice.Text).c_str(), std::string(notice.Caption).c_str(),
                   notice.Kind == vorn::NoticeKind::Fault ? 1 : 0);
    }
    void ClearLog() override { PageClearLog(); }
    void AddLogLine(std::string_view line) override { PageAddLogLine(std::string(line).c_str()); }
    void SetProgressMin(std::int32_t value) override { PageProgress(0, value); }
    void SetProgressMax(std::int32_t value) override { PageProgress(1, value); }
    void SetProgressPosition(std::int32_t value) override { PageProgress(2, value); }
};

// The main window's state: the menu commands share it for the page's life.
// Dropped files are converted one after another on a state of their own, so
// a batch leaves the menu's selections as they were.
vorn::ConverterState windowState{};
vorn::ConverterState dropState{};
PageHost host;

vorn::ConverterState& StateFor(int dropped) { return dropped != 0 ? dropState : windowState; }

void Quote(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

template <typename Description>
const Description& Find(const tk::FormDescription& form, std::string_view name) {
    for (const auto& component : form.Components) {
        if (const auto* found = std::get_if<Description>(&component); found != nullptr && found->Name == name) {
            return *found;
        }
    }
    throw std::logic_error("no component " + std::string(name));
}

// What the page shows of the two windows, taken from their layouts so that
// every caption and the help text exist once.
std::string PageText() {
    const tk::FormDescription& main = Form1Description();
    const tk::FormDescription& help = Form2Description();
    std::string json = "{\"title\":";
    Quote(json, vorn::kApplicationTitle);
    json += ",\"caption\":";
    Quote(json, main.Caption);
    json += ",\"menu\":{";
    const char* separator = "";
    for (const MenuCommandEntry& entry : kMenuCommands) {
        json += separator;
        Quote(json, entry.Name);
        json += ':';
        Quote(json, entry.Caption);
        separator = ",";
    }
    json += "},\"filter\":";
    Quote(json, Find<tk::FileDialogDescription>(main, "OpenDialog1").Filter);
    json += ",\"helpCaption\":";
    Quote(json, help.Caption);
    json += ",\"help\":[";
    separator = "";
    for (const auto& line : Find<tk::MemoDescription>(help, "Memo1").Lines) {
        json += separator;
        Quote(json, line);
        separator = ",";
    }
    json += "]}";
    return json;
}

// A batch of dropped files, planned by the command line's rules: each file's
// output is the zip entry of its name, and names that differ at most in
// letter case are one name wherever the zip is unpacked.
class DroppedFiles final : public vorn::FileOracle {
public:
    // Each dropped File is a file of its own, and the zip starts empty.
    std::optional<vorn::FileIdentity> Identity(const std::filesystem::path&) const override { return std::nullopt; }
    bool Exists(const std::filesystem::path&) const override { return false; }
    std::filesystem::path Absolute(const std::filesystem::path& path) const override { return path; }
};

// What the log says of a file whose zip entry an earlier file has.
constexpr std::string_view kEntryTaken = "not converted: %s, dropped before it, has the same name in the zip";

struct Batch {
    std::vector<vorn::OutputJob> Jobs;
    std::vector<std::string> Names;
    std::vector<vorn::OutputPlan> Plan;  // for all of Jobs once planned
    std::string Refusal;
};
Batch batch;

}  // namespace

extern "C" {

// The batch: emptied, then each dropped file's name added in order; then
// vorn_batch_refusal(i) is empty for a file to convert, or the log line that
// refuses it.
EMSCRIPTEN_KEEPALIVE void vorn_batch_clear() { batch = {}; }

EMSCRIPTEN_KEEPALIVE void vorn_batch_add(const char* name) {
    const std::filesystem::path input = "/dropped/" + std::to_string(batch.Jobs.size());
    batch.Jobs.push_back({input / name, std::filesystem::path("/zip") / name});
    batch.Names.emplace_back(name);
    batch.Plan.clear();
}

EMSCRIPTEN_KEEPALIVE const char* vorn_batch_refusal(int index) {
    if (batch.Plan.size() != batch.Jobs.size()) batch.Plan = vorn::PlanOutputs(batch.Jobs, false, DroppedFiles());
    const vorn::OutputPlan& plan = batch.Plan.at(static_cast<std::size_t>(index));
    batch.Refusal.clear();
    if (plan.Do != vorn::OutputPlan::Decision::Convert) {
        batch.Refusal = kEntryTaken;
        batch.Refusal.replace(batch.Refusal.find("%s"), 2, batch.Names.at(plan.Earlier));
    }
    return batch.Refusal.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* vorn_page_text() {
    static const std::string text = PageText();
    return text.c_str();
}

// Each command returns 1 when it went through without an error notice.
// The input is the worker's File number `file`; its name is what a later
// output selection of the same file names (the same-file guard).
EMSCRIPTEN_KEEPALIVE int vorn_select_input(int dropped, int file, const char* name) {
    auto source = std::make_unique<vorn::web::BrowserFileSource>(file, name);
    return vorn::InspectInput(StateFor(dropped), vorn::Stream::Reading(std::move(source)), host).Succeeded() ? 1 : 0;
}

// The output is the worker's sink number `sink`; 0 when the browser would not
// let the page write there, which the engine refuses as a file it cannot open.
EMSCRIPTEN_KEEPALIVE int vorn_select_output(int dropped, int sink) {
    vorn::Stream output;
    if (sink != 0) output = vorn::Stream::Writing(std::make_unique<vorn::web::BrowserSink>(sink));
    return vorn::OpenOutput(StateFor(dropped), std::move(output), host).Succeeded() ? 1 : 0;
}

// The save picker chose the input itself: the engine's own guard sees the
// input's name and refuses it.
EMSCRIPTEN_KEEPALIVE int vorn_select_output_named(int dropped, const char* name) {
    return vorn::OpenOutput(StateFor(dropped), name, host).Succeeded() ? 1 : 0;
}

// The lines after a run are the window's.
EMSCRIPTEN_KEEPALIVE int vorn_convert(int dropped) {
    const vorn::Outcome outcome = vorn::Convert(StateFor(dropped), host);
    vorn::LogFinishedRun(outcome, host);
    return outcome.Succeeded() ? 1 : 0;
}

// Whether the state holds an input file open (the same-file guard needs one).
EMSCRIPTEN_KEEPALIVE int vorn_input_open(int dropped) { return StateFor(dropped).InputFile ? 1 : 0; }

}  // extern "C"
