// ThemePalette: the colours of one colour theme, and the table THEMES of the
// program's two themes, "light" and "dark". ThemeManager colours windows
// with them; the status colours (playing, paused, error) are for the deck
// list and meters.
//
// Threads: constant data, readable from any thread.
#pragma once

#include <map>
#include <string>

#include <wx/colour.h>

namespace tarvio {

struct ThemePalette {
    wxColour bg;            // panels, frames, dialogs, notebooks; light sliders
    wxColour bg_alt;        // dark sliders
    wxColour fg;            // text of panels, frames, dialogs, static texts
    wxColour fg_secondary;  // kept for callers; not applied by kind
    wxColour border;        // kept for callers; not applied by kind
    wxColour button_bg;
    wxColour button_fg;
    wxColour input_bg;  // text fields, spin controls, choices, lists
    wxColour input_fg;
    wxColour highlight;  // kept for callers; not applied by kind
    wxColour playing;    // status colour "playing"
    wxColour paused;     // status colour "paused"
    wxColour error;      // status colour "error"
};

/// "light" and "dark".
const std::map<std::string, ThemePalette>& THEMES();

/// The palette of `theme`; the light palette for any name but "dark".
const ThemePalette& theme_palette(const std::string& theme);

}  // namespace tarvio
