// Portable mode: a config.ini beside the program keeps both the settings
// and the log there. Runs alone in its process because the log's place is
// fixed when logging is first used.
#include <filesystem>

#include <gtest/gtest.h>

#include "config/config_manager.h"
#include "config/credentials/memory_credential_store.h"
#include "config_test_support.h"

namespace tarvio {
namespace {

namespace fs = std::filesystem;

TEST(PortableMode, SettingsAndLogStayBesideTheProgram) {
    test::SettingsHome home(/*start_logging=*/false);
    test::write_file(home.program_dir() / "config.ini", "[General]\ndeck_count = 7\n");

    EXPECT_EQ(get_log_path(), home.program_dir() / "tarvio.log");
    get_logger("portable")->info("portable line");
    ConfigManager cfg(std::make_shared<MemoryCredentialStore>());
    EXPECT_EQ(cfg.config_path(), home.program_dir() / "config.ini");
    EXPECT_EQ(cfg.get_deck_count(), 7);
    cfg.add_recent_file("/show.tvpj");

    EXPECT_NE(test::read_file(home.program_dir() / "tarvio.log").find("portable line"),
              std::string::npos);
    EXPECT_NE(test::read_file(home.program_dir() / "config.ini").find("file_1 = /show.tvpj"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(home.folder()));
}

}  // namespace
}  // namespace tarvio
