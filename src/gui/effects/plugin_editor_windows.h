// The plug-in editor windows of the effects dialog: opens a plug-in's own
// editor in a window of its own and closes it again when the dialog closes
// or the plug-in's slot is removed. At most one editor per plug-in.
//
// Only VST3 plug-ins (HostedPlugin) with an edit controller and an editor
// view have a native editor, and only on an X11 display; otherwise open()
// says kNotAvailable. The windows are PluginEditorWindows; an editor the user
// closes is forgotten here at once, and close()/close_all() detach the
// editors before the plug-ins may go.
//
// Threads: user-interface thread only.
#pragma once

#include <map>
#include <string>

#include <wx/string.h>

class wxWindow;

namespace tarvio {

class EffectPlugin;
class PluginEditorWindow;

class PluginEditorWindows {
  public:
    enum class Outcome { kOpened, kNotAvailable, kFailed };
    struct OpenResult {
        Outcome outcome = Outcome::kNotAvailable;
        std::string error;  ///< the failure's text for kFailed
    };

    PluginEditorWindows() = default;
    ~PluginEditorWindows();
    PluginEditorWindows(const PluginEditorWindows&) = delete;
    PluginEditorWindows& operator=(const PluginEditorWindows&) = delete;

    /// Opens (or raises) the editor of `plugin`, titled `title`.
    OpenResult open(wxWindow* parent, EffectPlugin& plugin, const wxString& title);
    /// Closes the editor of `plugin`, if one is open.
    void close(const EffectPlugin* plugin);
    /// Closes every editor.
    void close_all();

    /// The open editor of `plugin`, or null.
    PluginEditorWindow* window_of(const EffectPlugin* plugin) const;
    std::size_t open_count() const { return windows_.size(); }

  private:
    std::map<const EffectPlugin*, PluginEditorWindow*> windows_;
};

}  // namespace tarvio
