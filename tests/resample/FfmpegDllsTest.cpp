// FFmpeg's DLLs as the program finds them: beside it, loaded on demand with
// each other's help (avformat needs avcodec, which needs swresample, and all
// need avutil; nothing else but Windows' own), LGPL, and holding every demuxer and decoder the phone
// formats need.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The names as the build found them, "avutil-57.dll,avcodec-59.dll,...".
std::vector<std::string> DllNames() {
    std::vector<std::string> names;
    std::string all = VORN_FFMPEG_DLLS;
    for (std::size_t start = 0; start <= all.size();) {
        const std::size_t end = std::min(all.find(',', start), all.size());
        if (end > start) names.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// The test program's own folder, where the programs' DLLs sit too.
std::wstring BesideProgram(const std::string& name) {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    path.erase(path.find_last_of(L"\\/") + 1);
    return path + std::wstring(name.begin(), name.end());
}

class FfmpegDlls : public ::testing::Test {
protected:
    void SetUp() override {
        for (const std::string& name : DllNames()) {
            const std::string library = name.substr(0, name.find('-'));
            // Only from the program's folder: never a copy elsewhere on PATH.
            HMODULE module = LoadLibraryExW(BesideProgram(name).c_str(), nullptr,
                                            LOAD_WITH_ALTERED_SEARCH_PATH);
            ASSERT_NE(module, nullptr) << name << " does not load (error " << GetLastError() << ")";
            if (library == "avcodec") avcodec_ = module;
            if (library == "avformat") avformat_ = module;
        }
        ASSERT_NE(avcodec_, nullptr) << "no avcodec among " << VORN_FFMPEG_DLLS;
        ASSERT_NE(avformat_, nullptr) << "no avformat among " << VORN_FFMPEG_DLLS;
    }

    template <typename Function>
    Function Find(HMODULE module, const char* name) {
        auto* symbol = reinterpret_cast<void*>(GetProcAddress(module, name));
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<Function>(symbol);
    }

    HMODULE avcodec_ = nullptr;
    HMODULE avformat_ = nullptr;
};

using License = const char* (*)();
using FindDecoder = const void* (*)(const char*);
using FindFormat = const void* (*)(const char*);

TEST_F(FfmpegDlls, AreTheLgplBuild) {
    for (HMODULE module : {avcodec_, avformat_}) {
        const char* name = module == avcodec_ ? "avcodec_license" : "avformat_license";
        const auto license = Find<License>(module, name);
        ASSERT_NE(license, nullptr);
        EXPECT_STREQ(license(), "LGPL version 2.1 or later") << name;
    }
}

TEST_F(FfmpegDlls, HoldTheDecodersOfThePhoneFormats) {
    const auto find = Find<FindDecoder>(avcodec_, "avcodec_find_decoder_by_name");
    ASSERT_NE(find, nullptr);
    // AAC covers LC and HE (SBR, PS); AMR-NB and AMR-WB are two decoders.
    for (const char* decoder : {"aac", "alac", "opus", "vorbis", "amrnb", "amrwb"}) {
        EXPECT_NE(find(decoder), nullptr) << "no " << decoder << " decoder";
    }
    // Nothing beyond them: a video decoder would mean the build took more.
    EXPECT_EQ(find("h264"), nullptr);
}

TEST_F(FfmpegDlls, HoldTheDemuxersOfThePhoneFormats) {
    const auto find = Find<FindFormat>(avformat_, "av_find_input_format");
    ASSERT_NE(find, nullptr);
    // mov reads MP4, M4A, 3GP and MOV; matroska reads WebM.
    for (const char* demuxer : {"mov", "mp4", "m4a", "3gp", "matroska", "webm", "ogg", "amr"}) {
        EXPECT_NE(find(demuxer), nullptr) << "no " << demuxer << " demuxer";
    }
    EXPECT_EQ(find("mpegts"), nullptr);
}

}  // namespace
