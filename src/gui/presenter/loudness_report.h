// LoudnessReport: the "Loudness" report (Playback > Reports, Alt+Shift+U):
// the master bus's short-term and integrated loudness and true peak and,
// when the active deck holds a measured file, that file's loudness and the
// gain normalisation gives it, e.g. "Master: short-term -18.2 LUFS,
// integrated -19.0 LUFS, true peak -1.3 dBTP. Deck 2: -14.1 LUFS, gain
// -8.9 dB". Spoken on request and written to the status bar through the
// presenter's `say`.
//
// Threads: the user-interface thread only. It reads the meter's latest
// reading and the normaliser's per-deck state (both guarded by their own
// mutexes) and the mixer's active deck (atomic).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "audio/loudness/deck_loudness_normalizer.h"
#include "audio/loudness/master_loudness_meter.h"

namespace tarvio {

class Mixer;

class LoudnessReport {
  public:
    /// The normaliser may be gone (null) once the audio side shut down.
    LoudnessReport(Mixer& mixer, const MasterLoudnessMeter& meter,
                   std::function<const DeckLoudnessNormalizer*()> normalizer,
                   std::function<void(const std::string&)> say);

    /// Builds the text and has it said and shown.
    void report() const;
    /// The report's text now.
    std::string text() const;

    /// The text for a master reading and, optionally, one deck's name and
    /// loudness state.
    static std::string compose(const MasterLoudnessMeter::Reading& master,
                               const std::string& deck_name,
                               const std::optional<DeckLoudnessNormalizer::DeckStatus>& deck);

  private:
    Mixer& mixer_;
    const MasterLoudnessMeter& meter_;
    std::function<const DeckLoudnessNormalizer*()> normalizer_;
    std::function<void(const std::string&)> say_;
};

}  // namespace tarvio
