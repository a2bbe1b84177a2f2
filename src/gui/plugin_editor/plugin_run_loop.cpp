/*
 * Runs a plug-in's Linux run loop on GLib. Each registered descriptor or timer gets a heap
 * Registration, passed as the data of a GLib source, and forget_ frees it as that source's destroy
 * notify. registrations_ lists the live ones for counting and lookup. remove_ takes one out of the
 * list, marks it dead and removes its source. The callbacks check alive before and after calling
 * into the plug-in, so a removal made inside a handler stops any further calls.
 */
#include "gui/plugin_editor/plugin_run_loop.h"

#include <algorithm>
#include <exception>
#include <limits>

#include <glib-unix.h>

#include "utils/logger.h"

namespace tarvio {

using namespace Steinberg;

struct PluginRunLoop::Registration {
    PluginRunLoop* loop = nullptr;
    // Exactly one of the two handler pointers is set per registration, which lets
    // event_handler_count tell descriptors from timers.
    Linux::IEventHandler* event_handler = nullptr;  // or
    Linux::ITimerHandler* timer_handler = nullptr;
    int fd = -1;
    guint source = 0;
    bool alive = true;  // false once unregistered; the source may still be dispatching
};

PluginRunLoop::~PluginRunLoop() {
    clear();
}

void PluginRunLoop::clear() {
    // remove_ erases the entry each time, so the loop ends once all are gone; taking the back
    // avoids shifting the rest.
    while (!registrations_.empty())
        remove_(registrations_.back());
}

std::size_t PluginRunLoop::event_handler_count() const {
    return static_cast<std::size_t>(
        std::count_if(registrations_.begin(), registrations_.end(),
                      [](const Registration* r) { return r->event_handler != nullptr; }));
}

std::size_t PluginRunLoop::timer_count() const {
    // Every registration without an event handler holds a timer handler.
    return registrations_.size() - event_handler_count();
}

tresult PLUGIN_API PluginRunLoop::registerEventHandler(Linux::IEventHandler* handler,
                                                       Linux::FileDescriptor fd) {
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    // No duplicate check: registering the same handler again gets its own Registration and source.
    auto* r = new Registration{this, handler, nullptr, fd};
    r->source = g_unix_fd_add_full(
        G_PRIORITY_DEFAULT, fd,
        static_cast<GIOCondition>(G_IO_IN | G_IO_PRI | G_IO_HUP | G_IO_ERR | G_IO_NVAL),
        &PluginRunLoop::on_fd_, r, &PluginRunLoop::forget_);
    registrations_.push_back(r);
    return kResultOk;
}

tresult PLUGIN_API PluginRunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
    bool found = false;
    // Walks backward because remove_ erases entries; every registration of the handler goes, and a
    // null handler matches none.
    for (std::size_t i = registrations_.size(); i-- > 0;) {
        if (handler != nullptr && registrations_[i]->event_handler == handler) {
            remove_(registrations_[i]);
            found = true;
        }
    }
    return found ? kResultOk : kResultFalse;
}

tresult PLUGIN_API PluginRunLoop::registerTimer(Linux::ITimerHandler* handler,
                                                Linux::TimerInterval milliseconds) {
    if (handler == nullptr)
        return kInvalidArgument;
    const auto interval = static_cast<guint>(
        std::clamp<Linux::TimerInterval>(milliseconds, 1, std::numeric_limits<guint>::max()));
    auto* r = new Registration{this, nullptr, handler};
    r->source = g_timeout_add_full(G_PRIORITY_DEFAULT, interval, &PluginRunLoop::on_timer_, r,
                                   &PluginRunLoop::forget_);
    registrations_.push_back(r);
    return kResultOk;
}

tresult PLUGIN_API PluginRunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
    bool found = false;
    for (std::size_t i = registrations_.size(); i-- > 0;) {
        if (handler != nullptr && registrations_[i]->timer_handler == handler) {
            remove_(registrations_[i]);
            found = true;
        }
    }
    return found ? kResultOk : kResultFalse;
}

tresult PLUGIN_API PluginRunLoop::queryInterface(const TUID iid, void** obj) {
    // Answers for FUnknown and IRunLoop only, and counts no reference, as addRef does nothing.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

void PluginRunLoop::remove_(Registration* registration) {
    // Callers pass only registrations taken from this list.
    registrations_.erase(std::find(registrations_.begin(), registrations_.end(), registration));
    // alive is cleared before the source is removed, so a callback still running for this
    // registration sees the removal once it returns.
    registration->alive = false;
    // Frees the registration now, or after its callback returns when it is
    // the one running (GLib holds the callback data while it dispatches).
    g_source_remove(registration->source);
}

gboolean PluginRunLoop::on_fd_(gint fd, GIOCondition condition, gpointer data) {
    auto* r = static_cast<Registration*>(data);
    // A dispatch that comes after removal only ends the source and calls nothing.
    if (!r->alive)
        return G_SOURCE_REMOVE;
    try {
        r->event_handler->onFDIsSet(fd);
    } catch (const std::exception& e) {
        get_logger("plugins")->warn("A plug-in's editor failed on descriptor {}: {}", fd, e.what());
    } catch (...) {
        get_logger("plugins")->warn("A plug-in's editor failed on descriptor {}", fd);
    }
    if (!r->alive)  // the handler unregistered itself, or its window closed
        return G_SOURCE_REMOVE;
    // Tested after the handler ran, so a hung-up or failed descriptor reaches its handler once
    // before it stops being watched.
    if ((condition & (G_IO_HUP | G_IO_ERR | G_IO_NVAL)) != 0) {
        get_logger("plugins")->info(
            "A plug-in editor's descriptor {} is closed or failed; it is no longer watched", fd);
        // remove_ takes the registration out of the list; GLib frees it through forget_ once this
        // callback has returned.
        r->loop->remove_(r);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

gboolean PluginRunLoop::on_timer_(gpointer data) {
    auto* r = static_cast<Registration*>(data);
    if (!r->alive)
        return G_SOURCE_REMOVE;
    try {
        r->timer_handler->onTimer();
    } catch (const std::exception& e) {
        get_logger("plugins")->warn("A plug-in's editor failed in its timer: {}", e.what());
    } catch (...) {
        get_logger("plugins")->warn("A plug-in's editor failed in its timer");
    }
    // A timer unregistered during its own onTimer is stopped here rather than called again.
    return r->alive ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void PluginRunLoop::forget_(gpointer data) {
    // Runs as each source's destroy notify and is the only place a Registration is deleted.
    delete static_cast<Registration*>(data);
}

}  // namespace tarvio
