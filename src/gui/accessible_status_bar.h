// AccessibleStatusBar: the main window's status bar as screen readers need
// it. wxGTK draws its status bar itself, and its texts reach no screen
// reader; on GTK this bar therefore keeps one hidden label per field over
// the field (the drawn text stays what is seen) and shows itself to
// AT-SPI as a status bar whose children are those labels, which is how
// Orca's "read status bar" command finds and reads it. A changed field is
// a changed label text, so a screen reader that follows the status bar
// hears it. Elsewhere the toolkit's own status bar is used unchanged.
//
// Every way of writing a field (SetStatusText of the frame or the bar,
// PushStatusText) ends in DoUpdateStatusText, which updates the label and
// then calls on_text_changed.
//
// Threads: the user-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/statusbr.h>

class wxSizeEvent;
class wxStaticText;

namespace tarvio {

class AccessibleStatusBar : public wxStatusBar {
  public:
    AccessibleStatusBar(wxWindow* parent, int fields);

    void SetFieldsCount(int number = 1, const int* widths = nullptr) override;
    void SetStatusWidths(int n, const int widths_field[]) override;

    /// Called after a field's text changed, with the field and its text.
    std::function<void(int field, const std::string& text)> on_text_changed;

  protected:
    void DoUpdateStatusText(int number) override;

  private:
    void ensure_field_texts();
    void place_field_texts();
    void on_size(wxSizeEvent& event);

    /// The hidden label of each field (GTK only; empty elsewhere).
    std::vector<wxStaticText*> field_texts_;
};

}  // namespace tarvio
