/*
 * Runs each credential call on a new thread and waits at most limit_. The shared Pending block
 * carries the result back and keeps the state alive for a call abandoned after run returns. A call
 * that neither answers in time nor comes back within the cancel grace is detached and kept in
 * abandoned_, and every later run fails at once until that call sets done.
 */
#include "config/credentials/credential_call_runner.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

namespace tarvio {

// Shared by run and the worker thread, and co-owned by it. done and result are touched only under
// the mutex.
struct CredentialCallRunner::Pending {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    CredentialResult result;
};

CredentialCallRunner::CredentialCallRunner(std::string store_name, std::chrono::milliseconds limit,
                                           std::chrono::milliseconds cancel_grace)
    : store_name_(std::move(store_name)), limit_(limit), cancel_grace_(cancel_grace) {}

CredentialResult CredentialCallRunner::run(Call call, const Cancel& cancel) {
    if (abandoned_) {
        std::lock_guard lock(abandoned_->mutex);
        if (!abandoned_->done)
            return CredentialResult::failure(
                fmt::format("the {} has not answered an earlier request yet", store_name_));
    }
    abandoned_.reset();

    auto pending = std::make_shared<Pending>();
    std::thread worker([pending, call = std::move(call)]() mutable {
        CredentialResult result = call();
        call = nullptr;  // drops what the call captured (a secret) on this thread
        std::lock_guard lock(pending->mutex);
        pending->result = std::move(result);
        pending->done = true;
        pending->answered.notify_all();
    });

    std::unique_lock lock(pending->mutex);
    const auto is_done = [&] { return pending->done; };
    if (pending->answered.wait_for(lock, limit_, is_done)) {
        lock.unlock();
        worker.join();
        return std::move(pending->result);
    }
    bool came_back = false;
    // cancel runs without the lock so that the worker stays free to take it and record its answer.
    if (cancel) {
        lock.unlock();
        cancel();
        lock.lock();
        came_back = pending->answered.wait_for(lock, cancel_grace_, is_done);
    }
    lock.unlock();
    if (came_back) {
        worker.join();
        // Answered right at the limit rather than cut off by the cancel.
        if (pending->result.status != CredentialResult::Status::error)
            return std::move(pending->result);
    } else {
        worker.detach();
        abandoned_ = std::move(pending);
    }
    // {:g} drops needless zeros: a 5000 ms limit reads 5 seconds, and 2500 ms reads 2.5.
    const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(limit_).count();
    return CredentialResult::failure(fmt::format(
        "the {} did not answer within {:g} seconds; it may be locked and waiting for an unlock "
        "prompt",
        store_name_, seconds));
}

}  // namespace tarvio
