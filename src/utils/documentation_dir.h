// Where the user manual (documentation-<language>.html) is looked up: the
// folder "docs" beside the message catalogs' folder "locale", in the
// program's directory. The one place to change for another installed
// layout.
//
// Threads: any.
#pragma once

#include <filesystem>

namespace tarvio {

/// The folder that holds the manual's pages (not created here).
std::filesystem::path get_documentation_dir();

}  // namespace tarvio
