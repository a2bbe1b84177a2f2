// Replacing a file so that it is always either the old file or the whole new
// one: a crash, a full disk or a failing write never leaves a half-written
// file in its place.
//
// Threads: any; callers must not write the same target from two threads.
#pragma once

#include <filesystem>
#include <string_view>

namespace tarvio {

/// Who may read the written file.
enum class FileAccess {
    /// The old file's permissions, or the usual ones for a new file.
    as_before,
    /// The owner alone (0600), whatever the old file allowed: settings that
    /// may hold addresses with logins.
    owner_only,
};

/// Writes the bytes to a fresh temporary file beside `target` (beside the
/// file a link points to, when `target` is a link), flushes it to the disk,
/// gives it the permissions `access` asks for and renames it over the
/// target. Throws std::system_error (a std::runtime_error) whose code is the
/// system's reason; the target is then untouched and the temporary file
/// removed.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                           FileAccess access = FileAccess::as_before);

}  // namespace tarvio
