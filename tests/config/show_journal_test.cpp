// The show journal's record and its writer: the text form read back whole,
// a damaged journal refused, files replaced in one step and removed on
// request, and the owner told when writing stops and starts again.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/record_values.h"
#include "config/show_journal_record.h"
#include "config/show_journal_writer.h"
#include "support/temp_dir.h"

namespace tarvio {
namespace {

using test::TempDir;

// The damaged-journal cases search this record's text form for exact lines, so changing the flag,
// active deck, deck count, the 12.5 position or the recording count here means changing those
// searched strings too.
ShowJournalRecord sample_record() {
    ShowJournalRecord record;
    record.project.mixer = Record{{"mode", std::string("solo")}, {"master_volume", 0.85}};
    // The middle deck record is left empty so the round trip can show that empty entries keep
    // their place in the list.
    record.project.decks = {Record{{"name", std::string("Intro")},
                                   {"file", std::string("/shows/intro.wav")},
                                   {"volume", 0.5}},
                            Record{}, Record{{"file", std::string("/shows/news.flac")}}};
    // effects_count is stored as text, not as a number, and must pass through in that form.
    record.project.deck_effects = {Record{{"effects_count", std::string("0")}}, Record{}, Record{}};
    record.saved_at = "2026-12-16 22:30:05";
    record.project_file = "/shows/morning.tvpj";
    record.project_modified = true;
    record.active_deck = 2;
    // Three deck entries, matching the three deck records; the second field of each is what the
    // text form writes as position.
    record.decks = {{true, 12.5}, {false, 0.0}, {false, 61.25}};
    record.recordings = {"/rec/recording_20261216_220000.wav"};
    return record;
}

TEST(ShowJournalRecord, ReadsBackWhatWasWritten) {
    const ShowJournalRecord record = sample_record();
    // A full round trip: to_text then from_text, with a folder path given as the second argument.
    const ShowJournalRecord read = ShowJournalRecord::from_text(record.to_text(), "/settings");
    EXPECT_EQ(read.saved_at, record.saved_at);
    EXPECT_EQ(read.project_file, record.project_file);
    EXPECT_TRUE(read.project_modified);
    EXPECT_EQ(read.active_deck, 2);
    EXPECT_EQ(read.decks, record.decks);
    EXPECT_EQ(read.recordings, record.recordings);
    ASSERT_TRUE(read.project.mixer);
    EXPECT_EQ(record_text(*read.project.mixer, "mode"), "solo");
    ASSERT_EQ(read.project.decks.size(), 3u);
    EXPECT_EQ(record_text(read.project.decks[0], "file"), "/shows/intro.wav");
    EXPECT_EQ(record_real(read.project.decks[0], "volume"), 0.5);
    // The empty middle record stays empty after reading, so decks after it keep their index.
    EXPECT_TRUE(read.project.decks[1].empty());
}

// Each case alters the valid text in one way, and from_text must throw for all of them; any
// std::exception is accepted.
TEST(ShowJournalRecord, ADamagedJournalIsRefused) {
    const std::string text = sample_record().to_text();
    // Each searched string must occur in the written text: if find returns npos, replace throws
    // std::out_of_range while the cases are still being built.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    // "cut short" keeps only the first half of the text, so the end mark and the later sections
    // are missing.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut short", text.substr(0, text.size() / 2)},
        {"no end mark", replaced("[JournalEnd]", "[Other]")},
        {"a bad flag", replaced("project_modified = True", "project_modified = maybe")},
        {"a bad position", replaced("position = 12.5", "position = twelve")},
        {"a bad deck count",
         replaced("active_deck = 2\ndeck_count = 3", "active_deck = 2\ndeck_count = -4")},
        {"a missing recording", replaced("recording_count = 1", "recording_count = 2")},
        {"not INI at all", std::string("\x00\x01garbage[[[", 12)},
    };
    // "a missing recording" claims two recordings while only one entry follows, so a count that
    // exceeds the entries present must be refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The explicit length 12 in the last case keeps the leading zero byte in the string, so
        // from_text gets bytes that are not text at all.
        EXPECT_THROW(ShowJournalRecord::from_text(c.text, "/settings"), std::exception);
    }
}

// Twenty records are submitted before one flush; writes() may stay below 20 because submits can be
// merged, but the file must hold the last record and be readable only by its owner.
TEST(ShowJournalWriter, WritesTheNewestRecordPrivatelyAndRemovesTheFileOnDiscard) {
    TempDir dir;
    const auto path = dir / "show_journal.tvpj";
    ShowJournalWriter writer(path);
    ShowJournalRecord record = sample_record();
    for (int i = 0; i < 20; ++i) {
        // The active deck changes on each submit, so the file tells which record was written: the
        // last i is 19, and 19 % 3 is 1.
        record.active_deck = i % 3;
        writer.submit(record);
    }
    ASSERT_TRUE(writer.flush());
    EXPECT_LE(writer.writes(), 20u);
    const auto read = ShowJournalRecord::from_text(test::read_file(path), dir.path());
    EXPECT_EQ(read.active_deck, 19 % 3) << "the newest record wins";
    // Masking st_mode with 0777 keeps only the permission bits, and 0600 allows reading and
    // writing by the owner alone.
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // discard removes the journal file from disk.
    writer.discard();
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A flush into a folder that does not exist returns false, but the writer keeps going: once the
// folder exists, the next submit and flush succeed and create the file.
TEST(ShowJournalWriter, AFailedWriteIsReportedAndTheNextOneSucceeds) {
    TempDir dir;
    const auto path = dir / "gone" / "show_journal.tvpj";
    ShowJournalWriter writer(path);
    writer.submit(sample_record());
    EXPECT_FALSE(writer.flush()) << "its folder does not exist";
    std::filesystem::create_directories(dir / "gone");
    writer.submit(sample_record());
    EXPECT_TRUE(writer.flush());
    EXPECT_TRUE(std::filesystem::exists(path));
}

// The callback gets the failure text on the first failed flush and nullopt on the first success
// after that; repeated failures or successes add nothing.
TEST(ShowJournalWriter, TellsOnceWhenWritingStopsAndOnceWhenItWorksAgain) {
    TempDir dir;
    const auto folder = dir / "settings";
    std::filesystem::create_directories(folder);
    std::vector<std::optional<std::string>> reports;
    ShowJournalWriter writer(
        folder / "show_journal.tvpj",
        [&reports](const std::optional<std::string>& failure) { reports.push_back(failure); });
    using Reports = std::vector<std::optional<std::string>>;
    // The system's message for a missing file or folder, expected as the reported failure text.
    const std::optional<std::string> gone = "No such file or directory";
    const struct {
        const char* step;
        bool folder_there;
        Reports told;
    } steps[] = {
        {"written", true, {}},
        {"written again", true, {}},
        {"the folder went", false, {gone}},
        {"still failing: told once", false, {gone}},
        {"back", true, {gone, std::nullopt}},
        {"working: nothing more", true, {gone, std::nullopt}},
        {"a second episode", false, {gone, std::nullopt, gone}},
    };
    // Each step sets up the folder before submitting, so flush must return whether the folder is
    // there, and told lists every report received so far, not only this step's.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        if (step.folder_there)
            std::filesystem::create_directories(folder);
        else
            std::filesystem::remove_all(folder);
        writer.submit(sample_record());
        EXPECT_EQ(writer.flush(), step.folder_there);
        EXPECT_EQ(reports, step.told);
    }
}

}  // namespace
}  // namespace tarvio
