// The plug-in page of one effect chain in the effects dialog: the chain's
// plug-in slots as a list ("[+] " for a slot that runs, "[ ] " for one
// switched off), a check box that switches the selected slot, buttons that
// add a plug-in from a file or a bundle, remove, move and open its editor,
// and the selected plug-in's parameters (PluginParameterPanel). Every
// action goes straight to the chain; the page keeps no copy of the slots:
// the list is rebuilt from the chain and a list position is a slot index.
//
// Threads: user-interface thread only. Loading a plug-in runs on that
// thread too, behind a busy cursor and a status text, with the window
// repainted but closed to input until it ends.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <wx/panel.h>

class wxButton;
class wxCheckBox;
class wxListBox;
class wxStaticText;

namespace tarvio {

class EffectChain;
class PluginEditorWindows;
class PluginPagePrompts;
class PluginParameterPanel;

class PluginChainPage : public wxPanel {
  public:
    /// `chain_name` is "Master" (translated) or the deck's name; `editors`
    /// belongs to the dialog and outlives the page.
    PluginChainPage(wxWindow* parent, EffectChain& chain, const wxString& chain_name,
                    PluginEditorWindows& editors);
    ~PluginChainPage() override;

    /// Asks the page's questions through `prompts` from now on (tests
    /// answer them); it must outlive the page.
    void use_prompts(PluginPagePrompts& prompts);

    /// The page's controls, for the dialog's layout and for tests.
    wxListBox* plugin_list() const { return list_; }
    wxCheckBox* enable_box() const { return enable_box_; }
    wxButton* add_file_button() const { return add_file_; }
    wxButton* add_bundle_button() const { return add_bundle_; }
    wxButton* remove_button() const { return remove_; }
    wxButton* move_up_button() const { return move_up_; }
    wxButton* move_down_button() const { return move_down_; }
    wxButton* open_editor_button() const { return open_editor_; }
    wxStaticText* status_text() const { return status_; }
    PluginParameterPanel* parameter_panel() const { return parameters_; }

    /// The list's entry text for a slot.
    static wxString _entry_text(const std::string& name, bool enabled);

    // The handlers behind the controls (the tests call them as a click would).
    void _on_add_file();
    void _on_add_bundle();
    void _on_remove();
    void _on_move(int direction);
    void _on_enable_toggled();
    void _on_open_editor();
    void _on_select();

  private:
    void build_();
    void _refresh_list();
    void _update_buttons();
    void _add_from_path(const std::string& path);
    std::optional<std::size_t> selection_() const;
    void select_and_show_(std::size_t index);

    EffectChain& chain_;
    const wxString chain_name_;
    PluginEditorWindows& editors_;
    std::unique_ptr<PluginPagePrompts> own_prompts_;
    PluginPagePrompts* prompts_;
    bool loading_ = false;

    wxListBox* list_ = nullptr;
    wxCheckBox* enable_box_ = nullptr;
    wxButton* add_file_ = nullptr;
    wxButton* add_bundle_ = nullptr;
    wxButton* remove_ = nullptr;
    wxButton* move_up_ = nullptr;
    wxButton* move_down_ = nullptr;
    wxButton* open_editor_ = nullptr;
    wxStaticText* status_ = nullptr;
    PluginParameterPanel* parameters_ = nullptr;
};

}  // namespace tarvio
