// ResetLoudnessCommand: the master's integrated loudness starts again.
#include "gui/presenter/reset_loudness_command.h"

#include "audio/loudness/master_loudness_meter.h"
#include "utils/i18n.h"

namespace tarvio {

// Only a reference to the meter is kept, so the meter must outlive the command.
ResetLoudnessCommand::ResetLoudnessCommand(MasterLoudnessMeter& meter,
                                           std::function<void(const std::string&)> status)
    : meter_(meter), status_(std::move(status)) {}

void ResetLoudnessCommand::run() {
    meter_.reset();
    // The status callback may be empty; the reset then happens without a message.
    if (status_)
        status_(_("Loudness measurement reset"));
}

}  // namespace tarvio
