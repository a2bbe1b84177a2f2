/*
 * Decodes audio files on detached threads and passes each result to a callback. Every thread holds
 * the Shared block by shared_ptr, so the block outlives the preloader. A count of threads in
 * flight is guarded by the block's mutex. The destructor clears the callback and then waits up to
 * kShutdownWait for that count to reach zero.
 */
#include "gui/deck_preloader.h"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "audio/decoding/decoded_audio.h"
#include "audio/engine/audio_engine.h"
#include "utils/logger.h"

namespace tarvio {

namespace {

// How long closing the window waits for decoders still running.
constexpr std::chrono::milliseconds kShutdownWait{1500};

}  // namespace

DeckPreloader::DeckPreloader(std::shared_ptr<AudioEngine> engine, Deliver deliver)
    : _engine(std::move(engine)), _shared(std::make_shared<Shared>()) {
    _shared->deliver = std::move(deliver);
}

DeckPreloader::~DeckPreloader() {
    std::unique_lock lock(_shared->mutex);
    _shared->deliver = nullptr;
    _shared->finished.wait_for(lock, kShutdownWait, [this] { return _shared->running == 0; });
}

bool DeckPreloader::start(int deck_id, const std::string& path) {
    try {
        {
            std::lock_guard lock(_shared->mutex);
            // Counted before the thread exists, so a destructor that runs at once still waits for
            // it.
            ++_shared->running;
        }
        std::thread([shared = _shared, engine = _engine, deck_id, path] {
            std::shared_ptr<const DecodedAudio> audio;
            try {
                audio = engine->load_audio_file(path);
            } catch (const std::exception& e) {
                static auto log = get_logger("gui");
                log->error("Error preloading audio: {}", e.what());
            }
            std::lock_guard lock(shared->mutex);
            // Delivery happens under the lock, so it cannot overlap the destructor clearing the
            // callback. A failed decode or a closed window delivers nothing.
            if (audio && shared->deliver)
                shared->deliver(deck_id, path, std::move(audio));
            --shared->running;
            shared->finished.notify_all();
        }).detach();
        return true;
    } catch (const std::exception& e) {
        {
            std::lock_guard lock(_shared->mutex);
            // Reached when std::thread cannot start a thread; the count taken above is given back.
            --_shared->running;
        }
        static auto log = get_logger("gui");
        log->error("Error preloading audio: {}", e.what());
        return false;
    }
}

int DeckPreloader::running() const {
    std::lock_guard lock(_shared->mutex);
    return _shared->running;
}

}  // namespace tarvio
