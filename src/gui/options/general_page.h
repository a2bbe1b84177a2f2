// GeneralPage: the Options dialog's "General" page: the interface language,
// the number of decks and the colour theme (previewed as soon as it is
// chosen). Language and deck count take effect at the next start.
//
// Threads: user-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gui/options/options_page.h"

namespace tarvio {

class GeneralPage : public OptionsPage {
  public:
    /// `languages`: the codes of the available languages; `theme_chosen`
    /// runs with the theme's stored value when the user picks one.
    GeneralPage(wxWindow* parent, const ConfigManager& settings,
                const std::vector<std::string>& languages, std::function<void()> on_change,
                std::function<void(const std::string&)> theme_chosen);

    void store(ConfigManager& settings, std::vector<std::string>& restart_reasons) override;
    /// The theme's stored value for the current choice.
    std::string chosen_theme() const;

    std::vector<OptionChoice> language_values;
    std::vector<OptionChoice> theme_values;
    wxChoice* language_choice = nullptr;
    wxSpinCtrl* deck_count_spin = nullptr;
    wxChoice* theme_choice = nullptr;

  private:
    std::string stored_theme_;
};

}  // namespace tarvio
