// audio/loudness: EBU R128 loudness and true peak with libebur128: file
// analysis on a worker, its cache, per-deck normalisation gains, and the
// master bus measured from a tap.
//
// LoudnessMeter: one libebur128 state for interleaved float frames of a
// fixed channel count and sample rate, measuring momentary, short-term,
// integrated loudness, loudness range and true peak. A thin owner of the
// library's state; all the filtering is the library's.
//
// Threads: one thread at a time (the state is not shared); the owner
// decides which. Construction allocates: never on the render thread.
#pragma once

#include <cstddef>
#include <memory>

namespace tarvio {

class LoudnessMeter {
  public:
    /// What a meter measures (a sum of these); each costs filter time.
    enum Measures : int {
        kWindowed = 1,    // momentary and short-term
        kIntegrated = 2,  // integrated loudness
        kTruePeak = 4,    // true peak (oversampled)
        kRange = 8,       // loudness range (a histogram of short-term blocks)
        kAll = kWindowed | kIntegrated | kTruePeak | kRange,
        // Integrated loudness and range kept in a fixed histogram instead of
        // a list that grows with the signal: for meters that run for hours.
        kFixedMemory = 16,
    };

    /// A meter for `channels` channels at `sample_rate` Hz. Throws
    /// std::runtime_error when the library refuses the format.
    LoudnessMeter(unsigned channels, unsigned long sample_rate, int measures = kAll);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    /// Adds `frames` interleaved frames.
    void add(const float* frames_data, std::size_t frames);

    /// Loudness of the last 400 ms, LUFS (-inf when silent).
    double momentary() const;
    /// Loudness of the last 3 s, LUFS (-inf when silent or not yet 3 s).
    double short_term() const;
    /// Gated loudness of everything added, LUFS (-inf when silent).
    double integrated() const;
    /// Loudness range in LU (0 unless measured).
    double range() const;
    /// The highest true peak of any channel so far, linear (0 unless
    /// measured).
    double true_peak() const;

    unsigned channels() const noexcept { return channels_; }
    unsigned long sample_rate() const noexcept { return sample_rate_; }

    /// A linear value in dB; -inf for 0.
    static double to_db(double linear);

  private:
    struct State;  // the library's state (its type is an unnamed struct)
    std::unique_ptr<State> state_;
    unsigned channels_;
    unsigned long sample_rate_;
    int measures_;
};

}  // namespace tarvio
