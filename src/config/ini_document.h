// IniDocument: the INI text form shared by config.ini and the project files.
// Holds ordered sections (names case-sensitive), each an ordered list of
// key/value texts (keys case-insensitive, kept in lower case). Values are
// stored and written verbatim: no character has a special meaning.
//
// Written form: "[Section]", then "key = value" per key ("key = " for an
// empty value; a line break inside a value is written as a continuation line
// indented by a tab), then one empty line after each section.
// Read form: "[name]" opens a section; "key = value" or "key: value" (white
// space around key and value dropped); lines whose first non-blank character
// is '#' or ';' are comments; a line indented deeper than the key line before
// it continues that value (joined with "\n"). A key before the first
// section, any other line, or a section or key given twice in one text is an
// error (IniParseError).
//
// Keys must not contain '=', ':' or line breaks, and section names must not
// contain ']' or line breaks, or the written text will not read back.
//
// Threads: a plain value type; not shared between threads without a copy.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/ini_parse_error.h"

namespace tarvio {

class IniDocument {
  public:
    using Entry = std::pair<std::string, std::string>;  // lower-case key, value
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        bool operator==(const Section&) const = default;
    };

    IniDocument() = default;

    /// A document read from text; throws IniParseError.
    static IniDocument parse(std::string_view text);

    /// Reads text into this document (new sections are appended, a section
    /// already held is continued). Throws IniParseError; what was read before
    /// the faulty line stays in the document.
    void read(std::string_view text);

    /// The whole document in its written form ("\n" line ends).
    std::string write() const;

    bool empty() const { return sections_.empty(); }
    void clear() { sections_.clear(); }

    /// Section names in order.
    std::vector<std::string> section_names() const;
    const std::vector<Section>& sections() const { return sections_; }
    bool has_section(std::string_view section) const;
    /// Appends an empty section unless it exists; true when it was added.
    bool add_section(const std::string& section);
    /// Removes a section with all its keys; true when it existed.
    bool remove_section(std::string_view section);
    /// The section's entries in order, or nullptr when it is missing.
    const std::vector<Entry>* entries(std::string_view section) const;

    bool has_key(std::string_view section, std::string_view key) const;
    /// The value text, or nothing when the section or key is missing.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    /// Sets a value, creating the section if needed; an existing key keeps
    /// its place, a new one is appended.
    void set(const std::string& section, std::string_view key, std::string value);
    /// Removes a key; true when it existed.
    bool remove(std::string_view section, std::string_view key);

    /// Keys are compared and stored in lower case (ASCII).
    static std::string normalize_key(std::string_view key);

    bool operator==(const IniDocument& other) const = default;

  private:
    Section* find_section_(std::string_view section);
    const Section* find_section_(std::string_view section) const;

    std::vector<Section> sections_;
};

}  // namespace tarvio
