#include "audio/sources/source_factories.h"

#include "audio/sources/sound_card_input_handler.h"
#include "audio/sources/stream_handler.h"

namespace tarvio {

// The live sources: network streams decoded by ffmpeg, sound-card inputs.
SourceFactories default_source_factories() {
    SourceFactories factories;
    factories.network_stream = [](const std::string& url,
                                  int sample_rate) -> std::unique_ptr<SourceHandler> {
        return std::make_unique<StreamHandler>(url, sample_rate);
    };
    factories.soundcard_input = [](int device_index, const std::string& device_name,
                                   int sample_rate,
                                   int buffer_size) -> std::unique_ptr<SourceHandler> {
        return std::make_unique<SoundCardInputHandler>(device_index, device_name, sample_rate,
                                                       buffer_size);
    };
    return factories;
}

}  // namespace tarvio
