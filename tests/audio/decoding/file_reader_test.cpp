// Files read as they play: a deck fed by a streaming FileReader renders the
// same samples, positions and ends as a deck fed by the whole decoded file,
// for every kind of file, across the reader's buffer edges, seeks and
// loops; a reader that falls behind costs silence, never a stall.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "audio/audio_fixtures.h"
#include "audio/decoding/file_reader.h"
#include "audio/decoding/frame_source.h"
#include "audio/mixer/mixer.h"
#include "support/temp_dir.h"

namespace tarvio {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kBlock = 2048;
constexpr int kRate = 48000;

/// A signal whose every stretch differs: a tone that glides, louder on the
/// left than on the right.
std::vector<float> glide(std::size_t frames, int rate, int channels) {
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    double phase = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double frequency = 200.0 + 800.0 * static_cast<double>(i) / frames;
        phase += 2.0 * 3.141592653589793 * frequency / rate;
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = static_cast<float>((0.6 - 0.1 * c) * std::sin(phase + c));
    }
    return out;
}

/// One step of a play script.
struct Step {
    enum Kind { play, seek, loop_on, loop_off } kind;
    std::int64_t value;  // blocks to play, or the frame to seek to (negative: from the end)
};

class TwoWays : public testing::Test {
  protected:
    /// Renders the script on deck 1 (whole file) and deck 2 (reader) and
    /// compares every block, position and end.
    void compare(const std::filesystem::path& path, const std::vector<Step>& script,
                 const std::string& name, bool streams = true) {
        SCOPED_TRACE(name);
        auto whole = engine.load_audio_file(path.string());
        ASSERT_TRUE(whole);
        auto reader = engine.open_file_reader(path.string());
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->streaming(), streams);
        Mixer mixer(engine, 2, nullptr, nullptr);
        Deck& a = *mixer.get_deck(0);
        Deck& b = *mixer.get_deck(1);
        ASSERT_TRUE(a.load_file(path.string()));
        ASSERT_TRUE(b.load_file(path.string()));
        mixer.install_deck_audio(1, whole);
        mixer.install_deck_reader(2, reader);
        // The header's length is the whole decode's, unless the file is
        // shorter than it said; then the end corrects it.
        const auto length = static_cast<std::int64_t>(whole->frames());
        a.play();
        b.play();
        std::vector<float> out_a(kBlock * 2), out_b(kBlock * 2);
        int block = 0;
        for (const Step& step : script) {
            switch (step.kind) {
                case Step::seek: {
                    const std::int64_t frame = step.value < 0 ? length + step.value : step.value;
                    a.seek_samples(frame);
                    b.seek_samples(frame);
                    break;
                }
                case Step::loop_on:
                case Step::loop_off:
                    a.set_loop(step.kind == Step::loop_on);
                    b.set_loop(step.kind == Step::loop_on);
                    break;
                case Step::play:
                    for (int n = 0; n < step.value; ++n, ++block) {
                        wait_for_block(*reader, b);
                        const auto ra = mixer.deck_renderer().render(0, out_a.data(), kBlock);
                        const auto rb = mixer.deck_renderer().render(1, out_b.data(), kBlock);
                        ASSERT_EQ(ra, rb) << "block " << block;
                        ASSERT_EQ(out_a, out_b) << "block " << block;
                        ASSERT_EQ(a.position.frames(), b.position.frames()) << "block " << block;
                        ASSERT_EQ(a.is_playing.load(), b.is_playing.load()) << "block " << block;
                        if (!a.is_playing.load()) {
                            a.play();
                            b.play();
                        }
                    }
                    break;
            }
        }
        EXPECT_EQ(reader->length(), length);
        EXPECT_EQ(reader->late_frames(), 0u);
    }

    /// Until every frame of the deck's next block is ready (the reader is
    /// told where, as a deck that seeks tells it).
    static void wait_for_block(FileReader& reader, const Deck& deck) {
        const std::int64_t start = deck.position.frames();
        const auto all_ready = [&] {
            const std::int64_t length = reader.length();
            for (std::int64_t f = start; f < start + static_cast<std::int64_t>(kBlock); f += 64) {
                std::int64_t frame = f;
                if (frame >= length) {
                    if (!deck.loop.load() || length == 0)
                        break;
                    frame %= length;
                }
                if (!reader.ready_at(frame))
                    return false;
            }
            return true;
        };
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!all_ready()) {
            reader.prefetch(start);
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "reader never got to " << start;
            std::this_thread::sleep_for(1ms);
        }
    }

    test::TempDir dir{"tarvio-reader"};
    test::OfflineEngine engine{static_cast<int>(kBlock), kRate};
};

TEST_F(TwoWays, EveryKindOfFileRendersTheSameSamplesAsAWholeDecode) {
    constexpr std::size_t kSeconds = 12;  // past the head and the ring
    struct Case {
        const char* name;
        int format;
        int channels;
        int rate;
        std::size_t frames;
    } cases[] = {
        {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, kRate, kSeconds * kRate},
        {"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, kRate, kSeconds * kRate},
        {"pcm32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, kRate, kSeconds * kRate},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, kRate, kSeconds * kRate},
        {"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, kRate, kSeconds * kRate},
        {"a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, kRate, kSeconds * kRate},
        {"a.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, kRate, kSeconds * kRate},
        {"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, kRate, kSeconds * kRate},
        {"six.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 6, kRate, kSeconds * kRate},
        {"resampled.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, kSeconds * 44100},
        {"short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, kRate, 1000},
    };
    // Across the head's end (2 s), the ring's edges and the file's end; back
    // and forth; a loop across the end of the file.
    const std::vector<Step> script = {
        {Step::play, 30},    {Step::seek, 5 * kRate + 17},
        {Step::play, 8},     {Step::seek, 4 * kRate},
        {Step::play, 4},     {Step::seek, 200 * 1000},
        {Step::play, 3},     {Step::seek, -3000},
        {Step::play, 3},     {Step::loop_on, 0},
        {Step::seek, -5000}, {Step::play, 6},
        {Step::seek, -100},  {Step::play, 2},
        {Step::loop_off, 0}, {Step::seek, 0},
        {Step::play, 3},
    };
    for (const auto& c : cases) {
        const auto path = dir / c.name;
        test::write_sound_file(path, glide(c.frames, c.rate, c.channels), c.channels, c.rate,
                               c.format);
        compare(path, script, c.name);
    }
}

TEST_F(TwoWays, AFileTheFfmpegProgramDecodesRendersTheSameSamples) {
    const auto source = dir / "source.wav";
    test::write_sound_file(source, glide(10 * 44100, 44100, 2), 2, 44100,
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto path = dir / "a.m4a";
    test::ffmpeg_encode(source, path, "-c:a aac -b:a 128k");
    const std::vector<Step> script = {
        {Step::play, 30}, {Step::seek, 7 * kRate}, {Step::play, 5},     {Step::seek, 3 * kRate},
        {Step::play, 5},  {Step::loop_on, 0},      {Step::seek, -1000}, {Step::play, 3},
    };
    // Decoded whole by ffmpeg into memory for now: the same reader path.
    compare(path, script, "a.m4a", false);
}

/// Frames from memory, handed out only while the gate is open (a disk that
/// stalls).
class GatedSource : public FrameSource {
  public:
    explicit GatedSource(std::vector<float> samples) : samples_(std::move(samples)) {}
    std::int64_t length() const override { return static_cast<std::int64_t>(samples_.size() / 2); }
    bool length_final() const override { return true; }
    int file_sample_rate() const override { return kRate; }
    int file_channels() const override { return 2; }
    bool seek(std::int64_t frame) override {
        position_ = frame;
        return true;
    }
    std::size_t read(float* out, std::size_t frames) override {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [&] { return open_ || closing_; });
        const auto n =
            std::min<std::size_t>(frames, static_cast<std::size_t>(length() - position_));
        std::copy_n(samples_.data() + position_ * 2, n * 2, out);
        position_ += static_cast<std::int64_t>(n);
        return n;
    }
    bool failed() const override { return false; }
    std::string error() const override { return {}; }
    std::uint64_t bytes_read() const override { return 0; }

    void set_open(bool open) {
        std::lock_guard lock(mutex_);
        open_ = open;
        opened_.notify_all();
    }
    void close_for_good() {
        std::lock_guard lock(mutex_);
        closing_ = true;
        opened_.notify_all();
    }

  private:
    std::vector<float> samples_;
    std::int64_t position_ = 0;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = true;
    bool closing_ = false;
};

TEST(FileReaderLate, AStalledReaderCostsSilenceAndThePlayGoesOn) {
    test::OfflineEngine engine{static_cast<int>(kBlock), kRate};
    Mixer mixer(engine, 1, nullptr, nullptr);
    test::TempDir dir{"tarvio-late"};
    const auto file = dir / "late.wav";
    std::ofstream(file) << "x";
    Deck& deck = *mixer.get_deck(0);
    ASSERT_TRUE(deck.load_file(file.string()));
    std::atomic<int> reports{0};
    deck.on_read_late = [&](int) { reports.fetch_add(1); };
    const auto samples = test::counter(20 * kRate);
    auto source = std::make_unique<GatedSource>(samples);
    GatedSource* gate = source.get();
    auto reader = std::make_shared<FileReader>(std::move(source), kRate);
    struct Reopen {
        GatedSource* gate;
        ~Reopen() { gate->close_for_good(); }
    } reopen{gate};
    mixer.install_deck_reader(1, reader);
    ASSERT_TRUE(reader->wait_ready(0, 5s));
    // Everything the reader holds is played, then the disk stalls.
    while (!reader->ready_at(static_cast<std::int64_t>(FileReader::kHeadSeconds * kRate) + 1))
        std::this_thread::sleep_for(1ms);
    gate->set_open(false);
    deck.play();
    std::vector<float> out(kBlock * 2);
    std::int64_t last_heard = -1;
    int silent_blocks = 0;
    for (int b = 0; b < 300; ++b) {
        const std::int64_t before = deck.position.frames();
        ASSERT_EQ(mixer.deck_renderer().render(0, out.data(), kBlock), DeckRenderer::Block::audio);
        EXPECT_EQ(deck.position.frames(), before + static_cast<std::int64_t>(kBlock));
        for (std::size_t i = 0; i < kBlock; ++i) {
            if (out[2 * i] == 0.0f) {
                continue;
            }
            const long frame = test::counter_frame(out[2 * i]);
            EXPECT_EQ(frame, before + static_cast<std::int64_t>(i));  // never a wrong frame
            last_heard = frame;
        }
        silent_blocks += out[0] == 0.0f && out[kBlock * 2 - 2] == 0.0f;
    }
    EXPECT_GT(silent_blocks, 0);
    EXPECT_GT(reader->late_frames(), 0u);
    EXPECT_GE(last_heard, static_cast<std::int64_t>(FileReader::kHeadSeconds * kRate));
    mixer.deck_events().wait_delivered();
    EXPECT_EQ(reports.load(), 1);  // one episode
    // The disk comes back: the deck plays on from where it is, once the
    // reader gets there.
    gate->set_open(true);
    int heard = 0;
    for (int b = 0; b < 40 && heard < 5; ++b) {
        const std::int64_t before = deck.position.frames();
        mixer.deck_renderer().render(0, out.data(), kBlock);
        if (out[0] != 0.0f) {
            EXPECT_EQ(test::counter_frame(out[0]), before);
            ++heard;
        }
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(heard, 5);
}

}  // namespace
}  // namespace tarvio
