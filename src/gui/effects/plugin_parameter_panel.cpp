/*
 * Builds one control row per parameter of a chain slot and keeps both directions in step. A change
 * on a control goes to the chain through set_vst_param, using the slot's index and the parameter's
 * name. An edit reported by a hosted plug-in's own editor reaches _on_parameter_edit, which calls
 * the show function of the rows with that name. Every rebuild clears first, which drops the old
 * rows, destroys their windows and unhooks the previous plug-in before the new rows are built and
 * the new plug-in is hooked.
 */
#include "gui/effects/plugin_parameter_panel.h"

#include <cmath>
#include <cstdio>
#include <exception>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "audio/effects/effect_chain.h"
#include "audio/effects/hosted_plugin.h"
#include "audio/effects/vst_slot.h"
#include "gui/effects/plugin_parameter_scale.h"
#include "gui/effects/slider_row.h"
#include "gui/wx_text.h"
#include "qivwxcontrols/accessible_naming.h"
#include "utils/i18n.h"
#include "utils/logger.h"

namespace tarvio {

namespace {

/// The text a list parameter's value is compared with.
std::string text_of(const Value& value) {
    // A string compares as it is, a bool as "true" or "false", an integer as its decimal digits
    // and a double in %g form (1.0 becomes "1"). Any other alternative gives an empty text.
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* on = std::get_if<bool>(&value))
        return *on ? "true" : "false";
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value)) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", *d);
        return text;
    }
    return {};
}

// Any nonzero integer or double counts as on. Zero, NaN and a string all count as off.
bool is_on(const Value& value) {
    if (const auto* on = std::get_if<bool>(&value))
        return *on;
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return *i != 0;
    if (const auto* d = std::get_if<double>(&value))
        return *d != 0.0 && !std::isnan(*d);
    return false;
}

// A range end counts only when it is present and is neither infinite nor NaN.
bool has_finite(const std::optional<double>& end) {
    return end && std::isfinite(*end);
}

}  // namespace

PluginParameterPanel::PluginParameterPanel(wxWindow* parent, EffectChain& chain,
                                           const wxString& chain_name)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL),
      chain_(chain),
      chain_name_(chain_name) {
    SetScrollRate(0, 10);
    sizer_ = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer_);
}

PluginParameterPanel::~PluginParameterPanel() {
    // The plug-in's callback captures this panel, so it is removed here; otherwise a later editor
    // edit could reach a destroyed panel.
    stop_listening_();
}

void PluginParameterPanel::clear() {
    // Unhook first, then drop the rows, whose show functions hold raw control pointers, before
    // Clear(true) destroys those controls.
    stop_listening_();
    rows_.clear();
    sizer_->Clear(true);
    FitInside();
    Layout();
}

void PluginParameterPanel::show_slot(std::size_t index, const VstSlot& slot) {
    // Freeze and Thaw bracket the rebuild so the panel is not redrawn row by row.
    Freeze();
    clear();
    // add_row_ may skip a parameter, so row_count can end up smaller than this list.
    const auto parameters = chain_.get_vst_parameters(index);
    if (parameters.empty()) {
        sizer_->Add(new wxStaticText(this, wxID_ANY, wx_text(_("No parameters available."))), 0,
                    wxALL, 10);
    } else {
        for (const auto& [name, descriptor] : parameters)
            add_row_(index, slot.name, name, descriptor);
    }
    // Hooked only after every row exists, so the first reported edit already finds its row.
    listen_to_(slot.plugin);
    FitInside();
    Layout();
    Thaw();
}

void PluginParameterPanel::add_row_(std::size_t index, const std::string& slot_name,
                                    const std::string& name,
                                    const ParameterDescriptor& descriptor) {
    // A discrete parameter with no valid values is not a list; it can still get a slider if both
    // ends of its range are finite.
    const bool is_list = descriptor.is_discrete && !descriptor.valid_values.empty();
    // For example, minimum 0 with no maximum, on a parameter that is neither a switch nor a list,
    // gives no row at all.
    if (!descriptor.is_boolean && !is_list &&
        !(has_finite(descriptor.minimum) && has_finite(descriptor.maximum)))
        return;  // nothing a control could set
    const wxString label =
        wx_text(descriptor.display_name.empty() ? name : descriptor.display_name);
    // Accessible names read chain, slot, label. The slider is given only the prefix because
    // _make_slider appends ": " and the label itself.
    const wxString prefix = chain_name_ + ": " + wx_text(slot_name);
    // If building a control throws, the error is logged and that parameter gets no row; the
    // remaining parameters are still added.
    try {
        if (descriptor.is_boolean)
            rows_.push_back(
                add_switch_(index, name, label, prefix + ": " + label, descriptor.value));
        else if (is_list)
            rows_.push_back(add_choice_(index, name, label, prefix + ": " + label, descriptor));
        else
            rows_.push_back(add_slider_(index, name, label, prefix, descriptor));
    } catch (const std::exception& e) {
        get_logger("effects")->error("Error creating VST param widget for {}: {}", name, e.what());
    }
}

PluginParameterPanel::Row PluginParameterPanel::add_switch_(std::size_t index,
                                                            const std::string& name,
                                                            const wxString& label,
                                                            const wxString& accessible_name,
                                                            const Value& value) {
    auto* box = new wxCheckBox(this, wxID_ANY, label);
    box->SetValue(is_on(value));
    set_accessible_name(box, accessible_name);
    sizer_->Add(box, 0, wxALL, 4);
    // A switch is sent to the chain as the double 1.0 or 0.0, not as a bool.
    box->Bind(wxEVT_CHECKBOX, [this, box, index, name](wxCommandEvent&) {
        chain_.set_vst_param(index, name, Value{box->GetValue() ? 1.0 : 0.0});
    });
    return {name, [box](const Value& v) { box->SetValue(is_on(v)); }};
}

PluginParameterPanel::Row PluginParameterPanel::add_choice_(std::size_t index,
                                                            const std::string& name,
                                                            const wxString& label,
                                                            const wxString& accessible_name,
                                                            const ParameterDescriptor& descriptor) {
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    auto* caption =
        new wxStaticText(this, wxID_ANY, label + ":", wxDefaultPosition, wxSize(180, -1));
    auto* choice = new wxChoice(this, wxID_ANY);
    for (const std::string& text : descriptor.valid_values)
        choice->Append(wx_text(text));
    // Picks the entry whose text matches text_of(v) exactly, case included. A value missing from
    // the list shows the first entry; for example, 1.5 against {"low","high"} shows "low".
    const auto select = [choice](const Value& v) {
        const int found = choice->FindString(wx_text(text_of(v)), true);
        choice->SetSelection(found == wxNOT_FOUND ? 0 : found);
    };
    select(descriptor.value);
    set_accessible_name(choice, accessible_name);
    line->Add(caption, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    line->Add(choice, 1, wxALIGN_CENTER_VERTICAL);
    sizer_->Add(line, 0, wxEXPAND | wxALL, 2);
    // Copied into the handler because the descriptor only lives as long as show_slot's parameter
    // list.
    const std::vector<std::string> values = descriptor.valid_values;
    choice->Bind(wxEVT_CHOICE, [this, choice, index, name, values](wxCommandEvent&) {
        const int chosen = choice->GetSelection();
        // Entries were appended in valid_values order, so selection n sends values[n] as a string.
        if (chosen >= 0 && static_cast<std::size_t>(chosen) < values.size())
            chain_.set_vst_param(index, name, Value{values[chosen]});
    });
    return {name, select};
}

PluginParameterPanel::Row PluginParameterPanel::add_slider_(std::size_t index,
                                                            const std::string& name,
                                                            const wxString& label,
                                                            const wxString& accessible_prefix,
                                                            const ParameterDescriptor& descriptor) {
    const PluginParameterScale scale(descriptor.minimum, descriptor.maximum, descriptor.unit_label);
    const auto format = [scale](int position) { return wx_text(scale.text_at(position)); };
    // The slider spans 0 to kSteps, and each move sends scale.value_at(position). For example,
    // with a range of -60 to 0, position 500 sends -30.
    const SliderRow row = _make_slider(
        this, sizer_, label, 0, PluginParameterScale::kSteps, scale.position_of(descriptor.value),
        accessible_prefix, format, [this, index, name, scale](int position) {
            chain_.set_vst_param(index, name, Value{scale.value_at(position)});
        });
    wxSlider* slider = row.slider;
    wxStaticText* value_text = row.value_text;
    // Sets the slider and the text directly; wxSlider::SetValue raises no wxEVT_SLIDER, so a
    // plug-in edit is not sent back to the chain.
    return {name, [slider, value_text, scale, format](const Value& v) {
                const int position = scale.position_of(v);
                slider->SetValue(position);
                value_text->SetLabel(format(position));
            }};
}

// Names with no row, such as skipped parameters, match nothing and are ignored.
void PluginParameterPanel::_on_parameter_edit(const std::string& name, const Value& value) {
    for (const Row& row : rows_)
        if (row.name == name)
            row.show(value);
}

void PluginParameterPanel::listen_to_(const std::shared_ptr<EffectPlugin>& plugin) {
    // Only a HostedPlugin offers the edit callback; for any other plug-in nothing is hooked and
    // listened_ stays empty.
    auto* hosted = dynamic_cast<HostedPlugin*>(plugin.get());
    if (hosted == nullptr)
        return;
    hosted->plugin().on_parameter_edit = [this](const std::string& name, const Value& value) {
        _on_parameter_edit(name, value);
    };
    // Held weakly so the panel does not keep a removed plug-in alive; once the plug-in is gone,
    // there is nothing to unhook.
    listened_ = plugin;
}

void PluginParameterPanel::stop_listening_() {
    if (const auto plugin = listened_.lock())
        static_cast<HostedPlugin&>(*plugin).plugin().on_parameter_edit = nullptr;
    listened_.reset();
}

}  // namespace tarvio
