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
#include "Resample.h"
#include "ResampleMessages.h"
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

// The resampling mode of each state, from the "Yes" to the question until
// the run (or the next selection) ends it, as in the window.
std::unique_ptr<vorn::resample::Resampling> resampling[2];
std::unique_ptr<vorn::resample::Resampling>& ResamplingFor(int dropped) { return resampling[dropped != 0 ? 1 : 0]; }

// The caption of the refusal that the question follows.
std::string offerCaption;

vorn::Stream BrowserInput(int file, const char* name) {
    return vorn::Stream::Reading(std::make_unique<vorn::web::BrowserFileSource>(file, name));
}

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
    json += ",\"recordings\":";
    Quote(json, vorn::resample::RecordingsFilter());
    json += ",\"askResample\":";
    Quote(json, vorn::resample::kAskResample);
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
// output is the zip entry of its output name, and names that differ at most in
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
    // A resampled "id.mp3" becomes "id.wav", as in the command line's folder.
    batch.Jobs.push_back({input / name, std::filesystem::path("/zip") / vorn::OutputFileName(name)});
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

// The name of file `index`'s output: its zip entry, or the download's name.
EMSCRIPTEN_KEEPALIVE const char* vorn_batch_entry(int index) {
    static std::string entry;
    entry = batch.Jobs.at(static_cast<std::size_t>(index)).Output.filename().string();
    return entry.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* vorn_page_text() {
    static const std::string text = PageText();
    return text.c_str();
}

// Each command returns 1 when it went through without an error notice.
// The input is the worker's File number `file`; its name is what a later
// output selection of the same file names (the same-file guard). It returns 2
// for a file that the plain mode refused only for its format and that the
// resampling mode reads: the page then asks the window's question; 3 for
// one that the mode's libraries do not read (AAC), which the page may decode.
EMSCRIPTEN_KEEPALIVE int vorn_select_input(int dropped, int file, const char* name) {
    // A new selection ends the one before, in whichever mode it was.
    ResamplingFor(dropped).reset();
    const vorn::Outcome outcome = vorn::InspectInput(StateFor(dropped), BrowserInput(file, name), host);
    if (outcome.Succeeded()) return 1;
    if (!vorn::resample::OffersResampling(*outcome.Error)) return 0;
    offerCaption = outcome.Error->Caption;
    // 3: the libraries do not read it, the browser's own decoder may.
    return vorn::resample::CanResample(BrowserInput(file, name)) ? 2 : 3;
}

EMSCRIPTEN_KEEPALIVE const char* vorn_offer_caption() { return offerCaption.c_str(); }

// "Yes" to the question: the file is taken in the resampling mode with its
// defaults, its facts in a log of their own.
EMSCRIPTEN_KEEPALIVE int vorn_resample_open(int dropped, int file, const char* name) {
    ResamplingFor(dropped).reset();
    host.ClearLog();
    auto mode = std::make_unique<vorn::resample::Resampling>(vorn::resample::Options{});
    if (!mode->Open(StateFor(dropped), BrowserInput(file, name), host).Succeeded()) return 0;
    ResamplingFor(dropped) = std::move(mode);
    return 1;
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
    auto& mode = ResamplingFor(dropped);
    const vorn::Outcome outcome = mode ? mode->Run(StateFor(dropped), host) : vorn::Convert(StateFor(dropped), host);
    // Either way the run has spent the input, as a plain run does.
    mode.reset();
    vorn::LogFinishedRun(outcome, host);
    return outcome.Succeeded() ? 1 : 0;
}

// Whether the state holds an input file open (the same-file guard needs one).
EMSCRIPTEN_KEEPALIVE int vorn_input_open(int dropped) { return StateFor(dropped).InputFile ? 1 : 0; }

}  // extern "C"
