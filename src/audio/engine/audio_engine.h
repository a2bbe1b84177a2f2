// audio/engine: sound devices and output streams, whole-file decoding and the virtual output.
//
// AudioEngine: the program's only contact with sound devices and audio
// files. Validates device choices and lists output devices, decodes whole
// files into memory at the engine's sample rate, offers the block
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
// Threads: construction, device queries, start_stream, stop_stream,
// set_device and create_output_worker on ordinary threads (the user
// interface, the device-change worker, the multiroom thread), serialised by
// the re-entrant `_lock`. load_audio_file and the block operations run on
// any thread and touch no shared state; the allocation-free block
// operations (apply_gains, soft_clip) are the ones the render thread uses.
// The render function itself runs on PortAudio's thread or the virtual
// output's thread, never both at once. The watchdog's thread acts on the
// output under `_lock` too, and calls the notice handler.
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
    /// Stores the values and validates `device` (absent, "default", "null",
    /// an index or a device name). Opens nothing.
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

    /// The rate the master output can run at: sample_rate when the device
    /// takes it for stereo float output, else the device's own default rate
    /// when it takes that, else sample_rate (starting the output will then
    /// fail as it would have). Always sample_rate for the device "null".
    int choose_sample_rate();
    /// Devices with at least one output channel; empty on error.
    std::vector<OutputDeviceInfo> get_available_devices();

    /// The whole file decoded to interleaved stereo at the engine's rate, or
    /// null after one log line. Mono is doubled; more than two channels are
    /// mixed down (see mix_down_to_stereo). Falls back to ffmpeg for the
    /// types libsndfile does not read.
    std::shared_ptr<const DecodedAudio> load_audio_file(const std::string& file_path) const;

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
    /// the same forms as the device; "null" and "" mean none.
    void set_backup_device(const Value& device);
    std::optional<DeviceChoice> backup_device() const;
    /// Where notices about a lost or returned device go (the watchdog's
    /// thread calls it; null: nowhere). After the call the previous handler
    /// is not running and never runs again.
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

    /// Files above this size are not handed to ffmpeg (MiB).
    static constexpr double kFfmpegMaxFileMib = 1024.0;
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
    std::shared_ptr<const DecodedAudio> load_with_sndfile_(const std::string& file_path,
                                                           std::string& error) const;
    std::shared_ptr<const DecodedAudio> _load_with_ffmpeg(const std::string& file_path) const;
    std::uint64_t decoded_bytes_limit_() const;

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
    std::shared_ptr<PortAudioSession> portaudio_;
    std::unique_ptr<OutputStream> _stream;
    std::unique_ptr<VirtualOutput> _virtual_output;
    std::atomic<bool> _running{false};
    std::atomic<bool> device_is_null_{false};  // device_.is_null(), for the render thread
    // Under `_lock`: the render function of the running output, the backup
    // device, and the generation, raised by every start, stop and device
    // change so that the watchdog's plans made before it are dropped.
    RenderFunction render_;
    std::optional<DeviceChoice> backup_;
    std::uint64_t generation_ = 0;
    std::atomic<bool> standby_{false};    // the virtual output stands in for a lost device
    std::atomic<int> playing_index_{-1};  // the device stream's device, -1 without one
    std::atomic<int> main_index_{-1};     // the main device's index while a stream runs
    std::unique_ptr<DeviceWatchdog> watchdog_;
};

}  // namespace tarvio
