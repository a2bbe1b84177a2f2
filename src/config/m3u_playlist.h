// M3UPlaylist: the M3U playlist format in both directions, without any
// window. Reading takes the bytes of one regular file (at most
// kMaxPlaylistBytes), decodes them as UTF-8 or, when they are not valid
// UTF-8, as Latin-1, drops a leading UTF-8 byte-order mark, splits them at LF, CR LF or CR, skips
// blank lines and
// "#" lines, keeps http(s) addresses (and lines longer than any source may
// be, SourceCheck) unchanged and resolves every other line as a path
// (relative ones against the playlist's folder), keeping only the paths that
// exist. Writing gives "#EXTM3U" and one "#EXTINF:-1," line
// before each entry, with the platform's line ends.
//
// Threads: stateless; any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvio {

class M3UPlaylist {
  public:
    /// Larger playlists are refused rather than read (a million entries
    /// stay far below this).
    static constexpr std::size_t kMaxPlaylistBytes = 16 * 1024 * 1024;

    enum class ReadStatus {
        ok,
        /// Missing, not allowed to read, or failing while read.
        unreadable,
        /// A folder, pipe, device or socket.
        not_a_file,
        too_large,
        /// Holds NUL bytes: binary data, not a list of lines.
        not_text,
    };

    struct ReadResult {
        ReadStatus status = ReadStatus::unreadable;
        /// The entries in file order, repeated ones repeated.
        std::vector<std::string> entries;
    };

    /// Reads and parses the playlist at `playlist`.
    static ReadResult read(const std::filesystem::path& playlist);
    /// The entries of playlist text (already decoded to UTF-8) whose
    /// relative paths belong to `directory`.
    static std::vector<std::string> parse_text(std::string_view text,
                                               const std::filesystem::path& directory);
    /// The bytes as UTF-8: unchanged when valid UTF-8, else read as Latin-1.
    static std::string decode(std::string_view bytes);
    /// True for an entry that is a stream address rather than a path.
    static bool is_url(std::string_view entry);

    /// The playlist text for `entries` with `line_end` after every line.
    static std::string format(const std::vector<std::string>& entries,
                              std::string_view line_end = platform_line_end());
    /// `path`, with ".m3u" appended unless it ends in ".m3u" or ".m3u8" in
    /// any case.
    static std::filesystem::path export_path(const std::filesystem::path& path);
    static std::string_view platform_line_end();
};

}  // namespace tarvio
