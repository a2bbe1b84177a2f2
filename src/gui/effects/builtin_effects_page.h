// BuiltinEffectsPage: the effects dialog's page for one chain's built-in
// effects. A check box switches the whole chain; one box per effect holds
// the effect's "Enable" switch and its slider rows. Every change goes to
// the chain at once; the sliders of an effect are enabled only while the
// effect is switched on, and keep their values while it is off.
//
// Threads: user-interface thread only (the chain's setters are its
// user-interface side).
#pragma once

#include <string>
#include <vector>

#include <wx/scrolwin.h>

#include "gui/effects/slider_row.h"

class wxCheckBox;

namespace tarvio {

class EffectChain;
struct BuiltinEffectSection;

class BuiltinEffectsPage : public wxScrolledWindow {
  public:
    struct Section {
        std::string effect_name;  ///< enable_effect()'s name
        wxCheckBox* enable_box = nullptr;
        std::vector<SliderRow> rows;  ///< empty without the effects library
    };

    /// `chain_name` is "Master" (translated) or the deck's name; `chain`
    /// outlives the page.
    BuiltinEffectsPage(wxWindow* parent, EffectChain& chain, const wxString& chain_name);

    /// "Enable effects for {}": the chain's own switch.
    wxCheckBox* chain_enable_box() const { return chain_enable_box_; }
    /// In the page's order: Reverb, Delay, Equalizer, Chorus, Compressor,
    /// Limiter, Gain.
    const std::vector<Section>& sections() const { return sections_; }

  private:
    void build_section(wxSizer* column, const BuiltinEffectSection& section);
    void on_section_enable(Section& section);

    EffectChain& chain_;
    const wxString chain_name_;
    wxCheckBox* chain_enable_box_ = nullptr;
    std::vector<Section> sections_;
};

}  // namespace tarvio
