// Whole-file reads and writes of workspace files.
#include "files.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace quill {

namespace {

// A chain of links longer than this is taken for a loop, as the kernel does.
constexpr int maxLinkHops = 40;

// Where writing to path lands: path itself, or the end of the chain of symbolic links it starts,
// which need not exist yet. None for a loop of links or a path that cannot be looked at.
std::optional<std::string> finalTarget(std::string path) {
    for (int hop = 0; hop < maxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            return errno == ENOENT ? std::optional(path) : std::nullopt;
        if (!S_ISLNK(info.st_mode)) return path;
        char link[PATH_MAX];
        ssize_t length = ::readlink(path.c_str(), link, sizeof link);
        if (length < 0 || static_cast<std::size_t>(length) == sizeof link) return std::nullopt;
        std::string next(link, static_cast<std::size_t>(length));
        // a relative link is read from the directory that holds it
        std::size_t slash = path.rfind('/');
        if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
        path = std::move(next);
    }
    return std::nullopt;
}

bool opensForWriting(const std::string &path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

mode_t newFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The temporary file of the save under way, for a signal that ends the process to remove. A fixed
// buffer, as a handler may not allocate; a longer path would not open anyway. One save at a time.
char unfinishedPath[PATH_MAX];
std::atomic<bool> unfinished{false};

// Holds back every signal while it lives, so that no handler sees a temporary file that exists
// but is not yet noted in unfinishedPath, or one that is noted but gone. Enough on this thread
// alone: the other one holds every signal back (see onLargeStack).
class signalsHeld {
  public:
    signalsHeld() {
        sigset_t all;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &before_);
    }
    signalsHeld(const signalsHeld &) = delete;
    signalsHeld &operator=(const signalsHeld &) = delete;
    ~signalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

  private:
    sigset_t before_{};
};

// A temporary file beside the target; removed unless it has been renamed over the target, also
// by a signal that ends the process meanwhile.
class tempFile {
  public:
    explicit tempFile(const std::string &target) {
        std::size_t slash = target.rfind('/');
        std::size_t base = slash == std::string::npos ? 0 : slash + 1;
        std::string path = target.substr(0, base) + "." + target.substr(base) + ".XXXXXX";
        if (path.size() >= sizeof unfinishedPath) return;
        signalsHeld held;
        std::memcpy(unfinishedPath, path.c_str(), path.size() + 1);
        fd_ = ::mkostemp(unfinishedPath, O_CLOEXEC);
        unfinished.store(fd_ >= 0);
    }
    tempFile(const tempFile &) = delete;
    tempFile &operator=(const tempFile &) = delete;
    ~tempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!unfinished.load()) return;
        signalsHeld held;
        ::unlink(unfinishedPath);
        unfinished.store(false);
    }

    // The owner and group of the old file where the process may give them, then its mode:
    // a change of owner clears the set-user-ID and set-group-ID bits.
    bool takeOver(const struct stat &old) {
        if (fd_ < 0) return false;
        if (::fchown(fd_, old.st_uid, old.st_gid) != 0) (void)::fchown(fd_, -1, old.st_gid);
        return ::fchmod(fd_, old.st_mode & 07777) == 0;
    }

    bool setMode(mode_t mode) { return fd_ >= 0 && ::fchmod(fd_, mode) == 0; }

    bool writeAll(std::string_view text) {
        if (fd_ < 0) return false;
        while (!text.empty()) {
            ssize_t written = ::write(fd_, text.data(), text.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            text.remove_prefix(static_cast<std::size_t>(written));
        }
        // on disk before the rename, so a crash cannot leave an empty workspace behind
        if (::fsync(fd_) != 0) return false;
        int closed = ::close(fd_);
        fd_ = -1;
        return closed == 0;
    }

    bool renameTo(const std::string &target) {
        signalsHeld held;
        if (::rename(unfinishedPath, target.c_str()) != 0) return false;
        unfinished.store(false);
        return true;
    }

  private:
    int fd_ = -1;
};

// How saving goes for a file that is there (or not), from what stat tells of it and whether
// it opens for writing, which is what writing it in place would need.
enum class saveWay { create, replace, refuse };
saveWay chooseSaveWay(const struct stat *existing, bool opensForWriting) {
    if (!existing) return saveWay::create;
    // a directory, a device or a pipe is no workspace file; replacing a file with other hard
    // links would leave them holding the old text
    if (!S_ISREG(existing->st_mode) || existing->st_nlink > 1 || !opensForWriting)
        return saveWay::refuse;
    return saveWay::replace;
}

// Why the file open at fd is not read: anything but a regular file is refused. Empty for a
// regular file, whose reads are then made to wait.
std::string refusalOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(info.st_mode)) return "Not a regular file";
    if (::fcntl(fd, F_SETFL, 0) != 0) return std::strerror(errno);
    return {};
}

} // namespace

bool replaceFile(const std::string &path, std::string_view text) {
    std::optional<std::string> target = finalTarget(path);
    if (!target) return false;
    struct stat old {};
    bool exists = ::stat(target->c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return false;
    saveWay way = chooseSaveWay(exists ? &old : nullptr, exists && opensForWriting(*target));
    if (way == saveWay::refuse) return false;
    tempFile temp(*target);
    bool ready = way == saveWay::replace ? temp.takeOver(old) : temp.setMode(newFileMode());
    return ready && temp.writeAll(text) && temp.renameTo(*target);
}

void removeUnfinishedSave() {
    if (unfinished.load()) ::unlink(unfinishedPath);
}

bool readFile(const std::string &path, std::string &text, std::string &reason) {
    // opened without waiting, as a pipe would for a writer, to be refused unless it is a regular
    // file, whose reads then wait as they would anyway
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    reason = refusalOf(fd);
    if (!reason.empty()) {
        ::close(fd);
        return false;
    }
    char buf[65536];
    for (;;) {
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) reason = std::strerror(errno);
        if (got <= 0) {
            ::close(fd);
            return got == 0;
        }
        text.append(buf, static_cast<std::size_t>(got));
    }
}

} // namespace quill
