// PluginRunLoop: the Linux run loop a plug-in's editor asks its window for
// (Steinberg::Linux::IRunLoop). The plug-in's file-descriptor handlers and
// timers run as GLib sources of the toolkit's main loop, so they are called
// on the user-interface thread between the window's own events.
//
// A handler is called while it is registered and never after: unregistering
// (by the plug-in, or by clear() and the destructor, for whatever the
// plug-in left behind) removes its sources at once, also from inside one of
// its own callbacks. A watched descriptor that is closed or hung up is
// handed to its handler once more and then no longer watched, so a plug-in
// cannot keep the loop spinning on it. The loop holds no reference on the
// handlers: the plug-in owns them and must unregister before they go.
//
// Threads: user-interface thread only (the thread of the GLib main context).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <glib.h>
#include <pluginterfaces/gui/iplugview.h>

namespace tarvio {

class PluginRunLoop : public Steinberg::Linux::IRunLoop {
  public:
    PluginRunLoop() = default;
    ~PluginRunLoop();
    PluginRunLoop(const PluginRunLoop&) = delete;
    PluginRunLoop& operator=(const PluginRunLoop&) = delete;

    /// Stops every handler and timer still registered.
    void clear();
    /// Descriptor handlers and timers registered now.
    std::size_t event_handler_count() const;
    std::size_t timer_count() const;

    Steinberg::tresult PLUGIN_API registerEventHandler(
        Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API
    unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API
    registerTimer(Steinberg::Linux::ITimerHandler* handler,
                  Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API
    unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    // Owned by its editor window, which outlives the plug-in's view.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

  private:
    struct Registration;
    static gboolean on_fd_(gint fd, GIOCondition condition, gpointer data);
    static gboolean on_timer_(gpointer data);
    static void forget_(gpointer data);
    void remove_(Registration* registration);

    // One per GLib source; removed from here before its source is removed.
    std::vector<Registration*> registrations_;
};

}  // namespace tarvio
