/*
 * Fills a PluginPlatform for the running program from compile-time system checks and the pointer
 * size. Outside Windows, it also takes the machine name from uname, lower-cased.
 */
#include "audio/plugins/plugin_platform.h"

#include <algorithm>
#include <cctype>

#if !defined(_WIN32)
#include <sys/utsname.h>
#endif

namespace tarvio {

PluginPlatform PluginPlatform::current() {
    PluginPlatform platform;
#if defined(_WIN32)
    platform.os = Os::windows;
#elif defined(__APPLE__)
    platform.os = Os::macos;
#else
    platform.os = Os::linux;
#endif
    platform.is_64bit = sizeof(void*) == 8;
#if !defined(_WIN32)
    utsname names{};
    // On Windows, or when uname fails, machine stays empty, so the bundle search prefers no ARM
    // folder.
    if (uname(&names) == 0)
        platform.machine = names.machine;
#endif
    std::transform(platform.machine.begin(), platform.machine.end(), platform.machine.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return platform;
}

}  // namespace tarvio
