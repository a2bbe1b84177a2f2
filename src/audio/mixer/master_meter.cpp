// MasterMeter: block peaks of the master signal.
#include "audio/mixer/master_meter.h"

#include <cmath>

#include "audio/realtime/block_math.h"

namespace tarvio {

void MasterMeter::measure(const float* block, std::size_t samples) noexcept {
    const float peak = block_math::peak(block, samples);
    last_peak_.store(peak, std::memory_order_relaxed);
    float held = held_peak_.load(std::memory_order_relaxed);
    // A failed compare_exchange_weak reloads held, so a take_held_peak() reset to 0 in between is
    // seen and this peak still lands; the loop ends once the held value is at least this peak.
    while (peak > held &&
           !held_peak_.compare_exchange_weak(held, peak, std::memory_order_relaxed)) {
    }
}

double MasterMeter::to_db(float peak) noexcept {
    // The negated test also sends NaN and negative peaks to SILENT_DB.
    if (!(peak > 0.0f))
        return SILENT_DB;
    const double db = 20.0 * std::log10(static_cast<double>(peak));
    return db < SILENT_DB ? SILENT_DB : db;
}

}  // namespace tarvio
