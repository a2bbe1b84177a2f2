// The "Loudness" report's text: the master's values, silence, and the
// active deck's part by what is known of its file; the reset command.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "audio/loudness/master_loudness_meter.h"
#include "audio/mixer_fixture.h"
#include "gui/presenter/loudness_report.h"
#include "gui/presenter/reset_loudness_command.h"
#include "support/wait_until.h"

namespace tarvio {
namespace {

using Status = DeckLoudnessNormalizer::DeckStatus;
// Negative infinity is how these readings mark silence, and the report says "silent" for it.
constexpr double kSilent = -std::numeric_limits<double>::infinity();

// The measurement's other two fields are fixed at 3.0 and -1.0, and none of the expected texts
// shows them.
Status deck_status(Status::State state, double integrated = 0.0, double gain = 0.0,
                   double progress = 0.0) {
    Status status;
    status.state = state;
    status.measurement = LoudnessMeasurement{integrated, 3.0, -1.0};
    status.gain_db = gain;
    status.progress = progress;
    return status;
}

// Values are rounded to one decimal: -18.23 gives -18.2, -19.04 gives -19.0 and -1.27 gives -1.3.
// The first field, -17.94, appears nowhere in the text. A gain of -0.01 shows as "0.0 dB", and
// progress 0.42 shows as 42%, while a progress of zero leaves the percentage out.
TEST(LoudnessReportText, MasterAndActiveDeck) {
    const MasterLoudnessMeter::Reading master{-17.94, -18.23, -19.04, -1.27};
    const std::string master_text =
        "Master: short-term -18.2 LUFS, integrated -19.0 LUFS, true peak -1.3 dBTP.";
    struct Case {
        std::optional<Status> deck;
        std::string expected;
    } cases[] = {
        {std::nullopt, master_text},
        {deck_status(Status::State::none), master_text},  // a stream, or an empty deck
        {deck_status(Status::State::measured, -14.12, -8.88),
         master_text + " Deck 2: -14.1 LUFS, gain -8.9 dB"},
        {deck_status(Status::State::measured, -23.0, -0.01),
         master_text + " Deck 2: -23.0 LUFS, gain 0.0 dB"},
        {deck_status(Status::State::measuring, 0.0, 0.0, 0.42),
         master_text + " Deck 2: measuring loudness, 42%"},
        {deck_status(Status::State::measuring), master_text + " Deck 2: measuring loudness"},
        {deck_status(Status::State::unreadable), master_text + " Deck 2: loudness unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoudnessReport::compose(master, "Deck 2", c.deck), c.expected);

    const MasterLoudnessMeter::Reading silent{kSilent, kSilent, kSilent, kSilent};
    // When every field is silent, each one is said as "silent". An empty deck name with no status
    // adds nothing after the master.
    EXPECT_EQ(LoudnessReport::compose(silent, "", std::nullopt),
              "Master: short-term silent, integrated silent, true peak silent.");
}

class LoudnessReportOnMixer : public test::MixerFixture {};

TEST_F(LoudnessReportOnMixer, SaysTheMasterAndTheActiveDeckAndResetRestartsTheMaster) {
    MasterLoudnessMeter meter(48000, 2048);
    // 1920 frames at 48000 Hz is 40 ms, forty whole periods of 1 kHz, so the blocks join without a
    // break. 110 blocks make 4.4 s.
    const auto tone = test::sine(1920, 1000.0, 48000, 2, 0.1f);  // whole periods
    for (int i = 0; i < 110; ++i) {  // over 4 s: a full short-term window
        meter.push_block(tone.data(), 1920);
        if (i % 16 == 15)
            meter.measure_pending();
    }
    // Blocks are measured every sixteenth push, and this last call measures the ones pushed after
    // the last of those.
    meter.measure_pending();
    // Deck 2, active, holds a file that is no sound file.
    give_audio(1, constant(100, 0.0f));
    mixer.set_active_deck(1);
    DeckLoudnessNormalizer normalizer(mixer, std::make_shared<LoudnessCache>(""),
                                      NormalizationSettings{}, {}, std::chrono::milliseconds(0));
    normalizer.look_at_decks();
    // The file is read away from this thread, so its status is polled for up to 20 seconds.
    ASSERT_TRUE(
        test::wait_until([&] { return normalizer.status(2).state == Status::State::unreadable; },
                         std::chrono::seconds(20)));
    std::string said;
    const DeckLoudnessNormalizer* gone = nullptr;
    const DeckLoudnessNormalizer* current = &normalizer;
    // The normalizer comes through a getter, so the test can later have it return null.
    LoudnessReport report(
        mixer, meter, [&] { return current; }, [&](const std::string& text) { said = text; });
    report.report();
    EXPECT_EQ(said,
              "Master: short-term -20.0 LUFS, integrated -20.0 LUFS, true peak -20.0 dBTP. "
              "Deck 2: loudness unknown");
    current = gone;  // the audio side shut down: the master alone

    std::string status_text;
    ResetLoudnessCommand reset(meter, [&](const std::string& text) { status_text = text; });
    // Reset must clear the integrated loudness and the true peak, while the short-term reading
    // still says -20.0. With no normalizer, the report gives the master alone.
    reset.run();
    EXPECT_EQ(status_text, "Loudness measurement reset");
    meter.measure_pending();
    report.report();
    EXPECT_EQ(said, "Master: short-term -20.0 LUFS, integrated silent, true peak silent.");
}

}  // namespace
}  // namespace tarvio
