/*
 * Picks the colour theme and applies it. The constructor and set_theme resolve a name, with
 * "system" going through the detector. set_theme then calls every registered listener. apply_theme
 * walks a window tree, gives each widget kind its palette colours, and repaints only when
 * something changed. System detection reads the Windows registry, runs `defaults` on macOS, and
 * elsewhere answers "light".
 */
#include "gui/theme_manager.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "config/config_manager.h"
#include "utils/child_process.h"
#include "utils/logger.h"

namespace tarvio {

namespace {

template <typename... Kinds>
bool is_any_of(wxWindow* window) {
    // A fold over ||: true when the window dynamic-casts to any listed kind, stopping at the first
    // match.
    return (... || (dynamic_cast<Kinds*>(window) != nullptr));
}

/// Whether either colour changed.
bool set_colours(wxWindow* window, const wxColour& background, const wxColour& foreground) {
    // Both setters run into separate constants, so the foreground is set even when the background
    // already changed; a single || would skip it.
    const bool background_changed = window->SetBackgroundColour(background);
    const bool foreground_changed = window->SetForegroundColour(foreground);
    return background_changed || foreground_changed;
}

}  // namespace

ThemeManager::ThemeManager(ConfigManager* config_manager, Detector detect)
    : config_manager(config_manager),
      _detect(detect ? std::move(detect) : Detector(&ThemeManager::_detect_system_theme)) {
    if (config_manager == nullptr) {
        _current_theme = "light";
        return;
    }
    // A missing key and a stored "system" both lead to the detector; any other stored value
    // becomes the current theme as it is.
    const std::string stored = config_manager->get("General", "theme", "system").value_or("system");
    _current_theme = stored == "system" ? _detect() : stored;
}

std::string ThemeManager::_resolve(const std::string& theme) const {
    if (theme == "system") {
        return _detect();
    }
    return theme == "dark" ? "dark" : "light";
}

void ThemeManager::set_theme(const std::string& theme, bool save) {
    _current_theme = _resolve(theme);
    if (save && config_manager != nullptr) {
        // The requested name is stored, not the resolved one, so "system" stays "system" in the
        // settings and is detected again next time.
        config_manager->set("General", "theme", theme);
        config_manager->save();
    }
    // A listener may register or unregister others: call the ones registered
    // now, from a copy.
    const auto callbacks = _callbacks;
    for (const auto& [owner, callback] : callbacks) {
        try {
            callback(_current_theme);
        } catch (const std::exception& e) {
            static auto log = get_logger("theme");
            log->error("Error in theme callback: {}", e.what());
        } catch (...) {
            static auto log = get_logger("theme");
            log->error("Error in theme callback: {}", "unknown error");
        }
    }
}

void ThemeManager::toggle_theme() {
    // From "light" this gives "dark", from anything else "light". Because set_theme saves, a
    // stored "system" is replaced by the explicit name.
    set_theme(_current_theme == "light" ? "dark" : "light");
}

void ThemeManager::register_callback(const void* owner, Callback callback) {
    // Owners are compared by address only. A second registration keeps the first callback and
    // drops the new one.
    const bool known = std::any_of(_callbacks.begin(), _callbacks.end(),
                                   [owner](const auto& entry) { return entry.first == owner; });
    if (!known) {
        _callbacks.emplace_back(owner, std::move(callback));
    }
}

void ThemeManager::unregister_callback(const void* owner) {
    std::erase_if(_callbacks, [owner](const auto& entry) { return entry.first == owner; });
}

bool ThemeManager::apply_theme(wxWindow* window, bool recursive) {
    if (window == nullptr) {
        return false;
    }
    // Refresh is asked of the given window only, and once, whatever depth the change happened at.
    const bool changed = recursive ? _apply_recursive(window) : _apply_to_widget(window);
    if (changed)
        window->Refresh();
    return changed;
}

bool ThemeManager::_apply_recursive(wxWindow* window) const {
    bool changed = _apply_to_widget(window);
    for (wxWindow* child : window->GetChildren()) {
        // The child call comes first so every child is visited. With changed first, || would skip
        // the rest of the tree after the first change.
        changed = _apply_recursive(child) || changed;
    }
    return changed;
}

bool ThemeManager::_apply_to_widget(wxWindow* window) const {
    const ThemePalette& palette = colors();
    try {
        // Native look stays for these. (Menus and menu items are not windows.)
        if (is_any_of<wxMenuBar, wxStatusBar, wxCheckBox, wxRadioButton, wxRadioBox, wxToggleButton,
                      wxCheckListBox>(window)) {
            return false;
        }
        if (is_any_of<wxStaticBox>(window)) {
            return window->SetForegroundColour(palette.fg);
        } else if (is_any_of<wxPanel, wxFrame, wxDialog>(window)) {
            return set_colours(window, palette.bg, palette.fg);
        } else if (is_any_of<wxButton>(window)) {
            return set_colours(window, palette.button_bg, palette.button_fg);
        } else if (is_any_of<wxTextCtrl, wxSpinCtrl, wxSpinCtrlDouble>(window)) {
            return set_colours(window, palette.input_bg, palette.input_fg);
        } else if (is_any_of<wxStaticText>(window)) {
            return window->SetForegroundColour(palette.fg);
        } else if (is_any_of<wxChoice, wxComboBox>(window)) {
            return set_colours(window, palette.input_bg, palette.input_fg);
        } else if (is_any_of<wxSlider>(window)) {
            // Sliders get only a background: bg_alt in the dark theme, bg otherwise.
            return window->SetBackgroundColour(_current_theme == "dark" ? palette.bg_alt
                                                                        : palette.bg);
        } else if (is_any_of<wxNotebook>(window)) {
            return set_colours(window, palette.bg, palette.fg);
        } else if (is_any_of<wxListCtrl, wxListBox, wxDataViewCtrl>(window)) {
            return set_colours(window, palette.input_bg, palette.input_fg);
        }
    } catch (const std::exception& e) {
        // One window that cannot be coloured does not stop the walk.
        static auto log = get_logger("theme");
        log->debug("Could not colour a window: {}", e.what());
    }
    // A kind not matched above, or a window whose colouring threw, counts as unchanged.
    return false;
}

// ---- System theme -----------------------------------------------------------

std::string ThemeManager::_theme_from_registry_value(std::optional<unsigned long> value) {
    if (!value) {
        return "light";
    }
    // Example: an unreadable value gives "light", 1 gives "light", and 0 or any other number gives
    // "dark".
    return *value == 1 ? "light" : "dark";
}

std::string ThemeManager::_theme_from_defaults_output(std::optional<int> exit_status,
                                                      const std::string& output) {
    // Example: status 0 with output "Dark" gives "dark". A missing status, a non-zero status, or
    // output without "Dark" gives "light".
    return exit_status == 0 && output.find("Dark") != std::string::npos ? "dark" : "light";
}

std::string ThemeManager::_detect_system_theme() {
#if defined(_WIN32)
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    return _theme_from_registry_value(status == ERROR_SUCCESS ? std::optional<unsigned long>(value)
                                                              : std::nullopt);
#elif defined(__APPLE__)
    ChildProcess defaults;
    ChildProcess::Options options;
    options.stdout_mode = ChildProcess::Stream::Pipe;
    if (!defaults.start({"defaults", "read", "-g", "AppleInterfaceStyle"}, options)) {
        return "light";
    }
    // Reading is limited to 4096 bytes and two seconds, and the wait for exit to another two
    // seconds, so a stalled `defaults` cannot hold detection indefinitely.
    const auto output = defaults.read_all_stdout(4096, std::chrono::seconds(2));
    const std::optional<int> status = defaults.wait_or_kill(std::chrono::seconds(2));
    return _theme_from_defaults_output(status, std::string(output.data.begin(), output.data.end()));
#else
    // Other platforms have no detection here and always answer "light".
    return "light";
#endif
}

}  // namespace tarvio
