// The rules by which the Options dialog turns what was typed into what is
// stored: blanks trimmed and control characters dropped (a line break would
// split the settings file's line), the mount point's leading slash and
// default, the check that a server is a bare host name or address, and the
// lists of choices with their stored values.
//
// Threads: free functions without state, any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvio {

/// Longest text a field of the dialog keeps.
inline constexpr std::size_t MAX_OPTION_TEXT = 2048;

/// Control characters removed, then blanks trimmed at both ends; cut to
/// MAX_OPTION_TEXT bytes (never inside a UTF-8 character).
std::string clean_option_text(const std::string& text);

/// Cleaned; empty becomes "/stream"; a missing leading "/" is added.
std::string normalize_mountpoint(const std::string& text);

/// Why a (cleaned) server text cannot be used, or nothing: it must be a
/// host name or address alone, without a scheme, a login or a path. The
/// answer never repeats the text (it may hold a password).
std::optional<std::string> server_problem(const std::string& server);

/// A whole number clamped into low ... high.
int clamp_option(long long value, int low, int high);

/// One entry of a choice: the text shown and the text stored.
struct OptionChoice {
    std::string label;
    std::string value;
};

/// The index of the entry whose value is `stored`, or nothing.
std::optional<int> find_choice(const std::vector<OptionChoice>& choices, const std::string& stored);

}  // namespace tarvio
