// DeckPreloader: opens the readers of freshly loaded deck files in the
// background, so that a later play request finds the reader ready and
// already holding the file's first seconds. Each request runs on a worker
// thread of its own that opens the file's reader with the engine (the
// header; the reader then decodes on its own thread) and hands it to
// `deliver` (the window posts it to its own thread, where it is installed
// only if the deck still holds that file). A failed open delivers nothing:
// the play request tries again.
//
// The workers never touch the window or the mixer. They keep the engine
// alive while they open; once the delivery is taken away their results
// are dropped. Closing waits a short while for running workers and leaves
// the rest to finish on their own.
//
// Threads: start(), set_deliver(), wait_for_workers() and the destructor on
// the user-interface thread; `deliver` on a worker thread, under the
// preloader's lock, never after set_deliver(nullptr) or the destructor has
// returned.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tarvio {

class AudioEngine;
class FileReader;

class DeckPreloader {
  public:
    using Deliver = std::function<void(int deck_id, const std::string& path,
                                       std::shared_ptr<FileReader> reader)>;

    DeckPreloader(std::shared_ptr<AudioEngine> engine, Deliver deliver);
    ~DeckPreloader();
    DeckPreloader(const DeckPreloader&) = delete;
    DeckPreloader& operator=(const DeckPreloader&) = delete;

    /// Replaces the delivery (null: results are dropped from now on).
    void set_deliver(Deliver deliver);

    /// Waits a short while for the workers still decoding.
    void wait_for_workers();

    /// Starts decoding `path` for deck `deck_id`; false (with one log line)
    /// when the worker could not be started.
    bool start(int deck_id, const std::string& path);

    /// Workers still decoding (tests).
    int running() const;

  private:
    // Shared with the workers; outlives the preloader while they run.
    struct Shared {
        std::mutex mutex;
        std::condition_variable finished;
        Deliver deliver;  // emptied when the preloader goes away
        int running = 0;
    };

    std::shared_ptr<AudioEngine> engine_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace tarvio
