// JackKit: private sound devices for tests that open real PortAudio
// streams. Starts a JACK dummy server (48000 Hz, 8 capture and 8 playback
// ports, no real-time scheduling) under a private server name, writes an
// ALSA configuration from jack_alsa.conf.in into a temporary folder and
// points ALSA_CONFIG_PATH at it. PortAudio then lists these devices:
//
//   index  name               channels       JACK ports
//   0      tarvio_out1        out 2          playback 1-2
//   1      tarvio_out2        out 2          playback 3-4
//   2      tarvio_out3        out 2          playback 5-6
//   3      tarvio_in_mono     in 1           capture 1
//   4      tarvio_in_stereo   in 2           capture 1-2
//   5      tarvio_in_quad     in 4           capture 1-4
//   6      tarvio_in_line     in 2           capture 5-6
//   7      tarvio_in_aux      in 2           capture 7-8
//   8      tarvio_out_mono    out 1          playback 1
//   9      default            out 2          playback 7-8
//   10     system             in 8, out 8    (PortAudio's JACK host API)
//
// A stereo stream cannot be opened on tarvio_out_mono (one channel only).
// Output devices write every float32 sample played, interleaved, to
// output_file(name), after 2 x frames-per-buffer frames of zeros (PortAudio
// primes the device). Each new stream on a device starts its file anew.
// Input devices capture input_file(name) (float32, interleaved, the
// device's channels); past its end they give zeros. start() writes one
// second of silence there; a test may write its own content, but only
// before PortAudio is initialised (an input whose file is missing then is
// not listed).
//
// PortAudio reads the device list when it is initialised, so start the kit
// before the first PortAudio use of the process (tests with real devices
// live in a test binary of their own).
//
// Threads: one thread; start and stop once per process.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tarvio::test {

class JackKit {
  public:
    struct Device {
        const char* name;
        int input_channels;
        int output_channels;
        const char* file_variable;  // output devices: the variable naming their file
    };
    /// The ALSA devices in PortAudio's order (indices 0 ... 9).
    static const std::vector<Device>& devices();
    static constexpr int kSampleRate = 48000;

    JackKit();
    /// Stops the server.
    ~JackKit();
    JackKit(const JackKit&) = delete;
    JackKit& operator=(const JackKit&) = delete;

    /// Starts the server and sets the environment. False with `error` set
    /// when the server does not come up within 10 seconds.
    bool start(std::string* error = nullptr);
    /// Stops the server (SIGTERM, then SIGKILL after 5 seconds). A server
    /// that kill_server() left dead is started once more and stopped so,
    /// which takes its name out of JACK's machine-wide registry (a killed
    /// server stays there, and the registry holds only eight).
    void stop();
    /// Kills the server at once (SIGKILL), as a crash would: its clients
    /// are not told.
    void kill_server();
    /// Starts the server again under the same name, leaving the
    /// environment and the files alone. False with `error` set when it does
    /// not come up within 10 seconds.
    bool restart_server(std::string* error = nullptr);
    bool running() const { return pid_ > 0; }
    /// The server's process id (-1 when it is not running).
    int server_pid() const { return pid_; }

    std::filesystem::path output_file(const std::string& device) const;
    std::filesystem::path input_file(const std::string& device) const;
    /// Replaces an input device's content (before PortAudio starts).
    void write_input(const std::string& device, const std::vector<float>& samples) const;
    /// The float32 samples an output device received so far.
    std::vector<float> read_output(const std::string& device) const;

  private:
    bool start_server_(std::string* error);
    /// Claims one of a few fixed server names (a lock file per name, held
    /// while the kit lives). A name that a killed run left in JACK's
    /// machine-wide registry is then taken again by a later run, which
    /// frees its slot; names made from process ids would fill the registry's
    /// eight slots for good.
    std::string claim_server_name_();

    TempDir dir_;
    int pid_ = -1;
    bool killed_ = false;  // kill_server() left the server dead
    std::string server_name_;
    int name_lock_fd_ = -1;  // the claimed name's lock file, or -1
};

}  // namespace tarvio::test
