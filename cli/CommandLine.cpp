#include "CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "Commands.h"
#include "Conversation.h"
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

// What the command line says itself, beyond the message table.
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
                host_.Say(job.InputName, Fill(planned::kAlreadyOutput, ConsoleName(job.OutputName),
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
        host_.Say(job.InputName, Fill(planned::kOutputExists, ConsoleName(job.OutputName)));
        return false;
    }

    // The warnings of a report, in the command line's words; those its log
    // says already are left out.
    void SayWarnings(const Job& job, const Report& report) {
        for (const Warning& warning : report.Warnings) {
            if (const std::string text = WarningLine(warning, &WarningText::Console); !text.empty()) {
                host_.Say(job.InputName, text);
            }
        }
    }

    bool Convert(const Job& job) {
        // The resampling mode reads the input with libsndfile instead of
        // inspecting its header; the rest of the way is the same.
        Conversation conversation(host_, false);
        if (modes_.Resample) conversation.ResampleAlways(modes_.Options);
        conversation.ChooseInput(job.Input);
        const Report& inspected = conversation.InputReport();
        if (!inspected.Succeeded()) return Failed(*inspected.Result.Error, inspected.Result.SystemError);
        SayWarnings(job, inspected);

        // The output is staged only for an input that was accepted. A file
        // that was not there when the run was planned is never replaced: with
        // -n, and when another output of this run landed there (a name that
        // a file system folds onto an earlier one).
        const Report selected = conversation.ChooseOutput(job.Output, !noClobber_ && job.Plan.OutputExisted);
        if (!selected.Succeeded()) return Failed(*selected.Result.Error, selected.Result.SystemError);
        // Nor is an output of this run, where the file system folds two names
        // onto one file beyond what the plan knows (É.wav and é.wav on exFAT).
        conversation.State().OutputStage.BelongsTo(committed_, static_cast<std::size_t>(&job - jobs_.data()));

        const Report run = conversation.Run();
        host_.EndProgress();
        if (!run.Succeeded()) {
            if (run.Result.Error == notices::kOutputWriteError && run.Result.SystemError == EEXIST) {
                if (const auto earlier = committed_.TakeRefusal()) {
                    host_.Say(job.InputName, Fill(planned::kAlreadyOutput, ConsoleName(job.OutputName),
                                                    ConsoleName(jobs_[*earlier].InputName)));
                    return false;
                }
                return Exists(job);
            }
            return Failed(*run.Result.Error, run.Result.SystemError);
        }
        SayWarnings(job, run);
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
