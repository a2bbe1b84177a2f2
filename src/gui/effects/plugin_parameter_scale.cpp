/*
 * Maps a numeric parameter range linearly onto slider positions 0 to kSteps and back. It keeps
 * only the range's start, its width and a unit text for display.
 */
#include "gui/effects/plugin_parameter_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace tarvio {

namespace {

std::optional<double> number_of(const Value& value) {
    if (const auto* d = std::get_if<double>(&value))
        return *d;
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*i);
    return std::nullopt;
}

}  // namespace

PluginParameterScale::PluginParameterScale(std::optional<double> minimum,
                                           std::optional<double> maximum, std::string unit_label)
    : minimum_(minimum.value_or(0.0)),
      width_(maximum.value_or(1.0) - minimum_),
      unit_label_(std::move(unit_label)) {
    // A zero width would divide by zero in position_of. For example, minimum 5 and maximum 5 give
    // width 1, so the slider spans 5 to 6.
    if (width_ == 0.0)
        width_ = 1.0;
}

int PluginParameterScale::position_of(const Value& value) const {
    const std::optional<double> number = number_of(value);
    const double current = number && !std::isnan(*number) ? *number : minimum_;
    // For example, with a range of -60 to 0 (width 60) and a value of -30: (-30 + 60) / 60 × 1000
    // = 500.
    const double steps = std::trunc((current - minimum_) / width_ * kSteps);
    // Infinite inputs can still yield NaN (infinity minus infinity); that case maps to the first
    // position.
    if (std::isnan(steps))
        return 0;
    // Kept within the slider before the conversion, so that an infinite
    // value cannot overflow it.
    return static_cast<int>(std::clamp(steps, 0.0, static_cast<double>(kSteps)));
}

double PluginParameterScale::value_at(int position) const {
    return minimum_ + static_cast<double>(position) / kSteps * width_;
}

std::string PluginParameterScale::text_at(int position) const {
    char text[64];
    // %.3g keeps three significant digits, so -20.0 prints as "-20" and 1234.5 as "1.23e+03".
    std::snprintf(text, sizeof text, "%.3g", value_at(position));
    return unit_label_.empty() ? std::string(text) : std::string(text) + " " + unit_label_;
}

}  // namespace tarvio
