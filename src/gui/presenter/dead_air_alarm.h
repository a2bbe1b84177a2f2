// DeadAirAlarm: notices when the program should be on air (recording,
// streaming or a deck playing) but the master output has stayed below a set
// level for a set time, and when sound comes back. It only decides; the
// window speaks "Silence on air" and "Audio back" and writes them to the
// status bar. Levels come from the master meter, read by the window's timer,
// never on the render thread.
//
// Threads: the user-interface thread (the window's position timer).
#pragma once

#include <optional>
#include <string>

namespace tarvio {

class DeadAirAlarm {
  public:
    enum class Event { silence_on_air, audio_back };

    /// `seconds` 0 switches the alarm off.
    DeadAirAlarm(int seconds = 8, int level_db = -50) { configure(seconds, level_db); }

    /// New settings; an alarm in progress ends without "Audio back".
    void configure(int seconds, int level_db);

    /// One poll: `now` on a monotonic clock in seconds, whether anything
    /// should be heard, and the loudest master level since the last poll
    /// in dBFS. An event when the alarm starts or ends.
    std::optional<Event> update(double now, bool on_air_expected, double level_db);

    /// "Silence on air" is in force.
    bool alarmed() const { return alarmed_; }

    /// The texts of the events.
    static std::string text(Event event);

  private:
    int seconds_ = 8;
    int level_db_ = -50;
    std::optional<double> quiet_since_;
    bool alarmed_ = false;
};

}  // namespace tarvio
