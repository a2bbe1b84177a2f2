// Effect: base of the built-in effects. Holds the effect's named parameters
// (stored as given, never clamped: the chain writes them to project files)
// and lets each effect derive the values it actually runs with, made safe
// for any number it is handed.
//
// Threads: set_param(), get_param() and prepare() on the user-interface
// thread, process() on the render thread; the owning chain's lock keeps
// them apart.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "audio/effects/audio_processor.h"

namespace tarvio::dsp {

class Effect : public AudioProcessor {
  public:
    explicit Effect(int sample_rate) : sample_rate_(sample_rate) {}

    /// Sets a parameter by name; false, with nothing changed, for a name the
    /// effect does not have or a value that is not a finite number. Any
    /// finite number is stored as given. The new value applies from the next block.
    bool set_param(std::string_view name, double value);
    /// The stored value of a parameter, or nothing for an unknown name.
    std::optional<double> get_param(std::string_view name) const;
    /// The value a parameter has when the effect is created.
    std::optional<double> default_param(std::string_view name) const;

    /// Allocates the effect's buffers (sized for the largest settings at the
    /// sample rate) when not done yet. May allocate; never on the render thread.
    void prepare();
    bool prepared() const { return prepared_; }

    int sample_rate() const { return sample_rate_; }

  protected:
    struct Param {
        Param(std::string_view param_name, double initial)
            : name(param_name), value(initial), default_value(initial) {}
        std::string_view name;
        double value;
        double default_value;
    };

    /// The effect's parameter table, in a fixed order.
    virtual std::span<Param> params_() = 0;
    /// Recomputes the running values after a parameter changed.
    virtual void update_() = 0;
    /// Allocates buffers; called once by prepare().
    virtual void allocate_() {}

    /// `value` when it is a finite number, else `fallback`.
    static double finite_or(double value, double fallback);
    /// `value` limited to [low, high]; a value that is not a number gives `fallback`.
    static double limit(double value, double low, double high, double fallback);

    const int sample_rate_;

  private:
    bool prepared_ = false;
};

}  // namespace tarvio::dsp
