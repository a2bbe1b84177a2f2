// ParameterNames: the identifier-safe names a host gives plug-in
// parameters (lower-case letters, digits and underscores), unique within
// one plug-in. Project files store parameter values under these names, so
// the rule must not change between versions.
//
// Threads: any thread; no shared state.
#pragma once

#include <string>
#include <vector>

namespace tarvio {

class ParameterNames {
  public:
    /// "Gain (dB)" gives "gain_db", "3 Band" gives "_3_band"; a title with
    /// no letter or digit gives `fallback`.
    static std::string identifier_of(const std::string& title, const std::string& fallback);

    /// One name per title, in order; a name already taken gets "_2", "_3", ...
    static std::vector<std::string> unique(const std::vector<std::string>& titles,
                                           const std::vector<std::string>& fallbacks);
};

}  // namespace tarvio
