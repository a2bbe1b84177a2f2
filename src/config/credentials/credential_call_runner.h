// CredentialCallRunner: runs one call into a credential store on a thread of
// its own and waits for it at most a time limit, so that a store waiting on
// an unlock prompt nobody answers never holds the caller. At the limit the
// runner asks the call to stop (its cancel function, when it has one) and
// waits a short grace for it to come back. A call that does not come back
// (or has no cancel function) is left to finish on its own; until it does,
// every further call answers "unavailable" at once instead of queueing
// behind it.
//
// Threads: run() from one thread at a time (the settings store's); the call
// itself runs on a worker thread started per call and joined before run()
// returns, except for an abandoned call, whose thread is detached and owns
// the state it shares with the runner.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "config/credentials/credential_store.h"

namespace tarvio {

class CredentialCallRunner {
  public:
    using Call = std::function<CredentialResult()>;
    using Cancel = std::function<void()>;

    /// `store_name` names the store in error texts ("Secret Service").
    CredentialCallRunner(std::string store_name, std::chrono::milliseconds limit,
                         std::chrono::milliseconds cancel_grace = {});

    /// The call's result, or an error when it did not answer within the
    /// limit (after `cancel`, if given, was called) or an earlier call is
    /// still running.
    CredentialResult run(Call call, const Cancel& cancel);

    std::chrono::milliseconds limit() const { return limit_; }

  private:
    struct Pending;

    std::string store_name_;
    std::chrono::milliseconds limit_;
    std::chrono::milliseconds cancel_grace_;
    /// The last call's shared state while that call was abandoned.
    std::shared_ptr<Pending> abandoned_;
};

}  // namespace tarvio
