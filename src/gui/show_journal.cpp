#include "gui/show_journal.h"

#include <ctime>

#include <fmt/format.h>

#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"
#include "audio/recording/recorder.h"
#include "config/defaults.h"
#include "config/project_manager.h"
#include "config/record_values.h"
#include "config/show_journal_writer.h"
#include "gui/project_commands.h"
#include "utils/i18n.h"
#include "utils/logger.h"

namespace tarvio {

namespace {

std::string local_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

/// The record without what changes by itself while decks play.
ShowJournalRecord without_positions(ShowJournalRecord record) {
    record.saved_at.clear();
    for (auto& deck : record.decks)
        deck.position_seconds = 0.0;
    return record;
}

/// Deck paths as absolute ones: the journal does not live beside the
/// project file they may be written relative to.
void make_paths_absolute(ProjectData& data, const std::string& project_file) {
    if (project_file.empty())
        return;
    const auto folder = std::filesystem::absolute(project_file).parent_path();
    for (auto& deck : data.decks) {
        const bool input = record_text(deck, "source_type") == SOURCE_TYPE_SOUNDCARD_INPUT;
        for (const char* key : {"file", "intro_file"}) {
            if (input && std::string(key) == "file")
                continue;
            if (auto value = record_text(deck, key); value && !value->empty())
                deck.set(key, ProjectManager::_resolve_project_relative_path(*value, folder));
        }
    }
}

}  // namespace

ShowJournal::ShowJournal(std::filesystem::path path, Mixer& mixer, const Recorder* recorder,
                         ProjectCommands& project, const std::string& project_file,
                         const bool& project_modified)
    : path_(std::move(path)),
      mixer_(mixer),
      recorder_(recorder),
      project_(project),
      project_file_(project_file),
      project_modified_(project_modified),
      writer_(std::make_unique<ShowJournalWriter>(
          path_, [this](const std::optional<std::string>& failure) {
              // The writer's thread: only remember and post.
              failing_ = failure.has_value();
              CallAfter([this, failure] { writer_state_(failure); });
          })) {}

ShowJournal::~ShowJournal() {
    Stop();
    writer_.reset();  // its last report is posted while this still exists
}

void ShowJournal::writer_state_(const std::optional<std::string>& failure) {
    if (!on_notice)
        return;
    if (failure)
        on_notice(fmt::format(
            fmt::runtime(_("The show journal cannot be written: {}. Crash protection is off.")),
            *failure));
    else
        on_notice(_("The show journal is written again. Crash protection is on."));
}

void ShowJournal::start() {
    started_ = true;
    last_written_.reset();
    tick();
    Start(static_cast<int>(kTick.count()));
}

ShowJournalRecord ShowJournal::snapshot() const {
    ShowJournalRecord record;
    record.project = project_.get_project_data();
    make_paths_absolute(record.project, project_file_);
    record.saved_at = local_time_now();
    // Absolute: the next start may run in another folder.
    record.project_file =
        project_file_.empty() ? std::string() : std::filesystem::absolute(project_file_).string();
    record.project_modified = project_modified_;
    record.active_deck = mixer_.active_deck_index.load();
    for (int i = 0; i < mixer_.num_decks; ++i) {
        const Deck& deck = *mixer_.get_deck(i);
        record.decks.push_back({deck.is_playing.load(), deck.get_position_seconds()});
    }
    if (recorder_ != nullptr && recorder_->is_recording())
        if (auto file = recorder_->output_file(); !file.empty())
            record.recordings.push_back(file);
    // Deck recordings (Ctrl+Shift+R) are repaired after a crash like the
    // master recording.
    for (int id = 1; id <= mixer_.num_decks; ++id) {
        const auto deck_recorder =
            std::dynamic_pointer_cast<const Recorder>(mixer_.deck_recorders().tap(id));
        if (deck_recorder && deck_recorder->is_recording())
            if (auto file = deck_recorder->output_file(); !file.empty())
                record.recordings.push_back(file);
    }
    return record;
}

bool ShowJournal::tick() {
    if (!started_ || finished_)
        return false;
    ShowJournalRecord record = snapshot();
    const auto now = std::chrono::steady_clock::now();
    bool playing = false;
    for (const auto& deck : record.decks)
        playing = playing || deck.playing;
    const bool changed =
        !last_written_ || without_positions(record) != without_positions(*last_written_);
    // A journal that could not be written is tried again at each change,
    // and now and then without one.
    const bool due = (playing || failing_) && now - last_write_time_ >= kPositionInterval;
    if (!changed && !due)
        return false;
    last_written_ = record;
    last_write_time_ = now;
    writer_->submit(std::move(record));
    return true;
}

void ShowJournal::finish(bool keep) {
    // Not started: the journal of the last run is still waiting for its
    // question to be answered and must stay as it is.
    if (!started_ || finished_)
        return;
    Stop();
    if (keep) {
        writer_->submit(snapshot());
        writer_->flush();
        get_logger("journal")->info("Show journal kept for the next start: {}", path_.string());
    } else {
        writer_->discard();
    }
    finished_ = true;
}

}  // namespace tarvio
