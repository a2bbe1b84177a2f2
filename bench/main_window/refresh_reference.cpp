/*
 * Builds a frame of the window's size that holds only an active-deck panel, refreshes it every 250
 * ms from an event loop of its own, and returns the interface thread's processor share over a
 * measured span. The tick timer drives refresh with a position that wraps every kTrackSeconds. The
 * begin timer fires after the settle delay, reads the thread clock and arms the end timer, which
 * reads it again and exits the loop. All three timers must be started before Run, since they fire
 * only while the loop turns.
 */
#include "refresh_reference.h"

#include <chrono>
#include <cmath>

#include <wx/dcbuffer.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "gui/control_updates.h"
#include "gui/idle_cost_limits.h"
#include "gui/panels/active_deck_panel.h"
#include "gui/panels/level_bar.h"
#include "thread_cpu_clock.h"
#include "utils/helpers.h"

namespace tarvio::bench {

namespace {

constexpr double kTrackSeconds = 20.0;

// The window's refresh of a playing deck at `position` seconds.
void refresh(ActiveDeckPanel& panel, double position) {
    set_label_if_changed(panel.active_position_label(), wxString(format_time(position)));
    set_label_if_changed(panel.active_duration_label(), wxString(format_time(kTrackSeconds)));
    // The slider runs 0 to 1000 over the track: at 5 s, 5 / 20 × 1000 = 250.
    set_slider_if_changed(panel.active_position_slider(),
                          static_cast<int>(position / kTrackSeconds * 1000.0));
    panel.active_position_slider()->Enable();
    set_label_if_changed(panel.active_level_db_label(), "-14.0 dB");
}

}  // namespace

double refresh_reference_share(double settle_seconds, double seconds) {
    auto* frame =
        new wxFrame(nullptr, wxID_ANY, "Refresh reference", wxDefaultPosition, wxSize(1200, 800));
    ActiveDeckPanel::Callbacks callbacks;
    callbacks.level_bar_paint = [](wxPaintEvent& event) {
        // As the window paints it.
        auto* bar = static_cast<LevelBar*>(event.GetEventObject());
        wxAutoBufferedPaintDC dc(bar);
        bar->paint(dc, bar->GetClientSize());
    };
    auto* panel = new ActiveDeckPanel(frame, std::move(callbacks));
    // These are the limits the window applies, so the reference measures the same controls under
    // the same limits.
    IdleCostLimits::apply({panel->active_position_slider(), panel->active_position_label(),
                           panel->active_duration_label(), panel->active_level_bar(),
                           panel->active_level_db_label()});
    frame->Show();

    const auto start = std::chrono::steady_clock::now();
    wxGUIEventLoop loop;
    wxTimer tick, begin, end;
    double before = 0, after = 0;
    bool measured = false;
    tick.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // fmod wraps elapsed time into the track, as a looping deck would: at 23.5 s the panel
        // shows 3.5 s.
        refresh(*panel, std::fmod(elapsed.count(), kTrackSeconds));
    });
    begin.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        before = thread_seconds();
        end.StartOnce(static_cast<int>(seconds * 1000));
    });
    end.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        after = thread_seconds();
        measured = true;
        loop.Exit();
    });
    tick.Start(250);
    begin.StartOnce(static_cast<int>(settle_seconds * 1000));
    {
        // The activator makes this loop the active one while Run turns, so the timers' events are
        // dispatched through it.
        wxEventLoopActivator active(&loop);
        loop.Run();
    }
    tick.Stop();
    frame->Destroy();
    // A negative result means end never fired, and the caller reports that nothing was measured.
    return measured ? (after - before) / seconds : -1.0;
}

}  // namespace tarvio::bench
