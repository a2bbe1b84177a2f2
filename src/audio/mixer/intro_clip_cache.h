// IntroClipCache: the decoded intro clips of automatic and solo mode, by
// file path, kept for the rest of the run. Clips are decoded on a
// background thread of the cache as soon as someone asks for them
// (request), never on the thread that wants to play one: a clip that is
// not decoded yet when it is needed is simply not there (status pending),
// and the caller falls back to speaking the deck's name.
//
// Threads: every operation from any thread but the render thread (an
// internal mutex); the decoder runs on the cache's own thread, started on
// the first request and ended by the destructor.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/decoding/decoded_audio.h"

namespace tarvio {

class IntroClipCache {
  public:
    enum class Status {
        absent,   // never asked for (or forgotten by clear)
        pending,  // queued or being decoded for the first time
        ready,    // decoded
        failed,   // could not be decoded (asking again tries again)
    };
    /// Decodes a whole file at the engine's rate; null on failure.
    using Decoder = std::function<std::shared_ptr<const DecodedAudio>(const std::string& path)>;

    explicit IntroClipCache(Decoder decoder);
    /// Ends the decoder thread (a decode in progress finishes first).
    ~IntroClipCache();
    IntroClipCache(const IntroClipCache&) = delete;
    IntroClipCache& operator=(const IntroClipCache&) = delete;

    /// Queues the file for decoding unless it is decoded or queued already;
    /// a failed file is tried again.
    void request(const std::string& path);
    Status status(const std::string& path) const;
    /// The decoded clip, or null unless its status is ready.
    std::shared_ptr<const DecodedAudio> get(const std::string& path) const;
    /// Forgets every clip and every queued request.
    void clear();
    /// Waits until nothing is queued or being decoded (tests, shutdown).
    void wait_idle();
    /// Replaces the decoder (tests; before the first request).
    void set_decoder(Decoder decoder);

  private:
    struct Entry {
        Status status = Status::absent;
        std::shared_ptr<const DecodedAudio> audio;
        bool queued = false;  // waiting for the decoder or being decoded
    };
    void run_();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    Decoder decoder_;
    std::map<std::string, Entry> entries_;
    std::deque<std::string> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::uint64_t generation_ = 0;  // bumped by clear(): late results are dropped
    std::thread thread_;
};

}  // namespace tarvio
