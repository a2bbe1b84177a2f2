// Child processes: exit codes, time-outs, the standard streams, inherited
// descriptors and writes to a child that has gone.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "utils/child_process.h"

namespace tarvio {
namespace {

using namespace std::chrono_literals;
using Stream = ChildProcess::Stream;

// Only standard output is piped; the other streams keep the Options defaults.
ChildProcess::Options with_stdout() {
    ChildProcess::Options options;
    options.stdout_mode = Stream::Pipe;
    return options;
}

std::string text_of(const ChildProcess::CollectResult& result) {
    return std::string(result.data.begin(), result.data.end());
}

TEST(ChildProcess, ExitCodesAndSignals) {
    struct Case {
        std::vector<std::string> argv;
        int code;
    };
    // A negative code means death by a signal: the shell that kills itself with TERM gives -15.
    // "exit 255" shows the highest ordinary code is kept apart from signals. Plain "sh" is looked
    // up on PATH, and "/bin/sh" is used as given.
    const Case cases[] = {
        {{"true"}, 0},
        {{"sh", "-c", "exit 3"}, 3},
        {{"/bin/sh", "-c", "exit 255"}, 255},
        {{"sh", "-c", "kill -TERM $$"}, -15},
    };
    for (const auto& c : cases) {
        ChildProcess child;
        // argv.back() names each case in failure messages.
        ASSERT_TRUE(child.start(c.argv, {})) << c.argv.back() << ": " << child.error();
        EXPECT_EQ(child.wait(), c.code) << c.argv.back();
        EXPECT_EQ(child.exit_code(), c.code);
        EXPECT_FALSE(child.running());
    }
}

TEST(ChildProcess, ProgramsThatCannotStart) {
    test::TempDir dir;
    test::write_file(dir / "not-executable", "#!/bin/sh\n");
    // Three programs that cannot start: a name found nowhere, a file written without execute
    // permission, and an empty name. Each must fail in start() with an error text, not as a child
    // that starts and then exits.
    for (std::string program : {std::string("tarvio-no-such-program"),
                                (dir / "not-executable").string(), std::string("")}) {
        ChildProcess child;
        EXPECT_FALSE(child.start({program, "-version"}, with_stdout())) << program;
        EXPECT_FALSE(child.error().empty());
        EXPECT_FALSE(child.running());
        // A child that never started has no code to wait for, even with a zero limit.
        EXPECT_EQ(child.wait(0ms), std::nullopt);
    }
    ChildProcess none;
    EXPECT_FALSE(none.start({}, {}));
}

TEST(ChildProcess, WaitTimesOutThenTerminateOrKillEndsTheChild) {
    ChildProcess killed;
    ASSERT_TRUE(killed.start({"sleep", "30"}, {}));
    // A short limit returns nullopt while the child still runs, and does not end it.
    EXPECT_EQ(killed.wait(50ms), std::nullopt);
    EXPECT_TRUE(killed.running());
    killed.kill();
    EXPECT_EQ(killed.wait(), -9);
    killed.kill();  // harmless once reaped

    ChildProcess terminated;
    ASSERT_TRUE(terminated.start({"sleep", "30"}, {}));
    terminated.terminate();
    EXPECT_EQ(terminated.wait(), -15);

    ChildProcess stubborn;
    // The shell ignores TERM, so only KILL can end it; -9 shows wait_or_kill ended it that way
    // once 50 ms had passed.
    ASSERT_TRUE(stubborn.start({"sh", "-c", "trap '' TERM; sleep 30"}, {}));
    EXPECT_EQ(stubborn.wait_or_kill(50ms), -9);
}

TEST(ChildProcess, StandardErrorIsDrainedSoTheChildNeverBlocks) {
    // 2 MB on stderr fills any pipe buffer many times over.
    const std::vector<std::string> chatty = {
        "sh", "-c", "head -c 2000000 /dev/zero | tr '\\0' x >&2; echo END >&2; echo done"};
    ChildProcess kept;
    auto options = with_stdout();
    options.stderr_mode = Stream::Pipe;
    // With a 4096-byte limit, stderr_text holds exactly the last 4096 bytes, ending in "xEND\n".
    // The newest output is kept and the earlier megabytes are dropped.
    options.stderr_limit = 4096;
    ASSERT_TRUE(kept.start(chatty, options));
    EXPECT_EQ(text_of(kept.read_all_stdout(1000, 20s)), "done\n");
    EXPECT_EQ(kept.wait(20s), 0);
    std::string tail = kept.stderr_text();
    EXPECT_EQ(tail.size(), 4096u);
    EXPECT_EQ(tail.substr(tail.size() - 5), "xEND\n");

    ChildProcess discarded;
    // Without a stderr pipe nothing is collected, and the child still runs to the end.
    ASSERT_TRUE(discarded.start(chatty, with_stdout()));
    EXPECT_EQ(text_of(discarded.read_all_stdout(1000, 20s)), "done\n");
    EXPECT_EQ(discarded.wait(20s), 0);
    EXPECT_EQ(discarded.stderr_text(), "");
}

TEST(ChildProcess, GrandchildHoldingStandardErrorBlocksNothing) {
    auto options = with_stdout();
    options.stderr_mode = Stream::Pipe;
    pid_t grandchild = -1;
    {
        ChildProcess child;
        // Sleep's stdout goes to /dev/null, so stdout reaches end of file when sh exits. The
        // backgrounded sleep still holds the stderr pipe, and `echo $!` prints its process id.
        ASSERT_TRUE(child.start({"sh", "-c", "sleep 30 >/dev/null & echo $!"}, options));
        grandchild = std::stoi(text_of(child.read_all_stdout(100, 10s)));
        // wait returns when sh exits, although the grandchild keeps the stderr pipe open.
        EXPECT_EQ(child.wait(10s), 0);
        // Asked again and again (a window polls), the answer comes at once;
        // waiting each time for the drain would take 20 x 0.5 s.
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i)
            EXPECT_FALSE(child.running());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }  // and the destructor returns although the pipe is still open
    ::kill(grandchild, SIGKILL);
}

TEST(ChildProcess, WritingToAChildThatHasGoneFailsWithoutEndingTheProgram) {
    ChildProcess gone;
    ChildProcess::Options options;
    options.stdin_mode = Stream::Pipe;
    ASSERT_TRUE(gone.start({"true"}, options));
    ASSERT_EQ(gone.wait(), 0);
    // The 1 MiB block goes to a child that has exited. The write must fail with EPIPE, reported as
    // "Broken pipe", and the test binary surviving it shows SIGPIPE does not end the program.
    std::vector<char> block(1 << 20, 'a');
    EXPECT_FALSE(gone.write_stdin(block.data(), block.size()));
    EXPECT_NE(gone.error().find("Broken pipe"), std::string::npos) << gone.error();

    // The reader stops after 10 bytes while the writer is still going.
    ChildProcess stops_reading;
    // head exits after 10 bytes. Writing up to 64 blocks must fail at some point once it is gone,
    // and the loop stops at the first failure.
    ASSERT_TRUE(stops_reading.start({"head", "-c", "10"}, options));
    bool ok = true;
    for (int i = 0; i < 64 && ok; ++i)
        ok = stops_reading.write_stdin(block.data(), block.size());
    EXPECT_FALSE(ok);
    EXPECT_EQ(stops_reading.wait(), 0);
}

TEST(ChildProcess, StandardInputToStandardOutput) {
    ChildProcess cat;
    auto options = with_stdout();
    options.stdin_mode = Stream::Pipe;
    ASSERT_TRUE(cat.start({"cat"}, options));
    ASSERT_TRUE(cat.write_stdin("hello\n", 6));
    // Closing stdin gives cat end of input, so it exits; any later write fails.
    cat.close_stdin();
    EXPECT_FALSE(cat.write_stdin("late", 4));
    auto out = cat.read_all_stdout(100, 10s);
    EXPECT_EQ(out.status, ChildProcess::CollectStatus::Complete);
    EXPECT_EQ(text_of(out), "hello\n");
    EXPECT_EQ(cat.wait(), 0);
}

TEST(ChildProcess, ReadingStandardOutputWholeAndInChunks) {
    using Collect = ChildProcess::CollectStatus;
    struct Case {
        std::vector<std::string> argv;
        std::size_t max_bytes;
        std::chrono::milliseconds timeout;
        Collect status;
        std::size_t size;
    };
    // The 3,000,000 bytes fit a limit of exactly 3,000,000 and are Complete. A limit of 1000 gives
    // TooLarge with the data cut to 1000. "true" gives Complete and empty. "hi\n" followed by a
    // sleep times out after 200 ms with its 3 bytes kept.
    const Case cases[] = {
        {{"head", "-c", "3000000", "/dev/zero"}, 3000000, 20s, Collect::Complete, 3000000},
        {{"head", "-c", "3000000", "/dev/zero"}, 1000, 20s, Collect::TooLarge, 1000},
        {{"true"}, 1000, 20s, Collect::Complete, 0},
        {{"sh", "-c", "echo hi; exec sleep 30"}, 1000, 200ms, Collect::TimedOut, 3},
    };
    for (const auto& c : cases) {
        ChildProcess child;
        ASSERT_TRUE(child.start(c.argv, with_stdout()));
        auto result = child.read_all_stdout(c.max_bytes, c.timeout);
        EXPECT_EQ(result.status, c.status) << c.argv.back();
        EXPECT_EQ(result.data.size(), c.size) << c.argv.back();
    }

    ChildProcess chunks;
    // exec keeps stdout open in sleep, so the reads never reach end of stream. The 2-byte buffer
    // takes at least two reads to gather "abc".
    ASSERT_TRUE(chunks.start({"sh", "-c", "printf abc; exec sleep 30"}, with_stdout()));
    char buffer[2];
    std::string seen;
    while (seen.size() < 3) {
        auto chunk = chunks.read_stdout(buffer, sizeof buffer, 10s);
        ASSERT_EQ(chunk.status, ChildProcess::ReadStatus::Data);
        seen.append(buffer, chunk.size);
    }
    EXPECT_EQ(seen, "abc");
    EXPECT_EQ(chunks.read_stdout(buffer, sizeof buffer, 50ms).status,
              ChildProcess::ReadStatus::TimedOut);
    // Ending sleep closes the last write end, so the next read reports EndOfStream.
    chunks.terminate();
    EXPECT_EQ(chunks.read_stdout(buffer, sizeof buffer, 10s).status,
              ChildProcess::ReadStatus::EndOfStream);

    ChildProcess no_pipe;
    ASSERT_TRUE(no_pipe.start({"true"}, {}));
    // Without a stdout pipe, read_stdout reports Failed.
    EXPECT_EQ(no_pipe.read_stdout(buffer, sizeof buffer).status, ChildProcess::ReadStatus::Failed);
}

TEST(ChildProcess, OnlyChosenDescriptorsReachTheChild) {
    // A secret handed over through an inherited pipe, read as /dev/fd/N.
    int secret[2];
    // The pipe is close-on-exec, so only the extra_fds mapping can give the child descriptor 60.
    ASSERT_EQ(pipe2(secret, O_CLOEXEC), 0);
    ASSERT_EQ(write(secret[1], "password=hackme\n", 16), 16);
    close(secret[1]);
    // Descriptors the parent left open without close-on-exec, below and
    // above the chosen number, must not leak into the child.
    int devnull = open("/dev/null", O_RDONLY);
    // F_DUPFD returns the lowest free descriptor at or above 50 and 70, without close-on-exec, so
    // both would be inherited by default. The check below 60 keeps the low one from being the
    // target number itself.
    int leaked_low = fcntl(devnull, F_DUPFD, 50);
    int leaked_high = fcntl(devnull, F_DUPFD, 70);
    ASSERT_LT(leaked_low, 60);
    ChildProcess child;
    auto options = with_stdout();
    options.extra_fds = {{secret[0], 60}};
    ASSERT_TRUE(child.start({"sh", "-c",
                             "cat /dev/fd/60; for fd in $(seq 3 80); do "
                             "[ -e /proc/self/fd/$fd ] && echo open $fd; done; true"},
                            options));
    // Among descriptors 3 to 80, the child must report only 60 open.
    EXPECT_EQ(text_of(child.read_all_stdout(1000, 10s)), "password=hackme\nopen 60\n");
    EXPECT_EQ(child.wait(), 0);
    for (int fd : {secret[0], devnull, leaked_low, leaked_high})
        close(fd);

    ChildProcess bad;
    // 12345 is not an open descriptor, and a target of 2 (standard error's number) is refused as
    // well.
    options.extra_fds = {{12345, 3}};
    EXPECT_FALSE(bad.start({"true"}, options));
    options.extra_fds = {{0, 2}};
    EXPECT_FALSE(bad.start({"true"}, options));
}

TEST(ChildProcess, DestructorEndsARunningChild) {
    pid_t pid = -1;
    {
        ChildProcess child;
        // `echo $$` prints the shell's id, and exec keeps that id for sleep, so it is the process
        // the destructor must end.
        ASSERT_TRUE(child.start({"sh", "-c", "echo $$; exec sleep 30"}, with_stdout()));
        char buffer[32];
        auto chunk = child.read_stdout(buffer, sizeof buffer, 10s);
        ASSERT_EQ(chunk.status, ChildProcess::ReadStatus::Data);
        pid = std::stoi(std::string(buffer, chunk.size));
    }
    // Killed and reaped: the process id no longer exists, not even as a zombie.
    EXPECT_NE(::kill(pid, 0), 0);
}

}  // namespace
}  // namespace tarvio
