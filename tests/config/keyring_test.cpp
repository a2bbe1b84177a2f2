// The login in a real Secret Service (GNOME Keyring on a private session
// bus, started by run_with_keyring.sh): stored, read, removed, and moved
// out of an old config.ini.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "config/config_manager.h"
#include "config/credentials/secret_service_credential_store.h"
#include "config_test_support.h"

namespace tarvio {
namespace {

using Status = CredentialResult::Status;

// Holds '%' and ':'; its middle part, "hack%me", is what the log check searches for.
const std::string LOGIN = "source:hack%me:now";

// Needs a reachable Secret Service; each step depends on the one before, and the final remove
// leaves no test_entry behind for the next run.
TEST(SecretService, StoresReadsAndRemovesAnEntry) {
    SecretServiceCredentialStore store;
    const std::string entry = "test_entry";
    EXPECT_EQ(store.get(entry).status, Status::not_found);
    EXPECT_EQ(store.remove(entry).status, Status::ok);  // missing counts as removed
    auto stored = store.set(entry, LOGIN);
    ASSERT_TRUE(stored.ok()) << stored.error;
    EXPECT_EQ(store.get(entry).value, LOGIN);
    ASSERT_TRUE(store
                    .set(entry,
                         "other:Fran\xC3\xA7"
                         "ais")
                    .ok());  // replaces
    EXPECT_EQ(store.get(entry).value,
              "other:Fran\xC3\xA7"
              "ais");
    // An entry under another name is separate and stays absent.
    EXPECT_EQ(store.get("another_entry").status, Status::not_found);
    EXPECT_TRUE(store.remove(entry).ok());
    EXPECT_EQ(store.get(entry).status, Status::not_found);
}

TEST(SecretService, OldLoginMovesFromTheFileIntoTheKeyring) {
    test::SettingsHome home;
    home.write_config("[Streaming]\nserver = radio.example\ncredentials = " + LOGIN +
                      "\nport = 8000\n");
    test::LogWatch log;
    {
        ConfigManager startup;  // the platform store
        ASSERT_TRUE(startup.finish_credential_migration(std::chrono::seconds(30)));
        // The migration succeeded, so the login no longer lives in the file.
        EXPECT_FALSE(startup.credentials_in_file());
    }
    // Rewritten without the credentials line, the other keys in their order, and a blank line
    // after the section.
    EXPECT_EQ(home.config_text(), "[Streaming]\nserver = radio.example\nport = 8000\n\n");
    EXPECT_EQ(SecretServiceCredentialStore().get(ConfigManager::CREDENTIALS_ENTRY).value, LOGIN);

    ConfigManager window;
    EXPECT_EQ(window.get("Streaming", "credentials"), LOGIN);
    // Setting the login empty removes it from the keyring at once, without a save.
    window.set("Streaming", "credentials", "");
    EXPECT_EQ(window.get("Streaming", "credentials", "unset"), "unset");
    EXPECT_EQ(SecretServiceCredentialStore().get(ConfigManager::CREDENTIALS_ENTRY).status,
              Status::not_found);
    EXPECT_EQ(log.text().find("hack%me"), std::string::npos) << log.text();
    // A working keyring produces no warning at all.
    EXPECT_EQ(log.count(" - WARNING - "), 0u) << log.text();
}

}  // namespace
}  // namespace tarvio
