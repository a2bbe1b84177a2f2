// FileReaderOpener: opens the reader of a deck's file. Files libsndfile
// reads stream through it directly (SndfileFrameSource); the types it
// cannot read go to ffmpeg (AudioFileDecoder's rule), whose output is read
// as it comes (FfmpegCacheSource) when a cache folder can be used, else
// decoded whole into memory. Opening reads the file's header only; the
// decoding is the reader thread's.
//
// Threads: any; one open per call, nothing shared.
#pragma once

#include <memory>
#include <string>

#include "audio/decoding/audio_file_decoder.h"
#include "audio/decoding/file_reader.h"

namespace tarvio {

class FileReaderOpener {
  public:
    explicit FileReaderOpener(const AudioFileDecoder::Options& options) : options_(options) {}

    /// The reader, or null after one log line
    /// ("Error loading audio file {path}: {reason}").
    std::shared_ptr<FileReader> open(const std::string& file_path) const;

  private:
    AudioFileDecoder::Options options_;
};

}  // namespace tarvio
