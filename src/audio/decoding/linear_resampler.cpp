/*
 * Converts stereo frames piece by piece by linear interpolation. Each output frame's input
 * position is held as a whole frame plus a remainder in units of 1/(M-1), so positions stay exact
 * over any length. start_at computes that position for any output frame. feed advances it by a
 * fixed step and keeps each piece's last frame for interpolating across pieces.
 */
#include "audio/decoding/linear_resampler.h"

#include <algorithm>

namespace tarvio {

namespace {
__extension__ typedef unsigned __int128 Wide;  // k x (L-1) needs more than 64 bits
}  // namespace

std::uint64_t LinearResampler::output_length(std::uint64_t input_frames, int source_rate,
                                             int target_rate) {
    if (source_rate <= 0 || target_rate <= 0)
        return 0;
    if (source_rate == target_rate)
        return input_frames;
    // L x target / source without overflow: split L into whole source periods.
    const auto source = static_cast<std::uint64_t>(source_rate);
    const auto target = static_cast<std::uint64_t>(target_rate);
    // Example: 100001 frames from 44100 to 48000 Hz: two whole periods give 96000, the 11801
    // frames left give 12844, 108844 in all.
    return (input_frames / source) * target + (input_frames % source) * target / source;
}

LinearResampler::LinearResampler(std::uint64_t input_frames, std::uint64_t output_frames)
    : in_len_(input_frames), out_len_(input_frames == 0 ? 0 : output_frames) {
    // With M of 0 or 1 the steps stay 0, so every position is input frame 0.
    if (out_len_ > 1) {
        divisor_ = out_len_ - 1;
        step_whole_ = (in_len_ - 1) / divisor_;
        step_rest_ = (in_len_ - 1) % divisor_;
        inv_divisor_ = 1.0 / static_cast<double>(divisor_);
    }
}

void LinearResampler::start_at(std::uint64_t output_frame, bool relative) {
    next_out_ = std::min(output_frame, out_len_);
    out_base_ = relative ? next_out_ : 0;
    // Position k x (L-1) / (M-1), whole and rest, without overflow.
    const Wide scaled = static_cast<Wide>(next_out_) * (out_len_ > 1 ? in_len_ - 1 : 0);
    pos_whole_ = static_cast<std::uint64_t>(scaled / divisor_);
    pos_rest_ = static_cast<std::uint64_t>(scaled % divisor_);
    fed_ = pos_whole_;
}

std::uint64_t LinearResampler::feed(const float* input, std::size_t frames, float* output) {
    if (frames == 0)
        return next_out_;
    const std::uint64_t base = fed_;  // global index of input[0]
    const std::uint64_t end = base + frames;
    auto frame_at = [&](std::uint64_t index, int channel) -> float {
        // Only the frame just before this piece can be needed from earlier, and last_ holds it.
        return index >= base ? input[(index - base) * 2 + channel] : last_[channel];
    };
    while (next_out_ < out_len_) {
        const std::uint64_t i0 = pos_whole_;
        const bool exact = pos_rest_ == 0;
        // Needs frame i0, and frame i0 + 1 unless the position is exact.
        if ((exact ? i0 : i0 + 1) >= end)
            break;
        float* out = output + (next_out_ - out_base_) * 2;
        if (exact) {
            out[0] = frame_at(i0, 0);
            out[1] = frame_at(i0, 1);
        } else {
            const double frac = static_cast<double>(pos_rest_) * inv_divisor_;
            for (int c = 0; c < 2; ++c) {
                const double a = frame_at(i0, c);
                const double b = frame_at(i0 + 1, c);
                out[c] = static_cast<float>(a + (b - a) * frac);
            }
        }
        ++next_out_;
        pos_whole_ += step_whole_;
        pos_rest_ += step_rest_;
        // Carrying keeps pos_rest_ below M-1.
        if (pos_rest_ >= divisor_) {
            pos_rest_ -= divisor_;
            ++pos_whole_;
        }
    }
    last_[0] = input[(frames - 1) * 2];
    last_[1] = input[(frames - 1) * 2 + 1];
    fed_ = end;
    return next_out_;
}

}  // namespace tarvio
