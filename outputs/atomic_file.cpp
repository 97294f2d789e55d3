/*
 * Writes a file so that readers see either its old content or all of the new. Open refuses a
 * target that is one of the inputs, writes straight into targets that are not regular files and
 * into /proc paths, and otherwise creates a hidden temporary file beside the file the symbolic
 * links lead to. Write keeps the first error and drops later data. Commit flushes, closes and
 * renames the temporary over the destination, and Discard, run on any failure and by the
 * destructor, removes it. The temporary stays registered with end_signals.h while it exists, so a
 * signal handler can remove it.
 */
#include "outputs/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#include "outputs/end_signals.h"

namespace orvanta {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWriteBuffer = 1 << 20;
constexpr int kMaxLinks = 40;  // as the kernel allows in one path

std::string ErrnoText(int error) {
    return std::generic_category().message(error);
}

// Builds ".<name>.tmp" plus eight hex digits from the low 32 bits of the salt, lowest digit first,
// in the target's folder. Example: target d/log.txt with salt 0x1a gives d/.log.txt.tmpa1000000.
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

// A path in /proc: an open file of a process (/dev/stdout and /dev/fd/N lead there), which
// may be a pipe or a terminal even where the link seems to name a regular file.
bool InProc(const fs::path& path) {
    std::error_code ec;
    // The test is on the text of the path only: links inside the prefix are not resolved, and a
    // path that cannot be made absolute counts as outside /proc.
    const fs::path full = fs::absolute(path, ec).lexically_normal();
    return !ec && full.string().starts_with("/proc/");
}

#ifdef _WIN32

// The errno value nearest to a Windows error, for the messages.
int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_INVALID_NAME:
            return EINVAL;
        default:
            return EIO;
    }
}

// A new file for writing, in binary mode. It may be deleted while open, so that the handler of
// end_signals.h can remove it.
int CreateNewFile(const std::string& path) {
    // FILE_SHARE_DELETE lets the file be deleted while this handle holds it. CREATE_NEW fails on a
    // name already taken, and ErrnoOf turns that error into EEXIST, the one case the caller
    // retries.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    // When no descriptor can be made, the handle is closed and the negative fd is returned with
    // errno set to EMFILE.
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

int OpenExistingFile(const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY | _O_NOINHERIT);
}

// Windows' rename() refuses an existing target.
bool ReplaceWith(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    errno = ErrnoOf(GetLastError());
    return false;
}

#else

int CreateNewFile(const std::string& path) {
    // O_EXCL makes creation fail with EEXIST on any existing name, a symbolic link included, so an
    // existing file is never opened here. The mode is reduced by the umask.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int OpenExistingFile(const std::string& path) {
    // Never creates a file; it truncates the existing one. O_NOCTTY keeps a terminal from becoming
    // the process's controlling terminal.
    return open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
}

bool ReplaceWith(const std::string& from, const std::string& to) {
    // rename() replaces an existing target in one step.
    return rename(from.c_str(), to.c_str()) == 0;
}

#endif

enum class Destination { Replace, WriteInto };

// Follows the symbolic links of the path's last component to the file it names (which need
// not exist yet). False with errno set when there are too many links.
bool FollowLinks(const std::string& target, std::string& destination, Destination& how) {
    fs::path current(target);
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        if (InProc(current)) {
            how = Destination::WriteInto;
            return true;
        }
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec)) || ec) {
            destination = current.string();
            how = Destination::Replace;
            return true;
        }
        const fs::path next = fs::read_symlink(current, ec);
        if (ec) {
            errno = ec.value();
            return false;
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    errno = ELOOP;
    return false;
}

}  // namespace

// Equal weakly canonical absolute paths are the same file. Otherwise both must exist and be
// equivalent, as hard links to one file are. When either path cannot be resolved, the two strings
// are compared.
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
    // Any earlier file is discarded first, so one object can be opened again.
    Discard();
    target_ = target;
    destination_.clear();
    errno_ = 0;
    for (const std::string& input : inputs) {
        if (SameFile(target, input)) {
            error = Failure("it is a capture log being read");
            return false;
        }
    }
    struct stat info {};
    // An existing target that is not a regular file, such as a FIFO or a device, is written in
    // place. stat follows links, so a link to such a file also comes here.
    if (stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return OpenDirect(error);
    }
    std::string destination;
    Destination how = Destination::Replace;
    if (!FollowLinks(target, destination, how)) {
        error = Failure(ErrnoText(errno));
        return false;
    }
    if (how == Destination::WriteInto) {
        return OpenDirect(error);
    }
    return OpenTemporary(destination, error);
}

bool AtomicFile::OpenDirect(std::string& error) {
    errno = 0;
    const int fd = OpenExistingFile(target_);
    if (fd >= 0) {
        file_ = fdopen(fd, "wb");
        if (file_ == nullptr) {
            close(fd);
        }
    }
    if (file_ == nullptr) {
        error = Failure(ErrnoText(errno != 0 ? errno : EIO));
        return false;
    }
    std::setvbuf(file_, nullptr, _IOFBF, kWriteBuffer);
    return true;
}

bool AtomicFile::OpenTemporary(const std::string& destination, std::string& error) {
    std::random_device random;
    // Tries up to 16 random names. Only EEXIST moves on to another name; any other failure stops
    // with its errno.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::uint64_t salt = (static_cast<std::uint64_t>(random()) << 32U) ^ random();
        std::string temp = TempNameFor(destination, salt);
        // A signal waits until the new file is registered for removal.
        const HoldEndSignals hold;
        errno = 0;
        const int fd = CreateNewFile(temp);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            break;
        }
        file_ = fdopen(fd, "wb");
        if (file_ == nullptr) {
            const int reason = errno;
            close(fd);
            unlink(temp.c_str());
            errno = reason;
            break;
        }
#ifndef _WIN32
        // The new file keeps the permissions of the one it replaces.
        struct stat replaced {};
        // The permission bits, setuid, setgid and sticky included, come only from an existing
        // regular file; stat follows links to it.
        if (stat(destination.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
            fchmod(fd, replaced.st_mode & 07777);
        }
#endif
        slot_ = RegisterTemporaryFile(temp.c_str());
        temp_ = std::move(temp);
        destination_ = destination;
        std::setvbuf(file_, nullptr, _IOFBF, kWriteBuffer);
        return true;
    }
    error = Failure(ErrnoText(errno != 0 ? errno : EIO));
    return false;
}

void AtomicFile::Write(std::string_view data) {
    // After the first failure all later data is dropped, so Commit reports that first error.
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
    // Flushing before closing brings out write errors still in the buffer; only the first error is
    // kept.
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
    // A file written in place is finished once it is closed; there is nothing to rename.
    if (temp_.empty()) {
        return true;
    }
    // Signals wait through the rename and the unregistering, so a handler never sees the temporary
    // still registered after it has become the destination.
    const HoldEndSignals hold;
    // On failure the temporary is removed and the destination is left as it was.
    if (!ReplaceWith(temp_, destination_)) {
        error = Failure(ErrnoText(errno));
        Discard();
        return false;
    }
    UnregisterTemporaryFile(slot_);
    slot_ = -1;
    temp_.clear();
    return true;
}

// Can run more than once, since each part checks its own state first. The temporary is unlinked
// and unregistered while signals wait.
void AtomicFile::Discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        const HoldEndSignals hold;
        unlink(temp_.c_str());
        UnregisterTemporaryFile(slot_);
        slot_ = -1;
        temp_.clear();
    }
}

// A failed Open returns before any write, and Commit reports the first write, flush, close or
// rename error.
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
