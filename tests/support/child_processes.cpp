#include "support/child_processes.h"

#include <unistd.h>

#include <fstream>

namespace tarvio::test {

std::vector<ChildInfo> child_processes() {
    std::vector<ChildInfo> children;
    std::error_code ec;
    for (const auto& proc : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream stat(proc.path() / "stat");
        std::string pid, name, state;
        long ppid = 0;
        if (!(stat >> pid >> name >> state >> ppid) || ppid != ::getpid())
            continue;
        // The name comes in parentheses.
        children.push_back(
            {proc.path(), name.size() >= 2 ? name.substr(1, name.size() - 2) : name});
    }
    return children;
}

}  // namespace tarvio::test
