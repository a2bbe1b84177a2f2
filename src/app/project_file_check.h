// ProjectFileCheck: whether a path named from outside the window (the
// command line, a second start) can be opened as a project, before
// anything is read from it.
//
// Threads: any.
#pragma once

#include <optional>
#include <string>

namespace tarvio {

class ProjectFileCheck {
  public:
    /// The message for the user when `path` cannot be a project (missing,
    /// not a regular file, not a .tvpj file); nothing when it can.
    static std::optional<std::string> problem(const std::string& path);
};

}  // namespace tarvio
