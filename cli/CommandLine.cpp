#include "CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "Commands.h"
#include "ConsoleHost.h"
#include "OutputPlan.h"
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
    "  -d, --out-dir=DIR  convert every INPUT to DIR, keeping its file name (with\n"
    "                     .wav in place of another extension)\n"
    "  -n, --no-clobber   leave an existing OUTPUT alone (the INPUT counts as failed)\n"
    "  -q, --quiet        do not print the log lines\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n";
// After the resampling mode's part.
constexpr std::string_view kUsageNotes =
    "The log lines go to standard output (to standard error when an OUTPUT is\n"
    "standard output, such as /dev/stdout), every notice to standard error as\n"
    "\"vorn-wav-convert: FILE: CAPTION: TEXT\", with a FILE name that holds\n"
    "spaces, quotes or control characters quoted as a shell would need it.\n"
    "Each output is written to a hidden file beside it and takes its name only\n"
    "when the conversion has ended complete and the file is on the disk (a\n"
    "stick pulled out after the run holds all of it), so an interrupted or\n"
    "failed run leaves any earlier file of that name as it was (only SIGKILL can\n"
    "leave the hidden file behind). Only the file that had the name when the\n"
    "output was begun is replaced: a file that appears under the name meanwhile,\n"
    "or is made anew there, is never replaced. An OUTPUT that is a symbolic link\n"
    "stays one: the file it leads to is replaced, or created. No input of a\n"
    "batch is ever written, and two inputs of a batch never share an output, not\n"
    "even by names that differ only in letter case (also where a file system\n"
    "such as exFAT folds letters beyond ASCII).\n"
    "Exit status: 0 when every output was written, 1 when a file was refused\n"
    "or a conversion failed, 2 for a usage error.\n";

// What the command line says itself, each text once.
constexpr std::string_view kAlreadyOutput = "not converted: its output %s is the output of %s in this batch";
constexpr std::string_view kOutputExists = "not converted: %s already exists";
constexpr std::string_view kMadeUp = "warning: %s samples made up as silence: the file ends before the length its header declares";
constexpr std::string_view kDropped = "warning: %s samples left out: the file holds more than a WAV header can describe";
constexpr std::string_view kWrapped =
    "warning: %s samples beyond full scale wrapped around (loud clicks); -R clips them instead";
constexpr std::string_view kEmptyName = "a file name must not be empty";
constexpr std::string_view kWriteError = "write error";

std::string Usage() { return std::string(kUsage) + ResampleHelp() + "\n" + std::string(kUsageNotes); }

// The problem and where to look, not the whole help: the problem would
// scroll out of sight.
int UsageError(const Console& console, std::string_view problem) {
    std::fprintf(console.Err, "%.*s: %.*s\nTry '%.*s --help' for more information.\n",
                 static_cast<int>(kProgram.size()), kProgram.data(), static_cast<int>(problem.size()), problem.data(),
                 static_cast<int>(kProgram.size()), kProgram.data());
    return kUsageError;
}

// One input of the run and what becomes of it.
struct Job {
    std::string InputName;  // as given
    fs::path Input;
    std::string OutputName;
    fs::path Output;
    OutputPlan Plan;
};

std::vector<Job> PlanJobs(const Options& options) {
    std::vector<Job> jobs;
    if (!options.OutputDirectory) {
        jobs.push_back({options.Files[0], PathFromUtf8(options.Files[0]), options.Files[1],
                        PathFromUtf8(options.Files[1]), {}});
    } else {
        const fs::path directory = PathFromUtf8(*options.OutputDirectory);
        for (const std::string& file : options.Files) {
            const fs::path input = PathFromUtf8(file);
            const fs::path output = directory / OutputFileName(input);
            jobs.push_back({file, input, Utf8FromPath(output), output, {}});
        }
    }
    std::vector<OutputJob> files;
    for (const Job& job : jobs) files.push_back({job.Input, job.Output});
    const std::vector<OutputPlan> plan = PlanOutputs(files, options.NoClobber);
    for (std::size_t i = 0; i < jobs.size(); ++i) jobs[i].Plan = plan[i];
    return jobs;
}

class Runner {
public:
    Runner(const Options& options, const Console& console, const std::vector<Job>& jobs)
        : host_(console.Out, console.Err, {options.Quiet, console.ErrIsTerminal}),
          jobs_(jobs),
          modes_(options.Modes),
          noClobber_(options.NoClobber) {}

    // True when the output was written completely.
    bool Run(const Job& job) {
        host_.SetFileNames(job.InputName, job.OutputName);
        switch (job.Plan.Do) {
            case OutputPlan::Decision::Convert: return Convert(job);
            case OutputPlan::Decision::Repeat: return true;
            case OutputPlan::Decision::SameAsInput:
                // Named by the input it refuses: in a batch the output may be another input.
                host_.SetFileNames(job.InputName, job.InputName);
                return Failed(notices::kSameAsInput, 0);
            case OutputPlan::Decision::OutputTaken:
                host_.Say(job.InputName, Fill(kAlreadyOutput, ConsoleName(job.OutputName),
                                                ConsoleName(jobs_[job.Plan.Earlier].InputName)));
                return false;
            case OutputPlan::Decision::OutputExists: return Exists(job);
        }
        return false;
    }

private:
    bool Failed(const Notice& notice, int systemError) {
        host_.ReportError(notice, systemError);
        return false;
    }
    bool Exists(const Job& job) {
        host_.Say(job.InputName, Fill(kOutputExists, ConsoleName(job.OutputName)));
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
        if (inspected.DroppedSamples > 0) host_.Say(job.InputName, Fill(kDropped, std::to_string(inspected.DroppedSamples)));

        // The output is staged only for an input that was accepted. A file
        // that was not there when the run was planned is never replaced: with
        // -n, and when another output of this run landed there (a name that
        // a file system folds onto an earlier one).
        const Outcome selected = OpenOutput(state, job.Output, host_, !noClobber_ && job.Plan.OutputExisted);
        if (!selected.Succeeded()) return Failed(*selected.Error, selected.SystemError);
        // Nor is an output of this run, where the file system folds two names
        // onto one file beyond what the plan knows (É.wav and é.wav on exFAT).
        state.OutputStage.BelongsTo(committed_, static_cast<std::size_t>(&job - jobs_.data()));

        const Outcome run = resampling ? resampling->Run(state, host_) : vorn::Convert(state, host_);
        host_.EndProgress();
        if (!run.Succeeded()) {
            if (run.Error == notices::kOutputWriteError && run.SystemError == EEXIST) {
                if (const auto earlier = committed_.TakeRefusal()) {
                    host_.Say(job.InputName, Fill(kAlreadyOutput, ConsoleName(job.OutputName),
                                                    ConsoleName(jobs_[*earlier].InputName)));
                    return false;
                }
                return Exists(job);
            }
            return Failed(*run.Error, run.SystemError);
        }
        if (run.WrappedSamples > 0) host_.Say(job.InputName, Fill(kWrapped, std::to_string(run.WrappedSamples)));
        if (run.MadeUpSamples > 0) host_.Say(job.InputName, Fill(kMadeUp, std::to_string(run.MadeUpSamples)));
        return true;
    }

    ConsoleHost host_;
    const std::vector<Job>& jobs_;
    const ResampleRequest& modes_;
    bool noClobber_;
    RunOutputs committed_;
};

int Run(const std::vector<std::string>& arguments, const Console& console) {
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
    // An unset variable in "$OUT" must not become a name the system makes
    // up (or a crash).
    if (std::find(options.Files.begin(), options.Files.end(), std::string()) != options.Files.end()) {
        return UsageError(console, kEmptyName);
    }
    if (options.Modes.Check) {
        if (options.Files.empty()) return UsageError(console, "expected at least one FILE to check");
        return RunCheck(options.Files, options.Modes, console);
    }
    if (!options.OutputDirectory && options.Files.size() != 2) {
        return UsageError(console, "expected an INPUT and an OUTPUT file");
    }
    if (options.OutputDirectory && options.Files.empty()) return UsageError(console, "expected at least one INPUT file");

    const std::vector<Job> jobs = PlanJobs(options);
    // The log never goes into an output: where one is standard output
    // (/dev/stdout, /proc/self/fd/1, the name of the file it writes), the
    // log lines go to standard error.
    Console logged = console;
    if (std::any_of(jobs.begin(), jobs.end(), [&](const Job& job) { return IsNameOf(console.Out, job.Output); })) {
        logged.Out = console.Err;
    }
    Runner runner(options, logged, jobs);
    int status = kSuccess;
    // One refused file does not stop the others; its lines name it.
    for (const Job& job : jobs) {
        if (!runner.Run(job)) status = kFailure;
    }
    return status;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, const Console& console) {
    int status = Run(arguments, console);
    // What could not be written to standard output (a full disk, a closed
    // pipe reader) is a failure, as with every GNU tool.
    // The reason is known only when this last flush fails; an earlier failure
    // is reported without one, as GNU tools do.
    errno = 0;
    const bool flushed = std::fflush(console.Out) == 0;
    if (!flushed || std::ferror(console.Out)) {
        const int error = flushed ? 0 : errno;
        std::fprintf(console.Err, "%.*s: %.*s", static_cast<int>(kProgram.size()), kProgram.data(),
                     static_cast<int>(kWriteError.size()), kWriteError.data());
        if (error != 0) std::fprintf(console.Err, ": %s", std::strerror(error));
        std::fputs("\n", console.Err);
        status = status == kUsageError ? kUsageError : kFailure;
    }
    return status;
}

}  // namespace vorn::cli
