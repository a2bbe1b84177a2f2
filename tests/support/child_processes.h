// child_processes: the processes this test process has started and that
// still run, as /proc shows them (Linux).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvio::test {

struct ChildInfo {
    std::filesystem::path proc;  // /proc/<pid>
    std::string name;            // the command name, "ffmpeg" for instance
};

/// This process's children.
std::vector<ChildInfo> child_processes();

/// The whole text of a file under /proc, or empty when it cannot be read.
/// A process may end between listing /proc and reading its files; the
/// stream library then throws from its read ("No such process"), so these
/// files are read with plain system calls.
std::string read_proc_file(const std::filesystem::path& file);

}  // namespace tarvio::test
