// FakeProgram: a stand-in for an outside program (ffmpeg, say) put first on
// the search path while the object lives: a shell script with the body
// given. The script can write its process id with `echo $$ > "$FAKE_PID"`
// and then `exec` what it does, keeping that id.
#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

namespace tarvio::test {

class FakeProgram {
  public:
    FakeProgram(const std::filesystem::path& folder, const std::string& name,
                const std::string& script_body);
    ~FakeProgram();
    FakeProgram(const FakeProgram&) = delete;
    FakeProgram& operator=(const FakeProgram&) = delete;

    /// The process id the script wrote to $FAKE_PID (waits up to 10 s for
    /// it; 0 when it never came).
    pid_t pid() const;

  private:
    std::filesystem::path bin_;
    std::filesystem::path pid_file_;
    std::string saved_path_;
};

}  // namespace tarvio::test
