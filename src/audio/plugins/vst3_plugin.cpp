/*
 * Wraps one VST3 audio processor class as a stereo effect. create() makes the component, the
 * controller, the bus layout, the processing setup and the parameter list under the lifecycle
 * mutex, and tear_down_() undoes each recorded step in the opposite order. process() runs the
 * host's buffers through the plug-in in blocks no longer than the set-up maximum, passing queued
 * parameter changes first. Parameters are reached by unique names and converted between typed
 * values and the normalised 0 to 1 range.
 */
#include "audio/plugins/vst3_plugin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/vstspeaker.h>
#include <public.sdk/source/common/memorystream.h>

#include "audio/plugins/parameter_names.h"
#include "audio/plugins/vst3_host_context.h"
#include "audio/plugins/vst3_module.h"
#include "audio/plugins/vst3_strings.h"

namespace tarvio {
namespace {

using namespace Steinberg;

// Discrete parameters with more steps than this list no value texts.
constexpr int32 kMaxListedSteps = 256;

// Null for a null object or a refusal; a non-null result holds a reference the caller releases.
template <typename T>
T* query(FUnknown* object) {
    void* result = nullptr;
    if (object == nullptr || object->queryInterface(T::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<T*>(result);
}

// %g keeps six significant digits in the shorter form, e.g. 44100 stays "44100".
std::string format_number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

// A list needs the list flag, at least two steps and one text per step value; e.g. step_count 3
// needs four texts, for 0, 1/3, 2/3 and 1. A failed text read leaves step_texts empty, so that
// parameter is no list.
bool Vst3Plugin::Parameter::is_list() const {
    return (flags & Vst::ParameterInfo::kIsList) != 0 && step_count > 1 &&
           static_cast<int32>(step_texts.size()) == step_count + 1;
}

Vst3Plugin::Vst3Plugin(std::shared_ptr<Vst3Module> module, const Vst3ClassInfo& info)
    : module_(std::move(module)), info_(info) {}

std::unique_ptr<Vst3Plugin> Vst3Plugin::create(std::shared_ptr<Vst3Module> module,
                                               const Vst3ClassInfo& info, double sample_rate,
                                               std::size_t max_block) {
    // On a set_up_ failure, tear_down_ undoes the steps taken while the lock is held. The lock's
    // scope ends before plugin's, so the destructor that runs during unwinding can take it again;
    // it finds nothing left to undo.
    std::unique_ptr<Vst3Plugin> plugin(new Vst3Plugin(std::move(module), info));
    {
        std::lock_guard lock(Vst3Module::lifecycle_mutex());
        try {
            plugin->set_up_(sample_rate, max_block);
        } catch (...) {
            plugin->tear_down_();  // still under the lock
            throw;
        }
    }
    return plugin;
}

Vst3Plugin::~Vst3Plugin() {
    std::lock_guard lock(Vst3Module::lifecycle_mutex());
    tear_down_();
}  // the module goes after the lock is released: it takes the lock itself

// Each flag (component_initialized_, active_, processing_, and those set in make_controller_ and
// read_parameters_) is set only after its step succeeded, so after a throw tear_down_ undoes
// exactly what was done.
void Vst3Plugin::set_up_(double sample_rate, std::size_t max_block) {
    const std::string& name = info_.name;
    void* object = nullptr;
    if (module_->factory()->createInstance(info_.cid.data(), Vst::IComponent::iid, &object) !=
            kResultOk ||
        object == nullptr)
        throw std::runtime_error("Could not create the plug-in " + name);
    component_ = static_cast<Vst::IComponent*>(object);
    if (component_->initialize(&Vst3HostContext::instance()) != kResultOk)
        throw std::runtime_error("The plug-in " + name + " failed to initialise");
    component_initialized_ = true;
    processor_ = query<Vst::IAudioProcessor>(component_);
    if (processor_ == nullptr)
        throw std::runtime_error("The plug-in " + name + " does not process audio");

    make_controller_();

    const int32 audio_inputs = component_->getBusCount(Vst::kAudio, Vst::kInput);
    const int32 event_inputs = component_->getBusCount(Vst::kEvent, Vst::kInput);
    // An instrument keeps its component and controller but gets no buses, parameters or buffers.
    // process() then leaves the audio untouched, and no parameter can be found by name.
    instrument_ = info_.is_instrument() || (audio_inputs == 0 && event_inputs > 0);
    if (instrument_)
        return;  // the chain refuses it; it is never set up to process

    // A block size of zero becomes 1 so process() still advances.
    max_block_ = std::max<std::size_t>(max_block, 1);
    agree_buses_();
    if (processor_->canProcessSampleSize(Vst::kSample32) != kResultOk)
        throw std::runtime_error("The plug-in " + name + " cannot process 32-bit float audio");
    Vst::ProcessSetup setup{};
    setup.processMode = Vst::kRealtime;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = static_cast<int32>(max_block_);
    setup.sampleRate = sample_rate;
    if (processor_->setupProcessing(setup) != kResultOk)
        throw std::runtime_error("The plug-in " + name + " refused a sample rate of " +
                                 format_number(sample_rate) + " Hz");
    read_parameters_();

    // Sized once here, so each block only copies into them.
    for (auto* buffer : {&in_left_, &in_right_, &out_left_, &out_right_, &silence_, &discard_})
        buffer->assign(max_block_, 0.0f);
    main_in_[0] = in_left_.data();
    main_in_[1] = in_right_.data();
    main_out_[0] = out_left_.data();
    main_out_[1] = out_right_.data();
    inputs_[0].channelBuffers32 = main_in_;
    outputs_[0].channelBuffers32 = main_out_;
    for (float*& pointer : aux_pointers_)
        pointer = nullptr;
    std::size_t next = 0;
    // Side buses take consecutive runs of aux_pointers_, inputs first: each input channel points
    // at the one silence buffer, each output channel at the one discard buffer. E.g. a 2-channel
    // side-chain input and a 2-channel extra output use entries 0–1 and 2–3, the total
    // agree_buses_ counted.
    for (auto* buses : {&inputs_, &outputs_}) {
        float* fill = buses == &inputs_ ? silence_.data() : discard_.data();
        for (std::size_t b = 1; b < buses->size(); ++b) {
            (*buses)[b].channelBuffers32 = aux_pointers_.data() + next;
            for (int32 c = 0; c < (*buses)[b].numChannels; ++c)
                aux_pointers_[next++] = fill;
        }
    }
    context_.sampleRate = sample_rate;
    context_.state = Vst::ProcessContext::kPlaying;
    data_.processMode = Vst::kRealtime;
    data_.symbolicSampleSize = Vst::kSample32;
    data_.numInputs = static_cast<int32>(inputs_.size());
    data_.numOutputs = static_cast<int32>(outputs_.size());
    data_.inputs = inputs_.data();
    data_.outputs = outputs_.data();
    // changes_ exists only once read_parameters_ has run, which is why that comes first.
    data_.inputParameterChanges = changes_.get();
    data_.processContext = &context_;

    if (component_->setActive(true) != kResultOk)
        throw std::runtime_error("The plug-in " + name + " could not be switched on");
    active_ = true;
    // The result is not checked, so tear_down_ always calls setProcessing(false) once this was
    // tried.
    processor_->setProcessing(true);  // many plug-ins answer "not implemented"
    processing_ = true;
}

// A component that is itself an edit controller serves as both: query() adds a reference that
// tear_down_ releases, with no second initialize or terminate. Otherwise the controller class the
// component names is made and initialised apart.
void Vst3Plugin::make_controller_() {
    controller_ = query<Vst::IEditController>(component_);
    if (controller_ != nullptr) {
        single_object_ = true;  // one object: initialised once, as the component
    } else {
        TUID controller_cid{};
        void* object = nullptr;
        if (component_->getControllerClassId(controller_cid) == kResultOk &&
            module_->factory()->createInstance(controller_cid, Vst::IEditController::iid,
                                               &object) == kResultOk &&
            object != nullptr) {
            controller_ = static_cast<Vst::IEditController*>(object);
            // A controller that fails to initialise is released here, so tear_down_ never sees it.
            if (controller_->initialize(&Vst3HostContext::instance()) != kResultOk) {
                controller_->release();
                controller_ = nullptr;
                throw std::runtime_error("The controller of the plug-in " + info_.name +
                                         " failed to initialise");
            }
            controller_initialized_ = true;
        }
    }
    if (controller_ == nullptr)
        return;  // a plug-in without a controller has no parameters to offer

    // Only separate objects are connected and given the component's state. Both connection-point
    // references are released at once; tear_down_ queries them again to disconnect.
    if (!single_object_) {
        auto* component_point = query<Vst::IConnectionPoint>(component_);
        auto* controller_point = query<Vst::IConnectionPoint>(controller_);
        if (component_point != nullptr && controller_point != nullptr) {
            component_point->connect(controller_point);
            controller_point->connect(component_point);
            connected_ = true;
        }
        if (component_point != nullptr)
            component_point->release();
        if (controller_point != nullptr)
            controller_point->release();

        // The controller starts from the component's state.
        auto* stream = new MemoryStream();
        if (component_->getState(stream) == kResultOk) {
            // Rewound because writing leaves the position after the written bytes; the stream's
            // single reference is released below.
            stream->seek(0, IBStream::kIBSeekSet, nullptr);
            controller_->setComponentState(stream);
        }
        stream->release();
    }
}

// Asks for stereo on both main buses and leaves each side bus as the plug-in reported it. If
// refused it tries mono without checking, then reads back what the plug-in chose. Each main bus
// may have 1 or 2 channels, so mono in with stereo out is accepted.
void Vst3Plugin::agree_buses_() {
    const std::string& name = info_.name;
    const int32 in_count = component_->getBusCount(Vst::kAudio, Vst::kInput);
    const int32 out_count = component_->getBusCount(Vst::kAudio, Vst::kOutput);
    if (out_count < 1)
        throw std::runtime_error("The plug-in " + name + " has no audio output");
    if (in_count < 1)
        throw std::runtime_error("The plug-in " + name +
                                 " has no audio input, so it cannot run as an effect");

    std::vector<Vst::SpeakerArrangement> ins(in_count), outs(out_count);
    for (int32 i = 0; i < in_count; ++i)
        processor_->getBusArrangement(Vst::kInput, i, ins[i]);
    for (int32 i = 0; i < out_count; ++i)
        processor_->getBusArrangement(Vst::kOutput, i, outs[i]);
    ins[0] = outs[0] = Vst::SpeakerArr::kStereo;
    if (processor_->setBusArrangements(ins.data(), in_count, outs.data(), out_count) != kResultOk) {
        ins[0] = outs[0] = Vst::SpeakerArr::kMono;
        processor_->setBusArrangements(ins.data(), in_count, outs.data(), out_count);
    }
    Vst::SpeakerArrangement in_main = 0, out_main = 0;
    processor_->getBusArrangement(Vst::kInput, 0, in_main);
    processor_->getBusArrangement(Vst::kOutput, 0, out_main);
    in_channels_ = Vst::SpeakerArr::getChannelCount(in_main);
    out_channels_ = Vst::SpeakerArr::getChannelCount(out_main);
    if (in_channels_ < 1 || in_channels_ > 2 || out_channels_ < 1 || out_channels_ > 2)
        throw std::runtime_error("The plug-in " + name + " works with " +
                                 std::to_string(in_channels_) + " input and " +
                                 std::to_string(out_channels_) +
                                 " output channels; only mono and stereo effects can run in an "
                                 "effect chain");

    component_->activateBus(Vst::kAudio, Vst::kInput, 0, true);
    component_->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
    inputs_.assign(in_count, Vst::AudioBusBuffers{});
    outputs_.assign(out_count, Vst::AudioBusBuffers{});
    inputs_[0].numChannels = in_channels_;
    outputs_[0].numChannels = out_channels_;
    std::size_t side_channels = 0;
    // Side buses (a side-chain input, extra outputs) are switched off; the
    // plug-in still gets buffers for them: silence in, discarded out.
    for (auto [direction, buses] : {std::pair{Vst::kInput, &inputs_}, {Vst::kOutput, &outputs_}}) {
        for (std::size_t b = 1; b < buses->size(); ++b) {
            component_->activateBus(Vst::kAudio, direction, static_cast<int32>(b), false);
            Vst::SpeakerArrangement arrangement = 0;
            processor_->getBusArrangement(direction, static_cast<int32>(b), arrangement);
            const int32 channels = Vst::SpeakerArr::getChannelCount(arrangement);
            // The side-bus channel count sizes aux_pointers_.
            if (channels > 64)
                throw std::runtime_error("The plug-in " + name + " has a side bus of " +
                                         std::to_string(channels) + " channels");
            (*buses)[b].numChannels = channels;
            side_channels += static_cast<std::size_t>(channels);
        }
    }
    aux_pointers_.assign(side_channels, nullptr);
}

// Parameters whose description fails are skipped; discrete ones with 1 to 256 steps get the text
// of each step value. Only parameters neither read-only nor hidden get names: name_index_[n] is
// the parameters_ index of names_[n].
void Vst3Plugin::read_parameters_() {
    std::vector<std::string> titles, fallbacks;
    if (controller_ != nullptr) {
        const int32 count = controller_->getParameterCount();
        for (int32 i = 0; i < count; ++i) {
            Vst::ParameterInfo info{};
            if (controller_->getParameterInfo(i, info) != kResultOk)
                continue;
            Parameter p;
            p.id = info.id;
            p.title = Vst3Strings::to_utf8(info.title, 128);
            p.units = Vst3Strings::to_utf8(info.units, 128);
            p.step_count = std::max<int32>(info.stepCount, 0);
            p.flags = info.flags;
            if (p.step_count > 0 && p.step_count <= kMaxListedSteps) {
                for (int32 s = 0; s <= p.step_count; ++s) {
                    Vst::String128 text{};
                    // Step s of N sits at s/N, e.g. 4 steps give 0, 0.25, 0.5, 0.75 and 1.
                    const double normalized = static_cast<double>(s) / p.step_count;
                    if (controller_->getParamStringByValue(p.id, normalized, text) != kResultOk) {
                        p.step_texts.clear();
                        break;
                    }
                    p.step_texts.push_back(Vst3Strings::to_utf8(text, 128));
                }
            }
            parameters_.push_back(std::move(p));
        }
    }
    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        const int32 flags = parameters_[i].flags;
        if ((flags & (Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kIsHidden)) != 0)
            continue;
        listed.push_back(i);
        titles.push_back(parameters_[i].title);
        fallbacks.push_back("param_" + std::to_string(parameters_[i].id));
    }
    names_ = ParameterNames::unique(titles, fallbacks);
    name_index_ = std::move(listed);

    // The queue, the changes and the handler cover every parameter, hidden ones included, and use
    // parameters_ positions as indices.
    queue_ = std::make_unique<ParameterChangeQueue>(parameters_.size());
    changes_ = std::make_unique<Vst3ParameterChanges>(parameters_.size());
    handler_ = std::make_unique<Vst3ComponentHandler>(
        *queue_, [this](Vst::ParamID id) { return index_of_id_(id); });
    // An edit of a hidden or read-only parameter reaches the queue but not the listener, because
    // name_index_ has no entry for it.
    handler_->on_edit = [this](int index, double normalized) {
        if (!on_parameter_edit)
            return;
        for (std::size_t n = 0; n < name_index_.size(); ++n)
            if (name_index_[n] == static_cast<std::size_t>(index))
                on_parameter_edit(names_[n], value_of_(parameters_[index], normalized));
    };
    // handler_set_ tells tear_down_ to detach the handler before the controller goes.
    if (controller_ != nullptr && controller_->setComponentHandler(handler_.get()) == kResultOk)
        handler_set_ = true;
}

int Vst3Plugin::index_of_id_(Vst::ParamID id) const {
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        if (parameters_[i].id == id)
            return static_cast<int>(i);
    return -1;
}

// Processing stops before deactivation; the handler is detached and the objects are disconnected
// before either is terminated, and the controller goes before the component. Every flag and
// pointer is reset, so a second call does nothing.
void Vst3Plugin::tear_down_() noexcept {
    auto guarded = [](auto&& step) {
        try {
            step();
        } catch (...) {
            // A plug-in that throws while closing cannot be helped; the
            // remaining steps still run.
        }
    };
    if (processing_)
        guarded([&] { processor_->setProcessing(false); });
    processing_ = false;
    if (active_)
        guarded([&] { component_->setActive(false); });
    active_ = false;
    if (handler_set_)
        guarded([&] { controller_->setComponentHandler(nullptr); });
    handler_set_ = false;
    if (connected_) {
        guarded([&] {
            auto* component_point = query<Vst::IConnectionPoint>(component_);
            auto* controller_point = query<Vst::IConnectionPoint>(controller_);
            if (component_point && controller_point) {
                component_point->disconnect(controller_point);
                controller_point->disconnect(component_point);
            }
            if (component_point)
                component_point->release();
            if (controller_point)
                controller_point->release();
        });
    }
    connected_ = false;
    // For a single object both pointers name it, each with its own reference; terminate then runs
    // only through the component.
    if (controller_ != nullptr) {
        if (controller_initialized_)
            guarded([&] { controller_->terminate(); });
        guarded([&] { controller_->release(); });
        controller_ = nullptr;
    }
    if (processor_ != nullptr) {
        guarded([&] { processor_->release(); });
        processor_ = nullptr;
    }
    if (component_ != nullptr) {
        if (component_initialized_)
            guarded([&] { component_->terminate(); });
        guarded([&] { component_->release(); });
        component_ = nullptr;
    }
}

// Example: 1000 frames with a maximum of 256 run as 256, 256, 256 and 232. Every piece runs even
// after one fails, and the last failure is returned.
Vst3Plugin::Outcome Vst3Plugin::process(float* left, float* right, std::size_t frames) {
    Outcome outcome = Outcome::ok;
    if (!active_)
        return outcome;  // an instrument, never set up to process
    for (std::size_t done = 0; done < frames; done += max_block_) {
        const std::size_t n = std::min(max_block_, frames - done);
        const Outcome piece = process_piece_(left + done, right + done, n);
        if (piece != Outcome::ok)
            outcome = piece;
    }
    return outcome;
}

Vst3Plugin::Outcome Vst3Plugin::process_piece_(float* left, float* right, std::size_t n) {
    // A mono input gets the average of both channels.
    if (in_channels_ == 2) {
        std::memcpy(in_left_.data(), left, n * sizeof(float));
        std::memcpy(in_right_.data(), right, n * sizeof(float));
    } else {
        for (std::size_t i = 0; i < n; ++i)
            in_left_[i] = 0.5f * (left[i] + right[i]);
    }
    // Every change drained from the queue, from the editor or set_parameter, is given at the
    // block's first sample.
    changes_->clear();
    queue_->drain(
        [this](std::size_t index, double value) { changes_->add(parameters_[index].id, value); });
    data_.numSamples = static_cast<int32>(n);
    for (auto& bus : inputs_)
        bus.silenceFlags = 0;
    for (auto& bus : outputs_)
        bus.silenceFlags = 0;
    const tresult result = processor_->process(data_);
    context_.projectTimeSamples += static_cast<int64>(n);
    if (result != kResultOk)
        return Outcome::error;
    // Only the main output is checked; on an error or a non-finite sample the host's buffers stay
    // as they came in.
    for (int c = 0; c < out_channels_; ++c)
        for (std::size_t i = 0; i < n; ++i)
            if (!std::isfinite(main_out_[c][i]))
                return Outcome::non_finite;
    std::memcpy(left, out_left_.data(), n * sizeof(float));
    // A mono output goes to both channels.
    std::memcpy(right, (out_channels_ == 2 ? out_right_ : out_left_).data(), n * sizeof(float));
    return Outcome::ok;
}

// Only named (listed) parameters are found, so hidden or read-only ones cannot be read or set by
// name.
const Vst3Plugin::Parameter& Vst3Plugin::parameter_(const std::string& name,
                                                    std::size_t* index) const {
    for (std::size_t n = 0; n < names_.size(); ++n) {
        if (names_[n] == name) {
            if (index != nullptr)
                *index = name_index_[n];
            return parameters_[name_index_[n]];
        }
    }
    throw std::out_of_range("no parameter named " + name);
}

// A one-step parameter is a switch, on from 0.5. A list picks the nearest step text, e.g. 0.4 with
// 3 steps gives lround(1.2) = 1, the second text. Any other parameter is converted by the
// controller.
Value Vst3Plugin::value_of_(const Parameter& p, double normalized) const {
    if (p.step_count == 1)
        return Value{normalized >= 0.5};
    if (p.is_list()) {
        const auto step = static_cast<std::size_t>(std::lround(normalized * p.step_count));
        return Value{p.step_texts[std::min(step, p.step_texts.size() - 1)]};
    }
    return Value{controller_->normalizedParamToPlain(p.id, normalized)};
}

ParameterDescriptor Vst3Plugin::descriptor(const std::string& name) const {
    const Parameter& p = parameter_(name, nullptr);
    ParameterDescriptor d;
    d.value = value_of_(p, controller_->getParamNormalized(p.id));
    d.minimum = controller_->normalizedParamToPlain(p.id, 0.0);
    d.maximum = controller_->normalizedParamToPlain(p.id, 1.0);
    d.display_name = p.title;
    d.unit_label = p.units;
    // A switch also counts as discrete. valid_values is empty for continuous parameters and for
    // those whose texts could not all be read.
    d.is_boolean = p.step_count == 1;
    d.is_discrete = p.step_count > 0;
    d.valid_values = p.step_texts;
    return d;
}

Value Vst3Plugin::get_parameter(const std::string& name) const {
    const Parameter& p = parameter_(name, nullptr);
    return value_of_(p, controller_->getParamNormalized(p.id));
}

// A bool is accepted only for switches. Text matching a step text gives that step; other text
// counts as a number when it is one whole number, else the controller's parser gets it. A number
// must lie within the plain range, give or take a billionth of its width, and discrete values snap
// to the nearest step.
double Vst3Plugin::normalized_of_(const Parameter& p, const Value& value) const {
    if (const auto* on = std::get_if<bool>(&value)) {
        if (p.step_count != 1)
            throw std::invalid_argument("a switch value for a parameter that is not a switch");
        return *on ? 1.0 : 0.0;
    }
    std::optional<double> number;
    if (const auto* i = std::get_if<std::int64_t>(&value))
        number = static_cast<double>(*i);
    else if (const auto* d = std::get_if<double>(&value))
        number = *d;
    else if (const auto* text = std::get_if<std::string>(&value)) {
        // The first exact match wins, e.g. the third text of a 2-step parameter gives 2/2 = 1.
        for (std::size_t s = 0; s < p.step_texts.size(); ++s)
            if (p.step_texts[s] == *text)
                return static_cast<double>(s) / p.step_count;
        char* end = nullptr;
        const double parsed = std::strtod(text->c_str(), &end);
        // So "3" or "-6.5" parse here, but "3 dB" goes to the controller.
        if (!text->empty() && end != nullptr && *end == '\0') {
            number = parsed;
        } else {
            Vst::String128 wide{};
            Vst3Strings::to_utf16(*text, wide, 128);
            Vst::ParamValue normalized = 0.0;
            if (controller_->getParamValueByString(p.id, wide, normalized) == kResultOk &&
                normalized >= 0.0 && normalized <= 1.0)
                return normalized;
            throw std::invalid_argument("'" + *text + "' is not a value of " + p.title);
        }
    } else {
        throw std::invalid_argument("no value");
    }
    if (!std::isfinite(*number))
        throw std::invalid_argument("not a finite number");
    const double a = controller_->normalizedParamToPlain(p.id, 0.0);
    const double b = controller_->normalizedParamToPlain(p.id, 1.0);
    // Ordered because a parameter may map 0 to its higher plain value.
    const double low = std::min(a, b), high = std::max(a, b);
    const double slack = (high - low) * 1e-9;
    if (*number < low - slack || *number > high + slack)
        throw std::invalid_argument(format_number(*number) + " is outside " + format_number(low) +
                                    " to " + format_number(high));
    double normalized = std::clamp(controller_->plainParamToNormalized(p.id, *number), 0.0, 1.0);
    if (p.step_count > 0)
        normalized = std::round(normalized * p.step_count) / p.step_count;
    return normalized;
}

void Vst3Plugin::set_parameter(const std::string& name, const Value& value) {
    std::size_t index = 0;
    const Parameter& p = parameter_(name, &index);
    const double normalized = normalized_of_(p, value);
    // The controller shows the value at once; the queue passes it to the processor at the next
    // block.
    controller_->setParamNormalized(p.id, normalized);
    queue_->set(index, normalized);
}

IPlugView* Vst3Plugin::create_view() const {
    // Null when there is no controller or it offers no editor.
    return controller_ != nullptr ? controller_->createView(Vst::ViewType::kEditor) : nullptr;
}

}  // namespace tarvio
