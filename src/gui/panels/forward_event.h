// forward_event: the handler a panel binds for one of its callbacks. A set
// callback gets the event and decides whether the toolkit goes on with it
// (by skipping it); an unset one leaves the event to the toolkit, so a panel
// built without some callbacks still lays itself out and its controls still
// respond to the mouse.
//
// Threads: user-interface thread only.
#pragma once

namespace tarvio {

/// `callback` must outlive the bound handler (the panels keep theirs).
template <typename Callback>
auto forward_event(const Callback& callback) {
    return [&callback](auto& event) {
        if (callback)
            callback(event);
        else
            event.Skip();
    };
}

}  // namespace tarvio
