// Recorder with WAV files: the pre-roll, headers, settings and their clamps,
// file names, callbacks, and what happens when the disk fills up or the
// folder disappears while recording.
#include <sndfile.h>

#include <chrono>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "audio/recording/recorder.h"
#include "audio/recording/recorder_test_support.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace tarvio {
namespace {

using test::frame_numbers;
using test::numbered_frames;
using test::read_wav;
using test::runs_from;
using test::TempDir;
using test::wait_until;

// At 8000 frames a second, each 1000-frame block is an eighth of a second, so one second is 8
// blocks and the byte counts below stay small.
constexpr int kRate = 8000;
constexpr std::size_t kBlock = 1000;

// Feeds numbered blocks as the mixer does, keeping count of the frames.
struct Feeder {
    // Held by reference, so the Feeder must not outlive the recorder it feeds.
    Recorder& recorder;
    // Number of the next frame to push; tests read it to know which frame a recording should begin
    // with, and may set it to start a separate numbering.
    std::uint64_t next = 0;

    // Each block continues the numbering, so everything fed through one Feeder forms one unbroken
    // run.
    void blocks(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            auto block = numbered_frames(next, kBlock);
            recorder.push_block(block.data(), kBlock);
            next += kBlock;
        }
    }
    // Pushes whole blocks only: 10 s gives 10 * 8000 / 1000 = 80 blocks, and any remainder shorter
    // than an eighth of a second is dropped.
    void seconds(double s) { blocks(static_cast<std::size_t>(s * kRate / kBlock)); }
};

// Collects what the callbacks report.
struct Reports {
    // Taken by every callback and by has_error_containing, so polling for an error while the
    // recorder is still reporting reads a consistent list.
    std::mutex mutex;
    std::vector<std::string> started, errors;
    // One entry per stop, holding the file path and the frame count the recorder reports for it.
    std::vector<std::pair<std::string, std::int64_t>> stopped;

    // Replaces any handlers already set on r; each lambda keeps this, so the Reports must stay
    // alive as long as the recorder can call them.
    void attach(Recorder& r) {
        r.on_recording_started = [this](const std::string& path) {
            std::lock_guard<std::mutex> lock(mutex);
            started.push_back(path);
        };
        r.on_recording_stopped = [this](const std::string& path, std::int64_t frames) {
            std::lock_guard<std::mutex> lock(mutex);
            stopped.emplace_back(path, frames);
        };
        r.on_error = [this](const std::string& message) {
            std::lock_guard<std::mutex> lock(mutex);
            errors.push_back(message);
        };
    }
    // True once any error report holds text as a substring; used with wait_until to wait for
    // errors raised while recording.
    bool has_error_containing(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& e : errors)
            if (e.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// Each case idles the recorder so the pre-roll fills, optionally changes the pre-roll, then
// records 8 live blocks; the file must be the expected pre-roll followed by those blocks, with no
// frame missing or repeated.
TEST(Recorder, FileBeginsWithThePreRollThenEveryLiveBlock) {
    struct Case {
        const char* name;
        double pre_roll_seconds;
        double idle_seconds;
        std::function<void(Recorder&, Feeder&)> before_start;
        // Frames of pre-roll the file should begin with; for example, 10 s at 8000 frames a second
        // is 80000.
        std::size_t expected_pre_roll_frames;
    };
    const auto nothing = [](Recorder&, Feeder&) {};
    // In the last case, a 10 s pre-roll after 40 s holds 80000 frames; lengthened to 60 s and fed
    // 20 s more, it keeps those frames and grows to 30 s, 240000 frames, rather than starting
    // over.
    const Case cases[] = {
        {"10 s into a 30 s pre-roll: all of it", 30, 10, nothing, 10 * kRate},
        {"an hour into a 30 s pre-roll: the last 30 s", 30, 3600, nothing, 30 * kRate},
        {"no pre-roll: live audio only", 0, 10, nothing, 0},
        {"pre-roll set to 0 after buffering: emptied", 30, 10,
         [](Recorder& r, Feeder&) { r.set_pre_roll_seconds(0); }, 0},
        {"pre-roll switched off: emptied", 30, 10,
         [](Recorder& r, Feeder&) { r.set_pre_roll_enabled(false); }, 0},
        {"pre-roll shortened: the newest 5 s", 30, 10,
         [](Recorder& r, Feeder&) { r.set_pre_roll_seconds(5); }, 5 * kRate},
        {"pre-roll lengthened while buffering: kept", 10, 40,
         [](Recorder& r, Feeder& feed) {
             r.set_pre_roll_seconds(60);
             feed.seconds(20);
         },
         30 * kRate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Recorder recorder(kRate, 2, 16, "wav", 192, c.pre_roll_seconds);
        Reports reports;
        reports.attach(recorder);
        Feeder feed{recorder};
        feed.seconds(c.idle_seconds);
        c.before_start(recorder, feed);
        // Fill is the buffered frames over the current limit: 80000 / 240000, a third, in the
        // first case and 240000 / 480000, a half, in the lengthened case. A zero limit must report
        // 0 rather than divide by zero.
        const double limit_frames = recorder.get_pre_roll_seconds() * kRate;
        EXPECT_DOUBLE_EQ(recorder.get_pre_roll_buffer_fill(),
                         limit_frames == 0 ? 0.0 : c.expected_pre_roll_frames / limit_frames);

        // Number of the first live frame; the file should start exactly expected_pre_roll_frames
        // before it, 80000 - 80000 = 0 in the first case.
        const std::uint64_t live_start = feed.next;
        ASSERT_TRUE(recorder.start_recording((dir / "take.wav").string()));
        feed.blocks(8);
        ASSERT_TRUE(recorder.stop_recording());

        auto wav = read_wav(dir / "take.wav");
        ASSERT_TRUE(wav);
        auto numbers = frame_numbers(wav->samples);
        // Eight live blocks, 8000 frames, follow the pre-roll.
        ASSERT_EQ(numbers.size(), c.expected_pre_roll_frames + 8 * kBlock);
        EXPECT_TRUE(runs_from(numbers, live_start - c.expected_pre_roll_frames));
        ASSERT_EQ(reports.stopped.size(), 1u);
        // The stopped callback counts the pre-roll frames too, so its count matches the whole
        // file.
        EXPECT_EQ(reports.stopped[0].second, static_cast<std::int64_t>(numbers.size()));
        EXPECT_TRUE(reports.errors.empty());
    }
}

// A recorder made at start-up builds its ring on a helper thread. Whatever
// is asked of it first (a recording, a setting) waits for that ring, which
// then holds a full pre-roll and a recording's queue.
TEST(Recorder, ARingMadeInTheBackgroundServesTheFirstRecordingAndThePreRoll) {
    struct Case {
        const char* name;
        std::function<void(Recorder&)> first_call;
        double idle_seconds;
        double live_seconds;
    };
    // All cases use a 30 s pre-roll. The first pushes 240000 frames in a tight loop right after
    // start, the second keeps all 20 s of idle audio, and the third, lengthened to 60 s first,
    // keeps all 50 s.
    const Case cases[] = {
        {"recording at once: 30 s of live blocks queued faster than written", nullptr, 0, 30},
        {"a setting first, then 20 s into the pre-roll",
         [](Recorder& r) { r.set_pre_roll_enabled(true); }, 20, 1},
        {"pre-roll lengthened first, then 50 s into it",
         [](Recorder& r) { r.set_pre_roll_seconds(60); }, 50, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // With in_background the ring is built on a helper thread, so each case's first call is
        // the one that must wait for it.
        Recorder recorder(kRate, 2, 16, "wav", 192, 30, Recorder::RingSetUp::in_background);
        Feeder feed{recorder};
        if (c.first_call)
            c.first_call(recorder);
        feed.seconds(c.idle_seconds);
        // Numbering starts at 0, so this equals idle_seconds * 8000 and the file must run from
        // frame 0.
        const std::uint64_t live_start = feed.next;
        ASSERT_TRUE(recorder.start_recording((dir / "take.wav").string()));
        feed.seconds(c.live_seconds);
        ASSERT_TRUE(recorder.stop_recording());

        auto wav = read_wav(dir / "take.wav");
        ASSERT_TRUE(wav);
        const auto numbers = frame_numbers(wav->samples);
        ASSERT_EQ(numbers.size(),
                  static_cast<std::size_t>((c.idle_seconds + c.live_seconds) * kRate));
        EXPECT_TRUE(
            runs_from(numbers, live_start - static_cast<std::uint64_t>(c.idle_seconds * kRate)));
        // No frame may be dropped, even when all 30 s are queued before the writer drains them.
        EXPECT_EQ(recorder.frames_lost(), 0u);
    }
}

// A stop empties the pre-roll, so the second file holds only the 3 s fed after the first stop:
// neither the 10 s before the first recording nor the first recording itself.
TEST(Recorder, AfterAStopThePreRollStartsAgainFromEmpty) {
    TempDir dir;
    Recorder recorder(kRate, 2, 16, "wav", 192, 30);
    Feeder feed{recorder};
    feed.seconds(10);
    ASSERT_TRUE(recorder.start_recording((dir / "one.wav").string()));
    feed.seconds(2);
    // While recording, live blocks go to the file and not into the pre-roll.
    EXPECT_DOUBLE_EQ(recorder.get_pre_roll_buffer_fill(), 0.0);
    ASSERT_TRUE(recorder.stop_recording());
    feed.seconds(3);
    // 3 s of a 30 s pre-roll gives 24000 / 240000 = 0.1.
    EXPECT_NEAR(recorder.get_pre_roll_buffer_fill(), 0.1, 1e-9);
    const std::uint64_t second_start = feed.next - 3 * kRate;
    // Starting and stopping with no live block leaves a second file that holds its pre-roll alone.
    ASSERT_TRUE(recorder.start_recording((dir / "two.wav").string()));
    ASSERT_TRUE(recorder.stop_recording());
    auto numbers = frame_numbers(read_wav(dir / "two.wav")->samples);
    EXPECT_EQ(numbers.size(), 3u * kRate);
    EXPECT_TRUE(runs_from(numbers, second_start));
}

// Reads four bytes at at as a little-endian value, building it from the highest byte down, so
// bytes 10 00 00 00 give 16.
unsigned long le32(const std::string& bytes, std::size_t at) {
    unsigned long value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Reads two bytes the same way, low byte first.
unsigned le16(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// Checks the 44-byte header byte by byte for each supported depth; block_align is 2 channels times
// the bytes per sample, giving 4, 6 or 8.
TEST(Recorder, WavHeaderStatesTheSampleWidth) {
    struct Case {
        int bit_depth;
        int subformat;
        unsigned block_align;
    };
    const Case cases[] = {
        {16, SF_FORMAT_PCM_16, 4}, {24, SF_FORMAT_PCM_24, 6}, {32, SF_FORMAT_PCM_32, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bit_depth);
        TempDir dir;
        Recorder recorder(48000, 2, c.bit_depth, "wav", 192, 0);
        ASSERT_TRUE(recorder.start_recording((dir / "w.wav").string()));
        Feeder{recorder}.blocks(3);
        ASSERT_TRUE(recorder.stop_recording());

        // The plain form: RIFF, WAVE, a 16-byte fmt chunk of integer PCM
        // (tag 1), then the data chunk: 44 bytes of header.
        const std::string bytes = test::read_file(dir / "w.wav");
        // Three blocks of 1000 frames make 12000 data bytes at 16 bits and a 12044-byte file.
        const std::size_t data = 3 * kBlock * c.block_align;
        ASSERT_EQ(bytes.size(), 44 + data);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        // The RIFF size counts everything after the chunk's first 8 bytes: 36 header bytes plus
        // the data.
        EXPECT_EQ(le32(bytes, 4), 36 + data);
        EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(le32(bytes, 16), 16u);
        EXPECT_EQ(le16(bytes, 20), 1u);  // integer PCM
        EXPECT_EQ(le16(bytes, 22), 2u);  // channels
        EXPECT_EQ(le32(bytes, 24), 48000u);
        // Byte rate is 48000 frames a second times block_align, 192000 at 16 bits.
        EXPECT_EQ(le32(bytes, 28), 48000u * c.block_align);
        EXPECT_EQ(le16(bytes, 32), c.block_align);
        EXPECT_EQ(le16(bytes, 34), static_cast<unsigned>(c.bit_depth));
        EXPECT_EQ(bytes.substr(36, 4), "data");
        EXPECT_EQ(le32(bytes, 40), data);

        // libsndfile must read the file back with the matching PCM subformat.
        auto wav = read_wav(dir / "w.wav");
        ASSERT_TRUE(wav);
        EXPECT_EQ(wav->format & SF_FORMAT_SUBMASK, c.subformat);
        EXPECT_EQ(wav->sample_rate, 48000);
    }
}

TEST(Recorder, SettingsAreClampedAndWaitForIdle) {
    // Construction clamps every argument: the unknown aac becomes wav, bitrate 500 drops to 320,
    // depth 8 rises to 16, and a 200 s pre-roll drops to 120.
    Recorder recorder(kRate, 2, 8, "aac", 500, 200);
    EXPECT_EQ(recorder.format(), "wav");
    EXPECT_EQ(recorder.bitrate(), 320);
    EXPECT_EQ(recorder.bit_depth(), 16);
    EXPECT_EQ(recorder.get_pre_roll_seconds(), 120.0);

    struct Case {
        std::function<void(Recorder&)> change;
        std::string format;
        int bitrate, bit_depth;
        double pre_roll;
    };
    // Rows run in order on the same recorder, so each expects the values left by the rows before
    // it. aac after flac falls back to wav rather than keeping flac, 32 kbps rises to 64, and a
    // negative pre-roll becomes 0.
    const Case cases[] = {
        {[](Recorder& r) { r.set_format("flac"); }, "flac", 320, 16, 120},
        {[](Recorder& r) { r.set_format("aac"); }, "wav", 320, 16, 120},
        {[](Recorder& r) { r.set_bitrate(32); }, "wav", 64, 16, 120},
        {[](Recorder& r) { r.set_bitrate(500); }, "wav", 320, 16, 120},
        {[](Recorder& r) { r.set_bit_depth(24); }, "wav", 320, 24, 120},
        {[](Recorder& r) { r.set_pre_roll_seconds(-5); }, "wav", 320, 24, 0},
    };
    for (const auto& c : cases) {
        c.change(recorder);
        EXPECT_EQ(recorder.format(), c.format);
        EXPECT_EQ(recorder.bitrate(), c.bitrate);
        EXPECT_EQ(recorder.bit_depth(), c.bit_depth);
        EXPECT_EQ(recorder.get_pre_roll_seconds(), c.pre_roll);
    }

    // While recording, format, bitrate and depth changes are ignored and stay at wav, 320 and 24.
    TempDir dir;
    ASSERT_TRUE(recorder.start_recording((dir / "x.wav").string()));
    recorder.set_format("mp3");
    recorder.set_bitrate(128);
    recorder.set_bit_depth(32);
    recorder.set_pre_roll_seconds(12);  // applies at once, also while recording
    EXPECT_EQ(recorder.format(), "wav");
    EXPECT_EQ(recorder.bitrate(), 320);
    EXPECT_EQ(recorder.bit_depth(), 24);
    EXPECT_EQ(recorder.get_pre_roll_seconds(), 12.0);
    recorder.stop_recording();
}

// A second start returns false without touching the first recording or creating its own file, and
// only the first stop succeeds and reports.
TEST(Recorder, StartTwiceAndStopWhileIdleAnswerFalse) {
    TempDir dir;
    Recorder recorder(kRate);
    Reports reports;
    reports.attach(recorder);
    EXPECT_FALSE(recorder.stop_recording());
    ASSERT_TRUE(recorder.start_recording((dir / "a.wav").string()));
    EXPECT_FALSE(recorder.start_recording((dir / "b.wav").string()));
    EXPECT_EQ(recorder.output_file(), (dir / "a.wav").string());
    Feeder{recorder}.blocks(2);
    EXPECT_TRUE(recorder.stop_recording());
    EXPECT_FALSE(recorder.stop_recording());
    EXPECT_FALSE(recorder.is_recording());
    EXPECT_EQ(recorder.output_file(), "");
    EXPECT_EQ(recorder.get_recording_duration(), 0.0);
    EXPECT_FALSE(std::filesystem::exists(dir / "b.wav"));
    EXPECT_EQ(reports.started, std::vector<std::string>{(dir / "a.wav").string()});
    ASSERT_EQ(reports.stopped.size(), 1u);
    // Two blocks of 1000 frames, reported against the first file's path.
    EXPECT_EQ(reports.stopped[0], std::make_pair((dir / "a.wav").string(), std::int64_t{2000}));
}

// Without ffmpeg an mp3 request falls back to wav and the given extension is swapped. With ffmpeg,
// a wav recording keeps an extension that matches in any case, replaces a different one and adds
// one when missing. An empty name makes the recorder generate recording_ followed by eight digits,
// an underscore and six digits, inside the given folder.
TEST(Recorder, FileNamesFollowTheFormat) {
    struct Case {
        std::string format;
        bool ffmpeg;
        std::string given;  // empty: a generated name
        std::string expected;
    };
    const Case cases[] = {
        {"mp3", false, "deck3_Intro_20250131_120000.mp3", "deck3_Intro_20250131_120000.wav"},
        {"wav", true, "take.WAV", "take.WAV"},
        {"wav", true, "take.mp3", "take.wav"},
        {"wav", true, "take", "take.wav"},
        {"wav", true, "", R"(recording_\d{8}_\d{6}\.wav)"},
        {"flac", false, "", R"(recording_\d{8}_\d{6}\.wav)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format + " " + c.given);
        TempDir dir;
        Recorder recorder(kRate, 2, 16, c.format);
        recorder.set_ffmpeg_available(c.ffmpeg);
        // This folder does not exist yet, so the start must create both levels before the file can
        // appear in it.
        const auto folder = dir / "new" / "folder";
        const bool started = c.given.empty()
                                 ? recorder.start_recording("", folder.string())
                                 : recorder.start_recording((folder / c.given).string());
        ASSERT_TRUE(started);
        const std::filesystem::path path = recorder.output_file();
        EXPECT_EQ(path.parent_path(), folder);
        // Expected names are matched as regular expressions, so generated names can be checked by
        // pattern.
        EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex(c.expected)))
            << path.filename();
        EXPECT_TRUE(std::filesystem::exists(path));
        recorder.stop_recording();
        // With ffmpeg unavailable, the recorder's format is still wav after the recording.
        if (!c.ffmpeg) {
            EXPECT_EQ(recorder.format(), "wav");
        }
    }
}

// A recording never writes over a file: not one that was there before it
// (a show recorded earlier under that name), nor one another recorder
// started in the same second (two programs, a master and a deck recording,
// both named after the same second). A name taken gets the first free
// number; each file holds its own recording, whole.
TEST(Recorder, ANameThatIsTakenGetsANumberAndNoFileIsWrittenOver) {
    TempDir dir;
    const auto wanted = dir / "show.wav";
    const std::string earlier = "an earlier show";
    // show.wav and show-2.wav are taken, so the first free numbered name is show-3.wav.
    test::write_file(wanted, earlier);
    test::write_file(dir / "show-2.wav", earlier);

    Recorder first(kRate, 2, 16, "wav", 192, 0);
    Recorder second(kRate, 2, 16, "wav", 192, 0);
    Feeder feed_first{first};
    // The second feeder numbers from 1000000, so neither file can pass for the other's content.
    Feeder feed_second{second, 1000000};
    ASSERT_TRUE(first.start_recording(wanted.string()));
    // show-3.wav now belongs to the first recorder, so the second, asking for the same name, gets
    // show-4.wav.
    ASSERT_TRUE(second.start_recording(wanted.string()));
    EXPECT_EQ(first.output_file(), (dir / "show-3.wav").string());
    EXPECT_EQ(second.output_file(), (dir / "show-4.wav").string());
    feed_first.blocks(4);
    feed_second.blocks(6);
    ASSERT_TRUE(first.stop_recording());
    ASSERT_TRUE(second.stop_recording());

    EXPECT_EQ(test::read_file(wanted), earlier);
    EXPECT_EQ(test::read_file(dir / "show-2.wav"), earlier);
    const auto one = read_wav(dir / "show-3.wav");
    const auto two = read_wav(dir / "show-4.wav");
    ASSERT_TRUE(one && two);
    EXPECT_TRUE(runs_from(frame_numbers(one->samples), 0));
    // samples counts shorts, two per frame, so 4 blocks give 8000.
    EXPECT_EQ(one->samples.size(), 4 * kBlock * 2);
    EXPECT_TRUE(runs_from(frame_numbers(two->samples), 1000000));
    EXPECT_EQ(two->samples.size(), 6 * kBlock * 2);
}

TEST(Recorder, AvailableFormatsDependOnFfmpeg) {
    Recorder recorder;
    recorder.set_ffmpeg_available(true);
    EXPECT_EQ(recorder.get_available_formats(),
              (std::vector<std::string>{"wav", "mp3", "ogg", "opus", "flac"}));
    recorder.set_ffmpeg_available(false);
    EXPECT_EQ(recorder.get_available_formats(), std::vector<std::string>{"wav"});
}

// Seconds are truncated, not rounded, so 59.9 shows 59, and hours widen past two digits.
TEST(Recorder, DurationIsShownAsHoursMinutesSeconds) {
    const std::pair<double, const char*> cases[] = {
        {0, "00:00:00"}, {59.9, "00:00:59"}, {3725, "01:02:05"}, {360000, "100:00:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(Recorder::format_duration(seconds), text);
}

TEST(Recorder, AnOutputThatCannotBeCreatedFailsTheStart) {
    TempDir dir;
    // plain_file is a regular file, so no folder can be made under it and both formats must fail
    // at start.
    test::write_file(dir / "plain_file", "x");
    for (const std::string format : {"wav", "mp3"}) {
        SCOPED_TRACE(format);
        Recorder recorder(kRate, 2, 16, format, 192, 30);
        Reports reports;
        reports.attach(recorder);
        Feeder feed{recorder};
        // Two seconds of pre-roll are fed before the failed start and must still be present
        // afterwards.
        feed.seconds(2);
        EXPECT_FALSE(recorder.start_recording((dir / "plain_file" / "x.wav").string()));
        EXPECT_FALSE(recorder.is_recording());
        ASSERT_EQ(reports.errors.size(), 1u);
        // Exactly one error, and it starts with this prefix.
        EXPECT_EQ(reports.errors[0].rfind("Failed to start recording: ", 0), 0u);
        EXPECT_TRUE(reports.started.empty());
        // The pre-roll is still there for the next attempt.
        EXPECT_GT(recorder.get_pre_roll_buffer_fill(), 0.0);
    }
}

// RAII: a file-size limit on this process, as a full disk would be. (The
// recorder keeps SIGXFSZ from ending the program.)
class FileSizeLimit {
  public:
    // Lowers only the soft limit and keeps the hard one, so restoring the saved limit later is
    // still allowed.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { lift(); }
    // Restores the limit read at construction; the destructor calls it too, so an early call just
    // means the same value is set again.
    void lift() { setrlimit(RLIMIT_FSIZE, &saved_); }

  private:
    rlimit saved_{};
};

// Writes past the limit fail; the test then lifts the limit and expects the recording to carry on
// in the same file.
TEST(Recorder, AFullDiskIsReportedOnceForABurstOfFailedWritesAndTheFileKeepsWhatWasWritten) {
    TempDir dir;
    Recorder recorder(kRate, 2, 16, "wav", 192, 0);
    Reports reports;
    reports.attach(recorder);
    Feeder feed{recorder};
    ASSERT_TRUE(recorder.start_recording((dir / "full.wav").string()));
    {
        // Room for the header and about 10 blocks; the limit cuts a frame.
        FileSizeLimit limit(40001);
        // Fifteen blocks of 4000 bytes each. After the 44-byte header the limit leaves 39957
        // bytes, which is 9989 frames and one byte.
        feed.blocks(15);
        // Waits for the report while the limit is still in force; leaving the block lifts it.
        ASSERT_TRUE(wait_until([&] { return reports.has_error_containing("too large"); },
                               std::chrono::seconds(10)));
    }
    feed.blocks(2);  // room again: recorded, frame-aligned
    EXPECT_TRUE(recorder.is_recording());
    ASSERT_TRUE(recorder.stop_recording());
    std::size_t full = 0;
    for (const auto& e : reports.errors) {
        EXPECT_EQ(e.rfind("Error during recording: ", 0), 0u) << e;
        full += e.find("too large") != std::string::npos;
    }
    EXPECT_EQ(full, 1u) << "five failed writes in a burst, one report";

    auto wav = read_wav(dir / "full.wav");
    ASSERT_TRUE(wav);
    auto numbers = frame_numbers(wav->samples);
    // More than the two blocks written after the limit lifted, because the frames from before it
    // are kept too.
    ASSERT_GT(numbers.size(), 2 * kBlock);
    EXPECT_EQ(reports.stopped[0].second, static_cast<std::int64_t>(numbers.size()));
    // What was written before the disk filled, then the last two blocks,
    // every frame intact.
    EXPECT_EQ(numbers.front(), 0u);
    // Seventeen blocks were fed in all, so the last frame written is 16999.
    EXPECT_EQ(numbers.back(), 17 * kBlock - 1);
    // Numbers rise but may skip frames lost while the disk was full; a torn frame would show up as
    // an empty number.
    for (std::size_t i = 1; i < numbers.size(); ++i) {
        ASSERT_TRUE(numbers[i]) << i;
        ASSERT_GT(*numbers[i], *numbers[i - 1]) << i;
    }
}

// The folders are removed while recording. The recorder must report it and, on stop, put all 8 s
// back at the original path, both for WAV written directly and for FLAC written by ffmpeg.
TEST(Recorder, AFileWhoseFolderIsRemovedIsWrittenBackWhenTheRecordingStops) {
    for (const std::string format : {"wav", "flac"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        Recorder recorder(kRate, 2, 16, format, 192, 0);
        Reports reports;
        reports.attach(recorder);
        Feeder feed{recorder};
        const auto path = dir / "show" / "take" / ("rec." + format);
        ASSERT_TRUE(recorder.start_recording(path.string()));
        // ffmpeg opens its output once it has probed about 5 s of input.
        feed.seconds(6);
        // Six seconds at 8000 frames a second, all handed to the file or encoder before the folder
        // goes.
        ASSERT_TRUE(wait_until([&] { return recorder.frames_recorded() == 6 * kRate; },
                               std::chrono::seconds(10)));
        if (format != "wav") {
            ASSERT_TRUE(
                wait_until([&] { return test::child_has_open(path); }, std::chrono::seconds(10)));
        }
        // Removes the file and both folders above it.
        std::filesystem::remove_all(dir / "show");
        ASSERT_TRUE(wait_until([&] { return reports.has_error_containing("was removed"); },
                               std::chrono::seconds(10)));
        feed.seconds(2);
        ASSERT_TRUE(recorder.stop_recording());
        ASSERT_TRUE(std::filesystem::exists(path));
        if (format == "wav") {
            auto numbers = frame_numbers(read_wav(path)->samples);
            // Six seconds before the removal plus 2 s after make 64000 frames, unbroken from 0.
            EXPECT_EQ(numbers.size(), 8u * kRate);
            EXPECT_TRUE(runs_from(numbers, 0));
        } else {
            auto info = test::probe(path);
            EXPECT_EQ(info["streams"][0]["codec_name"], "flac");
            EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 8.0, 0.01);
        }
    }
}

}  // namespace
}  // namespace tarvio
