/*
 * Turns the bytes of a compiled gettext catalog into an in-memory lookup table and answers
 * translations from it. load() checks the file's size and reads the file whole; parse() then
 * checks the magic number and header and walks the two parallel string tables through MoReader,
 * which bounds-checks every word and string. The entry with an empty original goes to
 * read_header_, which validates the character set and installs the plural rule and form count.
 * gettext() and ngettext() afterwards only read entries_, plural_ and nplurals_.
 */
#include "utils/message_catalog.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tarvio {
namespace {

constexpr std::uint32_t MO_MAGIC = 0x950412de;
constexpr std::uint32_t MO_MAGIC_SWAPPED = 0xde120495;
// Larger than any real catalog; a bigger file is surely not one.
constexpr std::uintmax_t MAX_CATALOG_BYTES = 64u * 1024 * 1024;

// Changes case byte by byte with std::tolower. Header names and charset values are compared after
// this.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Strips spaces, tabs, CR and LF at both ends: "  x \n" gives "x", and an empty or all-blank text
// gives an empty string.
std::string trim(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

/// Splits at NUL characters (a plural entry holds its forms this way).
std::vector<std::string> split_nul(const std::string& text) {
    // Always yields at least one part. "" gives {""}, "a\0b" gives {"a","b"}, and a trailing NUL
    // gives an empty last part, so callers may use front() without checking.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto end = text.find('\0', start);
        parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

/// The value of "name" in a header field such as
/// "nplurals=3; plural=(n==1 ? 0 : n>=2 && n<=4 ? 1 : 2);".
std::string field_value(const std::string& field, const std::string& name) {
    // Skips hits inside longer words. For name "plural" in "nplurals=3; plural=(...);", the hit
    // inside "nplurals" has 'n' before it and 's' after it, so the scan moves on. The second hit
    // has a space before it, so it yields the text up to the next ';', trimmed. An absent name
    // gives an empty string.
    std::size_t pos = 0;
    while ((pos = field.find(name, pos)) != std::string::npos) {
        bool starts_word = pos == 0 || !std::isalnum(static_cast<unsigned char>(field[pos - 1]));
        std::size_t after = pos + name.size();
        while (after < field.size() && std::isspace(static_cast<unsigned char>(field[after]))) {
            ++after;
        }
        if (starts_word && after < field.size() && field[after] == '=') {
            auto end = field.find(';', after + 1);
            return trim(field.substr(after + 1, end == std::string::npos ? end : end - after - 1));
        }
        // For a non-empty name, pos grows by at least the name's length, so the loop ends.
        pos = after;
    }
    return {};
}

// Reads 32-bit words and strings from the catalog bytes and refuses any read past the end. It
// keeps only a reference to the bytes, which must outlive it.
class MoReader {
  public:
    MoReader(const std::string& bytes, bool swapped) : bytes_(bytes), swapped_(swapped) {}

    // Builds the value little-endian, or big-endian when swapped_ is set. It returns false and
    // leaves out untouched when fewer than four bytes remain at offset.
    bool word(std::uint64_t offset, std::uint32_t& out) const {
        if (offset + 4 > bytes_.size())
            return false;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            auto byte = static_cast<std::uint8_t>(bytes_[offset + static_cast<unsigned>(i)]);
            // Little-endian order unless the magic said otherwise.
            int shift = swapped_ ? (3 - i) * 8 : i * 8;
            value |= static_cast<std::uint32_t>(byte) << shift;
        }
        out = value;
        return true;
    }

    /// String number `index` of the table at `table` (length, offset pairs).
    bool string_at(std::uint64_t table, std::uint32_t index, std::string& out) const {
        std::uint32_t length = 0, offset = 0;
        // Each entry is 8 bytes, length then offset: index 3 of a table at 28 reads the words at
        // 52 and 56.
        std::uint64_t entry = table + std::uint64_t{index} * 8;
        if (!word(entry, length) || !word(entry + 4, offset))
            return false;
        // The sum is taken in 64 bits, so offset plus length cannot wrap before the comparison.
        if (std::uint64_t{offset} + length > bytes_.size())
            return false;
        out.assign(bytes_, offset, length);
        return true;
    }

  private:
    const std::string& bytes_;
    bool swapped_;
};

}  // namespace

std::unique_ptr<MessageCatalog> MessageCatalog::load(const std::filesystem::path& file,
                                                     std::string& error) {
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        error = ec.message();
        return nullptr;
    }
    // Oversized files are refused before any reading, so such a file is never loaded into memory.
    if (size > MAX_CATALOG_BYTES) {
        error = "file too large for a message catalog";
        return nullptr;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open " + file.string();
        return nullptr;
    }
    std::ostringstream content;
    content << in.rdbuf();
    // bad() reports a failed read; reaching end of file during the copy does not set it.
    if (in.bad()) {
        error = "cannot read " + file.string();
        return nullptr;
    }
    return parse(content.str(), error);
}

std::unique_ptr<MessageCatalog> MessageCatalog::parse(const std::string& bytes,
                                                      std::string& error) {
    std::uint32_t magic = 0;
    // The probe reads the first word little-endian. A catalog written in the other byte order then
    // shows up as MO_MAGIC_SWAPPED, which selects the real reader's byte order.
    MoReader probe(bytes, false);
    if (!probe.word(0, magic) || (magic != MO_MAGIC && magic != MO_MAGIC_SWAPPED)) {
        error = "not a compiled message catalog (bad magic number)";
        return nullptr;
    }
    MoReader reader(bytes, magic == MO_MAGIC_SWAPPED);
    // The header words at offsets 4, 8, 12 and 16 are the revision, the entry count and the
    // offsets of the originals and translations tables.
    std::uint32_t revision = 0, count = 0, originals = 0, translations = 0;
    if (!reader.word(4, revision) || !reader.word(8, count) || !reader.word(12, originals) ||
        !reader.word(16, translations)) {
        error = "truncated catalog header";
        return nullptr;
    }
    // Only the major revision in the upper 16 bits is checked: 0x00010001 passes as major 1, while
    // 0x00020000 is refused.
    if ((revision >> 16) > 1) {
        error = "unsupported catalog revision " + std::to_string(revision >> 16);
        return nullptr;
    }
    const std::uint64_t table_bytes = std::uint64_t{count} * 8;
    // Each whole table of count 8-byte entries must fit in the file. string_at still checks every
    // string, because a table inside the file may point outside it.
    if (originals + table_bytes > bytes.size() || translations + table_bytes > bytes.size()) {
        error = "string tables lie outside the file";
        return nullptr;
    }
    auto catalog = std::make_unique<MessageCatalog>();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string original, translation;
        if (!reader.string_at(originals, i, original) ||
            !reader.string_at(translations, i, translation)) {
            error = "entry " + std::to_string(i) + " lies outside the file";
            return nullptr;
        }
        // The empty original is the header entry. It is parsed for charset and plural rule but
        // never stored, and a bad header fails the whole catalog.
        if (original.empty()) {
            if (!catalog->read_header_(translation, error))
                return nullptr;
            continue;
        }
        // "singular\0plural" originals are looked up by their singular.
        auto key = original.substr(0, original.find('\0'));
        // A later entry with the same key replaces an earlier one. For example, original
        // "file\0files" with translation "Datei\0Dateien" stores {"Datei","Dateien"} under "file".
        catalog->entries_[key] = split_nul(translation);
    }
    return catalog;
}

bool MessageCatalog::read_header_(const std::string& header, std::string& error) {
    // Reads "Name: value" lines and matches names case-insensitively. Lines without a colon, and
    // every field except Content-Type and Plural-Forms, are ignored.
    std::istringstream lines(header);
    std::string line;
    while (std::getline(lines, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        auto name = lower(trim(line.substr(0, colon)));
        auto value = trim(line.substr(colon + 1));
        if (name == "content-type") {
            auto charset = lower(field_value(value, "charset"));
            // A missing charset is accepted; any other value outside this list rejects the
            // catalog.
            if (!charset.empty() && charset != "utf-8" && charset != "utf8" && charset != "ascii" &&
                charset != "us-ascii" && charset != "charset") {
                error = "unsupported character set " + charset;
                return false;
            }
        } else if (name == "plural-forms") {
            auto nplurals = field_value(value, "nplurals");
            auto rule = field_value(value, "plural");
            auto expression = PluralExpression::parse(rule);
            char* end = nullptr;
            // nplurals must be non-empty, must convert in full (end reaches the terminator) and
            // must not be zero: "3" gives 3, while "3x" and "0" fail. A rule that PluralExpression
            // cannot parse fails too.
            unsigned long forms = std::strtoul(nplurals.c_str(), &end, 10);
            if (!expression || nplurals.empty() || *end != '\0' || forms == 0) {
                error = "invalid Plural-Forms header: " + value;
                return false;
            }
            plural_ = *expression;
            nplurals_ = forms;
        }
    }
    return true;
}

std::string MessageCatalog::gettext(const std::string& message) const {
    // An empty message is returned as is, without a lookup.
    if (message.empty())
        return message;
    auto it = entries_.find(message);
    // A missing entry or an empty first form falls back to the English text. front() always exists
    // because split_nul yields at least one part.
    if (it == entries_.end() || it->second.front().empty())
        return message;
    return it->second.front();
}

std::string MessageCatalog::ngettext(const std::string& singular, const std::string& plural,
                                     unsigned long n) const {
    auto it = entries_.find(singular);
    if (it != entries_.end()) {
        // Example with nplurals 3 and rule "(n==1 ? 0 : n>=2 && n<=4 ? 1 : 2)": n=3 gives index 1.
        // An index at or above nplurals_ falls back to form 0.
        auto index = plural_.evaluate(n);
        if (index >= nplurals_)
            index = 0;
        if (index < it->second.size() && !it->second[index].empty())
            return it->second[index];
    }
    // With no entry, or when the chosen form is missing or empty, the English pair is used: n=1
    // gives the singular, and n=0 or n=2 give the plural.
    return n == 1 ? singular : plural;
}

}  // namespace tarvio
