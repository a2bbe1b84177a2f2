// Automatic mode, driven offline: the switching thread runs on a clock the
// test moves by hand, and the test calls the render function itself. Timed
// switches with and without crossfades, the crossfade's gain curve and
// length, the level rule and its hold time, intro clips and spoken names.
#include <sndfile.h>
#include <cmath>
#include <future>
#include <mutex>

#include "audio/mixer/manual_switch_clock.h"
#include "audio/mixer_fixture.h"
#include "config/defaults.h"
#include "support/log_capture.h"

namespace tarvio {
namespace {

using Changes = std::vector<std::pair<int, int>>;

// Fixture that drives automatic mode from a clock the test moves by hand and records every
// active-deck change and every spoken text, so each test can check both what the switcher did and
// what it said.
class AutomaticMode : public test::MixerFixture {
  protected:
    AutomaticMode() {
        mixer.automatic_switcher().set_switch_clock(clock);
        mixer.tts_manager = &announcer;
        // The hook takes mutex_ because it may run off the test's thread; changes() and
        // clear_changes() take the same lock, and changes() returns a copy.
        mixer.on_active_deck_change = [this](int from, int to) {
            std::lock_guard<std::mutex> lock(mutex_);
            changes_.emplace_back(from, to);
        };
    }
    // The base fixture's mixer is destroyed after this class's members, so its cleanup has to run
    // here, while the clock and announcer it was given still exist.
    ~AutomaticMode() override { mixer.cleanup(); }  // before the clock and announcer go

    /// Decks at these indices, each playing a looping constant level
    /// (0.1 for the first, 0.2 for the second, ...).
    void play_decks(std::initializer_list<int> indices) {
        // Levels rise by 0.1 in the order given, so play_decks({0, 3, 5}) gives deck 0 0.1, deck 3
        // 0.2 and deck 5 0.3; tests that check output rely on the second deck being 0.2.
        float level = 0.1f;
        for (int i : indices) {
            Deck& deck = give_audio(i, constant(4096, level));
            // Looping keeps the 4096-frame buffer from running out over the many blocks a fade
            // renders.
            deck.set_loop(true);
            deck.play();
            level += 0.1f;
        }
    }
    void enter_automatic() {
        mixer.set_mode(MODE_AUTOMATIC);
        // Settling after the mode change means the checks that follow see the active deck as
        // entering the mode left it.
        clock->settle();
    }
    void render_blocks(int count) {
        for (int i = 0; i < count; ++i)
            last_block = render();
    }
    Changes changes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return changes_;
    }
    void clear_changes() {
        std::lock_guard<std::mutex> lock(mutex_);
        changes_.clear();
    }
    std::filesystem::path intro_file(float level, std::size_t frames) {
        // The frame count is part of the name, so clips of different lengths do not overwrite each
        // other.
        auto path = dir / ("intro" + std::to_string(frames) + ".wav");
        test::write_sound_file(path, constant(frames, level), 2, 48000,
                               SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        return path;
    }

    std::shared_ptr<test::ManualSwitchClock> clock = std::make_shared<test::ManualSwitchClock>();
    test::RecordingAnnouncer announcer;
    std::vector<float> last_block;

  private:
    std::mutex mutex_;
    Changes changes_;
};

// With default settings nothing happens at 7.5 s and a fade starts at 8.0 s. The fade covers 96000
// frames, and 96000 / 2048 = 46.875, so it ends in the 47th block.
TEST_F(AutomaticMode, WithTheDefaultsAFadeStartsEveryEightSecondsAndLastsFortySevenBlocks) {
    play_decks({0, 1, 2});
    enter_automatic();
    EXPECT_EQ(mixer.active_deck_index.load(), 0);
    for (int fade = 0; fade < 2; ++fade) {
        const int from = fade;
        const int to = fade + 1;
        clock->advance(7.5);
        EXPECT_FALSE(mixer.automatic_switcher().crossfade_active());
        clock->advance(0.5);
        ASSERT_TRUE(mixer.automatic_switcher().crossfade_active()) << "fade " << fade;
        render_blocks(46);
        EXPECT_TRUE(mixer.automatic_switcher().crossfade_active());
        // While the fade runs, the active index still names the deck fading out. It moves to the
        // target only in the block that ends the fade.
        EXPECT_EQ(mixer.active_deck_index.load(), from);
        render_blocks(1);
        EXPECT_FALSE(mixer.automatic_switcher().crossfade_active());
        EXPECT_EQ(mixer.active_deck_index.load(), to);
        // The fade ended inside render, so the hook and the spoken name are checked after
        // settling. Names are 1-based: index 1 is spoken as "Deck 2".
        clock->settle();
        EXPECT_EQ(changes().back(), std::make_pair(from, to));
        EXPECT_EQ(announcer.texts().back(), "Deck " + std::to_string(to + 1));
    }
    // One name is spoken per finished fade, and none when a fade starts.
    EXPECT_EQ(announcer.texts().size(), 2u);
}

TEST_F(AutomaticMode, TheFadeIsLinearAcrossBlocksAndSoftClipped) {
    play_decks({0, 1});  // 0.1 fades out, 0.2 fades in
    mixer.set_master_volume(1.0);
    enter_automatic();
    ASSERT_TRUE(mixer.automatic_switcher().start_crossfade(0, 1));
    const double total = 96000.0;
    // The gain rises linearly over 96000 frames. Each block ramps from block*2048/96000 up to the
    // next block's start, capped at 1, and reaches its end value at frame 2047; the mix then goes
    // through tanh. Block 0 frame 0 gives tanh(0.1), and block 46 starts at 94208/96000 = 0.98133
    // and ends at 1.
    auto expected = [&](int block, int frame) {
        const double g0 = block * 2048 / total;
        const double g1 = std::min(1.0, (block + 1) * 2048 / total);
        const double g = g0 + (g1 - g0) * frame / 2047.0;
        return std::tanh(0.1 * (1.0 - g) + 0.2 * g);
    };
    std::vector<std::vector<float>> blocks;
    for (int b = 0; b < 47; ++b)
        blocks.push_back(render());
    for (int b : {0, 1, 23, 46}) {
        for (int frame : {0, 1000, 2047}) {
            EXPECT_NEAR(blocks[b][2 * frame], expected(b, frame), 1e-6) << b << "/" << frame;
            EXPECT_NEAR(blocks[b][2 * frame + 1], expected(b, frame), 1e-6);
        }
    }
    // One block's last gain is the next block's first; the last block ends at 1.
    EXPECT_NEAR(blocks[0][2 * 2047], blocks[1][0], 1e-6);
    // At gain 1 only the incoming deck is left, still shaped by tanh inside the fade.
    EXPECT_NEAR(blocks[46][2 * 2047], std::tanh(0.2), 1e-6);
    EXPECT_NEAR(expected(46, 0), std::tanh(0.1 * (1 - 0.98133) + 0.2 * 0.98133), 1e-5);
    // After the fade: the new deck alone, unmixed, as in solo mode.
    EXPECT_NEAR(render()[0], 0.2f, 1e-6);
}

TEST_F(AutomaticMode, ATimedStepDuringAFadeSwitchesAtOnceAndTheFadeEndsOnItsTarget) {
    // With a 2 s fade: a wait of 0.5 s.
    change_automatic([](AutomaticSettings& s) { s.auto_switch_interval = 2; });
    play_decks({0, 1, 2});
    enter_automatic();
    clock->advance(0.5);
    ASSERT_TRUE(mixer.automatic_switcher().crossfade_active());
    clock->advance(0.5);  // the next step cannot fade: it switches at once
    EXPECT_TRUE(mixer.automatic_switcher().crossfade_active());
    EXPECT_EQ(mixer.active_deck_index.load(), 1);
    EXPECT_TRUE(announcer.texts().empty());  // the fade's end announces
    render_blocks(47);
    clock->settle();
    EXPECT_FALSE(mixer.automatic_switcher().crossfade_active());
    EXPECT_EQ(mixer.active_deck_index.load(), 1);
    // The step that cannot fade reports 0 to 1 at once, and the fade's end reports 0 to 1 again,
    // so the hook sees the same pair twice while only one name is spoken.
    EXPECT_EQ(changes(), (Changes{{0, 1}, {0, 1}}));
    EXPECT_EQ(announcer.texts(), std::vector<std::string>{"Deck 2"});
}

TEST_F(AutomaticMode, WithoutFadesEveryIntervalStepsOverTheLoadedDecksAndAnnouncesThem) {
    change_automatic([](AutomaticSettings& s) { s.crossfade_enabled = false; });
    play_decks({0, 3, 5});
    mixer.get_deck(5)->set_name("Traffic news");
    mixer.set_active_deck(3);
    clear_changes();
    enter_automatic();
    EXPECT_TRUE(changes().empty());  // deck 3 is loaded: it stays active
    // Steps go to the next loaded deck in index order and wrap, every 10 s: 3, then 5, 0 and 3.
    for (int expected : {5, 0, 3}) {
        clock->advance(9.5);
        EXPECT_NE(mixer.active_deck_index.load(), expected);
        clock->advance(0.5);
        EXPECT_EQ(mixer.active_deck_index.load(), expected);
        EXPECT_FALSE(mixer.automatic_switcher().crossfade_active());
    }
    EXPECT_EQ(changes(), (Changes{{3, 5}, {5, 0}, {0, 3}}));
    // A named deck is announced by its name; the others as "Deck" plus the index plus one.
    EXPECT_EQ(announcer.texts(), (std::vector<std::string>{"Traffic news", "Deck 1", "Deck 4"}));
}

TEST_F(AutomaticMode, ASingleLoadedDeckIsAnnouncedAfterEveryWait) {
    change_automatic([](AutomaticSettings& s) { s.crossfade_enabled = false; });
    play_decks({4});
    enter_automatic();
    // 20 s is two 10 s waits. With one loaded deck the index never changes, yet its name is spoken
    // after each wait.
    clock->advance(20.0);
    EXPECT_EQ(mixer.active_deck_index.load(), 4);
    EXPECT_EQ(announcer.texts(), (std::vector<std::string>{"Deck 5", "Deck 5"}));
}

TEST_F(AutomaticMode, EnteringTheModeMovesAnEmptyActiveDeckToTheFirstLoadedOne) {
    struct Case {
        std::vector<int> loaded;
        int active;
        int expected;
        // These are the expected hook calls. When the move happens, the hook reports -1 as the
        // deck it came from, not the empty active deck.
        Changes hook;
    } cases[] = {
        {{2, 4}, 0, 2, {{-1, 2}}},
        {{2, 4}, 4, 4, {}},  // already on a loaded deck
        {{}, 7, 7, {}},      // nothing loaded: nothing to choose
    };
    for (const auto& c : cases) {
        // Leaving automatic mode and unloading every deck makes each case enter the mode again
        // from a clean deck set.
        mixer.set_mode(MODE_MIXER);
        for (int i = 0; i < mixer.num_decks; ++i)
            mixer.get_deck(i)->unload();
        for (int i : c.loaded)
            give_audio(i, constant(100, 0.1f));
        mixer.set_active_deck(c.active);
        clear_changes();
        enter_automatic();
        EXPECT_EQ(mixer.active_deck_index.load(), c.expected) << c.active;
        EXPECT_EQ(changes(), c.hook) << c.active;
    }
}

TEST_F(AutomaticMode, ACrossfadeOfLessThanOneFrameSwitchesAtOnce) {
    // 1e-6 s is 0.048 of a frame at 48 kHz. Zero, negative and NaN durations are expected to
    // behave the same way: an instant switch, no fade and one announcement.
    for (double seconds : {0.0, -2.0, 1e-6, std::nan("")}) {
        mixer.set_mode(MODE_MIXER);
        mixer.set_active_deck(0);
        change_automatic([&](AutomaticSettings& s) { s.crossfade_duration = seconds; });
        // Decks 0 and 1 are loaded and played again in each round, after the mode and active deck
        // have been put back.
        play_decks({0, 1});
        const auto spoken = announcer.texts().size();
        enter_automatic();
        clock->advance(10.0);
        EXPECT_FALSE(mixer.automatic_switcher().crossfade_active()) << seconds;
        EXPECT_EQ(mixer.active_deck_index.load(), 1) << seconds;
        EXPECT_EQ(announcer.texts().size(), spoken + 1) << "announced once: " << seconds;
        // 0.8 is the master volume this test leaves untouched (the fade test sets 1.0); the new
        // deck plays at 0.2, unclipped.
        EXPECT_NEAR(render()[0], 0.8f * 0.2f, 1e-6) << "the new deck plays: " << seconds;
    }
}

TEST_F(AutomaticMode, LevelRule) {
    change_automatic([](AutomaticSettings& s) {
        s.level_threshold_db = -30.0;
        s.level_hysteresis_db = 3.0;
    });
    // The cases pin the rule down. The active deck must be strictly below the threshold, so -30
    // counts as sounding. A playing candidate must be strictly above the threshold plus the
    // hysteresis, which is -27. Among the candidates the loudest wins, and the lowest index wins a
    // tie.
    struct Case {
        float active_db;
        std::vector<float> others_db;  // decks 1, 2, ...; playing
        std::optional<int> expected;
    } cases[] = {
        {-35.0f, {-25.0f}, 1},
        {-29.0f, {-25.0f}, std::nullopt},  // the active deck is not silent
        {-30.0f, {-25.0f}, std::nullopt},  // at the threshold counts as sounding
        {-35.0f, {-28.0f}, std::nullopt},  // not above -27
        {-35.0f, {-27.0f}, std::nullopt},
        {-35.0f, {-26.0f, -20.0f, -20.0f}, 2},  // the loudest, the first of equals
    };
    play_decks({0, 1, 2, 3});
    for (const auto& c : cases) {
        // Levels are written directly and check_level_switch is called directly, without the
        // clock, so each case tests only the decision.
        mixer.get_deck(0)->rms_level_db = c.active_db;
        for (int i = 1; i <= 3; ++i) {
            const auto k = static_cast<std::size_t>(i - 1);
            // Decks past the case's list sit at -60, so they never qualify.
            mixer.get_deck(i)->rms_level_db = k < c.others_db.size() ? c.others_db[k] : -60.0f;
        }
        EXPECT_EQ(mixer.automatic_switcher().check_level_switch(), c.expected) << c.active_db;
    }
    // A candidate that is paused does not count, nor does anything during a fade.
    mixer.get_deck(0)->rms_level_db = -35.0f;
    mixer.get_deck(1)->rms_level_db = -25.0f;
    mixer.get_deck(2)->rms_level_db = -60.0f;
    mixer.get_deck(3)->rms_level_db = -60.0f;
    mixer.get_deck(1)->pause();
    EXPECT_EQ(mixer.automatic_switcher().check_level_switch(), std::nullopt);
    mixer.get_deck(1)->play();
    // The return value is ignored; the check that follows only needs a fade to be running.
    mixer.automatic_switcher().start_crossfade(0, 3);
    EXPECT_EQ(mixer.automatic_switcher().check_level_switch(), std::nullopt);
}

TEST_F(AutomaticMode, ALevelSwitchIsHeldOffForTheHoldTime) {
    change_automatic([](AutomaticSettings& s) {
        // With fades off, a level switch changes the active deck at once.
        s.crossfade_enabled = false;
        s.level_switch_enabled = true;
    });
    play_decks({0, 1});
    enter_automatic();
    Deck& a = *mixer.get_deck(0);
    Deck& b = *mixer.get_deck(1);
    a.rms_level_db = -35.0f;
    b.rms_level_db = -25.0f;
    clock->advance(0.5);  // the first slice
    EXPECT_EQ(mixer.active_deck_index.load(), 1);
    EXPECT_EQ(announcer.texts(), std::vector<std::string>{"Deck 2"});
    // B falls silent and A is loud at once: held off for 3 s after the switch.
    b.rms_level_db = -40.0f;
    a.rms_level_db = -20.0f;
    // The first switch happened at 0.5 s. At 3.0 s, 2.5 s after it, the switch back is still held;
    // at 3.5 s, 3 s after it, the level switch back to deck 0 goes through.
    clock->advance(2.5);
    EXPECT_EQ(mixer.active_deck_index.load(), 1);
    clock->advance(0.5);
    EXPECT_EQ(mixer.active_deck_index.load(), 0);
    // A level switch restarted the 10-second wait: no timed switch came between.
    EXPECT_EQ(changes(), (Changes{{0, 1}, {1, 0}}));
}

TEST_F(AutomaticMode, ALevelSwitchWithFadesOnStartsAFade) {
    change_automatic([](AutomaticSettings& s) { s.level_switch_enabled = true; });
    play_decks({0, 1});
    enter_automatic();
    mixer.get_deck(0)->rms_level_db = -35.0f;
    mixer.get_deck(1)->rms_level_db = -25.0f;
    clock->advance(0.5);
    EXPECT_TRUE(mixer.automatic_switcher().crossfade_active());
    // With fades on, a level switch starts a fade instead, so the active index still names deck 0.
    EXPECT_EQ(mixer.active_deck_index.load(), 0);
}

TEST_F(AutomaticMode, AnIntroClipPlaysOverTheNewDeckMixedAndSoftClippedAndNoNameIsSpoken) {
    change_automatic([](AutomaticSettings& s) { s.crossfade_enabled = false; });
    play_decks({0});
    Deck& deck = give_audio(1, constant(100000, 0.5f));
    deck.play();
    deck.set_intro_file(intro_file(0.25f, 3000).string());
    mixer.intro_player().cache().wait_idle();  // decoded as soon as it was set
    enter_automatic();
    clock->advance(10.0);
    EXPECT_EQ(mixer.active_deck_index.load(), 1);
    EXPECT_TRUE(mixer.intro_player().playing());
    EXPECT_TRUE(announcer.texts().empty());
    // The clip counts as the announcement even though no text reached the announcer.
    EXPECT_EQ(mixer.automatic_switcher().announcements(), 1u);

    const float master = 0.8f;
    auto first = render();
    // Over the intro, both sources are summed and soft clipped: 0.5 + 0.25 = 0.75, passed through
    // tanh, then multiplied by the master volume of 0.8.
    EXPECT_NEAR(first[0], master * std::tanh(0.75f), 1e-6);
    EXPECT_NEAR(first[4095], master * std::tanh(0.75f), 1e-6);
    auto second = render();  // 952 frames of intro, then its end
    EXPECT_NEAR(second[2 * 951], master * std::tanh(0.75f), 1e-6);
    // 3000 - 2048 = 952 intro frames remain. Frame 952 of this block is past the clip, yet it
    // still goes through tanh; shaping stops only from the next block.
    EXPECT_NEAR(second[2 * 952], master * std::tanh(0.5f), 1e-6);
    EXPECT_FALSE(mixer.intro_player().playing());
    EXPECT_NEAR(render()[0], master * 0.5f, 1e-6);  // the deck alone, unshaped
}

TEST_F(AutomaticMode, AClipNotDecodedYetOrUndecodableGivesTheSpokenName) {
    change_automatic([](AutomaticSettings& s) { s.crossfade_enabled = false; });
    play_decks({0, 1, 2});
    // Deck 3's clip is no sound file.
    auto broken = (dir / "broken.wav").string();
    test::write_file(broken, "not audio");
    mixer.get_deck(2)->set_intro_file(broken);
    mixer.intro_player().cache().wait_idle();
    // Deck 2's clip is still being decoded when it is needed.
    std::promise<void> release;
    auto released = release.get_future().share();
    auto slow = intro_file(0.25f, 3000).string();
    // The replacement decoder blocks only on the slow clip's path until release is set, and
    // decodes every path through the engine.
    mixer.intro_player().cache().set_decoder([&, released](const std::string& path) {
        if (path == slow)
            released.wait();
        return engine.load_audio_file(path);
    });
    mixer.get_deck(1)->set_intro_file(slow);
    // The capture begins after the broken clip's decode has finished, yet the failure line is
    // expected once over the switches that follow.
    test::LogCapture log("mixer");

    enter_automatic();
    // The first step reaches deck 1 while its clip is still decoding, and the second reaches deck
    // 2, whose clip is broken. Both fall back to the spoken name.
    clock->advance(10.0);
    clock->advance(10.0);
    EXPECT_EQ(mixer.active_deck_index.load(), 2);
    EXPECT_EQ(announcer.texts(), (std::vector<std::string>{"Deck 2", "Deck 3"}));
    EXPECT_EQ(log.count_containing("Failed to load intro file for Deck 3: " + broken), 1);
    release.set_value();
    mixer.intro_player().cache().wait_idle();
    clock->advance(10.0);  // back to deck 1 (no clip), then deck 2's clip is ready
    clock->advance(10.0);
    // Four 10 s steps over decks 0, 1 and 2 land on deck 1 again, now with its clip ready, so the
    // clip plays and no fourth name is spoken.
    EXPECT_EQ(mixer.active_deck_index.load(), 1);
    EXPECT_TRUE(mixer.intro_player().playing());
    EXPECT_EQ(announcer.texts(), (std::vector<std::string>{"Deck 2", "Deck 3", "Deck 1"}));
}

TEST_F(AutomaticMode, SoloModeStartsTheClipOfADeckChosenByHand) {
    mixer.set_mode(MODE_SOLO);
    mixer.get_deck(3)->set_intro_file(intro_file(0.25f, 3000).string());
    mixer.intro_player().cache().wait_idle();
    // The second argument asks for the deck's clip, and the return value tells whether one
    // started.
    EXPECT_FALSE(mixer.set_active_deck(2, true));  // no clip
    EXPECT_TRUE(mixer.set_active_deck(3, true));
    // No deck audio is given in this test, so the clip plays alone: 0.8 * tanh(0.25).
    EXPECT_NEAR(render()[0], 0.8f * std::tanh(0.25f), 1e-6);  // over silence
    // In mixer mode the clip waits where it is.
    mixer.set_mode(MODE_MIXER);
    EXPECT_EQ(render()[0], 0.0f);
    mixer.set_mode(MODE_SOLO);
    auto block = render();
    // One 2048-frame block played before mixer mode, so 952 frames remain. The clip resumes where
    // it stopped rather than from its start.
    EXPECT_NEAR(block[2 * 951], 0.8f * std::tanh(0.25f), 1e-6);
    EXPECT_EQ(block[2 * 952], 0.0f);
}

TEST_F(AutomaticMode, AFadeInterruptedByAnotherModeGoesOnWhenAutomaticModeReturns) {
    play_decks({0, 1});
    enter_automatic();
    ASSERT_TRUE(mixer.automatic_switcher().start_crossfade(0, 1));
    render_blocks(20);
    mixer.set_mode(MODE_SOLO);
    render_blocks(50);
    EXPECT_TRUE(mixer.automatic_switcher().crossfade_active());
    enter_automatic();
    // Blocks rendered in solo mode do not advance the fade: 20 + 26 + 1 = 47 blocks in automatic
    // mode, the same as an uninterrupted fade.
    render_blocks(26);
    EXPECT_TRUE(mixer.automatic_switcher().crossfade_active());
    render_blocks(1);
    EXPECT_FALSE(mixer.automatic_switcher().crossfade_active());
    EXPECT_EQ(mixer.active_deck_index.load(), 1);
}

}  // namespace
}  // namespace tarvio
