/*
 * Converts a project between ProjectData and INI text. Saving builds an IniDocument with
 * project_document and writes it in one step. Loading reads the file under type and size checks,
 * parses it and turns its sections back into records with project_from_document. The deck count
 * read back is the larger of [General] deck_count and the highest DeckN section, clamped. Deck
 * paths are resolved against the project's folder, and both forms are kept under "_" keys, which
 * write_section skips. Failures in either direction reach the caller as ProjectError.
 */
#include "config/project_manager.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "config/atomic_file.h"
#include "config/defaults.h"
#include "config/project_error.h"
#include "config/record_values.h"
#include "config/value_text.h"

namespace tarvio {
namespace fs = std::filesystem;

namespace {

constexpr const char* FILE_COMMENT = "; Tarvio Audio Player Project";
constexpr const char* EMPTY_DECK_COMMENT = "; Empty deck";
// Used when [General] has no deck_count.
constexpr int DEFAULT_DECK_COUNT = 10;

bool starts_with(std::string_view text, std::string_view prefix) {
    // substr clamps to the text's length, so a prefix longer than the text compares unequal
    // without throwing: "Dec" against "Deck" is false.
    return text.substr(0, prefix.size()) == prefix;
}

bool is_address(std::string_view text) {
    return starts_with(text, "http://") || starts_with(text, "https://");
}

// Numbers are 1-based; callers pass index + 1, so decks[0] becomes "Deck1".
std::string deck_section(std::size_t number) {
    return "Deck" + std::to_string(number);
}

void write_section(IniDocument& doc, const std::string& section, const Record& record) {
    doc.add_section(section);
    // Keys beginning with "_" stay out of the file; these include the four _project_* keys that
    // read_deck adds.
    for (const auto& [key, value] : record)
        if (!starts_with(key, "_"))
            doc.set(section, key, value_to_text(value));
}

/// All keys of a section with their texts (an empty record when missing).
Record section_record(const IniDocument& doc, std::string_view section) {
    Record record;
    // A missing section gives null and so an empty record. Every value stays text here.
    if (const auto* entries = doc.entries(section))
        for (const auto& [key, text] : *entries)
            record.set(key, text);
    return record;
}

/// Replaces a path key by its resolved form and keeps both forms.
void resolve_path_key(Record& deck, const std::string& key, const std::string& original_key,
                      const std::string& resolved_key, const fs::path& folder) {
    // With no such key, nothing is added, not even the two "_" keys.
    if (!deck.contains(key))
        return;
    std::string original = record_text(deck, key).value_or("");
    std::string resolved = ProjectManager::_resolve_project_relative_path(original, folder);
    deck.set(key, resolved);
    deck.set(original_key, original);
    deck.set(resolved_key, resolved);
}

Record read_deck(const IniDocument& doc, std::size_t number, const fs::path& folder) {
    const std::string section = deck_section(number);
    Record deck = section_record(doc, section);
    if (deck.empty())
        return deck;
    resolve_path_key(deck, "intro_file", "_project_intro_file_original",
                     "_project_intro_file_resolved", folder);
    // A soundcard-input deck keeps its file key as written. A deck with no source_type compares
    // unequal, so its file is resolved.
    if (record_text(deck, "source_type") != SOURCE_TYPE_SOUNDCARD_INPUT)
        resolve_path_key(deck, "file", "_project_file_original", "_project_file_resolved", folder);
    // record_switch reads only "true" in any case as on, so a text "1" or "yes" becomes false.
    for (const char* key : {"mute", "loop"})
        if (auto on = record_switch(deck, key))
            deck.set(key, Value{*on});
    for (const char* key : {"volume", "balance"}) {
        // record_real names only the key; the rethrow adds the section, giving for example
        // "[Deck3] volume is not a number: 'loud'".
        try {
            if (auto number = record_real(deck, key))
                deck.set(key, Value{*number});
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument("[" + section + "] " + e.what());
        }
    }
    return deck;
}

/// A project of many decks is a few hundred KiB; anything far larger is not
/// a project and is refused before it is read into memory.
constexpr std::uintmax_t kMaxProjectBytes = 16u << 20;

std::string read_project_text(const fs::path& path) {
    // Checked before opening: opening a pipe would wait for a writer, and a
    // device such as /dev/zero never ends.
    std::error_code ec;
    // The error_code overloads do not throw. A missing path passes these checks and fails at the
    // open with the system's reason.
    const auto status = fs::status(path, ec);
    if (fs::is_directory(status))
        throw std::runtime_error("cannot open " + path.string() + ": it is a folder");
    if (!ec && fs::exists(status) && !fs::is_regular_file(status))
        throw std::runtime_error("cannot open " + path.string() + ": it is not a regular file");
    // A failed size query returns the largest value and sets ec. The trailing !ec, evaluated after
    // the query, keeps that from counting as too large.
    if (!ec && fs::exists(status) && fs::file_size(path, ec) > kMaxProjectBytes && !ec)
        throw std::runtime_error("cannot open " + path.string() + ": it is larger than " +
                                 std::to_string(kMaxProjectBytes >> 20) + " MiB");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw std::runtime_error("cannot read " + path.string());
    return text.str();
}

ProjectData read_project(const fs::path& file_path) {
    // Made absolute so that parent_path is a real folder even for a bare name: "show.tvpj" gives
    // the current folder.
    const fs::path path = fs::absolute(file_path).lexically_normal();
    return ProjectManager::project_from_document(IniDocument::parse(read_project_text(path)),
                                                 path.parent_path());
}

/// The path with a leading "~" or "~/" standing for the home folder.
std::string expand_home(const std::string& value) {
    // Only "~" alone or "~/..." is expanded; "~name/x" is returned unchanged.
    if (value.empty() || value[0] != '~' || (value.size() > 1 && value[1] != '/'))
        return value;
    const char* home = std::getenv("HOME");
    // With HOME "/home/u", "~/a.mp3" becomes "/home/u/a.mp3". An unset or empty HOME leaves the
    // text as it was.
    return home && *home ? std::string(home) + value.substr(1) : value;
}

}  // namespace

void ProjectManager::save_project(const fs::path& file_path, const ProjectData& data) {
    try {
        write_file_atomically(file_path, project_document(data).write());
    } catch (const std::exception& e) {
        throw ProjectError(std::string("Failed to save project: ") + e.what());
    }
}

IniDocument ProjectManager::project_document(const ProjectData& data) {
    IniDocument doc;
    doc.set("DEFAULT", FILE_COMMENT, "");
    // The count includes empty decks, so a project of three decks with the last one empty still
    // writes 3.
    doc.set("General", "deck_count", format_int(static_cast<std::int64_t>(data.decks.size())));
    // [Mixer] is always written, with no keys when there is no mixer record.
    write_section(doc, "Mixer", data.mixer.value_or(Record{}));
    for (std::size_t i = 0; i < data.decks.size(); ++i) {
        // An empty deck still gets its own section, holding only the comment key. That way its
        // number survives, and the highest DeckN on load counts it.
        if (data.decks[i].empty())
            doc.set(deck_section(i + 1), EMPTY_DECK_COMMENT, "");
        else
            write_section(doc, deck_section(i + 1), data.decks[i]);
    }
    if (!data.master_effects.empty())
        write_section(doc, "MasterEffects", data.master_effects);
    // Chains are written only up to the shorter of the two lists, and only for non-empty decks.
    // The chain of an empty deck is dropped.
    for (std::size_t i = 0; i < data.decks.size() && i < data.deck_effects.size(); ++i)
        if (!data.decks[i].empty() && !data.deck_effects[i].empty())
            write_section(doc, deck_section(i + 1) + "Effects", data.deck_effects[i]);
    return doc;
}

ProjectData ProjectManager::project_from_document(const IniDocument& doc, const fs::path& folder) {
    ProjectData data;
    // mixer stays unset without a [Mixer] section, which tells an absent mixer from an empty one.
    if (doc.has_section("Mixer"))
        data.mixer = section_record(doc, "Mixer");
    // May throw std::invalid_argument for a non-numeric deck_count.
    const int deck_count = _get_project_deck_count(doc);
    for (int n = 1; n <= deck_count; ++n)
        data.decks.push_back(read_deck(doc, static_cast<std::size_t>(n), folder));
    data.master_effects = section_record(doc, "MasterEffects");
    // deck_effects always gets deck_count entries, index-aligned with decks, empty where no
    // section exists.
    for (int n = 1; n <= deck_count; ++n)
        data.deck_effects.push_back(
            section_record(doc, deck_section(static_cast<std::size_t>(n)) + "Effects"));
    return data;
}

ProjectData ProjectManager::load_project(const fs::path& file_path) {
    try {
        return read_project(file_path);
    } catch (const std::exception& e) {
        throw ProjectError(std::string("Failed to load project: ") + e.what());
    }
}

std::string ProjectManager::_resolve_project_relative_path(const std::string& value,
                                                           const fs::path& project_folder) {
    if (value.empty() || is_address(value))
        return value;
    const std::string expanded = expand_home(value);
    // An absolute path, including one produced by expanding "~", is returned without normalising.
    if (fs::path(expanded).is_absolute())
        return expanded;
    const fs::path joined = fs::absolute(project_folder / expanded);
    std::error_code ec;
    // weakly_canonical follows links for the part of the path that exists. On error the lexically
    // normal form is used, so folder "/p/show" with "../a.mp3" still gives "/p/a.mp3".
    fs::path resolved = fs::weakly_canonical(joined, ec);
    return (ec ? joined.lexically_normal() : resolved).string();
}

int ProjectManager::_get_project_deck_count(const IniDocument& parsed) {
    constexpr std::int64_t largest = VALID_DECK_RANGE.second;
    std::int64_t count = DEFAULT_DECK_COUNT;
    // An absent key keeps 10. Any whole number is accepted here, a negative one included, and is
    // clamped at the end.
    if (auto text = parsed.get("General", "deck_count")) {
        auto number = parse_int(*text);
        if (!number)
            throw std::invalid_argument("deck_count is not a whole number: '" + *text + "'");
        count = *number;
    }
    for (const auto& section : parsed.sections()) {
        if (!starts_with(section.name, "Deck"))
            continue;
        // Sections such as "Deck3Effects" or a bare "Deck" are skipped by the digit test below.
        std::string_view digits = std::string_view(section.name).substr(4);
        if (digits.empty() ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // Leading zeros are stripped, so "Deck007" counts as 7 and "Deck0" keeps its single "0".
        while (digits.size() > 1 && digits.front() == '0')
            digits.remove_prefix(1);
        // More than four digits is beyond any deck count.
        std::int64_t number = digits.size() > 4 ? largest : *parse_int(digits);
        count = std::max(count, number);
    }
    // Clamped to 0 ... largest, which also bounds a large deck_count from [General].
    return static_cast<int>(std::clamp<std::int64_t>(count, 0, largest));
}

}  // namespace tarvio
