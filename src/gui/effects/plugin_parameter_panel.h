// PluginParameterPanel: the scrolling panel of the plug-in page that holds
// one control per parameter of the selected plug-in slot: a check box for
// a switch, a choice for a list of values, a slider of 0 to 1000 steps
// over any other range. Every change goes straight to the chain
// (set_vst_param). While it shows a VST3 plug-in, edits made in the
// plug-in's own editor move the matching control.
//
// Threads: user-interface thread only (the plug-in reports its editor's
// edits on that thread too).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/scrolwin.h>

#include "audio/plugins/parameter_descriptor.h"
#include "utils/record.h"

class wxSizer;

namespace tarvio {

class EffectChain;
class EffectPlugin;
struct VstSlot;

class PluginParameterPanel : public wxScrolledWindow {
  public:
    /// `chain_name` begins every control's accessible name.
    PluginParameterPanel(wxWindow* parent, EffectChain& chain, const wxString& chain_name);
    ~PluginParameterPanel() override;

    /// Rebuilds the rows for the slot at `index` of the chain.
    void show_slot(std::size_t index, const VstSlot& slot);
    /// Removes every row (and stops listening to the plug-in's editor).
    void clear();
    /// Number of parameter rows shown.
    std::size_t row_count() const { return rows_.size(); }

  private:
    /// One parameter's row: its name and how to show a new value.
    struct Row {
        std::string name;
        std::function<void(const Value&)> show;
    };

    void add_row_(std::size_t index, const std::string& slot_name, const std::string& name,
                  const ParameterDescriptor& descriptor);
    Row add_switch_(std::size_t index, const std::string& name, const wxString& label,
                    const wxString& accessible_name, const Value& value);
    Row add_choice_(std::size_t index, const std::string& name, const wxString& label,
                    const wxString& accessible_name, const ParameterDescriptor& descriptor);
    Row add_slider_(std::size_t index, const std::string& name, const wxString& label,
                    const wxString& accessible_prefix, const ParameterDescriptor& descriptor);
    void _on_parameter_edit(const std::string& name, const Value& value);
    void listen_to_(const std::shared_ptr<EffectPlugin>& plugin);
    void stop_listening_();

    EffectChain& chain_;
    const wxString chain_name_;
    wxSizer* sizer_ = nullptr;
    std::vector<Row> rows_;
    /// The VST3 plug-in whose editor edits are heard, while it lives.
    std::weak_ptr<EffectPlugin> listened_;
};

}  // namespace tarvio
