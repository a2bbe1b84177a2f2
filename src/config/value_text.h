// Text forms of setting and project values, shared by the settings store and
// the project files: switches, whole numbers and real numbers, written and
// read back.
//
// Threads: pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvio {

/// "True" or "False".
std::string format_bool(bool value);

/// Decimal, with a leading '-' when negative.
std::string format_int(std::int64_t value);

/// The shortest decimal text that reads back to exactly the same value:
/// at least one digit after the point ("2.0", "0.8", "-30.0"), exponent form
/// below 0.0001 and from 1e16 on ("1e-05", "1.5e-07", "1e+16"); "inf",
/// "-inf" and "nan" for the values that are not finite.
std::string format_real(double value);

/// A switch, case-insensitive: "1", "yes", "true", "on" / "0", "no", "false",
/// "off"; nothing for any other text.
std::optional<bool> parse_bool(std::string_view text);

/// A whole number in decimal with an optional sign, blanks around allowed;
/// nothing for other texts or numbers outside the 64-bit range.
std::optional<std::int64_t> parse_int(std::string_view text);

/// A finite real number ("2", "0.8", "-1.5e-05", ".5", blanks around
/// allowed); nothing for other texts, infinities and NaN.
std::optional<double> parse_real(std::string_view text);

}  // namespace tarvio
