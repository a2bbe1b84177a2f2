// Starts wxWidgets once for a GoogleTest binary (registered as a global test
// environment before main() runs the tests) and offers small event-loop
// helpers.
#include "support/wx_test_environment.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

namespace tarvio::test {

namespace {

class WxEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        // Static so that they outlive SetUp: wxEntryStart takes argc by reference along with argv.
        static int argc = 1;
        static char name[] = "tarvio-test";
        static char* argv[] = {name, nullptr};
        // The instance is set first so that wxEntryStart initialises this app rather than creating
        // none.
        wxApp::SetInstance(new wxApp());
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "wxWidgets could not start (no display?)";
        // No wxEntry main loop runs here, so OnInit is called by hand, and OnExit likewise in
        // TearDown.
        wxTheApp->OnInit();
    }
    void TearDown() override {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new WxEnvironment);

}  // namespace

void flush_events() {
    // Three rounds, so events posted by handlers or idle processing in one round are handled in
    // the next.
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        while (wxTheApp->Pending()) {
            wxTheApp->Dispatch();
        }
        wxTheApp->ProcessIdle();
    }
}

bool process_events_until(const std::function<bool()>& done, int max_iterations) {
    for (int i = 0; i < max_iterations; ++i) {
        if (done()) {
            return true;
        }
        flush_events();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Checked once more after the last round, so a condition that becomes true in the final flush
    // still counts. Each round sleeps 10 ms, so the default 200 rounds wait about 2 s plus event
    // time.
    return done();
}

}  // namespace tarvio::test
