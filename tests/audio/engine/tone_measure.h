// What a test hears in a stereo tone: its frequency, counted from the
// upward zero crossings of the left channel, and the RMS level of each
// channel, over a stretch of interleaved frames.
#pragma once

#include <cmath>
#include <vector>

namespace tarvio::test {

struct ToneMeasure {
    double frequency = 0.0;  // 0 when fewer than two crossings
    double left_rms = 0.0;
    double right_rms = 0.0;
};

/// The tone over frames [first, last) of `out`, played at `rate`.
inline ToneMeasure measure(const std::vector<float>& out, long first, long last, int rate) {
    ToneMeasure m;
    double left = 0.0;
    double right = 0.0;
    long ups = 0;
    long first_up = -1;
    long last_up = -1;
    for (long i = first; i < last; ++i) {
        left += static_cast<double>(out[2 * i]) * out[2 * i];
        right += static_cast<double>(out[2 * i + 1]) * out[2 * i + 1];
        if (i > first && out[2 * (i - 1)] < 0.0f && out[2 * i] >= 0.0f) {
            if (first_up < 0)
                first_up = i;
            last_up = i;
            ++ups;
        }
    }
    // Whole periods between the first and the last crossing.
    if (ups > 1)
        m.frequency = static_cast<double>(ups - 1) * rate / static_cast<double>(last_up - first_up);
    if (last > first) {
        m.left_rms = std::sqrt(left / static_cast<double>(last - first));
        m.right_rms = std::sqrt(right / static_cast<double>(last - first));
    }
    return m;
}

}  // namespace tarvio::test
