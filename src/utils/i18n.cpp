/*
 * Loads a gettext .mo catalog for one domain and language from the locale folder and hands out
 * translations through a catalog pointer guarded by a mutex. The language is either given or taken
 * from environment variables, the Windows interface language or the process locale, reduced to a
 * code such as "de". When no catalog file exists or it fails to load, lookups go to one shared
 * empty catalog. A program-wide instance sits behind its own mutex: initialize_i18n replaces it,
 * get_i18n creates one on first use, and _ and ngettext translate through it.
 */
#include "utils/i18n.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "utils/logger.h"
#include "utils/resource_paths.h"

namespace tarvio {
namespace {

Logger& log() {
    // Created on the first log line and kept for the run.
    static Logger logger = get_logger("utils.i18n");
    return logger;
}

const std::shared_ptr<const MessageCatalog>& null_catalog() {
    // One empty catalog shared by every instance that has no catalog file.
    static const auto catalog = std::make_shared<const MessageCatalog>();
    return catalog;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // tolower takes the byte as unsigned char, because a negative char value is not a valid
    // argument.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Locale names that are words rather than codes (as in glibc's locale.alias).
struct LocaleAlias {
    const char* alias;
    const char* code;
};
// Entries are compared with the lowered name before encoding and modifier are cut off.
constexpr LocaleAlias LOCALE_ALIASES[] = {
    {"posix", "c"},      {"bokmal", "nb"},     {"catalan", "ca"},   {"croatian", "hr"},
    {"czech", "cs"},     {"danish", "da"},     {"dansk", "da"},     {"deutsch", "de"},
    {"dutch", "nl"},     {"eesti", "et"},      {"english", "en"},   {"estonian", "et"},
    {"finnish", "fi"},   {"french", "fr"},     {"galego", "gl"},    {"galician", "gl"},
    {"german", "de"},    {"greek", "el"},      {"hebrew", "he"},    {"hrvatski", "hr"},
    {"hungarian", "hu"}, {"icelandic", "is"},  {"italian", "it"},   {"japanese", "ja"},
    {"korean", "ko"},    {"lithuanian", "lt"}, {"norwegian", "nb"}, {"nynorsk", "nn"},
    {"polish", "pl"},    {"portuguese", "pt"}, {"romanian", "ro"},  {"russian", "ru"},
    {"slovak", "sk"},    {"slovene", "sl"},    {"slovenian", "sl"}, {"spanish", "es"},
    {"swedish", "sv"},   {"thai", "th"},       {"turkish", "tr"},
};

/// The language code of a locale name or language list: the first entry of
/// "de:en", its language part ("de_DE.UTF-8" -> "de", "C" -> "c"), with
/// word aliases resolved ("german" -> "de"). Empty when there is none.
std::string language_code(std::string_view value) {
    std::string_view entry;
    // Empty entries of a colon list are skipped: "::fr:en" gives "fr"; an empty value leaves the
    // entry empty and the result "".
    while (!value.empty()) {
        auto colon = value.find(':');
        entry = value.substr(0, colon);
        if (!entry.empty())
            break;
        value = colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1);
    }
    // "de_DE.UTF-8@euro" becomes "de_de" here and "de" at the return; "POSIX" becomes "posix" and
    // then "c" through the table.
    auto base = lower(entry.substr(0, entry.find_first_of(".@")));
    for (const auto& alias : LOCALE_ALIASES) {
        if (base == alias.alias)
            return alias.code;
    }
    // Both separators end the language part, so "pt-BR" and "pt_BR" both give "pt".
    return base.substr(0, base.find_first_of("_-"));
}

#if defined(_WIN32)
std::string windows_ui_locale() {
    LANGID id = GetUserDefaultUILanguage();
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    // The LANGID is turned into a locale name such as "de-DE", which language_code then reduces.
    int length = LCIDToLocaleName(MAKELCID(id, SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0);
    std::string result;
    // The returned length counts the terminating null, which is skipped; a failed call returns 0
    // and leaves the result empty, and non-ASCII characters are dropped.
    for (int i = 0; i + 1 < length; ++i) {
        if (name[i] < 128)
            result.push_back(static_cast<char>(name[i]));
    }
    return result;
}
#endif

/// The process's own message locale, unless it is the plain C locale.
std::string process_locale() {
#if defined(LC_MESSAGES)
    // A null locale argument only queries the current setting.
    const char* current = std::setlocale(LC_MESSAGES, nullptr);
#else
    const char* current = std::setlocale(LC_ALL, nullptr);
#endif
    if (!current || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0) {
        return {};
    }
    return current;
}

/// A language code may name a folder below locale/ only when it cannot
/// climb out of it ("../..") or name an absolute path.
bool usable_as_folder_name(const std::string& language) {
    if (language.empty() || language == "." || language == "..")
        return false;
    // Only letters, digits and _ - . @ pass, so no separator for a path can appear.
    return std::all_of(language.begin(), language.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == '@';
    });
}

std::mutex& current_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<I18n>& current_instance() {
    static std::shared_ptr<I18n> instance;
    return instance;
}

}  // namespace

// The locale folder is fixed once here; the catalog is loaded before the object can be shared.
I18n::I18n(std::string domain, const std::optional<std::string>& language)
    : domain_(std::move(domain)), locale_dir_(get_locale_dir()) {
    language_ = _normalize_language(language);
    _load_translation();
}

void I18n::set_language(const std::optional<std::string>& language) {
    {
        std::lock_guard lock(mutex_);
        // Loading runs without the lock; until it finishes, translation() still returns the
        // previous catalog.
        language_ = _normalize_language(language);
    }
    _load_translation();
}

std::string I18n::language() const {
    std::lock_guard lock(mutex_);
    return language_;
}

std::shared_ptr<const MessageCatalog> I18n::translation() const {
    std::lock_guard lock(mutex_);
    // The caller holds its own reference, so a catalog replaced meanwhile stays alive while in
    // use.
    return translation_;
}

std::string I18n::gettext(const std::string& message) const {
    return translation()->gettext(message);
}

std::string I18n::ngettext(const std::string& singular, const std::string& plural,
                           unsigned long n) const {
    return translation()->ngettext(singular, plural, n);
}

void I18n::_load_translation() {
    auto language = this->language();
    std::shared_ptr<const MessageCatalog> catalog = null_catalog();
    if (usable_as_folder_name(language)) {
        auto file = locale_dir_ / language / "LC_MESSAGES" / (domain_ + ".mo");
        std::error_code ec;
        // An error while checking counts as no file, leaving the empty catalog.
        if (std::filesystem::exists(file, ec)) {
            std::string error;
            if (auto loaded = MessageCatalog::load(file, error)) {
                catalog = std::move(loaded);
            } else {
                // A failing catalog leaves the empty catalog in place, so texts are still looked
                // up.
                log()->warn("Critical failure loading translation for '{}': {}", language, error);
            }
        }
    } else {
        log()->debug("No catalog for the language code '{}'", language);
    }
    std::lock_guard lock(mutex_);
    translation_ = std::move(catalog);
}

std::vector<std::string> I18n::get_available_languages() const {
    // "en" is always listed, even without a catalog; sorting and unique remove a second "en" from
    // a folder of that name.
    std::vector<std::string> languages{"en"};
    std::error_code ec;
    // An error while listing ends the loop quietly with the languages found so far.
    for (std::filesystem::directory_iterator it(locale_dir_, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code entry_ec;
        if (!it->is_directory(entry_ec))
            continue;
        if (std::filesystem::is_regular_file(it->path() / "LC_MESSAGES" / (domain_ + ".mo"),
                                             entry_ec)) {
            languages.push_back(it->path().filename().string());
        }
    }
    std::sort(languages.begin(), languages.end());
    languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
    return languages;
}

std::string I18n::_normalize_language(const std::optional<std::string>& language) {
    // Only a missing or empty value or SYSTEM_LANGUAGE is replaced by the system's language; any
    // other value is kept as given, so "de_DE" looks up the folder de_DE, not de.
    if (!language || language->empty() || *language == SYSTEM_LANGUAGE) {
        return _get_system_language();
    }
    return *language;
}

std::string I18n::_get_system_language() {
    try {
        std::string value;
        // The first non-empty variable wins, in this order.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* set = std::getenv(name);
            if (set && *set) {
                value = set;
                break;
            }
        }
#if defined(_WIN32)
        if (value.empty())
            value = windows_ui_locale();
#endif
        if (value.empty())
            value = process_locale();
        auto code = language_code(value);
        // "en" whenever no code can be derived.
        return code.empty() ? "en" : code;
    } catch (const std::exception& e) {
        log()->debug("Failed to detect system language: {}", e.what());
        return "en";
    }
}

std::filesystem::path get_locale_dir() {
    const auto resources = ResourcePaths::of_running_program();
    auto dir = resources.locale_directory();
    // An installed program only reads the system's catalog folder.
    if (resources.layout() == ResourcePaths::Layout::Installed)
        return dir;
    std::error_code ec;
    // Creation failures are only logged; the folder is returned anyway.
    std::filesystem::create_directories(dir, ec);
    if (ec)
        log()->debug("Could not create the locale directory {}: {}", dir.string(), ec.message());
    return dir;
}

std::shared_ptr<I18n> initialize_i18n(const std::string& domain,
                                      const std::optional<std::string>& language) {
    // The instance, with its catalog, is built before the lock is taken, so loading does not hold
    // up get_i18n.
    auto instance = std::make_shared<I18n>(domain, language);
    std::lock_guard lock(current_mutex());
    current_instance() = instance;
    return instance;
}

std::shared_ptr<I18n> get_i18n() {
    std::lock_guard lock(current_mutex());
    if (!current_instance())
        current_instance() = std::make_shared<I18n>();
    return current_instance();
}

std::string _(const std::string& message) {
    return get_i18n()->gettext(message);
}

std::string ngettext(const std::string& singular, const std::string& plural, unsigned long n) {
    return get_i18n()->ngettext(singular, plural, n);
}

}  // namespace tarvio
