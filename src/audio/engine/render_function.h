// RenderFunction: the shape of every output callback in the playback core,
// the same as PortAudio's: (output block to fill, frame count, time
// information or null, status flags). The output block is interleaved
// stereo 32-bit float; the function must fill all of it.
//
// Threads: called on the render thread (a PortAudio callback or the
// engine's virtual output); it must not allocate, wait or do I/O.
#pragma once

#include <functional>

#include <portaudio.h>

namespace tarvio {

using RenderFunction =
    std::function<void(float* output, unsigned long frames,
                       const PaStreamCallbackTimeInfo* time_info, PaStreamCallbackFlags status)>;

}  // namespace tarvio
