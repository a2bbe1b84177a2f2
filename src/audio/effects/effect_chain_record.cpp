// EffectChain: the chain's flat record (to_dict, from_dict) and the switch
// reader shared with it.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <variant>

#include <nlohmann/json.hpp>

#include "audio/effects/effect_chain.h"
#include "config/record_values.h"
#include "config/value_text.h"
#include "utils/logger.h"

namespace tarvio {
namespace {

// Returns one "effects" logger, created on first use and shared by every function here.
Logger& effects_log() {
    static Logger logger = get_logger("effects");
    return logger;
}

// Switch keys, in record order (the first is the chain's own switch).
constexpr std::string_view kFlagKeys[] = {"enabled",         "reverb_enabled", "delay_enabled",
                                          "eq_enabled",      "chorus_enabled", "compressor_enabled",
                                          "limiter_enabled", "gain_enabled"};

// Parameter keys, in record order: key, effect, parameter.
struct ParamKey {
    // The record key, the built-in effect that effect_by_name_ looks up, and the parameter inside
    // it; for example eq_low_gain_db reaches gain_db of eq_low.
    std::string_view key;
    std::string_view effect;
    std::string_view param;
};
// Both to_dict and from_dict walk this table, so an entry added here is saved and restored; the
// three EQ bands share the parameter name gain_db and differ only by effect.
constexpr ParamKey kParamKeys[] = {
    {"reverb_room_size", "reverb", "room_size"},
    {"reverb_damping", "reverb", "damping"},
    {"reverb_wet_level", "reverb", "wet_level"},
    {"reverb_dry_level", "reverb", "dry_level"},
    {"reverb_width", "reverb", "width"},
    {"delay_seconds", "delay", "delay_seconds"},
    {"delay_feedback", "delay", "feedback"},
    {"delay_mix", "delay", "mix"},
    {"eq_low_gain_db", "eq_low", "gain_db"},
    {"eq_mid_gain_db", "eq_mid", "gain_db"},
    {"eq_high_gain_db", "eq_high", "gain_db"},
    {"chorus_rate_hz", "chorus", "rate_hz"},
    {"chorus_depth", "chorus", "depth"},
    {"chorus_centre_delay_ms", "chorus", "centre_delay_ms"},
    {"chorus_feedback", "chorus", "feedback"},
    {"chorus_mix", "chorus", "mix"},
    {"compressor_threshold_db", "compressor", "threshold_db"},
    {"compressor_ratio", "compressor", "ratio"},
    {"compressor_attack_ms", "compressor", "attack_ms"},
    {"compressor_release_ms", "compressor", "release_ms"},
    {"limiter_threshold_db", "limiter", "threshold_db"},
    {"limiter_release_ms", "limiter", "release_ms"},
    {"gain_gain_db", "gain", "gain_db"},
};

// A plug-in parameter value for the saved JSON object.
std::optional<nlohmann::ordered_json> param_to_json(const Value& value) {
    // Booleans and doubles are kept as they are.
    if (const auto* b = std::get_if<bool>(&value))
        return nlohmann::ordered_json(*b);
    // Integers are saved as doubles.
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return nlohmann::ordered_json(static_cast<double>(*i));
    if (const auto* d = std::get_if<double>(&value))
        return nlohmann::ordered_json(*d);
    // Text that parse_real reads as a number is saved as that number ("0.5" becomes 0.5), and
    // other text stays text ("bright" stays "bright").
    if (const auto* s = std::get_if<std::string>(&value)) {
        if (auto number = parse_real(*s))
            return nlohmann::ordered_json(*number);
        return nlohmann::ordered_json(*s);
    }
    // Any other alternative gives nothing, and to_dict leaves that parameter out.
    return std::nullopt;
}

// Restore direction: JSON integers become int64, other numbers become doubles, and null, arrays or
// objects reach the plug-in as their JSON text.
Value json_to_value(const nlohmann::ordered_json& j) {
    if (j.is_boolean())
        return j.get<bool>();
    if (j.is_number_integer())
        return j.get<std::int64_t>();
    if (j.is_number())
        return j.get<double>();
    if (j.is_string())
        return j.get<std::string>();
    return j.dump();
}

}  // namespace

// Reads a switch from any Value. Text is compared case-insensitively, so "YES" and "True" are true
// while "on" or "" are false; numbers are true when non-zero; any other alternative is false.
bool _parse_bool(const Value& value) {
    if (const auto* b = std::get_if<bool>(&value))
        return *b;
    if (const auto* s = std::get_if<std::string>(&value)) {
        std::string lower = *s;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return lower == "true" || lower == "1" || lower == "yes";
    }
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return *i != 0;
    if (const auto* d = std::get_if<double>(&value))
        return *d != 0.0;
    return false;
}

// Holds the chain's lock for the whole build, so the switches, built-in parameters and slot list
// are read as one state; the record is flat, so each plug-in's parameters are stored as a single
// JSON text under vst_<i>_params.
Record EffectChain::to_dict() const {
    std::lock_guard lock(_lock);
    Record record;
    record.set("enabled", Value{enabled.load()});
    // flags_[f] pairs with kFlagKeys[f + 1] because entry 0 is the chain's own switch, written
    // from the atomic above.
    for (int f = 0; f < kFlagCount; ++f)
        record.set(std::string(kFlagKeys[f + 1]), Value{flags_[f]});
    for (const auto& p : kParamKeys) {
        const dsp::Effect* effect = effect_by_name_(p.effect);
        // A parameter the effect cannot report is saved as 0.0.
        record.set(std::string(p.key), Value{effect->get_param(p.param).value_or(0.0)});
    }
    record.set("vst_count", Value{static_cast<std::int64_t>(vst_slots_.size())});
    for (std::size_t i = 0; i < vst_slots_.size(); ++i) {
        const VstSlot& slot = vst_slots_[i];
        // Slot 0 yields keys such as vst_0_path and vst_0_params; from_dict rebuilds the same
        // names by counting up to vst_count.
        const std::string prefix = "vst_" + std::to_string(i) + "_";
        nlohmann::ordered_json params = nlohmann::ordered_json::object();
        // A slot without an instance still gets all its keys, with an empty params object.
        if (slot.plugin) {
            try {
                for (const std::string& name : slot.plugin->parameter_names()) {
                    // The inner catch means one unreadable parameter is logged at debug level and
                    // the rest are still saved.
                    try {
                        if (auto j = param_to_json(slot.plugin->get_parameter(name)))
                            params[name] = *j;
                    } catch (const std::exception& e) {
                        effects_log()->debug("Could not read VST parameter {} of slot {}: {}", name,
                                             i, e.what());
                    } catch (...) {
                        effects_log()->debug("Could not read VST parameter {} of slot {}", name, i);
                    }
                }
            } catch (const std::exception& e) {
                effects_log()->warn("Could not iterate parameters for VST slot {}: {}", i,
                                    e.what());
                // If listing the names fails, the slot is saved with no parameters rather than a
                // partial set.
                params = nlohmann::ordered_json::object();
            } catch (...) {
                effects_log()->warn("Could not iterate parameters for VST slot {}: {}", i,
                                    "unknown error");
                params = nlohmann::ordered_json::object();
            }
        }
        record.set(prefix + "path", Value{slot.path});
        // A missing plug-in name is saved as empty text; from_dict turns empty text back into
        // none.
        record.set(prefix + "plugin_name", Value{slot.plugin_name.value_or("")});
        record.set(prefix + "enabled", Value{slot.enabled});
        record.set(prefix + "name", Value{slot.name});
        record.set(prefix + "params", Value{params.dump()});
    }
    return record;
}

// The built-in part is applied under the lock and the board is rebuilt there; the plug-in slots
// are loaded after the lock is released, so it is not held while each plug-in loads.
void EffectChain::from_dict(const Record& data) {
    {
        std::lock_guard lock(_lock);
        // Existing slots are dropped first, so the chain ends up with only the slots this record
        // restores.
        vst_slots_.clear();
        auto flag = [&data](std::string_view key) {
            const Value* v = data.find(std::string(key));
            // A missing switch key reads as off.
            return v ? _parse_bool(*v) : false;
        };
        enabled.store(flag(kFlagKeys[0]));
        for (int f = 0; f < kFlagCount; ++f)
            flags_[f] = flag(kFlagKeys[f + 1]);
        for (const auto& p : kParamKeys) {
            dsp::Effect* effect = effect_by_name_(p.effect);
            const auto value = record_real(data, std::string(p.key));
            effect->set_param(p.param,
                              value ? *value : effect->default_param(p.param).value_or(0.0));
        }
        rebuild_board_locked_();
    }

    // A missing count means no slots, and a negative one runs the loop zero times; a record
    // claiming kMaxRecordSlots + 5 slots reads only the first kMaxRecordSlots.
    std::int64_t count = record_int(data, "vst_count").value_or(0);
    if (count > kMaxRecordSlots) {
        effects_log()->warn("The effect record counts {} plug-in slots; reading the first {}",
                            count, kMaxRecordSlots);
        count = kMaxRecordSlots;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string prefix = "vst_" + std::to_string(i) + "_";
        const std::string path = record_text(data, prefix + "path").value_or("");
        std::error_code ec;
        // The error_code form of exists does not throw; a path that cannot be checked counts as
        // missing, and only this slot is skipped.
        if (path.empty() || !std::filesystem::exists(path, ec)) {
            effects_log()->warn("VST plugin path not found, skipping slot {}: {}", i, path);
            continue;
        }
        std::optional<std::string> plugin_name = record_text(data, prefix + "plugin_name");
        if (plugin_name && plugin_name->empty())
            plugin_name.reset();
        // Loaded like add_vst, but the slot gets its saved switch and values
        // before it joins the board, so it never plays with its defaults.
        auto loaded = load_vst_(path, plugin_name);
        // A failed load skips this slot only; later slots are still read.
        if (auto* error = std::get_if<std::string>(&loaded)) {
            effects_log()->error("Could not restore VST plugin {}: {}", path, *error);
            continue;
        }
        VstSlot slot = std::move(std::get<VstSlot>(loaded));
        const Value* enabled_value = data.find(prefix + "enabled");
        // Unlike the chain switches, a slot with no saved switch defaults to on.
        slot.enabled = enabled_value ? _parse_bool(*enabled_value) : true;
        const std::string params_text = record_text(data, prefix + "params").value_or("{}");
        try {
            // Text that is not valid JSON, or JSON that is not an object, lands in the outer
            // catch: the slot keeps the values it has so far and is still added.
            const auto params = nlohmann::ordered_json::parse(params_text);
            if (!params.is_object())
                throw std::runtime_error("not a JSON object");
            for (const auto& [name, value] : params.items()) {
                try {
                    // Each refused parameter is logged at debug level, and the remaining ones are
                    // still applied.
                    slot.plugin->set_parameter(name, json_to_value(value));
                } catch (const std::exception& e) {
                    effects_log()->debug("VST param {} of slot {} refused: {}", name, i, e.what());
                } catch (...) {
                    effects_log()->debug("VST param {} of slot {} refused", name, i);
                }
            }
        } catch (const std::exception& e) {
            effects_log()->warn("Could not restore VST params for slot {}: {}", i, e.what());
        }
        // add_vst_slot_ returns error text on failure; the slot is then logged and left out.
        if (auto error = add_vst_slot_(std::move(slot)))
            effects_log()->error("Could not restore VST plugin {}: {}", path, *error);
    }
    // One final rebuild covers every slot added by the loop.
    _rebuild_board();
}

}  // namespace tarvio
