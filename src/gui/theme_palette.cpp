/*
 * Keeps the program's two colour themes in one table, built on the first call, and hands out a
 * palette by name. Any name other than the two known ones gets the light palette.
 */
#include "gui/theme_palette.h"

namespace tarvio {

const std::map<std::string, ThemePalette>& THEMES() {
    // A function-local static is built once, on the first call, even when threads race to that
    // call. Every later call returns the same table, so callers may keep references into it for
    // the life of the program.
    static const std::map<std::string, ThemePalette> themes = {
        {"light",
         {
             .bg = wxColour(240, 240, 240),
             .bg_alt = wxColour(255, 255, 255),
             .fg = wxColour(0, 0, 0),
             .fg_secondary = wxColour(80, 80, 80),
             .border = wxColour(200, 200, 200),
             .button_bg = wxColour(225, 225, 225),
             .button_fg = wxColour(0, 0, 0),
             .input_bg = wxColour(255, 255, 255),
             .input_fg = wxColour(0, 0, 0),
             .highlight = wxColour(0, 120, 215),
             .playing = wxColour(0, 150, 0),
             .paused = wxColour(200, 150, 0),
             .error = wxColour(200, 0, 0),
         }},
        {"dark",
         {
             .bg = wxColour(30, 30, 30),
             .bg_alt = wxColour(45, 45, 45),
             .fg = wxColour(255, 255, 255),
             .fg_secondary = wxColour(200, 200, 200),
             .border = wxColour(100, 100, 100),
             .button_bg = wxColour(60, 60, 60),
             .button_fg = wxColour(255, 255, 255),
             .input_bg = wxColour(20, 20, 20),
             .input_fg = wxColour(255, 255, 255),
             .highlight = wxColour(100, 180, 255),
             .playing = wxColour(120, 255, 120),
             .paused = wxColour(255, 200, 100),
             .error = wxColour(255, 120, 120),
         }},
    };
    return themes;
}

const ThemePalette& theme_palette(const std::string& theme) {
    const auto& themes = THEMES();
    auto found = themes.find(theme);
    // The lookup is case-sensitive, so "Dark" or "" misses and gets the light palette. at("light")
    // cannot throw because that key is always in the table.
    return found != themes.end() ? found->second : themes.at("light");
}

}  // namespace tarvio
