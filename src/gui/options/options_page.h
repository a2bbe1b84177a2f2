// OptionsPage: one page of the Options dialog. It lays its settings out as
// rows (a label with a colon, then the control, stretching), names every
// control for screen readers after its label, reports every change of a
// control through on_change, and keeps the baseline of its control values
// so that the dialog can tell whether the page differs from what was last
// stored. Each page class builds its rows from the settings and writes them
// back with store().
//
// Threads: user-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/panel.h>
#include <wx/string.h>

#include "gui/options/option_values.h"

class wxCheckBox;
class wxChoice;
class wxFlexGridSizer;
class wxSizer;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

namespace tarvio {

class AccessibleSpinCtrl;
class ConfigManager;

class OptionsPage : public wxPanel {
  public:
    /// `key` names the page in the dialog's applied sections ("general",
    /// "audio", ...); `on_change` runs after every change of a control.
    OptionsPage(wxWindow* parent, std::string key, std::function<void()> on_change);

    const std::string& key() const { return key_; }

    /// The control values in row order (selection indexes, numbers, switches
    /// and texts as text).
    std::vector<wxString> values() const;
    void take_baseline() { baseline_ = values(); }
    bool differs_from_baseline() const { return values() != baseline_; }

    /// Checks what the user typed; a message explaining the refusal, or
    /// empty when the page can be stored.
    virtual std::string validate() const { return {}; }
    /// Writes the page's settings into the store (not the file); adds the
    /// names of settings that need a restart to `restart_reasons`.
    virtual void store(ConfigManager& settings, std::vector<std::string>& restart_reasons) = 0;

  protected:
    wxChoice* add_choice(const std::string& label, const std::vector<OptionChoice>& choices,
                         std::optional<int> selection);
    wxSpinCtrl* add_spin(const std::string& label, int low, int high, int value);
    wxTextCtrl* add_text(const std::string& label, const std::string& value, long style = 0);
    wxCheckBox* add_check(const std::string& label, bool value);
    AccessibleSpinCtrl* add_real_spin(const std::string& label, double value, double low,
                                      double high, double step);
    /// A control placed by the page itself, tracked with `read`.
    void track(std::function<wxString()> read);
    /// Lays `window` in the control column of a row without a label.
    void add_beside(wxWindow* window);
    /// Lays a full-width item below the rows added so far.
    void add_wide(wxWindow* window, int flags = 0);
    void add_wide(wxSizer* sizer, int flags = 0);
    /// The rows' sizer: the label's column and the control's column.
    wxFlexGridSizer* new_rows();
    void changed();

    /// The entry's stored value, or `kept` when nothing is selected.
    static std::string chosen(const wxChoice* choice, const std::vector<OptionChoice>& choices,
                              const std::string& kept);

  private:
    wxStaticText* add_label(const std::string& label);

    std::string key_;
    std::function<void()> on_change_;
    wxSizer* column_ = nullptr;
    wxFlexGridSizer* rows_ = nullptr;
    std::vector<std::function<wxString()>> readers_;
    std::vector<wxString> baseline_;
};

}  // namespace tarvio
