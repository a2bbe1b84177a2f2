/*
 * Checks a path named from outside the window before it is opened as a project: it must exist and
 * carry the project extension, otherwise a translated message names the problem.
 */
#include "app/project_file_check.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "config/defaults.h"
#include "utils/i18n.h"

namespace tarvio {

std::optional<std::string> ProjectFileCheck::problem(const std::string& path) {
    const std::filesystem::path file(path);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return fmt::format(fmt::runtime(_("Project file not found: {}")), path);
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Lowercased first, so "Show.TVPJ" and "show.tvpj" compare alike.
    if (extension != PROJECT_FILE_EXT)
        return fmt::format(fmt::runtime(_("Invalid project file format: {}\nExpected .tvpj file.")),
                           file.extension().string());
    return std::nullopt;
}

}  // namespace tarvio
