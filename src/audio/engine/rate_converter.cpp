/*
 * Resamples a stereo render function's fixed-size blocks to a device's rate through
 * libsamplerate's callback interface. render() asks src_callback_read for the device's frame
 * count, and libsamplerate calls supply_ back whenever it needs input; supply_ renders one inner
 * block into input_. Status flags gathered in render() travel with the next supplied block. A
 * failed inner render becomes a silent block, and a conversion shortfall becomes silence plus a
 * reset. wrap() turns a shared converter into a RenderFunction that keeps it alive.
 */
#include "audio/engine/rate_converter.h"

#include <samplerate.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "audio/engine/output_stream.h"
#include "audio/realtime/block_math.h"
#include "audio/realtime/realtime_log.h"
#include "utils/audio_loggers.h"

namespace tarvio {

namespace {

constexpr int kChannels = 2;

int converter_type(RateConverter::Quality quality) {
    return quality == RateConverter::Quality::medium ? SRC_SINC_MEDIUM_QUALITY : SRC_SINC_FASTEST;
}

std::string setup_error(int source_rate, int device_rate, const char* reason) {
    return "Cannot convert " + std::to_string(source_rate) + " Hz to " +
           std::to_string(device_rate) + " Hz: " + reason;
}

}  // namespace

RateConverter::RateConverter(RenderFunction render, int source_rate, int device_rate,
                             int block_frames, Quality quality)
    : render_(std::move(render)),
      ratio_(source_rate > 0 ? static_cast<double>(device_rate) / source_rate : 0.0),
      block_frames_(block_frames > 0 ? static_cast<unsigned long>(block_frames) : 0) {
    if (!render_)
        throw AudioStreamError(setup_error(source_rate, device_rate, "no render function"));
    if (block_frames_ == 0)
        throw AudioStreamError(setup_error(source_rate, device_rate, "empty block"));
    if (source_rate <= 0 || device_rate <= 0 || src_is_valid_ratio(ratio_) == 0)
        throw AudioStreamError(
            setup_error(source_rate, device_rate, "ratio outside the range 1/256 to 256"));
    // Sized once here so supply_ never allocates: block_frames_ × 2 floats, e.g. 512 frames need
    // 1024 floats.
    input_.assign(block_frames_ * kChannels, 0.0f);
    int error = 0;
    state_ =
        src_callback_new(&RateConverter::supply_, converter_type(quality), kChannels, &error, this);
    if (state_ == nullptr)
        throw AudioStreamError(setup_error(source_rate, device_rate, src_strerror(error)));
    // The render thread logs through these; making them allocates.
    engine_log();
    RealtimeLog::instance();
}

RateConverter::~RateConverter() {
    src_delete(state_);
}

long RateConverter::supply_(void* self, float** data) {
    auto* converter = static_cast<RateConverter*>(self);
    float* block = converter->input_.data();
    // The flags are taken and cleared here, so each reaches the inner render once, with the first
    // block pulled after it arrived.
    const PaStreamCallbackFlags status = converter->pending_status_;
    converter->pending_status_ = 0;
    // Nothing may unwind through libsamplerate's C frames.
    try {
        converter->render_(block, converter->block_frames_, nullptr, status);
        // A successful block ends a run of failures, so the next failure is logged again.
        converter->failing_ = false;
    } catch (const std::exception& e) {
        converter->silence_failed_block_(e.what());
    } catch (...) {
        converter->silence_failed_block_("unexpected exception");
    }
    // A NaN or infinity would smear across the filter's length of output.
    block_math::zero_non_finite(block, converter->block_frames_ * kChannels);
    *data = block;
    return static_cast<long>(converter->block_frames_);
}

void RateConverter::silence_failed_block_(const char* reason) noexcept {
    block_math::silence(input_.data(), block_frames_);
    failed_blocks_.fetch_add(1, std::memory_order_relaxed);
    if (!failing_)
        RealtimeLog::instance().error(engine_log().get(), "Error in audio callback: {}", reason);
    failing_ = true;
}

void RateConverter::render(float* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                           PaStreamCallbackFlags status) noexcept {
    // OR-ed in rather than assigned: a call may pull no new block, and its flags must then wait
    // for a later one.
    pending_status_ |= status;
    const long made = src_callback_read(state_, ratio_, static_cast<long>(frames), output);
    // A non-positive count is treated as no frames given, so the whole output is silenced below.
    const unsigned long given = made > 0 ? static_cast<unsigned long>(made) : 0;
    if (given >= frames)
        return;
    block_math::silence(output + given * kChannels, frames - given);
    if (src_error(state_) != 0) {
        conversion_errors_.fetch_add(1, std::memory_order_relaxed);
        src_reset(state_);
    }
}

RenderFunction RateConverter::wrap(std::shared_ptr<RateConverter> converter) {
    if (!converter)
        throw std::invalid_argument("RateConverter::wrap: no converter");
    return
        [converter = std::move(converter)](
            float* output, unsigned long frames, const PaStreamCallbackTimeInfo* time_info,
            PaStreamCallbackFlags status) { converter->render(output, frames, time_info, status); };
}

}  // namespace tarvio
