/*
 * Wraps one libebur128 state behind LoudnessMeter. The constructor turns the Measures bits into
 * library mode flags and hands the created state to a State holder that destroys it with the
 * meter. add feeds interleaved float frames, and the getters read the library's running values.
 * The loudness getters turn any library error into -inf, while range and true_peak return 0 when
 * their measure was not requested. Every call after construction dereferences state_, which the
 * constructor sets or else throws.
 */
#include "audio/loudness/loudness_meter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <ebur128.h>

namespace tarvio {

namespace {

// A failed query reads as silence: any code other than EBUR128_SUCCESS gives -inf whatever `value`
// holds, so an untouched 0.0 never passes for 0 LUFS.
double value_or_silent(int error, double value) {
    return error == EBUR128_SUCCESS ? value : -std::numeric_limits<double>::infinity();
}

}  // namespace

// Not copyable, so the library state has a single owner and is destroyed once; ebur128_destroy
// takes the pointer's address.
struct LoudnessMeter::State {
    explicit State(ebur128_state* owned) : state(owned) {}
    ~State() { ebur128_destroy(&state); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ebur128_state* state;
};

LoudnessMeter::LoudnessMeter(unsigned channels, unsigned long sample_rate, int measures)
    : channels_(channels), sample_rate_(sample_rate), measures_(measures) {
    int mode = 0;
    if (measures & kWindowed)
        mode |= EBUR128_MODE_S;  // short-term includes momentary
    if (measures & kIntegrated)
        mode |= EBUR128_MODE_I;
    if (measures & kTruePeak)
        mode |= EBUR128_MODE_TRUE_PEAK;
    if (measures & kRange)
        mode |= EBUR128_MODE_LRA;
    if (measures & kFixedMemory)
        mode |= EBUR128_MODE_HISTOGRAM;
    // Checked before any library call, so a zero channel count or rate throws without creating
    // library state.
    if (channels == 0 || sample_rate == 0)
        throw std::runtime_error("no channels or no sample rate");
    ebur128_state* state = ebur128_init(channels, sample_rate, mode);
    if (state == nullptr)
        throw std::runtime_error("the loudness meter does not take this format");
    // Wrapped right after creation, so the library state is destroyed together with the meter.
    state_ = std::make_unique<State>(state);
    // Mono is heard on both speakers: libebur128 counts it twice, as the
    // recommendation asks for a mono signal played on two channels.
    if (channels == 1)
        ebur128_set_channel(state_->state, 0, EBUR128_DUAL_MONO);
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const float* frames_data, std::size_t frames) {
    // Zero frames skip the library call entirely; any non-zero library result is reported as
    // running out of memory.
    if (frames > 0 && ebur128_add_frames_float(state_->state, frames_data, frames) != 0)
        throw std::runtime_error("the loudness meter ran out of memory");
}

double LoudnessMeter::momentary() const {
    double value = 0.0;
    const int error = ebur128_loudness_momentary(state_->state, &value);
    return value_or_silent(error, value);
}

double LoudnessMeter::short_term() const {
    double value = 0.0;
    const int error = ebur128_loudness_shortterm(state_->state, &value);
    return value_or_silent(error, value);
}

double LoudnessMeter::integrated() const {
    double value = 0.0;
    const int error = ebur128_loudness_global(state_->state, &value);
    return value_or_silent(error, value);
}

// Returns 0 instead of -inf, both when range was not requested and when the library fails, as the
// header promises.
double LoudnessMeter::range() const {
    if ((measures_ & kRange) == 0)
        return 0.0;
    double value = 0.0;
    return ebur128_loudness_range(state_->state, &value) == EBUR128_SUCCESS ? value : 0.0;
}

double LoudnessMeter::true_peak() const {
    // Starting at 0 means channels whose query fails are ignored and a meter with no peaks yet
    // gives 0, which to_db turns into -inf; peaks of 0.5 and 0.9 on two channels give 0.9.
    double highest = 0.0;
    if ((measures_ & kTruePeak) == 0)
        return highest;
    for (unsigned channel = 0; channel < channels_; ++channel) {
        double value = 0.0;
        if (ebur128_true_peak(state_->state, channel, &value) == EBUR128_SUCCESS)
            highest = std::max(highest, value);
    }
    return highest;
}

// Example: 0.5 gives 20 * log10(0.5), about -6.02 dB, and 1.0 gives 0 dB; zero or a negative value
// gives -inf instead of a NaN.
double LoudnessMeter::to_db(double linear) {
    return linear > 0.0 ? 20.0 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}

}  // namespace tarvio
