// AudioEngine: construction, devices, the master output and workers.
// Block operations are in audio_engine_blocks.cpp.
#include "audio/engine/audio_engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "audio/decoding/audio_file_decoder.h"
#include "audio/decoding/file_reader_opener.h"
#include "audio/decoding/linear_resampler.h"
#include "audio/engine/output_device_worker.h"
#include "audio/engine/port_audio_session.h"
#include "audio/engine/virtual_output.h"
#include "audio/realtime/realtime_log.h"
#include "config/defaults.h"
#include "utils/audio_loggers.h"
#include "utils/helpers.h"

namespace tarvio {

namespace {

// Strips leading and trailing whitespace, then lowercases, so a setting such as " Null\n" compares
// as "null"; a string of only whitespace gives the empty string.
std::string trimmed_lower(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r\n\f\v");
    if (begin == std::string::npos)
        return {};
    auto end = text.find_last_not_of(" \t\r\n\f\v");
    std::string out = text.substr(begin, end - begin + 1);
    // The cast to unsigned char keeps std::tolower defined for bytes above 127, which are negative
    // as plain char.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// An empty string is not digits, and a sign is not a digit, so "-1" is looked up as a device name
// rather than as an index.
bool all_digits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

namespace {

std::chrono::milliseconds default_stall_limit(int buffer_size, int sample_rate) {
    const double block_ms = 1000.0 * std::max(buffer_size, 1) / std::max(sample_rate, 1);
    return std::chrono::milliseconds(
        std::max<long long>(300, std::llround(std::ceil(8.0 * block_ms))));
}

}  // namespace

AudioEngine::AudioEngine(int buffer_size, int sample_rate, const Value& device)
    : buffer_size(buffer_size),
      sample_rate(sample_rate),
      stall_limit(default_stall_limit(buffer_size, sample_rate)) {
    // The render thread logs through these; they must exist before it runs.
    create_audio_loggers();
    RealtimeLog::instance();
    // A device named by index or name needs PortAudio's device list, which
    // can take a second to read: it is checked at its first use.
    if (names_a_device_(device))
        unvalidated_device_ = device;
    else
        device_ = _validate_device(device);
    // Mirrors device_ for the lock-free is_null_output_device; every place that changes device_
    // stores it again. A device left for later validation is named by index or name, so it is
    // never the null output.
    device_is_null_.store(device_.is_null());
    check_ffmpeg_in_background();  // asked once per run; read when first needed
    // The engine hands itself to the watchdog through its private DeviceWatchdog::Output base; the
    // watchdog is created last, once the device state it reads is set.
    watchdog_ = std::make_unique<DeviceWatchdog>(static_cast<DeviceWatchdog::Output&>(*this),
                                                 std::chrono::milliseconds(50));
}

AudioEngine::~AudioEngine() {
    // A start still opening the device gives up if it has not begun, and
    // is waited for if it has: it would start the watchdog again.
    {
        std::lock_guard<std::recursive_mutex> lock(_lock);
        ++generation_;
    }
    join_opener_();
    // The watchdog acts on the output: it ends first.
    watchdog_->stop();
    // The qualified call runs this class's stop; in a destructor any overriding class is already
    // gone.
    AudioEngine::stop_stream();
}

// validated_device_ may write device_ once, to check a choice the constructor deferred; the
// const_cast allows that under `_lock`.
DeviceChoice AudioEngine::device() const {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    return const_cast<AudioEngine*>(this)->validated_device_();
}

// "default" must match exactly, while the null device is matched after trimming and lowercasing.
// An index counts as naming a device; an absent value or any other alternative does not.
bool AudioEngine::names_a_device_(const Value& device) {
    const auto* text = std::get_if<std::string>(&device);
    if (text != nullptr)
        return *text != "default" && trimmed_lower(*text) != NULL_OUTPUT_DEVICE;
    return std::holds_alternative<std::int64_t>(device);
}

const DeviceChoice& AudioEngine::validated_device_() {
    // The pending value is moved out and cleared before it is validated, so the check runs at most
    // once, even when it falls back to the default.
    if (unvalidated_device_) {
        const Value device = std::move(*unvalidated_device_);
        unvalidated_device_.reset();
        device_ = _validate_device(device);
    }
    return device_;
}

// Lock-free: the render thread asks while a control thread may hold `_lock`
// and wait for that very render call to end (stop_stream).
bool AudioEngine::is_null_output_device() const {
    return device_is_null_.load();
}

// A session is kept only when it initialised; a failed one is dropped, so the next call tries
// PortAudio again. Callers get a shared_ptr, so a worker holding the session keeps it alive after
// the engine lets go.
std::shared_ptr<PortAudioSession> AudioEngine::_portaudio() {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    if (!portaudio_) {
        auto session = std::make_shared<PortAudioSession>();
        if (!session->ok())
            throw AudioStreamError(session->error_text());
        portaudio_ = std::move(session);
    }
    return portaudio_;
}

DeviceChoice AudioEngine::_validate_device(const DeviceChoice& device) {
    // The index form is checked again against PortAudio's current list; the default and null
    // choices need no device list and come back as they are.
    if (device.is_index())
        return _validate_device(Value{std::int64_t{device.index()}});
    return device;
}

DeviceChoice AudioEngine::_validate_device(const Value& device) {
    if (std::holds_alternative<std::monostate>(device))
        return DeviceChoice::system_default();
    const auto* text = std::get_if<std::string>(&device);
    const auto* number = std::get_if<std::int64_t>(&device);
    if (text == nullptr && number == nullptr)
        return DeviceChoice::system_default();
    if (text != nullptr) {
        if (*text == "default")
            return DeviceChoice::system_default();
        if (trimmed_lower(*text) == NULL_OUTPUT_DEVICE)
            return DeviceChoice::null_output();
    }
    // The lock and PortAudio are only needed past this point; the absent, "default" and "null"
    // cases above never touch PortAudio.
    std::lock_guard<std::recursive_mutex> lock(_lock);
    try {
        _portaudio();
        if (number != nullptr)
            return validate_index_(*number, std::to_string(*number));
        // A string of digits is taken as an index: "3" is checked as device 3. A number too long
        // for long long becomes -1, which fails the range check and logs the text as written.
        if (all_digits(*text)) {
            long long index = -1;
            try {
                index = std::stoll(*text);
            } catch (const std::out_of_range&) {
                index = -1;  // far beyond any device list
            }
            return validate_index_(index, *text);
        }
        return validate_name_(*text);
    } catch (const std::exception& e) {
        engine_log()->error("Error validating device: {}, using default", e.what());
    }
    return DeviceChoice::system_default();
}

// `shown` is the text the user gave, used only in warnings. An index inside the list whose device
// has no output channels also falls back to the default.
DeviceChoice AudioEngine::validate_index_(long long index, const std::string& shown) {
    PaDeviceIndex count = Pa_GetDeviceCount();
    if (count < 0)
        throw AudioStreamError(PortAudioSession::describe(count));
    if (index >= 0 && index < count) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(static_cast<PaDeviceIndex>(index));
        if (info != nullptr && info->maxOutputChannels > 0)
            return DeviceChoice::device(static_cast<int>(index));
        engine_log()->warn("Device {} has no output channels, using default", shown);
        return DeviceChoice::system_default();
    }
    engine_log()->warn("Device index {} out of range, using default", shown);
    return DeviceChoice::system_default();
}

// The match is exact and case-sensitive against PortAudio's name. When two output devices share a
// name, the lower index wins.
DeviceChoice AudioEngine::validate_name_(const std::string& name) {
    PaDeviceIndex count = Pa_GetDeviceCount();
    if (count < 0)
        throw AudioStreamError(PortAudioSession::describe(count));
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info != nullptr && info->maxOutputChannels > 0 && info->name != nullptr &&
            name == info->name)
            return DeviceChoice::device(i);
    }
    engine_log()->warn("Device '{}' not found, using default", name);
    return DeviceChoice::system_default();
}

// A negative index returns before the lock is taken. A PortAudio error code from the count is
// negative, so `index >= count` turns it into false; failures return false without logging.
bool AudioEngine::has_output_device(int index) {
    if (index < 0)
        return false;
    std::lock_guard<std::recursive_mutex> lock(_lock);
    try {
        _portaudio();
    } catch (const std::exception&) {
        return false;
    }
    if (index >= Pa_GetDeviceCount())
        return false;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(static_cast<PaDeviceIndex>(index));
    return info != nullptr && info->maxOutputChannels > 0;
}

// For a device "Speakers" on host API "X" the display name is "Speakers (X)". On any error the
// partly built list is cleared, so the result is all devices or none.
std::vector<OutputDeviceInfo> AudioEngine::get_available_devices() {
    std::vector<OutputDeviceInfo> devices;
    std::lock_guard<std::recursive_mutex> lock(_lock);
    try {
        _portaudio();
        PaDeviceIndex count = Pa_GetDeviceCount();
        if (count < 0)
            throw AudioStreamError(PortAudioSession::describe(count));
        for (PaDeviceIndex i = 0; i < count; ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            if (info == nullptr || info->maxOutputChannels <= 0)
                continue;
            OutputDeviceInfo entry;
            entry.index = i;
            entry.name = info->name != nullptr ? info->name : "";
            const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
            std::string api_name = api != nullptr && api->name != nullptr ? api->name : "";
            entry.display_name = api_name.empty() ? entry.name : entry.name + " (" + api_name + ")";
            entry.channels = info->maxOutputChannels;
            entry.sample_rate = info->defaultSampleRate;
            devices.push_back(std::move(entry));
        }
    } catch (const std::exception& e) {
        engine_log()->error("Error getting audio devices: {}", e.what());
        devices.clear();
    }
    return devices;
}

void AudioEngine::start_stream(RenderFunction render, bool retry_with_default) {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    // A running output is stopped under the same lock, so no other thread can start one in
    // between.
    if (_stream || _virtual_output)
        stop_stream();
    start_stream_locked_(render, retry_with_default);
}

void AudioEngine::start_stream_locked_(const RenderFunction& render, bool retry_with_default) {
    // Raising the generation first makes the watchdog drop any plan made for the previous output.
    ++generation_;
    render_ = render;
    // A device still to be checked is a named one, never "null".
    if (!unvalidated_device_ && device_.is_null()) {
        _virtual_output = std::make_unique<VirtualOutput>(render, buffer_size, sample_rate);
        _running = true;
        return;
    }
    // The background start is used once: the flag is cleared before it is tried. It is skipped
    // while an earlier opener thread is still joinable, and also when no thread can be created;
    // both cases fall through to opening here.
    if (open_next_in_background_) {
        open_next_in_background_ = false;
        if (!opener_.joinable()) {
            try {
                opening_ = true;
                // The thread gets the current generation, so a later stop or start, which raises
                // it, can tell the thread its start is stale.
                opener_ = std::thread(&AudioEngine::open_in_background_, this, generation_, render,
                                      retry_with_default);
                _running = true;
                return;
            } catch (const std::system_error& e) {
                engine_log()->warn("No thread to open the output device on ({}); opening it here",
                                   e.what());
            }
        }
    }
    try {
        _stream = open_master_stream_(render, retry_with_default);
        _running = true;
        // The watchdog is started only for a real device stream; the null-device path above
        // returns without it.
        watchdog_->start();
        tell_own_rate_once_();
    } catch (const std::exception& e) {
        engine_log()->error("Error starting audio stream: {}", e.what());
        _running = false;
        // After a failed start nothing renders, so the render function is cleared and the error is
        // rethrown as AudioStreamError.
        render_ = nullptr;
        throw AudioStreamError(e.what());
    }
}

void AudioEngine::stop_stream() noexcept {
    std::unique_ptr<VirtualOutput> virtual_output;
    std::unique_ptr<OutputStream> stream;
    try {
        // The mutex lock itself may throw std::system_error; the try keeps the noexcept promise.
        std::lock_guard<std::recursive_mutex> lock(_lock);
        ++generation_;
        render_ = nullptr;
        stream = std::move(_stream);
        virtual_output = std::move(_virtual_output);
        _running = false;
        // Standby, the playing index and the device rate are reset so that playing_main_device,
        // on_standby and device_rate report no output.
        standby_ = false;
        playing_index_ = -1;
        device_rate_ = 0;
    } catch (const std::exception& e) {
        engine_log()->error("Error stopping audio stream: {}", e.what());
    }
    // Bounded: a stream whose device went away is left behind after
    // OutputStream::kCloseLimit; it renders nothing more either way.
    if (stream)
        stream->close();
    try {
        if (virtual_output)
            virtual_output->stop(std::chrono::milliseconds(1000));
    } catch (const std::exception& e) {
        engine_log()->error("Error stopping audio stream: {}", e.what());
    }
}

bool AudioEngine::is_running() const {
    return _running.load();
}

// The index and null forms become their Value spellings; any other choice becomes an absent Value,
// which validates to the system default.
bool AudioEngine::set_device(const DeviceChoice& device, RenderFunction render) {
    if (device.is_index())
        return set_device(Value{std::int64_t{device.index()}}, std::move(render));
    if (device.is_null())
        return set_device(Value{std::string(NULL_OUTPUT_DEVICE)}, std::move(render));
    return set_device(Value{}, std::move(render));
}

bool AudioEngine::set_device(const Value& device, RenderFunction render) {
    DeviceChoice new_device = _validate_device(device);
    std::lock_guard<std::recursive_mutex> lock(_lock);
    bool was_running = _running.load();
    // Read through validated_device_, so a choice the constructor deferred is checked before it is
    // kept for the restore.
    DeviceChoice old_device = validated_device_();
    if (was_running)
        stop_stream();
    device_ = new_device;
    device_is_null_.store(device_.is_null());
    if (was_running && render) {
        try {
            start_stream(render, true);
        } catch (const std::exception& e) {
            engine_log()->error("Failed to restart stream with new device: {}", e.what());
            device_ = old_device;
            device_is_null_.store(device_.is_null());
            start_stream(render, true);
            return false;
        }
    }
    return true;
}

void AudioEngine::set_backup_device(const Value& device) {
    const auto* text = std::get_if<std::string>(&device);
    // None means an absent value, an empty or all-whitespace string, or "null" in any case and
    // spacing.
    const bool none = std::holds_alternative<std::monostate>(device) ||
                      (text != nullptr && (trimmed_lower(*text).empty() ||
                                           trimmed_lower(*text) == NULL_OUTPUT_DEVICE));
    // Checked at its first use: the check may need PortAudio's device list,
    // which a start in the background may still be reading under `_lock`.
    std::lock_guard<std::mutex> lock(backup_mutex_);
    backup_setting_ = none ? std::nullopt : std::optional<Value>(device);
    // Raising the version makes validated_backup_ check the new setting at its next use.
    ++backup_version_;
}

std::optional<DeviceChoice> AudioEngine::backup_device() const {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    return const_cast<AudioEngine*>(this)->validated_backup_();
}

std::optional<DeviceChoice> AudioEngine::validated_backup_() {
    std::optional<Value> setting;
    std::uint64_t version = 0;
    {
        std::lock_guard<std::mutex> lock(backup_mutex_);
        // The cached result is reused while no new setting arrived since it was checked.
        if (backup_checked_version_ == backup_version_)
            return backup_;
        setting = backup_setting_;
        version = backup_version_;
    }
    std::optional<DeviceChoice> backup;
    // Validation runs outside backup_mutex_, so set_backup_device never waits on PortAudio.
    if (setting)
        backup = _validate_device(*setting);
    std::lock_guard<std::mutex> lock(backup_mutex_);
    // The result is cached only when no newer setting arrived meanwhile. For example, if version 3
    // was read and a set raised it to 4 during the check, the result is returned but not cached,
    // and the next call checks again.
    if (version == backup_version_) {
        backup_ = backup;
        backup_checked_version_ = version;
    }
    return backup;
}

void AudioEngine::report_output_notice(const OutputNotice& notice) {
    watchdog_->report(notice);
}

void AudioEngine::set_output_notice_handler(std::function<void(const OutputNotice&)> handler) {
    std::lock_guard<std::mutex> lock(start_notice_mutex_);
    notice_handler_set_ = static_cast<bool>(handler);
    watchdog_->set_notice_handler(std::move(handler));
    // A start notice kept while no handler was set goes to the new handler; a null handler keeps
    // it waiting.
    if (notice_handler_set_ && unheard_start_notice_) {
        watchdog_->report(*unheard_start_notice_);
        unheard_start_notice_.reset();
    }
}

void AudioEngine::request_return_to_main_device() {
    watchdog_->request_return_to_main();
}

bool AudioEngine::playing_main_device() const {
    const int playing = playing_index_.load();
    // playing_index_ is -1 without a stream, so the result is false while the output is stopped.
    return playing >= 0 && playing == main_index_.load();
}

bool AudioEngine::on_standby() const {
    return standby_.load();
}

std::unique_ptr<OutputDeviceWorker> AudioEngine::create_output_worker(const DeviceChoice& device) {
    // Even a DeviceChoice is checked again here, since the device list may have changed since it
    // was made.
    DeviceChoice valid = _validate_device(device);
    std::shared_ptr<PortAudioSession> session;
    try {
        session = _portaudio();
    } catch (const std::exception&) {
        // start() reports it: the worker cannot open a stream without PortAudio.
    }
    // The session may be null here; the worker then cannot open its stream.
    return std::make_unique<OutputDeviceWorker>(std::move(session), valid, sample_rate,
                                                buffer_size);
}

namespace {

AudioFileDecoder::Options decoder_options(const AudioEngine& engine) {
    AudioFileDecoder::Options options;
    options.sample_rate = engine.sample_rate;
    // The options point at the engine's own availability check rather than copying it. Options are
    // built per call, so changes to the size limit or the timeout apply from the next load.
    options.ffmpeg_available = &engine.ffmpeg_available;
    options.max_decoded_bytes = engine.max_decoded_bytes;
    options.ffmpeg_timeout = engine.ffmpeg_timeout;
    return options;
}

}  // namespace

std::shared_ptr<const DecodedAudio> AudioEngine::load_audio_file(
    const std::string& file_path) const {
    return AudioFileDecoder(decoder_options(*this)).load(file_path);
}

std::shared_ptr<FileReader> AudioEngine::open_file_reader(const std::string& file_path) const {
    return FileReaderOpener(decoder_options(*this)).open(file_path);
}

std::vector<float> AudioEngine::_resample(const std::vector<float>& frames, int source_rate,
                                          int target_rate) {
    if (source_rate == target_rate)
        return frames;
    // Frames are taken as interleaved stereo: the size is halved, and an odd trailing sample is
    // left out. Equal rates return a plain copy.
    const std::uint64_t in_frames = frames.size() / 2;
    const std::uint64_t out_frames =
        LinearResampler::output_length(in_frames, source_rate, target_rate);
    std::vector<float> out(static_cast<std::size_t>(out_frames) * 2);
    LinearResampler resampler(in_frames, out_frames);
    resampler.feed(frames.data(), static_cast<std::size_t>(in_frames), out.data());
    return out;
}

}  // namespace tarvio
