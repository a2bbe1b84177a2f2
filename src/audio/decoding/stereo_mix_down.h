// StereoMixDown: how the frames of a file reach the engine's stereo. Mono
// is doubled, stereo passes as it is; for a file with more channels:
// the left output is the mean of the channels that belong to the left
// side, the right output the mean of those on the right side. Channels on
// the left (front left, rear left, side left, ...) count for the left side
// only, channels on the right for the right side only, centre and unknown
// channels for both; the low-frequency effects channel is left out. Taking
// the mean keeps the result within the range of the channels.
//
// Which channel is where comes from the file's channel map when it has one
// (WAVE_FORMAT_EXTENSIBLE, CAF, ...). Otherwise the usual order for the
// channel count is assumed: Ogg's (L C R, FL FR RL RR, FL C FR RL RR,
// FL C FR RL RR LFE, ...) for Ogg files, the WAV/FLAC order (L R C,
// FL FR RL RR, FL FR C RL RR, FL FR C LFE RL RR, ...) for the rest; with
// more than eight channels the first is left, the second right and every
// further channel counts for both sides.
//
// Threads: made on the thread that opens the file; to_stereo is const and
// allocates nothing.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <vector>

namespace tarvio {

class StereoMixDown {
  public:
    /// The mix for an open file (its channel map, else the usual order).
    static StereoMixDown for_file(SNDFILE* file, const SF_INFO& info);

    int channels() const noexcept { return channels_; }
    /// Turns `frames` frames of channels() channels into stereo in `out`.
    void to_stereo(const float* in, std::size_t frames, float* out) const noexcept;

  private:
    int channels_ = 2;
    std::vector<float> left_weight_;
    std::vector<float> right_weight_;
};

}  // namespace tarvio
