/*
 * Runs the published EffectBoard for each render block and keeps the built-in side of the chain:
 * switches, parameter setters and lookups for the nine built-in effects, and the board rebuild.
 * process() reads the board pointer inside a ReaderScope of the releaser, runs it under a
 * DenormalGuard, and turns any exception into a rate-limited log line. Every change of a switch or
 * slot takes _lock and ends in rebuild_board_locked_(), which gathers the switched-on effects in
 * fixed order plus the usable plug-in slots, publishes the new board's raw pointer, and retires
 * the replaced board to the releaser. Parameter setters go straight to the effects and rebuild
 * nothing.
 */
#include "audio/effects/effect_chain.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <new>
#include <utility>

#include "audio/effects/dsp/denormal_guard.h"
#include "audio/realtime/deferred_releaser.h"
#include "audio/realtime/realtime_log.h"
#include "utils/logger.h"

namespace tarvio {
namespace {

// A function-local static, made on the first call; the constructor makes that call so the render
// thread never does.
Logger& effects_log() {
    static Logger logger = get_logger("effects");
    return logger;
}

constexpr std::int64_t kErrorLogIntervalNs = 5'000'000'000;  // one line per 5 s at most

// A zero or negative rate falls back to 44100: checked_rate(0) gives 44100, checked_rate(48000)
// gives 48000.
int checked_rate(int sample_rate) {
    return sample_rate > 0 ? sample_rate : 44100;
}

// The releaser of chains made without one: one background thread for all.
std::shared_ptr<DeferredReleaser> chains_releaser() {
    // Made on the first call and kept until the program ends; every chain built without a releaser
    // holds a copy of this one pointer.
    static const auto releaser = std::make_shared<DeferredReleaser>();
    return releaser;
}

}  // namespace

using dsp::BiquadFilter;

// sample_rate and releaser_ are declared before the effects, so both are set before the effects
// are built from them.
EffectChain::EffectChain(int rate, std::shared_ptr<DeferredReleaser> releaser)
    : sample_rate(checked_rate(rate)),
      releaser_(releaser ? std::move(releaser) : chains_releaser()),
      reverb(sample_rate),
      delay(sample_rate),
      eq_low(sample_rate, BiquadFilter::Kind::low_shelf, 200.0, 0.707),
      eq_mid(sample_rate, BiquadFilter::Kind::peaking, 1000.0, 1.0),
      eq_high(sample_rate, BiquadFilter::Kind::high_shelf, 8000.0, 0.707),
      chorus(sample_rate),
      compressor(sample_rate),
      limiter(sample_rate),
      gain(sample_rate) {
    effects_log();            // create the logger here, never first on the render thread
    RealtimeLog::instance();  // likewise the render thread's log queue
    // flags_ are all false and there are no slots yet, so this first rebuild publishes no board
    // and process() returns at once until something is switched on.
    _rebuild_board();
}

// A board still published when the chain goes is simply dropped: nothing
// renders a chain that is being destroyed.
EffectChain::~EffectChain() = default;

// The relaxed loads are only a cheap early exit. The board that is run is loaded again inside the
// ReaderScope, because only a pointer read within the scope is covered by the releaser's wait
// before freeing a retired board.
void EffectChain::process(float* block, std::size_t frames) noexcept {
    if (!enabled.load(std::memory_order_relaxed) ||
        _board.load(std::memory_order_relaxed) == nullptr || block == nullptr) {
        return;
    }
    DeferredReleaser::ReaderScope scope(*releaser_);
    EffectBoard* board = _board.load(std::memory_order_seq_cst);
    if (board == nullptr)
        return;
    dsp::DenormalGuard denormals;
    // A throwing stage costs only this block; the board stays published and the next call runs it
    // again.
    try {
        board->run(block, frames);
    } catch (const std::exception& e) {
        log_process_error_(e.what());
    } catch (...) {
        log_process_error_("unknown error");
    }
}

// INT64_MIN marks "never logged", so the first error always logs; later ones within 5 s of the
// last logged one are dropped. For example, logged at 10 s, skipped at 13 s, logged at 15.2 s. The
// line goes through the RealtimeLog queue, not the logger directly.
void EffectChain::log_process_error_(const char* what) noexcept {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    std::int64_t last = last_error_log_ns_.load(std::memory_order_relaxed);
    if (last != INT64_MIN && now - last < kErrorLogIntervalNs)
        return;
    last_error_log_ns_.store(now, std::memory_order_relaxed);
    RealtimeLog::instance().error(effects_log().get(), "Error processing effects: {}", what);
}

// The index doubles as a Flag: kEffectNames and the Flag enum list reverb, delay, eq, chorus,
// compressor, limiter, gain in the same order. Returns -1 for an unknown name.
int EffectChain::flag_index_(std::string_view effect_name) {
    for (std::size_t i = 0; i < kEffectNames.size(); ++i)
        if (kEffectNames[i] == effect_name)
            return static_cast<int>(i);
    return -1;
}

// Setting a switch to the value it already has still builds and publishes a new board.
void EffectChain::enable_effect(std::string_view effect_name, bool on) {
    const int index = flag_index_(effect_name);
    if (index < 0)
        return;
    std::lock_guard lock(_lock);
    flags_[index] = on;
    rebuild_board_locked_();
}

bool EffectChain::is_effect_enabled(std::string_view effect_name) const {
    const int index = flag_index_(effect_name);
    if (index < 0)
        return false;
    std::lock_guard lock(_lock);
    return flags_[index];
}

// Pairs go to Effect::set_param in list order, so with a name given twice the later value is
// applied last.
void EffectChain::set_params_(dsp::Effect& effect, std::initializer_list<EffectParam> params) {
    for (const auto& p : params)
        effect.set_param(p.name, p.value);
}

void EffectChain::set_reverb_param(std::initializer_list<EffectParam> params) {
    set_params_(reverb, params);
}
void EffectChain::set_delay_param(std::initializer_list<EffectParam> params) {
    set_params_(delay, params);
}
void EffectChain::set_chorus_param(std::initializer_list<EffectParam> params) {
    set_params_(chorus, params);
}
void EffectChain::set_compressor_param(std::initializer_list<EffectParam> params) {
    set_params_(compressor, params);
}
void EffectChain::set_limiter_param(std::initializer_list<EffectParam> params) {
    set_params_(limiter, params);
}
void EffectChain::set_gain_param(std::initializer_list<EffectParam> params) {
    set_params_(gain, params);
}

// Matched exactly: "Low" or "eq_low" are ignored.
void EffectChain::set_eq_param(std::string_view band, std::initializer_list<EffectParam> params) {
    if (band == "low")
        set_params_(eq_low, params);
    else if (band == "mid")
        set_params_(eq_mid, params);
    else if (band == "high")
        set_params_(eq_high, params);
}

// Reuses the non-const lookup; returning a const pointer keeps callers from changing the effect.
const dsp::Effect* EffectChain::effect_by_name_(std::string_view effect) const {
    return const_cast<EffectChain*>(this)->effect_by_name_(effect);
}

dsp::Effect* EffectChain::effect_by_name_(std::string_view effect) {
    if (effect == "reverb")
        return &reverb;
    if (effect == "delay")
        return &delay;
    if (effect == "eq_low")
        return &eq_low;
    if (effect == "eq_mid")
        return &eq_mid;
    if (effect == "eq_high")
        return &eq_high;
    if (effect == "chorus")
        return &chorus;
    if (effect == "compressor")
        return &compressor;
    if (effect == "limiter")
        return &limiter;
    if (effect == "gain")
        return &gain;
    return nullptr;
}

std::optional<double> EffectChain::get_param(std::string_view effect, std::string_view name) const {
    const dsp::Effect* e = effect_by_name_(effect);
    return e ? e->get_param(name) : std::nullopt;
}

void EffectChain::_rebuild_board() {
    std::lock_guard lock(_lock);
    rebuild_board_locked_();
}

// Caller holds _lock. Stage order is low, mid, high band, compressor, chorus, reverb, delay,
// limiter, gain, then the slots in list order. An effect whose prepare() throws is logged and left
// off this board, yet the build still returns true; only a failed board allocation returns false,
// and then no board is published at all.
bool EffectChain::rebuild_board_locked_() {
    std::vector<AudioProcessor*> stages;
    std::vector<std::shared_ptr<EffectPlugin>> plugins;
    // Nine is the most built-in stages a board can have (three EQ bands and six other effects).
    stages.reserve(9 + vst_slots_.size());

    auto add = [&stages](dsp::Effect& effect) {
        try {
            effect.prepare();  // allocates its lines the first time it is used
            stages.push_back(&effect);
        } catch (const std::exception& e) {
            effects_log()->error("Could not prepare an effect: {}", e.what());
        }
    };
    if (flags_[kEq]) {
        add(eq_low);
        add(eq_mid);
        add(eq_high);
    }
    if (flags_[kCompressor])
        add(compressor);
    if (flags_[kChorus])
        add(chorus);
    if (flags_[kReverb])
        add(reverb);
    if (flags_[kDelay])
        add(delay);
    if (flags_[kLimiter])
        add(limiter);
    if (flags_[kGain])
        add(gain);

    // Slots that are off, empty or hold an instrument are skipped. Only plug-ins go into
    // `plugins`, so the board keeps them alive and checks their output.
    for (const VstSlot& slot : vst_slots_) {
        if (!slot.enabled || !slot.plugin)
            continue;
        if (slot.plugin->is_instrument()) {
            effects_log()->warn("Skipping instrument plugin in effect chain: {}", slot.name);
            continue;
        }
        stages.push_back(slot.plugin.get());
        plugins.push_back(slot.plugin);
    }

    std::shared_ptr<EffectBoard> board;
    bool built = true;
    // With no stages no board is made: null is published, and process() returns before entering a
    // ReaderScope.
    if (!stages.empty()) {
        try {
            board = std::make_shared<EffectBoard>(std::move(stages), std::move(plugins));
        } catch (const std::bad_alloc&) {
            effects_log()->error("Could not prepare the effects: out of memory");
            built = false;
        }
    }
    // Publish first, then retire: a block that starts after the swap runs
    // the new board, and the releaser waits for any block still running
    // the old one.
    _board.store(board.get(), std::memory_order_seq_cst);
    // The old board is handed on, not freed here, because a render block may still be inside its
    // run().
    std::shared_ptr<EffectBoard> old = std::exchange(board_owner_, std::move(board));
    if (old)
        releaser_->retire(std::move(old));
    return built;
}

std::size_t EffectChain::board_size() const {
    std::lock_guard lock(_lock);
    return board_owner_ ? board_owner_->size() : 0;
}

// Unlike add_vst_slot_(), a failed rebuild here leaves the slot in the list.
void EffectChain::_add_slot(VstSlot slot) {
    std::lock_guard lock(_lock);
    vst_slots_.push_back(std::move(slot));
    rebuild_board_locked_();
}

std::size_t EffectChain::vst_count() const {
    std::lock_guard lock(_lock);
    return vst_slots_.size();
}

std::vector<VstSlot> EffectChain::vst_slots() const {
    std::lock_guard lock(_lock);
    return vst_slots_;
}

}  // namespace tarvio
