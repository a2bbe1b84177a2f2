// The kit the test plug-ins are made of: a plug-in object written directly
// on the VST3 interfaces (the SDK's helper classes are not shipped), that
// can be a single object (component and controller in one) or either half
// of a two-object plug-in, with a table of parameters; and the module's
// factory and entry points. Compiled into each test bundle; nothing of it
// is in the program.
//
// The processing half keeps its own parameter values, changed only through
// the parameter changes of process(), so tests see exactly what the host
// delivers to the audio thread. GetPluginFactory gives nothing before
// ModuleEntry, so a host that skips it fails to load these plug-ins.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/vstspeaker.h>

namespace test_plugins {

using namespace Steinberg;

// Describes one parameter. The plain range runs from min_plain to max_plain, and the normalized
// value is the linear position in that range. The default is given in plain units.
struct ParamDef {
    Vst::ParamID id;
    const char* title;
    const char* units;
    int32 steps;  // 0 continuous, 1 switch, >1 list
    double min_plain;
    double max_plain;
    double default_plain;
    int32 flags;
    std::vector<const char*> list;  // texts of a list's steps
};

// Widens each byte to one TChar and stops at capacity - 1, so the result is always terminated. For
// example, "Output" with capacity 4 becomes "Out".
inline void copy_utf16(const char* text, Vst::TChar* out, int capacity) {
    int i = 0;
    for (; text[i] != '\0' && i + 1 < capacity; ++i)
        out[i] = static_cast<Vst::TChar>(text[i]);
    out[i] = 0;
}

// Narrows each TChar to one byte and stops at the terminator or after 128 characters.
inline std::string from_utf16(const Vst::TChar* text) {
    std::string out;
    for (int i = 0; text[i] != 0 && i < 128; ++i)
        out += static_cast<char>(text[i]);
    return out;
}

// Linear and unclamped: a plain value outside the range gives a result outside 0..1. A zero-width
// range returns 0 instead of dividing by zero. Example: Gain 0 dB gives 60/84 ≈ 0.714.
inline double to_normalized(const ParamDef& p, double plain) {
    if (p.max_plain == p.min_plain)
        return 0.0;
    return (plain - p.min_plain) / (p.max_plain - p.min_plain);
}

// Stepped parameters are snapped to the nearest step first. Example: Tone (steps 2) at 0.3 becomes
// round(0.6)/2 = 0.5, which is plain 1. Gain at 0.5 gives -60 + 42 = -18 dB.
inline double to_plain(const ParamDef& p, double normalized) {
    if (p.steps > 0)
        normalized = std::round(normalized * p.steps) / p.steps;
    return p.min_plain + normalized * (p.max_plain - p.min_plain);
}

// single is one object holding both halves; component and controller are the two objects of a
// split plug-in.
enum class Role { single, component, controller };

struct PluginConfig {
    Role role = Role::single;
    int channels = 2;         // main bus channels (1 or 2)
    bool audio_input = true;  // false: an instrument (an event input instead)
    bool fail_initialize = false;
    // Reported by getControllerClassId in the component role only.
    TUID controller_cid = {};  // for Role::component
};

// Implements both halves on one class. queryInterface exposes only the interfaces that belong to
// the configured role.
class KitPlugin : public Vst::IComponent,
                  public Vst::IAudioProcessor,
                  public Vst::IEditController,
                  public Vst::IConnectionPoint {
  public:
    // Both value vectors start at each parameter's normalized default and are indexed like
    // params_.
    KitPlugin(PluginConfig config, std::vector<ParamDef> params)
        : config_(config), params_(std::move(params)) {
        for (const auto& p : params_) {
            const double n = to_normalized(p, p.default_plain);
            controller_values_.push_back(n);
            processor_values_.push_back(n);
        }
        // The same arrangement is reported for input and output.
        arrangement_ = config_.channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
    }
    virtual ~KitPlugin() = default;

    // What a plug-in does with one block; the processor's values are current.
    virtual tresult process_audio(Vst::ProcessData& data) = 0;

    // Looks the ID up linearly in processor_values_. An unknown ID gives 0.0.
    double value(Vst::ParamID id) const {
        for (std::size_t i = 0; i < params_.size(); ++i)
            if (params_[i].id == id)
                return processor_values_[i];
        return 0.0;
    }
    // Like value(), but converted to plain units with step snapping.
    double plain_value(Vst::ParamID id) const {
        for (std::size_t i = 0; i < params_.size(); ++i)
            if (params_[i].id == id)
                return to_plain(params_[i], processor_values_[i]);
        return 0.0;
    }

    // FUnknown
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        // The single role is both processing and controlling.
        const bool processing = config_.role != Role::controller;
        const bool controlling = config_.role != Role::component;
        void* found = nullptr;
        // A processing object answers FUnknown and IPluginBase with its IComponent base, and a
        // controller answers with its IEditController base. IConnectionPoint exists only for split
        // plug-ins.
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
            FUnknownPrivate::iidEqual(iid, IPluginBase::iid))
            found = processing ? static_cast<void*>(static_cast<Vst::IComponent*>(this))
                               : static_cast<void*>(static_cast<Vst::IEditController*>(this));
        else if (processing && FUnknownPrivate::iidEqual(iid, Vst::IComponent::iid))
            found = static_cast<Vst::IComponent*>(this);
        else if (processing && FUnknownPrivate::iidEqual(iid, Vst::IAudioProcessor::iid))
            found = static_cast<Vst::IAudioProcessor*>(this);
        else if (controlling && FUnknownPrivate::iidEqual(iid, Vst::IEditController::iid))
            found = static_cast<Vst::IEditController*>(this);
        else if (config_.role != Role::single &&
                 FUnknownPrivate::iidEqual(iid, Vst::IConnectionPoint::iid))
            found = static_cast<Vst::IConnectionPoint*>(this);
        *obj = found;
        // On failure no reference is taken and obj is null.
        if (found == nullptr)
            return kNoInterface;
        // On success the caller owns the added reference.
        addRef();
        return kResultOk;
    }
    // refs_ starts at 1 for the creator. createInstance drops that reference after its query.
    uint32 PLUGIN_API addRef() override { return ++refs_; }
    // The object deletes itself when the last reference goes.
    uint32 PLUGIN_API release() override {
        const uint32 left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // IPluginBase
    tresult PLUGIN_API initialize(FUnknown*) override {
        // Fails every call, not only the first.
        if (config_.fail_initialize)
            return kResultFalse;
        if (initialized_)
            return kResultFalse;  // a single object must be initialised only once
        initialized_ = true;
        return kResultOk;
    }
    tresult PLUGIN_API terminate() override {
        // Lets the object be initialised again after terminate().
        initialized_ = false;
        return kResultOk;
    }

    // IComponent
    tresult PLUGIN_API getControllerClassId(TUID class_id) override {
        // The single and controller roles have no separate controller class.
        if (config_.role != Role::component)
            return kNotImplemented;
        std::memcpy(class_id, config_.controller_cid, sizeof(TUID));
        return kResultOk;
    }
    tresult PLUGIN_API setIoMode(Vst::IoMode) override { return kResultOk; }
    // There is always one audio output. There is one audio input unless the plug-in is an
    // instrument, which has one event input instead. Every other count is 0.
    int32 PLUGIN_API getBusCount(Vst::MediaType type, Vst::BusDirection dir) override {
        if (type == Vst::kAudio)
            return dir == Vst::kOutput ? 1 : (config_.audio_input ? 1 : 0);
        return (type == Vst::kEvent && dir == Vst::kInput && !config_.audio_input) ? 1 : 0;
    }
    // Only index 0 of an existing bus is valid. Event buses report 16 channels. Every bus is a
    // main bus and active by default.
    tresult PLUGIN_API getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                  Vst::BusInfo& bus) override {
        if (index != 0 || getBusCount(type, dir) == 0)
            return kInvalidArgument;
        bus.mediaType = type;
        bus.direction = dir;
        bus.channelCount = type == Vst::kAudio ? config_.channels : 16;
        copy_utf16(dir == Vst::kInput ? "Input" : "Output", bus.name, 128);
        bus.busType = Vst::kMain;
        bus.flags = Vst::BusInfo::kDefaultActive;
        return kResultOk;
    }
    tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo&, Vst::RoutingInfo&) override {
        return kNotImplemented;
    }
    tresult PLUGIN_API activateBus(Vst::MediaType, Vst::BusDirection, int32, TBool) override {
        return kResultOk;
    }
    // active_ gates process(): non-empty blocks are refused while it is false.
    tresult PLUGIN_API setActive(TBool state) override {
        active_ = state != 0;
        return kResultOk;
    }
    // Reads the processor's values only. The controller's copy comes through setComponentState.
    tresult PLUGIN_API setState(IBStream* state) override { return read_values(state, true); }
    // The stream is one raw double per parameter in table order, with nothing before it. Gain's
    // three parameters make 24 bytes. The method returns kResultOk whatever the stream reports.
    tresult PLUGIN_API getState(IBStream* state) override {
        for (double v : processor_values_) {
            int32 written = 0;
            state->write(&v, sizeof v, &written);
        }
        return kResultOk;
    }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement* inputs, int32 num_ins,
                                          Vst::SpeakerArrangement* outputs,
                                          int32 num_outs) override {
        // Needs exactly one output and as many inputs as getBusCount reports, all in the plug-in's
        // own arrangement. A mono plug-in offered stereo gets kResultFalse.
        const Vst::SpeakerArrangement wanted =
            config_.channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
        if (num_outs != 1 || outputs[0] != wanted)
            return kResultFalse;
        if (num_ins != (config_.audio_input ? 1 : 0) || (num_ins == 1 && inputs[0] != wanted))
            return kResultFalse;
        return kResultOk;
    }
    tresult PLUGIN_API getBusArrangement(Vst::BusDirection dir, int32 index,
                                         Vst::SpeakerArrangement& arr) override {
        // Index 0 only, and no input exists for an instrument.
        if (index != 0 || (dir == Vst::kInput && !config_.audio_input))
            return kInvalidArgument;
        arr = arrangement_;
        return kResultOk;
    }
    tresult PLUGIN_API canProcessSampleSize(int32 size) override {
        // Only 32-bit samples; process_audio reads channelBuffers32.
        return size == Vst::kSample32 ? kResultOk : kResultFalse;
    }
    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    // max_block_ stays 0 until this call, so process() refuses every non-empty block before
    // set-up.
    tresult PLUGIN_API setupProcessing(Vst::ProcessSetup& setup) override {
        sample_rate_ = setup.sampleRate;
        max_block_ = setup.maxSamplesPerBlock;
        return kResultOk;
    }
    tresult PLUGIN_API setProcessing(TBool) override { return kResultOk; }
    // Parameter changes are applied before any audio check. Even an empty or refused call updates
    // the processor's values.
    tresult PLUGIN_API process(Vst::ProcessData& data) override {
        if (Vst::IParameterChanges* changes = data.inputParameterChanges) {
            for (int32 q = 0; q < changes->getParameterCount(); ++q) {
                Vst::IParamValueQueue* queue = changes->getParameterData(q);
                int32 offset = 0;
                Vst::ParamValue v = 0;
                // Only a queue's last point is kept, so the value reached by the end of the block
                // applies to the whole block. Points for IDs outside the table are ignored.
                if (queue && queue->getPoint(queue->getPointCount() - 1, offset, v) == kResultOk)
                    for (std::size_t i = 0; i < params_.size(); ++i)
                        if (params_[i].id == queue->getParameterId())
                            processor_values_[i] = v;
            }
        }
        // A call with no samples only delivers parameters. It succeeds even while inactive.
        if (data.numSamples == 0)
            return kResultOk;
        if (!active_ || data.numSamples > max_block_)
            return kResultFalse;  // a host that skipped set-up is caught here
        return process_audio(data);
    }
    uint32 PLUGIN_API getTailSamples() override { return 0; }

    // IEditController
    tresult PLUGIN_API setComponentState(IBStream* state) override {
        // Reads the component's getState format into the controller's values.
        return read_values(state, false);
    }
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(params_.size()); }
    // The short title repeats the title. The default is reported in normalized form.
    tresult PLUGIN_API getParameterInfo(int32 index, Vst::ParameterInfo& info) override {
        if (index < 0 || index >= getParameterCount())
            return kInvalidArgument;
        const ParamDef& p = params_[index];
        info.id = p.id;
        copy_utf16(p.title, info.title, 128);
        copy_utf16(p.title, info.shortTitle, 128);
        copy_utf16(p.units, info.units, 128);
        info.stepCount = p.steps;
        info.defaultNormalizedValue = to_normalized(p, p.default_plain);
        info.unitId = 0;
        info.flags = p.flags;
        return kResultOk;
    }
    // Lists show the step's text, switches show On or Off split at 0.5, and other parameters show
    // plain values with two decimals. Example: Tone 0.5 gives index 1, "Mid"; Gain 0.5 gives
    // "-18.00".
    tresult PLUGIN_API getParamStringByValue(Vst::ParamID id, Vst::ParamValue normalized,
                                             Vst::String128 text) override {
        const ParamDef* p = definition(id);
        if (p == nullptr)
            return kInvalidArgument;
        char buffer[64];
        if (!p->list.empty())
            std::snprintf(buffer, sizeof buffer, "%s",
                          p->list[static_cast<std::size_t>(std::lround(normalized * p->steps))]);
        else if (p->steps == 1)
            std::snprintf(buffer, sizeof buffer, "%s", normalized >= 0.5 ? "On" : "Off");
        else
            std::snprintf(buffer, sizeof buffer, "%.2f", to_plain(*p, normalized));
        copy_utf16(buffer, text, 128);
        return kResultOk;
    }
    // Tries an exact match with a list text first. Otherwise the whole string must parse as a
    // plain number. Example: Tone "Mid" gives 1/2 = 0.5, and Gain "-6" gives 54/84 ≈ 0.643. A
    // switch has no list, so "On" fails while "1" gives 1.0.
    tresult PLUGIN_API getParamValueByString(Vst::ParamID id, Vst::TChar* text,
                                             Vst::ParamValue& normalized) override {
        const ParamDef* p = definition(id);
        if (p == nullptr)
            return kInvalidArgument;
        const std::string s = from_utf16(text);
        for (std::size_t i = 0; i < p->list.size(); ++i) {
            if (s == p->list[i]) {
                normalized = static_cast<double>(i) / p->steps;
                return kResultOk;
            }
        }
        char* end = nullptr;
        const double plain = std::strtod(s.c_str(), &end);
        if (s.empty() || *end != '\0')
            return kResultFalse;
        normalized = to_normalized(*p, plain);
        return kResultOk;
    }
    Vst::ParamValue PLUGIN_API normalizedParamToPlain(Vst::ParamID id,
                                                      Vst::ParamValue normalized) override {
        const ParamDef* p = definition(id);
        // An unknown ID returns the value unchanged.
        return p ? to_plain(*p, normalized) : normalized;
    }
    Vst::ParamValue PLUGIN_API plainParamToNormalized(Vst::ParamID id,
                                                      Vst::ParamValue plain) override {
        const ParamDef* p = definition(id);
        return p ? to_normalized(*p, plain) : plain;
    }
    // Returns the controller's copy, which is separate from what process() uses.
    Vst::ParamValue PLUGIN_API getParamNormalized(Vst::ParamID id) override {
        for (std::size_t i = 0; i < params_.size(); ++i)
            if (params_[i].id == id)
                return controller_values_[i];
        return 0.0;
    }
    // Changes only the controller's copy. The processor sees a new value only through process()
    // parameter changes.
    tresult PLUGIN_API setParamNormalized(Vst::ParamID id, Vst::ParamValue value) override {
        for (std::size_t i = 0; i < params_.size(); ++i) {
            if (params_[i].id == id) {
                controller_values_[i] = value;
                return kResultOk;
            }
        }
        return kInvalidArgument;
    }
    // Keeps the pointer without taking a reference.
    tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler* handler) override {
        handler_ = handler;
        return kResultOk;
    }
    // No editor unless a subclass overrides this.
    IPlugView* PLUGIN_API createView(FIDString) override { return nullptr; }

    // IConnectionPoint
    tresult PLUGIN_API connect(IConnectionPoint* other) override {
        // Keeps the peer without taking a reference. notify() ignores every message, so split
        // halves exchange nothing this way.
        peer_ = other;
        return kResultOk;
    }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override {
        peer_ = nullptr;
        return kResultOk;
    }
    tresult PLUGIN_API notify(Vst::IMessage*) override { return kResultOk; }

  protected:
    // Protected so that subclasses can use the set-up in process_audio.
    double sample_rate_ = 0.0;
    int32 max_block_ = 0;

  private:
    const ParamDef* definition(Vst::ParamID id) const {
        for (const auto& p : params_)
            if (p.id == id)
                return &p;
        return nullptr;
    }
    // Reads one double per parameter in table order. The first short or failed read returns
    // kResultFalse and leaves earlier values already replaced. Example: 12 bytes for two
    // parameters sets the first value, then fails on the second.
    tresult read_values(IBStream* state, bool processor) {
        std::vector<double>& values = processor ? processor_values_ : controller_values_;
        for (double& v : values) {
            int32 read = 0;
            double x = 0;
            if (state->read(&x, sizeof x, &read) != kResultOk || read != sizeof x)
                return kResultFalse;
            v = x;
        }
        return kResultOk;
    }

    PluginConfig config_;
    std::vector<ParamDef> params_;
    // Runs parallel to params_ and is used by the controller interfaces.
    std::vector<double> controller_values_;
    // Runs parallel to params_ and is changed only by process() and setState.
    std::vector<double> processor_values_;
    Vst::SpeakerArrangement arrangement_;
    std::atomic<uint32> refs_{1};
    bool initialized_ = false;
    bool active_ = false;
    Vst::IComponentHandler* handler_ = nullptr;
    IConnectionPoint* peer_ = nullptr;
};

// One class of a module's factory.
struct ClassEntry {
    // Exactly 16 bytes are compared with memcmp; no terminator is read.
    const char* cid;  // 16 bytes
    const char* name;
    const char* category;  // kVstAudioEffectClass or kVstComponentControllerClass
    const char* subcategories;
    // Returns an object that already holds one reference.
    std::function<FUnknown*()> create;
};

// Serves the classes of one module from the table it is given, in table order.
class KitFactory : public IPluginFactory2 {
  public:
    explicit KitFactory(std::vector<ClassEntry> classes) : classes_(std::move(classes)) {}

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
            FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
            FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid)) {
            *obj = static_cast<IPluginFactory2*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Reference counting is a no-op: the factory lives in a function-local static and is never
    // deleted.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // Zeroes the info first, so fields not set here read as empty.
    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
        *info = PFactoryInfo{};
        std::snprintf(info->vendor, sizeof info->vendor, "Tarvio tests");
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }
    int32 PLUGIN_API countClasses() override { return static_cast<int32>(classes_.size()); }
    // Every class allows many instances. The name and category are truncated to the fixed fields
    // by snprintf.
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
        if (index < 0 || index >= countClasses())
            return kInvalidArgument;
        *info = PClassInfo{};
        std::memcpy(info->cid, classes_[index].cid, sizeof(TUID));
        info->cardinality = PClassInfo::kManyInstances;
        std::snprintf(info->category, sizeof info->category, "%s", classes_[index].category);
        std::snprintf(info->name, sizeof info->name, "%s", classes_[index].name);
        return kResultOk;
    }
    // Adds subcategories and the fixed vendor and version texts to what getClassInfo gives.
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
        if (index < 0 || index >= countClasses())
            return kInvalidArgument;
        *info = PClassInfo2{};
        std::memcpy(info->cid, classes_[index].cid, sizeof(TUID));
        info->cardinality = PClassInfo::kManyInstances;
        std::snprintf(info->category, sizeof info->category, "%s", classes_[index].category);
        std::snprintf(info->name, sizeof info->name, "%s", classes_[index].name);
        std::snprintf(info->subCategories, sizeof info->subCategories, "%s",
                      classes_[index].subcategories);
        std::snprintf(info->vendor, sizeof info->vendor, "Tarvio tests");
        std::snprintf(info->version, sizeof info->version, "1.0.0");
        std::snprintf(info->sdkVersion, sizeof info->sdkVersion, "VST 3.7.2");
        return kResultOk;
    }
    // Finds the class by ID, creates it, and asks it for the requested interface. It then drops
    // the creation reference, so on success the caller holds the only reference, and on failure
    // the object is destroyed. An unknown ID gives kNoInterface and a null obj.
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override {
        *obj = nullptr;
        for (const auto& entry : classes_) {
            if (std::memcmp(entry.cid, cid, sizeof(TUID)) != 0)
                continue;
            FUnknown* object = entry.create();
            const tresult result = object->queryInterface(iid, obj);
            object->release();  // the queried reference is the caller's
            return result;
        }
        return kNoInterface;
    }

  private:
    std::vector<ClassEntry> classes_;
};

// The module's entry points: each test module defines make_factory().
KitFactory* make_factory();

}  // namespace test_plugins

// Gives each entry point C linkage and default visibility, so the host can look it up by name.
#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// Defines the three exported entry points of a test module.
#define TEST_PLUGIN_ENTRY_POINTS                                                 \
    namespace {                                                                  \
    std::atomic<bool> g_entered{false};                                          \
    }                                                                            \
    TEST_PLUGIN_EXPORT bool ModuleEntry(void*) {                                 \
        g_entered = true;                                                        \
        return true;                                                             \
    }                                                                            \
    TEST_PLUGIN_EXPORT bool ModuleExit() {                                       \
        g_entered = false;                                                       \
        return true;                                                             \
    }                                                                            \
    TEST_PLUGIN_EXPORT Steinberg::IPluginFactory* GetPluginFactory() {           \
        if (!g_entered)                                                          \
            return nullptr;                                                      \
        static test_plugins::KitFactory* factory = test_plugins::make_factory(); \
        return factory;                                                          \
    }
