// PrismContext: what prism_init creates: the registry of back-ends, fixed
// for the context's life.
//
// Threads: read-only after creation, so any thread may use it.
#pragma once

#include <string>
#include <vector>

#include "prism/prism_backend_list.h"

struct PrismContext {
    std::string client_name;
    std::vector<PrismBackendList::Entry> registry;  // id = index + 1
};
