// Value helpers shared by the whole program: how play times are written and
// read back, how recording file names are made, and whether ffmpeg can run.
// Free functions without state (check_ffmpeg keeps its one answer) and
// without any user interface; bad input gives no value, never an error.
//
// Threads: every function may be called from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvio {

/// "M:SS" below an hour, else "H:MM:SS"; negative counts as 0, fractions
/// of a second are dropped (59.9 -> "0:59").
std::string format_time(double seconds);

/// Reads "SS(.f)", "M:SS(.f)" or "H:MM:SS(.f)" with an optional leading
/// minus sign and surrounding blanks; fields may exceed their usual range
/// ("1:75" -> 135). No value for anything else.
std::optional<double> parse_time(std::string_view time_str);

/// "<prefix>_YYYYMMDD_HHMMSS.<format_ext>" in local time.
std::string generate_recording_filename(const std::string& format_ext = "wav",
                                        const std::string& prefix = "recording");

/// Replaces each of < > : " / \ | ? * by an underscore; nothing else changes.
std::string sanitize_filename(std::string filename);

/// True when `ffmpeg -version` (found on the search path) exits with 0.
/// Asked once per run, on the first call of this or of
/// check_ffmpeg_in_background; later calls return that answer, waiting for
/// it while ffmpeg still runs.
bool check_ffmpeg();

/// Asks check_ffmpeg's question without waiting for the answer: starts
/// `ffmpeg -version` here (with the search path of this moment) and leaves
/// it to a worker thread. Nothing happens when it has been asked already,
/// or while the background check is held back.
void check_ffmpeg_in_background();

/// Holds back (true) or lets through (false) check_ffmpeg_in_background:
/// the program holds it while its window is built, because ffmpeg's own
/// start-up costs more processor time than the window, and asks once the
/// window is idle. check_ffmpeg is never held back.
void hold_background_ffmpeg_check(bool hold);

}  // namespace tarvio
