// Output files. A regular file (or one not there yet) is written beside its target under a
// temporary name and renamed over the target only when every byte reached the disk, so a
// failed or interrupted write never leaves a half file and never destroys an older file of
// the same name. A symbolic link is followed: the file it leads to is replaced that way and
// the link stays. Anything that is not a regular file (a device, a FIFO, /dev/stdout and the
// other open files of a process under /proc) is written straight into, as a shell's ">" does.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "outputs/text_sink.h"

namespace orvanta {

// True when both paths name the same file: the same path after resolving links, "." and
// "..", or (when both exist) the same file on disk.
bool SameFile(const std::string& a, const std::string& b);

class AtomicFile final : public TextSink {
  public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // An uncommitted temporary file is removed.
    ~AtomicFile() override;

    // Opens `target` for writing: creates the temporary file (registered for removal on an
    // ending signal, see end_signals.h), or opens a file that is not a regular one. Refuses a
    // target that is one of `inputs` (the capture logs being read), which are never
    // overwritten. On failure `error` names the target and the reason.
    bool Open(const std::string& target, std::span<const std::string> inputs, std::string& error);
    // Buffered; a failure is remembered and reported by Commit.
    void Write(std::string_view data) override;
    // Flushes and closes the file; a temporary file is renamed over the target.
    bool Commit(std::string& error);
    // Removes the temporary file; the target is left as it was.
    void Discard();

    // The target as it was given.
    const std::string& Target() const { return target_; }

  private:
    std::string Failure(const std::string& reason) const;
    bool OpenDirect(std::string& error);
    bool OpenTemporary(const std::string& destination, std::string& error);

    std::string target_;
    std::string destination_;  // the file the temporary file is renamed to
    std::string temp_;         // empty when writing straight into the target
    int slot_ = -1;            // the temporary file's entry for the signal handler
    std::FILE* file_ = nullptr;
    int errno_ = 0;
};

// Writes `data` to `target` through an AtomicFile; false with `error` set on failure.
bool WriteFileAtomically(const std::string& target, std::string_view data,
                         std::span<const std::string> inputs, std::string& error);

}  // namespace orvanta
