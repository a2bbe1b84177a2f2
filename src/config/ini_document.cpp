/*
 * Reads and writes INI text as ordered sections, each an ordered list of lower-case key/value
 * pairs. read walks the text line by line: it rejects invalid UTF-8, skips comments, appends
 * deeper-indented lines to the open value, and opens or continues sections through a hash index
 * seeded with the sections already held. write gives the reverse form, following each newline
 * inside a value with a tab so that it reads back as a continuation line. The other members look
 * sections up by name with linear scans and compare keys after normalize_key.
 */
#include "config/ini_document.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tarvio {
namespace {

// Includes '\r' and other control blanks, so they are stripped along with spaces and tabs.
constexpr std::string_view BLANKS = " \t\r\f\v";

std::string_view strip(std::string_view s) {
    auto first = s.find_first_not_of(BLANKS);
    if (first == std::string_view::npos)
        return {};
    auto last = s.find_last_not_of(BLANKS);
    // For "  a b ", first is 2 and last is 4, giving substr(2, 3) == "a b".
    return s.substr(first, last - first + 1);
}

/// Length of a valid UTF-8 sequence starting at s[i], or 0 when invalid.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80)
        return 1;
    std::size_t n;
    // Each lead byte narrows the range of its second byte; later bytes only need the 10xxxxxx
    // continuation pattern.
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 are excluded because they could only start overlong two-byte forms.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0;  // no overlong forms
        if (c == 0xED)
            hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        // F4 followed by at most 8F keeps the code point at or below U+10FFFF.
        if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the line is invalid.
    if (i + n > s.size())
        return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    // For "\xE2\x82\xAC", the lead byte gives n = 3, 0x82 lies in 80..BF and 0xAC is a
    // continuation byte, so the result is 3.
    return n;
}

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto n = utf8_sequence_length(s, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

}  // namespace

std::string IniDocument::normalize_key(std::string_view key) {
    std::string out(key);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        // ASCII only: bytes of 0x80 and above pass unchanged, so multi-byte UTF-8 in a key is kept
        // as it is.
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

IniDocument IniDocument::parse(std::string_view text) {
    IniDocument doc;
    doc.read(text);
    return doc;
}

void IniDocument::read(std::string_view text) {
    // Dropped only at the very start of the text given to this call.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);  // byte-order mark

    // Sections and keys are looked up by hash, so that reading takes time in
    // proportion to the text however many sections and keys it holds.
    std::unordered_map<std::string, std::size_t> section_index;  // name -> index into sections_
    // Seeded with the held sections, so a section named again in this text continues the existing
    // one instead of being added twice.
    for (std::size_t i = 0; i < sections_.size(); ++i)
        section_index.emplace(sections_[i].name, i);
    // Sections below this index were held before this call; only in them can a key overwrite an
    // existing value in place.
    const std::size_t sections_before = sections_.size();
    // Holds only the sections named in this text, so a section repeated within one text throws
    // even though the document already holds it.
    std::unordered_set<std::string> sections_seen;
    std::unordered_set<std::string> keys_seen;  // keys of the open section read so far
    constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    std::size_t section = NONE;  // index into sections_
    std::size_t entry = NONE;    // index of the key whose value is open
    std::size_t indent_level = 0;
    std::size_t blank_lines = 0;  // blank lines inside the open value, not yet kept

    std::size_t line_no = 0;
    while (!text.empty()) {
        ++line_no;
        auto end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // On a last line with no newline, end is npos and the rest of the text is consumed.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        // Checked on the raw line before the comment test, so invalid bytes in a comment also
        // throw.
        if (!is_valid_utf8(raw))
            throw IniParseError(line_no, "not valid UTF-8 text");

        std::string_view line = strip(raw);
        if (!line.empty() && (line.front() == '#' || line.front() == ';'))
            continue;
        // Blank lines count only while a value is open, and they are kept only if a
        // deeper-indented line follows them.
        if (line.empty()) {
            if (entry != NONE)
                ++blank_lines;
            continue;
        }
        // Never npos here, because the stripped line is not empty.
        std::size_t indent = raw.find_first_not_of(BLANKS);

        // "key = a" at indent 0, then one blank line, then "\tb" gives blank_lines 1, so two
        // newlines are appended and the value becomes "a\n\nb". Comment lines in between are
        // skipped without closing the value.
        if (section != NONE && entry != NONE && indent > indent_level) {
            auto& value = sections_[section].entries[entry].second;
            value.append(blank_lines + 1, '\n');
            value.append(line);
            blank_lines = 0;
            continue;
        }
        // Any line that does not continue a value, a section line included, sets the indent that
        // later continuation lines must exceed.
        indent_level = indent;
        entry = NONE;
        blank_lines = 0;

        // "[]" needs more than two characters, so it is not taken as a section and falls through
        // to the key checks.
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            std::string name(line.substr(1, line.size() - 2));
            if (!sections_seen.insert(name).second)
                throw IniParseError(line_no, "section [" + name + "] occurs twice");
            // Either finds the held section or registers the index that the push_back below will
            // occupy.
            auto [it, added] = section_index.emplace(name, sections_.size());
            if (added)
                sections_.push_back(Section{std::move(name), {}});
            section = it->second;
            // Key duplicates are tracked per section opening, so the same key may appear in
            // different sections.
            keys_seen.clear();
            continue;
        }
        if (section == NONE)
            throw IniParseError(line_no, "text before the first section");

        // The first '=' or ':' ends the key, so "a:b = c" gives key "a" with value "b = c", while
        // a value may still contain either character.
        auto delim = line.find_first_of("=:");
        if (delim == std::string_view::npos)
            throw IniParseError(line_no, "not a section, key or comment line");
        std::string key = normalize_key(strip(line.substr(0, delim)));
        if (key.empty())
            throw IniParseError(line_no, "a key line without a key");
        auto& sec = sections_[section];
        if (!keys_seen.insert(key).second)
            throw IniParseError(line_no,
                                "key '" + key + "' occurs twice in section [" + sec.name + "]");
        std::string value(strip(line.substr(delim + 1)));
        // A section added by this text cannot already hold the key, since a repeat would have
        // thrown above.
        if (section < sections_before) {
            // A section the document held before this text: the key may
            // replace one of its values in place.
            auto it = std::find_if(sec.entries.begin(), sec.entries.end(),
                                   [&](const Entry& e) { return e.first == key; });
            if (it != sec.entries.end()) {
                it->second = std::move(value);
                // Pointing entry at the replaced value lets continuation lines that follow append
                // to it.
                entry = static_cast<std::size_t>(it - sec.entries.begin());
                continue;
            }
        }
        sec.entries.emplace_back(std::move(key), std::move(value));
        entry = sec.entries.size() - 1;
    }
}

std::string IniDocument::write() const {
    std::string out;
    for (const auto& sec : sections_) {
        out += '[';
        out += sec.name;
        out += "]\n";
        for (const auto& [key, value] : sec.entries) {
            out += key;
            out += " = ";
            for (char c : value) {
                out += c;
                // "a\nb" is written as "key = a\n\tb", and the tab indent makes the second line
                // read back as a continuation.
                if (c == '\n')
                    out += '\t';
            }
            out += '\n';
        }
        // One empty line closes each section.
        out += '\n';
    }
    return out;
}

std::vector<std::string> IniDocument::section_names() const {
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const auto& s : sections_)
        names.push_back(s.name);
    return names;
}

bool IniDocument::has_section(std::string_view section) const {
    return find_section_(section) != nullptr;
}

bool IniDocument::add_section(const std::string& section) {
    if (find_section_(section))
        return false;
    // Names stay unique: this checks first, and read reuses held sections, so the find_if in
    // remove_section finds the only match.
    sections_.push_back(Section{section, {}});
    return true;
}

bool IniDocument::remove_section(std::string_view section) {
    auto it = std::find_if(sections_.begin(), sections_.end(),
                           [&](const Section& s) { return s.name == section; });
    if (it == sections_.end())
        return false;
    sections_.erase(it);
    return true;
}

// The pointer refers into sections_ and becomes invalid when sections are added or removed.
const std::vector<IniDocument::Entry>* IniDocument::entries(std::string_view section) const {
    const Section* s = find_section_(section);
    return s ? &s->entries : nullptr;
}

bool IniDocument::has_key(std::string_view section, std::string_view key) const {
    return get(section, key).has_value();
}

std::optional<std::string> IniDocument::get(std::string_view section, std::string_view key) const {
    const Section* s = find_section_(section);
    if (!s)
        return std::nullopt;
    // Section names match exactly, but keys match case-insensitively through normalize_key.
    std::string k = normalize_key(key);
    for (const auto& e : s->entries)
        if (e.first == k)
            return e.second;
    return std::nullopt;
}

void IniDocument::set(const std::string& section, std::string_view key, std::string value) {
    // Afterward the section exists, so s below is never null.
    add_section(section);
    Section* s = find_section_(section);
    std::string k = normalize_key(key);
    for (auto& e : s->entries) {
        if (e.first == k) {
            e.second = std::move(value);
            return;
        }
    }
    s->entries.emplace_back(std::move(k), std::move(value));
}

bool IniDocument::remove(std::string_view section, std::string_view key) {
    Section* s = find_section_(section);
    if (!s)
        return false;
    std::string k = normalize_key(key);
    auto it = std::find_if(s->entries.begin(), s->entries.end(),
                           [&](const Entry& e) { return e.first == k; });
    if (it == s->entries.end())
        return false;
    s->entries.erase(it);
    return true;
}

// Linear scan; the hash index exists only within read.
IniDocument::Section* IniDocument::find_section_(std::string_view section) {
    for (auto& s : sections_)
        if (s.name == section)
            return &s;
    return nullptr;
}

const IniDocument::Section* IniDocument::find_section_(std::string_view section) const {
    for (const auto& s : sections_)
        if (s.name == section)
            return &s;
    return nullptr;
}

}  // namespace tarvio
