// ResetLoudnessCommand: "Reset Loudness Measurement" (Playback > Reports):
// the master's integrated loudness and true peak start again from now, and
// the status bar says so.
//
// Threads: the user-interface thread; the meter takes the reset on its own
// thread.
#pragma once

#include <functional>
#include <string>

namespace tarvio {

class MasterLoudnessMeter;

class ResetLoudnessCommand {
  public:
    ResetLoudnessCommand(MasterLoudnessMeter& meter,
                         std::function<void(const std::string&)> status);
    void run();

  private:
    MasterLoudnessMeter& meter_;
    std::function<void(const std::string&)> status_;
};

}  // namespace tarvio
