// WavFileSink: a recording written as plain WAV files of integer PCM of 16,
// 24 or 32 bits (WavHeader: 44 bytes, fmt tag 1, then the samples).
//
// The header's sizes are rewritten every `header_interval` while writing
// (and the file flushed to the disk), so a file left by a program that was
// killed or lost its power reads as a valid WAV holding everything up to
// the last update. A recording that would pass the size a WAV file can
// describe (or the lower `max_file_bytes` given) goes on in a new file
// named with a suffix, name_2.wav, name_3.wav, ..., cut between two frames:
// no frame is lost or written twice. on_next_file tells the owner.
//
// A write that fails part-way (a full disk) leaves the file position on
// the last whole frame, so a later write that succeeds stays frame-aligned.
//
// Threads: see RecordingSink; on_next_file runs on the writer thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "audio/recording/recording_sink.h"
#include "audio/recording/wav_header.h"

namespace tarvio {

class WavFileSink : public RecordingSink {
  public:
    struct Options {
        /// Largest file, header included; whole frames only.
        std::uint64_t max_file_bytes = WavHeader::SIZE + WavHeader::MAX_DATA_BYTES;
        std::chrono::milliseconds header_interval{2000};
    };

    /// Creates the file; null with `error` set when it cannot be created.
    static std::unique_ptr<WavFileSink> open(const std::filesystem::path& path, int channels,
                                             int sample_rate, int bits, std::string& error,
                                             Options options);
    static std::unique_ptr<WavFileSink> open(const std::filesystem::path& path, int channels,
                                             int sample_rate, int bits, std::string& error) {
        return open(path, channels, sample_rate, bits, error, Options{});
    }
    ~WavFileSink() override;

    /// The path of the n-th file of a recording that begins at `first`
    /// (n = 1 is `first` itself, then name_2.wav, ...).
    static std::filesystem::path numbered_path(const std::filesystem::path& first, int n);

    /// The finished file and the one the recording goes on in.
    std::function<void(const std::filesystem::path& finished, const std::filesystem::path& next)>
        on_next_file;

    int bits() const override { return header_.bits; }
    WriteResult write(const std::uint8_t* bytes, std::size_t size) override;
    std::string close() override;
    /// Brings the header up to date when samples were written since the
    /// last update and `header_interval` has passed.
    void idle() override;
    /// The file being written.
    const std::filesystem::path& current_path() const { return path_; }

  private:
    WavFileSink(const std::filesystem::path& first, WavHeader header, Options options);

    bool open_file_(const std::filesystem::path& path, std::string& error);
    /// Final sizes, a trailing part frame cut off, the file closed.
    std::string finish_file_();
    WriteResult write_part_(const std::uint8_t* bytes, std::size_t size);
    bool update_header_();

    const std::filesystem::path first_;
    const Options options_;
    WavHeader header_;
    std::uint64_t max_data_bytes_;
    std::filesystem::path path_;
    int file_number_ = 1;
    int fd_ = -1;
    std::uint64_t data_bytes_ = 0;         // whole frames in the current file
    std::uint64_t header_data_bytes_ = 0;  // what the header on disk says
    bool misaligned_ = false;
    std::chrono::steady_clock::time_point next_header_update_;
};

}  // namespace tarvio
