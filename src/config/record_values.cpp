/*
 * Converts Record values between their typed variant form and the text a file holds. value_to_text
 * renders each alternative. The record_* readers look a key up, answer nullopt when it is missing,
 * and accept either a typed value or its text. record_real and record_int throw
 * std::invalid_argument naming the key when a value will not convert; record_switch never throws.
 */
#include "config/record_values.h"

#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "config/value_text.h"

namespace tarvio {

std::string value_to_text(const Value& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            // An absent value (monostate) is written as the text None.
            if constexpr (std::is_same_v<T, std::monostate>)
                return "None";
            else if constexpr (std::is_same_v<T, bool>)
                return format_bool(v);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return format_int(v);
            else if constexpr (std::is_same_v<T, double>)
                return format_real(v);
            else
                return v;
        },
        value);
}

std::optional<std::string> record_text(const Record& record, const std::string& key) {
    const Value* value = record.find(key);
    if (!value)
        return std::nullopt;
    return value_to_text(*value);
}

std::optional<double> record_real(const Record& record, const std::string& key) {
    const Value* value = record.find(key);
    if (!value)
        return std::nullopt;
    // NaN and infinities are not accepted; they fall through to the throw.
    if (const auto* d = std::get_if<double>(value); d && std::isfinite(*d))
        return *d;
    if (const auto* i = std::get_if<std::int64_t>(value))
        return static_cast<double>(*i);
    // Text is parsed with parse_real. A bool or an absent value reaches the throw.
    if (const auto* s = std::get_if<std::string>(value))
        if (auto number = parse_real(*s))
            return number;
    throw std::invalid_argument(key + " is not a number: '" + value_to_text(*value) + "'");
}

std::optional<std::int64_t> record_int(const Record& record, const std::string& key) {
    const Value* value = record.find(key);
    if (!value)
        return std::nullopt;
    // A double is not taken as a whole number, so even a typed 2.0 throws.
    if (const auto* i = std::get_if<std::int64_t>(value))
        return *i;
    if (const auto* s = std::get_if<std::string>(value))
        if (auto number = parse_int(*s))
            return number;
    throw std::invalid_argument(key + " is not a whole number: '" + value_to_text(*value) + "'");
}

std::optional<bool> record_switch(const Record& record, const std::string& key) {
    const Value* value = record.find(key);
    if (!value)
        return std::nullopt;
    if (const auto* b = std::get_if<bool>(value))
        return *b;
    if (const auto* i = std::get_if<std::int64_t>(value))
        return *i != 0;
    if (const auto* d = std::get_if<double>(value))
        return *d != 0.0;
    // Only "true" in any letter case is on: "TRUE" gives true, while "1", "yes" and "on" give
    // false.
    if (const auto* s = std::get_if<std::string>(value)) {
        std::string lower = *s;
        for (auto& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return lower == "true";
    }
    // An absent value (monostate) reads as off.
    return false;
}

}  // namespace tarvio
