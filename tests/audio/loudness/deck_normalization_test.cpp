// Loudness normalisation of file decks, with the mixer driven offline: the
// gain the settings give a measured file, 0 dB until it is measured, the
// gain applied before volume and balance, live decks left alone.
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include <sndfile.h>

#include "audio/fake_source.h"
#include "audio/loudness/deck_loudness_normalizer.h"
#include "audio/loudness/sndfile_block_reader.h"
#include "audio/mixer_fixture.h"
#include "config/config_manager.h"
#include "config/defaults.h"
#include "config/credentials/memory_credential_store.h"
#include "support/wait_until.h"

namespace tarvio {
namespace {

using namespace std::chrono_literals;
using State = DeckLoudnessNormalizer::DeckStatus::State;

constexpr double kSilent = -std::numeric_limits<double>::infinity();

double factor(double db) {
    return std::pow(10.0, db / 20.0);
}

TEST(NormalizationGain, TargetLoweredForTheCeilingAndNeverAboveTheMaximum) {
    struct Case {
        double integrated, true_peak, expected;
    } cases[] = {
        {-33.0, -20.0, 10.0},     // up to the target
        {-13.0, -10.0, -10.0},    // down to the target
        {-30.0, -3.0, 2.0},       // the true peak after the gain stays at -1 dBTP
        {-20.0, -0.5, -3.0},      // lowered anyway: the ceiling never raises
        {-45.0, -30.0, 12.0},     // 22 dB asked, 12 dB at most
        {-23.0, 2.0, -3.0},       // a file over full scale comes down under the ceiling
        {-23.0, kSilent, 0.0},    // nothing to lower for
        {kSilent, kSilent, 0.0},  // silence has no loudness to match
    };
    NormalizationSettings settings;
    settings.enabled = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.integrated);
        EXPECT_NEAR(settings.gain_db(LoudnessMeasurement{c.integrated, 0.0, c.true_peak}),
                    c.expected, 1e-9);
    }
    EXPECT_EQ(settings.gain_db(std::nullopt), 0.0);  // not measured yet
    settings.enabled = false;
    EXPECT_EQ(settings.gain_db(LoudnessMeasurement{-33.0, 0.0, -20.0}), 0.0);
}

TEST(NormalizationGain, ReadAndWrittenInSectionAudio) {
    ConfigManager config(std::make_shared<MemoryCredentialStore>());
    const auto defaults = NormalizationSettings::from(config);
    EXPECT_FALSE(defaults.enabled);
    EXPECT_EQ(defaults.target_lufs, -23.0);
    EXPECT_EQ(defaults.max_gain_db, 12.0);
    EXPECT_EQ(defaults.true_peak_ceiling_dbtp, -1.0);
    const NormalizationSettings changed{true, -16.0, 6.0, -2.0};
    changed.store(config);
    EXPECT_EQ(config.get("Audio", "loudness_normalization", ""), "True");
    EXPECT_EQ(NormalizationSettings::from(config), changed);
}

class DeckNormalization : public test::MixerFixture {
  protected:
    DeckNormalization() {
        // The deck's file on disk: a stereo 1 kHz sine at -33 dBFS (-33 LUFS).
        test::write_sound_file(file, sine_at(-33.0, 5 * 48000), 2, 48000,
                               SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        mixer.set_mode(MODE_SOLO);  // a lone deck, unshaped
        mixer.set_master_volume(1.0);
    }

    static std::vector<float> sine_at(double dbfs, std::size_t frames) {
        return test::sine(frames, 1000.0, 48000, 2, static_cast<float>(factor(dbfs)));
    }

    std::unique_ptr<DeckLoudnessNormalizer> normalizer(bool enabled) {
        NormalizationSettings settings;
        settings.enabled = enabled;
        return std::make_unique<DeckLoudnessNormalizer>(
            mixer, std::make_shared<LoudnessCache>(dir / LoudnessCache::kFileName), settings,
            [this](const std::string& path) -> std::unique_ptr<BlockReader> {
                test::wait_until([this] { return release_.load(); }, 20s);
                return SndfileBlockReader::open(path);
            },
            0ms);
    }

    bool measured(DeckLoudnessNormalizer& n, int deck_id) {
        return test::wait_until([&] { return n.status(deck_id).state == State::measured; }, 20s);
    }

    std::atomic<bool> release_{true};  // the opener waits until true
};

TEST_F(DeckNormalization, GainFollowsTheMeasurementBeforeVolumeAndBalance) {
    release_ = false;  // the file is not measured before this test says so
    auto n = normalizer(true);
    Deck& deck = give_audio(0, constant(48000, 0.01f));
    deck.set_volume(0.5);
    deck.set_balance(0.5);  // left 0.25, right 0.5
    deck.play();
    n->look_at_decks();
    EXPECT_EQ(n->status(1).state, State::measuring);
    auto out = render();
    EXPECT_FLOAT_EQ(out[0], 0.01f * 0.25f);  // 0 dB until measured
    EXPECT_FLOAT_EQ(out[1], 0.01f * 0.5f);

    release_ = true;
    ASSERT_TRUE(measured(*n, 1));
    const auto status = n->status(1);
    ASSERT_TRUE(status.measurement);
    EXPECT_NEAR(status.measurement->integrated_lufs, -33.0, 0.1);
    EXPECT_NEAR(status.gain_db, 10.0, 0.1);
    out = render();
    EXPECT_NEAR(out[0], 0.01 * factor(status.gain_db) * 0.25, 1e-6);
    EXPECT_NEAR(out[1], 0.01 * factor(status.gain_db) * 0.5, 1e-6);

    // Switched off: 0 dB at once; on again: the gain comes back.
    auto settings = n->settings();
    settings.enabled = false;
    n->set_settings(settings);
    EXPECT_FLOAT_EQ(render()[0], 0.01f * 0.25f);
    settings.enabled = true;
    settings.target_lufs = -30.0;
    n->set_settings(settings);
    EXPECT_NEAR(n->status(1).gain_db, 3.0, 0.1);

    // Another file: 0 dB from the load on, whatever the old one had.
    const auto other = dir / "other.wav";
    test::write_sound_file(other, sine_at(-13.0, 48000), 2, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    release_ = false;
    ASSERT_TRUE(deck.load_file(other.string()));
    EXPECT_EQ(deck.normalization_gain.load(), 1.0f);
    n->look_at_decks();
    EXPECT_EQ(deck.normalization_gain.load(), 1.0f);
    release_ = true;
    ASSERT_TRUE(measured(*n, 1));
    EXPECT_NEAR(n->status(1).gain_db, -17.0, 0.1);
    deck.unload();
    n->look_at_decks();
    EXPECT_EQ(deck.normalization_gain.load(), 1.0f);
    EXPECT_EQ(n->status(1).state, State::none);
}

TEST_F(DeckNormalization, LiveDecksAndUnreadableFilesStayAtZeroDecibels) {
    auto n = normalizer(true);
    test::FakeSources sources;
    Deck& live = *mixer.get_deck(1);
    live.sources = sources.factories();
    ASSERT_TRUE(live.load_file("http://radio.example/live"));
    const auto text = dir / "notes.wav";
    test::write_file(text, "no sound here");
    Deck& broken = *mixer.get_deck(2);
    ASSERT_TRUE(broken.load_file(text.string()));
    n->look_at_decks();
    ASSERT_TRUE(test::wait_until([&] { return n->status(3).state == State::unreadable; }, 20s));
    EXPECT_EQ(n->status(2).state, State::none);
    EXPECT_EQ(live.normalization_gain.load(), 1.0f);
    EXPECT_EQ(broken.normalization_gain.load(), 1.0f);
}

}  // namespace
}  // namespace tarvio
