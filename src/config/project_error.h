// ProjectError: the one error the project reader and writer raise. Its text
// is "Failed to save project: " or "Failed to load project: " followed by
// the reason, ready for the message box.
//
// Threads: a plain value type.
#pragma once

#include <stdexcept>
#include <string>

namespace tarvio {

class ProjectError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace tarvio
