#include "audio/source_factories.h"

namespace tarvio {

// The live sources (network streams, sound-card inputs) register here.
SourceFactories default_source_factories() {
    return SourceFactories{};
}

}  // namespace tarvio
