// What the test process itself looks like from /proc: its threads and its
// child processes (Linux only).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarvio::test {

/// Threads of this process.
std::size_t thread_count();
/// Process ids of this process's children whose command name is `name`
/// (zombies included: a child not yet reaped still counts).
std::vector<int> children_named(const std::string& name);
/// The command line of process `pid` as every local user can read it
/// (/proc/PID/cmdline), arguments separated by spaces; empty once it has
/// exited.
std::string command_line(int pid);

}  // namespace tarvio::test
