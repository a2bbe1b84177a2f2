// Modes, the active deck, stepping between decks and the global transport.
#include <sndfile.h>

#include <cmath>

#include "audio/mixer_fixture.h"
#include "config/defaults.h"
#include "config/record_values.h"

namespace tarvio {
namespace {

class MixerTransport : public test::MixerFixture {
  protected:
    MixerTransport() {
        mixer.on_mode_change = [this](Mixer::Mode from, Mixer::Mode to) {
            mode_changes.emplace_back(from, to);
        };
        mixer.on_active_deck_change = [this](int from, int to) {
            deck_changes.emplace_back(from, to);
        };
    }
    void load(std::initializer_list<int> indices) {
        for (int i : indices)
            ASSERT_TRUE(mixer.get_deck(i)->load_file(file.string()));
    }

    std::vector<std::pair<Mixer::Mode, Mixer::Mode>> mode_changes;
    std::vector<std::pair<int, int>> deck_changes;
};

// Setting the mode the mixer already has fires no hook, and switching among these modes never
// stops or restarts the master output. An unknown name becomes Mode::unknown, while to_dict keeps
// the text it was given.
TEST_F(MixerTransport, SetModeCallsTheHookOnlyOnAChange) {
    EXPECT_EQ(mixer.mode(), Mixer::Mode::mixer);
    mixer.set_mode(MODE_MIXER);
    EXPECT_TRUE(mode_changes.empty());
    EXPECT_EQ(engine.starts, 1);
    mixer.set_mode(MODE_SOLO);
    mixer.set_mode(MODE_AUTOMATIC);
    mixer.set_mode("karaoke");  // stored as it is
    EXPECT_EQ(mixer.mode(), Mixer::Mode::unknown);
    EXPECT_EQ(record_text(mixer.to_dict(), "mode"), "karaoke");
    using Mode = Mixer::Mode;
    EXPECT_EQ(mode_changes, (std::vector<std::pair<Mode, Mode>>{{Mode::mixer, Mode::solo},
                                                                {Mode::solo, Mode::automatic},
                                                                {Mode::automatic, Mode::unknown}}));
    EXPECT_EQ(engine.starts, 1);  // the master output kept running throughout
    EXPECT_EQ(engine.stops, 0);
}

// With no physical outputs, multiroom reports one routing error and keeps the master output
// rendering. One deck at 0.5 under the default master volume gives tanh(0.5) * 0.8, about 0.37,
// and both taps still receive the block.
TEST_F(MixerTransport, MultiroomWithoutPhysicalOutputsKeepsTheVirtualMasterBus) {
    std::vector<std::string> warnings;
    mixer.on_routing_error = [&](const std::string& text) { warnings.push_back(text); };
    give_audio(0, constant(10000, 0.5f)).play();
    mixer.set_mode(MODE_MULTIROOM);
    EXPECT_TRUE(engine.is_running());
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Multiroom mode is running without physical outputs; only the "
                            "virtual master bus remains available."}));
    auto out = render();
    EXPECT_NEAR(out[0], std::tanh(0.5f) * 0.8f, 1e-6);  // recorder and streamer still fed
    EXPECT_EQ(recorder->blocks().size(), 1u);
    EXPECT_EQ(streamer->blocks().size(), 1u);
}

// Index 0 is already active, so it is rejected just like -1 and 10. Valid indices run from 0 to 9,
// and get_deck_by_id(10) returning deck 9 shows that ids sit one above indices.
TEST_F(MixerTransport, SetActiveDeckRejectsOutOfRangeAndUnchangedIndices) {
    EXPECT_FALSE(mixer.set_active_deck(0));
    EXPECT_FALSE(mixer.set_active_deck(-1));
    EXPECT_FALSE(mixer.set_active_deck(10));
    EXPECT_TRUE(deck_changes.empty());
    // The switch to 4 still happens and fires the hook. The false result only reports that no
    // intro clip was started.
    EXPECT_FALSE(mixer.set_active_deck(4, true));  // no intro clip to start
    EXPECT_EQ(mixer.active_deck_index.load(), 4);
    EXPECT_EQ(deck_changes, (std::vector<std::pair<int, int>>{{0, 4}}));
    EXPECT_EQ(mixer.get_deck(10), nullptr);
    EXPECT_EQ(mixer.get_deck_by_id(10), mixer.get_deck(9));
}

// Outside automatic mode, stepping cycles through all ten decks whether or not they are loaded,
// wrapping from 9 to 0 and from 0 to 9.
TEST_F(MixerTransport, OtherModesStepThroughEveryDeckWrapping) {
    mixer.set_active_deck(9);
    mixer.next_deck();
    EXPECT_EQ(mixer.active_deck_index.load(), 0);
    mixer.previous_deck();
    EXPECT_EQ(mixer.active_deck_index.load(), 9);
    mixer.set_mode(MODE_SOLO);
    // Deck 9 stays active because the step waits for the crossfade it started. Crossfading is
    // therefore not limited to automatic mode.
    mixer.previous_deck(true);  // a crossfade wanted outside automatic mode still fades
    EXPECT_TRUE(mixer.automatic_switcher().crossfade_active());
    EXPECT_EQ(mixer.active_deck_index.load(), 9);
}

// Automatic mode steps only among loaded decks, here 1, 4 and 7, wrapping from 7 to 1 and from 1
// to 7.
TEST_F(MixerTransport, AutomaticModeStepsThroughLoadedDecks) {
    load({1, 4, 7});
    EXPECT_EQ(mixer._get_loaded_deck_indices(), (std::vector<int>{1, 4, 7}));
    mixer.set_mode(MODE_AUTOMATIC);  // makes deck 1, the first loaded one, active
    mixer.set_active_deck(5);
    deck_changes.clear();
    // Next targets 1; with crossfades on the fade starts and 5 stays active.
    EXPECT_FALSE(mixer.next_deck());
    EXPECT_TRUE(mixer.automatic_switcher().crossfade_active());
    EXPECT_EQ(mixer.active_deck_index.load(), 5);
    EXPECT_TRUE(deck_changes.empty());
    // While it runs, a further switch takes effect at once.
    mixer.previous_deck();
    EXPECT_EQ(mixer.active_deck_index.load(), 7);
    mixer.next_deck(false);
    EXPECT_EQ(mixer.active_deck_index.load(), 1);
    mixer.previous_deck(false);
    EXPECT_EQ(mixer.active_deck_index.load(), 7);
    mixer.next_deck(false);
    EXPECT_EQ(mixer.active_deck_index.load(), 1);
    EXPECT_EQ(deck_changes, (std::vector<std::pair<int, int>>{{5, 7}, {7, 1}, {1, 7}, {7, 1}}));
}

// Deck 3 is the only source, because an intro file alone does not count. With one source, both
// steps return false, the index is unchanged and no crossfade starts.
TEST_F(MixerTransport, AutomaticModeNeedsTwoLoadedDecksToStep) {
    load({3});
    mixer.get_deck(6)->set_intro_file("intro.wav");  // an intro alone is not a source
    mixer.set_mode(MODE_AUTOMATIC);
    int before = mixer.active_deck_index.load();
    EXPECT_FALSE(mixer.next_deck());
    EXPECT_FALSE(mixer.previous_deck());
    EXPECT_EQ(mixer.active_deck_index.load(), before);
    EXPECT_FALSE(mixer.automatic_switcher().crossfade_active());
}

// play_all starts deck 0, which has decoded audio, and deck 3, which has a file but no usable
// audio. Deck 1 has no source and stays stopped. stop_all returns paused decks to the loaded
// state.
TEST_F(MixerTransport, PlayAllPreparesAndStartsEveryDeckWithASource) {
    Deck& decoded = give_audio(0, constant(10000, 0.1f));
    Deck& undecodable = *mixer.get_deck(3);
    ASSERT_TRUE(undecodable.load_file(file.string()));  // "x" is not audio
    mixer.play_all();
    EXPECT_TRUE(decoded.is_playing.load());
    EXPECT_TRUE(undecodable.is_playing.load());  // plays, and renders silence
    EXPECT_FALSE(mixer.get_deck(1)->is_playing.load());
    EXPECT_TRUE(mixer.is_any_playing());
    mixer.pause_all();
    EXPECT_FALSE(mixer.is_any_playing());
    EXPECT_EQ(decoded.state(), Deck::State::paused);
    mixer.stop_all();
    EXPECT_EQ(decoded.state(), Deck::State::loaded);
}

// When nothing plays, the toggle starts every deck with a source. The paused deck resumes at 4096,
// which is two renders of 2048 frames, and the stopped deck starts at 0.
TEST_F(MixerTransport, TogglePlayPauseAllResumesPausedDecksWhereTheyWere) {
    Deck& paused = give_audio(0, constant(100000, 0.1f));
    Deck& stopped = give_audio(1, constant(100000, 0.1f));
    paused.play();
    render();
    render();
    paused.pause();
    EXPECT_FALSE(mixer.is_any_playing());
    mixer.toggle_play_pause_all();
    EXPECT_TRUE(paused.is_playing.load());
    EXPECT_TRUE(stopped.is_playing.load());
    EXPECT_EQ(paused.position.frames(), 4096);
    EXPECT_EQ(stopped.position.frames(), 0);
    mixer.toggle_play_pause_all();
    EXPECT_FALSE(mixer.is_any_playing());
}

// Values above 1 clamp to 1.0 and values below 0 clamp to 0.0.
TEST_F(MixerTransport, MasterVolumeIsClamped) {
    mixer.set_master_volume(1.5);
    EXPECT_EQ(mixer.master_volume.load(), 1.0);
    mixer.set_master_volume(-0.2);
    EXPECT_EQ(mixer.master_volume.load(), 0.0);
}

// 4800 frames at 48000 Hz gives 0.1 seconds. A second ensure_deck_loaded call succeeds from the
// cache.
TEST_F(MixerTransport, EnsureDeckLoadedDecodesOnceAndReportsMissingSources) {
    auto wav = dir / "tone.wav";
    test::write_sound_file(wav, test::sine(4800, 440, 48000), 2, 48000,
                           SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    Deck& deck = *mixer.get_deck(0);
    EXPECT_FALSE(mixer.ensure_deck_loaded(deck));  // nothing loaded
    ASSERT_TRUE(deck.load_file(wav.string()));
    EXPECT_TRUE(mixer.ensure_deck_loaded(deck));
    EXPECT_EQ(deck.get_duration_samples(), 4800);
    EXPECT_DOUBLE_EQ(mixer.get_deck_duration_seconds(deck), 0.1);
    EXPECT_TRUE(mixer.ensure_deck_loaded(deck));  // cached
    mixer.clear_deck_cache(deck.deck_id);
    EXPECT_EQ(mixer.loaded_audio_cache().size(), 0u);
    // Emptying the cache does not lose the duration, because it is still read from the deck's own
    // record.
    EXPECT_DOUBLE_EQ(mixer.get_deck_duration_seconds(deck), 0.1);  // the deck's own
}

}  // namespace
}  // namespace tarvio
