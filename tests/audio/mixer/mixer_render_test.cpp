// The mixer's render path, driven offline: gains and mixing per mode, the
// end of files and loops, meters, taps, live decks, the status warnings and
// a seek racing the render thread.
#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "audio/fake_source.h"
#include "audio/mixer_fixture.h"
#include "audio/realtime/realtime_log.h"
#include "config/defaults.h"
#include "support/log_capture.h"

namespace tarvio {
namespace {

using test::MixerFixture;

class MixerRender : public MixerFixture {};

TEST_F(MixerRender, StartsTheMasterOutputAndRendersSilenceWhileNothingPlays) {
    EXPECT_TRUE(engine.is_running());
    EXPECT_EQ(engine.starts, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(render(), std::vector<float>(4096, 0.0f));
    // Both taps get one silent block per callback.
    ASSERT_EQ(recorder->blocks().size(), 3u);
    ASSERT_EQ(streamer->blocks().size(), 3u);
    EXPECT_EQ(recorder->blocks()[2], std::vector<float>(4096, 0.0f));
}

TEST_F(MixerRender, GainsAndMixingPerMode) {
    struct Case {
        std::string_view mode;
        std::vector<float> levels;  // one playing deck per level
        double master;
        float expected;
    } cases[] = {
        {MODE_MIXER, {1.0f}, 0.8, static_cast<float>(std::tanh(1.0) * 0.8)},  // about 0.61
        {MODE_SOLO, {1.0f}, 0.8, 0.8f},  // a lone deck in solo mode is not shaped
        {MODE_MIXER, {0.8f, 0.8f}, 1.0, static_cast<float>(std::tanh(1.6))},
        {MODE_SOLO, {0.5f, 0.9f}, 1.0, 0.5f},  // only the active deck (index 0)
        {MODE_MIXER, {0.5f, -0.5f}, 1.0, 0.0f},
        {"karaoke", {1.0f}, 1.0, 0.0f},  // an unknown mode renders silence
    };
    for (const auto& c : cases) {
        mixer.set_mode(c.mode);
        mixer.set_master_volume(c.master);
        for (std::size_t i = 0; i < c.levels.size(); ++i) {
            give_audio(static_cast<int>(i), constant(10000, c.levels[i])).play();
        }
        auto out = render();
        EXPECT_NEAR(out[0], c.expected, 1e-6) << c.mode;
        EXPECT_NEAR(out[4095], c.expected, 1e-6) << c.mode;
        EXPECT_NEAR(recorder->blocks().back()[100], c.expected, 1e-6) << c.mode;
        mixer.stop_all();
    }
}

TEST_F(MixerRender, DeckVolumeBalanceAndMuteComeBeforeTheMix) {
    mixer.set_master_volume(1.0);
    Deck& deck = give_audio(0, constant(10000, 0.5f));
    deck.set_volume(0.8);
    deck.set_balance(0.5);
    deck.play();
    auto out = render();
    EXPECT_NEAR(out[0], std::tanh(0.5 * 0.4), 1e-6);
    EXPECT_NEAR(out[1], std::tanh(0.5 * 0.8), 1e-6);
    deck.set_mute(true);
    out = render();
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
}

TEST_F(MixerRender, EndOfFileAtOneHundredThousandFrames) {
    mixer.set_mode(MODE_SOLO);
    mixer.set_master_volume(1.0);
    auto samples = test::counter(100000);
    Deck& deck = give_audio(0, samples);
    int ended = 0;
    deck.on_playback_end = [&](int id) { ended += id; };
    deck.play();
    std::vector<float> out;
    for (int block = 1; block <= 49; ++block)
        out = render();
    // Block 49 holds the last 1696 frames, then 352 frames of zeros.
    EXPECT_EQ(test::counter_frame(out[0]), 48 * 2048);
    EXPECT_EQ(test::counter_frame(out[2 * 1695]), 99999);
    EXPECT_EQ(out[2 * 1696], 0.0f);
    EXPECT_EQ(out[4095], 0.0f);
    EXPECT_EQ(deck.position.frames(), 100000);
    EXPECT_EQ(deck.state(), Deck::State::playing);
    // The 50th callback stops the deck.
    out = render();
    mixer.deck_events().wait_delivered();  // the hook runs on the notifier's thread
    EXPECT_EQ(out, std::vector<float>(4096, 0.0f));
    EXPECT_EQ(deck.state(), Deck::State::loaded);
    EXPECT_FALSE(deck.is_playing.load());
    EXPECT_EQ(deck.position.frames(), 0);
    EXPECT_EQ(ended, 1);
}

TEST_F(MixerRender, LoopingFileWrapsToItsStart) {
    mixer.set_mode(MODE_SOLO);
    mixer.set_master_volume(1.0);
    Deck& deck = give_audio(0, test::counter(100000));
    deck.set_loop(true);
    deck.play();
    std::vector<float> out;
    for (int block = 1; block <= 49; ++block)
        out = render();
    EXPECT_EQ(test::counter_frame(out[2 * 1695]), 99999);
    EXPECT_EQ(test::counter_frame(out[2 * 1696]), 0);
    EXPECT_EQ(test::counter_frame(out[2 * 2047]), 351);
    EXPECT_EQ(deck.position.frames(), 352);
    EXPECT_EQ(deck.state(), Deck::State::playing);
}

TEST_F(MixerRender, ALoopShorterThanABlockRepeatsToFillIt) {
    mixer.set_mode(MODE_SOLO);
    mixer.set_master_volume(1.0);
    Deck& deck = give_audio(0, test::counter(1000));
    deck.set_loop(true);
    deck.play();
    deck.seek_samples(990);
    auto out = render();
    EXPECT_EQ(test::counter_frame(out[0]), 990);
    EXPECT_EQ(test::counter_frame(out[2 * 9]), 999);
    EXPECT_EQ(test::counter_frame(out[2 * 10]), 0);
    EXPECT_EQ(test::counter_frame(out[2 * 1010]), 0);
    EXPECT_EQ(test::counter_frame(out[2 * 2047]), (990 + 2047) % 1000);
    EXPECT_EQ(deck.position.frames(), (990 + 2048) % 1000);
}

TEST_F(MixerRender, ADeckStartedBeforeItsAudioIsDecodedWaitsInSilence) {
    mixer.set_master_volume(1.0);
    Deck& deck = *mixer.get_deck(2);
    ASSERT_TRUE(deck.load_file(file.string()));
    deck.play();
    EXPECT_EQ(render(), std::vector<float>(4096, 0.0f));
    EXPECT_EQ(deck.position.frames(), 0);
    EXPECT_TRUE(deck.is_playing.load());
    auto audio = std::make_shared<DecodedAudio>();
    auto samples = test::counter(5000);
    audio->samples.assign(samples.begin(), samples.end());
    audio->sample_rate = 48000;
    mixer.install_deck_audio(deck.deck_id, audio);
    auto out = render();
    EXPECT_NEAR(out[0], std::tanh(test::counter(1)[0]), 1e-9);  // frame 0, from the start
    EXPECT_EQ(deck.position.frames(), 2048);
}

TEST_F(MixerRender, MetersFollowThePostFaderLevel) {
    mixer.set_mode(MODE_SOLO);
    Deck& deck = give_audio(0, constant(100000, 0.5f));
    deck.set_volume(0.5);
    deck.play();
    render();
    // rms of the block is 0.25; the level moves 0.3 of the way from 0.
    EXPECT_NEAR(deck.rms_level.load(), 0.075, 1e-6);
    EXPECT_NEAR(deck.rms_level_db.load(), 20 * std::log10(0.075), 1e-4);
    render();
    EXPECT_NEAR(deck.rms_level.load(), 0.3 * 0.25 + 0.7 * 0.075, 1e-6);
    // In solo mode a deck that is not playing decays by 0.8 per block.
    mixer.set_active_deck(1);
    deck.pause();
    float before = deck.rms_level.load();
    render();
    EXPECT_NEAR(deck.rms_level.load(), before * 0.8, 1e-7);
    for (int i = 0; i < 200; ++i)
        render();
    EXPECT_EQ(deck.rms_level_db.load(), -60.0f);
}

// A float file with absurd but finite values (their squares overflow) reads
// as the loudest level, and the meter comes down again after it.
TEST_F(MixerRender, AnOverflowingBlockDoesNotStickTheMeterAtInfinity) {
    mixer.set_mode(MODE_SOLO);
    auto samples = constant(100000, 0.0f);
    for (std::size_t i = 0; i < 64; ++i)
        samples[i] = (i % 2 == 0) ? 3e19f : -3e19f;
    Deck& deck = give_audio(0, std::move(samples));
    deck.play();
    render();
    EXPECT_TRUE(std::isfinite(deck.rms_level.load()));
    EXPECT_GT(deck.rms_level_db.load(), 0.0f);
    for (int i = 0; i < 400; ++i)
        render();
    EXPECT_EQ(deck.rms_level_db.load(), -60.0f) << "silence after it brings the meter down";
}

TEST_F(MixerRender, SoloModeLeavesOtherDecksWaitingUnlessRecorded) {
    mixer.set_mode(MODE_SOLO);
    Deck& active = give_audio(0, constant(100000, 0.1f));
    Deck& other = give_audio(2, constant(100000, 0.2f));
    active.play();
    other.play();
    render();
    EXPECT_EQ(active.position.frames(), 2048);
    EXPECT_EQ(other.position.frames(), 0);
    auto tap = std::make_shared<test::KeepingTap>();
    mixer.deck_recorders().set_tap(other.deck_id, tap);
    auto out = render();
    EXPECT_EQ(other.position.frames(), 2048);
    EXPECT_NEAR(out[0], 0.1f * 0.8f, 1e-6);  // only the active deck is heard
    ASSERT_EQ(tap->blocks().size(), 1u);
    EXPECT_EQ(tap->blocks()[0][0], 0.2f);  // post-fader, before the master volume
    mixer.deck_recorders().set_tap(other.deck_id, nullptr);
    render();
    EXPECT_EQ(other.position.frames(), 2048);
    mixer.cleanup();
    EXPECT_EQ(tap->shutdowns, 0);  // already removed
}

TEST_F(MixerRender, LiveDecksReadTheirSource) {
    mixer.set_master_volume(1.0);
    test::FakeSources sources;
    Deck& deck = *mixer.get_deck(0);
    deck.sources = sources.factories();
    ASSERT_TRUE(deck.load_file("http://radio.example/live"));
    EXPECT_TRUE(mixer.ensure_deck_loaded(deck));
    EXPECT_EQ(mixer.get_deck_duration_seconds(deck), 0.0);
    deck.set_volume(0.5);
    deck.play();
    auto out = render();
    EXPECT_NEAR(out[0], std::tanh(0.25), 1e-6);
    (*sources.last)->has_audio = false;  // nothing arrived: silence, level decays
    float level = deck.rms_level.load();
    out = render();
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_NEAR(deck.rms_level.load(), level * 0.8f, 1e-7);
}

TEST_F(MixerRender, StatusFlagsGiveAtMostOneWarningASecond) {
    test::LogCapture log("mixer");
    for (int i = 0; i < 5; ++i)
        render(0, paOutputUnderflow);
    RealtimeLog::instance().flush();
    EXPECT_EQ(log.texts("WARNING"),
              (std::vector<std::string>{"Audio callback status: output underflow"}));
}

TEST_F(MixerRender, LargerRequestsAreServedInBlockSizedPieces) {
    mixer.set_mode(MODE_SOLO);
    mixer.set_master_volume(1.0);
    Deck& deck = give_audio(0, test::counter(10000));
    deck.play();
    auto out = render(5000);
    for (int frame : {0, 2047, 2048, 4999})
        EXPECT_EQ(test::counter_frame(out[2 * frame]), frame);
    EXPECT_EQ(deck.position.frames(), 5000);
}

TEST_F(MixerRender, ASeekIsNeverOverwrittenByABlockInFlight) {
    // The render thread runs flat out while this thread seeks. After every
    // seek to x the position must be x plus whole blocks, never a value the
    // render thread computed from the position before the seek.
    mixer.set_mode(MODE_SOLO);
    Deck& deck = give_audio(0, constant(1 << 22, 0.1f));
    deck.set_loop(false);
    deck.play();
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread render_thread([&] {
        std::vector<float> out(256 * 2);
        while (!stop.load()) {
            mixer._audio_callback(out.data(), 256, nullptr, 0);
            blocks.fetch_add(1);
        }
    });
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        const auto target = static_cast<std::int64_t>(random() % 1000000);
        deck.seek_samples(target);
        // Let the block in flight finish, and one more start after the seek.
        const long after = blocks.load() + 2;
        while (blocks.load() < after)
            std::this_thread::yield();
        const std::int64_t seen = deck.position.frames();
        if (!deck.is_playing.load()) {  // ran to the end of the file meanwhile
            deck.play();
            continue;
        }
        ASSERT_GE(seen, target);
        ASSERT_EQ((seen - target) % 256, 0) << "seek overwritten at " << i;
    }
    stop = true;
    render_thread.join();
}

TEST_F(MixerRender, CleanupStopsOutputAndTapsAndEmptiesTheCache) {
    give_audio(0, constant(100, 0.1f));
    auto deck_tap = std::make_shared<test::KeepingTap>();
    mixer.deck_recorders().set_tap(1, deck_tap);
    mixer.cleanup();
    EXPECT_FALSE(engine.is_running());
    EXPECT_EQ(streamer->shutdowns, 1);
    EXPECT_EQ(recorder->shutdowns, 0);  // the master recorder belongs to its owner
    EXPECT_EQ(deck_tap->shutdowns, 1);
    EXPECT_EQ(mixer.loaded_audio_cache().size(), 0u);
}

}  // namespace
}  // namespace tarvio
