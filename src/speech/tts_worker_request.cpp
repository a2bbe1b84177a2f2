/*
 * Turns a TtsWorkerRequest into the one-line JSON the speech worker receives, and reads it back.
 * to_json joins the pieces by hand so that member order and spacing stay fixed, and uses the JSON
 * library only to quote strings. from_json parses without exceptions, demands "text", and lets
 * read_member check each member's type before copying it, leaving the reason in `error` on
 * failure.
 */
#include "speech/tts_worker_request.h"

#include <nlohmann/json.hpp>

namespace tarvio {
namespace {

using nlohmann::json;

std::string quoted(const std::string& text) {
    // Indent -1 gives compact output, ensure_ascii false keeps non-ASCII text as UTF-8, and the
    // replace handler turns invalid UTF-8 bytes into U+FFFD instead of throwing.
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Reads an optional member of the given kind; false (with error) when it has another type.
template <typename T>
bool read_member(const json& object, const char* name, T& value, std::string& error) {
    auto found = object.find(name);
    if (found == object.end())
        return true;
    // Only strings and integers are accepted: a rate of 50.5 fails as the wrong type instead of
    // being truncated.
    const bool fits =
        std::is_same_v<T, std::string> ? found->is_string() : found->is_number_integer();
    if (!fits) {
        error = std::string("member \"") + name + "\" has the wrong type";
        return false;
    }
    value = found->get<T>();
    return true;
}

}  // namespace

std::string TtsWorkerRequest::to_json() const {
    return "{\"text\": " + quoted(text) + ", \"engine_name\": " + quoted(settings.engine_name) +
           ", \"voice_name\": " + quoted(settings.voice_name) +
           ", \"rate\": " + std::to_string(settings.rate) +
           ", \"volume\": " + std::to_string(settings.volume) + "}";
}

std::optional<TtsWorkerRequest> TtsWorkerRequest::from_json(const std::string& text,
                                                            std::string& error) {
    json object = json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        error = "the configuration is not a JSON object";
        return std::nullopt;
    }
    // read_member treats a missing member as success, so the one required member is checked here
    // first.
    if (!object.contains("text")) {
        error = "member \"text\" is missing";
        return std::nullopt;
    }
    TtsWorkerRequest request;
    if (!read_member(object, "text", request.text, error) ||
        !read_member(object, "engine_name", request.settings.engine_name, error) ||
        !read_member(object, "voice_name", request.settings.voice_name, error) ||
        !read_member(object, "rate", request.settings.rate, error) ||
        !read_member(object, "volume", request.settings.volume, error)) {
        return std::nullopt;
    }
    return request;
}

}  // namespace tarvio
