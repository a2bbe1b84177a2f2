// PluginEditorWindow: a window of its own, titled with the plug-in's name,
// holding a plug-in's native editor (its IPlugView, embedded in a native
// X11 child window). The window takes the view's size, follows the view's
// requests to resize (through its PluginViewFrame) and, when the plug-in
// allows it, tells the view when the user resizes the window. It runs the
// plug-in's descriptor handlers and timers (its PluginRunLoop) while open.
//
// Escape closes the window while the keyboard is with the window rather
// than inside the plug-in's own window.
//
// Closing (by the user, by close_editor() or by destruction) first detaches
// the view (removed(), frame taken away, reference released), then stops
// whatever handlers and timers the plug-in left registered, so nothing of
// the editor is called again once the window is closed and the plug-in may
// go.
//
// Threads: user-interface thread only.
#pragma once

#include <functional>
#include <string>

#include <wx/event.h>
#include <wx/frame.h>

#include "gui/plugin_editor/plugin_run_loop.h"
#include "gui/plugin_editor/plugin_view_frame.h"

namespace Steinberg {
class IPlugView;
}

namespace tarvio {

class PluginEditorWindow : public wxFrame {
  public:
    /// Takes over one reference to `view`; the window is hidden until attach().
    PluginEditorWindow(wxWindow* parent, const wxString& title, Steinberg::IPlugView* view);
    ~PluginEditorWindow() override;

    /// Embeds the view and shows the window. Returns an empty text, or the
    /// reason the editor cannot be shown (the view is released then and the
    /// caller destroys the window).
    std::string attach();
    /// Detaches the view and calls on_closed, then destroys the window.
    void close_editor();

    /// Called once when the window closes, after the view is detached.
    std::function<void()> on_closed;

    /// The X11 window the view sits in (0 before attach()).
    unsigned long editor_x11_window() const { return x11_window_; }
    /// The size of the view's area.
    wxSize editor_size() const;
    /// The plug-in's handlers and timers.
    const PluginRunLoop& run_loop() const { return run_loop_; }

  private:
    static long style_for_(Steinberg::IPlugView* view);
    bool resize_editor_(int width, int height);
    void detach_() noexcept;
    void closed_();
    void on_close_(wxCloseEvent& event);
    void on_key_(wxKeyEvent& event);
    void on_size_(wxSizeEvent& event);

    Steinberg::IPlugView* view_;  // one reference, until detach_()
    PluginRunLoop run_loop_;
    PluginViewFrame frame_;
    wxWindow* editor_area_;
    unsigned long x11_window_ = 0;
    bool attached_ = false;
    bool closed_reported_ = false;
    wxSize view_size_;  // the size the view was last given
};

}  // namespace tarvio
