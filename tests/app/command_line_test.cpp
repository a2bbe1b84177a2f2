// The command line of the built program: help, usage errors and their exit
// statuses, all decided before anything else happens (no display is needed
// and no settings folder or log is created).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "utils/child_process.h"

namespace tarvio {
namespace {

using namespace std::chrono_literals;

const std::string USAGE = "usage: tarvio [-h] [project]\n";
const std::string HELP = USAGE +
                         "\n"
                         "Tarvio Audio Player - Accessible cross-platform audio player\n"
                         "\n"
                         "positional arguments:\n"
                         "  project     Path to a .tvpj project file to open on startup\n"
                         "\n"
                         "options:\n"
                         "  -h, --help  show this help message and exit\n";

struct Outcome {
    int status;
    std::string out, err;
};

Outcome run_tarvio(const std::vector<std::string>& args) {
    std::vector<std::string> argv{
        (std::filesystem::path(std::getenv("TARVIO_BIN_DIR")) / "tarvio").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess::Options options;
    options.stdout_mode = ChildProcess::Stream::Pipe;
    options.stderr_mode = ChildProcess::Stream::Pipe;
    ChildProcess tarvio;
    EXPECT_TRUE(tarvio.start(argv, options)) << tarvio.error();
    auto out = tarvio.read_all_stdout(1 << 20, 20s);
    auto status = tarvio.wait_or_kill(20s);
    return {status.value_or(-1), std::string(out.data.begin(), out.data.end()),
            tarvio.stderr_text()};
}

TEST(CommandLine, HelpAndUsageErrors) {
    // No display: anything past the command line would fail differently.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    auto error = [](const std::string& message) {
        return USAGE + "tarvio: error: " + message + "\n";
    };
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {{"-h"}, 0, HELP, ""},
        {{"--help"}, 0, HELP, ""},
        {{"--he"}, 0, HELP, ""},
        {{"-hh"}, 0, HELP, ""},
        {{"show.tvpj", "-h"}, 0, HELP, ""},
        {{"a.tvpj", "b.tvpj", "--help"}, 0, HELP, ""},
        {{"--verbose", "-h"}, 0, HELP, ""},
        {{"a.tvpj", "b.tvpj"}, 2, "", error("unrecognized arguments: b.tvpj")},
        {{"a", "b", "c"}, 2, "", error("unrecognized arguments: b c")},
        {{"--verbose"}, 2, "", error("unrecognized arguments: --verbose")},
        {{"-x", "show.tvpj"}, 2, "", error("unrecognized arguments: -x")},
        {{"show.tvpj", "-x", "more"}, 2, "", error("unrecognized arguments: -x more")},
        {{"-hx"}, 2, "", error("argument -h/--help: ignored explicit argument 'x'")},
        {{"--help=yes"}, 2, "", error("argument -h/--help: ignored explicit argument 'yes'")},
        {{"--", "a", "-h"}, 2, "", error("unrecognized arguments: -h")},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args)
            shown += a + " ";
        Outcome run = run_tarvio(c.args);
        EXPECT_EQ(run.status, c.status) << shown;
        EXPECT_EQ(run.out, c.out) << shown;
        EXPECT_EQ(run.err, c.err) << shown;
    }
    // Nothing else happened: no settings folder, no log (HOME is private).
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(std::getenv("HOME")) / ".config"));
}

}  // namespace
}  // namespace tarvio
