/*
 * Implements the scripted back-end and the script it shares: each back-end call appends an entry
 * to the FakeScript journal and returns whatever result the script holds, so a test both steers
 * the fake and reads back what reached it. record wakes the condition variable that wait_for
 * sleeps on, so a test can block until an entry arrives from another thread. Back-ends hold the
 * script by shared_ptr, so the journal, including the destructor's "freed", can still be read
 * after a back-end is gone. fake_entry turns this into a registry entry whose factory builds a new
 * back-end per call, all on one script.
 */
#include "fake_speech_backend.h"

#include <algorithm>
#include <cstdio>

namespace tarvio::test {

void FakeScript::record(const std::string& entry) {
    {
        std::lock_guard lock(_mutex);
        _journal.push_back(entry);
    }
    // Notifies after the lock is released, so woken waiters do not block straight away on a mutex
    // that is still held.
    _changed.notify_all();
}

std::vector<std::string> FakeScript::journal() const {
    std::lock_guard lock(_mutex);
    // Returns a copy, so the caller reads it without holding the lock.
    return _journal;
}

bool FakeScript::wait_for(const std::string& entry, std::chrono::milliseconds limit) const {
    std::unique_lock lock(_mutex);
    // The predicate form checks right away, so an entry recorded before the call returns true at
    // once; it also rechecks after spurious wakeups and gives false only on timeout.
    return _changed.wait_for(lock, limit, [&] {
        return std::find(_journal.begin(), _journal.end(), entry) != _journal.end();
    });
}

std::size_t FakeScript::count(const std::string& prefix) const {
    std::lock_guard lock(_mutex);
    // rfind with position 0 only matches at the start, so this is a starts-with count;
    // count("freed") does not match "free@2000ms".
    return std::count_if(_journal.begin(), _journal.end(),
                         [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
}

FakeSpeechBackend::FakeSpeechBackend(std::shared_ptr<FakeScript> script)
    : _script(std::move(script)) {
    _script->record("create");
}

FakeSpeechBackend::~FakeSpeechBackend() {
    // With a clock set, the time of the free is recorded in milliseconds before "freed"; without
    // one, only "freed" is recorded.
    if (_script->clock) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(_script->clock->now()).count();
        _script->record("free@" + std::to_string(ms) + "ms");
    }
    _script->record("freed");
}

PrismError FakeSpeechBackend::initialize() {
    _script->record("initialize");
    return _script->initialize_result;
}

PrismError FakeSpeechBackend::speak(const std::string& text, bool interrupt) {
    // The flag matters only in UntilStopped mode, where is_speaking reports it.
    _speaking = true;
    _script->record("speak:" + text + ":" + (interrupt ? "1" : "0"));
    return PRISM_OK;
}

PrismError FakeSpeechBackend::output(const std::string& text, bool interrupt) {
    _speaking = true;
    _script->record("output:" + text + ":" + (interrupt ? "1" : "0"));
    return PRISM_OK;
}

PrismError FakeSpeechBackend::is_speaking(bool& speaking) {
    switch (_script->speaking) {
        case FakeScript::Speaking::Never:
            speaking = false;
            break;
        case FakeScript::Speaking::Always:
            speaking = true;
            break;
        case FakeScript::Speaking::UntilStopped:
            speaking = _speaking;
            break;
    }
    return PRISM_OK;
}

PrismError FakeSpeechBackend::stop() {
    _speaking = false;
    _script->record("stop");
    return PRISM_OK;
}

PrismError FakeSpeechBackend::set_rate(float rate) {
    char text[32];
    // %.2f writes two decimals, so 0.5 becomes "set_rate:0.50".
    std::snprintf(text, sizeof text, "set_rate:%.2f", rate);
    _script->record(text);
    // The call is journalled even when the script makes it fail.
    return _script->set_rate_result;
}

PrismError FakeSpeechBackend::set_volume(float volume) {
    char text[32];
    std::snprintf(text, sizeof text, "set_volume:%.2f", volume);
    _script->record(text);
    return PRISM_OK;
}

PrismError FakeSpeechBackend::list_voices(std::vector<std::string>& names) {
    // Voice listing is not journalled; it just hands back the script's names.
    names = _script->voices;
    return PRISM_OK;
}

PrismError FakeSpeechBackend::set_voice(const std::string& name) {
    _script->record("set_voice:" + name);
    return PRISM_OK;
}

PrismBackendList::Entry fake_entry(const std::string& name, std::shared_ptr<FakeScript> script) {
    // The lambda holds its own copy of the shared_ptr, so the script lives as long as the registry
    // entry.
    return {name, [script] { return std::make_unique<FakeSpeechBackend>(script); }};
}

}  // namespace tarvio::test
