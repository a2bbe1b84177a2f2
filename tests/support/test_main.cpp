// main() of every unit-test binary: points HOME at a private temporary
// folder before anything runs, so no test reads or writes the real user's
// settings or log, then runs the tests.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    tarvio::test::TempDir home("tarvio-home");
    setenv("HOME", home.path().c_str(), 1);
    return RUN_ALL_TESTS();
}
