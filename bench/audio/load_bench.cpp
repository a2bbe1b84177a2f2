// load_audio_file on a 5-minute 44100 Hz stereo file (WAV, FLAC, MP3),
// resampled to 48000 Hz, against `ffmpeg -i FILE -f f32le -ar 48000 -ac 2 -`
// decoding the same file in the same run. Reports the median of three runs
// of each, the time ratio (bar: at most 1.5) and the peak memory of the load
// over the decoded size (bar: at most 1.2). Exits with 1 when a bar is
// missed.
#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "audio/audio_fixtures.h"
#include "audio/engine/audio_engine.h"
#include "support/temp_dir.h"

// environ is handed to posix_spawnp so that ffmpeg runs with this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

/// Five minutes of music-like material: a few tones and some noise.
std::vector<float> programme(int rate, int seconds) {
    // Interleaved stereo: 44100 Hz for 300 s is 13,230,000 frames, 26,460,000 floats.
    std::vector<float> out(static_cast<std::size_t>(rate) * seconds * 2);
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (std::size_t i = 0; i < out.size() / 2; ++i) {
        double t = static_cast<double>(i) / rate;
        float tone = static_cast<float>(
            0.2 * std::sin(2 * M_PI * 220 * t) + 0.1 * std::sin(2 * M_PI * 331 * t) +
            0.05 * std::sin(2 * M_PI * 1250 * t * (1 + 0.1 * std::sin(t))));
        out[2 * i] = tone + noise(gen);
        // The right channel is the tone at 0.8 level with noise of its own, so the two channels
        // differ.
        out[2 * i + 1] = tone * 0.8f + noise(gen);
    }
    return out;
}

/// Kilobytes of one line of /proc/self/status ("VmHWM:", "VmRSS:").
long status_kb(const char* key) {
    // The file is read token by token: on a match the next two tokens are the value and its unit;
    // otherwise the rest of the line is skipped. An absent key gives 0.
    std::ifstream status("/proc/self/status");
    std::string name;
    long value = 0;
    std::string unit;
    while (status >> name) {
        if (name == key) {
            status >> value >> unit;
            return value;
        }
        std::getline(status, unit);
    }
    return 0;
}

/// Resets the peak resident size to the current one.
void reset_peak() {
    // On Linux, writing 5 to clear_refs resets VmHWM to the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double run_ffmpeg(const std::string& path) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-f",
                                     "f32le",  "-ar",      "48000",     "-ac",   "2",  "-"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    auto start = Clock::now();
    pid_t pid = -1;
    posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    int status = 0;
    waitpid(pid, &status, 0);
    double elapsed = seconds_since(start);
    posix_spawn_file_actions_destroy(&actions);
    return elapsed;
}

// The vector is taken by value so that sorting leaves the caller's untouched; with three runs,
// index 1 is the middle one.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    tarvio::test::TempDir dir("tarvio-load-bench");
    const int rate = 44100;
    std::printf("generating 5-minute test files...\n");
    auto signal = programme(rate, 300);
    auto wav = dir / "programme.wav";
    // The FLAC and MP3 files are encoded from this 16-bit WAV.
    tarvio::test::write_sound_file(wav, signal, 2, rate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // This releases the roughly 106 MB source buffer before any memory is measured.
    signal.clear();
    signal.shrink_to_fit();
    auto flac = dir / "programme.flac";
    auto mp3 = dir / "programme.mp3";
    tarvio::test::ffmpeg_encode(wav, flac);
    tarvio::test::ffmpeg_encode(wav, mp3, "-c:a libmp3lame -b:a 192k");

    tarvio::AudioEngine engine(2048, 48000, tarvio::Value{std::string("null")});
    bool ok = true;
    std::printf("%-6s %10s %10s %7s %12s %12s %7s\n", "file", "load s", "ffmpeg s", "ratio",
                "peak MB", "decoded MB", "ratio");
    for (const auto& path : {wav, flac, mp3}) {
        std::vector<double> load_times, ffmpeg_times;
        double peak_ratio = 0.0, peak_mb = 0.0, decoded_mb = 0.0;
        for (int run = 0; run < 3; ++run) {
            ffmpeg_times.push_back(run_ffmpeg(path.string()));
            // The resident size is read before the peak reset, so peak_kb - before_kb is what the
            // load added on top.
            const long before_kb = status_kb("VmRSS:");
            reset_peak();
            auto start = Clock::now();
            auto audio = engine.load_audio_file(path.string());
            load_times.push_back(seconds_since(start));
            const long peak_kb = status_kb("VmHWM:");
            if (!audio) {
                std::printf("%s: load failed\n", path.c_str());
                return 1;
            }
            // If the load returns 48000 Hz stereo, 300 s gives 300 × 48000 × 2 × 4 bytes ≈ 109.9
            // MB.
            decoded_mb = static_cast<double>(audio->samples.size() * sizeof(float)) / 1048576.0;
            // peak_mb keeps the largest of the runs, and the ratio is recomputed from it each run.
            peak_mb = std::max(peak_mb, static_cast<double>(peak_kb - before_kb) / 1024.0);
            peak_ratio = peak_mb / decoded_mb;
        }
        const double load = median(load_times), ffmpeg = median(ffmpeg_times);
        const double time_ratio = load / ffmpeg;
        // The + 1 skips the extension's leading dot.
        std::printf("%-6s %10.3f %10.3f %7.2f %12.1f %12.1f %7.2f\n", path.extension().c_str() + 1,
                    load, ffmpeg, time_ratio, peak_mb, decoded_mb, peak_ratio);
        // ok stays false once any file misses either bar.
        ok = ok && time_ratio <= 1.5 && peak_ratio <= 1.2;
    }
    std::printf("bars (time ratio <= 1.5, memory ratio <= 1.2): %s\n", ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}
