// The live-stream login: kept in the credential store, never in config.ini
// or the log; moved out of old files; kept in memory when no store answers.
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "config/config_manager.h"
#include "config/fallback_credential_store.h"
#include "config/memory_credential_store.h"
#include "config/secret_service_credential_store.h"
#include "config_test_support.h"

namespace tarvio {
namespace {

using test::LogWatch;
using test::SettingsHome;

const std::string LOGIN = "source:pa%ss:w0rd#1";
const std::string SECRET_PART = "pa%ss:w0rd";

/// A system store that can never be reached.
class UnreachableStore : public CredentialStore {
  public:
    CredentialResult get(const std::string&) override { return fail(); }
    CredentialResult set(const std::string&, const std::string&) override { return fail(); }
    CredentialResult remove(const std::string&) override { return fail(); }
    std::string name() const override { return "Test Store"; }
    int calls = 0;

  private:
    CredentialResult fail() {
        ++calls;
        return CredentialResult::failure("no session bus");
    }
};

void expect_secret_absent(const SettingsHome& home, const LogWatch& log) {
    EXPECT_EQ(home.config_text().find(SECRET_PART), std::string::npos) << home.config_text();
    EXPECT_EQ(home.config_text().find("credentials"), std::string::npos) << home.config_text();
    EXPECT_EQ(log.text().find(SECRET_PART), std::string::npos) << log.text();
}

TEST(Credentials, LoginGoesToTheStoreNeverToTheFile) {
    SettingsHome home;
    auto store = std::make_shared<MemoryCredentialStore>();
    LogWatch log;
    ConfigManager cfg(store);
    EXPECT_EQ(cfg.get("Streaming", "credentials", "none"), "none");
    cfg.set("Streaming", "Credentials", LOGIN);
    cfg.save();
    EXPECT_EQ(store->get(ConfigManager::CREDENTIALS_ENTRY).value, LOGIN);
    EXPECT_EQ(cfg.get("Streaming", "credentials"), LOGIN);
    EXPECT_FALSE(cfg.config().has_key("Streaming", "credentials"));
    EXPECT_FALSE(cfg.credentials_in_memory_only());
    expect_secret_absent(home, log);

    cfg.set("Streaming", "credentials", "");  // empty removes the entry
    EXPECT_EQ(store->get(ConfigManager::CREDENTIALS_ENTRY).status,
              CredentialResult::Status::not_found);
    EXPECT_EQ(cfg.get("Streaming", "credentials", ""), "");
}

TEST(Credentials, AnOldFilesLoginIsMovedIntoTheStore) {
    struct Case {
        const char* name;
        std::string text;
        bool file_rewritten;  // an unreadable file waits for the next save
    };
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
        EXPECT_EQ(store->get(ConfigManager::CREDENTIALS_ENTRY).value, LOGIN) << c.name;
        EXPECT_EQ(cfg.get("Streaming", "credentials"), LOGIN) << c.name;
        EXPECT_FALSE(cfg.config().has_key("Streaming", "credentials")) << c.name;
        if (!c.file_rewritten) {
            EXPECT_EQ(home.config_text(), c.text) << c.name;
            cfg.save();
        }
        expect_secret_absent(home, log);
        EXPECT_EQ(ConfigManager(store).get("Streaming", "credentials"), LOGIN) << c.name;
    }
}

TEST(Credentials, WithoutAStoreTheLoginStaysInMemoryForTheRun) {
    SettingsHome home;
    home.write_config("[Streaming]\ncredentials = " + LOGIN + "\n");
    auto system = std::make_shared<UnreachableStore>();
    // One shared store for the process, as the start-up and the main window share it.
    auto shared = std::make_shared<FallbackCredentialStore>(system);
    LogWatch log;
    {
        ConfigManager startup(shared);
        EXPECT_TRUE(startup.credentials_in_memory_only());
    }
    ConfigManager window(shared);
    EXPECT_EQ(window.get("Streaming", "credentials"), LOGIN);
    window.set("Streaming", "credentials", LOGIN + "x");
    window.save();
    EXPECT_EQ(window.get("Streaming", "credentials"), LOGIN + "x");
    EXPECT_TRUE(window.credentials_in_memory_only());
    EXPECT_EQ(system->calls, 1);  // the store is not asked again
    EXPECT_EQ(log.count(" - WARNING - Credential store Test Store cannot be used (no session bus)"),
              1u)
        << log.text();
    expect_secret_absent(home, log);
}

TEST(Credentials, NoSessionBusFallsBackToMemory) {
    SettingsHome home;
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string old_bus = old ? old : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvio-test-bus", 1);
    {
        auto system = std::make_shared<SecretServiceCredentialStore>();
        LogWatch log;
        ConfigManager cfg(system);
        cfg.set("Streaming", "credentials", LOGIN);
        cfg.save();
        EXPECT_TRUE(cfg.credentials_in_memory_only());
        EXPECT_EQ(cfg.get("Streaming", "credentials"), LOGIN);
        EXPECT_EQ(log.count(" - WARNING - Credential store Secret Service cannot be used"), 1u)
            << log.text();
        expect_secret_absent(home, log);
    }
    if (old)
        setenv("DBUS_SESSION_BUS_ADDRESS", old_bus.c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace tarvio
