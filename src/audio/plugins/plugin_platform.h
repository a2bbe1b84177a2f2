// PluginPlatform: the facts about the running system that decide where a
// plug-in bundle keeps its module file: the operating system, the
// processor as the system names it, and whether this program is 64-bit.
// Tests build other platforms' values to check the bundle search on any
// machine.
//
// Threads: a plain value; current() may be called from any thread.
#pragma once

#include <string>

namespace tarvio {

struct PluginPlatform {
    enum class Os { windows, macos, linux };

    Os os = Os::linux;
    std::string machine;  ///< processor type, lower-cased ("x86_64", "aarch64", ...)
    bool is_64bit = true;

    /// The platform this program runs on.
    static PluginPlatform current();
};

}  // namespace tarvio
