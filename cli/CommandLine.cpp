#include "CommandLine.h"

#include <filesystem>
#include <optional>
#include <string_view>

#include "Commands.h"
#include "ConsoleHost.h"
#include "FileSystem.h"
#include "Options.h"
#include "ResampleMode.h"
#include "Utf8Path.h"

namespace vorn::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "Usage: vorn-wav-convert [-qn] [-R [MODE OPTIONS]] INPUT OUTPUT\n"
    "       vorn-wav-convert [-qn] [-R [MODE OPTIONS]] -d DIR INPUT...\n"
    "       vorn-wav-convert --check FILE...\n"
    "Converts 16 kHz WAV files (16-bit integer or 32-bit float, mono or stereo)\n"
    "to 16 kHz, 8-bit unsigned, mono WAV files for the VORN Repeater Controller.\n"
    "\n"
    "  -d, --out-dir=DIR  convert every INPUT to DIR, keeping its file name\n"
    "  -n, --no-clobber   leave an existing OUTPUT alone (the INPUT counts as failed)\n"
    "  -q, --quiet        do not print the log lines\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n";
// After the resampling mode's part.
constexpr std::string_view kUsageNotes =
    "The log lines go to standard output, every notice to standard error as\n"
    "\"vorn-wav-convert: FILE: CAPTION: TEXT\". Each output is written to a\n"
    "temporary file beside it and takes its name only when the conversion has\n"
    "ended, so an interrupted run leaves any earlier file of that name as it was.\n"
    "No input of a batch is ever written, and two inputs of a batch never share\n"
    "an output.\n"
    "Exit status: 0 when every output was written, 1 when a file was refused\n"
    "or a conversion failed, 2 for a usage error.\n";

// What the command line says itself, each text once.
constexpr std::string_view kAlreadyOutput = "not converted: its output %s is the output of %s in this batch";
constexpr std::string_view kOutputExists = "not converted: %s already exists";
constexpr std::string_view kMadeUp = "warning: %s samples made up as silence: the file ends before the length its header declares";
constexpr std::string_view kDropped = "warning: %s samples left out: the file holds more than a WAV header can describe";

std::string Format(std::string_view pattern, const std::string& first, const std::string& second = {}) {
    std::string text(pattern);
    for (const std::string* value : {&first, &second}) {
        const auto at = text.find("%s");
        if (at == std::string::npos) break;
        text.replace(at, 2, *value);
    }
    return text;
}

std::string Usage() { return std::string(kUsage) + ResampleHelp() + "\n" + std::string(kUsageNotes); }

int UsageError(const Console& console, std::string_view problem) {
    std::fprintf(console.Err, "%.*s: %.*s\n%s", static_cast<int>(kProgram.size()), kProgram.data(),
                 static_cast<int>(problem.size()), problem.data(), Usage().c_str());
    return kUsageError;
}

// One input of the run and what becomes of it.
struct Job {
    std::string InputName;  // as given
    fs::path Input;
    std::string OutputName;
    fs::path Output;
    enum class Plan { Convert, SkipRepeat, SameAsInput, OutputTaken, OutputExists } Do = Plan::Convert;
    std::size_t Earlier = 0;  // the job whose output this one would take
};

// Works out every output before anything is converted: no output may be an
// input of the batch (it would be emptied or replaced before or after it is
// read), and no two inputs may write one output (the first would be lost).
std::vector<Job> PlanJobs(const Options& options) {
    std::vector<Job> jobs;
    if (!options.OutputDirectory) {
        jobs.push_back({options.Files[0], PathFromUtf8(options.Files[0]), options.Files[1],
                        PathFromUtf8(options.Files[1])});
    } else {
        const fs::path directory = PathFromUtf8(*options.OutputDirectory);
        for (const std::string& file : options.Files) {
            const fs::path input = PathFromUtf8(file);
            const fs::path output = directory / input.filename();
            jobs.push_back({file, input, Utf8FromPath(output), output});
        }
    }

    std::vector<std::optional<FileIdentity>> inputs;
    for (const Job& job : jobs) inputs.push_back(IdentityOf(job.Input));
    const auto sameInput = [&](std::size_t a, std::size_t b) {
        return inputs[a] ? inputs[a] == inputs[b] : fs::absolute(jobs[a].Input).lexically_normal() ==
                                                         fs::absolute(jobs[b].Input).lexically_normal();
    };
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        Job& job = jobs[i];
        const auto output = IdentityOf(job.Output);
        const auto normal = fs::absolute(job.Output).lexically_normal();
        for (std::size_t k = 0; k < i && job.Do == Job::Plan::Convert; ++k) {
            if (jobs[k].Do != Job::Plan::Convert) continue;
            if (normal != fs::absolute(jobs[k].Output).lexically_normal() &&
                !(output && output == IdentityOf(jobs[k].Output))) {
                continue;
            }
            job.Do = sameInput(i, k) ? Job::Plan::SkipRepeat : Job::Plan::OutputTaken;
            job.Earlier = k;
        }
        if (job.Do != Job::Plan::Convert) continue;
        for (const auto& input : inputs) {
            if (output && input == output) job.Do = Job::Plan::SameAsInput;
        }
        if (job.Do == Job::Plan::Convert && options.NoClobber && Exists(job.Output)) job.Do = Job::Plan::OutputExists;
    }
    return jobs;
}

class Runner {
public:
    Runner(const Options& options, const Console& console, const std::vector<Job>& jobs)
        : host_(console.Out, console.Err, {options.Quiet, console.ErrIsTerminal}), jobs_(jobs), modes_(options.Modes) {}

    // True when the output was written completely.
    bool Run(const Job& job) {
        host_.SetFileNames(job.InputName, job.OutputName);
        switch (job.Do) {
            case Job::Plan::Convert: return Convert(job);
            case Job::Plan::SkipRepeat: return true;
            case Job::Plan::SameAsInput:
                // Named by the input it refuses: in a batch the output may be another input.
                host_.SetFileNames(job.InputName, job.InputName);
                return Failed(notices::kSameAsInput, 0);
            case Job::Plan::OutputTaken:
                host_.Say(job.InputName, Format(kAlreadyOutput, job.OutputName, jobs_[job.Earlier].InputName));
                return false;
            case Job::Plan::OutputExists:
                host_.Say(job.InputName, Format(kOutputExists, job.OutputName));
                return false;
        }
        return false;
    }

private:
    bool Failed(const Notice& notice, int systemError) {
        host_.ReportError(notice, systemError);
        return false;
    }

    bool Convert(const Job& job) {
        ConverterState state{};
        // The resampling mode reads the input with libsndfile instead of
        // inspecting its header; the rest of the way is the same.
        std::optional<resample::Resampling> resampling;
        if (modes_.Resample) resampling.emplace(modes_.Options);
        const Outcome inspected =
            resampling ? resampling->Open(state, job.Input, host_) : InspectInput(state, job.Input, host_);
        if (!inspected.Succeeded()) return Failed(*inspected.Error, inspected.SystemError);
        if (inspected.DroppedSamples > 0) host_.Say(job.InputName, Format(kDropped, std::to_string(inspected.DroppedSamples)));

        // The output is created only for an input that was accepted.
        int openError = 0;
        auto staged = StagedOutput::Open(job.Output, openError);
        if (!staged) return Failed(notices::kOutputOpenError, openError);
        OpenOutput(state, staged->TakeStream(), host_);

        Outcome run;
        bool complete = true;
        try {
            run = resampling ? resampling->Run(state, host_) : vorn::Convert(state, host_);
        } catch (const ConversionError& error) {
            // The window keeps the partial output of a float it cannot map;
            // so does the command line.
            host_.Say(job.InputName, std::string(kApplicationTitle) + ": " + error.what());
            complete = false;
        }
        host_.EndProgress();
        if (!run.Succeeded()) {
            staged->Discard();
            return Failed(*run.Error, run.SystemError);
        }
        int renameError = 0;
        if (!staged->Commit(renameError)) return Failed(notices::kOutputWriteError, renameError);
        if (run.MadeUpSamples > 0) host_.Say(job.InputName, Format(kMadeUp, std::to_string(run.MadeUpSamples)));
        return complete;
    }

    ConsoleHost host_;
    const std::vector<Job>& jobs_;
    const ResampleRequest& modes_;
};

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, const Console& console) {
    const ParsedOptions parsed = ParseOptions(arguments);
    switch (parsed.Do) {
        case ParsedOptions::Action::UsageError: return UsageError(console, parsed.Problem);
        case ParsedOptions::Action::Help: std::fputs(Usage().c_str(), console.Out); return kSuccess;
        case ParsedOptions::Action::Version:
            std::fprintf(console.Out, "%.*s %s\n", static_cast<int>(kProgram.size()), kProgram.data(), VORN_VERSION);
            return kSuccess;
        case ParsedOptions::Action::Run: break;
    }
    const Options& options = parsed.Values;
    if (auto problem = ResampleRequestProblem(options.Modes, options.OutputDirectory.has_value())) {
        return UsageError(console, *problem);
    }
    if (options.Modes.Check) {
        if (options.Files.empty()) return UsageError(console, "expected at least one FILE to check");
        return RunCheck(options.Files, console);
    }
    if (!options.OutputDirectory && options.Files.size() != 2) {
        return UsageError(console, "expected an INPUT and an OUTPUT file");
    }
    if (options.OutputDirectory && options.Files.empty()) return UsageError(console, "expected at least one INPUT file");

    const std::vector<Job> jobs = PlanJobs(options);
    Runner runner(options, console, jobs);
    int status = kSuccess;
    // One refused file does not stop the others; its lines name it.
    for (const Job& job : jobs) {
        if (!runner.Run(job)) status = kFailure;
    }
    return status;
}

}  // namespace vorn::cli
