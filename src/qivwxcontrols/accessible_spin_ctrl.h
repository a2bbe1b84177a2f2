// AccessibleSpinCtrl: a number field with one decimal, a step and a range,
// laid out as a label, a plain text field and a spin button. Only the text
// field takes keyboard focus; it carries the label as its accessible name
// and steps its value with the Up and Down keys, so a screen reader always
// reads the plain number typed or stepped. The spin button is for the mouse.
//
// It is a sizer, not a window: its three widgets belong to the parent window
// given at construction.
//
// A number typed by hand outside the range is kept as typed (GetValue gives
// it back); the arrow keys and the spin button always land inside the range.
//
// Threads: user-interface thread only.
#pragma once

#include <functional>

#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace tarvio {

class AccessibleSpinCtrl : public wxBoxSizer {
  public:
    /// The value GetValue gives for a text that is not a number.
    static constexpr double fallback_value = 2.0;

    AccessibleSpinCtrl(wxWindow* parent, const wxString& label_text, double initial_val,
                       double min_val, double max_val, double inc);

    /// Binds `handler` to the text field's text-changed event and to the spin
    /// button's spin event, whatever kind `event_type` names. A key step
    /// reaches it twice (the text change, then one more text event).
    template <typename EventTag>
    void Bind(const EventTag& event_type, std::function<void(wxCommandEvent&)> handler) {
        (void)event_type;
        _bind_change_handler(std::move(handler));
    }

    /// The field's text read as a number; fallback_value when it is not one.
    double GetValue() const;

    const double min_val;
    const double max_val;
    const double inc;
    wxStaticText* label = nullptr;
    wxTextCtrl* text_ctrl = nullptr;
    wxSpinButton* spin_btn = nullptr;

    void on_spin(wxSpinEvent& event);
    void on_text_entry(wxCommandEvent& event);
    void on_key_down(wxKeyEvent& event);

  private:
    void _bind_change_handler(std::function<void(wxCommandEvent&)> handler);
    void _adjust_value(int steps);
    int _position_for(double value) const;
    static wxString _format(double value);
    static bool _parse(const wxString& text, double* value);
};

}  // namespace tarvio
