// DeviceChoice: which output device a stream plays on. One of: the system's
// default output, no physical output ("null", the timed virtual output), or
// a PortAudio device index. Its text form is the one stored in the settings
// and used as the multiroom device key: "default", "null" or the index in
// decimal.
//
// Threads: a plain value.
#pragma once

#include <string>

namespace tarvio {

/// The device choice for "no physical output" (the timed virtual output).
inline constexpr const char* NULL_OUTPUT_DEVICE = "null";

class DeviceChoice {
  public:
    enum class Kind { system_default, null_output, index };

    DeviceChoice() = default;
    static DeviceChoice system_default() { return DeviceChoice(); }
    static DeviceChoice null_output() { return DeviceChoice(Kind::null_output, -1); }
    static DeviceChoice device(int index) { return DeviceChoice(Kind::index, index); }

    Kind kind() const { return kind_; }
    bool is_default() const { return kind_ == Kind::system_default; }
    bool is_null() const { return kind_ == Kind::null_output; }
    bool is_index() const { return kind_ == Kind::index; }
    /// The PortAudio index; -1 unless is_index().
    int index() const { return index_; }

    /// "default", "null" or the index in decimal.
    std::string to_string() const;

    bool operator==(const DeviceChoice& other) const = default;

  private:
    DeviceChoice(Kind kind, int index) : kind_(kind), index_(index) {}

    Kind kind_ = Kind::system_default;
    int index_ = -1;
};

}  // namespace tarvio
