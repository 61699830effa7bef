// The engine's side of the web page: the three commands on one state that
// lives as long as the page, and a host that hands the log, the progress bar
// and the notices to the worker's script (worker.js), which forwards them to
// the page in order.
#include <emscripten/emscripten.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "BrowserFiles.h"
#include "Commands.h"
#include "Conversation.h"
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
    // `logNotices`: a dropped batch shows no box per file; its notices are
    // lines of its log.
    explicit PageHost(bool logNotices) : logNotices_(logNotices) {}

    // A fault is shown as the window shows one: the error icon.
    void ShowNotice(const vorn::Notice& notice) override {
        if (logNotices_) {
            AddLogLine(vorn::Fill(vorn::summary::kBeside, notice.Caption, notice.Text));
            return;
        }
        PageNotice(std::string(notice.Text).c_str(), std::string(notice.Caption).c_str(),
                   notice.Kind == vorn::NoticeKind::Fault ? 1 : 0);
    }
    void ClearLog() override { PageClearLog(); }
    void AddLogLine(std::string_view line) override { PageAddLogLine(std::string(line).c_str()); }
    void SetProgressMin(std::int32_t value) override { PageProgress(0, value); }
    void SetProgressMax(std::int32_t value) override { PageProgress(1, value); }
    void SetProgressPosition(std::int32_t value) override { PageProgress(2, value); }

private:
    bool logNotices_;
};

// The main window's conversation: the menu commands share it for the page's
// life. Dropped files are converted one after another in a conversation of
// their own, so a batch leaves the menu's selections as they were.
PageHost windowHost(false);
PageHost dropHost(true);
vorn::Conversation windowConversation(windowHost, true);
vorn::Conversation dropConversation(dropHost, true);

vorn::Conversation& ConversationFor(int dropped) { return dropped != 0 ? dropConversation : windowConversation; }
vorn::ConverterHost& HostFor(int dropped) { return dropped != 0 ? static_cast<vorn::ConverterHost&>(dropHost) : windowHost; }

vorn::InputStream BrowserInput(int file, const char* name) {
    return vorn::InputStream::Reading(std::make_unique<vorn::web::BrowserFileSource>(file, name));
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
    json += ",\"questionCaption\":";
    Quote(json, vorn::Conversation::QuestionCaption());
    // The input's answers, as vorn_select_input returns them.
    json += ",\"answers\":{\"refused\":" + std::to_string(static_cast<int>(vorn::InputAnswer::Refused)) +
            ",\"accepted\":" + std::to_string(static_cast<int>(vorn::InputAnswer::Accepted)) +
            ",\"question\":" + std::to_string(static_cast<int>(vorn::InputAnswer::Question)) +
            ",\"frontEndMayDecode\":" + std::to_string(static_cast<int>(vorn::InputAnswer::FrontEndMayDecode)) + "}";
    // The question's answers, in the order its box shows them; closing it
    // answers the last.
    json += ",\"replies\":[";
    separator = "";
    for (const vorn::ReplyEntry& reply : vorn::Conversation::Answers()) {
        json += separator;
        json += "{\"reply\":" + std::to_string(static_cast<int>(reply.Reply)) + ",\"caption\":";
        Quote(json, reply.Caption);
        json += '}';
        separator = ",";
    }
    json += "],\"finishDropped\":";
    Quote(json, vorn::resample::kFinishDropped);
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

// What became of each dropped file, for the summary.
struct FileResult {
    vorn::Ending Ended = vorn::Ending::Refused;
    std::string Reason;                  // of a refused file
    std::vector<vorn::Warning> Warnings;  // of its input and its run
};

struct Batch {
    std::vector<vorn::OutputJob> Jobs;
    std::vector<std::string> Names;
    std::vector<vorn::OutputPlan> Plan;  // for all of Jobs once planned
    std::vector<FileResult> Results;
    std::size_t Current = 0;  // the file under way
    std::string Refusal;
};
Batch batch;

// The file under way was refused, or its run failed, with this report.
void Refused(const vorn::Report& report) {
    if (batch.Current >= batch.Results.size()) return;
    FileResult& result = batch.Results[batch.Current];
    result.Ended = vorn::Ending::Refused;
    result.Reason = report.Result.Error ? std::string(report.Result.Error->Text) : std::string();
}

// Of a file's dropped input step: records a refusal.
void Note(int dropped, const vorn::Report& report) {
    if (dropped != 0 && !report.Succeeded()) Refused(report);
}

// "phone.m4a" -> "M4A": the kind of a recording that only the browser decodes.
std::string KindFromName(std::string_view name) {
    const auto dot = name.rfind('.');
    std::string kind(dot == std::string_view::npos ? std::string_view("audio") : name.substr(dot + 1));
    for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return kind;
}

std::string SummaryText() {
    std::string text;
    for (const auto ending : {vorn::Ending::Converted, vorn::Ending::Resampled, vorn::Ending::Refused}) {
        std::string lines;
        std::size_t count = 0;
        for (std::size_t i = 0; i < batch.Results.size(); ++i) {
            const FileResult& result = batch.Results[i];
            if (result.Ended != ending) continue;
            ++count;
            std::string line = batch.Names[i];
            if (ending != vorn::Ending::Refused) {
                const std::string output = batch.Jobs[i].Output.filename().string();
                if (output != line) line = vorn::Fill(vorn::summary::kAs, line, output);
                if (const std::string words = vorn::SummaryWords(result.Warnings); !words.empty()) {
                    line = vorn::Fill(vorn::summary::kBeside, line, words);
                }
            } else {
                line = vorn::Fill(vorn::summary::kBeside, line, result.Reason);
            }
            lines += "\n  " + line;
        }
        const std::string_view heading = ending == vorn::Ending::Converted   ? vorn::summary::kConverted
                                         : ending == vorn::Ending::Resampled ? vorn::summary::kResampled
                                                                             : vorn::summary::kRefused;
        text += (text.empty() ? "" : "\n") + std::string(heading) + std::to_string(count) + lines;
    }
    return text;
}

}  // namespace

extern "C" {

// The batch: emptied, then each dropped file's name added in order; then
// vorn_batch_refusal(i), called as file i starts, is empty for a file to
// convert, or the log line that refuses it. vorn_batch_summary() says what
// became of each.
EMSCRIPTEN_KEEPALIVE void vorn_batch_clear() { batch = {}; }

// Whether the batch makes every file a finished prompt, as -R --finish does.
EMSCRIPTEN_KEEPALIVE void vorn_batch_finish(int finish) {
    dropConversation.ResampleAlways(finish != 0 ? std::optional(vorn::FinishedPrompt()) : std::nullopt);
}

EMSCRIPTEN_KEEPALIVE void vorn_batch_add(const char* name) {
    const std::filesystem::path input = "/dropped/" + std::to_string(batch.Jobs.size());
    // A resampled "id.mp3" becomes "id.wav", as in the command line's folder.
    batch.Jobs.push_back({input / name, std::filesystem::path("/zip") / vorn::OutputFileName(name)});
    batch.Names.emplace_back(name);
    batch.Results.emplace_back();
    batch.Plan.clear();
}

EMSCRIPTEN_KEEPALIVE const char* vorn_batch_refusal(int index) {
    if (batch.Plan.size() != batch.Jobs.size()) batch.Plan = vorn::PlanOutputs(batch.Jobs, false, DroppedFiles());
    batch.Current = static_cast<std::size_t>(index);
    const vorn::OutputPlan& plan = batch.Plan.at(batch.Current);
    batch.Refusal.clear();
    if (plan.Do != vorn::OutputPlan::Decision::Convert) {
        batch.Refusal = vorn::Fill(vorn::planned::kEntryTaken, batch.Names.at(plan.Earlier));
        batch.Results.at(batch.Current).Reason = batch.Refusal.substr(vorn::planned::kNotConverted.size());
    }
    return batch.Refusal.c_str();
}

// The name of file `index`'s output: its zip entry, or the download's name.
EMSCRIPTEN_KEEPALIVE const char* vorn_batch_entry(int index) {
    static std::string entry;
    entry = batch.Jobs.at(static_cast<std::size_t>(index)).Output.filename().string();
    return entry.c_str();
}

// What became of each file, for the box at the end of the batch.
EMSCRIPTEN_KEEPALIVE const char* vorn_batch_summary() {
    static std::string text;
    text = SummaryText();
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* vorn_page_text() {
    static const std::string text = PageText();
    return text.c_str();
}

// The input is the worker's File number `file`; its name is what a later
// output selection of the same file names (the same-file guard). Returns an
// InputAnswer (page text "answers"): for a question, vorn_question() words it,
// and vorn_answer gives the answer; for a file only the browser may decode,
// vorn_offer_decoded follows with the decoded copy, or vorn_answer(No).
EMSCRIPTEN_KEEPALIVE int vorn_select_input(int dropped, int file, const char* name) {
    const std::string named = name;
    const vorn::InputAnswer answer =
        ConversationFor(dropped).ChooseInput([file, named] { return BrowserInput(file, named.c_str()); });
    Note(dropped, ConversationFor(dropped).InputReport());
    // What the command line warns of at once (samples beyond 4 GiB left out).
    vorn::LogWarnings(ConversationFor(dropped).InputReport().Result, HostFor(dropped));
    return static_cast<int>(answer);
}

EMSCRIPTEN_KEEPALIVE const char* vorn_question(int dropped) { return ConversationFor(dropped).Question().c_str(); }

// The browser decoded the input `original` into the File `file`: the question
// about it, or a refusal.
EMSCRIPTEN_KEEPALIVE int vorn_offer_decoded(int dropped, int file, const char* name, const char* original) {
    const std::string named = name;
    const vorn::InputAnswer answer = ConversationFor(dropped).OfferDecoded(
        [file, named] { return BrowserInput(file, named.c_str()); }, KindFromName(original));
    Note(dropped, ConversationFor(dropped).InputReport());
    return static_cast<int>(answer);
}

// The answer to the question, a Reply (page text "replies"): 1 when the
// input is then taken (Yes, and the resampling mode opened it), its facts in
// a log of their own.
EMSCRIPTEN_KEEPALIVE int vorn_answer(int dropped, int reply) {
    const vorn::Report& report = ConversationFor(dropped).Answer(static_cast<vorn::Reply>(reply));
    Note(dropped, report);
    return report.Succeeded() ? 1 : 0;
}

// The output is the worker's sink number `sink`; 0 when the browser would not
// let the page write there, which the engine refuses as a file it cannot open.
EMSCRIPTEN_KEEPALIVE int vorn_select_output(int dropped, int sink) {
    vorn::OutputStream output;
    if (sink != 0) output = vorn::OutputStream::Writing(std::make_unique<vorn::web::BrowserSink>(sink));
    const vorn::Report report = ConversationFor(dropped).ChooseOutput(std::move(output));
    Note(dropped, report);
    return report.Succeeded() ? 1 : 0;
}

// The save picker chose the input itself: the engine's own guard sees the
// input's name and refuses it.
EMSCRIPTEN_KEEPALIVE int vorn_select_output_named(int dropped, const char* name) {
    const vorn::Report report = ConversationFor(dropped).ChooseOutput(std::filesystem::path(name));
    Note(dropped, report);
    return report.Succeeded() ? 1 : 0;
}

// The run; the lines after it are the window's: its warnings, then the
// samples written.
EMSCRIPTEN_KEEPALIVE int vorn_convert(int dropped) {
    vorn::Conversation& conversation = ConversationFor(dropped);
    const vorn::Report run = conversation.Run();
    vorn::LogFinishedRun(run.Result, HostFor(dropped));
    if (dropped != 0 && batch.Current < batch.Results.size()) {
        if (!run.Succeeded()) {
            Refused(run);
        } else {
            FileResult& result = batch.Results[batch.Current];
            result.Ended = run.Resampled ? vorn::Ending::Resampled : vorn::Ending::Converted;
            result.Warnings = conversation.InputReport().Warnings;
            result.Warnings.insert(result.Warnings.end(), run.Warnings.begin(), run.Warnings.end());
        }
    }
    return run.Succeeded() ? 1 : 0;
}

// Whether the state holds an input file open (the same-file guard needs one).
EMSCRIPTEN_KEEPALIVE int vorn_input_open(int dropped) { return ConversationFor(dropped).State().InputFile ? 1 : 0; }

}  // extern "C"
