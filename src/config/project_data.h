// ProjectData: what a project file holds, as records. The audio layer fills
// it from the mixer, decks and effect chains (to_dict) and applies it back
// (from_dict); ProjectManager writes and reads it.
//
// Threads: a plain value type; built and used on the user-interface thread.
#pragma once

#include <optional>
#include <vector>

#include "utils/record.h"

namespace tarvio {

struct ProjectData {
    /// The mixer's record; absent when a file read has no [Mixer] section.
    std::optional<Record> mixer;
    /// One record per deck in deck order; an empty record for an empty deck.
    std::vector<Record> decks;
    /// The master chain's record; empty when there is none.
    Record master_effects;
    /// One effect-chain record per deck in deck order.
    std::vector<Record> deck_effects;

    bool operator==(const ProjectData&) const = default;
};

}  // namespace tarvio
