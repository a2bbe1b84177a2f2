// MainFrame: the show journal. ShowJournal keeps the running show in the
// settings folder; ShowJournalRestore offers it back at the next start.
#include "audio/mixer/mixer.h"
#include "config/config_manager.h"
#include "gui/main_frame.h"
#include "gui/show_journal.h"
#include "gui/show_journal_restore.h"

namespace tarvio {

void MainFrame::create_show_journal() {
    show_journal_ = std::make_unique<ShowJournal>(
        config_manager->config_path().parent_path() / ShowJournal::kFileName, *mixer, recorder,
        *project_commands_, current_project_file, _project_modified);
    show_journal_->on_notice = [this](const std::string& text) { _announce(text); };
}

bool MainFrame::restore_show_from_journal() {
    ShowJournalRestore::Target target{*mixer,
                                      *project_commands_,
                                      *deck_commands_,
                                      *prompts_,
                                      this,
                                      [this](const std::string& text) { _speak(text); },
                                      current_project_file,
                                      _project_modified};
    const auto outcome = ShowJournalRestore::offer(show_journal_->path(), target);
    if (outcome == ShowJournalRestore::Outcome::restored) {
        _update_deck_listbox();  // the decks waiting paused
        _sync_listbox_selection(mixer->active_deck_index.load());
    }
    // A question the closing program ended leaves the journal to the next start.
    if (outcome != ShowJournalRestore::Outcome::unanswered)
        show_journal_->start();
    return outcome == ShowJournalRestore::Outcome::restored;
}

}  // namespace tarvio
