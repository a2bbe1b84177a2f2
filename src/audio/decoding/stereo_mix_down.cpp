/*
 * Folds a file's channels into stereo: mono is duplicated and stereo copied. Three or more
 * channels are sorted into left, right, both or left out. The sorting uses the channel map
 * libsndfile reports, or a usual WAV or Vorbis order when it reports none. Each output side is
 * then the mean of the channels assigned to it.
 */
#include "audio/decoding/stereo_mix_down.h"

#include <algorithm>

namespace tarvio {

namespace {

constexpr int L = SF_CHANNEL_MAP_LEFT, R = SF_CHANNEL_MAP_RIGHT, C = SF_CHANNEL_MAP_CENTER,
              LFE = SF_CHANNEL_MAP_LFE, RL = SF_CHANNEL_MAP_REAR_LEFT,
              RR = SF_CHANNEL_MAP_REAR_RIGHT, RC = SF_CHANNEL_MAP_REAR_CENTER,
              SL = SF_CHANNEL_MAP_SIDE_LEFT, SR = SF_CHANNEL_MAP_SIDE_RIGHT;

// Layouts for 3 to 8 channels, indexed by count minus 3, in WAV and Vorbis order. For larger
// counts only the first two channels are known as L and R; the rest are invalid and so go to both
// sides.
std::vector<int> usual_layout(int channels, bool ogg) {
    static const std::vector<int> wav[] = {{L, R, C},
                                           {L, R, RL, RR},
                                           {L, R, C, RL, RR},
                                           {L, R, C, LFE, RL, RR},
                                           {L, R, C, LFE, RC, SL, SR},
                                           {L, R, C, LFE, RL, RR, SL, SR}};
    static const std::vector<int> vorbis[] = {{L, C, R},
                                              {L, R, RL, RR},
                                              {L, C, R, RL, RR},
                                              {L, C, R, RL, RR, LFE},
                                              {L, C, R, SL, SR, RC, LFE},
                                              {L, C, R, SL, SR, RL, RR, LFE}};
    if (channels >= 3 && channels <= 8)
        return (ogg ? vorbis : wav)[static_cast<std::size_t>(channels - 3)];
    std::vector<int> layout(static_cast<std::size_t>(channels), SF_CHANNEL_MAP_INVALID);
    layout[0] = L;
    layout[1] = R;
    return layout;
}

}  // namespace

StereoMixDown StereoMixDown::for_file(SNDFILE* file, const SF_INFO& info) {
    const int channels = info.channels;
    StereoMixDown mix;
    mix.channels_ = channels;
    // One or two channels need no weights; to_stereo duplicates or copies them.
    if (channels <= 2)
        return mix;
    std::vector<int> map(static_cast<std::size_t>(channels), SF_CHANNEL_MAP_INVALID);
    // When libsndfile reports a map it is used as filled; otherwise the usual layout for the count
    // and format.
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                   static_cast<int>(map.size() * sizeof(int))) != SF_TRUE)
        map = usual_layout(channels, (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG);
    std::vector<int> side(map.size(), 0);  // -1 left, +1 right, 0 both, 2 left out
    for (std::size_t c = 0; c < map.size(); ++c) {
        switch (map[c]) {
            case SF_CHANNEL_MAP_LEFT:
            case SF_CHANNEL_MAP_FRONT_LEFT:
            case SF_CHANNEL_MAP_REAR_LEFT:
            case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
            case SF_CHANNEL_MAP_SIDE_LEFT:
            case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
            case SF_CHANNEL_MAP_TOP_REAR_LEFT:
                side[c] = -1;
                break;
            case SF_CHANNEL_MAP_RIGHT:
            case SF_CHANNEL_MAP_FRONT_RIGHT:
            case SF_CHANNEL_MAP_REAR_RIGHT:
            case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
            case SF_CHANNEL_MAP_SIDE_RIGHT:
            case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
            case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
                side[c] = 1;
                break;
            case SF_CHANNEL_MAP_LFE:
                side[c] = 2;
                break;
            // Centre, invalid and other positions feed both sides.
            default:
                side[c] = 0;
                break;
        }
    }
    // A file of only LFE channels would be silent, so they are then mixed into both sides.
    if (std::all_of(side.begin(), side.end(), [](int s) { return s == 2; }))
        std::fill(side.begin(), side.end(), 0);
    int left_count = 0, right_count = 0;
    for (int s : side) {
        // Both-side channels count toward each side's divisor.
        left_count += (s == -1 || s == 0);
        right_count += (s == 1 || s == 0);
    }
    mix.left_weight_.assign(side.size(), 0.0f);
    mix.right_weight_.assign(side.size(), 0.0f);
    for (std::size_t c = 0; c < side.size(); ++c) {
        // A side without channels of its own takes the mean of the other side.
        const bool left = side[c] == -1 || side[c] == 0 || (left_count == 0 && side[c] == 1);
        const bool right = side[c] == 1 || side[c] == 0 || (right_count == 0 && side[c] == -1);
        if (left)
            mix.left_weight_[c] = 1.0f / static_cast<float>(left_count ? left_count : right_count);
        if (right)
            mix.right_weight_[c] =
                1.0f / static_cast<float>(right_count ? right_count : left_count);
    }
    return mix;
}
// in holds frames x channels_ interleaved samples; out receives frames x 2.
void StereoMixDown::to_stereo(const float* in, std::size_t frames, float* out) const noexcept {
    const int channels = channels_;
    if (channels == 1) {
        for (std::size_t i = 0; i < frames; ++i)
            out[2 * i] = out[2 * i + 1] = in[i];
        return;
    }
    if (channels == 2) {
        std::copy(in, in + frames * 2, out);
        return;
    }
    // Three or more channels: each side is the weighted sum of every channel.
    for (std::size_t i = 0; i < frames; ++i) {
        const float* frame = in + i * static_cast<std::size_t>(channels);
        float left = 0.0f, right = 0.0f;
        for (int c = 0; c < channels; ++c) {
            left += frame[c] * left_weight_[static_cast<std::size_t>(c)];
            right += frame[c] * right_weight_[static_cast<std::size_t>(c)];
        }
        out[2 * i] = left;
        out[2 * i + 1] = right;
    }
}

}  // namespace tarvio
