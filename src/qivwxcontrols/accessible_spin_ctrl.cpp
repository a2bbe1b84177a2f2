#include "qivwxcontrols/accessible_spin_ctrl.h"

#include <algorithm>
#include <cmath>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include "qivwxcontrols/accessible_naming.h"

namespace tarvio {

AccessibleSpinCtrl::AccessibleSpinCtrl(wxWindow* parent, const wxString& label_text,
                                       double initial_val, double min_val, double max_val,
                                       double inc)
    : wxBoxSizer(wxHORIZONTAL), min_val(min_val), max_val(max_val), inc(inc) {
    label = new wxStaticText(parent, wxID_ANY, label_text);
    text_ctrl = new wxTextCtrl(parent, wxID_ANY, _format(initial_val));
    spin_btn = new wxSpinButton(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    spin_btn->SetRange(_position_for(min_val), _position_for(max_val));
    spin_btn->SetValue(_position_for(initial_val));

    // The spin button is for the mouse only: Tab passes it by, and a click on
    // it leaves the focus in the text field.
    spin_btn->DisableFocusFromKeyboard();
#ifdef __WXGTK__
    gtk_widget_set_can_focus(spin_btn->GetHandle(), FALSE);
#endif

    Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    Add(text_ctrl, 1, wxEXPAND | wxALL, 5);
    Add(spin_btn, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    set_accessible_name(text_ctrl, accessible_name_from_label(label_text));
    set_accessible_labelled_by(text_ctrl, label);

    text_ctrl->Bind(wxEVT_KEY_DOWN, &AccessibleSpinCtrl::on_key_down, this);
    text_ctrl->Bind(wxEVT_TEXT, &AccessibleSpinCtrl::on_text_entry, this);
    spin_btn->Bind(wxEVT_SPIN, &AccessibleSpinCtrl::on_spin, this);
}

void AccessibleSpinCtrl::_bind_change_handler(std::function<void(wxCommandEvent&)> handler) {
    // The caller's handler may run before the control's own ones; skipping
    // afterwards keeps the text field and the spin button in step regardless.
    text_ctrl->Bind(wxEVT_TEXT, [handler](wxCommandEvent& event) {
        handler(event);
        event.Skip();
    });
    spin_btn->Bind(wxEVT_SPIN, [handler](wxSpinEvent& event) {
        handler(event);
        event.Skip();
    });
}

double AccessibleSpinCtrl::GetValue() const {
    double value = 0.0;
    return _parse(text_ctrl->GetValue(), &value) ? value : fallback_value;
}

void AccessibleSpinCtrl::on_key_down(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_UP:
        case WXK_NUMPAD_UP:
            _adjust_value(+1);
            break;
        case WXK_DOWN:
        case WXK_NUMPAD_DOWN:
            _adjust_value(-1);
            break;
        default:
            event.Skip();  // typing, deleting and caret moves work as usual
    }
}

void AccessibleSpinCtrl::on_spin(wxSpinEvent& event) {
    text_ctrl->ChangeValue(_format(event.GetPosition() * inc));
    event.Skip();
}

void AccessibleSpinCtrl::on_text_entry(wxCommandEvent& event) {
    double value = 0.0;
    if (_parse(text_ctrl->GetValue(), &value)) {
        spin_btn->SetValue(
            std::clamp(_position_for(value), spin_btn->GetMin(), spin_btn->GetMax()));
    }
    event.Skip();
}

void AccessibleSpinCtrl::_adjust_value(int steps) {
    double value = 0.0;
    if (!_parse(text_ctrl->GetValue(), &value)) {
        return;
    }
    value = std::clamp(value + steps * inc, min_val, max_val);
    const wxString text = _format(value);
    text_ctrl->SetValue(text);  // raises the text-changed event
    spin_btn->SetValue(_position_for(value));

    // One more text event, so handlers bound through Bind hear of the step.
    wxCommandEvent changed(wxEVT_TEXT, text_ctrl->GetId());
    changed.SetEventObject(text_ctrl);
    changed.SetString(text);
    text_ctrl->GetEventHandler()->ProcessEvent(changed);
}

int AccessibleSpinCtrl::_position_for(double value) const {
    // Rounded, not cut: 2.0 / 0.1 is 19.999... in binary and must be 20.
    return inc > 0.0 ? static_cast<int>(std::lround(value / inc)) : 0;
}

wxString AccessibleSpinCtrl::_format(double value) {
    // Always a point, whatever the user's locale, so the text reads back.
    return wxString::FromCDouble(value, 1);
}

bool AccessibleSpinCtrl::_parse(const wxString& text, double* value) {
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    // A decimal comma, as typed in many languages, reads as the point.
    trimmed.Replace(",", ".");
    double parsed = 0.0;
    if (trimmed.empty() || !trimmed.ToCDouble(&parsed) || !std::isfinite(parsed)) {
        return false;
    }
    *value = parsed;
    return true;
}

}  // namespace tarvio
