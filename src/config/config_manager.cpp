/*
 * Keeps the settings as an IniDocument read from config.ini in the settings folder and written
 * back whole by save, while the streaming login goes to a credential store whenever that store
 * takes it. Construction picks the store, fixes the path, then loads: a missing file gets the
 * defaults and is saved at once, and an unreadable one falls back to the defaults without being
 * rewritten. A login found in the file is handed to the store's background migration, and later
 * saves or finish_credential_migration drop it from the document once the migration reports it
 * moved. Typed getters parse the text and fall back with a warning, and the recent-files list
 * lives as numbered keys of one section that is rewritten and saved on each change.
 */
#include "config/config_manager.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <system_error>
#include <type_traits>

#include <fmt/format.h>

#include "config/atomic_file.h"
#include "config/credentials/fallback_credential_store.h"
#include "config/defaults.h"
#include "config/setting_ranges.h"
#include "config/settings_file_reader.h"
#include "config/settings_folder_error.h"
#include "config/value_text.h"
#include "utils/app_paths.h"
#include "utils/i18n.h"
#include "utils/logger.h"
#include "utils/source_check.h"

namespace tarvio {
namespace fs = std::filesystem;

namespace {

constexpr const char* CONFIG_FILENAME = "config.ini";
constexpr const char* RECENT_SECTION = "RecentFiles";
// Recent keys are file_1, file_2 and so on, numbered from 1 in list order; get_recent_files
// ignores any other form.
constexpr const char* RECENT_KEY_PREFIX = "file_";

Logger& log() {
    static Logger logger = get_logger("config_manager");
    return logger;
}

/// The credential store shared by every settings store of the process.
std::shared_ptr<FallbackCredentialStore> shared_platform_store() {
    // Function-local static: built on the first call, after which every call returns the same
    // pointer, so stores created without an explicit credential store share one
    // FallbackCredentialStore and its state.
    static auto store = std::make_shared<FallbackCredentialStore>(make_platform_credential_store());
    return store;
}

}  // namespace

// Three cases: null uses the process-wide store, a FallbackCredentialStore is used as it is so it
// is never wrapped twice, and any other store is wrapped in a new fallback. The path must be set
// before _load_config runs.
ConfigManager::ConfigManager(std::shared_ptr<CredentialStore> credentials) {
    if (!credentials) {
        credentials_ = shared_platform_store();
    } else if (auto fallback = std::dynamic_pointer_cast<FallbackCredentialStore>(credentials)) {
        credentials_ = std::move(fallback);
    } else {
        credentials_ = std::make_shared<FallbackCredentialStore>(std::move(credentials));
    }
    _determine_config_path();
    _load_config();
}

ConfigManager::~ConfigManager() = default;

// In portable mode the folder is used as given: it is not created, checked or made private.
// Otherwise a folder that cannot be created, or a path that is not a folder, throws, while failing
// to restrict it only warns. Replacing the permissions with owner_all leaves rwx for the owner
// only.
void ConfigManager::_determine_config_path() {
    fs::path dir = AppPaths::settings_directory();
    if (!AppPaths::is_portable()) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec)
            throw SettingsFolderError(dir, ec.message());
        if (!fs::is_directory(dir, ec))
            throw SettingsFolderError(dir, "not a folder");
        // The folder holds the settings, the log and the recent files: the
        // user's own.
        fs::permissions(dir, fs::perms::owner_all, ec);
        if (ec)
            log()->warn("Could not make {} private: {}", dir.string(), ec.message());
    }
    config_path_ = dir / CONFIG_FILENAME;
}

void ConfigManager::_load_config() {
    std::error_code ec;
    if (!fs::exists(config_path_, ec)) {
        _set_defaults();
        save();
        return;
    }
    // A file from an older version may be readable by everyone. Only a
    // regular file is made private: a link to a device or a pipe must not
    // change the device's permissions.
    if (const auto status = fs::status(config_path_, ec);
        !ec && fs::is_regular_file(status) &&
        (status.permissions() & (fs::perms::group_all | fs::perms::others_all)) !=
            fs::perms::none) {
        // Replaces the permissions with owner read and write, which is 0600.
        fs::permissions(config_path_, fs::perms::owner_read | fs::perms::owner_write, ec);
    }
    // Passed on so that a migration begun from a document that failed to load never triggers a
    // save that would replace the unreadable file with defaults.
    bool loaded = false;
    try {
        config_.read(SettingsFileReader::read(config_path_));
        loaded = true;
    } catch (const std::exception& e) {
        log()->error("Error loading config: {}: {}. Using defaults.", config_path_.string(),
                     e.what());
        _set_defaults();
    }
    // A file that could not be read is replaced by the next save anyway; it
    // is not rewritten here.
    _migrate_credentials(loaded);
}

// Adds every default section, even one whose only settings are skipped. The login is never written
// as a default. Existing values are overwritten, not cleared.
void ConfigManager::_set_defaults() {
    for (const auto& section : DEFAULT_CONFIG) {
        config_.add_section(section.name);
        for (const auto& setting : section.settings) {
            if (_is_credentials_key(section.name, setting.key))
                continue;
            config_.set(section.name, setting.key, setting.value);
        }
    }
}

// An empty login is removed from memory only. For a non-empty one, save_file is remembered for
// finish_credential_migration. A login already reported moved by the shared store's migration is
// dropped and saved here. Otherwise the move starts, and start keeps its own copy before the local
// text is zeroed.
void ConfigManager::_migrate_credentials(bool save_file) {
    auto value = config_.get("Streaming", "credentials");
    if (!value)
        return;
    if (value->empty()) {
        config_.remove("Streaming", "credentials");
        return;
    }
    migration_saves_file_ = save_file;
    // An earlier settings store of this run may have moved it already.
    if (_drop_migrated_credentials() && save_file) {
        save();
        return;
    }
    // In the background: the store may take its whole time limit to answer.
    // The file keeps the login until the store has given it back.
    credentials_->migration().start(CREDENTIALS_ENTRY, *value);
    std::fill(value->begin(), value->end(), '\0');
}

// False when there is no login in memory, when it is empty, or when the migration has not reported
// this exact text as moved, so a login changed after its move began stays. Otherwise the text is
// zeroed before it is removed.
bool ConfigManager::_drop_migrated_credentials() {
    auto value = config_.get("Streaming", "credentials");
    if (!value || value->empty() || !credentials_->migration().moved(*value))
        return false;
    std::fill(value->begin(), value->end(), '\0');
    config_.remove("Streaming", "credentials");
    log()->info("Removed the streaming login from {}: the credential store ({}) holds it",
                config_path_.string(), credentials_->name());
    return true;
}

// False only while the move still runs after `wait`. A finished move that did not take the login
// returns true and leaves it in memory. The file is saved only when the load succeeded.
bool ConfigManager::finish_credential_migration(std::chrono::milliseconds wait) {
    if (!credentials_->migration().wait(wait))
        return false;
    if (_drop_migrated_credentials() && migration_saves_file_)
        save();
    return true;
}

bool ConfigManager::_is_credentials_key(const std::string& section, const std::string& key) {
    return section == "Streaming" && IniDocument::normalize_key(key) == "credentials";
}

// For the login, a non-empty copy in the document wins, because the store could not take it or has
// not confirmed the move. Then the store's value is used, and on a store error the fallback. Any
// other key returns the document's text or the fallback.
std::optional<std::string> ConfigManager::get(const std::string& section, const std::string& key,
                                              std::optional<std::string> fallback) const {
    if (_is_credentials_key(section, key)) {
        // The file holds the login only while the store cannot.
        if (auto in_file = config_.get("Streaming", "credentials"); in_file && !in_file->empty())
            return in_file;
        auto result = credentials_->get(CREDENTIALS_ENTRY);
        if (result.ok())
            return std::move(result.value);
        return fallback;
    }
    auto value = config_.get(section, key);
    return value ? value : fallback;
}

namespace {

// Missing text returns the fallback silently. Unparsable text warns and returns the fallback. For
// numbers other than bool, a registered range is checked through double, and a value outside it is
// replaced, not clamped. For example, getint with fallback 10 on the text abc warns and returns
// 10. The fallback itself is never range-checked.
template <typename T, typename Parse, typename Format>
T typed_get(const std::optional<std::string>& text, const std::string& section,
            const std::string& key, T fallback, Parse parse, Format format, const char* kind) {
    if (!text)
        return fallback;
    auto value = parse(*text);
    if (!value) {
        // The value itself is not logged: it could be a secret.
        log()->warn("Setting [{}] {} does not read as {}; using {}", section,
                    IniDocument::normalize_key(key), kind, format(fallback));
        return fallback;
    }
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
        const SettingRange* range = find_setting_range(section, key);
        if (range && !range->contains(static_cast<double>(*value))) {
            log()->warn("Setting [{}] {} is not {}; using {}", section,
                        IniDocument::normalize_key(key), range->describe(), format(fallback));
            return fallback;
        }
    }
    return *value;
}

}  // namespace

std::int64_t ConfigManager::getint(const std::string& section, const std::string& key,
                                   std::int64_t fallback) const {
    return typed_get(get(section, key), section, key, fallback, parse_int, format_int,
                     "a whole number");
}

double ConfigManager::getfloat(const std::string& section, const std::string& key,
                               double fallback) const {
    return typed_get(get(section, key), section, key, fallback, parse_real, format_real,
                     "a real number");
}

bool ConfigManager::getboolean(const std::string& section, const std::string& key,
                               bool fallback) const {
    return typed_get(get(section, key), section, key, fallback, parse_bool, format_bool,
                     "a switch");
}

// An empty login clears both the document and, when it is available, the store. A non-empty one
// goes to the store when it takes it, otherwise into the document.
void ConfigManager::set(const std::string& section, const std::string& key,
                        const std::string& value) {
    if (_is_credentials_key(section, key)) {
        if (value.empty()) {
            config_.remove("Streaming", "credentials");
            if (credentials_->available())
                credentials_->remove(CREDENTIALS_ENTRY);
        } else if (credentials_->available() && credentials_->set(CREDENTIALS_ENTRY, value).ok()) {
            config_.remove("Streaming", "credentials");
        } else {
            // Written by the next save, like every other setting.
            config_.set("Streaming", "credentials", value);
        }
        return;
    }
    config_.set(section, key, value);
}

// A null pointer is stored as empty text, which for the login clears it. Without this overload a
// string literal would choose the bool overload, since pointer to bool beats the conversion to
// std::string.
void ConfigManager::set(const std::string& section, const std::string& key, const char* value) {
    set(section, key, std::string(value ? value : ""));
}

void ConfigManager::set(const std::string& section, const std::string& key, bool value) {
    set(section, key, format_bool(value));
}

// Without this overload an int argument would be ambiguous between bool, int64_t and double.
void ConfigManager::set(const std::string& section, const std::string& key, int value) {
    set(section, key, format_int(value));
}

void ConfigManager::set(const std::string& section, const std::string& key, std::int64_t value) {
    set(section, key, format_int(value));
}

void ConfigManager::set(const std::string& section, const std::string& key, double value) {
    set(section, key, format_real(value));
}

// Dropped first so that a login moved since loading is not written again. Sizes are reported in
// MiB through >> 20 and in KiB through / 1024, which rounds down: a 3,000,000-byte value reports
// 2929 KiB.
void ConfigManager::save() {
    // A login moved into the store meanwhile leaves the file now.
    _drop_migrated_credentials();
    std::string text = config_.write();
    // Never a file the next start would refuse to read: the file on disk
    // stays as it is, and the user hears which setting is too long.
    if (text.size() > SettingsFileReader::kMaxBytes) {
        const auto [section, key, bytes] = _largest_value();
        log()->error(
            "Settings not saved: they would be {} bytes, more than the {} MiB the "
            "program reads; [{}] {} alone holds {} bytes",
            text.size(), SettingsFileReader::kMaxBytes >> 20, section, key, bytes);
        if (on_save_refused)
            on_save_refused(fmt::format(
                fmt::runtime(_("The settings were not saved: they would be larger than {limit} "
                               "MiB. The setting {key} in {section} alone holds {size} KiB.")),
                fmt::arg("limit", SettingsFileReader::kMaxBytes >> 20), fmt::arg("key", key),
                fmt::arg("section", section), fmt::arg("size", bytes / 1024)));
        return;
    }
    try {
        std::error_code ec;
        // Write through a symbolic link rather than replacing it.
        fs::path target =
            fs::is_symlink(config_path_, ec) ? fs::canonical(config_path_, ec) : config_path_;
        if (ec || target.empty())
            target = config_path_;
        // Any exception from the writer is only logged, and the file on disk is left as it was.
        write_file_atomically(target, text, FileAccess::owner_only);
    } catch (const std::exception& e) {
        log()->error("Error saving config: {}", e.what());
    }
}

// If a SettingRange covers this key, an out-of-range text already yields 10 in typed_get. The
// clamp bounds whatever remains to the ends of VALID_DECK_RANGE.
int ConfigManager::get_deck_count() const {
    auto count = getint("General", "deck_count", 10);
    return static_cast<int>(
        std::clamp<std::int64_t>(count, VALID_DECK_RANGE.first, VALID_DECK_RANGE.second));
}

std::tuple<std::string, std::string, std::size_t> ConfigManager::_largest_value() const {
    // >= lets the last of equal sizes win. An empty document gives ("", "", 0).
    std::tuple<std::string, std::string, std::size_t> largest{"", "", 0};
    for (const auto& section : config_.section_names())
        if (const auto* entries = config_.entries(section))
            for (const auto& [key, value] : *entries)
                if (value.size() >= std::get<2>(largest))
                    largest = {section, key, value.size()};
    return largest;
}

std::int64_t ConfigManager::_max_recent_items() const {
    // A negative limit counts as 0, so the list reads empty and add_recent_file keeps nothing.
    return std::max<std::int64_t>(0, getint("Recent", "max_recent_items", 10));
}

std::vector<std::string> ConfigManager::get_recent_files() const {
    const auto* entries = config_.entries(RECENT_SECTION);
    if (!entries)
        return {};
    const std::int64_t limit = _max_recent_items();
    // Positions 1..limit in order; looked up by key so a huge limit costs nothing.
    std::map<std::int64_t, std::string> by_position;
    const std::string prefix = RECENT_KEY_PREFIX;
    for (const auto& [key, value] : *entries) {
        // Too long to be a source: left out of the list, gone with its next change.
        if (value.empty() || SourceCheck::too_long(value) ||
            key.compare(0, prefix.size(), prefix) != 0)
            continue;
        // Only digits with no leading zero are accepted: file_3 passes, file_03 and file_x do not.
        // The map orders the positions numerically, so file_10 comes after file_2, and gaps close
        // up.
        std::string number = key.substr(prefix.size());
        if (number.empty() || number[0] < '1' || number[0] > '9' ||
            !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        auto position = parse_int(number);
        if (position && *position <= limit)
            by_position.emplace(*position, value);
    }
    std::vector<std::string> files;
    for (auto& [position, value] : by_position)
        files.push_back(std::move(value));
    return files;
}

// An existing copy moves to the front instead of being repeated. With the list a, b, c and a limit
// of 3, adding b gives b, a, c, and adding d then gives d, b, a. The result is saved at once.
void ConfigManager::add_recent_file(const std::string& path) {
    if (path.empty() || SourceCheck::too_long(path))
        return;
    auto files = get_recent_files();
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
    files.insert(files.begin(), path);
    auto limit = static_cast<std::size_t>(_max_recent_items());
    if (files.size() > limit)
        files.resize(limit);
    _write_recent_files(files);
}

void ConfigManager::remove_recent_file(const std::string& path) {
    auto files = get_recent_files();
    auto end = std::remove(files.begin(), files.end(), path);
    // std::remove moves the kept entries forward, so an end equal to files.end() means the path
    // was absent and nothing is saved.
    if (end == files.end())
        return;
    files.erase(end, files.end());
    _write_recent_files(files);
}

void ConfigManager::clear_recent_files() {
    _write_recent_files({});
}

void ConfigManager::_write_recent_files(const std::vector<std::string>& files) {
    // Recreating the section removes stale keys, such as file_5 after the list shrinks to four,
    // and entries rejected on reading. The list is then renumbered from 1 and always saved.
    config_.remove_section(RECENT_SECTION);
    config_.add_section(RECENT_SECTION);
    for (std::size_t i = 0; i < files.size(); ++i)
        config_.set(RECENT_SECTION, RECENT_KEY_PREFIX + std::to_string(i + 1), files[i]);
    save();
}

bool ConfigManager::credentials_in_file() const {
    if (config_.has_key("Streaming", "credentials"))
        return true;
    // The result of get is discarded; the call only lets the store learn whether it is available.
    if (!credentials_->checked())
        credentials_->get(CREDENTIALS_ENTRY);
    return !credentials_->available();
}

}  // namespace tarvio
