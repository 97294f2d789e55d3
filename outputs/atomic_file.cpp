#include "outputs/atomic_file.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

namespace orvanta {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWriteBuffer = 1 << 20;

std::string ErrnoText(int error) {
    return std::generic_category().message(error);
}

std::string TempNameFor(const std::string& target, std::uint64_t salt) {
    const fs::path path(target);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string suffix = ".tmp";
    for (int i = 0; i < 8; ++i) {
        suffix.push_back(kDigits[(salt >> (4 * i)) & 15U]);
    }
    std::string name = ".";
    name.append(path.filename().string());
    name.append(suffix);
    return (path.parent_path() / name).string();
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
    if (ec) {
        return a == b;
    }
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    if (ec) {
        return a == b;
    }
    if (ca == cb) {
        return true;
    }
    return fs::exists(ca, ec) && fs::exists(cb, ec) && fs::equivalent(ca, cb, ec) && !ec;
}

AtomicFile::~AtomicFile() {
    Discard();
}

std::string AtomicFile::Failure(const std::string& reason) const {
    return target_ + " has not been written: " + reason;
}

bool AtomicFile::Open(const std::string& target, std::span<const std::string> inputs,
                      std::string& error) {
    Discard();
    target_ = target;
    errno_ = 0;
    for (const std::string& input : inputs) {
        if (SameFile(target, input)) {
            error = Failure("it is a capture log being read");
            return false;
        }
    }
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::uint64_t salt = (static_cast<std::uint64_t>(random()) << 32U) ^ random();
        std::string temp = TempNameFor(target, salt);
        errno = 0;
        file_ = std::fopen(temp.c_str(), "wbx");
        if (file_ != nullptr) {
            temp_ = std::move(temp);
            std::setvbuf(file_, nullptr, _IOFBF, kWriteBuffer);
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    error = Failure(ErrnoText(errno != 0 ? errno : EIO));
    return false;
}

void AtomicFile::Write(std::string_view data) {
    if (file_ == nullptr || errno_ != 0 || data.empty()) {
        return;
    }
    errno = 0;
    if (std::fwrite(data.data(), 1, data.size(), file_) != data.size()) {
        errno_ = errno != 0 ? errno : EIO;
    }
}

bool AtomicFile::Commit(std::string& error) {
    if (file_ == nullptr) {
        error = Failure("the file is not open");
        return false;
    }
    errno = 0;
    if (errno_ == 0 && std::fflush(file_) != 0) {
        errno_ = errno != 0 ? errno : EIO;
    }
    errno = 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (errno_ == 0 && !closed) {
        errno_ = errno != 0 ? errno : EIO;
    }
    if (errno_ != 0) {
        error = Failure(ErrnoText(errno_));
        Discard();
        return false;
    }
    std::error_code ec;
    fs::rename(temp_, target_, ec);
    if (ec) {
        error = Failure(ec.message());
        Discard();
        return false;
    }
    temp_.clear();
    return true;
}

void AtomicFile::Discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(temp_, ec);
        temp_.clear();
    }
}

bool WriteFileAtomically(const std::string& target, std::string_view data,
                         std::span<const std::string> inputs, std::string& error) {
    AtomicFile file;
    if (!file.Open(target, inputs, error)) {
        return false;
    }
    file.Write(data);
    return file.Commit(error);
}

}  // namespace orvanta
