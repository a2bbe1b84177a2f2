// audio/project: the glue between the mixer and project records.
//
// MixerProject: moves a whole arrangement between the mixer and a project
// record: the mixer's settings, every deck with its effect chain and the
// master chain. The main window's project commands save what
// get_project_data gives and apply what the project reader read.
//
// Threads: user-interface thread.
#pragma once

#include <vector>

#include "config/project_data.h"

namespace tarvio {

class Mixer;

class MixerProject {
  public:
    /// The project record of the mixer's current state.
    static ProjectData get_project_data(const Mixer& mixer);

    /// Applies a project record: the mixer record (when present), each
    /// non-empty deck record to the deck with the same number (records
    /// beyond the mixer's decks are ignored), the master chain record and
    /// each deck chain record when not empty. A deck whose record names a
    /// local file that cannot be opened keeps that path and goes into
    /// "error", so the file is shown as missing and saved back unchanged.
    /// Returns the numbers of the decks whose record could not be applied.
    /// A bad number in the mixer or a chain record throws
    /// std::invalid_argument; what was applied before it stays.
    static std::vector<int> load_project_data(Mixer& mixer, const ProjectData& data);
};

}  // namespace tarvio
