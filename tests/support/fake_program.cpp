/*
 * Writes a shell script into a fake-bin folder, makes it executable, puts that folder ahead of
 * PATH and points FAKE_PID at the pid file. The destructor puts PATH back and removes FAKE_PID.
 */
#include "support/fake_program.h"

#include <cstdlib>

#include <sys/stat.h>

#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace tarvio::test {

FakeProgram::FakeProgram(const std::filesystem::path& folder, const std::string& name,
                         const std::string& script_body)
    : bin_(folder / "fake-bin"), pid_file_(folder / (name + ".pid")) {
    std::filesystem::create_directories(bin_);
    write_file(bin_ / name, "#!/bin/sh\n" + script_body + "\n");
    ::chmod((bin_ / name).c_str(), 0755);
    const char* path = std::getenv("PATH");
    // An unset PATH is saved as empty, so the destructor sets PATH to an empty string instead of
    // unsetting it.
    saved_path_ = path != nullptr ? path : "";
    ::setenv("PATH", (bin_.string() + ":" + saved_path_).c_str(), 1);
    ::setenv("FAKE_PID", pid_file_.c_str(), 1);
}

FakeProgram::~FakeProgram() {
    ::setenv("PATH", saved_path_.c_str(), 1);
    ::unsetenv("FAKE_PID");
}

pid_t FakeProgram::pid() const {
    std::string text;
    // Polls until the pid file holds text; after the wait gives up the text is still empty, and
    // atol of it gives 0.
    wait_until([&] { return !(text = read_file(pid_file_)).empty(); }, std::chrono::seconds(10));
    return static_cast<pid_t>(std::atol(text.c_str()));
}

}  // namespace tarvio::test
