// PrismLog: where the speech layer's own log lines go. The layer has no
// logger of its own; the host program hands it a function through
// prism_set_log_function (prism/prism.h) and receives each line there, for
// example that a back-end's engine library could not be loaded. Without a
// function the lines are dropped.
//
// Threads: any thread may write; the function is called on the writing
// thread, under a lock that also guards replacing it, so a function that
// was replaced is never called afterwards.
#pragma once

#include <mutex>
#include <string>

#include "prism/prism.h"

namespace tarvio::prism {

class PrismLog {
  public:
    /// Replaces the receiving function (null: drop the lines).
    static void set_function(PrismLogFunction function, void* user_data);
    /// A warning: something the user may miss (a back-end that cannot be had).
    static void warning(const std::string& message);

  private:
    static std::mutex _mutex;
    static PrismLogFunction _function;
    static void* _user_data;
};

}  // namespace tarvio::prism
