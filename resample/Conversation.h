// The whole conversation of one conversion, the same for the window, the web
// page and the command line: the input's choice (with the offer of the
// resampling mode after a refusal for format: the front end asks the
// question the engine words, and tells the answer), the output's choice and
// the run. Each step returns a report as data; the front ends only render it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Commands.h"
#include "ConverterHost.h"
#include "ConverterState.h"
#include "Stages.h"

namespace vorn {

namespace resample {
class Resampling;
}

// How the input's choice ended, as the page's bridge returns it too.
enum class InputAnswer : int {
    Refused = 0,
    Accepted = 1,
    // Refused for its format only, and the resampling mode reads it: the
    // front end asks Question() and calls Answer.
    Question = 2,
    // Refused for its format only, and only the front end may decode it
    // (the page's AAC): it does, then calls OfferDecoded, or Answer(false).
    FrontEndMayDecode = 3,
};

// The answers to the question, in the order a box shows them (Answers()).
enum class Reply : int {
    Yes = 0,       // the recording in the resampling mode, as -R takes it
    Finished = 1,  // the same made a prompt for the air, as -R --finish
    No = 2,        // the plain conversion's refusal, as always
};

struct ReplyEntry {
    vorn::Reply Reply;
    std::string_view Caption;
};

// The resampling mode's options that make a finished prompt (-R --finish).
resample::Options FinishedPrompt();

// How a file of a run ended, for a batch's summary.
enum class Ending { Converted, Resampled, Refused };

// A step's report: its outcome (the notice that ended it, with its severity;
// the counts), its warnings, and whether the input is taken in the
// resampling mode.
struct Report {
    Outcome Result;
    std::vector<Warning> Warnings;
    bool Resampled = false;
    // The text of the notice that ended the step, which Result.Error views:
    // the report holds it, however long the step's mode lives.
    std::shared_ptr<const std::string> ErrorText;

    [[nodiscard]] bool Succeeded() const noexcept { return Result.Succeeded(); }
};

class Conversation {
public:
    // Opens the input afresh (it is read more than once).
    using Opener = std::function<InputStream()>;

    // `offerResampling`: whether a refusal for format offers the resampling
    // mode (the window and the page; the command line chooses up front).
    Conversation(ConverterHost& host, bool offerResampling);
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;
    ~Conversation();

    // The command line's -R: every input from now on in the resampling mode;
    // nothing: the plain mode again, with the question.
    void ResampleAlways(std::optional<resample::Options> options);

    // The input's choice. The notices of a refusal that offers the
    // resampling mode wait for the answer: No shows the refusal, as always;
    // Yes takes the input in the mode instead.
    InputAnswer ChooseInput(const std::filesystem::path& path);
    InputAnswer ChooseInput(Opener open);
    // The question to ask, built from what was found, with its caption.
    [[nodiscard]] const std::string& Question() const { return question_; }
    [[nodiscard]] static std::string_view QuestionCaption();
    // Its answers in the order a box shows them; closing the box answers the
    // last, No.
    [[nodiscard]] static std::span<const ReplyEntry> Answers();
    // The input's report: the inspection's, or the resampling mode's open.
    [[nodiscard]] const Report& InputReport() const { return input_; }
    // The front end decoded the input itself into `decoded` (a WAV): the
    // question about that, naming `kind` ("M4A"). The log then names what
    // the original's own bytes show ("AAC in MP4"), as the command line
    // does, or `kind` where they show nothing.
    InputAnswer OfferDecoded(Opener decoded, std::string_view kind);
    // The answer to the question.
    const Report& Answer(Reply reply);
    const Report& Answer(bool yes) { return Answer(yes ? Reply::Yes : Reply::No); }

    Report ChooseOutput(const std::filesystem::path& path, bool mayReplace = true);
    Report ChooseOutput(OutputStream output);

    // The run, in the mode the input was taken in; it spends the input.
    Report Run();

    [[nodiscard]] ConverterState& State() noexcept { return state_; }
    [[nodiscard]] bool Resampling() const noexcept { return mode_ != nullptr; }

private:
    // The input's choice: `inspect` runs the plain mode's inspection on the
    // host given; `unreadable` is the answer for a refusal for format that
    // the mode's libraries do not read.
    InputAnswer Choose(Opener open, const std::function<Outcome(ConverterHost&)>& inspect, InputAnswer unreadable);
    Report Made(Outcome outcome) const;

    ConverterHost& host_;
    bool offerResampling_;
    std::optional<resample::Options> always_;
    ConverterState state_{};
    std::unique_ptr<resample::Resampling> mode_;
    Opener opener_;
    Report input_;
    std::string question_;
    std::optional<Notice> heldRefusal_;  // shown on No
    std::string decodedFrom_;            // the format the front end decoded
};

// Warnings in the words of a batch's summary, beside the file's name.
std::string SummaryWords(const std::vector<Warning>& warnings);

}  // namespace vorn
