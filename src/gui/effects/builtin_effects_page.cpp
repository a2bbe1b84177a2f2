/*
 * Builds a scrolling page for one effect chain: a check box wired straight to the chain's atomic
 * enabled flag, then one boxed section per entry of the built-in effect table. Each section stores
 * its "Enable" box and slider rows in sections_. A section's check-box handler finds its section
 * again by index, switches the effect in the chain and enables or disables that section's sliders
 * with it. Sliders are made only when the effects library is available; otherwise a section holds
 * just its check box.
 */
#include "gui/effects/builtin_effects_page.h"

#include <fmt/format.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/statline.h>

#include "audio/effects/effect_chain.h"
#include "gui/effects/builtin_effect_table.h"
#include "gui/wx_text.h"
#include "qivwxcontrols/accessible_naming.h"
#include "utils/i18n.h"

namespace tarvio {

namespace {

// A name shown inside a control's label: "&" is a mnemonic there.
wxString as_label_text(const wxString& text) {
    wxString escaped = text;
    // Each "&" is doubled so a name containing one shows the ampersand instead of underlining the
    // next letter; the accessible name set below uses the unescaped text.
    escaped.Replace("&", "&&");
    return escaped;
}

}  // namespace

BuiltinEffectsPage::BuiltinEffectsPage(wxWindow* parent, EffectChain& chain,
                                       const wxString& chain_name)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL),
      chain_(chain),
      chain_name_(chain_name) {
    // Vertical scrolling only, 10 pixels per scroll unit.
    SetScrollRate(0, 10);
    auto* column = new wxBoxSizer(wxVERTICAL);

    const wxString enable_text =
        wx_text(fmt::format(fmt::runtime(_("Enable effects for {}")), utf8(chain_name_)));
    chain_enable_box_ = new wxCheckBox(this, wxID_ANY, as_label_text(enable_text));
    set_accessible_name(chain_enable_box_, enable_text);
    // The box starts from the chain's current flag, read with an atomic load; the handler stores
    // each change at once, with nothing to confirm.
    chain_enable_box_->SetValue(chain_.enabled.load());
    chain_enable_box_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        chain_.enabled.store(chain_enable_box_->GetValue());
    });
    column->Add(chain_enable_box_, 0, wxALL, 5);
    column->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

    const std::vector<BuiltinEffectSection> table = builtin_effect_sections();
    // Space for every section is reserved up front, so sections_ does not reallocate while the
    // sections are built.
    sections_.reserve(table.size());
    for (const BuiltinEffectSection& section : table)
        build_section(column, section);

    SetSizer(column);
    // FitInside gives the window the virtual size its sizer needs, so a page taller than the
    // dialog scrolls.
    FitInside();
}

void BuiltinEffectsPage::build_section(wxSizer* column, const BuiltinEffectSection& table) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, wx_text(table.title));
    // The section's controls are children of the static box itself.
    wxWindow* inside = box->GetStaticBox();

    Section& section = sections_.emplace_back();
    section.effect_name = std::string(table.effect_name);
    section.enable_box = new wxCheckBox(inside, wxID_ANY, wx_text(_("Enable")));
    // The box only reads "Enable", so its accessible name adds the chain name and the table's
    // enable_name, letting a screen reader tell the sections apart.
    set_accessible_name(section.enable_box, chain_name_ + ": " + wx_text(table.enable_name));
    const bool on = chain_.is_effect_enabled(table.effect_name);
    section.enable_box->SetValue(on);
    box->Add(section.enable_box, 0, wxALL, 3);

    if (EffectChain::effects_available()) {
        for (const BuiltinEffectRow& row : table.rows) {
            // The apply callback holds a raw pointer to the chain; the chain must outlive the
            // page.
            EffectChain* chain = &chain_;
            // Each slider starts at the position read from the chain, shows its value through
            // row.shown and writes each new position to the chain through row.apply.
            SliderRow made = _make_slider(
                inside, box, wx_text(row.label), row.min_position, row.max_position,
                row.position_in(chain_), chain_name_,
                [row](int position) { return wx_text(row.shown(position)); },
                [row, chain](int position) { row.apply(*chain, position); });
            // Sliders follow the effect's switch from the start; a disabled slider keeps its
            // value.
            made.slider->Enable(on);
            section.rows.push_back(made);
        }
    }
    column->Add(box, 0, wxEXPAND | wxALL, 5);

    // The handler captures the index rather than the Section reference and looks the section up
    // again on each click.
    const std::size_t index = sections_.size() - 1;
    section.enable_box->Bind(
        wxEVT_CHECKBOX, [this, index](wxCommandEvent&) { on_section_enable(sections_[index]); });
}

// Writes the effect's switch to the chain, then enables or disables every slider of that section;
// without the effects library rows is empty and only the chain changes.
void BuiltinEffectsPage::on_section_enable(Section& section) {
    const bool on = section.enable_box->GetValue();
    chain_.enable_effect(section.effect_name, on);
    for (const SliderRow& row : section.rows)
        row.slider->Enable(on);
}

}  // namespace tarvio
