/*
 * Carries the audio engine's output-device notices from the watchdog's thread to the window's
 * thread and turns each one into an announcement. The constructor installs an engine handler that
 * captures only a weak pointer to a shared cell holding this object's address. Each posted lambda
 * locks that pointer and checks the cell before calling handle_. disconnect removes the handler
 * and clears the cell, so notices still queued find nothing and return. handle_ announces the
 * translated text and then reports whether the return command is available.
 */
#include "gui/output_device_notices.h"

#include <fmt/format.h>
#include <wx/event.h>

#include "audio/engine/audio_engine.h"
#include "audio/engine/output_notice.h"
#include "utils/i18n.h"

namespace tarvio {

OutputDeviceNotices::OutputDeviceNotices(AudioEngine& engine, wxEvtHandler& window,
                                         Callbacks callbacks)
    : engine_(engine),
      callbacks_(std::move(callbacks)),
      self_(std::make_shared<OutputDeviceNotices*>(this)) {
    // Only the weak pointer and the window pointer are captured, never this, so the handler can
    // outlive the object without touching it.
    std::weak_ptr<OutputDeviceNotices*> self = self_;
    wxEvtHandler* target = &window;
    engine_.set_output_notice_handler([self, target](const OutputNotice& notice) {
        // The watchdog's thread: only post.
        target->CallAfter([self, notice] {
            // Both checks are needed: lock fails once self_ is destroyed with the object, and
            // *alive is null after disconnect while the object still lives.
            if (auto alive = self.lock(); alive && *alive)
                (*alive)->handle_(notice);
        });
    });
}

OutputDeviceNotices::~OutputDeviceNotices() {
    disconnect();
}

void OutputDeviceNotices::disconnect() {
    // A cleared cell means disconnect already ran, so the destructor's call after an explicit one
    // does nothing.
    if (!*self_)
        return;
    engine_.set_output_notice_handler(nullptr);
    *self_ = nullptr;
}

std::string OutputDeviceNotices::text_of(const OutputNotice& notice) {
    switch (notice.kind) {
        case OutputNotice::Kind::lost:
            return fmt::format(fmt::runtime(_("Audio device lost: {}")), notice.device);
        case OutputNotice::Kind::now_on:
            return fmt::format(fmt::runtime(_("Audio now on {}")), notice.device);
        case OutputNotice::Kind::return_failed:
            return fmt::format(fmt::runtime(_("Could not return to the main output device: {}")),
                               notice.device);
        case OutputNotice::Kind::own_rate:
            return fmt::format(fmt::runtime(_("Output device runs at {} Hz instead of {} Hz")),
                               notice.device_rate, notice.program_rate);
        case OutputNotice::Kind::unavailable:
            return _("No audio output device could be opened");
    }
    // Reached only for a kind value outside the enumerators handled above.
    return {};
}

bool OutputDeviceNotices::can_return_to_main_device() const {
    return engine_.is_running() && !engine_.is_null_output_device() && !engine_.opening_device() &&
           !engine_.playing_main_device();
}

void OutputDeviceNotices::return_to_main_device() {
    if (can_return_to_main_device())
        engine_.request_return_to_main_device();
}

void OutputDeviceNotices::handle_(const OutputNotice& notice) {
    if (callbacks_.announce)
        callbacks_.announce(text_of(notice));
    if (callbacks_.return_available)
        callbacks_.return_available(can_return_to_main_device());
}

}  // namespace tarvio
