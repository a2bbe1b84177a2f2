// The plug-in editor windows of the effects dialog: opens a plug-in's own
// editor in a window of its own and closes it again when the dialog closes
// or the plug-in's slot is removed. At most one editor per plug-in.
//
// Threads: user-interface thread only.
#pragma once

#include <string>

#include <wx/string.h>

class wxWindow;

namespace tarvio {

class EffectPlugin;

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
};

}  // namespace tarvio
