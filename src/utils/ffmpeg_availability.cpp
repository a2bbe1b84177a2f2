/*
 * An assigned value is stored atomically as yes or no; while still ask, each read defers to
 * check_ffmpeg, and the state is not changed by reading.
 */
#include "utils/ffmpeg_availability.h"

#include "utils/helpers.h"

namespace tarvio {

FfmpegAvailability& FfmpegAvailability::operator=(bool available) {
    state_.store(available ? State::yes : State::no);
    return *this;
}

FfmpegAvailability::operator bool() const {
    switch (state_.load()) {
        case State::yes:
            return true;
        case State::no:
            return false;
        case State::ask:
            break;
    }
    return check_ffmpeg();
}

}  // namespace tarvio
