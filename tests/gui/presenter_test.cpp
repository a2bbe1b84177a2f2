// The presenter's ear without a window: report texts, the track-end and
// dead-air alarms fed with positions and levels, and the ear on a real
// mixer rendered offline (master meter, heard decks, reports, last message).
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/mixer/master_meter.h"
#include "audio/mixer_fixture.h"
#include "gui/presenter/dead_air_alarm.h"
#include "gui/presenter/presenter_ear.h"
#include "gui/presenter/presenter_reports.h"
#include "gui/presenter/track_end_alarm.h"

namespace tarvio::test {
namespace {

// The helper gives a playing, heard file deck 1 at a given position and length. Cases then change
// single flags.
DeckTiming file_deck(double position, double duration) {
    DeckTiming deck;
    deck.deck_id = 1;
    deck.name = "Deck 1";
    deck.playing = true;
    deck.heard = true;
    deck.position_seconds = position;
    deck.duration_seconds = duration;
    return deck;
}

TEST(PresenterReports, ActiveDeckTimes) {
    struct Case {
        const char* what;
        DeckTiming deck;
        const char* expected;
    };
    DeckTiming at_zero = file_deck(0.0, 15.0);
    // Both times are cut to whole seconds, not rounded: 59.5 elapsed shows as 0:59, and 119 − 59.5
    // = 59.5 remaining shows as 0:59 too.
    DeckTiming fractional = file_deck(59.5, 119.0);
    // From an hour on, the format gains an hours field: 3600 s shows as 1:00:00.
    DeckTiming hour = file_deck(3600.0, 7200.0);
    DeckTiming looping = file_deck(5.0, 15.0);
    looping.looping = true;
    DeckTiming paused = file_deck(5.0, 15.0);
    paused.playing = false;
    paused.paused = true;
    DeckTiming stopped = file_deck(0.0, 15.0);
    stopped.playing = false;
    DeckTiming stream = file_deck(0.0, 0.0);
    stream.live = true;
    DeckTiming empty = file_deck(0.0, 0.0);
    empty.empty = true;
    empty.playing = false;
    // Position 16 in a 15 s file gives 0:16 elapsed, and the remaining time is held at 0:00 rather
    // than going negative.
    DeckTiming past_end = file_deck(16.0, 15.0);
    const std::vector<Case> cases = {
        {"start of a file", at_zero, "Deck 1: 0:00 elapsed, 0:15 remaining"},
        {"59.5 s: fractions dropped", fractional, "Deck 1: 0:59 elapsed, 0:59 remaining"},
        {"one hour", hour, "Deck 1: 1:00:00 elapsed, 1:00:00 remaining"},
        {"looping", looping, "Deck 1: 0:05 elapsed, 0:10 remaining, looping"},
        {"paused", paused, "Deck 1: 0:05 elapsed, 0:10 remaining, paused"},
        {"stopped", stopped, "Deck 1: 0:00 elapsed, 0:15 remaining, stopped"},
        {"stream", stream, "Deck 1: live"},
        {"empty", empty, "Deck 1: empty"},
        {"position past the end", past_end, "Deck 1: 0:16 elapsed, 0:00 remaining"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PresenterReports::active_deck(c.deck), c.expected) << c.what;
}

TEST(PresenterReports, PlayingDecksInDeckOrder) {
    // Only playing decks are listed, joined by "; ", with their remaining time alone. Deck 3 is
    // stopped and left out, and Bed has 61 − 1 = 60 s left, shown as 1:00.
    DeckTiming one = file_deck(5.0, 15.0);
    DeckTiming two = file_deck(0.0, 0.0);
    two.deck_id = 2;
    two.name = "Morning stream";
    two.live = true;
    DeckTiming three = file_deck(0.0, 3600.0);
    three.deck_id = 3;
    three.name = "Deck 3";
    three.playing = false;
    DeckTiming four = file_deck(1.0, 61.0);
    four.deck_id = 4;
    four.name = "Bed";
    four.looping = true;
    EXPECT_EQ(PresenterReports::playing_decks({one, two, three, four}),
              "Deck 1: 0:10 remaining; Morning stream: live; Bed: 1:00 remaining, looping");
    EXPECT_EQ(PresenterReports::playing_decks({three}), "No deck is playing");
    EXPECT_EQ(PresenterReports::playing_decks({}), "No deck is playing");
}

TEST(PresenterReports, LevelsInWholeDecibels) {
    struct Case {
        float deck_peak;
        double master_db;
        const char* expected;
    };
    // The deck peak is linear and becomes 20·log10(peak), so 0.5 gives −6.02, shown as −6.
    // Anything below −60 dB reads "silent": 0.0009 gives −60.9, so silent, while 0.0011 gives
    // −59.2, shown as −59. The master at −60.4 is silent even though it would round to −60, so the
    // test is on the unrounded value.
    const std::vector<Case> cases = {
        {0.5f, -6.4, "Deck 1: -6 dB, Master: -6 dB"},
        {1.0f, -0.4, "Deck 1: 0 dB, Master: 0 dB"},
        {0.0f, MasterMeter::SILENT_DB, "Deck 1: silent, Master: silent"},
        {0.0009f, -60.0, "Deck 1: silent, Master: -60 dB"},
        {0.0011f, -60.4, "Deck 1: -59 dB, Master: silent"},
    };
    for (const auto& c : cases) {
        DeckTiming deck = file_deck(0.0, 15.0);
        deck.peak = c.deck_peak;
        EXPECT_EQ(PresenterReports::levels(deck, c.master_db), c.expected) << c.expected;
    }
}

TEST(PresenterReports, OnAirAndLastMessage) {
    PresenterReports::OnAir state;
    // A default state is neither recording nor streaming.
    EXPECT_EQ(PresenterReports::on_air(state), "Not recording. Livestream off");
    state.recording = true;
    state.recording_since = "21:05";
    state.recording_file = "recording_20261216_210500.wav";
    state.stream = PresenterReports::StreamState::reconnecting;
    EXPECT_EQ(PresenterReports::on_air(state),
              "Recording since 21:05, file recording_20261216_210500.wav. "
              "Livestream reconnecting");
    state.stream = PresenterReports::StreamState::connected;
    EXPECT_NE(PresenterReports::on_air(state).find("Livestream connected"), std::string::npos);
    // With no message recorded yet, a fixed text stands in. Otherwise the message is returned as
    // it is.
    EXPECT_EQ(PresenterReports::last_message(std::nullopt), "No message yet");
    EXPECT_EQ(PresenterReports::last_message(std::string("Deck 1: Volume 50%")),
              "Deck 1: Volume 50%");
}

/// Warnings a deck gives while played from `from` to `to` seconds in steps
/// of a quarter second (the window's timer), through `alarm`.
std::vector<std::string> play_through(TrackEndAlarm& alarm, DeckTiming deck, double from,
                                      double to) {
    std::vector<std::string> spoken;
    // Steps of 0.25 s include `to` itself, and the small tolerance keeps that last step from being
    // lost to rounding.
    for (double t = from; t <= to + 1e-9; t += 0.25) {
        deck.position_seconds = t;
        // check takes the current decks on each tick and returns the warnings due at that moment.
        for (auto& text : alarm.check({deck}))
            spoken.push_back(text);
    }
    return spoken;
}

TEST(TrackEndAlarm, OneWarningPerPassOnlyForHeardFileDecksThatDoNotLoop) {
    struct Case {
        const char* what;
        int warning_seconds;
        bool looping;
        bool live;
        bool heard;
        double duration;
        std::size_t warnings;
    };
    // A 15 s file warned at 10 s speaks once, when it passes 5 s. Looping, live and unheard decks,
    // a warning time of 0, and a file shorter than the warning time give none.
    const std::vector<Case> cases = {
        {"15 s file, warning at 10 s", 10, false, false, true, 15.0, 1},
        {"looping deck", 10, true, false, true, 15.0, 0},
        {"stream deck", 10, false, true, true, 15.0, 0},
        {"deck not heard in this mode", 10, false, false, false, 15.0, 0},
        {"warning switched off", 0, false, false, true, 15.0, 0},
        {"file shorter than the warning", 10, false, false, true, 8.0, 0},
    };
    for (const auto& c : cases) {
        // A new alarm for each case keeps one case's armed state from leaking into the next.
        TrackEndAlarm alarm(c.warning_seconds);
        DeckTiming deck = file_deck(0.0, c.duration);
        deck.looping = c.looping;
        deck.live = c.live;
        deck.heard = c.heard;
        const auto spoken = play_through(alarm, deck, 0.0, c.duration);
        EXPECT_EQ(spoken.size(), c.warnings) << c.what;
        if (!spoken.empty()) {
            EXPECT_EQ(spoken.front(), "Deck 1: 10 seconds left") << c.what;
        }
    }
}

TEST(TrackEndAlarm, SeekingBackBeforeThePointRearmsIt) {
    TrackEndAlarm alarm(10);
    const DeckTiming deck = file_deck(0.0, 15.0);
    // This pass from 0 to 7 s crosses the 5 s point once.
    EXPECT_EQ(play_through(alarm, deck, 0.0, 7.0).size(), 1u);
    // Back within the last ten seconds: no second warning.
    EXPECT_TRUE(play_through(alarm, deck, 6.0, 7.0).empty());
    // Back before the point: warned again when it is crossed.
    EXPECT_EQ(play_through(alarm, deck, 2.0, 7.0).size(), 1u);
    // A new setting starts afresh.
    alarm.set_warning_seconds(3);
    // The new setting moves the point to 15 − 3 = 12 s, and a full pass warns once there with the
    // new number.
    const auto spoken = play_through(alarm, deck, 0.0, 15.0);
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken.front(), "Deck 1: 3 seconds left");
}

TEST(DeadAirAlarm, SilenceForTheSetTimeThenAudioBack) {
    using Event = DeadAirAlarm::Event;
    // The alarm needs 8 s below −50 dB. Each update gives the time, whether anything should be on
    // air, and the master level.
    DeadAirAlarm alarm(8, -50);
    EXPECT_EQ(alarm.update(0.0, true, -80.0), std::nullopt);
    // 7.75 s of quiet is not yet enough. At 8.0 the alarm speaks, once, and the first loud level
    // afterwards gives "Audio back".
    EXPECT_EQ(alarm.update(7.75, true, -80.0), std::nullopt);
    EXPECT_EQ(alarm.update(8.0, true, -80.0), Event::silence_on_air);
    EXPECT_EQ(alarm.update(9.0, true, -80.0), std::nullopt) << "said once";
    EXPECT_EQ(alarm.update(9.25, true, -20.0), Event::audio_back);
    EXPECT_EQ(alarm.update(9.5, true, -20.0), std::nullopt);
    // A short gap does not count, and the quiet time starts again after it.
    EXPECT_EQ(alarm.update(10.0, true, -80.0), std::nullopt);
    EXPECT_EQ(alarm.update(17.0, true, -10.0), std::nullopt);
    EXPECT_EQ(alarm.update(18.0, true, -80.0), std::nullopt);
    EXPECT_EQ(alarm.update(25.75, true, -80.0), std::nullopt);
    EXPECT_EQ(alarm.update(26.0, true, -80.0), Event::silence_on_air);
    // Nothing should be on air any more: the alarm ends without "Audio back".
    EXPECT_EQ(alarm.update(27.0, false, -80.0), std::nullopt);
    EXPECT_FALSE(alarm.alarmed());
    // With the alarm already ended, this loud level has nothing to report.
    EXPECT_EQ(alarm.update(27.25, true, -20.0), std::nullopt);
    EXPECT_EQ(DeadAirAlarm::text(Event::silence_on_air), "Silence on air");
    EXPECT_EQ(DeadAirAlarm::text(Event::audio_back), "Audio back");
}

TEST(DeadAirAlarm, ZeroSecondsSwitchesItOff) {
    DeadAirAlarm alarm(0, -50);
    // With 0 seconds the alarm never fires, even after 100 s at −120 dB.
    for (double t = 0.0; t < 100.0; t += 0.25)
        EXPECT_EQ(alarm.update(t, true, -120.0), std::nullopt);
}

TEST(MasterMeter, HoldsTheHighestPeakUntilTaken) {
    MasterMeter meter;
    // The peak is the largest absolute sample: −0.5 gives 0.5 in the first block and −0.02 gives
    // 0.02 in the second. The NaN sample changes neither value.
    const std::vector<float> loud = {0.25f, -0.5f, 0.1f, 0.0f};
    const std::vector<float> quiet = {0.01f, -0.02f, NAN, 0.0f};
    meter.measure(loud.data(), loud.size());
    meter.measure(quiet.data(), quiet.size());
    EXPECT_FLOAT_EQ(meter.last_peak(), 0.02f);
    // Taking the held peak returns the highest level since the last take and resets it, so the
    // second take is 0.
    EXPECT_FLOAT_EQ(meter.take_held_peak(), 0.5f);
    EXPECT_FLOAT_EQ(meter.take_held_peak(), 0.0f);
    // 20·log10(0.5) ≈ −6.02. A peak of zero maps to SILENT_DB rather than to minus infinity.
    EXPECT_NEAR(MasterMeter::to_db(0.5f), -6.02, 0.01);
    EXPECT_EQ(MasterMeter::to_db(0.0f), MasterMeter::SILENT_DB);
}

class PresenterEarTest : public MixerFixture {
  protected:
    PresenterEarTest() {
        PresenterEar::Callbacks callbacks;
        // Every status text is also passed to note_status_message, as the status bar does, so the
        // ear's last message follows the status line.
        callbacks.status = [this](const std::string& text) {
            status.push_back(text);
            ear->note_status_message(text);  // as the status bar reports it
        };
        callbacks.speak = [this](const std::string& text) { spoken.push_back(text); };
        callbacks.speak_on_request = [this](const std::string& text) { requested.push_back(text); };
        // The ear reads deck state straight from the fixture's mixer, with default alert settings.
        ear = std::make_unique<PresenterEar>(mixer, nullptr, nullptr, PresenterAlertSettings{},
                                             std::move(callbacks));
    }

    std::vector<std::string> status;
    std::vector<std::string> spoken;
    std::vector<std::string> requested;
    std::unique_ptr<PresenterEar> ear;
};

TEST_F(PresenterEarTest, ReportsAreWrittenAndSpokenOnRequestButNotKeptAsTheLastMessage) {
    // This is 15 s of a constant 0.5 at 48 kHz. One render moves the deck a little past 0, so the
    // remaining time is cut to 0:14.
    Deck& deck = give_audio(0, constant(48000 * 15, 0.5f));
    deck.play();
    render();
    ear->note_status_message("Loaded track.wav");
    // Reports go to speak_on_request and the status line, never to speak. Although they pass
    // through the status callback, they do not replace the last message.
    ear->report(PresenterEar::Report::active_deck);
    ear->report(PresenterEar::Report::playing_decks);
    ear->report(PresenterEar::Report::levels);
    ear->report(PresenterEar::Report::last_message);
    const std::vector<std::string> expected = {
        "Deck 1: 0:00 elapsed, 0:14 remaining",
        "Deck 1: 0:14 remaining",
        // The deck at 0.5; the master at 0.8 x tanh(0.5).
        "Deck 1: -6 dB, Master: -9 dB",
        "Loaded track.wav",
    };
    EXPECT_EQ(requested, expected);
    EXPECT_EQ(status, expected);
    EXPECT_TRUE(spoken.empty());
}

TEST_F(PresenterEarTest, OnlyTheActiveDeckIsHeardInSoloMode) {
    give_audio(0, constant(48000, 0.5f));
    // The second deck plays while the first stays the active one. Solo mode marks the playing deck
    // unheard, and mixer mode marks it heard again.
    give_audio(1, constant(48000, 0.5f)).play();
    mixer.set_mode("solo");
    const auto decks = ear->deck_timings();
    EXPECT_FALSE(decks[1].heard);
    mixer.set_mode("mixer");
    EXPECT_TRUE(ear->deck_timings()[1].heard);
}

TEST_F(PresenterEarTest, DeadAirFromTheMasterMeterWhileADeckPlays) {
    Deck& deck = give_audio(0, constant(48000 * 30, 0.0f));
    deck.play();
    double now = 0.0;
    // A deck playing silence is polled every 0.25 s, as the window's timer would. After 8 s of
    // quiet on the master, the alarm is spoken.
    for (; now < 8.0; now += 0.25) {
        render();
        ear->poll(now);
    }
    render();
    ear->poll(now);
    EXPECT_EQ(spoken, std::vector<std::string>{"Silence on air"});
    // Sound from a second deck ends the alarm on the next poll, and "Audio back" is both spoken
    // and written to the status line.
    give_audio(1, constant(48000 * 30, 0.5f)).play();
    render();
    ear->poll(now + 0.25);
    EXPECT_EQ(spoken, (std::vector<std::string>{"Silence on air", "Audio back"}));
    EXPECT_EQ(status.back(), "Audio back");
}

}  // namespace
}  // namespace tarvio::test
