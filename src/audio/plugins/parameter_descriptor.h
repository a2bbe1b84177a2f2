// ParameterDescriptor: what the user interface needs to know about one
// plug-in parameter: its value in the plug-in's own units, range, names,
// kind and, for discrete parameters, the values it accepts. A snapshot:
// holding one never reaches back into the plug-in.
//
// Threads: a plain value, made on the user-interface thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "utils/record.h"

namespace tarvio {

struct ParameterDescriptor {
    Value value;                    ///< number in own units, boolean, or one of valid_values
    std::optional<double> minimum;  ///< in the plug-in's own units
    std::optional<double> maximum;
    std::string display_name;               ///< the plug-in's own title
    std::string unit_label;                 ///< may be empty
    bool is_boolean = false;                ///< a switch
    bool is_discrete = false;               ///< a fixed number of steps
    std::vector<std::string> valid_values;  ///< texts of the steps (may be empty)
};

}  // namespace tarvio
