/*
 * Keeps at most one editor window per plug-in in windows_, keyed by the plug-in's address. open
 * raises a window that is already open, or else builds a new one from the plug-in's view. Each
 * window's on_closed erases its own entry, so close and close_all only ask windows to close. open
 * reports failure as an outcome with an error text.
 */
#include "gui/effects/plugin_editor_windows.h"

#include <exception>
#include <vector>

#include <fmt/format.h>

#include "audio/effects/hosted_plugin.h"
#include "gui/plugin_editor/native_x11_window.h"
#include "gui/plugin_editor/plugin_editor_window.h"
#include "utils/i18n.h"

namespace tarvio {

PluginEditorWindows::~PluginEditorWindows() {
    close_all();
}

PluginEditorWindows::OpenResult PluginEditorWindows::open(wxWindow* parent, EffectPlugin& plugin,
                                                          const wxString& title) {
    // Opening the same plug-in again shows and raises its window and reports kOpened.
    if (PluginEditorWindow* open_window = window_of(&plugin)) {
        open_window->Show();
        open_window->Raise();
        return {Outcome::kOpened, {}};
    }
    auto* hosted = dynamic_cast<HostedPlugin*>(&plugin);
    // Without an X11 display (GTK on Wayland) no plug-in editor can be shown.
    if (hosted == nullptr || hosted->plugin().edit_controller() == nullptr ||
        !native_x11_windows_available())
        return {Outcome::kNotAvailable, {}};
    // An exception from create_view becomes kFailed with a message; a null view gives
    // kNotAvailable.
    Steinberg::IPlugView* view = nullptr;
    try {
        view = hosted->plugin().create_view();
    } catch (const std::exception& e) {
        return {Outcome::kFailed,
                fmt::format(fmt::runtime(_("The plug-in's editor failed: {}")), e.what())};
    } catch (...) {
        return {Outcome::kFailed, _("The plug-in could not open its editor.")};
    }
    if (view == nullptr)
        return {Outcome::kNotAvailable, {}};

    auto* window = new PluginEditorWindow(parent, title, view);
    const std::string failure = window->attach();
    // A window that fails to attach is destroyed and never entered into windows_.
    if (!failure.empty()) {
        window->Destroy();
        return {Outcome::kFailed, failure};
    }
    const EffectPlugin* key = &plugin;
    // The callback erases by key, so a window removes its own entry however it is closed.
    window->on_closed = [this, key] { windows_.erase(key); };
    windows_[key] = window;
    return {Outcome::kOpened, {}};
}

void PluginEditorWindows::close(const EffectPlugin* plugin) {
    if (PluginEditorWindow* window = window_of(plugin))
        window->close_editor();  // forgets it here through on_closed
}

void PluginEditorWindows::close_all() {
    // The windows are copied out first because close_editor can erase from windows_ through
    // on_closed, which would break a loop over the map itself.
    std::vector<PluginEditorWindow*> windows;
    for (const auto& [plugin, window] : windows_)
        windows.push_back(window);
    for (PluginEditorWindow* window : windows)
        window->close_editor();
    // clear() drops any entry whose window did not erase itself.
    windows_.clear();
}

PluginEditorWindow* PluginEditorWindows::window_of(const EffectPlugin* plugin) const {
    const auto found = windows_.find(plugin);
    return found != windows_.end() ? found->second : nullptr;
}

}  // namespace tarvio
