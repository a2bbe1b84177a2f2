// A Secret Service that can only answer after an unlock prompt nobody
// answers (GNOME Keyring with its login collection locked, prompting on a
// private X display; started by run_with_keyring.sh --locked). Start-up must
// not wait on it, and the login in an old config.ini must not be lost.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "config/config_manager.h"
#include "config_test_support.h"

namespace tarvio {
namespace {

const std::string LOGIN = "source:l0cked%pass";

TEST(LockedKeyring, StartUpReturnsAndTheLoginStaysInTheFile) {
    test::SettingsHome home;
    const std::string old_file =
        "[Streaming]\nserver = radio.example\ncredentials = " + LOGIN + "\nport = 8000\n";
    home.write_config(old_file);
    test::LogWatch log;
    {
        ConfigManager startup;  // the platform store; the test's timeout catches a hang
        // Loading did not wait for the store: the move, which the locked
        // keyring holds for the store's whole time limit, is still going on.
        EXPECT_FALSE(startup.finish_credential_migration(std::chrono::milliseconds(0)));
        EXPECT_EQ(startup.get("Streaming", "credentials"), LOGIN);
        EXPECT_TRUE(startup.credentials_in_file());
        ASSERT_TRUE(startup.finish_credential_migration(std::chrono::seconds(60)));
        EXPECT_TRUE(startup.credentials_in_file());
    }
    EXPECT_EQ(home.config_text(), old_file);
    EXPECT_EQ(ConfigManager().get("Streaming", "credentials"), LOGIN);
    EXPECT_EQ(log.count(" - WARNING - "), 1u) << log.text();
    // Cut off by the time limit, not refused for another reason.
    EXPECT_EQ(log.count(" - WARNING - Credential store Secret Service cannot be used (the Secret "
                        "Service did not answer within 5 seconds"),
              1u)
        << log.text();
    EXPECT_EQ(log.text().find("l0cked"), std::string::npos) << log.text();
}

}  // namespace
}  // namespace tarvio
