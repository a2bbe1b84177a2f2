// Where the user manual (documentation-<language>.html) is looked up: the
// folder "docs" beside the executable in the build tree or a program
// folder, share/tarvio/docs under an installation's prefix (ResourcePaths
// knows both layouts).
//
// Threads: any.
#pragma once

#include <filesystem>

namespace tarvio {

/// The folder that holds the manual's pages (not created here).
std::filesystem::path get_documentation_dir();

}  // namespace tarvio
