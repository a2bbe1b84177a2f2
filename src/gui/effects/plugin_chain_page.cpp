/*
 * Edits one chain's plug-in slots without keeping a copy of them: each handler reads
 * chain_.vst_slots(), changes the chain, then calls _refresh_list to rebuild the entries and
 * _update_buttons to set which controls work and to move the focus. A list position is used
 * directly as a slot index, so the list is rebuilt after each change to the chain. Questions and
 * messages go through prompts_, which points at the page's own PluginPagePrompts until use_prompts
 * replaces it. While a plug-in loads, loading_ is set, the status text shows and both add buttons
 * are disabled.
 */
#include "gui/effects/plugin_chain_page.h"

#include <exception>
#include <filesystem>
#include <vector>

#include <fmt/format.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "audio/effects/effect_chain.h"
#include "gui/effects/plugin_editor_windows.h"
#include "gui/effects/plugin_page_prompts.h"
#include "gui/effects/plugin_parameter_panel.h"
#include "gui/wx_text.h"
#include "qivwxcontrols/accessible_naming.h"
#include "utils/i18n.h"

namespace tarvio {

namespace {

/// The last component of a path, trailing separators ignored.
std::string last_component(const std::string& path) {
    // For "/plugins/Foo.vst3/" the filename is empty, so the parent path "/plugins/Foo.vst3" is
    // used and "Foo.vst3" is returned.
    std::filesystem::path p(path);
    if (p.filename().empty())
        p = p.parent_path();
    return p.filename().string();
}

}  // namespace

PluginChainPage::PluginChainPage(wxWindow* parent, EffectChain& chain, const wxString& chain_name,
                                 PluginEditorWindows& editors)
    : wxPanel(parent),
      chain_(chain),
      chain_name_(chain_name),
      editors_(editors),
      own_prompts_(std::make_unique<PluginPagePrompts>()),
      prompts_(own_prompts_.get()) {
    // The controls are built before the list is filled and the buttons are set, since both of
    // those use list_ and the buttons.
    build_();
    _refresh_list();
    _update_buttons();
}

PluginChainPage::~PluginChainPage() = default;

void PluginChainPage::use_prompts(PluginPagePrompts& prompts) {
    // own_prompts_ stays alive but is no longer used.
    prompts_ = &prompts;
}

void PluginChainPage::build_() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* plugins_box = new wxStaticBoxSizer(wxVERTICAL, this, wx_text(_("VST Plugins")));
    wxWindow* box = plugins_box->GetStaticBox();
    list_ =
        new wxListBox(box, wxID_ANY, wxDefaultPosition, wxSize(-1, 80), 0, nullptr, wxLB_SINGLE);
    // The list never shrinks below 80 pixels, even though the parameter box takes all the spare
    // height.
    list_->SetMinSize(wxSize(-1, 80));
    set_accessible_name(list_, chain_name_ + ": " + wx_text(_("VST Plugins")));
    plugins_box->Add(list_, 1, wxEXPAND | wxALL, 5);

    enable_box_ = new wxCheckBox(box, wxID_ANY, wx_text(_("Enable selected plugin")));
    set_accessible_name(enable_box_, chain_name_ + ": " + wx_text(_("Enable selected VST plugin")));
    plugins_box->Add(enable_box_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    add_file_ = new wxButton(box, wxID_ANY, wx_text(_("&Add VST File...")));
    add_bundle_ = new wxButton(box, wxID_ANY, wx_text(_("Add VST &Bundle...")));
    remove_ = new wxButton(box, wxID_ANY, wx_text(_("&Remove")));
    move_up_ = new wxButton(box, wxID_ANY, wx_text(_("Move &Up")));
    move_down_ = new wxButton(box, wxID_ANY, wx_text(_("Move &Down")));
    open_editor_ = new wxButton(box, wxID_ANY, wx_text(_("Open &Editor")));
    for (wxButton* button : {add_file_, add_bundle_, remove_, move_up_, move_down_, open_editor_})
        buttons->Add(button, 0, wxRIGHT, 5);
    plugins_box->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);

    // The status line stays empty and hidden until a load begins.
    status_ = new wxStaticText(box, wxID_ANY, wxString());
    status_->Hide();
    plugins_box->Add(status_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
    sizer->Add(plugins_box, 0, wxEXPAND | wxALL, 5);

    auto* parameters_box =
        new wxStaticBoxSizer(wxVERTICAL, this, wx_text(_("Parameters of selected plugin")));
    parameters_ = new PluginParameterPanel(parameters_box->GetStaticBox(), chain_, chain_name_);
    parameters_box->Add(parameters_, 1, wxEXPAND | wxALL, 5);
    sizer->Add(parameters_box, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    SetSizer(sizer);

    list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { _on_select(); });
    enable_box_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { _on_enable_toggled(); });
    add_file_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _on_add_file(); });
    add_bundle_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _on_add_bundle(); });
    remove_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _on_remove(); });
    // The two move buttons pass -1 or +1, the direction handed on to move_vst.
    move_up_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _on_move(-1); });
    move_down_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _on_move(+1); });
    open_editor_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _on_open_editor(); });
}

wxString PluginChainPage::_entry_text(const std::string& name, bool enabled) {
    // A switched-on slot named "Comp" shows as "[+] Comp", a switched-off one as "[ ] Comp".
    return (enabled ? "[+] " : "[ ] ") + wx_text(name);
}

std::optional<std::size_t> PluginChainPage::selection_() const {
    const int selected = list_->GetSelection();
    // wxNOT_FOUND becomes nullopt, so -1 is never cast to a huge size_t index.
    if (selected == wxNOT_FOUND)
        return std::nullopt;
    return static_cast<std::size_t>(selected);
}

void PluginChainPage::_refresh_list() {
    // The selection is read before Set() replaces the entries and is put back only if that index
    // still exists; after the last of three slots is removed, index 2 is dropped.
    const std::optional<std::size_t> selected = selection_();
    wxArrayString entries;
    for (const VstSlot& slot : chain_.vst_slots())
        entries.Add(_entry_text(slot.name, slot.enabled));
    list_->Set(entries);
    if (selected && *selected < entries.size())
        list_->SetSelection(static_cast<int>(*selected));
}

void PluginChainPage::_update_buttons() {
    // The focus is read before any Enable call, because disabling the focused control moves the
    // focus away.
    wxWindow* const focused = FindFocus();
    const std::optional<std::size_t> selected = selection_();
    const std::vector<VstSlot> slots = chain_.vst_slots();
    // has is false both with no selection and with a selection past the chain's current slots.
    const bool has = selected && *selected < slots.size();
    remove_->Enable(has);
    open_editor_->Enable(has);
    enable_box_->Enable(has);
    enable_box_->SetValue(has && slots[*selected].enabled);
    move_up_->Enable(has && *selected > 0);
    // With three slots, selection 2 disables Move Down (2 + 1 is not below 3) and selection 0
    // disables Move Up.
    move_down_->Enable(has && *selected + 1 < slots.size());
    add_file_->Enable(!loading_);
    add_bundle_->Enable(!loading_);
    // A control that was just disabled loses the keyboard focus; hand it to
    // the nearest control that still works, so the keyboard is never left
    // nowhere. (Not to the list: taking the focus makes it select an entry.)
    if (focused == nullptr || focused->IsEnabled())
        return;
    // Move Up and Move Down hand the focus to each other, so reaching either end of the list
    // leaves the keyboard on the other button; otherwise the focus falls back to the add-file
    // button, or stays put if that is disabled too.
    wxWindow* const partner = focused == move_up_     ? move_down_
                              : focused == move_down_ ? move_up_
                                                      : nullptr;
    for (wxWindow* next : {partner, static_cast<wxWindow*>(add_file_)}) {
        if (next != nullptr && next->IsEnabled()) {
            next->SetFocus();
            return;
        }
    }
}

void PluginChainPage::_on_select() {
    _update_buttons();
    const std::optional<std::size_t> selected = selection_();
    const std::vector<VstSlot> slots = chain_.vst_slots();
    // A valid selection shows that slot's parameters by index; no selection or a stale one clears
    // the panel.
    if (selected && *selected < slots.size())
        parameters_->show_slot(*selected, slots[*selected]);
    else
        parameters_->clear();
    // The page is laid out again because the parameter panel's controls have changed.
    Layout();
}

void PluginChainPage::select_and_show_(std::size_t index) {
    // An index past the end leaves the selection as it was, but the buttons and panel are still
    // refreshed.
    if (index < list_->GetCount())
        list_->SetSelection(static_cast<int>(index));
    _on_select();
}

void PluginChainPage::_on_add_file() {
    // The wildcard alternates a description and a pattern, separated by "|".
    const std::string wildcard = _("VST3 Plugin Files (*.vst3)") + "|*.vst3|" +
                                 _("AU Plugin Files (*.component)") + "|*.component|" +
                                 _("All Files (*.*)") + "|*.*";
    const std::optional<std::string> path =
        prompts_->choose_existing_file(this, _("Load VST Plugin File"), wildcard);
    if (path)
        _add_from_path(*path);
}

void PluginChainPage::_on_add_bundle() {
    const std::optional<std::string> path =
        prompts_->choose_existing_directory(this, _("Load VST Plugin Bundle"));
    if (path)
        _add_from_path(*path);
}

void PluginChainPage::_add_from_path(const std::string& path) {
    // A load already under way stops a second one from starting.
    if (loading_)
        return;
    const std::vector<std::string> names = EffectChain::get_plugin_names(path);
    std::optional<std::string> plugin_name;
    // With no names plugin_name stays empty and add_vst gets only the path; one name is taken as
    // is; several are offered to the user, and a cancel or an out-of-range answer ends here
    // without loading.
    if (names.size() == 1) {
        plugin_name = names.front();
    } else if (names.size() > 1) {
        const std::optional<std::size_t> chosen = prompts_->choose_one(
            this, _("This VST3 bundle contains multiple plugins. Select the one to load."),
            _("Select VST Plugin"), names);
        if (!chosen || *chosen >= names.size())
            return;
        plugin_name = names[*chosen];
    }

    // The focus is read before the add buttons are disabled, so it can be put back on the same
    // button afterwards.
    wxWindow* const focused = FindFocus();
    loading_ = true;
    status_->SetLabel(wx_text(fmt::format(fmt::runtime(_("Loading {}...")),
                                          plugin_name ? *plugin_name : last_component(path))));
    status_->Show();
    add_file_->Disable();
    add_bundle_->Disable();
    Layout();
    std::optional<std::string> error;
    {
        wxBusyCursor busy;
        // Repaints the window (the status text shows) but takes no input.
        Update();
        // wxSafeYield disables input to every window while it handles pending events such as the
        // repaint, so no click reaches a handler before the load begins.
        wxSafeYield(nullptr, true);
        // add_vst reports failure as a returned error text or as an exception; both end up in
        // error, so the loading state below is undone either way.
        try {
            error = chain_.add_vst(path, plugin_name);
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "unknown error";
        }
    }
    // The loading state is undone before any message box, so the page behind it is usable again.
    loading_ = false;
    status_->SetLabel(wxString());
    status_->Hide();
    add_file_->Enable();
    add_bundle_->Enable();
    _update_buttons();
    if (focused == add_file_ || focused == add_bundle_)
        focused->SetFocus();  // disabled while loading, which took its focus
    Layout();

    if (error) {
        prompts_->message_box(
            this, fmt::format(fmt::runtime(_("Failed to load VST plugin:\n{}")), *error),
            _("VST Load Error"), wxOK | wxICON_ERROR);
        return;
    }
    _refresh_list();
    // The last list entry is selected and its parameters are shown.
    select_and_show_(list_->GetCount() - 1);
}

void PluginChainPage::_on_remove() {
    const std::optional<std::size_t> selected = selection_();
    const std::vector<VstSlot> slots = chain_.vst_slots();
    if (!selected || *selected >= slots.size())
        return;
    // slot refers into the local copy of the slots, which remove_vst does not change.
    const VstSlot& slot = slots[*selected];
    const int answer =
        prompts_->message_box(this, fmt::format(fmt::runtime(_("Remove \"{}\"?")), slot.name),
                              _("Remove VST Plugin"), wxYES_NO | wxICON_QUESTION);
    if (answer != wxYES)
        return;
    // The parameter panel is cleared and the slot's editor window closed before the chain drops
    // the slot.
    parameters_->clear();
    editors_.close(slot.plugin.get());
    chain_.remove_vst(*selected);
    _refresh_list();
    // The removed slot was the selection; nothing is selected now.
    list_->SetSelection(wxNOT_FOUND);
    _update_buttons();
    Layout();
}

void PluginChainPage::_on_move(int direction) {
    const std::optional<std::size_t> selected = selection_();
    if (!selected)
        return;
    const std::size_t count = chain_.vst_count();
    // The same bounds as the buttons are checked again because the handlers can be called
    // directly, as the tests do; with three slots, selection 2 and direction +1 return here.
    if ((direction < 0 && *selected == 0) || (direction > 0 && *selected + 1 >= count))
        return;
    chain_.move_vst(*selected, direction);
    _refresh_list();
    // The selection follows the moved slot to its new index.
    select_and_show_(direction < 0 ? *selected - 1 : *selected + 1);
}

void PluginChainPage::_on_enable_toggled() {
    const std::optional<std::size_t> selected = selection_();
    if (!selected)
        return;
    // The chain changes first; rebuilding the list then shows the new "[+] " or "[ ] " marker,
    // with the selection kept.
    chain_.enable_vst(*selected, enable_box_->GetValue());
    _refresh_list();
    _update_buttons();
}

void PluginChainPage::_on_open_editor() {
    const std::optional<std::size_t> selected = selection_();
    const std::vector<VstSlot> slots = chain_.vst_slots();
    if (!selected || *selected >= slots.size())
        return;
    const VstSlot& slot = slots[*selected];
    PluginEditorWindows::OpenResult result;
    // A slot without a plugin never calls open, so result keeps its default-constructed outcome.
    if (slot.plugin)
        result = editors_.open(this, *slot.plugin, chain_name_ + ": " + wx_text(slot.name));
    if (result.outcome == PluginEditorWindows::Outcome::kNotAvailable) {
        prompts_->message_box(this,
                              _("Native plugin editors cannot be opened here.\n\n"
                                "Use the parameter panel below to control the plugin."),
                              _("Native Editor Not Available"), wxOK | wxICON_INFORMATION);
    } else if (result.outcome == PluginEditorWindows::Outcome::kFailed) {
        prompts_->message_box(this, result.error, _("Editor Error"), wxOK | wxICON_ERROR);
    }
}

}  // namespace tarvio
