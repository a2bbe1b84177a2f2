// The Reports submenu of the Playback menu.
#include "gui/presenter/reports_menu.h"

#include <wx/menu.h>

#include "gui/main_frame.h"
#include "gui/presenter/loudness_report.h"
#include "gui/presenter/presenter_ear.h"
#include "gui/presenter/reset_loudness_command.h"
#include "gui/wx_text.h"
#include "utils/i18n.h"

namespace tarvio {

wxMenu* create_reports_menu(MainFrame& owner) {
    struct Item {
        std::string text;
        const char* key;
        PresenterEar::Report report;
    };
    // Each row pairs a translated label with its accelerator. The key is appended after a tab,
    // which wxWidgets reads as the item's shortcut.
    const Item items[] = {
        {_("Active Deck &Time"), "\tAlt+Shift+T", PresenterEar::Report::active_deck},
        {_("&Playing Decks"), "\tAlt+Shift+P", PresenterEar::Report::playing_decks},
        {_("&Levels"), "\tAlt+Shift+L", PresenterEar::Report::levels},
        {_("On-&Air State"), "\tAlt+Shift+A", PresenterEar::Report::on_air},
        {_("Last &Message"), "\tAlt+Shift+M", PresenterEar::Report::last_message},
    };
    // The menu is returned raw; whoever appends it to a parent menu or menu bar takes ownership of
    // it under wxWidgets rules.
    auto* menu = new wxMenu();
    // The handlers run long after this function returns, so they capture the frame by pointer and
    // never capture locals such as the loop item.
    MainFrame* frame = &owner;
    for (const auto& item : items) {
        wxMenuItem* entry = menu->Append(wxID_ANY, wx_text(item.text + item.key));
        // The report is copied out of the items array so each handler keeps its own value once the
        // array is gone.
        const auto report = item.report;
        // Binding on the owner with the item's id sends the menu event for that item to this
        // handler.
        owner.Bind(
            wxEVT_MENU, [frame, report](wxCommandEvent&) { frame->presenter_ear().report(report); },
            entry->GetId());
    }
    // The master's loudness and its restart (gui/presenter/loudness_report.h).
    menu->AppendSeparator();
    const int loudness = menu->Append(wxID_ANY, wx_text(_("L&oudness") + "\tAlt+Shift+U"))->GetId();
    owner.Bind(
        wxEVT_MENU, [frame](wxCommandEvent&) { frame->loudness_report().report(); }, loudness);
    // The reset item has no shortcut, so it is reached only through the menu.
    const int reset = menu->Append(wxID_ANY, wx_text(_("&Reset Loudness Measurement")))->GetId();
    owner.Bind(
        wxEVT_MENU, [frame](wxCommandEvent&) { frame->reset_loudness().run(); }, reset);
    return menu;
}

}  // namespace tarvio
