// PrismBackendList: back-ends a host program hands to prism_init (through
// PrismConfig::backends) in place of the system's, in registry order. Tests
// use it to put scripted back-ends behind the real C interface.
//
// Threads: built before prism_init and not changed while a context uses it;
// the factories may then be called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "prism/speech_backend.h"

struct PrismBackendList {
    struct Entry {
        std::string name;
        std::function<std::unique_ptr<tarvio::prism::SpeechBackend>()> create;
    };
    std::vector<Entry> entries;
};
