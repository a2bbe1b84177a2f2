// audio/engine: sound devices and output streams and the virtual output.
//
// AudioEngine: the program's only contact with sound devices. Validates
// device choices and lists output devices, hands whole files to the
// decoder (audio/decoding) at the engine's sample rate, offers the block
// operations the mixer builds on (gain per channel, soft-clipped mixing,
// silence) and runs the master output: a PortAudio stream whose callback is
// the mixer's render function, or, with the device "null", a virtual output
// thread that calls the same function at the pace of a device. Makes the
// OutputDeviceWorker objects of multiroom playback.
//
// A DeviceWatchdog looks after the master device stream: when the device
// stops asking for blocks, the virtual output takes over at once and the
// engine tries the same device, the backup device (backup_output_device)
// and the default device until one plays; it reports this through the
// output notice handler. Returning to the main device is the user's
// command (request_return_to_main_device). Stopping a stream never waits
// without bound (OutputStream::close).
//
// A device that refuses the engine's rate but takes its own plays at its
// own rate behind a RateConverter; everything else keeps the engine's rate.
// The program's first start opens the device on a helper thread
// (open_next_start_in_background), so that nothing waits for PortAudio's
// first look at the system's devices.
//
// Threads: construction, device queries, start_stream, stop_stream,
// set_device and create_output_worker on ordinary threads (the user
// interface, the device-change worker, the multiroom thread), serialised by
// the re-entrant `_lock`. load_audio_file and the block operations run on
// any thread and touch no shared state; the allocation-free block
// operations (apply_gains, soft_clip) are the ones the render thread uses.
// The render function itself runs on PortAudio's thread or the virtual
// output's thread, never both at once. The watchdog's thread acts on the
// output under `_lock` too, and calls the notice handler; so does the
// helper thread of a start in the background, which holds `_lock` while it
// opens the device (a stop or a device change waits for it).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/decoding/decoded_audio.h"
#include "audio/engine/audio_block.h"
#include "audio/engine/device_choice.h"
#include "audio/engine/device_watchdog.h"
#include "audio/engine/output_notice.h"
#include "audio/engine/output_stream.h"
#include "audio/engine/render_function.h"
#include "utils/ffmpeg_availability.h"
#include "utils/record.h"

namespace tarvio {

class FileReader;
class OutputDeviceWorker;
class PortAudioSession;
class VirtualOutput;

/// One output device as get_available_devices lists it.
struct OutputDeviceInfo {
    int index = -1;
    std::string name;
    std::string display_name;  // "name (host API)", or the name alone
    int channels = 0;          // maximum output channels
    double sample_rate = 0.0;  // the device's default rate
};

class AudioEngine : private DeviceWatchdog::Output {
  public:
    /// Stores the values and `device` (absent, "default", "null", an index
    /// or a device name). Opens nothing: a device named by index or name is
    /// validated at its first use (device(), a start), which reads
    /// PortAudio's device list.
    explicit AudioEngine(int buffer_size = 2048, int sample_rate = 44100, const Value& device = {});
    /// Stops the master output.
    virtual ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    const int buffer_size;
    const int sample_rate;

    /// The validated master device choice.
    DeviceChoice device() const;

    /// Any form of device choice -> a usable one (warnings as it falls back).
    DeviceChoice _validate_device(const Value& device);
    DeviceChoice _validate_device(const DeviceChoice& device);

    /// True when `device` (or, without argument, the engine's own) is "null".
    /// The form without argument takes no lock (the render thread uses it).
    bool is_null_output_device() const;
    static bool is_null_output_device(const DeviceChoice& device) { return device.is_null(); }

    /// True when PortAudio lists `index` as a device with output channels.
    /// Logs nothing (the multiroom loop asks on every pass).
    bool has_output_device(int index);

    /// Devices with at least one output channel; empty on error.
    std::vector<OutputDeviceInfo> get_available_devices();

    /// The whole file decoded to interleaved stereo at the engine's rate, or
    /// null after one log line (AudioFileDecoder with the options below).
    std::shared_ptr<const DecodedAudio> load_audio_file(const std::string& file_path) const;
    /// A reader of the file at the engine's rate (FileReaderOpener with the
    /// options below): reads the header now, decodes on its own thread as
    /// the deck plays. Null after one log line.
    std::shared_ptr<FileReader> open_file_reader(const std::string& file_path) const;

    /// Linear resampling of interleaved stereo frames between rates.
    static std::vector<float> _resample(const std::vector<float>& frames, int source_rate,
                                        int target_rate);

    /// A new block: left channel x left_gain, right x right_gain. A block
    /// that is not stereo comes back unchanged.
    static AudioBlock apply_volume_and_balance(const AudioBlock& block, float left_gain,
                                               float right_gain);
    /// Sum of the blocks, then the hyperbolic tangent of every sample; an
    /// empty list gives a silent block of buffer_size frames.
    AudioBlock mix_audio(const std::vector<AudioBlock>& blocks) const;
    /// Zeros, frames x channels.
    static AudioBlock create_silence(std::size_t frames, int channels = 2);

    /// The render path's in-place forms of the operations above.
    static void apply_gains(float* block, std::size_t frames, float left_gain,
                            float right_gain) noexcept;
    static void soft_clip(float* samples, std::size_t count) noexcept;

    /// Starts the master output with `render` (restarts it when running).
    /// An unusable chosen device is retried on the default device when
    /// `retry_with_default` is set. Throws AudioStreamError on failure.
    virtual void start_stream(RenderFunction render, bool retry_with_default = true);
    /// Starts the master output the way the program's first start does,
    /// and never throws: when neither the device nor the default device
    /// opens, the virtual output renders instead (the mixer, the recorder
    /// and the streamer go on at real time), the notice handler hears
    /// `unavailable` (once until the main device plays again), and the
    /// watchdog tries the devices, the backup device included, as after a
    /// loss.
    /// Changes of mode that stop and start the output use it.
    void start_output(RenderFunction render) noexcept;
    /// The next start_stream returns at once and a helper thread opens the
    /// device (PortAudio's first look at the system's devices can take a
    /// second); the output counts as running from the call on, and renders
    /// from the moment the device plays. When neither the device nor the
    /// default device opens, the virtual output runs instead, the notice
    /// handler hears `unavailable`, and the watchdog tries the devices again
    /// as after a loss until one plays. Later starts wait again.
    void open_next_start_in_background();
    /// The rate the device stream plays at: sample_rate, or the device's own
    /// rate when it refused sample_rate and a RateConverter stands between
    /// (see open_device_stream_); 0 while no device stream plays.
    int device_rate() const { return device_rate_.load(); }
    /// True while a start in the background is still opening the device.
    bool opening_device() const { return opening_.load(); }
    /// Stops the master output; never throws. After the return the render
    /// function is not called again.
    virtual void stop_stream() noexcept;
    virtual bool is_running() const;

    /// Changes the master device; restarts a running output with `render`
    /// (when given). False when the restart failed and the old device was
    /// restored.
    virtual bool set_device(const Value& device, RenderFunction render = nullptr);
    bool set_device(const DeviceChoice& device, RenderFunction render = nullptr);

    /// The device used when the main device is lost (absent: none). Takes
    /// the same forms as the device; "null" and "" mean none. Returns at
    /// once: a device named by index or name is checked at its first use.
    void set_backup_device(const Value& device);
    std::optional<DeviceChoice> backup_device() const;
    /// Where notices about a lost or returned device go (the watchdog's
    /// thread calls it; null: nowhere). After the call the previous handler
    /// is not running and never runs again. The start's own notices
    /// (`own_rate`, `unavailable`) made while no handler was set are handed
    /// to the next handler set, from this call.
    void set_output_notice_handler(std::function<void(const OutputNotice&)> handler);
    /// Hands a notice about another output (a multiroom room's device) to
    /// that handler; any ordinary thread.
    void report_output_notice(const OutputNotice& notice);
    /// Moves the output back to the main device; the result comes as a
    /// notice. Returns at once.
    void request_return_to_main_device();
    /// True while a device stream plays on the main device (false on the
    /// backup or default device, on the virtual output after a loss, and
    /// while the output is stopped).
    bool playing_main_device() const;
    /// True while the virtual output stands in for a lost device.
    bool on_standby() const;
    /// How long a running device stream may go without a callback before it
    /// counts as lost: eight blocks, at least 300 ms (tests change it).
    std::atomic<std::chrono::milliseconds> stall_limit;

    /// A new, not yet started worker for the validated device.
    virtual std::unique_ptr<OutputDeviceWorker> create_output_worker(const DeviceChoice& device);

    /// Whether ffmpeg may be used for decoding (the program-wide check,
    /// asked at the first file that needs it; tests may change it).
    FfmpegAvailability ffmpeg_available;
    /// Largest decoded size load_audio_file accepts, in bytes; 0 means the
    /// memory the system has available at that moment.
    std::uint64_t max_decoded_bytes = 0;

    /// How long ffmpeg may take to decode a file, by default.
    static constexpr int kFfmpegTimeoutSeconds = 30;
    /// How long ffmpeg may take to decode a file (tests shorten it).
    std::chrono::milliseconds ffmpeg_timeout{std::chrono::seconds(kFfmpegTimeoutSeconds)};

  protected:
    /// PortAudio, initialised on first need. Throws AudioStreamError.
    std::shared_ptr<PortAudioSession> _portaudio();

  private:
    DeviceChoice validate_index_(long long index, const std::string& shown);
    DeviceChoice validate_name_(const std::string& name);
    void start_stream_locked_(const RenderFunction& render, bool retry_with_default);
    /// Whether a device choice names a device by index or name (and so
    /// needs PortAudio's device list to be checked).
    static bool names_a_device_(const Value& device);
    /// device_, checked first when the constructor left that for later;
    /// under `_lock`.
    const DeviceChoice& validated_device_();
    /// The backup device, checked first when it changed since; under `_lock`.
    std::optional<DeviceChoice> validated_backup_();
    /// Opens the device stream for `render` with the retry on the default
    /// device; throws AudioStreamError. Under `_lock`.
    std::unique_ptr<OutputStream> open_master_stream_(const RenderFunction& render,
                                                      bool retry_with_default);
    /// Opens a stream on `device` at sample_rate, or, when the device
    /// refuses that rate but takes its own, at its own rate behind a
    /// RateConverter (`rate` says which). Under `_lock`; throws
    /// AudioStreamError.
    std::unique_ptr<OutputStream> open_device_stream_(const DeviceChoice& device,
                                                      const RenderFunction& render,
                                                      bool render_at_once, int& rate);
    /// The helper thread of a start in the background (audio_engine_start.cpp).
    void open_in_background_(std::uint64_t generation, RenderFunction render,
                             bool retry_with_default);
    /// After a failed start: the virtual output renders `render` while the
    /// watchdog tries the devices again; `unavailable` is reported unless it
    /// was already and the main device has not played since. Under `_lock`.
    void stand_in_after_failed_start_(const RenderFunction& render);
    /// A start's notice: to the handler, or kept for the next one set.
    void report_start_notice_(const OutputNotice& notice);
    /// `own_rate` for the device stream that plays now; under `_lock`.
    OutputNotice own_rate_notice_();
    /// Reports `own_rate` when a start plays a device at its own rate,
    /// unless the last start on that device already did; under `_lock`.
    void tell_own_rate_once_();
    /// The device's own rate when it refuses sample_rate but takes that;
    /// else 0. Under `_lock`.
    int own_rate_instead_(const DeviceChoice& device);
    void join_opener_() noexcept;

    // The watchdog's view (audio_engine_recovery.cpp); its thread only.
    DeviceWatchdog::Check check_output(double now) override;
    bool fail_over(std::uint64_t generation) override;
    std::vector<DeviceChoice> recovery_devices() override;
    DeviceWatchdog::Attempt try_device(std::uint64_t generation,
                                       const DeviceChoice& device) override;
    DeviceChoice main_device() override;
    bool plays_on_main_device() override;
    std::string device_name(const DeviceChoice& device) override;
    /// The PortAudio index a choice plays on (-1: none); under `_lock`.
    int resolve_index_(const DeviceChoice& device);

    mutable std::recursive_mutex _lock;
    DeviceChoice device_;
    std::optional<Value> unvalidated_device_;  // the constructor's choice, until first used
    std::shared_ptr<PortAudioSession> portaudio_;
    std::unique_ptr<OutputStream> _stream;
    std::unique_ptr<VirtualOutput> _virtual_output;
    std::atomic<bool> _running{false};
    std::atomic<bool> device_is_null_{false};  // device_.is_null(), for the render thread
    // Under `_lock`: the render function of the running output and the
    // generation, raised by every start, stop and device
    // change so that the watchdog's plans made before it are dropped.
    RenderFunction render_;
    std::uint64_t generation_ = 0;
    // Under `_lock`: `unavailable` was reported and the main device has not
    // played since.
    bool told_unavailable_ = false;
    int told_own_rate_device_ = -1;       // the device `own_rate` was last reported for
    std::atomic<bool> standby_{false};    // the virtual output stands in for a lost device
    std::atomic<int> playing_index_{-1};  // the device stream's device, -1 without one
    std::atomic<int> main_index_{-1};     // the main device's index while a stream runs
    std::unique_ptr<DeviceWatchdog> watchdog_;
    std::atomic<int> device_rate_{0};
    std::atomic<bool> opening_{false};
    // Under `_lock`: whether the next start opens in the background, and
    // the helper thread of the last such start (joined before another one
    // and by the destructor).
    bool open_next_in_background_ = false;
    std::thread opener_;
    // A start notice no handler has heard yet; under its own mutex, which
    // set_output_notice_handler takes without waiting for `_lock`.
    std::mutex start_notice_mutex_;
    std::optional<OutputNotice> unheard_start_notice_;
    bool notice_handler_set_ = false;
    // The backup device as set, and as last checked (for backup_version_),
    // under their own mutex: setting it never waits for `_lock`.
    std::mutex backup_mutex_;
    std::optional<Value> backup_setting_;
    std::optional<DeviceChoice> backup_;
    std::uint64_t backup_version_ = 0;
    std::uint64_t backup_checked_version_ = 0;
};

}  // namespace tarvio
