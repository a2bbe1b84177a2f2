/*
 * Opens and starts a stereo 32-bit float PortAudio output stream on the chosen device or
 * PortAudio's default. Every callback passes through a gate kept in state shared with the owners
 * that must outlive the stream. kOpen lets the callback render and kInCall marks a render in
 * progress, so close_gate can shut the gate and wait out a render under way. close hands the
 * stream to StreamCloser along with owners of the session and the shared state. abandon forgets
 * the stream without closing it and keeps the shared state for good, so a late callback still
 * reaches valid memory.
 */
#include "audio/engine/output_stream.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <utility>

#include "audio/engine/stream_closer.h"
#include "audio/realtime/monotonic_seconds.h"
#include "audio/realtime/realtime_log.h"
#include "utils/audio_loggers.h"

namespace tarvio {

namespace {
// Bits of Shared::gate: kOpen allows rendering, and kInCall marks a render in progress.
constexpr unsigned kOpen = 1;
constexpr unsigned kInCall = 2;
}  // namespace

/// What the callback uses. Shared with a closing helper thread, so that a
/// stream left behind never calls into freed memory.
struct OutputStream::Shared {
    RenderFunction render;
    std::atomic<unsigned> gate{0};
    std::atomic<std::uint64_t> callbacks{0};
    std::atomic<double> last_callback{0.0};
    std::atomic<bool> finished{false};
};

OutputStream::OutputStream(std::shared_ptr<PortAudioSession> session, const DeviceChoice& device,
                           int sample_rate, int buffer_size, RenderFunction render,
                           bool render_at_once)
    : session_(std::move(session)), shared_(std::make_shared<Shared>()) {
    if (!session_ || !session_->ok())
        throw AudioStreamError(session_ ? session_->error_text() : "PortAudio is not initialised");
    // Any choice but an index, the null choice included, opens PortAudio's default output device.
    PaDeviceIndex index = device.is_index() ? device.index() : Pa_GetDefaultOutputDevice();
    if (index == paNoDevice || index < 0)
        throw AudioStreamError("No default output device");
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    if (info == nullptr)
        throw AudioStreamError(PortAudioSession::describe(paInvalidDevice));
    device_index_ = index;
    device_text_ = info->name != nullptr ? info->name : device.to_string();
    shared_->render = std::move(render);
    // Without render_at_once the gate starts shut, and callbacks play silence until open_gate().
    shared_->gate = render_at_once ? kOpen : 0;

    PaStreamParameters params{};
    params.device = index;
    params.channelCount = 2;
    params.sampleFormat = paFloat32;
    params.suggestedLatency = info->defaultHighOutputLatency;
    params.hostApiSpecificStreamInfo = nullptr;

    PaError err = Pa_OpenStream(&stream_, nullptr, &params, sample_rate,
                                static_cast<unsigned long>(buffer_size), paNoFlag,
                                &OutputStream::callback_, shared_.get());
    if (err != paNoError) {
        stream_ = nullptr;
        throw AudioStreamError(PortAudioSession::describe(err));
    }
    Pa_SetStreamFinishedCallback(stream_, &OutputStream::finished_);
    // Stamped before and again after starting, so the time since the last callback is measured
    // from the stream's start even if Pa_StartStream takes long.
    shared_->last_callback = monotonic_seconds();
    err = Pa_StartStream(stream_);
    if (err != paNoError) {
        // Closed here because a constructor that throws gets no destructor call.
        Pa_CloseStream(stream_);
        stream_ = nullptr;
        throw AudioStreamError(PortAudioSession::describe(err));
    }
    shared_->last_callback = monotonic_seconds();
}

OutputStream::~OutputStream() {
    close();
}

void OutputStream::open_gate() noexcept {
    shared_->gate.fetch_or(kOpen);
}

// Clears kOpen so no new render begins, then polls kInCall every millisecond until the render
// under way ends or the wait runs out. False means a render still runs; a 50 ms wait gives up
// after about 50 polls.
bool OutputStream::close_gate(std::chrono::milliseconds wait) noexcept {
    shared_->gate.fetch_and(~kOpen);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while ((shared_->gate.load() & kInCall) != 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::uint64_t OutputStream::callbacks() const noexcept {
    return shared_->callbacks.load();
}

double OutputStream::last_callback_seconds() const noexcept {
    return shared_->last_callback.load();
}

bool OutputStream::finished() const noexcept {
    return shared_->finished.load();
}

bool OutputStream::close(std::chrono::milliseconds wait, bool abort) noexcept {
    // Nothing to do after an earlier close or abandon.
    if (stream_ == nullptr)
        return true;
    // An abort drops what is queued: nothing more is rendered for it. A
    // stop lets the blocks in flight play out as they were rendered.
    if (abort && !close_gate(wait))
        engine_log()->warn("Audio callback on {} still running at close", device_text_);
    // Taken out first, so a later close or abandon finds nothing to do.
    PaStream* stream = std::exchange(stream_, nullptr);
    bool closed = false;
    try {
        // The helper keeps the callback state and PortAudio alive while it
        // waits, however long that is.
        auto keep_alive =
            std::make_shared<std::pair<std::shared_ptr<PortAudioSession>, std::shared_ptr<Shared>>>(
                session_, shared_);
        closed = StreamCloser::close(stream, std::move(keep_alive), abort, wait, device_text_);
    } catch (const std::exception& e) {
        // No thread could be started: the stream is left open rather than
        // waited on without bound.
        engine_log()->error("Error stopping audio stream: {}", e.what());
    }
    // A stream left behind renders nothing more, whenever it wakes up.
    if (!closed && !close_gate(wait))
        engine_log()->warn("Audio callback on {} still running at close", device_text_);
    return closed;
}

void OutputStream::abandon(std::chrono::milliseconds wait) noexcept {
    if (stream_ == nullptr)
        return;
    if (!close_gate(wait))
        engine_log()->warn("Audio callback on {} still running when it was left behind",
                           device_text_);
    // The stream is forgotten without being closed, so the destructor's close() returns at once.
    stream_ = nullptr;
    PortAudioSession::never_terminate();
    // Kept for good: the stream may still call back into it.
    new std::shared_ptr<Shared>(shared_);  // NOLINT: deliberately never freed
}

int OutputStream::callback_(const void*, void* output, unsigned long frames,
                            const PaStreamCallbackTimeInfo* time_info, PaStreamCallbackFlags status,
                            void* user) {
    auto* shared = static_cast<Shared*>(user);
    auto* out = static_cast<float*>(output);
    // Counted before the gate check, so a stream playing silence behind a closed gate still shows
    // as calling back.
    shared->last_callback.store(monotonic_seconds(), std::memory_order_relaxed);
    shared->callbacks.fetch_add(1, std::memory_order_relaxed);
    unsigned expected = kOpen;
    // Succeeds only when the gate is exactly kOpen and sets kInCall in the same step, so
    // close_gate cannot miss a render that has begun; a shut gate gives silence.
    if (!shared->gate.compare_exchange_strong(expected, kOpen | kInCall)) {
        std::memset(out, 0, frames * 2 * sizeof(float));
        return paContinue;
    }
    try {
        shared->render(out, frames, time_info, status);
    } catch (...) {
        // A throwing render gives silence and an error log, and the stream keeps running.
        std::memset(out, 0, frames * 2 * sizeof(float));
        RealtimeLog::instance().error(engine_log().get(),
                                      "Error in audio callback: unexpected exception");
    }
    // Only kInCall is cleared, so a kOpen that close_gate cleared meanwhile stays cleared.
    shared->gate.fetch_and(~kInCall);
    return paContinue;
}

void OutputStream::finished_(void* user) {
    // Set by PortAudio's finished callback and read by finished().
    static_cast<Shared*>(user)->finished.store(true);
}

}  // namespace tarvio
