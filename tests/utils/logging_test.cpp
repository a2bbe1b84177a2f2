// The log's line layout, level names and switches, and the rotation names.
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "utils/logger.h"
#include "utils/rotating_log_sink.h"

namespace tarvio {
namespace {

using test::read_file;

TEST(Logging, LinesCarryTimeNameAndUpperCaseLevel) {
    configure_logging("DEBUG", true, false);
    auto log = get_logger("mixer");
    EXPECT_EQ(log, get_logger("mixer"));
    log->debug("d1");
    log->info("i1");
    log->warn("w1");
    log->error("e1");
    log->critical("c1");
    std::string text = read_file(get_log_path());
    for (const char* level :
         {"DEBUG - d1", "INFO - i1", "WARNING - w1", "ERROR - e1", "CRITICAL - c1"}) {
        std::regex line(std::string(R"((^|\n)\d{4}-\d\d-\d\d \d\d:\d\d:\d\d - tarvio\.mixer - )") +
                        level + "\n");
        EXPECT_TRUE(std::regex_search(text, line)) << level << "\n" << text;
    }
    configure_logging("INFO", true, false);
}

TEST(Logging, InvalidLevelFallsBackToInfoWithOneLine) {
    testing::internal::CaptureStdout();
    set_level("verbose");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Invalid log level: verbose. Using INFO.\n");
    auto log = get_logger("deck");
    log->debug("hidden-debug");
    log->info("shown-info");
    std::string text = read_file(get_log_path());
    EXPECT_EQ(text.find("hidden-debug"), std::string::npos);
    EXPECT_NE(text.find("tarvio.deck - INFO - shown-info"), std::string::npos);
}

TEST(Logging, FileSwitchStopsWritingButKeepsFile) {
    auto log = get_logger("recorder");
    enable_file_logging(false);
    log->info("not-in-file");
    auto late = get_logger("late_logger");
    late->info("late-not-in-file");
    EXPECT_TRUE(std::filesystem::exists(get_log_path()));
    enable_file_logging(true);
    enable_file_logging(true);  // never attached twice
    log->info("in-file-once");
    std::string text = read_file(get_log_path());
    EXPECT_EQ(text.find("not-in-file"), std::string::npos);
    auto first = text.find("in-file-once");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("in-file-once", first + 1), std::string::npos);
}

TEST(Logging, ConcurrentWritersNeverInterleaveLines) {
    auto log = get_logger("stress");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 500; ++i)
                log->info("thread{}-line{}-{}", t, i, std::string(40, 'x'));
        });
    }
    for (auto& th : threads)
        th.join();
    std::string text = read_file(get_log_path());
    std::regex line(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d - tarvio\.[a-z_.]+ - [A-Z]+ - .*$)");
    std::size_t start = 0, count = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::string one = text.substr(start, end - start);
        EXPECT_TRUE(std::regex_match(one, line)) << one;
        if (one.find("tarvio.stress") != std::string::npos)
            ++count;
        start = end + 1;
    }
    EXPECT_EQ(count, 2000u);
}

TEST(RotatingLogSink, KeepsThreeOlderFilesNewestFirst) {
    test::TempDir dir;
    auto file = dir / "tarvio.log";
    auto sink = std::make_shared<RotatingLogSink>(file, 100, 3);
    spdlog::logger logger("tarvio.rot", sink);
    sink->set_pattern("%v");
    for (int i = 1; i <= 6; ++i)
        logger.info("{}", std::string(60, static_cast<char>('0' + i)));
    logger.flush();
    // Each 61-byte record fills one file: live = 6, .1 = 5, .2 = 4, .3 = 3.
    EXPECT_EQ(read_file(file), std::string(60, '6') + "\n");
    EXPECT_EQ(read_file(dir / "tarvio.log.1"), std::string(60, '5') + "\n");
    EXPECT_EQ(read_file(dir / "tarvio.log.2"), std::string(60, '4') + "\n");
    EXPECT_EQ(read_file(dir / "tarvio.log.3"), std::string(60, '3') + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "tarvio.log.4"));
    namespace fs = std::filesystem;
    for (auto name : {"tarvio.log", "tarvio.log.1", "tarvio.log.2", "tarvio.log.3"}) {
        EXPECT_LE(fs::file_size(dir / name), 100u);
        // Log lines may name the user's files and addresses: owner only.
        EXPECT_EQ(fs::status(dir / name).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << name;
    }
}

}  // namespace
}  // namespace tarvio
