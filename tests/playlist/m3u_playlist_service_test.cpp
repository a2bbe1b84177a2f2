// M3UPlaylistService without a window: playlists written by the test are
// imported into a real mixer's decks, and the decks' sources are exported
// and read back.
#include "gui/m3u_playlist_service.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include "audio/decks/deck.h"
#include "audio/fake_source.h"
#include "audio/mixer_fixture.h"
#include "config/config_manager.h"
#include "config/config_test_support.h"
#include "config/m3u_playlist.h"
#include "gui/deck_commands.h"
#include "support/scripted_prompts.h"
#include "utils/app_paths.h"
#include "utils/i18n.h"
#include "utils/logger.h"

namespace tarvio::test {
namespace {

// The tests expect ten decks, matching the second argument passed to MixerFixture.
class PlaylistServiceTest : public MixerFixture {
  protected:
    // Stream addresses and sound card inputs start fake sources: no network,
    // no device.
    PlaylistServiceTest() : MixerFixture(2048, 10) {
        // Must happen before any import: each deck then builds fake sources for addresses and
        // sound card inputs.
        for (int index = 0; index < mixer.num_decks; ++index)
            mixer.get_deck(index)->sources = fakes.factories();
    }

    // The lambdas capture this, so a service built with them must not outlive the fixture; the
    // export chooser returns export_answer, which a test sets before export_m3u.
    M3UPlaylistService::Callbacks callbacks() {
        M3UPlaylistService::Callbacks result;
        result.status = [this](const std::string& text) { statuses.push_back(text); };
        result.recent_files_changed = [this] { ++recent_rebuilds; };
        result.project_modified = [this] { ++modified; };
        result.choose_export_file = [this](wxWindow*) { return export_answer; };
        return result;
    }

    // A real sound file in the test directory, so deck loads succeed; the full path returned is
    // what a deck reports once it has loaded the file.
    std::filesystem::path tone(const std::string& name) {
        const auto path = dir / name;
        write_sound_file(path, sine(480, 440.0, 48000), 2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        return path;
    }

    // Binary mode writes CR bytes and non-UTF-8 bytes unchanged; the temporary stream is closed,
    // and so flushed, at the end of the statement, before anything reads the file.
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // import_m3u gets its playlist from the scripted prompt's file answer.
    void import(const std::filesystem::path& playlist) {
        prompts.files = {playlist.string()};
        service.import_m3u();
    }

    // One string per deck in deck order, "" where a deck has no file path, so results compare
    // directly with a list resized to ten.
    std::vector<std::string> sources() {
        std::vector<std::string> result;
        for (int index = 0; index < mixer.num_decks; ++index)
            result.push_back(mixer.get_deck(index)->file_path().value_or(""));
        return result;
    }

    FakeSources fakes;
    ConfigManager settings;
    ScriptedPrompts prompts;
    // Left empty, it stands for a cancelled file chooser.
    std::optional<std::string> export_answer;
    std::vector<std::string> statuses;
    int recent_rebuilds = 0;
    int modified = 0;
    // Members are built in declaration order, so settings and prompts exist before commands takes
    // them.
    DeckCommands commands{mixer, settings, prompts, nullptr, nullptr, {}};
    // Declared last, so the commands and the fields written by the callbacks exist when the
    // service is built.
    M3UPlaylistService service{mixer, settings, prompts, commands, nullptr, callbacks()};
};

TEST_F(PlaylistServiceTest, FifteenEntriesFillTenFreeDecksAndCountFiveWithoutADeck) {
    std::string text = "#EXTM3U\n";
    std::vector<std::string> expected;
    // Names are relative, so they resolve against the playlist's folder; only the first ten find a
    // free deck.
    for (int i = 1; i <= 15; ++i) {
        const std::string name = "tone" + std::to_string(i) + ".wav";
        const auto path = tone(name);
        if (i <= 10)
            expected.push_back(path.string());
        // EXTINF lines are directives, not entries, so the total stays 15.
        text += "#EXTINF:12,Tone " + std::to_string(i) + "\n" + name + "\n";
    }
    import(write("show.m3u", text));

    EXPECT_EQ(sources(), expected);
    EXPECT_EQ(statuses,
              std::vector<std::string>{"Imported 10 of 15 entries; 5 found no free deck"});
    // The newest recent file is tone10, the last entry that loaded, not a later one that found no
    // deck.
    EXPECT_EQ(settings.get_recent_files().front(), expected.back());
    // One rebuild and one modification for the whole import, not one per entry.
    EXPECT_EQ(recent_rebuilds, 1);
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(service._find_next_free_deck(), nullptr);
    // A partial import reports by status only, with no message box.
    EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(PlaylistServiceTest, RefusedEntryIsSkippedAndItsDeckOfferedToTheNext) {
    const auto a = tone("a.wav");
    const auto b = tone("b.wav");
    std::filesystem::create_directory(dir / "folder");
    // Deck 0 is taken, so imports start at deck 1.
    ASSERT_TRUE(mixer.get_deck(0)->load_file(b.string()));
    // The failed load leaves deck 2 empty, so it counts as free: the second a.wav lands there.
    ASSERT_FALSE(mixer.get_deck(2)->load_file((dir / "gone.wav").string()));
    import(write("list.m3u", "folder\na.wav\nfolder\na.wav\n"));

    // "folder" is refused twice, and each time the deck it would have used goes to the next a.wav:
    // decks 1 and 2.
    auto expected = std::vector<std::string>{b.string(), a.string(), a.string()};
    expected.resize(10);
    EXPECT_EQ(sources(), expected);
    EXPECT_EQ(statuses, std::vector<std::string>{"Imported 2 of 4 entries; 2 could not be loaded"});
    EXPECT_EQ(modified, 1);
}

TEST_F(PlaylistServiceTest, EntriesThatCannotLoadAreCountedAndLoggedWithTheirRealReason) {
    // INFO level, so the reasons for refused entries reach the log.
    configure_logging("INFO", true, false);
    const auto a = tone("a.wav");
    std::filesystem::create_directory(dir / "folder");
    // Named .wav, but refused by its file type, not by its name.
    ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    const std::string long_address = "http://radio.example/" + std::string(9000, 'x');
    const std::string long_path = "/music/" + std::string(9000, 'y') + ".wav";
    const auto playlist = dir / "list.m3u";
    const struct {
        std::string line;
        std::string logged;
    } cases[] = {
        {"list.m3u", playlist.string() + " not loaded: it is the playlist itself"},
        {"./sub/../list.m3u", playlist.string() + " not loaded: it is the playlist itself"},
        {"folder", (dir / "folder").string() + ": it is a folder"},
        {"/dev/null", "/dev/null: it is a device"},
        {"pipe.wav", (dir / "pipe.wav").string() + ": it is a pipe"},
        {"/proc/self/status", "/proc/self/status: it is a file of the system (/proc or /sys)"},
        {long_address, "(9021 bytes): the address is longer than 8 KiB"},
        {long_path, "(9011 bytes): the path is longer than 8 KiB"},
    };
    // All eight cases are refused and the final a.wav loads, giving "1 of 9".
    std::string text = "#EXTM3U\n";
    for (const auto& c : cases)
        text += c.line + "\n";
    text += "a.wav\n";
    write("list.m3u", text);
    // Created before the import, so the path through sub/.. names a real folder.
    std::filesystem::create_directory(dir / "sub");

    // Started before the import, so it captures the messages written during it.
    LogWatch log;
    import(playlist);
    EXPECT_EQ(statuses, std::vector<std::string>{"Imported 1 of 9 entries; 8 could not be loaded"});
    auto expected = std::vector<std::string>{a.string()};
    expected.resize(10);
    EXPECT_EQ(sources(), expected);
    EXPECT_EQ(settings.get_recent_files().front(), a.string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        // Both playlist-itself lines log the same text, so that text is expected twice and each
        // other text once.
        const auto same =
            std::count_if(std::begin(cases), std::end(cases),
                          [&c](const auto& other) { return other.logged == c.logged; });
        EXPECT_EQ(log.count(c.logged), static_cast<std::size_t>(same))
            << log.text().substr(0, 2000);
    }
    // Refusals give their specific reason rather than a generic not-found message.
    EXPECT_EQ(log.count("File not found"), 0u);
    // The address's byte count is logged, but the address itself is shortened.
    EXPECT_EQ(log.text().find(std::string(300, 'x')), std::string::npos)
        << "a long address is logged shortened";
}

TEST_F(PlaylistServiceTest, TheCountSaysWhatLoadedInTheLanguageOfTheUser) {
    const auto a = tone("a.wav");
    // The plural form follows the total: German "0 von 1 Eintrag" takes the singular, "1 von 3
    // Einträgen" the plural.
    const struct {
        const char* language;
        std::string playlist;
        const char* status;
    } cases[] = {
        {"en", "a.wav\n", "Imported 1 entry."},
        {"en", "a.wav\na.wav\n", "Imported 2 entries."},
        {"en", "a.wav\n/dev/null\n", "Imported 1 of 2 entries; 1 could not be loaded"},
        {"de", "a.wav\n", "1 Eintrag importiert."},
        {"de", "a.wav\n/dev/null\n/dev/zero\n",
         "1 von 3 Einträgen importiert; 2 konnten nicht geladen werden"},
        {"de", "/dev/null\n", "0 von 1 Eintrag importiert; 1 konnte nicht geladen werden"},
        {"fr", "a.wav\n/dev/null\n", "Entrées importées : 1 sur 2; 1 n'a pas pu être chargée"},
        {"fr", "a.wav\n", "1 entrée importée."},
    };
    // Language files are looked up from TARVIO_BIN_DIR; it is reset after the loop, and English
    // restored, for the tests that follow in the same process.
    AppPaths::override_program_directory(std::getenv("TARVIO_BIN_DIR"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        initialize_i18n("tarvio", c.language);
        // Every case starts with all decks free, so each count covers only that case's playlist.
        for (int index = 0; index < mixer.num_decks; ++index)
            mixer.get_deck(index)->unload();
        statuses.clear();
        import(write("list.m3u", c.playlist));
        EXPECT_EQ(statuses, std::vector<std::string>{c.status});
    }
    AppPaths::override_program_directory({});
    initialize_i18n("tarvio", "en");
}

TEST_F(PlaylistServiceTest, ParsingKeepsOrderAndDropsWhatIsNotThere) {
    const auto umlaut = tone("Grüße ä.wav");
    const auto a = tone("a.wav");
    const auto b = tone("b.wav");
    std::filesystem::create_directory(dir / "sub");
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> entries;
    } cases[] = {
        {"Latin-1 umlauts",
         "Gr\xFC\xDF"
         "e \xE4.wav\n",
         {umlaut.string()}},
        {"UTF-8 umlauts", "Grüße ä.wav\n", {umlaut.string()}},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "a.wav\n",
         {a.string()}},
        {"CR only", "a.wav\rb.wav\r", {a.string(), b.string()}},
        {"CR LF, blanks, repeats",
         "  a.wav \r\n\r\nb.wav\r\na.wav",
         {a.string(), b.string(), a.string()}},
        {"dots and doubled separators", "sub/..//./a.wav\n", {a.string()}},
        {"absolute path", b.string() + "\n", {b.string()}},
        {"file:// is a missing path", "file://" + a.string() + "\n", {}},
        {"missing file", "gone.wav\n", {}},
        {"URLs unchecked",
         "http://radio.example/live\nhttps://x.example/a b\nHTTP://upper\n",
         {"http://radio.example/live", "https://x.example/a b"}},
        {"directives only", "#EXTM3U\n#EXTINF:-1,a.wav\n  # a.wav\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // parse_m3u_file only lists the entries; nothing is loaded into a deck.
        EXPECT_EQ(service.parse_m3u_file(write("list.m3u", c.bytes).string()), c.entries);
    }
}

TEST_F(PlaylistServiceTest, UnusablePlaylistLeavesTheDecksUntouched) {
    const auto a = tone("a.wav");
    const auto enormous = dir / "enormous.m3u";
    write("enormous.m3u", a.string() + "\n");
    // One byte over the limit is enough for the "larger than 16 MiB" refusal.
    std::filesystem::resize_file(enormous, M3UPlaylist::kMaxPlaylistBytes + 1);
    ASSERT_EQ(mkfifo((dir / "fifo.m3u").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.m3u");
    const struct {
        const char* name;
        std::filesystem::path playlist;
        std::string box;
    } cases[] = {
        {"binary", write("binary.m3u", std::string("RIFF\0\0\0\0WAVE", 12) + a.string() + "\n"),
         "Import M3U: The playlist is not a text file."},
        {"truncated", write("cut.m3u", "#EXTM3U\n#EXTINF:-1,a.wav\n" + a.string().substr(0, 8)),
         "Import M3U: No valid entries found in playlist."},
        {"enormous", enormous, "Import M3U: The playlist is larger than 16 MiB."},
        {"directory", dir / "folder.m3u", "Import M3U: The playlist is not a regular file."},
        {"fifo", dir / "fifo.m3u", "Import M3U: The playlist is not a regular file."},
        {"device", "/dev/zero", "Import M3U: The playlist is not a regular file."},
        {"missing", dir / "gone.m3u", "Import M3U: No valid entries found in playlist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.boxes.clear();
        import(c.playlist);
        EXPECT_EQ(prompts.boxes, std::vector<std::string>{c.box});
        EXPECT_EQ(sources(), std::vector<std::string>(10, ""));
    }
    // Failures report only through boxes: no status and no modification.
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(modified, 0);
}

TEST_F(PlaylistServiceTest, ExportWritesTheFormatAndImportRestoresIt) {
    const auto a = tone("a.wav");
    const auto b = tone("b.wav");
    ASSERT_TRUE(mixer.get_deck(1)->load_file(b.string()));
    ASSERT_TRUE(mixer.get_deck(3)->load_file("http://radio.example/live"));
    ASSERT_TRUE(mixer.get_deck(4)->load_file(a.string()));
    // A sound card input names no file a later import could load.
    ASSERT_TRUE(mixer.get_deck(6)->load_soundcard_input(1, "Line In"));
    // In deck order 1, 3, 4; deck 6's sound card input is left out.
    const std::vector<std::string> exported = {b.string(), "http://radio.example/live", a.string()};

    const struct {
        const char* chosen;
        const char* written;
    } names[] = {{"show.M3U8", "show.M3U8"}, {"list.txt", "list.txt.m3u"}, {"x.m3u", "x.m3u"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.chosen);
        export_answer = (dir / n.chosen).string();
        service.export_m3u();
        EXPECT_EQ(statuses.back(), std::string("Exported 3 entries to ") + n.written);
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / n.written));
    }
    std::ifstream file(dir / "x.m3u", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    // Each entry has an EXTINF line with duration -1, titled with the file's own name or the full
    // address, followed by its full path or address.
    EXPECT_EQ(text, "#EXTM3U\n#EXTINF:-1,b.wav\n" + b.string() +
                        "\n#EXTINF:-1,http://radio.example/live\nhttp://radio.example/live\n"
                        "#EXTINF:-1,a.wav\n" +
                        a.string() + "\n");
    // Exporting does not mark the project modified.
    EXPECT_EQ(modified, 0);

    for (int index = 0; index < mixer.num_decks; ++index)
        mixer.get_deck(index)->unload();
    import(dir / "x.m3u");
    // The import fills the first free decks, 0 to 2, not the decks the sources were exported from.
    auto expected = exported;
    expected.resize(10);
    EXPECT_EQ(sources(), expected);
}

TEST_F(PlaylistServiceTest, ExportWithoutSourcesAsksNothing) {
    bool asked = false;
    M3UPlaylistService::Callbacks c = callbacks();
    c.choose_export_file = [&asked](wxWindow*) {
        asked = true;
        return std::optional<std::string>();
    };
    M3UPlaylistService empty_service{mixer, settings, prompts, commands, nullptr, c};
    empty_service.export_m3u();
    // With no deck loaded, the chooser is never asked; a message box says so instead.
    EXPECT_FALSE(asked);
    EXPECT_EQ(prompts.boxes, std::vector<std::string>{
                                 "Export M3U: No files loaded in any deck. Nothing to export."});
}

}  // namespace
}  // namespace tarvio::test
