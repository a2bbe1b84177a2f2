// FakePlugin: a plug-in instance for the chain's slot handling: scales the
// audio by a factor, remembers the loudest sample it saw, may claim to be
// an instrument, may fail, and serves a fixed parameter table.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/effects/effect_plugin.h"

namespace tarvio::test {

class FakePlugin : public EffectPlugin {
  public:
    explicit FakePlugin(std::string name = "Fake", bool instrument = false)
        : name_(std::move(name)), instrument_(instrument) {}

    void process(float* left, float* right, std::size_t frames) override {
        if (throw_in_process)
            throw std::runtime_error("plug-in crashed");
        for (std::size_t i = 0; i < frames; ++i) {
            peak_seen = std::max({peak_seen, std::fabs(left[i]), std::fabs(right[i])});
            left[i] *= factor;
            right[i] *= factor;
        }
    }
    std::string name() const override { return name_; }
    bool is_instrument() const override { return instrument_; }
    std::vector<std::string> parameter_names() const override {
        if (fail_listing)
            throw std::runtime_error("no parameter list");
        std::vector<std::string> names;
        for (const auto& [k, v] : params)
            names.push_back(k);
        return names;
    }
    Value get_parameter(const std::string& name) const override {
        if (name == unreadable)
            throw std::runtime_error("unreadable");
        return params.at(name);
    }
    void set_parameter(const std::string& name, const Value& value) override {
        params.at(name) = value;
    }

    float factor = 1.0f;
    float peak_seen = 0.0f;
    bool throw_in_process = false;
    bool fail_listing = false;
    std::string unreadable;
    std::map<std::string, Value> params;

  private:
    std::string name_;
    bool instrument_;
};

}  // namespace tarvio::test
