/*
 * Parameter lookup by name walks the effect's table in order. process() is the one path from a
 * board into an effect, and it applies pending changes before rendering.
 */
#include "audio/effects/dsp/effect.h"

#include <algorithm>
#include <cmath>

namespace tarvio::dsp {

bool Effect::set_param(std::string_view name, double value) {
    for (auto& p : params_()) {
        if (p.name == name) {
            // Not a number, or infinite: no setting at all, and one that a
            // saved project could not be read back with.
            if (!std::isfinite(value))
                return false;
            p.value.store(value, std::memory_order_relaxed);
            // The release increment pairs with the acquire load in process(), so a render thread
            // that sees the new count also sees the stored value. Several sets between blocks cost
            // a single update_().
            changes_.fetch_add(1, std::memory_order_release);
            return true;
        }
    }
    return false;
}

std::optional<double> Effect::get_param(std::string_view name) const {
    // params_() is not const, so the cast is needed to reach the table; it is only read here.
    for (const auto& p : const_cast<Effect*>(this)->params_())
        if (p.name == name)
            return p.value.load(std::memory_order_relaxed);
    return std::nullopt;
}

std::optional<double> Effect::default_param(std::string_view name) const {
    for (const auto& p : const_cast<Effect*>(this)->params_())
        if (p.name == name)
            return p.default_value;
    return std::nullopt;
}

void Effect::process(float* left, float* right, std::size_t frames) noexcept {
    const std::uint64_t changes = changes_.load(std::memory_order_acquire);
    // Comparing counts rather than clearing a flag means a set made during update_() leaves the
    // counts different. That set is then applied on the next block.
    if (changes != applied_changes_) {
        applied_changes_ = changes;
        update_();
    }
    render_(left, right, frames);
}

void Effect::prepare() {
    if (prepared_)
        return;
    allocate_();
    prepared_ = true;
}

double Effect::limit(double value, double low, double high, double fallback) {
    // NaN fails every comparison and std::clamp would return it as it is, so it is replaced first.
    // Infinities clamp to the bounds.
    if (std::isnan(value))
        return fallback;
    return std::clamp(value, low, high);
}

}  // namespace tarvio::dsp
