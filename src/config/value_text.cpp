/*
 * Converts booleans, 64-bit integers and doubles to and from text. format_real starts from
 * std::to_chars' shortest scientific output, splits it into sign, digits and exponent, and
 * rebuilds it either in exponent form or as plain decimal with at least one fractional digit. The
 * number parsers trim blanks, drop a lone leading '+', and accept a text only when std::from_chars
 * consumes all of it.
 */
#include "config/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tarvio {
namespace {

// Returns a view into the caller's text, empty when it holds nothing but blanks.
std::string_view strip(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

// ASCII letters only; other bytes, including UTF-8, pass through unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

/// Drops a leading '+' (from_chars does not take one) unless a sign follows.
std::string_view drop_plus(std::string_view s) {
    // "+5" becomes "5"; "+-5", "++5" and a lone "+" keep their plus and then fail in from_chars.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+')
        s.remove_prefix(1);
    return s;
}

}  // namespace

std::string format_bool(bool value) {
    return value ? "True" : "False";
}

std::string format_int(std::int64_t value) {
    return std::to_string(value);
}

std::string format_real(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";

    // Shortest round-trip digits in scientific form, e.g. "-1.2345e+02".
    char buf[64];
    // Without a precision argument to_chars gives the shortest digits that read back exactly, e.g.
    // 123.45 gives "1.2345e+02".
    auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    auto e_pos = sci.find('e');
    std::string_view mantissa = sci.substr(0, e_pos);
    // The exponent text carries its sign ("+02", "-05"), which atoi reads.
    int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());

    std::string sign;
    if (mantissa.front() == '-') {
        sign = "-";
        mantissa.remove_prefix(1);
    }
    std::string digits;
    // "1.2345" becomes the digit string "12345"; the exponent alone now places the point.
    for (char c : mantissa)
        if (c != '.')
            digits += c;

    // e.g. 1.5e-07: digits "15", exponent -7 gives "1.5e-07"; 1e16 gives "1e+16", the magnitude
    // padded to two digits.
    if (exponent < -4 || exponent >= 16) {
        std::string out = sign + digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        int mag = std::abs(exponent);
        if (mag < 10)
            out += '0';
        out += std::to_string(mag);
        return out;
    }
    std::string int_part, frac_part;
    if (exponent < 0) {
        int_part = "0";
        // e.g. 0.0008: "8e-04", exponent -4, so three zeros before "8" give "0.0008".
        frac_part = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        // point is the count of integer digits: 123.45 has point 3, so "123" and "45"; 300
        // ("3e+02") pads to "300" and gets ".0".
        auto point = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= point) {
            int_part = digits + std::string(point - digits.size(), '0');
        } else {
            int_part = digits.substr(0, point);
            frac_part = digits.substr(point);
        }
    }
    if (frac_part.empty())
        frac_part = "0";
    return sign + int_part + "." + frac_part;
}

std::optional<bool> parse_bool(std::string_view text) {
    std::string t = lower(text);
    if (t == "1" || t == "yes" || t == "true" || t == "on")
        return true;
    if (t == "0" || t == "no" || t == "false" || t == "off")
        return false;
    return std::nullopt;
}

std::optional<std::int64_t> parse_int(std::string_view text) {
    std::string_view t = drop_plus(strip(text));
    if (t.empty())
        return std::nullopt;
    std::int64_t value = 0;
    // from_chars takes a leading '-' but no blanks or '+', hence the trimming; a number outside
    // int64 fails with result_out_of_range.
    auto res = std::from_chars(t.data(), t.data() + t.size(), value);
    if (res.ec != std::errc() || res.ptr != t.data() + t.size())
        return std::nullopt;
    return value;
}

std::optional<double> parse_real(std::string_view text) {
    std::string_view t = drop_plus(strip(text));
    if (t.empty())
        return std::nullopt;
    double value = 0.0;
    // A result that does not fit a double fails here; text like ".5" is accepted.
    auto res = std::from_chars(t.data(), t.data() + t.size(), value);
    if (res.ec != std::errc() || res.ptr != t.data() + t.size())
        return std::nullopt;
    // from_chars also reads "inf" and "nan", which are refused here.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace tarvio
