#include "Conversation.h"

#include <utility>

#include "Containers.h"
#include "Resample.h"
#include "ResampleMessages.h"

namespace vorn {

namespace {

// Passes everything on but the notice that refuses the input, which it
// keeps: it waits for the answer to the question.
class HoldingHost final : public ConverterHost {
public:
    explicit HoldingHost(ConverterHost& host) : host_(host) {}

    void ShowNotice(const Notice& notice) override {
        if (notice.Kind == NoticeKind::Information) {
            host_.ShowNotice(notice);
        } else {
            Held = notice;
        }
    }
    void ClearLog() override { host_.ClearLog(); }
    void AddLogLine(std::string_view line) override { host_.AddLogLine(line); }
    void SetProgressMin(std::int32_t value) override { host_.SetProgressMin(value); }
    void SetProgressMax(std::int32_t value) override { host_.SetProgressMax(value); }
    void SetProgressPosition(std::int32_t value) override { host_.SetProgressPosition(value); }

    std::optional<Notice> Held;

private:
    ConverterHost& host_;
};

// "an MP3", "an Ogg Vorbis", "a FLAC".
std::string WithArticle(std::string_view kind) {
    const char first = kind.empty() ? 'x' : kind.front();
    const bool an = std::string_view("AEIOUaeiouM").find(first) != std::string_view::npos;
    return std::string(an ? "an " : "a ") + std::string(kind);
}

// "48000 Hz, 24-bit, stereo".
std::string FactsText(const resample::RecordingFacts& facts, bool withSamples) {
    std::string text = std::to_string(facts.Rate) + " Hz";
    if (withSamples && facts.Bits > 0) {
        text += ", " + Fill(facts.Float ? resample::kFactsFloat : resample::kFactsBits, std::to_string(facts.Bits));
    }
    text += ", ";
    if (facts.Channels == 1) {
        text += resample::kFactsMono;
    } else if (facts.Channels == 2) {
        text += resample::kFactsStereo;
    } else {
        text += Fill(resample::kFactsChannels, std::to_string(facts.Channels));
    }
    return text;
}

// The question about a recording the plain mode refused with `refusal`.
std::string AskFor(const Notice& refusal, const resample::RecordingFacts& facts) {
    const std::string described = FactsText(facts, true);
    if (facts.Kind == "WAV") {
        if (refusal.Text == notices::kBadSampleRate.Text) return Fill(resample::kAskRate, facts.Kind, described);
        if (refusal.Text == notices::kBadBits.Text) return Fill(resample::kAskBits, facts.Kind, described);
        if (refusal.Text == notices::kTooManyChannels.Text) return Fill(resample::kAskChannels, facts.Kind, described);
    }
    return Fill(resample::kAskContainer, WithArticle(facts.Kind), described);
}

// The question, then what its second answer does beyond the first.
std::string WithFinishedAnswer(std::string question) {
    return question + Fill(resample::kAskFinished, resample::kAnswerFinished);
}

constexpr ReplyEntry kReplies[] = {
    {Reply::Yes, resample::kAnswerYes},
    {Reply::Finished, resample::kAnswerFinished},
    {Reply::No, resample::kAnswerNo},
};

}  // namespace

Conversation::Conversation(ConverterHost& host, bool offerResampling)
    : host_(host), offerResampling_(offerResampling) {}

Conversation::~Conversation() = default;

resample::Options FinishedPrompt() {
    resample::Options options;
    options.Finish = true;
    return options;
}

void Conversation::ResampleAlways(std::optional<resample::Options> options) { always_ = std::move(options); }

std::string_view Conversation::QuestionCaption() { return kApplicationTitle; }

std::span<const ReplyEntry> Conversation::Answers() { return kReplies; }

Report Conversation::Made(Outcome outcome) const {
    Report report;
    if (outcome.Error) {
        report.ErrorText = std::make_shared<const std::string>(outcome.Error->Text);
        outcome.Error->Text = *report.ErrorText;
    }
    report.Warnings = WarningsOf(outcome);
    report.Result = std::move(outcome);
    report.Resampled = mode_ != nullptr;
    return report;
}

InputAnswer Conversation::ChooseInput(const std::filesystem::path& path) {
    // By name, so that a file that cannot be opened is refused with the
    // system's reason.
    return Choose([path] { return InputStream::OpenForReading(path); },
                  [&](ConverterHost& host) { return InspectInput(state_, path, host); },
                  InputAnswer::Refused);
}

InputAnswer Conversation::ChooseInput(Opener open) {
    return Choose(std::move(open), [&](ConverterHost& host) { return InspectInput(state_, opener_(), host); },
                  InputAnswer::FrontEndMayDecode);
}

InputAnswer Conversation::Choose(Opener open, const std::function<Outcome(ConverterHost&)>& inspect,
                                 InputAnswer unreadable) {
    opener_ = std::move(open);
    // A new selection ends the one before, in whichever mode it was.
    mode_.reset();
    question_.clear();
    heldRefusal_.reset();
    decodedFrom_.clear();
    HoldingHost holding(host_);
    if (always_) {
        // What the mode's libraries do not read, the front end may decode
        // first (the page's AAC): its refusal waits for that.
        const bool mayDecode = unreadable == InputAnswer::FrontEndMayDecode;
        mode_ = std::make_unique<resample::Resampling>(*always_);
        input_ = Made(mode_->Open(state_, opener_(), mayDecode ? static_cast<ConverterHost&>(holding) : host_));
        if (input_.Succeeded()) return InputAnswer::Accepted;
        mode_.reset();
        // The report holds the notice's text; the mode that worded it is gone.
        if (mayDecode && input_.Result.Error) {
            if (!resample::ReadRecordingFacts(opener_())) {
                heldRefusal_ = input_.Result.Error;
                return unreadable;
            }
            host_.ShowNotice(*input_.Result.Error);
        }
        return InputAnswer::Refused;
    }
    input_ = Made(inspect(offerResampling_ ? static_cast<ConverterHost&>(holding) : host_));
    if (input_.Succeeded()) return InputAnswer::Accepted;
    heldRefusal_ = holding.Held;
    if (heldRefusal_ && resample::OffersResampling(*heldRefusal_)) {
        if (const auto facts = resample::ReadRecordingFacts(opener_())) {
            question_ = WithFinishedAnswer(AskFor(*heldRefusal_, *facts));
            return InputAnswer::Question;
        }
        // The front end may decode what the mode's libraries do not read.
        if (unreadable == InputAnswer::FrontEndMayDecode) return unreadable;
    }
    Answer(false);
    return InputAnswer::Refused;
}

InputAnswer Conversation::OfferDecoded(Opener decoded, std::string_view kind) {
    auto facts = resample::ReadRecordingFacts(decoded());
    if (!facts || !heldRefusal_) {
        Answer(false);
        return InputAnswer::Refused;
    }
    // Still the original's opener.
    InputStream original = opener_ ? opener_() : InputStream{};
    decodedFrom_ = resample::FormatOf(original).value_or(std::string(kind));
    // The codec where the bytes name it, as the window asks ("an AAC
    // recording"), else what the front end calls the file.
    const std::string named = decodedFrom_.substr(0, decodedFrom_.find(resample::kFormatIn));
    opener_ = std::move(decoded);
    facts->Kind = named;
    question_ = WithFinishedAnswer(Fill(resample::kAskContainer, WithArticle(named), FactsText(*facts, false)));
    return InputAnswer::Question;
}

const Report& Conversation::Answer(Reply reply) {
    const std::optional<Notice> refusal = std::exchange(heldRefusal_, std::nullopt);
    question_.clear();
    if (reply != Reply::Yes && reply != Reply::Finished) {
        // The plain conversion's refusal, as it always is.
        if (refusal) host_.ShowNotice(*refusal);
        return input_;
    }
    if (!refusal) return input_;
    // The recording's facts in a log of their own.
    host_.ClearLog();
    // Yes takes the mode's options of a front end that resamples every input.
    mode_ = std::make_unique<resample::Resampling>(reply == Reply::Finished ? FinishedPrompt()
                                                                             : always_.value_or(resample::Options{}));
    if (!decodedFrom_.empty()) mode_->NameInput(decodedFrom_);
    input_ = Made(mode_->Open(state_, opener_(), host_));
    if (!input_.Succeeded()) mode_.reset();
    return input_;
}

Report Conversation::ChooseOutput(const std::filesystem::path& path, bool mayReplace) {
    return Made(OpenOutput(state_, path, host_, mayReplace));
}

Report Conversation::ChooseOutput(OutputStream output) { return Made(OpenOutput(state_, std::move(output), host_)); }

Report Conversation::Run() {
    const Outcome outcome = mode_ ? mode_->Run(state_, host_) : Convert(state_, host_);
    Report report = Made(outcome);
    // Either way the run has spent the input, as a plain run does.
    mode_.reset();
    return report;
}

std::string SummaryWords(const std::vector<Warning>& warnings) {
    std::string words;
    for (const Warning& warning : warnings) {
        if (!words.empty()) words += summary::kJoin;
        words += WarningLine(warning, &WarningText::Summary);
    }
    return words;
}

}  // namespace vorn
