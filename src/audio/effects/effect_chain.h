// audio/effects: effect chains, the built-in effects (dsp/) and plug-in slots.
//
// EffectChain: the insert-effect rack of one signal path (one per deck, one
// for the master). Seven built-in effects in a fixed order (equaliser,
// compressor, chorus, reverb, delay, limiter, gain), each with its own
// switch, then the user's plug-in slots. The mixer hands every block
// through process(); the effects dialog switches effects and moves their
// parameters while audio runs; project files keep the chain as the flat
// record of to_dict()/from_dict().
//
// Threads: process() runs on the render thread; everything else on the
// user-interface thread. `enabled` is atomic and may be written directly.
// The render thread takes no lock: every change of the switches or slots
// builds a new EffectBoard on the calling thread (plug-ins are loaded before
// that, outside any lock) and publishes it with one atomic pointer swap;
// the replaced board goes to the deferred releaser, which frees it once no
// block can still be running it. process() reads the board inside a
// ReaderScope of that releaser. Parameter values are atomics inside the
// effects, applied by the render thread at the start of the next block.
// `_lock` serialises the user-interface side only (switches, slot list,
// which board is current); no render block ever waits for it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/effects/dsp/biquad_filter.h"
#include "audio/effects/dsp/chorus.h"
#include "audio/effects/dsp/compressor.h"
#include "audio/effects/dsp/delay.h"
#include "audio/effects/dsp/gain.h"
#include "audio/effects/dsp/limiter.h"
#include "audio/effects/dsp/reverb.h"
#include "audio/effects/effect_board.h"
#include "audio/effects/plugin_slot_loader.h"
#include "audio/effects/vst_slot.h"
#include "utils/record.h"

namespace tarvio {

/// One (parameter name, value) pair for the chain's setters.
struct EffectParam {
    std::string_view name;
    double value;
};

/// Reads a switch from a record value: a boolean as is; a text is true
/// exactly when, lower-cased, it is "true", "1" or "yes"; a number is true
/// when it is not zero; an absent value is false.
bool _parse_bool(const Value& value);

class DeferredReleaser;

class EffectChain {
  public:
    /// Names accepted by enable_effect(), in record order.
    static constexpr std::array<std::string_view, 7> kEffectNames = {
        "reverb", "delay", "eq", "chorus", "compressor", "limiter", "gain"};

    /// `releaser` retires replaced boards; without one, the chains share a
    /// releaser of their own.
    explicit EffectChain(int sample_rate = 44100,
                         std::shared_ptr<DeferredReleaser> releaser = nullptr);
    ~EffectChain();
    EffectChain(const EffectChain&) = delete;
    EffectChain& operator=(const EffectChain&) = delete;

    /// The built-in effects are part of the program, so always available.
    static bool effects_available() { return true; }

    /// Processes one interleaved stereo block (frames x 2 floats) in place.
    /// A disabled or empty chain leaves the block untouched at the cost of a
    /// test. A failing stage is logged (rate-limited) and costs only that
    /// block. Render thread; never throws.
    void process(float* block, std::size_t frames) noexcept;
    /// Whether process() would touch a block: the chain is switched on and
    /// has a board. Render thread; two atomic loads.
    bool would_process() const noexcept {
        return enabled.load(std::memory_order_relaxed) &&
               _board.load(std::memory_order_relaxed) != nullptr;
    }

    /// Switches one built-in effect ("eq" switches all three bands) and
    /// rebuilds the board. Unknown names are ignored.
    void enable_effect(std::string_view effect_name, bool enabled);
    /// The switch of one built-in effect (false for an unknown name).
    bool is_effect_enabled(std::string_view effect_name) const;

    /// Set parameters of one effect by name. Unknown names and values that
    /// are not finite numbers are ignored, nothing is clamped, the board is not rebuilt; the values
    /// apply from the next block.
    void set_reverb_param(std::initializer_list<EffectParam> params);
    void set_delay_param(std::initializer_list<EffectParam> params);
    void set_chorus_param(std::initializer_list<EffectParam> params);
    void set_compressor_param(std::initializer_list<EffectParam> params);
    void set_limiter_param(std::initializer_list<EffectParam> params);
    void set_gain_param(std::initializer_list<EffectParam> params);
    /// `band` is "low", "mid" or "high"; other bands are ignored.
    void set_eq_param(std::string_view band, std::initializer_list<EffectParam> params);

    /// A parameter's stored value. `effect` is one of "reverb", "delay",
    /// "eq_low", "eq_mid", "eq_high", "chorus", "compressor", "limiter",
    /// "gain"; nothing for an unknown effect or parameter.
    std::optional<double> get_param(std::string_view effect, std::string_view name) const;

    /// The chain as a flat record: the eight switches, every parameter, then
    /// the plug-in slots, always in the same key order.
    Record to_dict() const;
    /// Restores a record of to_dict() (values typed or as text). Missing
    /// keys take their defaults, so an empty record resets the chain and
    /// removes every plug-in. A parameter or `vst_count` that is not a
    /// number throws std::invalid_argument; what was applied before stays.
    /// At most kMaxRecordSlots slots are read, with one warning when the
    /// record counts more.
    void from_dict(const Record& data);

    /// Most plug-in slots read from one record. Each plug-in runs on every
    /// block of the render thread, and no machine keeps up with this many
    /// in one chain, while a count of billions would only keep the reader
    /// busy for minutes; so it stays far above any real chain.
    static constexpr std::int64_t kMaxRecordSlots = 64;

    // Plug-in slots (VST3; Audio Unit components only on macOS). Indices
    // count from 0; an index outside the list changes nothing.

    /// Loads a plug-in from a file or bundle (`plugin_name` picks one of a
    /// file's plug-ins) and appends it as an enabled slot; nothing on
    /// success, else the text to show. The load runs outside the lock and
    /// the plug-in joins the running board only once it is ready, so audio
    /// never waits for it.
    std::optional<std::string> add_vst(
        const std::string& path, const std::optional<std::string>& plugin_name = std::nullopt);
    /// Removes a slot; its instance goes once no board runs it.
    void remove_vst(std::size_t index);
    /// Swaps a slot with the one before (-1) or after (+1) it.
    void move_vst(std::size_t index, int direction);
    /// Switches a slot on or off. Switching on gives a plug-in that was
    /// stopped for a fault another chance.
    void enable_vst(std::size_t index, bool enabled);
    /// Sets one parameter of a slot's plug-in by its identifier-safe name:
    /// a number in its own units, a boolean, or one of its valid values. A
    /// refusal is logged and changes nothing.
    void set_vst_param(std::size_t index, const std::string& param_name, const Value& value);
    /// A copy of a slot's parameters (name, descriptor) in the plug-in's
    /// order; empty for an invalid index or on failure (logged).
    std::vector<std::pair<std::string, ParameterDescriptor>> get_vst_parameters(
        std::size_t index) const;
    /// Switches off every slot whose plug-in the render thread stopped for
    /// a fault since the last call, with a warning in the log; returns one
    /// text per slot for the window to show. User-interface thread (poll it
    /// from a timer).
    std::vector<std::string> collect_plugin_faults();
    /// Number of plug-in slots.
    std::size_t vst_count() const;
    /// Copy of the slot list (the instances are shared).
    std::vector<VstSlot> vst_slots() const;

    // Path rules of plug-ins (no chain needed; no lock taken).

    /// "~" expanded, made absolute.
    static std::string _normalize_plugin_path(const std::string& path);
    /// `plugin_name` if not empty, else the plug-in's own name if not
    /// empty, else the path's last component without its extension.
    static std::string _plugin_display_name(const std::string& path, const EffectPlugin* plugin,
                                            const std::optional<std::string>& plugin_name);
    /// Architecture directories searched first inside a VST3 bundle.
    static std::vector<std::string> _vst3_arch_dir_preferences();
    /// Module files inside a VST3 bundle, best first.
    static std::vector<std::string> _find_vst3_bundle_binaries(const std::string& bundle_path);
    /// The first module file of a VST3 bundle, else the normalised path.
    static std::string _resolve_plugin_load_path(const std::string& path);
    /// Whether a loaded plug-in says it is an instrument (false when it
    /// cannot tell; logged at debug level).
    static bool _plugin_is_instrument(const EffectPlugin* plugin);
    /// An existing .vst3/.component file or bundle (any case).
    static bool is_supported_plugin_path(const std::string& path);
    /// Plug-in names inside a VST3 file or bundle; empty when there are none
    /// to be had.
    static std::vector<std::string> get_plugin_names(const std::string& path);

    /// Appends a slot holding a loaded instance and rebuilds the board
    /// (the last step of add_vst).
    void _add_slot(VstSlot slot);
    /// Builds a new board from the switches and slots and publishes it.
    /// Takes the lock.
    void _rebuild_board();
    /// Number of stages the board runs.
    std::size_t board_size() const;

    /// Rate handed to the effects (the engine's rate).
    const int sample_rate;
    /// The chain's own switch: when false, blocks pass untouched.
    std::atomic<bool> enabled{false};

  private:
    enum Flag { kReverb, kDelay, kEq, kChorus, kCompressor, kLimiter, kGain, kFlagCount };

    /// False when the new board could not be made (the chain then runs none).
    bool rebuild_board_locked_();
    /// add_vst's load: path checks and the host, outside the lock.
    PluginSlotLoader::Result load_vst_(const std::string& path,
                                       const std::optional<std::string>& plugin_name) const;
    /// add_vst's last step: appends a loaded slot and publishes the board.
    std::optional<std::string> add_vst_slot_(VstSlot slot);
    void set_params_(dsp::Effect& effect, std::initializer_list<EffectParam> params);
    dsp::Effect* effect_by_name_(std::string_view effect);
    const dsp::Effect* effect_by_name_(std::string_view effect) const;
    static int flag_index_(std::string_view effect_name);
    void log_process_error_(const char* what) noexcept;

    const std::shared_ptr<DeferredReleaser> releaser_;

    // User-interface thread, guarded by _lock.
    mutable std::mutex _lock;
    std::array<bool, kFlagCount> flags_{};
    std::vector<VstSlot> vst_slots_;
    std::shared_ptr<EffectBoard> board_owner_;  // the published board, or none

    /// What process() runs: board_owner_ when it has stages, else null.
    std::atomic<EffectBoard*> _board{nullptr};

    // The effects. Their parameters are atomics (any thread); their running
    // state belongs to the render thread once they are on a board.
    dsp::Reverb reverb;
    dsp::Delay delay;
    dsp::BiquadFilter eq_low;
    dsp::BiquadFilter eq_mid;
    dsp::BiquadFilter eq_high;
    dsp::Chorus chorus;
    dsp::Compressor compressor;
    dsp::Limiter limiter;
    dsp::Gain gain;

    std::atomic<std::int64_t> last_error_log_ns_{INT64_MIN};  // render thread
};

}  // namespace tarvio
