// LinearResampler: linear interpolation of stereo frames from one length to
// another, without filtering. Output frame k (0 ... M-1) lies at input
// position k * (L-1) / (M-1), so the first and last output frames equal the
// first and last input frames; with M = 1 the single output frame is input
// frame 0. Works on the input piece by piece, so a file can be decoded and
// resampled in chunks straight into its final buffer, and can start at any
// output frame, so a file read as it plays gets the same samples after a
// seek.
//
// Threads: one object per conversion, on one thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvio {

class LinearResampler {
  public:
    /// Output length for `input_frames` frames taken from `source_rate` to
    /// `target_rate`: the whole part of L x target / source.
    static std::uint64_t output_length(std::uint64_t input_frames, int source_rate,
                                       int target_rate);

    LinearResampler(std::uint64_t input_frames, std::uint64_t output_frames);

    /// Takes the next `frames` input frames (interleaved stereo) and writes
    /// every output frame that they complete into `output`, which has room
    /// for all output frames. Returns the output frames written so far.
    std::uint64_t feed(const float* input, std::size_t frames, float* output);

    /// Goes to output frame `output_frame` (a seek): the next feed() must
    /// start with input frame first_input() and writes output frames from
    /// `output_frame` on, to `output` + (frame - output_frame) x 2 when
    /// `relative` is set. Gives the same samples as a feed from the start.
    void start_at(std::uint64_t output_frame, bool relative = true);
    /// Output frames of the next feed() are written from `output` on.
    void rebase() { out_base_ = next_out_; }
    /// The input frame the next feed() starts with.
    std::uint64_t first_input() const { return fed_; }

    std::uint64_t produced() const { return next_out_; }
    bool done() const { return next_out_ >= out_len_; }

  private:
    std::uint64_t in_len_;
    std::uint64_t out_len_;
    std::uint64_t step_whole_ = 0;  // (L-1) / (M-1)
    std::uint64_t step_rest_ = 0;   // (L-1) % (M-1)
    std::uint64_t divisor_ = 1;     // M-1
    double inv_divisor_ = 0.0;
    std::uint64_t next_out_ = 0;
    std::uint64_t pos_whole_ = 0;   // input frame before output frame next_out_
    std::uint64_t pos_rest_ = 0;    // its fraction, in units of 1 / (M-1)
    std::uint64_t fed_ = 0;         // input frames taken so far
    std::uint64_t out_base_ = 0;    // the output frame output[0] stands for
    float last_[2] = {0.0f, 0.0f};  // the last frame of the previous piece
};

}  // namespace tarvio
