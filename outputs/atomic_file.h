// Output files are written beside their target under a temporary name and renamed over the
// target only when every byte reached the disk, so a failed write never leaves a half file
// and never destroys an older file of the same name.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace orvanta {

// True when both paths name the same file: the same path after resolving links, "." and
// "..", or (when both exist) the same file on disk.
bool SameFile(const std::string& a, const std::string& b);

class AtomicFile {
  public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // An uncommitted temporary file is removed.
    ~AtomicFile();

    // Creates the temporary file for `target`. Refuses a target that is one of `inputs`
    // (the capture logs being read), which are never overwritten. On failure `error` names
    // the target and the reason.
    bool Open(const std::string& target, std::span<const std::string> inputs, std::string& error);
    // Buffered; a failure is remembered and reported by Commit.
    void Write(std::string_view data);
    // Flushes and closes the temporary file and renames it over the target.
    bool Commit(std::string& error);
    // Removes the temporary file; the target is left as it was.
    void Discard();

    const std::string& Target() const { return target_; }

  private:
    std::string Failure(const std::string& reason) const;

    std::string target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    int errno_ = 0;
};

// Writes `data` to `target` through an AtomicFile; false with `error` set on failure.
bool WriteFileAtomically(const std::string& target, std::string_view data,
                         std::span<const std::string> inputs, std::string& error);

}  // namespace orvanta
