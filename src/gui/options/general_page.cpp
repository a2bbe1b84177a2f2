/*
 * Builds the General page and stores it. Language and deck count are compared with the settings
 * before they are overwritten, and a difference adds a restart reason. The theme needs no restart:
 * choosing one previews it at once through the theme_chosen callback, and the dialog undoes that
 * preview on Cancel unless the page was applied.
 */
#include "gui/options/general_page.h"

#include <algorithm>
#include <utility>

#include <wx/choice.h>
#include <wx/spinctrl.h>

#include "config/config_manager.h"
#include "config/defaults.h"
#include "utils/i18n.h"

namespace tarvio {

GeneralPage::GeneralPage(wxWindow* parent, const ConfigManager& settings,
                         const std::vector<std::string>& languages, std::function<void()> on_change,
                         std::function<void(const std::string&)> theme_chosen)
    : OptionsPage(parent, "general", std::move(on_change)) {
    language_values.push_back({_("System language"), "system"});
    // English is always offered, and the codes are sorted by code with duplicates dropped. So
    // {"fi", "en", "fi"} lists System language, en, fi, each shown by its display name.
    std::vector<std::string> codes = languages;
    if (std::find(codes.begin(), codes.end(), "en") == codes.end())
        codes.push_back("en");
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    for (const auto& code : codes)
        language_values.push_back({language_display_name(code), code});
    const std::string language = settings.get("General", "language", "system").value_or("system");
    // A stored language that is not in the list shows entry 0, System language.
    language_choice = add_choice(_("Language"), language_values,
                                 find_choice(language_values, language).value_or(0));

    deck_count_spin = add_spin(_("Number of decks"), VALID_DECK_RANGE.first,
                               VALID_DECK_RANGE.second, settings.get_deck_count());

    theme_values = {{_("System"), "system"}, {_("Light"), "light"}, {_("Dark"), "dark"}};
    stored_theme_ = settings.get("General", "theme", "system").value_or("system");
    // An unknown stored theme passes no index, and stored_theme_ is the fallback that
    // chosen_theme() hands to chosen.
    theme_choice = add_choice(_("Theme"), theme_values, find_choice(theme_values, stored_theme_));
    // Handlers bound later run first: the preview, then the tracking.
    theme_choice->Bind(wxEVT_CHOICE,
                       [this, theme_chosen = std::move(theme_chosen)](wxCommandEvent& event) {
                           if (theme_chosen)
                               theme_chosen(chosen_theme());
                           // Skipped so that the handler bound earlier also receives the event.
                           event.Skip();
                       });
}

std::string GeneralPage::chosen_theme() const {
    return chosen(theme_choice, theme_values, stored_theme_);
}

void GeneralPage::store(ConfigManager& settings, std::vector<std::string>& restart_reasons) {
    const std::string language = chosen(language_choice, language_values, "system");
    // A setting absent from config.ini is its default, which is in effect:
    // writing the default out asks for no restart.
    if (settings.get("General", "language", "system") != language)
        restart_reasons.push_back(_("Language"));
    settings.set("General", "language", language);
    const int deck_count = deck_count_spin->GetValue();
    const std::string decks = std::to_string(deck_count);
    // The deck count is compared with the value in effect before the new one is written; writing
    // first would hide the change.
    if (settings.get_deck_count() != deck_count)
        restart_reasons.push_back(_("Number of decks"));
    settings.set("General", "deck_count", decks);
    // Nothing chosen (an unknown stored theme): the stored value stays.
    stored_theme_ = chosen_theme();
    settings.set("General", "theme", stored_theme_);
}

}  // namespace tarvio
