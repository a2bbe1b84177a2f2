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

}  // namespace tarvio::test
