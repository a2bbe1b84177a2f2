// Decoding whole files: libsndfile formats, channel handling, resampling to
// the engine's rate and the failures that must give no audio and one line.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "audio/audio_fixtures.h"
#include "audio/engine/audio_engine.h"
#include "support/child_processes.h"
#include "support/fake_program.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tarvio {
namespace {

using test::LogCapture;
using test::TempDir;

// Each test gets its own temporary directory and an engine running at 48000 Hz. Lines logged under
// "audio_engine" are captured so the tests can count them.
class Loading : public testing::Test {
  protected:
    TempDir dir{"tarvio-load"};
    test::OfflineEngine engine{2048, 48000};
    LogCapture log{"audio_engine"};
};

// One second of 44100 Hz mono must come out as 48000 stereo frames, with each left sample equal to
// its right one.
TEST_F(Loading, MonoIsDoubledAndResampledToTheEngineRate) {
    auto path = dir / "mono.wav";
    test::write_sound_file(path, test::sine(44100, 440.0, 44100, 1), 1, 44100,
                           SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    auto audio = engine.load_audio_file(path.string());
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->sample_rate, 48000);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_EQ(audio->frames(), 48000u);  // whole part of 44100 x 48000 / 44100
    for (std::size_t i = 0; i < audio->frames(); i += 997)
        EXPECT_EQ(audio->samples[2 * i], audio->samples[2 * i + 1]);
    // A successful load logs nothing.
    EXPECT_TRUE(log.lines().empty());
}

// Each format is written as 48000 stereo frames at 48000 Hz, so no resampling happens. The
// lossless formats must match within one step of their bit depth: 1/32768 for 16-bit and 1/8388608
// for 24-bit. The lossy ones get wider tolerances.
TEST_F(Loading, EveryLibsndfileFormatDecodesAtFullLength) {
    struct Case {
        const char* name;
        int format;
        float tolerance;
    } cases[] = {
        {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0f / 32768},
        {"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1.0f / 8388608},
        {"a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.05f},
        {"a.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0.1f},
    };
    auto signal = test::sine(48000, 440.0, 48000, 2, 0.5f);
    for (const auto& c : cases) {
        auto path = dir / c.name;
        test::write_sound_file(path, signal, 2, 48000, c.format);
        auto audio = engine.load_audio_file(path.string());
        ASSERT_TRUE(audio) << c.name;
        // For MP3 only the length is checked, within 2400 frames (50 ms at 48000 Hz). Samples are
        // not compared.
        if (std::string(c.name) == "a.mp3") {
            // The encoder adds its own delay and padding.
            EXPECT_NEAR(static_cast<double>(audio->frames()), 48000.0, 2400.0) << c.name;
            continue;
        }
        ASSERT_EQ(audio->frames(), 48000u) << c.name;
        // Interleaved samples 1000 to 1999 are compared, which is stereo frames 500 to 999.
        for (std::size_t i = 1000; i < 2000; ++i)
            EXPECT_NEAR(audio->samples[i], signal[i], c.tolerance) << c.name << " " << i;
    }
}

TEST_F(Loading, MoreThanTwoChannelsAreMixedDownToStereo) {
    // Each channel carries its own constant, so the mix-down shows in the values.
    auto constant_channels = [](int channels, std::size_t frames) {
        std::vector<float> out(frames * channels);
        for (std::size_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                out[i * channels + c] = 0.1f * (c + 1);
        return out;
    };
    struct Case {
        const char* name;
        int channels;
        int format;
        float left, right;
    } cases[] = {
        // 5.1 with its channel map (L R C LFE RL RR): left (L + C + RL) / 3,
        // right (R + C + RR) / 3, LFE left out.
        {"surround.wav", 6, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, (0.1f + 0.3f + 0.5f) / 3,
         (0.2f + 0.3f + 0.6f) / 3},
        // FLAC has no map: the usual order for six channels is the same.
        {"surround.flac", 6, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, (0.1f + 0.3f + 0.5f) / 3,
         (0.2f + 0.3f + 0.6f) / 3},
        // Quadraphonic FL FR RL RR.
        {"quad.flac", 4, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, (0.1f + 0.3f) / 2, (0.2f + 0.4f) / 2},
        // Three channels L R C: the centre counts for both sides.
        {"three.flac", 3, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, (0.1f + 0.3f) / 2, (0.2f + 0.3f) / 2},
    };
    for (const auto& c : cases) {
        auto path = dir / c.name;
        test::write_sound_file(path, constant_channels(c.channels, 4800), c.channels, 48000,
                               c.format);
        auto audio = engine.load_audio_file(path.string());
        ASSERT_TRUE(audio) << c.name;
        EXPECT_EQ(audio->channels, 2);
        // The file is already at 48000 Hz, so the frame count must stay 4800.
        ASSERT_EQ(audio->samples.size(), 4800u * 2) << c.name;
        // Samples 100 and 101 are the left and right of frame 50.
        EXPECT_NEAR(audio->samples[100], c.left, 1e-5) << c.name;
        EXPECT_NEAR(audio->samples[101], c.right, 1e-5) << c.name;
    }
}

// Each case must return no audio and log exactly one ERROR line. That line starts "Error loading
// audio file <path>: " and contains the case's reason.
TEST_F(Loading, FailuresGiveNoAudioAndOneErrorLine) {
    auto garbage = dir / "garbage.wav";
    // Plain text under a .wav name.
    std::ofstream(garbage) << "this is not audio";
    auto aac = dir / "song.m4a";
    test::write_sound_file(dir / "src.wav", test::sine(4800, 440, 48000), 2, 48000,
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // An AAC file that libsndfile cannot read.
    test::ffmpeg_encode(dir / "src.wav", aac, "-c:a aac");
    auto big = dir / "big.wav";
    // Decoded as floats, big.wav would take 48000 × 2 × 4 = 384000 bytes, beyond the 100000-byte
    // limit its case sets.
    test::write_sound_file(big, test::sine(48000, 440, 48000), 2, 48000,
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Headers that declare absurd rates: 96000 frames at 1 Hz would become
    // 4.6 billion frames at the engine's rate.
    auto one_hertz = dir / "one_hertz.wav";
    // 96000 mono frames whose header declares 1 Hz.
    test::write_sound_file(one_hertz, test::sine(96000, 440, 48000), 1, 1,
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    auto too_fast = dir / "too_fast.wav";
    // 4800 mono frames whose header declares 1000000 Hz.
    test::write_sound_file(too_fast, test::sine(4800, 440, 48000), 1, 1000000,
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    struct Case {
        std::filesystem::path path;
        std::uint64_t memory_limit;
        const char* reason;
    } cases[] = {
        {dir / "missing.wav", 0, "File not found: "},
        {garbage, 0, "Error loading audio file"},
        {aac, 0, "Error loading audio file"},  // needs ffmpeg, which is switched off here
        // Too large for the memory there is: refused before decoding.
        {big, 100000, "more than the"},
        {one_hertz, 0, "unsupported sample rate: 1 Hz"},
        {too_fast, 0, "unsupported sample rate: 1000000 Hz"},
    };
    // With ffmpeg switched off, the AAC file has no decoder left and must fail.
    engine.ffmpeg_available = false;
    for (const auto& c : cases) {
        log.clear();
        // Each case sets its own limit; only big.wav's is nonzero.
        engine.max_decoded_bytes = c.memory_limit;
        EXPECT_EQ(engine.load_audio_file(c.path.string()), nullptr) << c.path;
        auto errors = log.texts("ERROR");
        ASSERT_EQ(log.lines().size(), 1u) << c.path;
        ASSERT_EQ(errors.size(), 1u) << c.path;
        // rfind with position 0 returning 0 is a prefix test.
        EXPECT_EQ(errors[0].rfind("Error loading audio file " + c.path.string() + ": ", 0), 0u)
            << errors[0];
        EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
    }
}

// Non-finite samples must load as 0.0, and finite ones must come through bit for bit.
TEST_F(Loading, SamplesThatAreNotNumbersBecomeSilence) {
    auto path = dir / "nan.wav";
    std::vector<float> samples = test::sine(9600, 440, 48000);  // stereo frames
    const float nan = std::nanf("");
    const float inf = INFINITY;
    // From sample 100, every 7th sample is replaced. Odd indexes get NaN. Even indexes get +inf,
    // or -inf when the index is divisible by 3. For example, 107 gets NaN, 114 gets -inf and 128
    // gets +inf.
    for (std::size_t i = 100; i < samples.size(); i += 7)
        samples[i] = (i % 2) ? nan : ((i % 3) ? inf : -inf);
    test::write_sound_file(path, samples, 2, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    auto audio = engine.load_audio_file(path.string());
    ASSERT_TRUE(audio);
    // The file is at 48000 Hz and stereo, so the sample count must not change.
    ASSERT_EQ(audio->samples.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Float WAV stores these values exactly, so equality is exact.
        if (std::isfinite(samples[i]))
            ASSERT_EQ(audio->samples[i], samples[i]) << i;
        else
            ASSERT_EQ(audio->samples[i], 0.0f) << i;
    }
}

// One second at 44100 Hz through AAC must come back resampled to about 48000 stereo frames, within
// 1200 for encoder padding. Its peak must be near the written 0.5.
TEST_F(Loading, FfmpegDecodesWhatLibsndfileCannotRead) {
    ASSERT_TRUE(engine.ffmpeg_available);
    auto source = dir / "src.wav";
    test::write_sound_file(source, test::sine(44100, 440, 44100, 2, 0.5f), 2, 44100,
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    auto aac = dir / "song.m4a";
    test::ffmpeg_encode(source, aac, "-c:a aac -b:a 128k");
    // AAC named like an MP3: libsndfile fails on it, ffmpeg looks inside.
    auto misnamed = dir / "misnamed.MP3";
    // The same AAC bytes under an upper-case .MP3 name.
    std::filesystem::copy_file(aac, misnamed);
    for (const auto& path : {aac, misnamed}) {
        log.clear();
        auto audio = engine.load_audio_file(path.string());
        ASSERT_TRUE(audio) << path;
        EXPECT_EQ(audio->sample_rate, 48000);
        EXPECT_EQ(audio->channels, 2);
        EXPECT_NEAR(static_cast<double>(audio->frames()), 48000.0, 1200.0);
        float peak = 0.0f;
        for (float v : audio->samples)
            peak = std::max(peak, std::fabs(v));
        EXPECT_NEAR(peak, 0.5f, 0.05f);
        // Falling back to ffmpeg after libsndfile fails must log nothing when ffmpeg succeeds.
        EXPECT_TRUE(log.lines().empty()) << path;
    }
}

TEST_F(Loading, FfmpegFailuresGiveNoAudioAndOneLine) {
    auto broken = dir / "broken.aac";
    // 5000 bytes of 'z', which no decoder accepts.
    std::ofstream(broken) << std::string(5000, 'z');
    auto huge = dir / "huge.mp3";  // 2 GiB, sparse: refused before ffmpeg starts
    std::ofstream(huge).close();
    // 2ull << 30 is 2 GiB, which the expected line shows as 2048.0MB against a maximum of 1024MB.
    // Resizing an empty file leaves it sparse.
    std::filesystem::resize_file(huge, 2ull << 30);
    struct Case {
        std::filesystem::path path;
        const char* level;
        std::string line;
    } cases[] = {
        {broken, "ERROR", "Error loading with FFmpeg: FFmpeg error: "},
        {huge, "WARNING", "File too large: 2048.0MB (max: 1024MB)"},
    };
    for (const auto& c : cases) {
        log.clear();
        EXPECT_EQ(engine.load_audio_file(c.path.string()), nullptr) << c.path;
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << c.path;
        EXPECT_EQ(lines[0].level, c.level);
        // Only the prefix is matched, because ffmpeg's own text follows it.
        EXPECT_EQ(lines[0].text.rfind(c.line, 0), 0u) << lines[0].text;
    }
}

TEST_F(Loading, AnFfmpegThatNeverFinishesIsStoppedAtTheTimeOut) {
    auto source = dir / "song.aac";
    std::ofstream(source) << std::string(5000, 'z');
    // Writes a little audio, then hangs like a decoder stuck on a network file.
    test::FakeProgram ffmpeg(dir / "bin", "ffmpeg",
                             "head -c 4096 /dev/zero\n"
                             "exec sleep 600\n");
    // The fake ffmpeg sleeps 600 s, so only this 300 ms limit can end the load.
    engine.ffmpeg_timeout = std::chrono::milliseconds(300);
    EXPECT_EQ(engine.load_audio_file(source.string()), nullptr);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "WARNING");
    // Exactly one line is logged: a WARNING with this whole text.
    EXPECT_EQ(lines[0].text, "FFmpeg timeout loading " + source.string());
    // The hanging decoder was killed and reaped, not left behind.
    for (const auto& child : test::child_processes())
        EXPECT_NE(child.name, "sleep") << child.proc;
}

}  // namespace
}  // namespace tarvio
