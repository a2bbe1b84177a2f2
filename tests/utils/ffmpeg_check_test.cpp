// The run's one ffmpeg check, asked without waiting: a binary of its own,
// because the answer is kept for the whole process.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/fake_program.h"
#include "support/temp_dir.h"
#include "utils/ffmpeg_availability.h"
#include "utils/helpers.h"

namespace tarvio {
namespace {

TEST(FfmpegCheck, AskedWithoutWaitingAndAnsweredByTheProgramStartedThen) {
    test::TempDir dir;
    {
        // Held back (while the window is built), the question is not asked:
        // this stand-in, which would answer no, never runs.
        test::TempDir held_dir;
        hold_background_ffmpeg_check(true);
        test::FakeProgram refusing(held_dir.path(), "ffmpeg", "exit 1");
        check_ffmpeg_in_background();
        hold_background_ffmpeg_check(false);
    }
    const auto release = dir / "release";
    ::setenv("RELEASE", release.c_str(), 1);
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    {
        // Answers "-version" with success only once released. Were the
        // question waited for here, the release would never come and the
        // check would give up on it (and answer false).
        test::FakeProgram ffmpeg(dir.path(), "ffmpeg",
                                 "[ \"$1\" = -version ] || exit 3\n"
                                 "while [ ! -e \"$RELEASE\" ]; do sleep 0.01; done\n"
                                 "exit 0");
        check_ffmpeg_in_background();
    }
    // Neither a later search path nor a later call asks again.
    ::setenv("PATH", "/nonexistent", 1);
    check_ffmpeg_in_background();
    FfmpegAvailability unset, off;
    off = false;
    test::write_file(release, "");
    const bool answer = check_ffmpeg();
    const bool read = unset;
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_TRUE(answer);
    EXPECT_TRUE(read);
    EXPECT_FALSE(off);
}

}  // namespace
}  // namespace tarvio
