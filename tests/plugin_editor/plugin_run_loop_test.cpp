// PluginRunLoop on the toolkit's GLib loop: timers and descriptors are
// called from the loop, and never again once unregistered, cleared, gone
// or (for a descriptor) hung up.
#include "gui/plugin_editor/plugin_run_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include <glib.h>
#include <gtest/gtest.h>

namespace tarvio {
namespace {

using namespace Steinberg;

// addRef and release always return 1 and delete nothing, so handlers on the stack can be
// registered; queryInterface offers no interface.
template <typename Interface>
class Handler : public Interface {
  public:
    int calls = 0;
    std::function<void()> action;

    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

  protected:
    // Counts before running the action, so a handler that unregisters itself is still counted.
    void called() {
        ++calls;
        if (action)
            action();
    }
};

struct TimerHandler : Handler<Linux::ITimerHandler> {
    void PLUGIN_API onTimer() override { called(); }
};

struct EventHandler : Handler<Linux::IEventHandler> {
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override { called(); }
};

// A pipe whose read end is readable until it is drained.
struct Pipe {
    // fd[0] is the read end and fd[1] the write end.
    int fd[2] = {-1, -1};
    Pipe() {
        // Non-blocking, so a draining read loop ends when the pipe is empty instead of waiting;
        // the single byte makes the read end readable at once.
        EXPECT_EQ(pipe2(fd, O_CLOEXEC | O_NONBLOCK), 0);
        EXPECT_EQ(write(fd[1], "x", 1), 1);
    }
    ~Pipe() {
        for (int f : fd)
            if (f >= 0)
                close(f);
    }
    // Makes the read end report a hang-up; -1 keeps the destructor from closing it again.
    void close_writer() {
        close(fd[1]);
        fd[1] = -1;
    }
};

// Runs the loop, waiting for sources, until `done` (at most `iterations` dispatches).
bool run_until(const std::function<bool()>& done, int iterations = 5000) {
    // Each pass waits for the next ready source; done is checked before every dispatch and once
    // more for the result.
    for (int i = 0; i < iterations && !done(); ++i)
        g_main_context_iteration(nullptr, TRUE);
    return done();
}

// Dispatches whatever is ready now, without waiting: a readable
// descriptor still watched is called in every pass.
void run_ready(int passes = 20) {
    for (int i = 0; i < passes; ++i)
        g_main_context_iteration(nullptr, FALSE);
}

TEST(PluginRunLoopTest, CallsTimersAndReadableDescriptorsFromTheLoop) {
    PluginRunLoop loop;
    TimerHandler timer;
    EventHandler reader;
    Pipe pipe;
    // Draining stops the descriptor being readable, so a second call would mean it was called
    // while not ready.
    reader.action = [&] {
        char c;
        while (read(pipe.fd[0], &c, 1) > 0) {
        }
    };
    // A 5 ms timer; three calls show it repeats rather than firing once.
    ASSERT_EQ(loop.registerTimer(&timer, 5), kResultOk);
    ASSERT_EQ(loop.registerEventHandler(&reader, pipe.fd[0]), kResultOk);
    EXPECT_EQ(loop.timer_count(), 1u);
    EXPECT_EQ(loop.event_handler_count(), 1u);

    EXPECT_TRUE(run_until([&] { return timer.calls >= 3 && reader.calls >= 1; }));
    run_ready();
    EXPECT_EQ(reader.calls, 1) << "a drained descriptor is not called again";
}

TEST(PluginRunLoopTest, NothingIsCalledOnceStopped) {
    // Each way of stopping, on a descriptor that stays readable (called in
    // every pass while watched) and a timer.
    const std::vector<
        std::pair<const char*, std::function<void(PluginRunLoop&, TimerHandler&, EventHandler&)>>>
        stops = {
            {"unregistered",
             [](PluginRunLoop& loop, TimerHandler& timer, EventHandler& reader) {
                 EXPECT_EQ(loop.unregisterTimer(&timer), kResultOk);
                 EXPECT_EQ(loop.unregisterEventHandler(&reader), kResultOk);
             }},
            {"cleared", [](PluginRunLoop& loop, TimerHandler&, EventHandler&) { loop.clear(); }},
            {"unregistered from their own calls",
             [](PluginRunLoop& loop, TimerHandler& timer, EventHandler& reader) {
                 // Each handler removes itself from inside its own call.
                 timer.action = [&] { loop.unregisterTimer(&timer); };
                 reader.action = [&] { loop.unregisterEventHandler(&reader); };
                 EXPECT_TRUE(run_until([&] { return timer.calls > 0 && reader.calls > 0; }));
             }},
        };
    for (const auto& [how, stop] : stops) {
        SCOPED_TRACE(how);
        PluginRunLoop loop;
        TimerHandler timer;
        EventHandler reader;
        Pipe pipe;
        loop.registerTimer(&timer, 1);
        loop.registerEventHandler(&reader, pipe.fd[0]);
        stop(loop, timer, reader);
        // Each way of stopping leaves nothing registered.
        EXPECT_EQ(loop.timer_count() + loop.event_handler_count(), 0u);
        const int timer_calls = timer.calls;
        const int reader_calls = reader.calls;
        // The byte is never read here, so a descriptor still watched would be called on every
        // pass.
        run_ready();
        EXPECT_EQ(reader.calls, reader_calls);
        EXPECT_EQ(timer.calls, timer_calls);
    }
}

TEST(PluginRunLoopTest, ALoopThatGoesTakesItsSourcesWithIt) {
    EventHandler reader;
    Pipe pipe;
    {
        PluginRunLoop loop;
        // The loop is destroyed at the closing brace, and its watch on the still-readable pipe
        // must go with it.
        loop.registerEventHandler(&reader, pipe.fd[0]);
    }
    run_ready();
    EXPECT_EQ(reader.calls, 0);
}

TEST(PluginRunLoopTest, AHungUpDescriptorIsHandedOverOnceThenNoLongerWatched) {
    PluginRunLoop loop;
    EventHandler reader;  // never reads: the byte and the hang-up stay
    Pipe pipe;
    // Closed before registering: the read end now shows both the byte and a hang-up.
    pipe.close_writer();
    loop.registerEventHandler(&reader, pipe.fd[0]);
    EXPECT_TRUE(run_until([&] { return reader.calls > 0; }));
    run_ready();
    // One call, after which the loop stops watching by itself, with no unregister.
    EXPECT_EQ(reader.calls, 1);
    EXPECT_EQ(loop.event_handler_count(), 0u);
}

TEST(PluginRunLoopTest, RefusesWhatItCannotRun) {
    PluginRunLoop loop;
    TimerHandler timer;
    EventHandler reader;
    // Null handlers and negative descriptors are refused as invalid; unregistering something never
    // registered gives kResultFalse.
    EXPECT_EQ(loop.registerTimer(nullptr, 10), kInvalidArgument);
    EXPECT_EQ(loop.registerEventHandler(nullptr, 0), kInvalidArgument);
    EXPECT_EQ(loop.registerEventHandler(&reader, -1), kInvalidArgument);
    EXPECT_EQ(loop.unregisterTimer(&timer), kResultFalse);
    EXPECT_EQ(loop.unregisterEventHandler(&reader), kResultFalse);
    EXPECT_EQ(loop.timer_count() + loop.event_handler_count(), 0u);

    void* obj = nullptr;
    // The loop answers for IRunLoop with a pointer to itself as that interface.
    EXPECT_EQ(loop.queryInterface(Linux::IRunLoop::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<Linux::IRunLoop*>(&loop));
}

}  // namespace
}  // namespace tarvio
