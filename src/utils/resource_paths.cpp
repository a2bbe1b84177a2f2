/*
 * Finds the program's resource folders and speech worker from the executable's folder. The
 * constructor picks the layout once, by whether the installed data folder exists relative to that
 * folder. Each accessor then returns either the name beside the executable or the installed
 * relative path, which is normalised so its '..' steps collapse.
 */
#include "utils/resource_paths.h"

#include <system_error>
#include <utility>

#include "utils/app_paths.h"

// The installed places, relative to the executable's folder; the build
// passes the values of its install rules. The defaults keep a build without
// them (another build system) working.
#ifndef TARVIO_INSTALLED_DATA_DIR
#define TARVIO_INSTALLED_DATA_DIR "../share/tarvio"
#endif
#ifndef TARVIO_INSTALLED_LOCALE_DIR
#define TARVIO_INSTALLED_LOCALE_DIR "../share/locale"
#endif
#ifndef TARVIO_INSTALLED_DOCS_DIR
#define TARVIO_INSTALLED_DOCS_DIR "../share/tarvio/docs"
#endif
#ifndef TARVIO_INSTALLED_WORKER_DIR
#define TARVIO_INSTALLED_WORKER_DIR "../lib/tarvio"
#endif

namespace tarvio {

ResourcePaths::ResourcePaths(std::filesystem::path program_directory)
    : program_directory_(std::move(program_directory)), layout_(Layout::BesideExecutable) {
    std::error_code ec;
    // A failed check, such as a missing folder or no permission, sets ec and returns false instead
    // of throwing, so the layout stays BesideExecutable.
    if (std::filesystem::is_directory(program_directory_ / TARVIO_INSTALLED_DATA_DIR, ec))
        layout_ = Layout::Installed;
}

ResourcePaths ResourcePaths::of_running_program() {
    return ResourcePaths(AppPaths::program_directory());
}

std::filesystem::path ResourcePaths::locale_directory() const {
    return _choose("locale", TARVIO_INSTALLED_LOCALE_DIR);
}

std::filesystem::path ResourcePaths::documentation_directory() const {
    return _choose("docs", TARVIO_INSTALLED_DOCS_DIR);
}

std::filesystem::path ResourcePaths::speech_worker() const {
    if (layout_ == Layout::Installed)
        return (program_directory_ / TARVIO_INSTALLED_WORKER_DIR / SPEECH_WORKER_NAME)
            .lexically_normal();
    return program_directory_ / SPEECH_WORKER_NAME;
}

std::filesystem::path ResourcePaths::_choose(const char* beside, const char* installed) const {
    // For example, /usr/bin with ../share/locale gives /usr/share/locale, because lexically_normal
    // removes the '..' without touching the disk.
    if (layout_ == Layout::Installed)
        return (program_directory_ / installed).lexically_normal();
    return program_directory_ / beside;
}

}  // namespace tarvio
