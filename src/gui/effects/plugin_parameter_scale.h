// PluginParameterScale: how a plug-in parameter with a numeric range maps
// onto the parameter panel's slider of 0 to 1000 steps: the starting
// position for a value, the value at a position and the text shown for it
// ("-20 dB").
//
// Threads: a plain value; user-interface thread.
#pragma once

#include <optional>
#include <string>

#include "utils/record.h"

namespace tarvio {

class PluginParameterScale {
  public:
    /// Steps of the slider.
    static constexpr int kSteps = 1000;

    /// Missing ends default to 0 and 1; a range of zero width counts as
    /// width 1.
    PluginParameterScale(std::optional<double> minimum, std::optional<double> maximum,
                         std::string unit_label);

    /// The position for `value`, truncated toward zero and kept within the
    /// slider; the first position for a missing value or one that is not a
    /// number.
    int position_of(const Value& value) const;
    /// The parameter's value at `position`.
    double value_at(int position) const;
    /// The value at `position` with three significant digits, then a blank
    /// and the unit when there is one.
    std::string text_at(int position) const;

  private:
    double minimum_;
    double width_;
    std::string unit_label_;
};

}  // namespace tarvio
