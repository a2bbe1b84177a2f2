// WavHeaderRepair: puts right the header of a WAV recording left behind by
// a program that ended without finishing it (killed, crashed, power lost).
// The header's RIFF and data sizes are set to the samples the file really
// holds, whole frames only (a part frame at the end is cut off), at most
// what a WAV file can describe.
//
// Threads: any; one file is repaired by one caller at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tarvio {

class WavHeaderRepair {
  public:
    enum class Outcome {
        intact,    // the sizes already agree with the file
        repaired,  // the sizes were rewritten
        missing,   // no such file
        not_wav,   // not a plain PCM WAV file: left alone
        failed,    // reading or writing failed: `error` says why
    };
    struct Result {
        Outcome outcome = Outcome::intact;
        std::uint64_t frames = 0;  // frames the file holds afterwards
        std::string error;
    };

    static Result repair(const std::filesystem::path& path);
};

}  // namespace tarvio
