/*
 * Keeps the level meter's last fill and colour band and paints them as an outlined bar.
 * set_reading tells the caller whether a repaint is due, and paint draws only from the stored
 * values.
 */
#include "gui/panels/level_bar.h"

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/pen.h>
#include <wx/settings.h>

#include "gui/accessibility.h"
#include "gui/wx_text.h"
#include "utils/i18n.h"

namespace tarvio {

LevelBar::LevelBar(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 20),
              wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE) {
    // Painted entirely by the paint handler: no background erase, no flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(-1, 20));
    set_accessible_name(this, wx_text(_("Level")));
}

// Returns false only when both the value and the band equal the stored ones, so a caller that
// repaints on true skips identical readings.
bool LevelBar::set_reading(int value, LevelBand band) {
    if (value == _value && band == _band)
        return false;
    _value = value;
    _band = band;
    return true;
}

wxColour LevelBar::band_colour(LevelBand band) {
    switch (band) {
        case LevelBand::red:
            return wxColour(220, 50, 50);
        case LevelBand::amber:
            return wxColour(220, 180, 50);
        case LevelBand::green:
            break;
    }
    // Green is also the result for any band value outside the three named cases, since control
    // leaves the switch and reaches this line.
    return wxColour(50, 180, 50);
}

void LevelBar::paint(wxDC& dc, const wxSize& size) const {
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT), 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());
    const int fill = level_fill_width(_value, size.GetWidth());
    if (fill > 0) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(band_colour(_band)));
        // The fill sits inside the one-pixel outline, starting at 1,1 and losing two pixels of
        // height; in the 20-pixel bar it is 18 pixels high.
        dc.DrawRectangle(1, 1, fill, size.GetHeight() - 2);
    }
}

}  // namespace tarvio
