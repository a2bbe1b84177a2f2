/*
 * Tracks one login move at a time in a State shared by the object and its detached worker thread.
 * start records the login and sets running. The worker calls store_and_verify, then writes moved
 * and clears running under the mutex. moved and wait read that state. The object holds the store
 * weakly, and only the worker holds it strongly, which keeps it alive for the move.
 */
#include "config/credentials/credential_migration.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "config/credentials/fallback_credential_store.h"
#include "utils/logger.h"

namespace tarvio {

namespace {

Logger& log() {
    static Logger logger = get_logger("config_manager");
    return logger;
}

// Zeroes the characters before clearing, so the secret does not stay in the buffer.
void wipe(std::string& text) {
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

}  // namespace

struct CredentialMigration::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool running = false;
    // Kept after the move so that moved can compare the exact text.
    std::string login;  // the login being moved, or moved
    bool moved = false;
};

CredentialMigration::CredentialMigration(std::weak_ptr<FallbackCredentialStore> store)
    : store_(std::move(store)), state_(std::make_shared<State>()) {}

CredentialMigration::~CredentialMigration() = default;

void CredentialMigration::start(const std::string& entry, const std::string& login) {
    auto store = store_.lock();
    // A dead store or an empty login starts nothing, so moved stays false and the login stays in
    // the file.
    if (!store || login.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // The same login in progress or already moved is not started again. A different login that
        // arrives while one runs is dropped, not queued.
        if (state_->login == login && (state_->running || state_->moved))
            return;
        if (state_->running)
            return;  // another login is on its way; this one waits for a later start
        wipe(state_->login);
        state_->login = login;
        state_->moved = false;
        state_->running = true;
    }
    // The state and store pointers are copied into the thread, so both outlive this object.
    std::thread([state = state_, store, entry, login = std::string(login)]() mutable {
        const bool moved = store->store_and_verify(entry, login);
        if (moved)
            log()->info("Moved the streaming login into the credential store ({})", store->name());
        wipe(login);
        std::lock_guard<std::mutex> lock(state->mutex);
        state->moved = moved;
        state->running = false;
        state->changed.notify_all();
    }).detach();
}

bool CredentialMigration::moved(const std::string& login) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->moved && state_->login == login;
}

bool CredentialMigration::wait(std::chrono::milliseconds wait) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    // Returns true at once when nothing runs, including before any start.
    return state_->changed.wait_for(lock, wait, [&] { return !state_->running; });
}

}  // namespace tarvio
