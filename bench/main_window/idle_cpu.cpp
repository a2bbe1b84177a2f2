// Idle CPU of the main window with 10 decks playing: the window is built in
// process under a virtual display (the null output device: the timed
// virtual output renders as a sound card would), 10 decks loop a tone, and
// the toolkit's main loop runs for a few seconds. Reported: the CPU used by
// the user-interface thread (the 250 ms timer, refreshes, painting) and by
// the whole process, against the same 10 decks played by a mixer without a
// window. Figures are shares of one core; compare them as ratios. Bars:
// the user-interface thread at most 1 % of a core, the whole program at
// most 1.2 times the mixer alone, each labelled met or missed. Beside them,
// the toolkit's own cost for the same refreshes of the same controls with
// nothing else (refresh_reference.h), and what the whole-program ratio would
// be if the window cost only that. A run that measured nothing (the window
// or the reference never reached its measuring timers) fails.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sndfile.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "audio/core/audio_core.h"
#include "audio/decks/deck.h"
#include "audio/engine/audio_engine.h"
#include "audio/mixer/mixer.h"
#include "config/config_manager.h"
#include "gui/main_frame.h"
#include "gui/user_prompts.h"
#include "main_window/refresh_reference.h"

namespace {

constexpr int kDecks = 10;
constexpr double kSeconds = 5.0;
constexpr double kInterfaceBarPercent = 1.0;
constexpr double kProgramToMixerBar = 1.2;

const char* verdict(bool met) {
    return met ? "met" : "missed";
}

double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

void write_tone(const std::filesystem::path& path, double frequency) {
    const int rate = 48000;
    const int frames = rate * 20;
    std::vector<float> samples(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const float v = 0.2f * static_cast<float>(std::sin(2 * M_PI * frequency * i / rate));
        samples[2 * i] = samples[2 * i + 1] = v;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
}

void start_decks(tarvio::Mixer& mixer, const std::vector<std::filesystem::path>& files) {
    for (int i = 0; i < kDecks; ++i) {
        tarvio::Deck& deck = *mixer.get_deck(i);
        deck.load_file(files[static_cast<std::size_t>(i)].string());
        deck.set_loop(true);
        mixer.ensure_deck_loaded(deck);
        deck.play();
    }
}

}  // namespace

int main() {
    const auto root = std::filesystem::temp_directory_path() / "tarvio-idle-cpu";
    std::filesystem::remove_all(root);
    const auto config = root / ".config" / "tarvio-audio-player";
    std::filesystem::create_directories(config);
    setenv("HOME", root.c_str(), 1);
    {
        std::FILE* out = std::fopen((config / "config.ini").c_str(), "w");
        std::fputs(
            "[General]\ndeck_count = 10\n\n[Audio]\noutput_device = null\nsample_rate = "
            "48000\nbuffer_size = 2048\n\n[TTS]\ntts_enabled = False\n\n[Logging]\n"
            "file_logging = False\n",
            out);
        std::fclose(out);
    }
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < kDecks; ++i) {
        files.push_back(root / ("tone" + std::to_string(i) + ".wav"));
        write_tone(files.back(), 200.0 + 50.0 * i);
    }

    // The mixer alone.
    double mixer_only;
    {
        tarvio::AudioEngine engine(2048, 48000, tarvio::Value(std::string("null")));
        tarvio::Mixer mixer(engine, kDecks);
        start_decks(mixer, files);
        const double before = cpu_seconds(RUSAGE_SELF);
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        mixer_only = (cpu_seconds(RUSAGE_SELF) - before) / kSeconds;
    }

    // The window with the same decks.
    int argc = 1;
    char name[] = "idle_cpu";
    char* argv[] = {name, nullptr};
    // Without an application object wx starts as a console program and
    // never opens the display.
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const double reference = tarvio::bench::refresh_reference_share(1.0, kSeconds);
    auto* frame =
        new tarvio::MainFrame(std::make_shared<tarvio::AudioCore>(tarvio::ConfigManager()));
    frame->Show();
    start_decks(*frame->mixer, files);
    frame->_update_all_deck_panels();
    frame->_update_global_play_button();

    double gui_before = 0, process_before = 0, gui_after = 0, process_after = 0;
    bool measured = false;
    wxTimer start_timer, stop_timer;
    start_timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        gui_before = cpu_seconds(RUSAGE_THREAD);
        process_before = cpu_seconds(RUSAGE_SELF);
        stop_timer.StartOnce(static_cast<int>(kSeconds * 1000));
    });
    stop_timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        gui_after = cpu_seconds(RUSAGE_THREAD);
        process_after = cpu_seconds(RUSAGE_SELF);
        measured = true;
        frame->Close(true);
    });
    start_timer.StartOnce(1000);  // let the window settle first
    wxTheApp->OnRun();
    wxEntryCleanup();

    std::filesystem::remove_all(root);
    if (!measured || mixer_only <= 0 || reference < 0) {
        std::fprintf(stderr, "main_window_idle_cpu: nothing measured (%s)\n",
                     !measured       ? "the window never ran its timers"
                     : reference < 0 ? "the reference frame never ran its timers"
                                     : "the mixer alone used no time");
        return 1;
    }
    const double gui = (gui_after - gui_before) / kSeconds;
    const double process = (process_after - process_before) / kSeconds;
    const double ratio = process / mixer_only;
    double load[1] = {0};
    getloadavg(load, 1);
    std::printf(
        "10 decks playing, %.0f s: user-interface thread %.2f%% of a core, bar %.1f%%: %s; whole "
        "program %.2f%%, mixer alone %.2f%%: program / mixer alone %.2f, bar %.1fx: %s (load "
        "average %.1f)\n",
        kSeconds, gui * 100, kInterfaceBarPercent, verdict(gui * 100 <= kInterfaceBarPercent),
        process * 100, mixer_only * 100, ratio, kProgramToMixerBar,
        verdict(ratio <= kProgramToMixerBar), load[0]);
    std::printf(
        "the same refreshes of the same controls with nothing else: %.2f%% of a core; window's "
        "interface thread / that %.2f; the mixer alone plus that / the mixer alone %.2f\n",
        reference * 100, reference > 0 ? gui / reference : 0.0,
        (mixer_only + reference) / mixer_only);
    std::fflush(stdout);
    return 0;
}
