/*
 * Finds the running executable's folder and the settings folder. program_directory prefers a test
 * override kept under a mutex, else asks the platform for the executable path, falling back to the
 * current directory. settings_directory picks the program folder when config.ini sits there,
 * otherwise a per-platform folder under APPDATA or HOME.
 */
#include "utils/app_paths.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace tarvio {
namespace {

std::mutex& override_mutex() {
    static std::mutex m;
    return m;
}

std::filesystem::path& override_dir() {
    static std::filesystem::path dir;
    return dir;
}

std::filesystem::path executable_path() {
#if defined(_WIN32)
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
    // When the call fails, n is 0, the path is empty, and program_directory answers with the
    // current directory.
    return std::filesystem::path(std::wstring(buf, n));
#elif defined(__APPLE__)
    char buf[4096];
    uint32_t size = sizeof(buf);
    if (_NSGetExecutablePath(buf, &size) == 0)
        return std::filesystem::path(buf);
    return {};
#else
    std::error_code ec;
    // On Linux /proc/self/exe is a symbolic link to the running executable; a read error gives an
    // empty path.
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : p;
#endif
}

std::filesystem::path home_directory() {
    const char* home = std::getenv("HOME");
    if (home && *home)
        return std::filesystem::path(home);
    // std::filesystem does not expand "~", so without HOME the folders built from it are relative
    // to the current directory.
    return std::filesystem::path("~");
}

}  // namespace

std::filesystem::path AppPaths::program_directory() {
    {
        std::lock_guard lock(override_mutex());
        // An empty override means none is set; passing an empty path to override_program_directory
        // clears it the same way.
        if (!override_dir().empty())
            return override_dir();
    }
    auto exe = executable_path();
    if (exe.empty())
        return std::filesystem::current_path();
    return exe.parent_path();
}

bool AppPaths::is_portable() {
    std::error_code ec;
    // The error_code form makes an unreadable folder count as not portable instead of throwing.
    return std::filesystem::is_regular_file(program_directory() / "config.ini", ec);
}

std::filesystem::path AppPaths::settings_directory() {
    if (is_portable())
        return program_directory();
#if defined(_WIN32)
    const char* appdata = std::getenv("APPDATA");
    std::filesystem::path base =
        (appdata && *appdata) ? std::filesystem::path(appdata) : std::filesystem::path("~");
    return base / "TarvioAudioPlayer";
#elif defined(__APPLE__)
    return home_directory() / "Library" / "Application Support" / "TarvioAudioPlayer";
#else
    return home_directory() / ".config" / "tarvio-audio-player";
#endif
}

void AppPaths::override_program_directory(const std::filesystem::path& dir) {
    std::lock_guard lock(override_mutex());
    override_dir() = dir;
}

}  // namespace tarvio
