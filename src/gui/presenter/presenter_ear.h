// PresenterEar: what a presenter who cannot see the screen hears on demand
// and unasked. It answers the report commands (Playback > Reports) with
// texts from PresenterReports, spoken even while automatic announcements
// are off and written to status field 0; it keeps the last status message
// for the "last message" report; and on every tick of the window's
// position timer it runs the track-end alarm on the decks' positions, the
// read-late alarm on their readers and the dead-air alarm on the master
// meter.
//
// The window builds it, feeds it the status bar's field-0 texts and its
// timer ticks, and gives it the ways to write the status bar and to speak.
//
// Threads: the user-interface thread only. It reads the render thread's
// atomics (positions, peaks, the master meter) and never runs on it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/presenter/dead_air_alarm.h"
#include "gui/presenter/deck_timing.h"
#include "gui/presenter/presenter_alert_settings.h"
#include "gui/presenter/presenter_reports.h"
#include "gui/presenter/read_late_alarm.h"
#include "gui/presenter/track_end_alarm.h"

namespace tarvio {

class IcecastStreamer;
class Mixer;
class Recorder;

class PresenterEar {
  public:
    enum class Report { active_deck, playing_decks, levels, on_air, last_message };

    struct Callbacks {
        /// Writes a message to status field 0.
        std::function<void(const std::string&)> status;
        /// An automatic announcement (follows the announcement switch).
        std::function<void(const std::string&)> speak;
        /// A text the user asked for: spoken even with announcements off.
        std::function<void(const std::string&)> speak_on_request;
    };

    /// `recorder` and `streamer` may be null (then never on air through them).
    PresenterEar(Mixer& mixer, const Recorder* recorder, const IcecastStreamer* streamer,
                 const PresenterAlertSettings& settings, Callbacks callbacks);

    void apply_settings(const PresenterAlertSettings& settings);
    const PresenterAlertSettings& settings() const { return settings_; }

    /// Builds the report, writes it to status field 0 and speaks it.
    void report(Report which);
    /// The report's text now.
    std::string report_text(Report which) const;
    /// Writes a report's text to status field 0 and speaks it on request.
    void say(const std::string& text);

    /// A text was written to status field 0 (reports excepted).
    void note_status_message(const std::string& text);

    /// One tick of the window's timer; `now` in seconds on a monotonic clock.
    void poll(double now);

    /// Every deck's values now, in deck order.
    std::vector<DeckTiming> deck_timings() const;

  private:
    PresenterReports::OnAir on_air_state() const;
    bool on_air_expected(const std::vector<DeckTiming>& decks) const;
    /// The loudest level heard since the last poll, dBFS.
    double heard_level_db(const std::vector<DeckTiming>& decks);
    /// Writes an alarm to field 0 and speaks it.
    void alarm(const std::string& text);

    Mixer& mixer_;
    const Recorder* recorder_;
    const IcecastStreamer* streamer_;
    PresenterAlertSettings settings_;
    Callbacks callbacks_;
    TrackEndAlarm track_end_;
    DeadAirAlarm dead_air_;
    ReadLateAlarm read_late_;
    std::optional<std::string> last_message_;
    /// Set while a report is written to field 0: not a message to keep.
    bool writing_report_ = false;
};

}  // namespace tarvio
