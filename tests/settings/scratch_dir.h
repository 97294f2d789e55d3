// A fresh directory under the system's temporary directory, removed with everything in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace orvanta::testing {

// Owns one uniquely named directory for its whole lifetime. Copying is deleted so the directory is
// removed only once.
class ScratchDir {
  public:
    explicit ScratchDir(std::string_view prefix = "orvanta settings ") {
        std::random_device random;
        // create_directory returns false when the name already exists, so a clash just tries
        // another random number. After 100 failed tries the constructor throws.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto candidate = std::filesystem::temp_directory_path() /
                                   (std::string(prefix) + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                path_ = candidate;
                return;
            }
        }
        throw std::runtime_error("no scratch directory could be made");
    }
    // The error_code overload keeps the destructor from throwing, and a failed removal is ignored.
    ~ScratchDir() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string Str() const { return path_.string(); }
    // Joins a name below the directory and returns it as a string, ready for file APIs and
    // comparisons.
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

    // Creates or truncates the file, throws if the write fails, and returns the file's full path.
    std::string Write(std::string_view name, std::string_view bytes) const {
        const std::string file = *this / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            throw std::runtime_error("cannot write " + file);
        }
        return file;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace orvanta::testing
