// LevelBar: the active-deck panel's level meter, a plain panel 20 pixels
// high that the main window paints (double-buffered, without erasing). It
// keeps the fill in whole percent and the colour band it was last painted
// with, so that the window repaints it only when one of them changes. It
// takes no keyboard focus (the level is read from the text beside it); a
// screen reader exploring the window finds it named "Level".
//
// Threads: user-interface thread only.
#pragma once

#include <wx/colour.h>
#include <wx/panel.h>

class wxDC;

#include "gui/deck_texts.h"

namespace tarvio {

class LevelBar : public wxPanel {
  public:
    explicit LevelBar(wxWindow* parent);

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

    /// Stores a new reading; true when the bar must be repainted.
    bool set_reading(int value, LevelBand band);

    /// Draws the bar, `size` pixels, into `dc`: the background, a grey
    /// outline and, inside it, the fill in the band's colour.
    void paint(wxDC& dc, const wxSize& size) const;

    /// The fill colour of a band: green, amber or red.
    static wxColour band_colour(LevelBand band);

    /// The fill in percent, 0 ... 100.
    int _value = 0;
    LevelBand _band = LevelBand::green;
};

}  // namespace tarvio
