#include "utils/documentation_dir.h"

#include "utils/app_paths.h"

namespace tarvio {

std::filesystem::path get_documentation_dir() {
    return AppPaths::program_directory() / "docs";
}

}  // namespace tarvio
