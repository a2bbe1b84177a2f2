// PresenterEar: reports on demand, track-end and dead-air alarms.
#include "gui/presenter/presenter_ear.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "audio/decks/deck.h"
#include "audio/mixer/master_meter.h"
#include "audio/mixer/mixer.h"
#include "audio/recording/recorder.h"
#include "audio/streaming/icecast_streamer.h"

namespace tarvio {

namespace {

/// The local clock time `seconds_ago` seconds before now, as H:MM.
std::string clock_time_before(double seconds_ago) {
    // Turns the double into the clock's tick type and subtracts it from now on the wall clock, so
    // a 3900-second recording seen at 22:10 reads 21:05.
    const auto then = std::chrono::system_clock::now() -
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(
                          std::chrono::duration<double>(seconds_ago));
    const std::time_t time = std::chrono::system_clock::to_time_t(then);
    std::tm local{};
#ifdef _WIN32
    // The reentrant localtime variants fill a local tm instead of a shared static one; the Windows
    // variant takes its arguments in the other order.
    localtime_s(&local, &time);
#else
    localtime_r(&time, &local);
#endif
    // Hours are unpadded and minutes are padded to two digits: 9:05, 21:05.
    return fmt::format("{}:{:02}", local.tm_hour, local.tm_min);
}

}  // namespace

PresenterEar::PresenterEar(Mixer& mixer, const Recorder* recorder, const IcecastStreamer* streamer,
                           const PresenterAlertSettings& settings, Callbacks callbacks)
    : mixer_(mixer), recorder_(recorder), streamer_(streamer), callbacks_(std::move(callbacks)) {
    apply_settings(settings);
}

void PresenterEar::apply_settings(const PresenterAlertSettings& settings) {
    // configure would reset the dead-air alarm's quiet start and state, so settings equal to the
    // current ones return before reaching it.
    if (settings == settings_)
        return;  // an alarm in progress stays as it is
    settings_ = settings;
    track_end_.set_warning_seconds(settings.track_end_warning_seconds);
    dead_air_.configure(settings.dead_air_seconds, settings.dead_air_level_db);
}

std::vector<DeckTiming> PresenterEar::deck_timings() const {
    std::vector<DeckTiming> decks;
    // get_deck may return null, and such decks are skipped, so the vector can be shorter than
    // num_decks.
    decks.reserve(static_cast<std::size_t>(mixer_.num_decks));
    for (int i = 0; i < mixer_.num_decks; ++i) {
        if (const Deck* deck = mixer_.get_deck(i))
            decks.push_back(DeckTiming::of(mixer_, *deck));
    }
    return decks;
}

PresenterReports::OnAir PresenterEar::on_air_state() const {
    PresenterReports::OnAir state;
    if (recorder_ && recorder_->is_recording()) {
        state.recording = true;
        state.recording_since = clock_time_before(recorder_->get_recording_duration());
        state.recording_file = std::filesystem::path(recorder_->output_file()).filename().string();
    }
    if (streamer_) {
        // Connected once the server has taken the stream; until then it is
        // still (re)connecting.
        if (streamer_->is_on_air())
            state.stream = PresenterReports::StreamState::connected;
        else if (streamer_->is_streaming() || streamer_->is_reconnecting())
            state.stream = PresenterReports::StreamState::reconnecting;
    }
    return state;
}

std::string PresenterEar::report_text(Report which) const {
    switch (which) {
        case Report::active_deck:
        case Report::levels: {
            const Deck* deck = mixer_.get_deck(mixer_.active_deck_index.load());
            // No active deck yields an empty text, which report then neither writes nor speaks.
            if (!deck)
                return {};
            const DeckTiming timing = DeckTiming::of(mixer_, *deck);
            if (which == Report::active_deck)
                return PresenterReports::active_deck(timing);
            return PresenterReports::levels(timing,
                                            MasterMeter::to_db(mixer_.master_meter().last_peak()));
        }
        case Report::playing_decks:
            return PresenterReports::playing_decks(deck_timings());
        case Report::on_air:
            return PresenterReports::on_air(on_air_state());
        case Report::last_message:
            return PresenterReports::last_message(last_message_);
    }
    return {};
}

void PresenterEar::report(Report which) {
    const std::string text = report_text(which);
    if (!text.empty())
        say(text);
}

void PresenterEar::say(const std::string& text) {
    // The flag is set only around the status callback, so a note_status_message call made from
    // inside that callback does not keep the report as the last message; the speaking that follows
    // runs outside it.
    writing_report_ = true;
    if (callbacks_.status)
        callbacks_.status(text);
    writing_report_ = false;
    if (callbacks_.speak_on_request)
        callbacks_.speak_on_request(text);
}

void PresenterEar::note_status_message(const std::string& text) {
    // Any other text, an empty one included, replaces the kept message.
    if (!writing_report_)
        last_message_ = text;
}

bool PresenterEar::on_air_expected(const std::vector<DeckTiming>& decks) const {
    // Recording or streaming counts as on air even when no deck plays, so silence then still
    // raises the dead-air alarm; otherwise any playing deck is enough, heard or not.
    if (recorder_ && recorder_->is_recording())
        return true;
    if (streamer_ && streamer_->is_streaming())
        return true;
    return std::any_of(decks.begin(), decks.end(),
                       [](const DeckTiming& deck) { return deck.playing; });
}

double PresenterEar::heard_level_db(const std::vector<DeckTiming>& decks) {
    float peak = mixer_.master_meter().take_held_peak();
    // In multiroom mode each deck plays on a device of its own, past the
    // master bus: the loudest heard deck is what is on air.
    if (mixer_.mode() == Mixer::Mode::multiroom) {
        for (const auto& deck : decks) {
            // Only heard decks count; in multiroom mode heard equals playing, per DeckTiming::of.
            if (deck.heard)
                peak = std::max(peak, deck.peak);
        }
    }
    return MasterMeter::to_db(peak);
}

void PresenterEar::alarm(const std::string& text) {
    if (callbacks_.status)
        callbacks_.status(text);
    // Alarms go through speak, which follows the announcement switch, unlike the speak_on_request
    // used for reports.
    if (callbacks_.speak)
        callbacks_.speak(text);
}

void PresenterEar::poll(double now) {
    // One snapshot of the decks feeds all three alarms, so they judge the same moment; the order
    // of the checks is the order in which a tick's alarms are spoken.
    const std::vector<DeckTiming> decks = deck_timings();
    for (const auto& warning : track_end_.check(decks))
        alarm(warning);
    for (const auto& warning : read_late_.check(now, decks))
        alarm(warning);
    const double level = heard_level_db(decks);
    // update returns an event only on a change, so each silence and each return of sound is spoken
    // once.
    if (const auto event = dead_air_.update(now, on_air_expected(decks), level))
        alarm(DeadAirAlarm::text(*event));
}

}  // namespace tarvio
