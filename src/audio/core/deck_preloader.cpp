/*
 * Each request runs on its own detached thread, which opens the reader through the engine and
 * hands it to the current delivery. Workers hold the Shared block and the engine by shared
 * pointer, so both outlive the preloader. The running count and the condition variable let closing
 * wait for them.
 */
#include "audio/core/deck_preloader.h"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "audio/decoding/file_reader.h"
#include "audio/engine/audio_engine.h"
#include "utils/logger.h"

namespace tarvio {

namespace {

// How long closing waits for decoders still running.
constexpr std::chrono::milliseconds kShutdownWait{1500};

}  // namespace

DeckPreloader::DeckPreloader(std::shared_ptr<AudioEngine> engine, Deliver deliver)
    : engine_(std::move(engine)), shared_(std::make_shared<Shared>()) {
    shared_->deliver = std::move(deliver);
}

DeckPreloader::~DeckPreloader() {
    // Cleared before waiting, so a worker that finishes late drops its reader instead of
    // delivering it.
    set_deliver(nullptr);
    wait_for_workers();
}

void DeckPreloader::set_deliver(Deliver deliver) {
    std::lock_guard lock(shared_->mutex);
    shared_->deliver = std::move(deliver);
}

void DeckPreloader::wait_for_workers() {
    std::unique_lock lock(shared_->mutex);
    shared_->finished.wait_for(lock, kShutdownWait, [this] { return shared_->running == 0; });
}

bool DeckPreloader::start(int deck_id, const std::string& path) {
    try {
        {
            std::lock_guard lock(shared_->mutex);
            ++shared_->running;
        }
        std::thread([shared = shared_, engine = engine_, deck_id, path] {
            std::shared_ptr<FileReader> audio;
            try {
                audio = engine->open_file_reader(path);
            } catch (const std::exception& e) {
                static auto log = get_logger("audio");
                log->error("Error preloading audio: {}", e.what());
            }
            // Delivery and the count change share one lock, so once set_deliver(nullptr) returns,
            // no worker is still inside deliver.
            std::lock_guard lock(shared->mutex);
            if (audio && shared->deliver)
                shared->deliver(deck_id, path, std::move(audio));
            --shared->running;
            shared->finished.notify_all();
        }).detach();
        return true;
    } catch (const std::exception& e) {
        {
            std::lock_guard lock(shared_->mutex);
            --shared_->running;
        }
        static auto log = get_logger("audio");
        log->error("Error preloading audio: {}", e.what());
        return false;
    }
}

int DeckPreloader::running() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->running;
}

}  // namespace tarvio
