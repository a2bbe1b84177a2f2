// Deck: its project record (to_dict, from_dict) and the source a project
// names for a file or a sound-card input that has gone missing.
#include <limits>
#include <stdexcept>

#include "audio/decks/deck.h"
#include "config/defaults.h"
#include "config/record_values.h"
#include "utils/audio_loggers.h"

namespace tarvio {

namespace {

/// A path from a record value: nothing when missing, absent or empty.
std::optional<std::string> path_value(const Record& record, const std::string& key) {
    // A null (monostate) value, a missing key, a non-string value and an empty string all give
    // nothing.
    const Value* value = record.find(key);
    if (!value || std::holds_alternative<std::monostate>(*value))
        return std::nullopt;
    auto text = record_text(record, key);
    return text && !text->empty() ? text : std::nullopt;
}

// No number becomes a null Value; a number is widened to int64 for the record.
Value optional_int(const std::optional<int>& number) {
    return number ? Value{std::int64_t{*number}} : Value{};
}

/// A device index from a record value; nothing for an absent, empty,
/// "default" or unreadable value.
std::optional<int> device_index(const Record& record, const std::string& key) {
    // Text that is absent, empty or "default" gives nothing. Otherwise record_int must give a
    // value in 0..INT_MAX, so -1 or 3000000000 give nothing; an invalid_argument from record_int
    // also gives nothing, while other exceptions reach from_dict's handler.
    auto text = record_text(record, key);
    if (!text || text->empty() || *text == "default")
        return std::nullopt;
    try {
        auto number = record_int(record, key);
        if (number && *number >= 0 && *number <= std::numeric_limits<int>::max())
            return static_cast<int>(*number);
    } catch (const std::invalid_argument&) {
    }
    return std::nullopt;
}

}  // namespace

// An empty deck with no intro gives an empty Record, which from_dict rejects at once. A sound-card
// deck writes source_type and its device fields in place of "file". Paths go through the _for_save
// helpers so a project's relative paths survive a save.
Record Deck::to_dict() const {
    const auto intro = intro_file();
    if (state() == State::empty && !intro)
        return {};
    Record record;
    record.set("name", name());
    record.set("intro_file", _project_intro_file_for_save());
    if (is_soundcard_input()) {
        record.set("source_type", SOURCE_TYPE_SOUNDCARD_INPUT);
        record.set("soundcard_device_id", optional_int(soundcard_device_id()));
        record.set("soundcard_device_name", soundcard_device_name().value_or(""));
    } else {
        record.set("file", _project_file_for_save());
    }
    record.set("output_device_id", optional_int(output_device_id()));
    record.set("output_device_name", output_device_name());
    record.set("volume", volume.load());
    record.set("balance", balance.load());
    record.set("mute", mute.load());
    record.set("loop", loop.load());
    return record;
}

// Settings are applied before the source is loaded. Missing values take defaults: name "Deck
// <id>", volume 1.0, balance 0.0, mute and loop off, output device name "default".
bool Deck::from_dict(const Record& data) {
    if (data.empty())
        return false;
    try {
        set_name(record_text(data, "name").value_or("Deck " + std::to_string(deck_id)));
        set_intro_file(path_value(data, "intro_file"));
        volume.store(record_real(data, "volume").value_or(1.0));
        balance.store(record_real(data, "balance").value_or(0.0));
        mute.store(record_switch(data, "mute").value_or(false));
        loop.store(record_switch(data, "loop").value_or(false));
        set_output_device(device_index(data, "output_device_id"),
                          record_text(data, "output_device_name").value_or("default"));

        // The optional compares equal only when it is present and holds exactly that text.
        if (record_text(data, "source_type") == SOURCE_TYPE_SOUNDCARD_INPUT) {
            auto device_id = device_index(data, "soundcard_device_id");
            auto device_name = record_text(data, "soundcard_device_name").value_or("");
            // Returning here skips loading and path memory, but the settings applied above stay on
            // the deck.
            if (!device_id || device_name.empty()) {
                deck_log()->warn("Deck {}: incomplete soundcard config in project file", deck_id);
                return false;
            }
            bool loaded = load_soundcard_input(*device_id, device_name);
            // Paths are remembered whether or not the input opened, and the load result is still
            // returned.
            _remember_project_paths(data);
            return loaded;
        }
        auto file = path_value(data, "file");
        // A record with no source file counts as restored only when an intro file was set above.
        if (!file) {
            _remember_project_paths(data);
            return intro_file().has_value();
        }
        bool loaded = load_file(*file);
        _remember_project_paths(data);
        return loaded;
    } catch (const std::exception& e) {
        deck_log()->error("Error restoring Deck {} from project: {}", deck_id, e.what());
        return false;
    }
}

// Keeps a file that could not be opened: playback stops, the reader goes, and the path stays so
// that to_dict still writes it. The state becomes error. _lock is taken before fields_mutex_, as
// in keep_missing_input.
void Deck::_keep_missing_file(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    is_playing = false;
    is_paused = false;
    drop_handler_();
    is_stream_ = false;
    is_soundcard_input_ = false;
    {
        std::lock_guard<std::mutex> fields(fields_mutex_);
        soundcard_device_id_.reset();
        soundcard_device_name_.reset();
        file_path_ = path;
        reader_.reset();
    }
    has_file_path_ = true;
    position.set(0);
    _set_state(State::error);
}

// Keeps a sound-card input that could not be opened. The deck shows "[Input] <name>" as its path,
// and missing_input_ makes play() refuse until the deck gets a new source.
void Deck::keep_missing_input(int device_id, const std::string& device_name) {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    is_playing = false;
    is_paused = false;
    drop_handler_();
    {
        std::lock_guard<std::mutex> fields(fields_mutex_);
        soundcard_device_id_ = device_id;
        soundcard_device_name_ = device_name;
        file_path_ = "[Input] " + device_name;
        reader_.reset();
    }
    is_stream_ = true;
    is_soundcard_input_ = true;
    missing_input_ = true;
    has_file_path_ = true;
    position.set(0);
    _set_state(State::error);
}

}  // namespace tarvio
