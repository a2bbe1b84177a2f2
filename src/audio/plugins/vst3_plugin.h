// Vst3Plugin: one running instance of a VST3 effect: its component and
// edit controller (two objects, or one object that is both), set up for
// stereo 32-bit processing at the engine's rate, its parameters by
// identifier-safe name, and its processing of one block at a time.
//
// Loading (create()) sets the plug-in up completely: initialise, connect
// component and controller, copy the component's state to the controller,
// agree the bus layout (stereo in and out, or mono, which is fed the mean
// of both channels and whose output goes to both), setupProcessing,
// setActive and setProcessing. Only then does the instance exist, so a
// chain can put it on its board ready to run.
//
// Threads:
//  - process(): the render thread, one block at a time. It takes no lock
//    and allocates nothing: parameter values arrive through the lock-free
//    ParameterChangeQueue, every buffer is made by create().
//  - everything else (parameters, names, edit_controller(), create_view(),
//    the destructor): the user-interface thread. The destructor may also
//    run on the deferred releaser's thread when the last board holding the
//    instance is retired there; no block runs it by then.
//
// Editor: edit_controller() gives the plug-in's IEditController (owned by
// the instance, valid while it lives) and create_view() asks it for its
// "editor" IPlugView (the caller owns the returned reference and must
// release it, on the user-interface thread, before the instance goes).
// Edits made in the plug-in's own editor reach the processing through the
// component handler and are reported to `on_parameter_edit`.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include "audio/plugins/parameter_change_queue.h"
#include "audio/plugins/parameter_descriptor.h"
#include "audio/plugins/vst3_class_info.h"
#include "audio/plugins/vst3_component_handler.h"
#include "audio/plugins/vst3_parameter_changes.h"

namespace Steinberg {
class IPlugView;
}

namespace tarvio {

class Vst3Module;

class Vst3Plugin {
  public:
    /// What one call of process() came to.
    enum class Outcome {
        ok,          ///< the plug-in's output is in the block
        error,       ///< process() returned an error: the block is left as it came in
        non_finite,  ///< the output held NaN or infinity: the block is left as it came in
    };

    /// Makes and sets up an instance of `info` from `module`. Throws
    /// std::runtime_error with a readable text on any failure, after
    /// releasing whatever it had set up.
    static std::unique_ptr<Vst3Plugin> create(std::shared_ptr<Vst3Module> module,
                                              const Vst3ClassInfo& info, double sample_rate,
                                              std::size_t max_block);

    ~Vst3Plugin();
    Vst3Plugin(const Vst3Plugin&) = delete;
    Vst3Plugin& operator=(const Vst3Plugin&) = delete;

    /// Runs the plug-in over `frames` samples of each channel in place.
    /// Blocks longer than the set-up size go in pieces. A C++ exception the
    /// plug-in throws passes to the caller. Render thread.
    Outcome process(float* left, float* right, std::size_t frames);

    const std::string& name() const { return info_.name; }
    const Vst3ClassInfo& class_info() const { return info_; }
    /// Whether the class says it is an instrument, or it has no audio
    /// input but takes events.
    bool is_instrument() const { return instrument_; }
    /// Channels of the plug-in's main input and output (1 or 2).
    int input_channels() const { return in_channels_; }
    int output_channels() const { return out_channels_; }

    /// Parameter names in the plug-in's order (read-only and hidden
    /// parameters are left out).
    const std::vector<std::string>& parameter_names() const { return names_; }
    /// A snapshot of one parameter; throws std::out_of_range for an unknown name.
    ParameterDescriptor descriptor(const std::string& name) const;
    /// Current value (number in own units, boolean, or list text); throws
    /// for an unknown name.
    Value get_parameter(const std::string& name) const;
    /// Sets a parameter from a number in its own units, a boolean, or one
    /// of its valid values (a text). Throws std::invalid_argument (wrong
    /// kind, out of range, unknown text) or std::out_of_range (unknown name).
    void set_parameter(const std::string& name, const Value& value);

    /// The plug-in's controller (null when it has none). User-interface thread.
    Steinberg::Vst::IEditController* edit_controller() const { return controller_; }
    /// The plug-in's editor view, or null when it has none. The caller
    /// owns the reference. User-interface thread.
    Steinberg::IPlugView* create_view() const;
    /// Hears edits made in the plug-in's own editor: parameter name and
    /// value as get_parameter() would give it. User-interface thread.
    std::function<void(const std::string&, const Value&)> on_parameter_edit;

  private:
    struct Parameter {
        Steinberg::Vst::ParamID id = 0;
        std::string title;
        std::string units;
        Steinberg::int32 step_count = 0;
        Steinberg::int32 flags = 0;
        std::vector<std::string> step_texts;  // for discrete parameters
        bool is_list() const;
    };

    Vst3Plugin(std::shared_ptr<Vst3Module> module, const Vst3ClassInfo& info);
    void set_up_(double sample_rate, std::size_t max_block);
    void make_controller_();
    void agree_buses_();
    void read_parameters_();
    void tear_down_() noexcept;
    const Parameter& parameter_(const std::string& name, std::size_t* index) const;
    Value value_of_(const Parameter& p, double normalized) const;
    double normalized_of_(const Parameter& p, const Value& value) const;
    int index_of_id_(Steinberg::Vst::ParamID id) const;
    Outcome process_piece_(float* left, float* right, std::size_t frames);

    std::shared_ptr<Vst3Module> module_;
    Vst3ClassInfo info_;
    bool instrument_ = false;

    // Plug-in objects, each holding one reference; user-interface thread.
    Steinberg::Vst::IComponent* component_ = nullptr;
    Steinberg::Vst::IAudioProcessor* processor_ = nullptr;
    Steinberg::Vst::IEditController* controller_ = nullptr;
    bool single_object_ = false;
    bool component_initialized_ = false;
    bool controller_initialized_ = false;
    bool connected_ = false;
    bool active_ = false;
    bool processing_ = false;
    bool handler_set_ = false;

    std::vector<Parameter> parameters_;
    std::vector<std::string> names_;       // listed parameters' names
    std::vector<std::size_t> name_index_;  // names_[n] is parameters_[name_index_[n]]
    std::unique_ptr<ParameterChangeQueue> queue_;
    std::unique_ptr<Vst3ComponentHandler> handler_;

    // Render thread: buffers and process data, all made by create().
    int in_channels_ = 2;
    int out_channels_ = 2;
    std::size_t max_block_ = 0;
    std::vector<float> in_left_, in_right_, out_left_, out_right_;
    std::vector<float> silence_, discard_;
    std::vector<float*> aux_pointers_;  // channel pointers of every side bus
    std::vector<Steinberg::Vst::AudioBusBuffers> inputs_, outputs_;
    float* main_in_[2] = {nullptr, nullptr};
    float* main_out_[2] = {nullptr, nullptr};
    std::unique_ptr<Vst3ParameterChanges> changes_;
    Steinberg::Vst::ProcessContext context_{};
    Steinberg::Vst::ProcessData data_{};
};

}  // namespace tarvio
