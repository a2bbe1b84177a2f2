// Multiroom rooms whose sound server dies while the show plays: two rooms
// (tarvio_out2, tarvio_out3) and the master device on the JACK test kit's
// devices. The server is killed: each room is reported lost exactly once
// (the master device's loss is the engine's watchdog's to report), nothing
// waits on the dead streams, the master bus is fed on. The server comes
// back: each room is tried again, plays again (its file starts anew) and is
// reported back once. Killing the server leaves PortAudio unusable for the
// rest of the process: a binary of its own. Timing is never asserted.
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_fixtures.h"
#include "audio/mixer/mixer.h"
#include "audio/mixer_fixture.h"
#include "config/defaults.h"
#include "support/jack_kit.h"
#include "support/wait_until.h"

namespace tarvio {
namespace {

using Frame = std::pair<float, float>;

/// How many frames a device played of exactly `expected`.
std::size_t frames_of(test::JackKit& kit, const std::string& device, Frame expected) {
    const auto samples = kit.read_output(device);
    std::size_t n = 0;
    for (std::size_t i = 0; i + 2 < samples.size() / 2; ++i)
        n += std::fabs(samples[2 * i] - expected.first) < 1e-6f &&
             std::fabs(samples[2 * i + 1] - expected.second) < 1e-6f;
    return n;
}

Frame alone(Frame a) {
    return {std::tanh(a.first), std::tanh(a.second)};
}

bool eventually(const std::function<bool()>& condition) {
    return test::wait_until(condition, std::chrono::seconds(60));
}

constexpr std::size_t kEnoughFrames = 10 * 2048;

/// What the engine's output notices said, from any thread.
class Notices {
  public:
    void add(const OutputNotice& notice) {
        std::lock_guard<std::mutex> lock(mutex_);
        notices_.push_back(notice);
    }
    int count(OutputNotice::Kind kind, const std::string& device) const {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const auto& notice : notices_)
            n += notice.kind == kind && notice.device == device;
        return n;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<OutputNotice> notices_;
};

class MultiroomRoomLoss : public testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(kit.start(&error)) << error;
        engine = std::make_unique<AudioEngine>(2048, 48000, Value{});
        engine->set_output_notice_handler([this](const OutputNotice& n) { notices.add(n); });
        master_bus->keep = false;  // counted only
        mixer = std::make_unique<Mixer>(*engine, 4, master_bus, nullptr);
        std::ofstream(file) << "x";
    }
    void TearDown() override {
        if (mixer)
            mixer->cleanup();
        if (engine)
            engine->set_output_notice_handler(nullptr);
        mixer.reset();
        engine.reset();
    }

    int index_of(const std::string& name) { return test::device_index(*engine, name); }

    /// Deck `index` loops a constant frame on `device`.
    void play(int index, Frame level, const std::string& device) {
        Deck& deck = *mixer->get_deck(index);
        ASSERT_TRUE(deck.load_file(file.string()));
        auto audio = std::make_shared<DecodedAudio>();
        for (int i = 0; i < 4096; ++i)
            audio->samples.insert(audio->samples.end(), {level.first, level.second});
        audio->sample_rate = 48000;
        mixer->install_deck_audio(deck.deck_id, audio);
        ASSERT_TRUE(mixer->set_deck_output_device(deck.deck_id, index_of(device), device));
        deck.set_loop(true);
        deck.play();
    }

    test::JackKit kit;
    test::TempDir dir{"tarvio-room-loss"};
    std::filesystem::path file = dir / "track.wav";
    Notices notices;
    std::shared_ptr<test::KeepingTap> master_bus = std::make_shared<test::KeepingTap>();
    std::unique_ptr<AudioEngine> engine;
    std::unique_ptr<Mixer> mixer;
};

TEST_F(MultiroomRoomLoss, EachLostRoomIsReportedOnceAndComesBack) {
    const Frame room2{0.1f, -0.05f}, room3{0.2f, 0.3f};
    play(0, room2, "tarvio_out2");
    play(1, room3, "tarvio_out3");
    mixer->set_mode(MODE_MULTIROOM);
    ASSERT_TRUE(eventually([&] {
        return frames_of(kit, "tarvio_out2", alone(room2)) >= kEnoughFrames &&
               frames_of(kit, "tarvio_out3", alone(room3)) >= kEnoughFrames;
    })) << "both rooms play";

    kit.kill_server();
    const char* rooms[] = {"tarvio_out2", "tarvio_out3"};
    ASSERT_TRUE(eventually([&] {
        for (const char* room : rooms)
            if (notices.count(OutputNotice::Kind::lost, room) != 1)
                return false;
        return true;
    })) << "each room reported lost";
    const int bus_before = master_bus->count.load();

    std::string error;
    ASSERT_TRUE(kit.restart_server(&error)) << error;
    ASSERT_TRUE(eventually([&] {
        for (const char* room : rooms)
            if (notices.count(OutputNotice::Kind::now_on, room) != 1)
                return false;
        return true;
    })) << "each room reported back";
    EXPECT_TRUE(eventually([&] {
        return frames_of(kit, "tarvio_out2", alone(room2)) >= kEnoughFrames &&
               frames_of(kit, "tarvio_out3", alone(room3)) >= kEnoughFrames &&
               master_bus->count.load() > bus_before;
    })) << "both rooms (their files started anew by the new streams) and the master bus play "
           "again";

    mixer->set_mode(MODE_MIXER);
    for (const char* room : rooms) {
        EXPECT_EQ(notices.count(OutputNotice::Kind::lost, room), 1) << room;
        EXPECT_EQ(notices.count(OutputNotice::Kind::now_on, room), 1) << room;
    }
}

}  // namespace
}  // namespace tarvio
