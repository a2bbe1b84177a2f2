// Where the test plug-in bundles (tests/fixtures/plugins) are built.
#pragma once

#include <string>

namespace tarvio::test {

/// The bundle directory of a test plug-in module, e.g. "TarvioTestEffects".
inline std::string test_bundle(const std::string& module) {
    return std::string(TARVIO_TEST_PLUGIN_DIR) + "/" + module + ".vst3";
}

}  // namespace tarvio::test
