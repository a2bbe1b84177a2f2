// A small program that shows the sleep timer dialog for a running timer
// (45 minutes, exit action, 90 seconds left) for test_sleep_timer_a11y.py,
// which reads it through AT-SPI and drives it with keys. Prints "ready"
// before the dialog opens and how it ended once it closes.
#include <cstdio>

#include <wx/frame.h>
#include <wx/wx.h>

#include "gui/dialogs/sleep_timer_dialog.h"

namespace {

class SleepTimerDemoApp : public wxApp {
  public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Demo host");
        frame->Show();
        CallAfter([frame] {
            tarvio::SleepTimerDialog dialog(
                frame,
                tarvio::SleepTimerConfig(45, tarvio::SleepTimerConfig::ACTION_STOP_ALL_AND_EXIT),
                90.0);
            std::printf("ready\n");
            std::fflush(stdout);
            const int result = dialog.ShowModal();
            const auto config = dialog.GetTimerConfig();
            std::printf("%s %d %s%s\n", result == wxID_OK ? "ok" : "cancel", config.minutes(),
                        config.action().c_str(),
                        dialog.WasTimerCancelled() ? " timer-cancelled" : "");
            std::fflush(stdout);
            frame->Close();
        });
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(SleepTimerDemoApp);
