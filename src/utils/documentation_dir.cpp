/*
 * Returns the running program's documentation folder as ResourcePaths locates it.
 */
#include "utils/documentation_dir.h"

#include "utils/resource_paths.h"

namespace tarvio {

std::filesystem::path get_documentation_dir() {
    return ResourcePaths::of_running_program().documentation_directory();
}

}  // namespace tarvio
