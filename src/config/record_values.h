// Reading and writing the values of a Record as the project files hold them:
// a value may come typed (from to_dict) or as the text read from a file, and
// every reader accepts both.
//
// Threads: pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "utils/record.h"

namespace tarvio {

/// The text form in a file: "None", "True"/"False", decimal, the shortest
/// real with a digit after the point (1e-05 below 0.0001), texts verbatim.
std::string value_to_text(const Value& value);

/// The value of a key as text (typed values in their text form), or nothing
/// when the key is missing.
std::optional<std::string> record_text(const Record& record, const std::string& key);

/// A real number, or nothing when the key is missing. Throws
/// std::invalid_argument naming the key when the value is not a number.
std::optional<double> record_real(const Record& record, const std::string& key);

/// A whole number, or nothing when the key is missing. Throws
/// std::invalid_argument naming the key when the value is not one.
std::optional<std::int64_t> record_int(const Record& record, const std::string& key);

/// A switch, or nothing when the key is missing: a switch value as it is, a
/// text true exactly when it reads "true" in any case, a number when not 0.
std::optional<bool> record_switch(const Record& record, const std::string& key);

}  // namespace tarvio
