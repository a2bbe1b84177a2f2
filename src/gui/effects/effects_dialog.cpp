/*
 * Builds the effects window: a single-selection list on the left and a panel holding two pages per
 * chain, the master chain first, then each deck that has an effects chain. add_chain_pages appends
 * a list entry and a page together, so a list index is also an index into pages for show_page. The
 * dialog owns one PluginEditorWindows and passes it to every plug-in page. The close button,
 * Escape and the close box all lead to on_close, which closes the editors, runs the owner's
 * callback and destroys the window.
 */
#include "gui/effects/effects_dialog.h"

#include <string>
#include <utility>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "audio/decks/deck.h"
#include "audio/effects/effect_chain.h"
#include "audio/mixer/mixer.h"
#include "gui/dialog_size.h"
#include "gui/effects/builtin_effects_page.h"
#include "gui/effects/plugin_chain_page.h"
#include "gui/effects/plugin_editor_windows.h"
#include "gui/theme_manager.h"
#include "gui/wx_text.h"
#include "qivwxcontrols/accessible_naming.h"
#include "qivwxcontrols/label_mnemonic.h"
#include "utils/i18n.h"

namespace tarvio {

EffectsDialog::EffectsDialog(wxWindow* parent, Mixer& mixer, ThemeManager* theme,
                             std::function<void()> on_closed)
    : wxDialog(parent, wxID_ANY, wx_text(_("Audio Effects")), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      on_closed_(std::move(on_closed)),
      editors_(std::make_unique<PluginEditorWindows>()) {
    auto* list_column = new wxBoxSizer(wxVERTICAL);
    auto* list_label = new wxStaticText(this, wxID_ANY, wx_text(_("&Effect Chains")));
    category_list =
        new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    // The list is named after its label for screen readers, linked to it as its label, and made
    // the target of the label's mnemonic, so that mnemonic reaches the list.
    set_accessible_name(category_list, accessible_name_from_label(list_label->GetLabel()));
    set_accessible_labelled_by(category_list, list_label);
    set_label_mnemonic_target(list_label, category_list);
    list_column->Add(list_label, 0, wxBOTTOM, 5);
    list_column->Add(category_list, 1, wxEXPAND);

    container_ = new wxPanel(this, wxID_ANY);
    container_->SetSizer(new wxBoxSizer(wxVERTICAL));
    add_chain_pages(mixer.master_effects(), wx_text(_("Master")));
    for (int index = 0; index < mixer.num_decks; ++index) {
        Deck* deck = mixer.get_deck(index);
        // A missing deck or a deck without a chain gets no pages, so list positions do not follow
        // deck numbers.
        if (deck != nullptr && deck->effects)
            add_chain_pages(*deck->effects, wx_text(deck->name()));
    }

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(list_column, 0, wxEXPAND | wxALL, 10);
    row->Add(container_, 1, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 10);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(row, 1, wxEXPAND);
    auto* close_button = new wxButton(this, wxID_CLOSE, wx_text(_("&Close")));
    set_accessible_name(close_button, accessible_name_from_label(close_button->GetLabel()));
    column->Add(close_button, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(column);

    // The first page, the master chain's built-in effects, is shown; with no pages nothing is
    // shown and shown_page_ stays -1.
    if (!pages.empty()) {
        category_list->SetSelection(0);
        show_page(0);
    }
    category_list->Bind(wxEVT_LISTBOX,
                        [this](wxCommandEvent& event) { show_page(event.GetSelection()); });
    // Close() raises wxEVT_CLOSE_WINDOW, so the button ends in on_close like the other ways of
    // closing.
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { on_close(); });
    // Escape closes from any control; every other key goes on to it.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Only Escape with no modifier closes; Escape with a modifier is skipped on to the focused
        // control.
        if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
            Close();
            return;
        }
        event.Skip();
    });
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        // Skipping lets the show event go on to its default handling as well.
        event.Skip();
        if (event.IsShown())
            on_first_show();
    });

    fit_with_minimum(*this, wxSize(700, 600));
    CentreOnParent();
    if (theme != nullptr)
        theme->apply_theme(this);
    category_list->SetFocus();
}

EffectsDialog::~EffectsDialog() {
    // The plug-in pages use the editor windows: close those, then the
    // pages, while editors_ still exists.
    editors_->close_all();
    // Destroying the children here, in the dialog's own destructor, runs before the members are
    // destroyed; the base-class destructor would run only after editors_ is gone.
    DestroyChildren();
}

void EffectsDialog::add_chain_pages(EffectChain& chain, const wxString& chain_name) {
    // Each chain adds its built-in page and then its plug-in page, both hidden at first and given
    // full weight in the container sizer; the master chain and two decks give six entries.
    const std::pair<wxWindow*, std::string> named[] = {
        {new BuiltinEffectsPage(container_, chain, chain_name), _("Built-in Effects")},
        {new PluginChainPage(container_, chain, chain_name, *editors_), _("VST Plugins")}};
    for (const auto& [page, kind] : named) {
        page->Hide();
        container_->GetSizer()->Add(page, 1, wxEXPAND);
        // The entry reads, for example, "Master: Built-in Effects".
        category_list->Append(chain_name + ": " + wx_text(kind));
        pages.push_back(page);
    }
}

void EffectsDialog::show_page(int index) {
    // An index outside the list, such as wxNOT_FOUND (-1), is ignored and the page shown stays as
    // it was.
    if (index < 0 || index >= static_cast<int>(pages.size()))
        return;
    for (int i = 0; i < static_cast<int>(pages.size()); ++i)
        pages[static_cast<std::size_t>(i)]->Show(i == index);
    shown_page_ = index;
    // The container is laid out after the Show changes so the newly shown page takes the space,
    // then the page lays out its own controls.
    container_->Layout();
    pages[static_cast<std::size_t>(index)]->Layout();
}

void EffectsDialog::on_first_show() {
#ifndef __WXMSW__
    // Hidden pages get the container's size once, so that GTK does not
    // warn about the layout of hidden windows.
    if (hidden_pages_sized_)
        return;
    hidden_pages_sized_ = true;
    // By the first show the container has its real client size, which each hidden page takes.
    const wxSize area = container_->GetClientSize();
    for (wxWindow* page : pages) {
        if (!page->IsShown()) {
            page->SetSize(area);
            page->Layout();
        }
    }
#endif
    category_list->SetFocus();
}

void EffectsDialog::on_close() {
    // The flag makes any further close event return at once, so the editors are closed and
    // on_closed_ runs only once.
    if (closing_)
        return;
    closing_ = true;
    editors_->close_all();
    if (on_closed_)
        on_closed_();
    // Destroy on a top-level window deletes it later, once pending events are handled, not inside
    // this handler.
    Destroy();
}

}  // namespace tarvio
