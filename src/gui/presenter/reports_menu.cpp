// The Reports submenu of the Playback menu.
#include "gui/presenter/reports_menu.h"

#include <wx/menu.h>

#include "gui/main_frame.h"
#include "gui/presenter/presenter_ear.h"
#include "gui/wx_text.h"
#include "utils/i18n.h"

namespace tarvio {

wxMenu* create_reports_menu(MainFrame& owner) {
    struct Item {
        std::string text;
        const char* key;
        PresenterEar::Report report;
    };
    const Item items[] = {
        {_("Active Deck &Time"), "\tAlt+Shift+T", PresenterEar::Report::active_deck},
        {_("&Playing Decks"), "\tAlt+Shift+P", PresenterEar::Report::playing_decks},
        {_("&Levels"), "\tAlt+Shift+L", PresenterEar::Report::levels},
        {_("On-&Air State"), "\tAlt+Shift+A", PresenterEar::Report::on_air},
        {_("Last &Message"), "\tAlt+Shift+M", PresenterEar::Report::last_message},
    };
    auto* menu = new wxMenu();
    MainFrame* frame = &owner;
    for (const auto& item : items) {
        wxMenuItem* entry = menu->Append(wxID_ANY, wx_text(item.text + item.key));
        const auto report = item.report;
        owner.Bind(
            wxEVT_MENU, [frame, report](wxCommandEvent&) { frame->presenter_ear().report(report); },
            entry->GetId());
    }
    return menu;
}

}  // namespace tarvio
