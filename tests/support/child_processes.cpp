/*
 * Lists this process's direct children by reading the stat file of each /proc entry and keeping
 * those whose parent id equals getpid().
 */
#include "support/child_processes.h"

#include <fcntl.h>
#include <unistd.h>

#include <sstream>

namespace tarvio::test {

std::string read_proc_file(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // read gives 0 at the end and a negative value on error; both stop the loop and keep what
        // was read so far.
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::vector<ChildInfo> child_processes() {
    std::vector<ChildInfo> children;
    std::error_code ec;
    for (const auto& proc : std::filesystem::directory_iterator("/proc", ec)) {
        std::istringstream stat(read_proc_file(proc.path() / "stat"));
        std::string pid, name, state;
        long ppid = 0;
        // Extraction fails on empty text from entries with no readable stat, so those entries are
        // skipped.
        if (!(stat >> pid >> name >> state >> ppid) || ppid != ::getpid())
            continue;
        // The name comes in parentheses.
        children.push_back(
            {proc.path(), name.size() >= 2 ? name.substr(1, name.size() - 2) : name});
    }
    return children;
}

}  // namespace tarvio::test
