#include "OutputPlan.h"

#include <system_error>
#include <type_traits>

namespace vorn {

std::filesystem::path FileOracle::Absolute(const std::filesystem::path& path) const {
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute;
}

namespace {

// The name as the file systems that ignore letter case see it. Only ASCII is
// folded: every system folds it alike, and a byte below 0x80 is never part
// of a longer UTF-8 character.
std::filesystem::path Folded(const std::filesystem::path& name) {
    auto folded = name.native();
    for (auto& unit : folded) {
        if (unit >= 'A' && unit <= 'Z') unit = static_cast<std::remove_reference_t<decltype(unit)>>(unit - 'A' + 'a');
    }
    return folded;
}

}  // namespace

std::filesystem::path OutputFileName(const std::filesystem::path& input) {
    const std::filesystem::path name = input.filename();
    const std::filesystem::path extension = Folded(name.extension());
    if (extension.empty() || extension == ".wav" || extension == ".wave") return name;
    return std::filesystem::path(name).replace_extension(".wav");
}

std::vector<OutputPlan> PlanOutputs(std::span<const OutputJob> jobs, bool noClobber, const FileOracle& files) {
    struct Known {
        std::optional<FileIdentity> Identity;
        std::filesystem::path Exact;   // absolute, normalised
        std::filesystem::path Folded;  // and in lower case
    };
    const auto know = [&](const std::filesystem::path& path) {
        const auto exact = files.Absolute(path).lexically_normal();
        return Known{files.Identity(path), exact, Folded(exact)};
    };
    // One file, whatever the file system folds: the same identity, or names
    // that differ at most in letter case.
    const auto sameFile = [](const Known& a, const Known& b) {
        return (a.Identity && a.Identity == b.Identity) || a.Folded == b.Folded;
    };
    // Surely the same file: the same identity or the very same name.
    const auto sameInput = [](const Known& a, const Known& b) {
        return (a.Identity && a.Identity == b.Identity) || a.Exact == b.Exact;
    };

    std::vector<Known> inputs, outputs;
    for (const OutputJob& job : jobs) {
        inputs.push_back(know(job.Input));
        outputs.push_back(know(job.Output));
    }
    std::vector<OutputPlan> plan(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        OutputPlan& entry = plan[i];
        entry.OutputExisted = files.Exists(jobs[i].Output);
        for (std::size_t k = 0; k < i && entry.Do == OutputPlan::Decision::Convert; ++k) {
            if (plan[k].Do != OutputPlan::Decision::Convert || !sameFile(outputs[i], outputs[k])) continue;
            entry.Do = sameInput(inputs[i], inputs[k]) ? OutputPlan::Decision::Repeat
                                                       : OutputPlan::Decision::OutputTaken;
            entry.Earlier = k;
        }
        if (entry.Do != OutputPlan::Decision::Convert) continue;
        for (const Known& input : inputs) {
            if (sameFile(input, outputs[i])) entry.Do = OutputPlan::Decision::SameAsInput;
        }
        if (entry.Do == OutputPlan::Decision::Convert && noClobber && entry.OutputExisted) {
            entry.Do = OutputPlan::Decision::OutputExists;
        }
    }
    return plan;
}

}  // namespace vorn
