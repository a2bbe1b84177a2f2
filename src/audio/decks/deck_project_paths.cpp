// Deck: memory of the source and intro paths as a project file wrote them,
// so that saving the project again keeps its relative paths.
#include <cstdlib>
#include <filesystem>

#include "audio/decks/deck.h"

namespace tarvio {

namespace {

// Gives the string stored under key, or nothing when the key is absent or its value holds another
// alternative than a string.
std::optional<std::string> record_text(const Record& record, const std::string& key) {
    const Value* value = record.find(key);
    if (value == nullptr)
        return std::nullopt;
    if (const auto* text = std::get_if<std::string>(value))
        return *text;
    return std::nullopt;
}

bool is_address(const std::string& text) {
    return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

/// The absolute path with links followed and a leading "~" expanded.
std::filesystem::path resolved(const std::string& text) {
    std::string path = text;
    // Only "~" alone or "~/..." is expanded, so "~music/a.wav" stays literal; with HOME unset the
    // tilde stays as written.
    if (!path.empty() && path[0] == '~' && (path.size() == 1 || path[1] == '/')) {
        const char* home = std::getenv("HOME");
        if (home != nullptr)
            path = std::string(home) + path.substr(1);
    }
    // weakly_canonical follows links and removes "." and ".." without needing the file to exist,
    // and can throw filesystem_error, which _path_matches catches.
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path));
}

}  // namespace

// Each call replaces all four remembered values, so a key missing from this record clears whatever
// an earlier project left.
void Deck::_remember_project_paths(const Record& deck_record) {
    std::lock_guard<std::mutex> fields(fields_mutex_);
    _project_file_original = record_text(deck_record, "_project_file_original");
    _project_file_resolved = record_text(deck_record, "_project_file_resolved");
    _project_intro_file_original = record_text(deck_record, "_project_intro_file_original");
    _project_intro_file_resolved = record_text(deck_record, "_project_intro_file_resolved");
}

bool Deck::_path_matches(const std::optional<std::string>& current,
                         const std::optional<std::string>& remembered) {
    // With either side absent or empty, the two match only when both are absent or both hold the
    // same text: nothing vs nothing is true, nothing vs "" is false, "" vs "" is true.
    if (!current || !remembered || current->empty() || remembered->empty())
        return current.value_or("") == remembered.value_or("") &&
               current.has_value() == remembered.has_value();
    // Addresses are compared as text because resolving them would treat them as relative file
    // paths.
    if (is_address(*current) || is_address(*remembered))
        return *current == *remembered;
    try {
        return resolved(*current) == resolved(*remembered);
    } catch (const std::exception&) {
        return *current == *remembered;
    }
}

// Writes the project's own text back when the deck still holds the file it named. For example, if
// the project wrote "music/a.wav", which resolved to "/home/u/music/a.wav", and the deck still
// plays that file, the save keeps "music/a.wav"; otherwise it writes the current path, or "" when
// there is none.
std::string Deck::_project_file_for_save() const {
    std::lock_guard<std::mutex> fields(fields_mutex_);
    if (_project_file_original && _path_matches(file_path_, _project_file_resolved))
        return *_project_file_original;
    return file_path_.value_or("");
}

// Same rule as _project_file_for_save, applied to the intro file.
std::string Deck::_project_intro_file_for_save() const {
    std::lock_guard<std::mutex> fields(fields_mutex_);
    if (_project_intro_file_original && _path_matches(intro_file_, _project_intro_file_resolved))
        return *_project_intro_file_original;
    return intro_file_.value_or("");
}

}  // namespace tarvio
