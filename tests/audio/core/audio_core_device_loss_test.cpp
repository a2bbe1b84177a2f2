// The show goes on when the sound server dies, on real devices (the JACK
// test kit): three decks play a tone into the master output on tarvio_out1
// while the master recorder records; the server is killed for several
// seconds and comes back without the main device (its file cannot be made,
// as if the card were unplugged). The recording goes on through the loss,
// short only by the time the loss took to notice; the tone continues on the
// backup device tarvio_out2; and the shutdown ends although the server is
// gone again by then.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "audio/core/audio_core.h"
#include "audio/decks/deck.h"
#include "audio/decoding/decoded_audio.h"
#include "audio/engine/audio_engine.h"
#include "audio/mixer/mixer.h"
#include "audio/realtime/monotonic_seconds.h"
#include "audio/recording/recorder.h"
#include "config/config_manager.h"
#include "support/jack_kit.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace tarvio::test {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = JackKit::kSampleRate;

std::vector<float> recorded_samples(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return {};
    std::vector<float> samples(static_cast<std::size_t>(info.frames) * info.channels);
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

std::size_t loud_samples(const JackKit& kit, const std::string& device) {
    std::size_t loud = 0;
    for (float v : kit.read_output(device))
        loud += std::fabs(v) > 0.25f ? 1 : 0;
    return loud;
}

TEST(AudioCoreDeviceLoss, RecordingAndPlayingGoOnThroughALostSoundServer) {
    JackKit kit;
    std::string error;
    ASSERT_TRUE(kit.start(&error)) << error;
    TempDir dir("tarvio-device-loss");
    const auto folder =
        std::filesystem::path(std::getenv("HOME")) / ".config" / "tarvio-audio-player";
    std::filesystem::create_directories(folder);
    write_file(folder / "config.ini",
               "[Audio]\noutput_device = tarvio_out1\nbackup_output_device = tarvio_out2\n"
               "sample_rate = 48000\nbuffer_size = 2048\n\n[General]\ndeck_count = 3\n\n"
               "[Recorder]\nformat = wav\npre_roll_seconds = 0\n");
    std::mutex mutex;
    std::vector<OutputNotice> notices;
    auto notice_count = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return notices.size();
    };

    auto core = std::make_unique<AudioCore>(ConfigManager());
    ASSERT_FALSE(core->output_fallback());
    core->engine().set_output_notice_handler([&](const OutputNotice& notice) {
        std::lock_guard<std::mutex> lock(mutex);
        notices.push_back(notice);
    });
    // Three decks loop one period of a 1 kHz tone (48 frames at 48 kHz).
    auto audio = std::make_shared<DecodedAudio>();
    for (int i = 0; i < 100 * 48; ++i) {
        const float v = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * (i % 48) / 48.0));
        audio->samples.insert(audio->samples.end(), {v, v});
    }
    audio->sample_rate = kRate;
    const auto track = dir / "track.wav";
    write_file(track, "");
    for (int index = 0; index < 3; ++index) {
        Deck& deck = *core->mixer().get_deck(index);
        ASSERT_TRUE(deck.load_file(track.string()));
        core->mixer().install_deck_audio(deck.deck_id, audio);
        deck.set_loop(true);
        deck.play();
    }
    const auto recording = dir / "show.wav";
    ASSERT_TRUE(core->recorder().start_recording(recording.string()));
    const double started = monotonic_seconds();
    ASSERT_TRUE(wait_until([&] { return loud_samples(kit, "tarvio_out1") > kRate; }, 20s));

    kit.kill_server();
    ASSERT_TRUE(wait_until([&] { return notice_count() >= 1; }, 20s));
    setenv("TARVIO_OUT1_FILE", (dir / "unplugged" / "out1.raw").c_str(), 1);
    std::this_thread::sleep_for(5s);  // far longer than a loss takes to notice
    ASSERT_TRUE(kit.restart_server(&error)) << error;
    ASSERT_TRUE(wait_until([&] { return notice_count() >= 2; }, 30s));
    ASSERT_TRUE(wait_until([&] { return loud_samples(kit, "tarvio_out2") > kRate; }, 20s));
    ASSERT_TRUE(core->recorder().stop_recording());
    const double recorded_for = monotonic_seconds() - started;
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(notices[0].kind, OutputNotice::Kind::lost);
        EXPECT_EQ(notices[0].device, "tarvio_out1");
        EXPECT_EQ(notices[1].kind, OutputNotice::Kind::now_on);
        EXPECT_EQ(notices[1].device, "tarvio_out2");
        EXPECT_FALSE(notices[1].on_main);
    }

    // The recording lacks at most about the time the loss took to notice
    // (a stand-in that never came would lose the whole five seconds), and
    // the tone runs through it without a silent stretch.
    const auto samples = recorded_samples(recording);
    const double seconds = static_cast<double>(samples.size()) / 2.0 / kRate;
    EXPECT_LT(recorded_for - seconds, 3.0) << "recorded " << seconds << " s of " << recorded_for;
    std::size_t silent_windows = 0;
    for (std::size_t start = 0; start + 960 <= samples.size(); start += 960) {
        double energy = 0.0;
        for (std::size_t i = start; i < start + 960; ++i)
            energy += samples[i] * samples[i];
        silent_windows += std::sqrt(energy / 960.0) < 0.1 ? 1 : 0;
    }
    EXPECT_EQ(silent_windows, 0u);

    // The server dies again; the end of the program does not wait for it.
    kit.kill_server();
    core->shutdown();
    EXPECT_FALSE(core->engine().is_running());
    core.reset();
}

}  // namespace
}  // namespace tarvio::test
