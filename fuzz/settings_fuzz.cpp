// conf.ini of any bytes, read from a file by LoadSettings and from memory by
// ApplySettingsText: both must agree, the image path always ends in a separator, a key that
// the text does not name keeps its default, and reading the text twice changes nothing.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "outputs/settings/settings_file.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.c_str());
    std::abort();
}

std::string& Directory() {
    static std::string directory;
    return directory;
}

void RemoveDirectory() {
    std::error_code ec;
    fs::remove_all(Directory(), ec);
}

// A fresh program directory for the whole run, removed at exit.
const std::string& ProgramDir() {
    if (Directory().empty()) {
        std::string pattern = (fs::temp_directory_path() / "orvanta-settings-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            Fail("cannot make a temporary directory");
        }
        Directory() = pattern;
        std::atexit(RemoveDirectory);
    }
    return Directory();
}

bool ContainsIgnoringCase(std::string_view text, std::string_view upperWord) {
    for (std::size_t i = 0; i + upperWord.size() <= text.size(); ++i) {
        std::size_t j = 0;
        while (j < upperWord.size()) {
            char c = text[i + j];
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 32);
            }
            if (c != upperWord[j]) {
                break;
            }
            ++j;
        }
        if (j == upperWord.size()) {
            return true;
        }
    }
    return false;
}

bool Same(const orvanta::Settings& a, const orvanta::Settings& b) {
    return a.ImagePath == b.ImagePath && a.ScreenshotVisible == b.ScreenshotVisible;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string& dir = ProgramDir();
    const orvanta::Settings defaults = orvanta::DefaultSettings(dir);
    orvanta::Settings fromText = defaults;
    orvanta::ApplySettingsText(text, dir, fromText);
    if (fromText.ImagePath.empty() ||
        fromText.ImagePath.back() != static_cast<char>(fs::path::preferred_separator)) {
        Fail("the image path does not end in a separator", fromText.ImagePath);
    }
    if (!ContainsIgnoringCase(text, "IMAGE_PATH") && fromText.ImagePath != defaults.ImagePath) {
        Fail("the image path changed without its key", fromText.ImagePath);
    }
    if (!ContainsIgnoringCase(text, "SCREENSHOT") && !fromText.ScreenshotVisible) {
        Fail("the button was hidden without its key");
    }
    // One input in eight also goes through a real conf.ini (files are slow to make).
    if (size % 8 == 0) {
        {
            std::ofstream file(fs::path(dir) / orvanta::kSettingsFileName,
                               std::ios::binary | std::ios::trunc);
            file.write(text.data(), static_cast<std::streamsize>(text.size()));
            if (!file) {
                Fail("cannot write conf.ini");
            }
        }
        const orvanta::Settings fromFile = orvanta::LoadSettings(dir);
        if (!fromFile.FileRead || !Same(fromFile, fromText)) {
            Fail("the file and its text give different settings", fromFile.ImagePath);
        }
    }
    orvanta::Settings twice = fromText;
    orvanta::ApplySettingsText(text, dir, twice);
    if (!Same(twice, fromText)) {
        Fail("reading the text again changed the settings", twice.ImagePath);
    }
    return 0;
}
