// The recordings the mode reads, as users know them.
#include <algorithm>

#include "Resample.h"
#include "ResampleMessages.h"

namespace vorn::resample {

std::vector<std::string> RecordingExtensions() {
    std::vector<std::string> extensions = ReadableFormats();
    // libsndfile names MPEG audio and Ogg by extensions few users know.
    for (std::string& extension : extensions) {
        if (extension == "m1a") extension = "mp3";
        if (extension == "oga") extension = "ogg";
    }
    std::sort(extensions.begin(), extensions.end());
    extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
    return extensions;
}

std::string RecordingsFilter() {
    const std::vector<std::string> extensions = RecordingExtensions();
    if (extensions.empty()) return {};
    std::string patterns;
    for (const std::string& extension : extensions) patterns += (patterns.empty() ? "*." : ";*.") + extension;
    return std::string(kRecordingsFilter) + " (" + patterns + ")|" + patterns;
}

}  // namespace vorn::resample
