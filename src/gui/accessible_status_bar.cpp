// AccessibleStatusBar: field texts that screen readers can read.
#include "gui/accessible_status_bar.h"

#include <wx/stattext.h>

#include "gui/status_bar_accessibility.h"
#include "gui/wx_text.h"

namespace tarvio {

AccessibleStatusBar::AccessibleStatusBar(wxWindow* parent, int fields)
    : wxStatusBar(parent, wxID_ANY) {
    // Set before the fields exist, so the labels made next are children of a bar already shown as
    // a status bar.
    status_bar_accessibility::expose_as_status_bar(this);
    // Creates the hidden labels for the initial fields through this class's override.
    SetFieldsCount(fields);
    Bind(wxEVT_SIZE, &AccessibleStatusBar::on_size, this);
}

void AccessibleStatusBar::SetFieldsCount(int number, const int* widths) {
    wxStatusBar::SetFieldsCount(number, widths);
    ensure_field_texts();
}

void AccessibleStatusBar::SetStatusWidths(int n, const int widths_field[]) {
    wxStatusBar::SetStatusWidths(n, widths_field);
    place_field_texts();
}

void AccessibleStatusBar::ensure_field_texts() {
    // Off GTK field_texts_ stays empty, so placing and label updates do nothing there.
    if (!status_bar_accessibility::needs_field_texts())
        return;
    const auto count = static_cast<std::size_t>(GetFieldsCount());
    // Extra labels are destroyed from the end; new ones are owned by the bar as their parent.
    while (field_texts_.size() > count) {
        field_texts_.back()->Destroy();
        field_texts_.pop_back();
    }
    while (field_texts_.size() < count) {
        auto* text = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                      wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
        status_bar_accessibility::hide_from_sight(text);
        field_texts_.push_back(text);
    }
    for (std::size_t i = 0; i < field_texts_.size(); ++i)
        field_texts_[i]->SetLabelText(GetStatusText(static_cast<int>(i)));
    place_field_texts();
}

void AccessibleStatusBar::place_field_texts() {
    for (std::size_t i = 0; i < field_texts_.size(); ++i) {
        wxRect rect;
        // A field whose rectangle cannot be obtained leaves its label where it was.
        if (GetFieldRect(static_cast<int>(i), rect))
            field_texts_[i]->SetSize(rect);
    }
}

void AccessibleStatusBar::on_size(wxSizeEvent& event) {
    // The bar computes its field widths in its own size handler, after this one.
    CallAfter([this] { place_field_texts(); });
    // Skip lets the bar's own size handler run; the deferred call then sees the widths it
    // computed.
    event.Skip();
}

void AccessibleStatusBar::DoUpdateStatusText(int number) {
    wxStatusBar::DoUpdateStatusText(number);
    const wxString text = GetStatusText(number);
    // Out-of-range numbers are skipped, and an equal text is not set again, which would send a
    // needless screen-reader event.
    if (number >= 0 && static_cast<std::size_t>(number) < field_texts_.size() &&
        field_texts_[static_cast<std::size_t>(number)]->GetLabelText() != text) {
        field_texts_[static_cast<std::size_t>(number)]->SetLabelText(text);
    }
    // Called on every platform, even when no label exists or nothing changed.
    if (on_text_changed)
        on_text_changed(number, utf8(text));
}

}  // namespace tarvio
