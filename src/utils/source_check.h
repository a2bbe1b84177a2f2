// SourceCheck: what keeps a path or a stream address from being a deck's
// source, found before anything opens it. A source text is at most
// kMaxSourceBytes long: a path cannot be longer than the system's path limit
// (4 KiB on Linux), web servers refuse request lines over 8 KiB, and a
// longer text only grows the settings and the project and fails in the
// decoder's command line ("Argument list too long"). A path must name a
// regular file outside the kernel's virtual file systems (/proc, /sys):
// a folder, device, pipe or socket is refused with its real kind.
//
// The reasons are English texts for the log.
//
// Threads: stateless; any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvio {

class SourceCheck {
  public:
    static constexpr std::size_t kMaxSourceBytes = 8 * 1024;

    /// True for a text longer than kMaxSourceBytes.
    static bool too_long(std::string_view source) { return source.size() > kMaxSourceBytes; }
    /// Why a stream address cannot be used (only its length is checked).
    static std::optional<std::string> address_problem(std::string_view address);
    /// Why the file at `path` cannot be a deck's source: "File not found",
    /// "it is a folder", "it is a device", ... or nothing when it can.
    static std::optional<std::string> file_problem(std::string_view path);
};

}  // namespace tarvio
