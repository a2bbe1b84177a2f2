/*
 * Keeps loudness measurements per file path in memory and mirrors them to a JSON file. load()
 * reads the file once, find() matches path, size and modification time exactly, and store()
 * inserts an entry, evicts the least recently used ones above kMaxEntries and rewrites the whole
 * file. A logical clock_ stamps each entry on load, find and store, and those stamps drive the
 * eviction. Every member function takes mutex_.
 */
#include "audio/loudness/loudness_cache.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <fstream>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "config/atomic_file.h"
#include "utils/logger.h"

namespace tarvio {

namespace {

// A file with any other version number is ignored as a whole, leaving the cache empty.
constexpr int kFormatVersion = 1;

Logger& log() {
    static Logger logger = get_logger("loudness");
    return logger;
}

// JSON has no infinity: a silent file's -inf is stored as null.
nlohmann::json number(double value) {
    return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

// The inverse of number(): null, or any value that is not a number, reads back as -inf.
double number_of(const nlohmann::json& value) {
    return value.is_number() ? value.get<double>() : -std::numeric_limits<double>::infinity();
}

}  // namespace

std::optional<LoudnessCache::FileKey> LoudnessCache::key_of(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // The error_code overloads do not throw; a missing path or a directory gives nullopt.
    if (error || !std::filesystem::is_regular_file(status))
        return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    const auto time = std::filesystem::last_write_time(path, error);
    if (error)
        return std::nullopt;
    // The modification time as nanoseconds since the file clock's epoch; it is only compared for
    // equality.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch());
    return FileKey{path, size, static_cast<std::int64_t>(ns.count())};
}

LoudnessCache::LoudnessCache(std::filesystem::path file) : file_(std::move(file)) {}

void LoudnessCache::load() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (loaded_)
        return;
    // loaded_ is set before reading, so a failed or damaged read is never retried.
    loaded_ = true;
    if (file_.empty())
        return;
    std::ifstream in(file_, std::ios::binary);
    if (!in)
        return;
    try {
        const auto document = nlohmann::json::parse(in);
        if (document.at("version").get<int>() != kFormatVersion)
            return;
        for (const auto& item : document.at("files")) {
            Entry entry;
            entry.size = item.at("size").get<std::uintmax_t>();
            entry.mtime_ns = item.at("mtime_ns").get<std::int64_t>();
            entry.measurement.integrated_lufs = number_of(item.at("integrated_lufs"));
            entry.measurement.range_lu = number_of(item.at("range_lu"));
            entry.measurement.true_peak_dbtp = number_of(item.at("true_peak_dbtp"));
            // Loaded entries get rising stamps in file order, so those listed first are evicted
            // first.
            entry.used = ++clock_;
            // A path that appears twice in the file keeps its last entry.
            entries_[item.at("path").get<std::string>()] = entry;
        }
    } catch (const std::exception& e) {
        // Any missing key or wrong type discards everything read so far.
        entries_.clear();
        log()->warn("Loudness cache {} is damaged and is rebuilt: {}", file_.string(), e.what());
    }
}

std::optional<LoudnessMeasurement> LoudnessCache::find(const FileKey& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find(key.path);
    // An entry for the path with another size or modification time is a miss and is left in place;
    // the next store replaces it.
    if (found == entries_.end() || found->second.size != key.size ||
        found->second.mtime_ns != key.mtime_ns)
        return std::nullopt;
    found->second.used = ++clock_;
    return found->second.measurement;
}

bool LoudnessCache::store(const FileKey& key, const LoudnessMeasurement& measurement) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_[key.path] = Entry{key.size, key.mtime_ns, measurement, ++clock_};
    // store adds at most one entry, so more than one is removed only when load read more than
    // kMaxEntries; the new entry has the highest stamp and is never the one evicted.
    while (entries_.size() > kMaxEntries) {
        const auto oldest = std::min_element(
            entries_.begin(), entries_.end(),
            [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
        entries_.erase(oldest);
    }
    return write_locked_();
}

std::size_t LoudnessCache::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

bool LoudnessCache::write_locked_() {
    // With no file the cache lives in memory only, and writing counts as success.
    if (file_.empty())
        return true;
    nlohmann::json files = nlohmann::json::array();
    for (const auto& [path, entry] : entries_) {
        files.push_back({{"path", path},
                         {"size", entry.size},
                         {"mtime_ns", entry.mtime_ns},
                         {"integrated_lufs", number(entry.measurement.integrated_lufs)},
                         {"range_lu", number(entry.measurement.range_lu)},
                         {"true_peak_dbtp", number(entry.measurement.true_peak_dbtp)}});
    }
    const nlohmann::json document = {{"version", kFormatVersion}, {"files", files}};
    try {
        // Paths are replaced, not escaped, when they are not valid UTF-8.
        write_file_atomically(
            file_, document.dump(1, ' ', false, nlohmann::json::error_handler_t::replace),
            FileAccess::owner_only);
        return true;
    } catch (const std::exception& e) {
        log()->warn("Could not write the loudness cache {}: {}", file_.string(), e.what());
        return false;
    }
}

}  // namespace tarvio
