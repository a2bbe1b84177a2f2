// Multiroom routing on real PortAudio output devices: the ALSA devices of a
// private JACK server (tests/support/jack_kit.h), one per room, each writing
// what it plays into a file. The tests read the files back to see which
// deck's audio reached which device. Every deck plays a constant stereo
// level, so a device's file holds silence (priming, gaps when the loaded
// machine falls behind) and exactly the one mix expected for it; timing is
// never asserted.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "audio/audio_fixtures.h"
#include "audio/mixer/mixer.h"
#include "audio/mixer_fixture.h"
#include "audio/recording/recorder.h"
#include "config/defaults.h"
#include "support/jack_kit.h"
#include "support/output_notice_log.h"
#include "support/wait_until.h"

namespace tarvio {
namespace {

test::JackKit* kit = nullptr;

class JackEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        kit = new test::JackKit();
        std::string error;
        ASSERT_TRUE(kit->start(&error)) << error;
    }
    void TearDown() override {
        delete kit;
        kit = nullptr;
    }
};

const auto* const environment = testing::AddGlobalTestEnvironment(new JackEnvironment);

/// An engine on which chosen devices cannot be opened.
class BreakableEngine : public AudioEngine {
  public:
    using AudioEngine::AudioEngine;
    std::unique_ptr<OutputDeviceWorker> create_output_worker(const DeviceChoice& device) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (device.is_index() && broken_.count(device.index()) > 0)
                return std::make_unique<OutputDeviceWorker>(nullptr, device, sample_rate,
                                                            buffer_size);
        }
        return AudioEngine::create_output_worker(device);
    }
    void break_device(int index) {
        std::lock_guard<std::mutex> lock(mutex_);
        broken_.insert(index);
    }
    /// The master output's starts fail as they do with no sound device.
    void start_stream(RenderFunction render, bool retry_with_default = true) override {
        if (master_broken.load())
            throw AudioStreamError("No default output device");
        AudioEngine::start_stream(std::move(render), retry_with_default);
    }
    std::atomic<bool> master_broken{false};

  private:
    std::mutex mutex_;
    std::set<int> broken_;
};

using Frame = std::pair<float, float>;

Frame mixed(std::initializer_list<Frame> decks) {
    float left = 0.0f;
    float right = 0.0f;
    for (const auto& [l, r] : decks) {
        left += l;
        right += r;
    }
    return {std::tanh(left), std::tanh(right)};
}

/// The distinct non-silent frames a device played, with their counts.
std::map<Frame, std::size_t> played(const std::string& device) {
    auto samples = kit->read_output(device);
    const std::size_t frames = samples.size() / 2;
    std::map<Frame, std::size_t> counts;
    // The last frames may still be half written.
    for (std::size_t i = 0; i + 2 < frames; ++i) {
        Frame f{samples[2 * i], samples[2 * i + 1]};
        if (f.first != 0.0f || f.second != 0.0f)
            ++counts[f];
    }
    return counts;
}

std::size_t count_of(const std::map<Frame, std::size_t>& counts, Frame expected) {
    std::size_t n = 0;
    for (const auto& [frame, count] : counts)
        if (std::fabs(frame.first - expected.first) < 1e-6f &&
            std::fabs(frame.second - expected.second) < 1e-6f)
            n += count;
    return n;
}

bool eventually(const std::function<bool()>& condition) {
    return test::wait_until(condition, std::chrono::seconds(30));
}

constexpr std::size_t kEnoughFrames = 10 * 2048;

class Multiroom : public testing::Test {
  protected:
    /// A mixer whose master device is `master` (absent: the default); its
    /// recorder a KeepingTap, or with `real_recorder` a Recorder of 32-bit
    /// WAV files (`master_recorder`).
    void make_mixer(const Value& master, bool real_recorder = false) {
        // Files of earlier tests go; each stream a test opens starts its own.
        for (const auto& device : test::JackKit::devices())
            if (device.file_variable != nullptr)
                std::filesystem::remove(kit->output_file(device.name));
        engine = std::make_unique<BreakableEngine>(2048, 48000, master);
        recorder = std::make_shared<test::KeepingTap>();
        std::shared_ptr<AudioTap> tap = recorder;
        if (real_recorder) {
            master_recorder = std::make_shared<Recorder>(48000, 2, 32, "wav");
            tap = master_recorder;
        }
        mixer = std::make_unique<Mixer>(*engine, 4, tap, nullptr);
        mixer->on_routing_error = [this](const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex_);
            warnings_.push_back(text);
        };
        std::ofstream(file) << "x";
    }
    void TearDown() override {
        if (mixer)
            mixer->cleanup();
    }

    /// The PortAudio index of a kit device.
    int index_of(const std::string& name) { return test::device_index(*engine, name); }

    /// Deck `index` plays a looping constant frame, on `device` (a kit
    /// device name; empty: none of its own).
    Deck& play(int index, Frame level, const std::string& device = "") {
        return play_samples(index, {level.first, level.second}, device);
    }

    /// Deck `index` plays `pattern` (interleaved stereo) over and over.
    Deck& play_samples(int index, const std::vector<float>& pattern,
                       const std::string& device = "") {
        Deck& deck = *mixer->get_deck(index);
        EXPECT_TRUE(deck.load_file(file.string()));
        auto audio = std::make_shared<DecodedAudio>();
        while (audio->samples.size() < 8192)
            audio->samples.insert(audio->samples.end(), pattern.begin(), pattern.end());
        audio->sample_rate = 48000;
        mixer->install_deck_audio(deck.deck_id, audio);
        if (!device.empty()) {
            EXPECT_TRUE(mixer->set_deck_output_device(deck.deck_id, index_of(device), device));
        }
        deck.set_loop(true);
        deck.play();
        return deck;
    }

    std::vector<std::string> warnings() {
        std::lock_guard<std::mutex> lock(mutex_);
        return warnings_;
    }
    int warnings_containing(const std::string& text) {
        int n = 0;
        for (const auto& w : warnings())
            n += w.find(text) != std::string::npos;
        return n;
    }

    test::TempDir dir{"tarvio-multiroom"};
    std::filesystem::path file = dir / "track.wav";
    std::unique_ptr<BreakableEngine> engine;
    std::shared_ptr<test::KeepingTap> recorder;
    std::shared_ptr<Recorder> master_recorder;
    std::unique_ptr<Mixer> mixer;

  private:
    std::mutex mutex_;
    std::vector<std::string> warnings_;
};

/// The frames of a float-readable sound file.
std::vector<Frame> recorded_frames(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return {};
    std::vector<float> samples(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    std::vector<Frame> frames;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
        frames.emplace_back(samples[i], samples[i + 1]);
    return frames;
}

TEST_F(Multiroom, ADeckOfNonFiniteSamplesLeavesTheOtherDecksIntactOnDeviceAndRecording) {
    struct Case {
        const char* mode;
        const char* device;   // where the two decks are heard
        float device_volume;  // the master volume, when the device plays the master bus
    };
    const Frame tone{0.3f, -0.2f};
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c :
         {Case{MODE_MIXER, "tarvio_out1", 0.8f}, Case{MODE_MULTIROOM, "tarvio_out2", 1.0f}}) {
        SCOPED_TRACE(c.mode);
        make_mixer(Value{std::int64_t{0}}, true);  // tarvio_out1
        const std::string room = c.device == std::string("tarvio_out1") ? "" : c.device;
        play(0, tone, room);
        play_samples(1, {nan, inf, -inf, nan}, room);
        mixer->set_mode(c.mode);
        const auto path = dir / (std::string(c.mode) + ".wav");
        ASSERT_TRUE(master_recorder->start_recording(path.string()));

        const Frame heard{c.device_volume * std::tanh(tone.first),
                          c.device_volume * std::tanh(tone.second)};
        ASSERT_TRUE(eventually([&] {
            return count_of(played(c.device), heard) >= kEnoughFrames &&
                   master_recorder->frames_recorded() >= static_cast<std::int64_t>(kEnoughFrames);
        }));
        EXPECT_EQ(played(c.device).size(), 1u) << "the tone alone";
        ASSERT_TRUE(master_recorder->stop_recording());
        mixer->cleanup();

        const Frame master{0.8f * std::tanh(tone.first), 0.8f * std::tanh(tone.second)};
        std::size_t tone_frames = 0;
        for (const auto& [left, right] : recorded_frames(path)) {
            if (left == 0.0f && right == 0.0f)
                continue;
            ASSERT_NEAR(left, master.first, 1e-6);
            ASSERT_NEAR(right, master.second, 1e-6);
            ++tone_frames;
        }
        EXPECT_GE(tone_frames, kEnoughFrames);
        mixer.reset();
    }
}

TEST_F(Multiroom, DecksSharingADeviceAreMixedForItAndTheOthersPlayOnTheMasterDevice) {
    make_mixer(Value{});  // the system default
    const Frame a{0.1f, -0.05f}, b{0.2f, 0.3f}, c{-0.4f, 0.15f};
    play(0, a, "tarvio_out2");
    play(1, b, "tarvio_out2");
    play(2, c);
    mixer->set_mode(MODE_MULTIROOM);
    EXPECT_FALSE(engine->is_running());  // the master output stops
    const std::string out2 = std::to_string(index_of("tarvio_out2"));
    EXPECT_EQ(mixer->multiroom_router().worker_keys(), (std::vector<std::string>{out2, "default"}));

    ASSERT_TRUE(eventually([&] {
        return count_of(played("tarvio_out2"), mixed({a, b})) >= kEnoughFrames &&
               count_of(played("default"), mixed({c})) >= kEnoughFrames;
    }));
    auto room = played("tarvio_out2");
    EXPECT_EQ(room.size(), 1u) << "only the mix of decks 1 and 2";
    auto master = played("default");
    EXPECT_EQ(master.size(), 1u) << "only deck 3";
    EXPECT_TRUE(played("tarvio_out1").empty());

    // The taps get every deck, with master volume (master effects are empty).
    const Frame all = mixed({a, b, c});
    auto blocks = recorder->blocks();
    ASSERT_FALSE(blocks.empty());
    EXPECT_NEAR(blocks.back()[0], 0.8f * all.first, 1e-6);
    EXPECT_NEAR(blocks.back()[1], 0.8f * all.second, 1e-6);

    // Back in mixer mode the workers are gone and the master output runs.
    mixer->set_mode(MODE_MIXER);
    EXPECT_TRUE(mixer->multiroom_router().worker_keys().empty());
    EXPECT_TRUE(engine->is_running());
}

TEST_F(Multiroom, WithTheNullMasterDeviceOnlyTheVirtualMasterBusRuns) {
    make_mixer(Value{std::string("null")});
    const Frame a{0.3f, 0.1f};
    play(0, a, "tarvio_out2");
    mixer->set_mode(MODE_MULTIROOM);
    EXPECT_FALSE(mixer->multiroom_router().running());
    EXPECT_TRUE(mixer->multiroom_router().worker_keys().empty());
    EXPECT_EQ(warnings(), std::vector<std::string>{
                              "Multiroom mode is running without physical outputs; only the "
                              "virtual master bus remains available."});
    const int before = recorder->count.load();
    ASSERT_TRUE(eventually([&] { return recorder->count.load() >= before + 5; }));
    EXPECT_NEAR(recorder->blocks().back()[0], 0.8f * std::tanh(a.first), 1e-6);
    EXPECT_TRUE(played("tarvio_out2").empty());  // no worker was opened
}

// The master output cannot be started again when multiroom mode is left
// (no sound device any more): no mode change raises, the virtual output
// renders the master bus meanwhile (the recorder keeps receiving blocks),
// "unavailable" is reported once, and the devices are tried again (the main
// device, a mono one, cannot play stereo: the default device takes over).
TEST_F(Multiroom, LeavingMultiroomWithoutAMasterDeviceKeepsTheMasterBusRendering) {
    make_mixer(Value{std::string("tarvio_out_mono")});
    test::OutputNoticeLog notices;
    engine->set_output_notice_handler(notices.handler());
    play(0, {0.25f, 0.25f});
    engine->master_broken = true;
    for (const char* mode : {MODE_MULTIROOM, MODE_MIXER, MODE_MULTIROOM, MODE_SOLO, MODE_MULTIROOM,
                             MODE_AUTOMATIC, MODE_MULTIROOM, MODE_MIXER}) {
        SCOPED_TRACE(mode);
        const int before = recorder->count.load();
        ASSERT_NO_THROW(mixer->set_mode(std::string_view(mode)));
        EXPECT_TRUE(eventually([&] { return recorder->count.load() >= before + 5; }));
        EXPECT_TRUE(engine->is_running() || std::string_view(mode) == MODE_MULTIROOM);
    }
    ASSERT_TRUE(eventually([&] {
        const auto texts = notices.texts();
        return !texts.empty() && texts.back().rfind("now_on", 0) == 0;
    }));
    const auto texts = notices.texts();
    EXPECT_EQ(
        std::count_if(texts.begin(), texts.end(),
                      [](const std::string& text) { return text.rfind("unavailable", 0) == 0; }),
        1)
        << testing::PrintToString(texts);
}

TEST_F(Multiroom, MovingTheMasterDeviceToNullStopsTheWorkers) {
    make_mixer(Value{std::int64_t{0}});
    play(0, {0.3f, 0.1f});
    mixer->set_mode(MODE_MULTIROOM);
    EXPECT_EQ(mixer->multiroom_router().worker_keys(), std::vector<std::string>{"0"});
    engine->set_device(Value{std::string("null")});
    mixer->restart_multiroom_routing();
    EXPECT_FALSE(mixer->multiroom_router().running());
    EXPECT_TRUE(mixer->multiroom_router().worker_keys().empty());
    EXPECT_TRUE(engine->is_running());  // the virtual output
    EXPECT_EQ(warnings_containing("only the virtual master bus remains available"), 1);
}

TEST_F(Multiroom, ADeckWhoseDeviceIsGonePlaysOnTheMasterDeviceWithOneWarning) {
    make_mixer(Value{std::int64_t{0}});  // tarvio_out1
    const Frame a{0.25f, -0.25f};
    Deck& deck = play(0, a);
    mixer->set_deck_output_device(deck.deck_id, 42, std::string("Kitchen"));
    mixer->set_mode(MODE_MULTIROOM);
    EXPECT_EQ(mixer->multiroom_router().worker_keys(), std::vector<std::string>{"0"});
    ASSERT_TRUE(
        eventually([&] { return count_of(played("tarvio_out1"), mixed({a})) >= kEnoughFrames; }));
    // Many passes of the loop later, still one warning (rate-limited).
    EXPECT_EQ(warnings(), std::vector<std::string>{"Deck 1 output device 'Kitchen' unavailable; "
                                                   "falling back to global output"});
}

TEST_F(Multiroom, UnloadingTheOnlyDeckOfADeviceStopsItsWorker) {
    make_mixer(Value{std::int64_t{0}});
    Deck& deck = play(0, {0.2f, 0.2f}, "tarvio_out2");
    play(1, {0.1f, 0.1f});
    mixer->set_mode(MODE_MULTIROOM);
    const std::string out2 = std::to_string(index_of("tarvio_out2"));
    EXPECT_EQ(mixer->multiroom_router().worker_keys(), (std::vector<std::string>{out2, "0"}));
    deck.unload();
    EXPECT_TRUE(eventually(
        [&] { return mixer->multiroom_router().worker_keys() == std::vector<std::string>{"0"}; }));
    // A deck that gets a source on another device gains a worker.
    play(2, {0.3f, 0.3f}, "tarvio_out3");
    const std::string out3 = std::to_string(index_of("tarvio_out3"));
    EXPECT_EQ(mixer->multiroom_router().worker_keys(), (std::vector<std::string>{"0", out3}));
}

TEST_F(Multiroom, ADeviceThatDoesNotOpenIsReportedAndItsDeckPlaysOnTheMasterDevice) {
    make_mixer(Value{std::int64_t{0}});
    const int out2 = index_of("tarvio_out2");
    engine->break_device(out2);
    const Frame a{0.2f, -0.1f}, b{-0.3f, 0.05f};
    play(0, a, "tarvio_out2");
    play(1, b, "tarvio_out3");
    mixer->set_mode(MODE_MULTIROOM);
    const std::string out3 = std::to_string(index_of("tarvio_out3"));
    EXPECT_EQ(mixer->multiroom_router().worker_keys(), (std::vector<std::string>{"0", out3}));
    ASSERT_TRUE(eventually([&] {
        return count_of(played("tarvio_out1"), mixed({a})) >= kEnoughFrames &&
               count_of(played("tarvio_out3"), mixed({b})) >= kEnoughFrames;
    }));
    EXPECT_EQ(played("tarvio_out1").size(), 1u);
    // Tried again every second, reported once.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(warnings(), std::vector<std::string>{"Failed to open output device for Deck 1 "
                                                   "(Deck 1): PortAudio is not initialised"});
}

TEST_F(Multiroom, AFallbackDeviceThatDoesNotOpenIsReportedAndTheOtherRoomsPlayOn) {
    make_mixer(Value{std::int64_t{0}});
    engine->break_device(0);
    engine->break_device(index_of("tarvio_out2"));
    const Frame b{-0.3f, 0.05f};
    play(0, {0.2f, -0.1f}, "tarvio_out2");
    play(1, b, "tarvio_out3");
    mixer->set_mode(MODE_MULTIROOM);  // returns: the failure is a warning
    ASSERT_TRUE(
        eventually([&] { return count_of(played("tarvio_out3"), mixed({b})) >= kEnoughFrames; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(warnings_containing("Failed to open output device for Deck 1 (Deck 1)"), 1);
    EXPECT_EQ(warnings_containing("Failed to open fallback output device 0: "), 1);
    EXPECT_TRUE(mixer->multiroom_router().running());
}

}  // namespace
}  // namespace tarvio
