// ConfigManager: the settings store. Keeps config.ini in memory as ordered
// sections of ordered key/value texts and hands values out as text, whole
// numbers, real numbers and switches, each with the caller's fallback. The
// live-stream login ([Streaming] credentials) lives in the credential store.
// Only when that store cannot be used this run (none on the system, it
// failed, or it did not answer within its time limit) is the login kept in
// config.ini (owner-only, like its folder) rather than lost. A login found
// in the file is moved into the store in the background (CredentialMigration),
// so that loading never waits for the store; the file keeps it until the
// store has given it back, and the next save (or
// finish_credential_migration) drops it from the file.
//
// Threads: user-interface thread only (no locking). Other threads get copies
// of the values they need, never the store.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "config/ini_document.h"

namespace tarvio {

class CredentialStore;
class FallbackCredentialStore;

class ConfigManager {
  public:
    /// Name of the login's entry in the credential store.
    static constexpr const char* CREDENTIALS_ENTRY = "streaming_credentials";

    /// Determines config_path (portable mode or the user folder, created with
    /// its parents) and loads it, writing the defaults on first run. Throws
    /// SettingsFolderError when the settings folder cannot be created.
    /// `credentials` defaults to the platform's credential store, shared by
    /// every store of the process, so that a store given up once (see
    /// FallbackCredentialStore) is not asked again by the main window's. The
    /// store is not asked during construction.
    explicit ConfigManager(std::shared_ptr<CredentialStore> credentials = nullptr);
    ~ConfigManager();

    /// The value text, or the fallback when the section or key is missing.
    std::optional<std::string> get(const std::string& section, const std::string& key,
                                   std::optional<std::string> fallback = std::nullopt) const;
    /// Typed getters: the fallback when missing, and also (with one warning
    /// naming section and key) when the value does not read as that kind.
    std::int64_t getint(const std::string& section, const std::string& key,
                        std::int64_t fallback = 0) const;
    double getfloat(const std::string& section, const std::string& key,
                    double fallback = 0.0) const;
    bool getboolean(const std::string& section, const std::string& key,
                    bool fallback = false) const;

    /// Stores the value's text form (True/False, decimal, shortest real with
    /// a digit after the point); creates the section. Does not write the file.
    void set(const std::string& section, const std::string& key, const std::string& value);
    void set(const std::string& section, const std::string& key, const char* value);
    void set(const std::string& section, const std::string& key, bool value);
    void set(const std::string& section, const std::string& key, int value);
    void set(const std::string& section, const std::string& key, std::int64_t value);
    void set(const std::string& section, const std::string& key, double value);

    /// Writes the whole file; a failure is logged and otherwise ignored.
    /// Settings larger than the program reads back (SettingsFileReader) are
    /// not written at all: the file stays as it was, the error is logged
    /// and on_save_refused told.
    void save();
    /// Told (with a translated text naming the longest setting) when save()
    /// refuses to write; may be empty. Called on the saving thread.
    std::function<void(const std::string&)> on_save_refused;

    /// [General] deck_count (fallback 10) clamped into 1..128.
    int get_deck_count() const;

    /// The recent sources, leaving out entries too long to be one
    /// (SourceCheck); add_recent_file ignores such an entry.
    std::vector<std::string> get_recent_files() const;
    void add_recent_file(const std::string& path);
    void remove_recent_file(const std::string& path);
    void clear_recent_files();

    const std::filesystem::path& config_path() const { return config_path_; }
    /// True when the login is kept in config.ini rather than in a credential
    /// store: no store can be used this run, or the store did not take the
    /// login found in the file (the options dialog says so). Asks the store
    /// once when nothing has asked it yet.
    bool credentials_in_file() const;

    /// Waits at most `wait` for the background move of a login found in the
    /// file; when it is done and the store holds the login, drops it from the
    /// file (and saves, unless the file could not be read). False when the
    /// move still runs.
    bool finish_credential_migration(std::chrono::milliseconds wait);

    /// The settings in memory (read-only view, for tests and tools).
    const IniDocument& config() const { return config_; }

  private:
    void _determine_config_path();
    void _load_config();
    void _set_defaults();
    /// Moves a login found in the file into the credential store, once the
    /// store has taken it and gives it back; otherwise it stays in the file.
    void _migrate_credentials(bool save_file);
    /// Drops the login from the settings in memory once the store holds it;
    /// true when it did.
    bool _drop_migrated_credentials();
    void _write_recent_files(const std::vector<std::string>& files);
    std::int64_t _max_recent_items() const;
    /// Section, key and size of the longest value.
    std::tuple<std::string, std::string, std::size_t> _largest_value() const;
    static bool _is_credentials_key(const std::string& section, const std::string& key);

    IniDocument config_;
    std::filesystem::path config_path_;
    std::shared_ptr<FallbackCredentialStore> credentials_;
    bool migration_saves_file_ = true;
};

}  // namespace tarvio
