#include "utils/helpers.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <exception>
#include <future>
#include <memory>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "utils/child_process.h"
#include "utils/logger.h"
#include "utils/startup_trace.h"

namespace tarvio {
namespace {

constexpr std::string_view BLANKS = " \t\r\n\v\f";

std::string_view trim(std::string_view text) {
    auto begin = text.find_first_not_of(BLANKS);
    if (begin == std::string_view::npos)
        return {};
    auto end = text.find_last_not_of(BLANKS);
    return text.substr(begin, end - begin + 1);
}

/// A field of a time: digits, with a fraction when `fraction_allowed`
/// ("12", "12.5", ".5", "5."); blanks around it are allowed. No signs,
/// exponents, "inf" or "nan".
std::optional<double> parse_field(std::string_view field, bool fraction_allowed) {
    field = trim(field);
    bool digit_seen = false, point_seen = false;
    for (char c : field) {
        if (c >= '0' && c <= '9') {
            digit_seen = true;
        } else if (c == '.' && fraction_allowed && !point_seen) {
            point_seen = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit_seen)
        return std::nullopt;
    double value = 0;
    auto [end, ec] =
        std::from_chars(field.data(), field.data() + field.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != field.data() + field.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::tm local_time(std::time_t when) {
    std::tm parts{};
#if defined(_WIN32)
    localtime_s(&parts, &when);
#else
    localtime_r(&when, &parts);
#endif
    return parts;
}

// Starts `ffmpeg -version`; null (after a log line) when it cannot start.
std::unique_ptr<ChildProcess> start_ffmpeg_version(const Logger& log) {
    try {
        auto ffmpeg = std::make_unique<ChildProcess>();
        ChildProcess::Options options;
        options.stdout_mode = ChildProcess::Stream::Pipe;
        if (ffmpeg->start({"ffmpeg", "-version"}, options))
            return ffmpeg;
        log->info("ffmpeg not available: {}", ffmpeg->error());
    } catch (const std::exception& e) {
        log->info("ffmpeg not available: {}", e.what());
    }
    return nullptr;
}

// Reads the started `ffmpeg -version` to its end: true when it exits with 0.
bool finish_ffmpeg_version(ChildProcess* ffmpeg, const Logger& log) {
    if (ffmpeg == nullptr)
        return false;
    try {
        constexpr auto TIMEOUT = std::chrono::seconds(10);
        auto output = ffmpeg->read_all_stdout(1024 * 1024, TIMEOUT);
        auto code = ffmpeg->wait_or_kill(output.status == ChildProcess::CollectStatus::Complete
                                             ? std::chrono::milliseconds(TIMEOUT)
                                             : std::chrono::milliseconds::zero());
        return code == 0;
    } catch (const std::exception& e) {
        log->info("ffmpeg not available: {}", e.what());
        return false;
    }
}

// The one answer of the run. The program is started here, on the thread
// that asks first (so it sees that moment's search path); a worker waits
// for it. That worker is waited for when the program ends (the last holder
// of an asynchronous result waits for it); the logging it may still do was
// set up before it, so it outlives it.
const std::shared_future<bool>& ffmpeg_answer() {
    static const std::shared_future<bool> answer = [] {
        Logger log = get_logger("utils.helpers");
        StartupTrace::mark("ffmpeg check: starting ffmpeg");
        std::shared_ptr<ChildProcess> ffmpeg = start_ffmpeg_version(log);
        StartupTrace::mark("ffmpeg check: ffmpeg started");
        try {
            return std::async(std::launch::async,
                              [ffmpeg, log] {
                                  const bool found = finish_ffmpeg_version(ffmpeg.get(), log);
                                  StartupTrace::mark("ffmpeg check: answered");
                                  return found;
                              })
                .share();
        } catch (const std::system_error&) {
            // No thread to spare: wait here.
            std::promise<bool> now;
            now.set_value(finish_ffmpeg_version(ffmpeg.get(), log));
            return now.get_future().share();
        }
    }();
    return answer;
}

std::atomic<bool>& background_check_held() {
    static std::atomic<bool> held{false};
    return held;
}

}  // namespace

std::string format_time(double seconds) {
    // Also keeps NaN and absurdly large values out of the integer conversion.
    if (!(seconds > 0))
        seconds = 0;
    seconds = std::min(seconds, 1e15);
    auto whole = static_cast<std::int64_t>(seconds);
    auto hours = whole / 3600;
    auto minutes = (whole % 3600) / 60;
    auto secs = whole % 60;
    if (hours > 0)
        return fmt::format("{}:{:02}:{:02}", hours, minutes, secs);
    return fmt::format("{}:{:02}", minutes, secs);
}

std::optional<double> parse_time(std::string_view time_str) {
    auto text = trim(time_str);
    bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    std::vector<std::string_view> fields;
    while (true) {
        auto colon = text.find(':');
        fields.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        text.remove_prefix(colon + 1);
    }
    if (fields.size() > 3)
        return std::nullopt;
    double total = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        bool last = i + 1 == fields.size();
        auto value = parse_field(fields[i], last);
        if (!value)
            return std::nullopt;
        total = total * 60 + *value;
    }
    return negative ? -total : total;
}

std::string generate_recording_filename(const std::string& format_ext, const std::string& prefix) {
    std::tm now = local_time(std::time(nullptr));
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &now);
    return prefix + "_" + stamp + "." + format_ext;
}

std::string sanitize_filename(std::string filename) {
    for (char& c : filename) {
        switch (c) {
            case '<':
            case '>':
            case ':':
            case '"':
            case '/':
            case '\\':
            case '|':
            case '?':
            case '*':
                c = '_';
                break;
            default:
                break;
        }
    }
    return filename;
}

bool check_ffmpeg() {
    return ffmpeg_answer().get();
}

void check_ffmpeg_in_background() {
    if (!background_check_held().load())
        ffmpeg_answer();
}

void hold_background_ffmpeg_check(bool hold) {
    background_check_held().store(hold);
}

}  // namespace tarvio
