/*
 * Reads /proc to describe this process: its thread count, its children with a given command name,
 * and any process's command line. The functions share no state and each rescans the file system on
 * every call. An error while opening or advancing a directory iterator ends that scan with what
 * was counted so far.
 */
#include "audio/sources/process_probe.h"

#include "support/child_processes.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace tarvio::test {

std::size_t thread_count() {
    std::size_t count = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++count;
    return count;
}

std::vector<int> children_named(const std::string& name) {
    std::vector<int> found;
    const int self = static_cast<int>(getpid());
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string pid = it->path().filename().string();
        // Only all-digit entries under /proc are processes; others such as "self" are skipped.
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = read_proc_file(it->path() / "stat");
        // "pid (comm) state ppid ..."; comm may hold spaces, so cut at the last ')'.
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        int ppid = 0;
        // After the last ')' come the state letter and then the parent's pid, so " S 1234 ..."
        // gives ppid 1234.
        rest >> state >> ppid;
        if (ppid == self && stat.substr(open + 1, close - open - 1) == name)
            found.push_back(std::atoi(pid.c_str()));
    }
    return found;
}

std::string command_line(int pid) {
    std::string line = read_proc_file("/proc/" + std::to_string(pid) + "/cmdline");
    // cmdline separates arguments with NUL bytes; each becomes a space, the final terminator
    // included.
    for (char& c : line)
        if (c == '\0')
            c = ' ';
    return line;
}

}  // namespace tarvio::test
