// Effect: base of the built-in effects. Holds the effect's named parameters
// (stored as given, never clamped: the chain writes them to project files)
// and lets each effect derive the values it actually runs with, made safe
// for any number it is handed.
//
// Threads: set_param(), get_param() and prepare() on the user-interface
// thread, process() on the render thread. Parameter values are atomics and
// a change counter tells the render thread that one moved: process()
// recomputes the running values at the start of the next block, so a
// setter never waits for a block and a block never waits for a setter.
// prepare() runs before the effect is first put on a board, never while a
// block may run it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "audio/effects/audio_processor.h"

namespace tarvio::dsp {

class Effect : public AudioProcessor {
  public:
    explicit Effect(int sample_rate) : sample_rate_(sample_rate) {}

    /// Applies parameter changes made since the last block, then runs the
    /// effect over the block. Render thread.
    void process(float* left, float* right, std::size_t frames) noexcept final;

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
        std::atomic<double> value;  // written by the setters, read by update_()
        double default_value;
    };

    /// The effect's parameter table, in a fixed order.
    virtual std::span<Param> params_() = 0;
    /// Recomputes the running values from the parameters: in the
    /// constructor, then on the render thread at the start of a block after
    /// a change. Must not allocate.
    virtual void update_() = 0;
    /// Runs the effect over one block with the running values. Render thread.
    virtual void render_(float* left, float* right, std::size_t frames) noexcept = 0;
    /// Allocates buffers; called once by prepare().
    virtual void allocate_() {}

    /// A parameter's current value, for update_().
    static double value_of(const Param& param) {
        return param.value.load(std::memory_order_relaxed);
    }
    /// `value` limited to [low, high]; a value that is not a number gives `fallback`.
    static double limit(double value, double low, double high, double fallback);

    const int sample_rate_;

  private:
    bool prepared_ = false;                  // user-interface thread
    std::atomic<std::uint64_t> changes_{0};  // bumped by every accepted set_param
    std::uint64_t applied_changes_ = 0;      // render thread: changes_ as last applied
};

}  // namespace tarvio::dsp
