// Deck: construction, reading, loading sources and per-deck settings.
// Transport and seeking are in deck_transport.cpp, the project path memory
// in deck_project_paths.cpp.
#include "audio/decks/deck.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "audio/decks/deck_event_notifier.h"
#include "audio/effects/effect_chain.h"
#include "audio/realtime/deferred_releaser.h"
#include "config/defaults.h"
#include "utils/source_check.h"
#include "utils/audio_loggers.h"
#include "utils/url_redaction.h"

namespace tarvio {

namespace {

// Only these two lowercase prefixes at position 0 mark a network stream; any other text, including
// an upper-case prefix, goes down the local-file path.
bool is_stream_address(const std::string& text) {
    return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

/// A source as the log shows it: without a password, and shortened when
/// it is too long to be a source at all.
std::string shown_source(const std::string& source) {
    // Example: a 500-byte source shows its first 200 bytes with any password redacted, followed by
    // "... (500 bytes)"; a source of 200 bytes or fewer is shown whole.
    constexpr std::size_t kShownBytes = 200;
    std::string text = redact_url_password(source.substr(0, kShownBytes));
    if (source.size() > kShownBytes)
        text += "... (" + std::to_string(source.size()) + " bytes)";
    return text;
}

// An absent text becomes a default Value, so get_info gives a missing path no value rather than an
// empty string.
Value optional_text(const std::optional<std::string>& text) {
    return text ? Value{*text} : Value{};
}

}  // namespace

// Without a shared releaser or notifier the deck makes its own; own_events_ tracks only the
// notifier, since the destructor stops a notifier only when the deck made it.
Deck::Deck(int deck_id, int sample_rate, int buffer_size,
           std::shared_ptr<DeferredReleaser> releaser, std::shared_ptr<DeckEventNotifier> events)
    : deck_id(deck_id),
      sources(default_source_factories()),
      _target_sample_rate(sample_rate),
      _buffer_size(buffer_size),
      releaser_(releaser ? std::move(releaser) : std::make_shared<DeferredReleaser>()),
      events_(events ? events : std::make_shared<DeckEventNotifier>()),
      own_events_(!events),
      name_("Deck " + std::to_string(deck_id)) {
    create_audio_loggers();
}

Deck::~Deck() {
    // Pending reports still reach the hooks, while they exist.
    if (own_events_)
        events_->stop();
    // Taken so that dropping the handler cannot interleave with a control operation that still
    // holds the deck.
    std::lock_guard<std::recursive_mutex> lock(_lock);
    drop_handler_();
}

std::string_view Deck::state_text(State state) {
    switch (state) {
        case State::empty:
            return DECK_STATE_EMPTY;
        case State::loaded:
            return DECK_STATE_LOADED;
        case State::playing:
            return DECK_STATE_PLAYING;
        case State::paused:
            return DECK_STATE_PAUSED;
        case State::error:
            return DECK_STATE_ERROR;
    }
    // Reached only for a value outside the enumerators, which is shown as the error text.
    return DECK_STATE_ERROR;
}

std::string Deck::name() const {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    return name_;
}

std::optional<std::string> Deck::file_path() const {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    return file_path_;
}

std::optional<std::string> Deck::intro_file() const {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    return intro_file_;
}

std::optional<int> Deck::soundcard_device_id() const {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    return soundcard_device_id_;
}

std::optional<std::string> Deck::soundcard_device_name() const {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    return soundcard_device_name_;
}

std::optional<int> Deck::output_device_id() const {
    // -1 marks the global output, and any negative stored value reads as no device.
    int id = output_device_id_.load();
    return id >= 0 ? std::optional<int>(id) : std::nullopt;
}

std::string Deck::output_device_name() const {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    return output_device_name_;
}

std::shared_ptr<const DecodedAudio> Deck::audio_data() const {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    // Null both when no reader is installed yet and when the reader keeps no whole file in memory.
    return reader_ ? reader_->resident() : nullptr;
}

std::shared_ptr<FileReader> Deck::reader() const {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    return reader_;
}

std::optional<int> Deck::sample_rate() const {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    return sample_rate_;
}

std::optional<int> Deck::channels() const {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    return channels_;
}

std::shared_ptr<SourceHandler> Deck::stream_handler() const {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    return stream_handler_;
}

// On the render thread (the end of a file) the change is only recorded;
// the notifier's thread calls the hook (deliver_event).
void Deck::_set_state(State state, bool on_render_thread) {
    // The exchange stores the new state and returns the old one in one step, so a repeated state
    // is reported only once, even when two threads set it at the same time.
    const State old = state_.exchange(state);
    if (old == state)
        return;
    if (on_render_thread) {
        // The render thread never calls a hook itself; it only records the event with the deck
        // pointer, and the notifier later passes it back through deliver_event.
        events_->record(DeckEvent{DeckEvent::Kind::state_change, old, state, this});
        return;
    }
    call_state_hook_(old, state);
}

void Deck::record_playback_end() noexcept {
    events_->record(DeckEvent{DeckEvent::Kind::playback_end, State::empty, State::empty, this});
}

void Deck::record_read_late() noexcept {
    events_->record(DeckEvent{DeckEvent::Kind::read_late, State::empty, State::empty, this});
}

// A state change goes to the state hook. A late read is always logged and then offered to
// on_read_late. Any other kind is treated as the end of playback.
void Deck::deliver_event(const DeckEvent& event) {
    if (event.kind == DeckEvent::Kind::state_change) {
        call_state_hook_(event.old_state, event.new_state);
        return;
    }
    if (event.kind == DeckEvent::Kind::read_late) {
        deck_log()->warn("{}: the file could not be read fast enough", name());
        if (!on_read_late)
            return;
        // Hook exceptions are caught here so that a failing listener does not unwind into the
        // notifier's thread.
        try {
            on_read_late(deck_id);
        } catch (const std::exception& e) {
            deck_log()->error("Error in read late callback: {}", e.what());
        }
        return;
    }
    if (!on_playback_end)
        return;
    try {
        on_playback_end(deck_id);
    } catch (const std::exception& e) {
        deck_log()->error("Error in playback end callback: {}", e.what());
    } catch (...) {
        deck_log()->error("Error in playback end callback: unknown error");
    }
}

void Deck::call_state_hook_(State old_state, State new_state) {
    if (!on_state_change)
        return;
    try {
        on_state_change(deck_id, old_state, new_state);
    } catch (const std::exception& e) {
        deck_log()->error("Error in state change callback: {}", e.what());
    } catch (...) {
        deck_log()->error("Error in state change callback: unknown error");
    }
}

// Unpublishes the handler for the render thread, stops it, and lets the
// releaser drop it once no render block can be using it.
void Deck::drop_handler_() {
    // Every source change and unload passes through here, which is what clears the missing-input
    // flag.
    missing_input_ = false;
    std::shared_ptr<SourceHandler> old;
    {
        std::lock_guard<std::mutex> lock(fields_mutex_);
        // Moved out under the short mutex, so stream_handler() reads null at once, while the stop
        // below runs outside that mutex.
        old = std::move(stream_handler_);
        stream_handler_.reset();
    }
    // Unpublished before the handler is stopped, so no new render block picks it up. A block that
    // is already running may still hold the raw pointer.
    handler_for_render_.store(nullptr, std::memory_order_seq_cst);
    if (!old)
        return;
    try {
        old->stop();
    } catch (const std::exception& e) {
        deck_log()->error("Error stopping source on Deck {}: {}", deck_id, e.what());
    }
    // Handed to the releaser rather than destroyed here, because a render block that loaded the
    // raw pointer before the store above may still be using it.
    releaser_->retire(std::move(old));
}

void Deck::install_handler_(std::shared_ptr<SourceHandler> handler) {
    {
        std::lock_guard<std::mutex> lock(fields_mutex_);
        // The owning pointer is stored before the raw pointer is published, so the render thread
        // never sees a handler that nothing owns.
        stream_handler_ = handler;
    }
    handler_for_render_.store(handler.get(), std::memory_order_seq_cst);
}

// The remembered project paths belonged to the previous source; a new source must not be saved
// under them.
void Deck::forget_source_memory_() {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    _project_file_original.reset();
    _project_file_resolved.reset();
}

void Deck::forget_intro_memory_() {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    _project_intro_file_original.reset();
    _project_intro_file_resolved.reset();
}

// Runs on the handler's own thread without _lock; it only logs and changes the atomic state.
void Deck::on_source_error_(const char* what, const std::string& message) {
    deck_log()->error("{} on Deck {}: {}", what, deck_id, message);
    _set_state(State::error);
}

bool Deck::load_file(const std::string& path_or_url) {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    // Reset first, so that neither a new file nor a failed load plays with the previous file's
    // measured gain.
    normalization_gain.store(1.0f, std::memory_order_relaxed);
    try {
        if (is_stream_address(path_or_url)) {
            // A rejected address throws before the old handler is dropped, so the current source
            // stays in place while the catch puts the deck into error.
            if (const auto problem = SourceCheck::address_problem(path_or_url))
                throw std::runtime_error(shown_source(path_or_url) + ": " + *problem);
            // The old source is stopped before the new one is created, so that the deck never runs
            // two live handlers.
            drop_handler_();
            std::shared_ptr<SourceHandler> handler;
            if (sources.network_stream)
                handler = sources.network_stream(path_or_url, _target_sample_rate);
            if (handler) {
                // Errors the handler reports later put the deck into error from the handler's
                // thread.
                handler->on_error = [this](const std::string& message) {
                    on_source_error_("Stream error", message);
                };
            }
            if (handler && handler->start()) {
                install_handler_(handler);
                forget_source_memory_();
                {
                    std::lock_guard<std::mutex> fields(fields_mutex_);
                    soundcard_device_id_.reset();
                    soundcard_device_name_.reset();
                    file_path_ = path_or_url;
                    // The stream handler was created for _target_sample_rate, so the deck reports
                    // that rate and two channels.
                    sample_rate_ = _target_sample_rate;
                    channels_ = 2;
                }
                is_soundcard_input_ = false;
                is_stream_ = true;
                has_file_path_ = true;
                _set_state(State::loaded);
                return true;
            }
            deck_log()->error("Failed to start stream on Deck {}", deck_id);
            // A handler that was created but failed to start is also passed to the releaser rather
            // than destroyed here.
            if (handler)
                releaser_->retire(std::move(handler));
            _set_state(State::error);
            return false;
        }

        // Example: a missing path gives "File not found: " followed by the shown path. For any
        // other problem the problem text follows the shown path. Both cases end in the catch
        // below.
        if (const auto problem = SourceCheck::file_problem(path_or_url)) {
            if (*problem == "File not found")
                throw std::runtime_error("File not found: " + shown_source(path_or_url));
            throw std::runtime_error(shown_source(path_or_url) + ": " + *problem);
        }
        // A file deck gets no handler: the mixer decodes the file and installs its reader through
        // set_reader, which sets the rate and channel count.
        drop_handler_();
        is_stream_ = false;
        is_soundcard_input_ = false;
        forget_source_memory_();
        {
            std::lock_guard<std::mutex> fields(fields_mutex_);
            soundcard_device_id_.reset();
            soundcard_device_name_.reset();
            file_path_ = path_or_url;
        }
        has_file_path_ = true;
        _set_state(State::loaded);
        // A newly loaded file starts from frame 0.
        position.set(0);
        return true;
    } catch (const std::exception& e) {
        deck_log()->error("Error loading file in Deck {}: {}", deck_id, e.what());
        _set_state(State::error);
        return false;
    }
}

bool Deck::load_soundcard_input(int device_index, const std::string& device_name) {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    try {
        drop_handler_();
        std::shared_ptr<SourceHandler> handler;
        if (sources.soundcard_input)
            handler = sources.soundcard_input(device_index, device_name, _target_sample_rate,
                                              _buffer_size);
        if (handler) {
            handler->on_error = [this](const std::string& message) {
                on_source_error_("Soundcard input error", message);
            };
        }
        if (handler && handler->start()) {
            install_handler_(handler);
            forget_source_memory_();
            {
                std::lock_guard<std::mutex> fields(fields_mutex_);
                soundcard_device_id_ = device_index;
                soundcard_device_name_ = device_name;
                // The path shows the input as "[Input] " plus the device name, while the device
                // itself is kept in the sound-card fields for saving and reopening.
                file_path_ = "[Input] " + device_name;
                sample_rate_ = _target_sample_rate;
                channels_ = 2;
            }
            // An input counts as a stream too, so it is handled as live audio rather than as a
            // file deck.
            is_stream_ = true;
            is_soundcard_input_ = true;
            has_file_path_ = true;
            _set_state(State::loaded);
            return true;
        }
        deck_log()->error("Failed to open soundcard input on Deck {}", deck_id);
        if (handler)
            releaser_->retire(std::move(handler));
        _set_state(State::error);
        return false;
    } catch (const std::exception& e) {
        deck_log()->error("Error loading soundcard input in Deck {}: {}", deck_id, e.what());
        _set_state(State::error);
        return false;
    }
}

void Deck::unload() {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    normalization_gain.store(1.0f, std::memory_order_relaxed);
    // _lock is re-entrant, so stop() may take it again while this call holds it.
    stop();
    drop_handler_();
    is_stream_ = false;
    is_soundcard_input_ = false;
    has_file_path_ = false;
    {
        std::lock_guard<std::mutex> fields(fields_mutex_);
        file_path_.reset();
        _project_file_original.reset();
        _project_file_resolved.reset();
        _project_intro_file_original.reset();
        _project_intro_file_resolved.reset();
        // Unlike load_file, unload also drops the reader and the intro path memory, which leaves
        // the deck with nothing to play or save.
        reader_.reset();
        sample_rate_.reset();
        channels_.reset();
        soundcard_device_id_.reset();
        soundcard_device_name_.reset();
    }
    position.set(0);
    _set_state(State::empty);
}

void Deck::set_output_device(std::optional<int> device_id,
                             const std::optional<std::string>& device_name) {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    // An absent or negative id is stored as -1, the global output. An absent or empty name becomes
    // "default".
    output_device_id_ = device_id && *device_id >= 0 ? *device_id : -1;
    std::lock_guard<std::mutex> fields(fields_mutex_);
    output_device_name_ = device_name && !device_name->empty() ? *device_name : "default";
}

void Deck::set_reader(std::shared_ptr<FileReader> reader) {
    std::lock_guard<std::mutex> fields(fields_mutex_);
    if (reader) {
        // The reader's own rate is reported, and channels is set to 2 for every reader.
        sample_rate_ = reader->sample_rate();
        channels_ = 2;
    } else {
        sample_rate_.reset();
        channels_.reset();
    }
    reader_ = std::move(reader);
}

void Deck::mark_error() {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    is_playing = false;
    is_paused = false;
    if (state() != State::error)
        _set_state(State::error);
}

// Values that are not numbers (a damaged project file) leave the setting as it is.
void Deck::set_volume(double value) {
    // NaN or infinity is ignored. A finite value is clamped, so 1.7 becomes 1.0 and -0.2 becomes
    // 0.0.
    if (std::isfinite(value))
        volume = std::clamp(value, 0.0, 1.0);
}

void Deck::set_balance(double value) {
    // Clamped to -1..1, where -1 is fully left and 1 is fully right; see get_left_right_volumes.
    if (std::isfinite(value))
        balance = std::clamp(value, -1.0, 1.0);
}

void Deck::set_mute(bool value) {
    mute = value;
}
void Deck::toggle_mute() {
    mute = !mute.load();
}
void Deck::set_loop(bool value) {
    loop = value;
}
void Deck::toggle_loop() {
    loop = !loop.load();
}

void Deck::set_name(const std::string& name) {
    std::lock_guard<std::mutex> fields(fields_mutex_);
    name_ = name;
}

void Deck::set_intro_file(const std::optional<std::string>& path) {
    std::optional<std::string> now;
    {
        std::lock_guard<std::mutex> fields(fields_mutex_);
        // An empty path counts as no clip. The intro's project memory is cleared because it
        // described the previous clip.
        intro_file_ = path && !path->empty() ? path : std::nullopt;
        _project_intro_file_original.reset();
        _project_intro_file_resolved.reset();
        now = intro_file_;
    }
    // The hook gets the copy taken under the mutex and runs after the mutex is released, so it may
    // read the deck again.
    if (!on_intro_file_change)
        return;
    try {
        on_intro_file_change(deck_id, now);
    } catch (const std::exception& e) {
        deck_log()->error("Error in intro file callback: {}", e.what());
    }
}

double Deck::get_effective_volume() const {
    // Mute wins over volume without changing it, so unmuting restores the previous level.
    return mute.load() ? 0.0 : volume.load();
}

std::pair<double, double> Deck::get_left_right_volumes() const {
    const double v = get_effective_volume();
    const double b = balance.load();
    // Balance only lowers the opposite side. At volume 0.8, balance -0.5 gives (0.8, 0.4), +0.5
    // gives (0.4, 0.8), and 0 keeps both sides at 0.8.
    if (b <= 0.0)
        return {v, v * (1.0 + b)};
    return {v * (1.0 - b), v};
}

std::pair<double, double> Deck::get_file_gains() const {
    const auto [left, right] = get_left_right_volumes();
    // Example: left 0.8 and right 0.4 with a gain of 0.5 give (0.4, 0.2); the gain scales both
    // sides alike.
    const double gain = normalization_gain.load(std::memory_order_relaxed);
    return {left * gain, right * gain};
}

Record Deck::get_info() const {
    // Each field is read with its own lock or atomic load, so the record is not one snapshot: a
    // change made between two reads can mix old and new values.
    Record info;
    info.set("id", deck_id);
    info.set("name", name());
    info.set("state", std::string(state_text(state())));
    info.set("file_path", optional_text(file_path()));
    info.set("intro_file", optional_text(intro_file()));
    info.set("is_stream", Value{is_stream()});
    auto device = output_device_id();
    // A deck on the global output (-1) gives no value here rather than a number.
    info.set("output_device_id", device ? Value{std::int64_t{*device}} : Value{});
    info.set("output_device_name", output_device_name());
    info.set("volume", Value{volume.load()});
    info.set("balance", Value{balance.load()});
    info.set("mute", Value{mute.load()});
    info.set("loop", Value{loop.load()});
    info.set("is_playing", Value{is_playing.load()});
    info.set("is_paused", Value{is_paused.load()});
    info.set("position", Value{static_cast<std::int64_t>(position.frames())});
    return info;
}

Record Deck::get_effects_dict() const {
    // Without an effect chain the record is empty. An empty record is not applied, so the chain
    // keeps its current settings.
    return effects ? effects->to_dict() : Record{};
}

void Deck::load_effects_dict(const Record& data) {
    if (effects && !data.empty())
        effects->from_dict(data);
}

}  // namespace tarvio
