// ThemeManager: holds the colour theme in effect ("light" or "dark"), can
// follow the operating system's light or dark preference, colours a window
// and every window inside it by widget kind, and tells registered listeners
// whenever the theme is set. The choice is kept as the [General] theme
// setting ("system", "light" or "dark").
//
// The main window makes one at start with its settings store; dialogs
// colour themselves with it when they open. The system preference is read
// when "system" is resolved (at construction and in set_theme), not
// followed afterwards.
//
// Threads: user-interface thread only; listeners run inside set_theme.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/theme_palette.h"

class wxWindow;

namespace tarvio {

class ConfigManager;

class ThemeManager {
  public:
    using Callback = std::function<void(const std::string& theme)>;
    using Detector = std::function<std::string()>;

    /// Without a store the theme is "light". With one, [General] theme is
    /// read (missing: "system"); "system" means the detected system theme,
    /// any other value is taken as the theme name. `detect` replaces the
    /// system detection (tests).
    explicit ThemeManager(ConfigManager* config_manager, Detector detect = nullptr);

    const std::string& current_theme() const { return _current_theme; }
    /// The current palette (the light one for a name other than "dark").
    const ThemePalette& colors() const { return theme_palette(_current_theme); }

    /// "system" resolves to the system theme, "light" and "dark" stay, any
    /// other name becomes "light". With `save` and a store the requested
    /// value is stored and the settings file written at once. Every listener
    /// is then called with the resulting name, changed or not; a failing
    /// listener is logged and the others still run.
    void set_theme(const std::string& theme, bool save = true);
    /// The other theme of "light" and "dark", saved (replacing "system").
    void toggle_theme();

    /// `owner` identifies the listener (usually the registering window);
    /// registering again under the same owner is ignored.
    void register_callback(const void* owner, Callback callback);
    void unregister_callback(const void* owner);

    /// Colours `window` and, if recursive, every window below it (depth
    /// first, in child order), then asks it to repaint when a colour
    /// changed. Windows made later are not coloured until the next call.
    /// Whether any colour changed (false: the windows had them already).
    bool apply_theme(wxWindow* window, bool recursive = true);

    /// The operating system's preference: "light" or "dark".
    static std::string _detect_system_theme();
    /// Windows: the per-user value AppsUseLightTheme (absent when it cannot
    /// be read); 1 means light.
    static std::string _theme_from_registry_value(std::optional<unsigned long> value);
    /// macOS: `defaults read -g AppleInterfaceStyle` exit status and output.
    static std::string _theme_from_defaults_output(std::optional<int> exit_status,
                                                   const std::string& output);

    ConfigManager* config_manager;

  private:
    std::string _resolve(const std::string& theme) const;
    bool _apply_to_widget(wxWindow* window) const;
    bool _apply_recursive(wxWindow* window) const;

    Detector _detect;
    std::string _current_theme;
    std::vector<std::pair<const void*, Callback>> _callbacks;
};

}  // namespace tarvio
