/*
 * Reads whole small files into memory under a size limit and replaces files through a temporary
 * sibling. ReadTextFile reads in 4096-byte blocks and stops once the limit is passed.
 * WriteFileAtomic gets an exclusively created temporary from CreateTemporary, fills it with
 * WriteAll, syncs it, renames it over the target, then syncs the folder.
 */
#include "core/platform/FileText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace vantrel {

namespace {

// write may take fewer bytes than asked or be interrupted by a signal; the loop carries on with
// the rest after each.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// An unused name in `folder`, opened exclusively.
int CreateTemporary(const std::filesystem::path& folder, const std::string& stem,
                    std::filesystem::path& created) {
    // The pid, a process-wide counter and a clock reading make names differ across processes and
    // threads. O_EXCL still refuses an existing name, and only that error leads to another try, up
    // to 100 tries.
    static std::atomic<unsigned long> counter{0};
    const auto ticks = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = folder / ("." + stem + ".tmp-" + std::to_string(::getpid()) + "-" +
                            std::to_string(counter.fetch_add(1)) + "-" + std::to_string(ticks));
        const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

TextRead ReadTextFile(const std::filesystem::path& file, std::size_t maxBytes) {
    TextRead result;
    const std::string name = file.string();
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        result.error = "cannot read " + name + ": it is a folder";
        return result;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        result.error = "cannot read " + name;
        return result;
    }
    std::string text;
    char buffer[4096];
    // The gcount test keeps the final short block, for which read reports failure.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // The check follows the append, so at most maxBytes plus one block is ever held. For
        // example, a limit of 2097152 reads "larger than 2 MB", and 1000 reads "larger than 1000
        // bytes".
        if (text.size() > maxBytes) {
            constexpr std::size_t kMb = 1024 * 1024;
            result.error = "cannot read " + name + ": it is larger than " +
                           (maxBytes % kMb == 0 ? std::to_string(maxBytes / kMb) + " MB"
                                                : std::to_string(maxBytes) + " bytes");
            return result;
        }
    }
    // Only bad() is an error; the eof and fail flags set at the end of the file are the normal way
    // out of the loop.
    if (in.bad()) {
        result.error = "cannot read " + name;
        return result;
    }
    result.text = std::move(text);
    return result;
}

bool WriteFileAtomic(const std::filesystem::path& file, std::string_view bytes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = file;
    // Replace what a link points at, not the link.
    if (fs::is_symlink(fs::symlink_status(file, ec))) {
        // weakly_canonical resolves the whole link chain and still works when the final target
        // doesn't exist yet.
        target = fs::weakly_canonical(file, ec);
        if (ec) return false;
    }
    if (target.filename().empty()) return false;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec)) return false;

    fs::path temporary;
    const int fd = CreateTemporary(folder, target.filename().string(), temporary);
    if (fd < 0) return false;
    // A new file gets 0666 less the umask; when the target exists, its mode bits are copied to the
    // temporary.
    struct stat previous {};
    if (::stat(target.c_str(), &previous) == 0) {
        ::fchmod(fd, previous.st_mode & 07777);
    }
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // close runs even after a failed write, and a close error also fails the write.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace vantrel
