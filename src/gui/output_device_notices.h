// OutputDeviceNotices: what the user hears and sees about the master output
// device. The engine's watchdog reports a lost device, the device that
// plays after it, and a failed return to the main device; this class posts
// each notice to the window's thread and announces it (status field 0 and
// speech): "Audio device lost: {}", "Audio now on {}". It also runs the
// Tools menu's "Return to Main Output Device" command, which is available
// while the master output plays elsewhere than on the main device; the
// engine never moves back by itself.
//
// Threads: construction, the command and the queries on the user-interface
// thread; the engine's handler runs on the watchdog's thread and only posts.
// Posted notices that arrive after disconnect() or destruction are dropped.
#pragma once

#include <functional>
#include <memory>
#include <string>

class wxEvtHandler;

namespace tarvio {

class AudioEngine;
struct OutputNotice;

class OutputDeviceNotices {
  public:
    struct Callbacks {
        /// Writes a text to status field 0 and speaks it.
        std::function<void(const std::string&)> announce;
        /// The return command became available or not.
        std::function<void(bool)> return_available;
    };

    /// Connects to the engine's notices, posting them to `window`.
    OutputDeviceNotices(AudioEngine& engine, wxEvtHandler& window, Callbacks callbacks);
    /// disconnect().
    ~OutputDeviceNotices();
    OutputDeviceNotices(const OutputDeviceNotices&) = delete;
    OutputDeviceNotices& operator=(const OutputDeviceNotices&) = delete;

    /// The engine reports to nobody from here on.
    void disconnect();

    /// The text announced for a notice (translated).
    static std::string text_of(const OutputNotice& notice);

    /// True while the master output runs elsewhere than on the main device.
    bool can_return_to_main_device() const;
    /// Asks the engine to move back to the main device; the result comes
    /// as a notice.
    void return_to_main_device();

  private:
    void handle_(const OutputNotice& notice);

    AudioEngine& engine_;
    Callbacks callbacks_;
    /// Cleared by disconnect(): posted notices check it before they run.
    std::shared_ptr<OutputDeviceNotices*> self_;
};

}  // namespace tarvio
