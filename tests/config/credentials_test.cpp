// The live-stream login: kept in the credential store, never in the log;
// moved out of old files once the store has it; kept in config.ini when no
// store can take it.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_manager.h"
#include "config/credentials/fallback_credential_store.h"
#include "config/credentials/libsecret_library.h"
#include "config/credentials/memory_credential_store.h"
#include "config/credentials/secret_service_credential_store.h"
#include "config_test_support.h"
#include "platform/lazy_library.h"

namespace tarvio {
namespace {

using test::LogWatch;
using test::SettingsHome;

// The login holds '%', ':' and '#', characters that INI handling or string formatting could treat
// specially; SECRET_PART is a piece of it that the leak checks search for in config.ini and in the
// captured log.
const std::string LOGIN = "source:pa%ss:w0rd#1";
const std::string SECRET_PART = "pa%ss:w0rd";

/// A system store that can never be reached.
class UnreachableStore : public CredentialStore {
  public:
    // Every operation fails with the same reason, and each call goes through fail(), so a test can
    // count how often the system store was asked at all.
    CredentialResult get(const std::string&) override { return fail(); }
    CredentialResult set(const std::string&, const std::string&) override { return fail(); }
    CredentialResult remove(const std::string&) override { return fail(); }
    std::string name() const override { return "Test Store"; }
    // Incremented once for each get, set and remove; name() is not counted.
    int calls = 0;

  private:
    CredentialResult fail() {
        ++calls;
        return CredentialResult::failure("no session bus");
    }
};

/// A system store that says it stored an entry but never gives it back.
class ForgetfulStore : public MemoryCredentialStore {
  public:
    // Only get is overridden, so set and remove come from MemoryCredentialStore: a write reports
    // success but reading it back reports missing.
    CredentialResult get(const std::string&) override { return CredentialResult::missing(); }
    // Same name as UnreachableStore, so both cases' expected warnings read "Credential store Test
    // Store".
    std::string name() const override { return "Test Store"; }
};

// True only when group and others have no permission bits at all; the owner bits are not examined.
bool owner_only(const std::filesystem::path& file) {
    using std::filesystem::perms;
    auto mode = std::filesystem::status(file).permissions();
    return (mode & (perms::group_all | perms::others_all)) == perms::none;
}

// Three leak checks: the secret piece is not in config.ini, no text "credentials" is there at all
// (so not even an emptied key), and the secret piece is not in the log.
void expect_secret_absent(const SettingsHome& home, const LogWatch& log) {
    EXPECT_EQ(home.config_text().find(SECRET_PART), std::string::npos) << home.config_text();
    EXPECT_EQ(home.config_text().find("credentials"), std::string::npos) << home.config_text();
    EXPECT_EQ(log.text().find(SECRET_PART), std::string::npos) << log.text();
}

// With a working store, the login set through ConfigManager lives only in the store under
// CREDENTIALS_ENTRY, while get still returns it.
TEST(Credentials, LoginGoesToTheStoreNeverToTheFile) {
    SettingsHome home;
    auto store = std::make_shared<MemoryCredentialStore>();
    LogWatch log;
    ConfigManager cfg(store);
    // Before any set the supplied default comes back, so the memory store starts with no entry.
    EXPECT_EQ(cfg.get("Streaming", "credentials", "none"), "none");
    // Set with a capital C and read back in lower case, so ConfigManager matches this key
    // regardless of case.
    cfg.set("Streaming", "Credentials", LOGIN);
    // Saving first means expect_secret_absent inspects a file that was actually written, not one
    // that was never touched.
    cfg.save();
    EXPECT_EQ(store->get(ConfigManager::CREDENTIALS_ENTRY).value, LOGIN);
    EXPECT_EQ(cfg.get("Streaming", "credentials"), LOGIN);
    // The in-memory document holds no such key either, so no later save can write the login into
    // config.ini.
    EXPECT_FALSE(cfg.config().has_key("Streaming", "credentials"));
    EXPECT_FALSE(cfg.credentials_in_file());
    expect_secret_absent(home, log);

    // No save follows: the removal reaches the store at once.
    cfg.set("Streaming", "credentials", "");  // empty removes the entry
    EXPECT_EQ(store->get(ConfigManager::CREDENTIALS_ENTRY).status,
              CredentialResult::Status::not_found);
    // After removal get falls back to the given default, so an absent login and an empty one read
    // the same.
    EXPECT_EQ(cfg.get("Streaming", "credentials", ""), "");
}

TEST(Credentials, AnOldFilesLoginIsMovedIntoTheStore) {
    struct Case {
        const char* name;
        std::string text;
        bool file_rewritten;  // an unreadable file waits for the next save
    };
    // The second text repeats [Streaming], which the INI reader rejects only after reading the
    // credentials line, so the login is known while the file itself cannot be rewritten.
    const std::vector<Case> cases = {
        {"readable file", "[Streaming]\nserver = radio.example\ncredentials = " + LOGIN + "\n",
         true},
        {"file unreadable after the login",
         "[Streaming]\ncredentials = " + LOGIN + "\n[Streaming]\n", false},
    };
    for (const auto& c : cases) {
        SettingsHome home;
        home.write_config(c.text);
        auto store = std::make_shared<MemoryCredentialStore>();
        LogWatch log;
        ConfigManager cfg(store);
        // Moved in the background; the file keeps it until then.
        EXPECT_EQ(cfg.get("Streaming", "credentials"), LOGIN) << c.name;
        // Waits at most the given time and is true once the move has finished; ASSERT because
        // every later check assumes the move is complete.
        ASSERT_TRUE(cfg.finish_credential_migration(std::chrono::seconds(30))) << c.name;
        EXPECT_EQ(store->get(ConfigManager::CREDENTIALS_ENTRY).value, LOGIN) << c.name;
        EXPECT_EQ(cfg.get("Streaming", "credentials"), LOGIN) << c.name;
        // The key is gone from the in-memory document even in the case where the file on disk is
        // left as it was.
        EXPECT_FALSE(cfg.config().has_key("Streaming", "credentials")) << c.name;
        if (!c.file_rewritten) {
            // The unreadable file keeps its exact bytes, login included; only this explicit save
            // replaces it with the cleaned document.
            EXPECT_EQ(home.config_text(), c.text) << c.name;
            cfg.save();
        }
        expect_secret_absent(home, log);
        // A fresh manager on the same store still reads the login, now from the store alone, as a
        // restart would.
        EXPECT_EQ(ConfigManager(store).get("Streaming", "credentials"), LOGIN) << c.name;
    }
}

// When the system store refuses the login, or accepts it but cannot return it, the login stays in
// config.ini and exactly one warning names the store and its reason.
TEST(Credentials, AnOldFilesLoginStaysInTheFileUnlessTheStoreKeepsIt) {
    struct Case {
        const char* name;
        std::shared_ptr<CredentialStore> system;
        std::string warning;
    };
    // The ForgetfulStore reason shows the migration reads the entry back after writing it, and
    // treats a missing read-back as a failure.
    const std::vector<Case> cases = {
        {"store unreachable", std::make_shared<UnreachableStore>(),
         " - WARNING - Credential store Test Store cannot be used (no session bus); the "
         "streaming login is kept in config.ini instead"},
        {"store does not give it back", std::make_shared<ForgetfulStore>(),
         " - WARNING - Credential store Test Store cannot be used (it did not give back the "
         "login it stored); the streaming login is kept in config.ini instead"},
    };
    for (const auto& c : cases) {
        SettingsHome home;
        const std::string old_file = "[Streaming]\ncredentials = " + LOGIN + "\n";
        home.write_config(old_file);
        // One shared store for the process, as the start-up and the main window share it.
        auto shared = std::make_shared<FallbackCredentialStore>(c.system);
        LogWatch log;
        {
            // startup is destroyed before the file bytes are compared, so a write made during its
            // teardown would also be caught.
            ConfigManager startup(shared);
            ASSERT_TRUE(startup.finish_credential_migration(std::chrono::seconds(30))) << c.name;
            EXPECT_TRUE(startup.credentials_in_file()) << c.name;
            EXPECT_EQ(startup.get("Streaming", "credentials"), LOGIN) << c.name;
        }
        // Byte for byte the old file: the login is not removed when the store could not keep it.
        EXPECT_EQ(home.config_text(), old_file) << c.name;
        // A second manager on the same shared store still gets the login; the single warning
        // counted afterwards shows the failure is reported once per shared store, not once per
        // manager.
        ConfigManager window(shared);
        EXPECT_EQ(window.get("Streaming", "credentials"), LOGIN) << c.name;
        EXPECT_EQ(log.count(" - WARNING - "), 1u) << c.name << log.text();
        EXPECT_EQ(log.count(c.warning), 1u) << c.name << log.text();
        EXPECT_EQ(log.text().find(SECRET_PART), std::string::npos) << c.name << log.text();
    }
}

// Without a usable store, a login typed into the options is written into config.ini in readable
// form and can be removed again.
TEST(Credentials, WithoutAStoreTheOptionsLoginIsSavedInTheFile) {
    SettingsHome home;
    auto system = std::make_shared<UnreachableStore>();
    auto shared = std::make_shared<FallbackCredentialStore>(system);
    LogWatch log;
    {
        ConfigManager window(shared);
        window.set("Streaming", "credentials", LOGIN);
        window.save();
        // True once the store has refused: the login is now held in the file.
        EXPECT_TRUE(window.credentials_in_file());
    }
    // Written literally, with its '%', ':' and '#' unaltered.
    EXPECT_NE(home.config_text().find("credentials = " + LOGIN + "\n"), std::string::npos)
        << home.config_text();
    // A config.ini holding a login must not be readable by group or others.
    EXPECT_TRUE(owner_only(home.config_file()));
    {
        ConfigManager next_run(shared);
        EXPECT_EQ(next_run.get("Streaming", "credentials"), LOGIN);
        next_run.set("Streaming", "credentials", "");  // empty removes it from the file too
        next_run.save();
        EXPECT_EQ(next_run.get("Streaming", "credentials", "unset"), "unset");
    }
    // Both managers' sets, gets and saves together produced a single call to UnreachableStore, so
    // after its first failure the fallback stops using the system store.
    EXPECT_EQ(system->calls, 1);  // the store is not asked again
    EXPECT_EQ(log.count(" - WARNING - Credential store Test Store cannot be used (no session bus)"),
              1u)
        << log.text();
    // Here the check also proves the emptied key was removed from the file rather than saved with
    // an empty value.
    expect_secret_absent(home, log);
}

// Saves the login through a settings store on `shared`, which cannot take
// it: the login stays in config.ini and reads back unchanged.
void save_login_through(const std::shared_ptr<FallbackCredentialStore>& shared) {
    ConfigManager cfg(shared);
    cfg.set("Streaming", "credentials", LOGIN);
    cfg.save();
    EXPECT_TRUE(cfg.credentials_in_file());
    EXPECT_EQ(cfg.get("Streaming", "credentials"), LOGIN);
}

TEST(Credentials, NoSessionBusKeepsTheLoginInTheFile) {
    SettingsHome home;
    // The pointer from getenv is copied into old_bus because the setenv below may overwrite the
    // storage it points to.
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string old_bus = old ? old : "";
    // A socket path that does not exist, so the Secret Service store cannot reach a session bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvio-test-bus", 1);
    {
        // The inner scope ends the managers and LogWatch before the variable is restored.
        auto shared = std::make_shared<FallbackCredentialStore>(
            std::make_shared<SecretServiceCredentialStore>());
        LogWatch log;
        save_login_through(shared);
        // A fresh manager finds the login in the file, since the store never took it.
        EXPECT_EQ(ConfigManager(shared).get("Streaming", "credentials"), LOGIN);
        EXPECT_NE(home.config_text().find(SECRET_PART), std::string::npos);
        // Only the warning's prefix is matched, because the reason after it depends on the bus
        // library's own message.
        EXPECT_EQ(log.count(" - WARNING - Credential store Secret Service cannot be used"), 1u)
            << log.text();
        EXPECT_EQ(log.text().find(SECRET_PART), std::string::npos) << log.text();
    }
    if (old)
        setenv("DBUS_SESSION_BUS_ADDRESS", old_bus.c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(Credentials, AStoreWhoseLibraryCannotBeLoadedKeepsTheLoginInTheFile) {
    struct Case {
        const char* what;
        const char* library;  // libm stands in for a library without libsecret's functions
        std::vector<std::string> reason_parts;
    };
    // Each reason combines the store's own text with a fragment of the dynamic loader's error
    // message; both fragments must appear in the log.
    const Case cases[] = {
        {"library missing",
         "libtarvio-no-such-secret.so.0",
         {"libtarvio-no-such-secret.so.0 could not be loaded: ", "cannot open shared object"}},
        {"function missing",
         "libm.so.6",
         {"libm.so.6 has no function secret_password_lookup_sync: ", "undefined symbol"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsHome home;
        // The store is given this library instead of its default one, so loading fails in the
        // chosen way.
        platform::LazyLibrary<LibsecretLibrary> library(c.library);
        auto shared = std::make_shared<FallbackCredentialStore>(
            std::make_shared<SecretServiceCredentialStore>(
                SecretServiceCredentialStore::kCallTimeout, library));
        LogWatch log;
        save_login_through(shared);
        EXPECT_NE(home.config_text().find(SECRET_PART), std::string::npos);
        EXPECT_EQ(log.count(" - WARNING - Credential store Secret Service cannot be used ("), 1u)
            << log.text();
        for (const auto& part : c.reason_parts)
            EXPECT_NE(log.text().find(part), std::string::npos) << part << " not in " << log.text();
        EXPECT_EQ(log.text().find(SECRET_PART), std::string::npos) << log.text();

        // Used directly, without the fallback, the same store reports status error and names the
        // library in its error text.
        const CredentialResult direct =
            SecretServiceCredentialStore(SecretServiceCredentialStore::kCallTimeout, library)
                .get("streaming");
        EXPECT_EQ(direct.status, CredentialResult::Status::error);
        EXPECT_NE(direct.error.find(c.library), std::string::npos) << direct.error;
    }
}

}  // namespace
}  // namespace tarvio
