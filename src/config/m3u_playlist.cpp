/*
 * Reads, parses and writes M3U playlists. read makes the path absolute and checks that it names an
 * existing regular file before opening it. It then reads one byte more than kMaxPlaylistBytes to
 * detect an oversized file, refuses NUL bytes, and decodes the bytes as UTF-8 or Latin-1. The text
 * then goes to parse_text along with the playlist's folder. parse_text splits the text into lines,
 * keeps addresses and over-long lines as they stand, and turns every other line into an absolute
 * path that exists. format and export_path serve writing.
 */
#include "config/m3u_playlist.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <system_error>

#include "utils/source_check.h"

namespace tarvio {

namespace {

// Rebuilds each code point so that overlong forms, surrogates and values above 0x10FFFF are
// rejected; C0 80, for example, decodes to 0 with length 2 and counts as overlong.
bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        const bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800) ||
                              (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string latin1_to_utf8(std::string_view bytes) {
    std::string text;
    // Each input byte becomes at most two output bytes.
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
        } else {
            // A Latin-1 byte maps to the code point of the same value: 0xE9 becomes C3 A9.
            text.push_back(static_cast<char>(0xC0 | (c >> 6)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return text;
}

bool is_blank(char c) {
    // Excludes '\r' and '\n', which parse_text has already split on.
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::filesystem::path path_of(std::string_view utf8) {
    // Building the path from a u8string makes it read the bytes as UTF-8, whatever the narrow
    // native encoding is.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string text_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

M3UPlaylist::ReadResult M3UPlaylist::read(const std::filesystem::path& playlist) {
    ReadResult result;
    std::error_code error;
    // An absolute path gives a real parent folder even when a bare file name was passed.
    const auto absolute = std::filesystem::absolute(playlist, error);
    if (error)
        return result;
    // Checked before opening: opening a pipe would wait for a writer, and a
    // device may never end.
    const auto status = std::filesystem::status(absolute, error);
    // A missing path keeps the default unreadable status.
    if (error || !std::filesystem::exists(status))
        return result;
    if (!std::filesystem::is_regular_file(status)) {
        result.status = ReadStatus::not_a_file;
        return result;
    }
    std::ifstream file(absolute, std::ios::binary);
    if (!file)
        return result;
    // A file longer than the limit fills all of these kMaxPlaylistBytes + 1 bytes, which is how
    // oversize is detected.
    std::string bytes(kMaxPlaylistBytes + 1, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Only bad() is fatal: a short file sets eof and fail, which is expected.
    if (file.bad())
        return result;
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > kMaxPlaylistBytes) {
        result.status = ReadStatus::too_large;
        return result;
    }
    if (bytes.find('\0') != std::string::npos) {
        result.status = ReadStatus::not_text;
        return result;
    }
    result.status = ReadStatus::ok;
    result.entries = parse_text(decode(bytes), absolute.parent_path());
    return result;
}

std::vector<std::string> M3UPlaylist::parse_text(std::string_view text,
                                                 const std::filesystem::path& directory) {
    std::vector<std::string> entries;
    // A byte-order mark would otherwise become part of the first entry's
    // name, and that entry would be dropped as missing.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::size_t start = 0;
    // "<=" lets a last line with no line end be read; after a trailing newline, one empty pass
    // runs at start == size and is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        // CR LF counts as one break, and a lone CR is also a break.
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
        if (line.empty() || line.front() == '#')
            continue;
        // Kept as they stand, so that the import counts them as not
        // loaded: an address, and a line too long to be any source at all.
        if (is_url(line) || SourceCheck::too_long(line)) {
            entries.emplace_back(line);
            continue;
        }
        std::filesystem::path path = path_of(line);
        // lexically_normal removes "." and ".." parts without touching the disk.
        if (!path.is_absolute())
            path = (directory / path).lexically_normal();
        path.make_preferred();
        std::error_code error;
        // The error_code overload makes an error such as a denied permission drop the entry
        // instead of throwing.
        if (std::filesystem::exists(path, error))
            entries.push_back(text_of(path));
    }
    return entries;
}

std::string M3UPlaylist::decode(std::string_view bytes) {
    if (is_valid_utf8(bytes))
        return std::string(bytes);
    return latin1_to_utf8(bytes);
}

bool M3UPlaylist::is_url(std::string_view entry) {
    return entry.starts_with("http://") || entry.starts_with("https://");
}

std::string M3UPlaylist::format(const std::vector<std::string>& entries,
                                std::string_view line_end) {
    std::string text = "#EXTM3U";
    text += line_end;
    for (const auto& entry : entries) {
        // A path entry is titled by its file name; an address is titled by itself.
        const std::string name = is_url(entry) ? entry : text_of(path_of(entry).filename());
        text += "#EXTINF:-1,";
        text += name;
        text += line_end;
        text += entry;
        text += line_end;
    }
    return text;
}

std::filesystem::path M3UPlaylist::export_path(const std::filesystem::path& path) {
    // Lower-cased so that the extension check ignores case: "Mix.M3U8" is returned unchanged,
    // while "mix.txt" becomes "mix.txt.m3u".
    const std::string name = lower(text_of(path.filename()));
    if (name.ends_with(".m3u") || name.ends_with(".m3u8"))
        return path;
    auto result = path;
    result += ".m3u";
    return result;
}

std::string_view M3UPlaylist::platform_line_end() {
#ifdef _WIN32
    return "\r\n";
#else
    return "\n";
#endif
}

}  // namespace tarvio
