#include "gui/effects/plugin_editor_windows.h"

namespace tarvio {

PluginEditorWindows::~PluginEditorWindows() {
    close_all();
}

PluginEditorWindows::OpenResult PluginEditorWindows::open(wxWindow*, EffectPlugin&,
                                                          const wxString&) {
    return {Outcome::kNotAvailable, {}};
}

void PluginEditorWindows::close(const EffectPlugin*) {}

void PluginEditorWindows::close_all() {}

}  // namespace tarvio
