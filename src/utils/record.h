// Record: the one ordered key/value type that parts of the program pass to
// each other (to_dict/from_dict of decks, mixer and effect chains; settings
// maps). Keys keep their insertion order; values are typed.
//
// Threads: a plain value type; not shared between threads without a copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tarvio {

/// A typed value: absent, switch, whole number, real number or text.
using Value = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

class Record {
  public:
    using Entry = std::pair<std::string, Value>;

    Record() = default;
    Record(std::initializer_list<Entry> entries) {
        for (const auto& e : entries)
            set(e.first, e.second);
    }

    /// Sets a key, keeping its position if it exists, else appending it.
    void set(const std::string& key, Value value) {
        for (auto& e : entries_) {
            if (e.first == key) {
                e.second = std::move(value);
                return;
            }
        }
        entries_.emplace_back(key, std::move(value));
    }
    void set(const std::string& key, const char* text) { set(key, Value{std::string(text)}); }
    // Exact overloads, so that a switch or a real number keeps its kind
    // (without them a bool or a double would be taken as a whole number).
    void set(const std::string& key, bool on) { set(key, Value{on}); }
    void set(const std::string& key, double number) { set(key, Value{number}); }
    template <typename T,
              std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    void set(const std::string& key, T number) {
        set(key, Value{static_cast<std::int64_t>(number)});
    }

    /// The value of a key, or nullptr when the key is missing.
    const Value* find(const std::string& key) const {
        for (const auto& e : entries_)
            if (e.first == key)
                return &e.second;
        return nullptr;
    }
    bool contains(const std::string& key) const { return find(key) != nullptr; }
    bool erase(const std::string& key) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == key) {
                entries_.erase(it);
                return true;
            }
        }
        return false;
    }

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    const std::vector<Entry>& entries() const { return entries_; }

    bool operator==(const Record& other) const = default;

  private:
    std::vector<Entry> entries_;
};

}  // namespace tarvio
