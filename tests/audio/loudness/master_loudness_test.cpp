// The master bus's loudness, measured off the render thread from its tap:
// normalised files on the master at the target, the integrated value
// restarted by a reset and by the start of a session, a full queue.
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

#include <sndfile.h>

#include "audio/loudness/deck_loudness_normalizer.h"
#include "audio/loudness/master_loudness_meter.h"
#include "audio/mixer_fixture.h"
#include "config/defaults.h"
#include "support/wait_until.h"

namespace tarvio {
namespace {

using namespace std::chrono_literals;
using State = DeckLoudnessNormalizer::DeckStatus::State;

constexpr double kSilent = -std::numeric_limits<double>::infinity();

double factor(double db) {
    return std::pow(10.0, db / 20.0);
}

// The master bus read by its meter, offline: a -33 LUFS file normalised to
// -23 LUFS plays at -23 LUFS on the master (master volume 1.0).
TEST(MasterLoudness, NormalisedFilesPlayAtTheTargetOnTheMaster) {
    test::TempDir dir("tarvio-master-loudness");
    for (const double level : {-33.0, -13.0}) {
        SCOPED_TRACE(level);
        test::OfflineEngine engine;
        auto meter = std::make_shared<MasterLoudnessMeter>(48000, 2048);
        Mixer mixer(engine, 2, nullptr, nullptr, meter);
        mixer.set_mode(MODE_SOLO);
        mixer.set_master_volume(1.0);
        const auto samples =
            test::sine(12 * 48000, 1000.0, 48000, 2, static_cast<float>(factor(level)));
        const auto path = dir / "tone.wav";
        test::write_sound_file(path, samples, 2, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        Deck& deck = *mixer.get_deck(0);
        ASSERT_TRUE(deck.load_file(path.string()));
        auto audio = std::make_shared<DecodedAudio>();
        audio->samples.assign(samples.begin(), samples.end());
        audio->sample_rate = 48000;
        mixer.install_deck_audio(1, audio);
        NormalizationSettings settings;
        settings.enabled = true;
        DeckLoudnessNormalizer normalizer(mixer, std::make_shared<LoudnessCache>(""), settings, {},
                                          0ms);
        normalizer.look_at_decks();
        ASSERT_TRUE(
            test::wait_until([&] { return normalizer.status(1).state == State::measured; }, 20s));
        deck.play();
        std::vector<float> out(2048 * 2);
        for (int block = 0; block < 260; ++block) {  // about 11 s
            mixer._audio_callback(out.data(), 2048, nullptr, 0);
            if (block % 16 == 0)
                meter->measure_pending();
        }
        meter->measure_pending();
        const auto reading = meter->reading();
        EXPECT_NEAR(reading.integrated_lufs, -23.0, 0.1);
        EXPECT_NEAR(reading.short_term_lufs, -23.0, 0.1);
        EXPECT_NEAR(reading.momentary_lufs, -23.0, 0.1);
        EXPECT_NEAR(reading.true_peak_dbtp, -23.0, 0.2);
        EXPECT_EQ(meter->dropped_blocks(), 0u);
    }
}

TEST(MasterLoudness, IntegratedValueRestartsOnResetAndWhenASessionStarts) {
    MasterLoudnessMeter meter(48000, 2048);
    std::atomic<bool> recording{false};
    meter.watch_sessions({[&] { return recording.load(); }});
    auto feed = [&](double dbfs, double seconds) {
        // Whole periods of 1 kHz in a block: the blocks join without a step.
        const auto block = test::sine(1920, 1000.0, 48000, 2, static_cast<float>(factor(dbfs)));
        const int blocks = static_cast<int>(seconds * 48000 / 1920);
        for (int b = 0; b < blocks; ++b) {
            meter.push_block(block.data(), 1920);
            if (b % 16 == 15)
                meter.measure_pending();
        }
        meter.measure_pending();
    };
    feed(-20.0, 6.0);
    EXPECT_NEAR(meter.reading().integrated_lufs, -20.0, 0.2);
    feed(-30.0, 6.0);  // the two together, gated
    EXPECT_LT(meter.reading().integrated_lufs, -20.5);

    meter.reset();
    meter.measure_pending();
    EXPECT_EQ(meter.reading().integrated_lufs, kSilent);
    EXPECT_EQ(meter.reading().true_peak_dbtp, kSilent);
    EXPECT_NEAR(meter.reading().short_term_lufs, -30.0, 0.2);  // the window goes on
    feed(-20.0, 6.0);
    EXPECT_NEAR(meter.reading().integrated_lufs, -20.0, 0.2);

    recording = true;  // a recording starts: the integrated value restarts
    meter.measure_pending();
    EXPECT_EQ(meter.reading().integrated_lufs, kSilent);
    feed(-30.0, 6.0);
    EXPECT_NEAR(meter.reading().integrated_lufs, -30.0, 0.2);
    meter.measure_pending();  // still recording: nothing restarts
    EXPECT_NEAR(meter.reading().integrated_lufs, -30.0, 0.2);
}

TEST(MasterLoudness, AFullQueueDropsItsOldestBlocksAndCountsThem) {
    MasterLoudnessMeter meter(48000, 2048);
    const auto block = test::sine(2048, 1000.0, 48000);
    for (std::size_t i = 0; i < MasterLoudnessMeter::kQueueBlocks + 5; ++i)
        meter.push_block(block.data(), 2048);
    EXPECT_EQ(meter.dropped_blocks(), 5u);
    meter.start();
    EXPECT_TRUE(
        test::wait_until([&] { return std::isfinite(meter.reading().momentary_lufs); }, 10s));
    meter.stop();
    meter.stop();
}

}  // namespace
}  // namespace tarvio
