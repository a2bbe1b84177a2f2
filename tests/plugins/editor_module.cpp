// TarvioTestEditor.vst3: effects with a native editor for the host's editor
// windows. Each is one object with a Level (output = Level x input) and a
// Pipe switch.
//  - "Tarvio Editor": its view puts an X11 child window named
//    "Tarvio Editor View" into the host's window, registers a timer and the
//    read end of a pipe with the host's run loop. The first tick sets Level
//    to 0.25 through the component handler (beginEdit, performEdit,
//    endEdit) and writes a byte into the pipe; the first byte read sets
//    Pipe on and asks the host for a size of 520 x 360 (resizeView). It
//    unregisters everything when it is removed.
//  - "Tarvio Editor Refusing": its view does not support X11 windows.
//  - "Tarvio Editor Failing": its view fails to attach.
//  - "Tarvio Editor Careless": its view leaves its timer and pipe registered
//    when it is removed, makes the pipe readable then and keeps itself
//    alive; each call after that moves Level, so a host that keeps calling
//    is seen. Before that it does nothing.
#include <fcntl.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <pluginterfaces/gui/iplugview.h>

#include "plugins/test_plugin_kit.h"

namespace Steinberg {
DEF_CLASS_IID(IPlugView)
DEF_CLASS_IID(IPlugFrame)
namespace Linux {
DEF_CLASS_IID(IEventHandler)
DEF_CLASS_IID(ITimerHandler)
DEF_CLASS_IID(IRunLoop)
}  // namespace Linux
}  // namespace Steinberg

namespace test_plugins {
namespace {

enum EditorParam : Vst::ParamID { kLevel = 0, kPipe = 1 };
enum class Mode { working, refusing, failing, careless };

constexpr int kInitialWidth = 320;
constexpr int kInitialHeight = 200;

class EditorPlugin;

class EditorView : public IPlugView, public Linux::ITimerHandler, public Linux::IEventHandler {
  public:
    EditorView(EditorPlugin& plugin, Mode mode);
    virtual ~EditorView();

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        void* found = nullptr;
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
            FUnknownPrivate::iidEqual(iid, IPlugView::iid))
            found = static_cast<IPlugView*>(this);
        else if (FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid))
            found = static_cast<Linux::ITimerHandler*>(this);
        else if (FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid))
            found = static_cast<Linux::IEventHandler*>(this);
        *obj = found;
        if (found == nullptr)
            return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return ++refs_; }
    uint32 PLUGIN_API release() override {
        const uint32 left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override {
        if (mode_ == Mode::refusing)
            return kResultFalse;
        return std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
    }
    tresult PLUGIN_API attached(void* parent, FIDString type) override;
    tresult PLUGIN_API removed() override;
    tresult PLUGIN_API onWheel(float) override { return kResultFalse; }
    tresult PLUGIN_API onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API getSize(ViewRect* size) override {
        *size = size_;
        return kResultOk;
    }
    tresult PLUGIN_API onSize(ViewRect* new_size) override {
        size_ = *new_size;
        if (display_ != nullptr) {
            XResizeWindow(display_, child_, static_cast<unsigned>(size_.getWidth()),
                          static_cast<unsigned>(size_.getHeight()));
            XSync(display_, False);
        }
        return kResultOk;
    }
    tresult PLUGIN_API onFocus(TBool) override { return kResultOk; }
    tresult PLUGIN_API setFrame(IPlugFrame* frame) override {
        frame_ = frame;
        return kResultOk;
    }
    tresult PLUGIN_API canResize() override { return kResultTrue; }
    tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override {
        rect->right = rect->left + std::max(rect->getWidth(), 100);
        rect->bottom = rect->top + std::max(rect->getHeight(), 80);
        return kResultOk;
    }

    void PLUGIN_API onTimer() override;
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override;

  private:
    void edit(Vst::ParamID id, double value);

    EditorPlugin& plugin_;
    const Mode mode_;
    std::atomic<uint32> refs_{1};
    ViewRect size_{0, 0, kInitialWidth, kInitialHeight};
    IPlugFrame* frame_ = nullptr;
    Linux::IRunLoop* run_loop_ = nullptr;
    Display* display_ = nullptr;
    Window child_ = 0;
    int pipe_[2] = {-1, -1};
    int ticks_ = 0;
    int reads_ = 0;
    int late_calls_ = 0;  // calls after removed(), careless mode
    bool removed_ = false;
};

class EditorPlugin : public KitPlugin {
  public:
    explicit EditorPlugin(Mode mode)
        : KitPlugin(PluginConfig{},
                    {{kLevel, "Level", "", 0, 0.0, 1.0, 1.0, Vst::ParameterInfo::kCanAutomate, {}},
                     {kPipe, "Pipe", "", 1, 0.0, 1.0, 0.0, Vst::ParameterInfo::kCanAutomate, {}}}),
          mode_(mode) {}

    tresult process_audio(Vst::ProcessData& data) override {
        const float level = static_cast<float>(value(kLevel));
        for (int c = 0; c < 2; ++c) {
            const float* in = data.inputs[0].channelBuffers32[c];
            float* out = data.outputs[0].channelBuffers32[c];
            for (int32 i = 0; i < data.numSamples; ++i)
                out[i] = level * in[i];
        }
        return kResultOk;
    }
    tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler* handler) override {
        handler_ = handler;
        return KitPlugin::setComponentHandler(handler);
    }
    IPlugView* PLUGIN_API createView(FIDString name) override {
        if (name == nullptr || std::strcmp(name, Vst::ViewType::kEditor) != 0)
            return nullptr;
        return new EditorView(*this, mode_);
    }

    // An edit made in the editor: the controller's value, then the host.
    void edit(Vst::ParamID id, double value) {
        setParamNormalized(id, value);
        if (handler_ == nullptr)
            return;
        handler_->beginEdit(id);
        handler_->performEdit(id, value);
        handler_->endEdit(id);
    }

  private:
    const Mode mode_;
    Vst::IComponentHandler* handler_ = nullptr;
};

EditorView::EditorView(EditorPlugin& plugin, Mode mode) : plugin_(plugin), mode_(mode) {
    plugin_.addRef();
}

EditorView::~EditorView() {
    for (int fd : pipe_)
        if (fd >= 0)
            close(fd);
    plugin_.release();
}

tresult PLUGIN_API EditorView::attached(void* parent, FIDString type) {
    if (mode_ == Mode::failing || std::strcmp(type, kPlatformTypeX11EmbedWindowID) != 0)
        return kResultFalse;
    if (frame_ == nullptr ||
        frame_->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&run_loop_)) !=
            kResultOk)
        return kResultFalse;
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr)
        return kResultFalse;
    child_ = XCreateSimpleWindow(display_, reinterpret_cast<Window>(parent), 0, 0,
                                 static_cast<unsigned>(size_.getWidth()),
                                 static_cast<unsigned>(size_.getHeight()), 0, 0, 0x3366cc);
    XStoreName(display_, child_, "Tarvio Editor View");
    XMapWindow(display_, child_);
    XSync(display_, False);
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return kResultFalse;
    run_loop_->registerEventHandler(this, pipe_[0]);
    run_loop_->registerTimer(this, 20);
    if (mode_ == Mode::careless)
        addRef();  // never released: a careless editor outlives its host's reference
    return kResultOk;
}

tresult PLUGIN_API EditorView::removed() {
    removed_ = true;
    if (mode_ == Mode::careless)
        (void)!write(pipe_[1], "x", 1);
    if (mode_ != Mode::careless && run_loop_ != nullptr) {
        run_loop_->unregisterTimer(this);
        run_loop_->unregisterEventHandler(this);
    }
    if (display_ != nullptr) {
        XDestroyWindow(display_, child_);
        XCloseDisplay(display_);
        display_ = nullptr;
    }
    if (run_loop_ != nullptr && mode_ != Mode::careless) {
        run_loop_->release();
        run_loop_ = nullptr;
    }
    return kResultOk;
}

void PLUGIN_API EditorView::onTimer() {
    if (removed_) {
        plugin_.edit(kLevel, 0.01 * (++late_calls_ % 100));
        return;
    }
    if (mode_ == Mode::careless || ++ticks_ != 1)
        return;
    plugin_.edit(kLevel, 0.25);
    (void)!write(pipe_[1], "x", 1);
}

void PLUGIN_API EditorView::onFDIsSet(Linux::FileDescriptor fd) {
    if (removed_) {
        plugin_.edit(kLevel, 0.01 * (++late_calls_ % 100));
        return;
    }
    if (mode_ == Mode::careless)
        return;
    char buffer[16];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    if (++reads_ != 1)
        return;
    plugin_.edit(kPipe, 1.0);
    ViewRect wanted(0, 0, 520, 360);
    if (frame_ != nullptr)
        frame_->resizeView(this, &wanted);
}

const TUID kEditorCid = {'T', 'a', 'r', 'v', 'i', 'o', 'E', 'd',
                         'i', 't', 'o', 'r', '0', '0', '0', '1'};
const TUID kRefusingCid = {'T', 'a', 'r', 'v', 'i', 'o', 'E', 'd',
                           'i', 't', 'o', 'r', 'R', 'e', 'f', '1'};
const TUID kFailingCid = {'T', 'a', 'r', 'v', 'i', 'o', 'E', 'd',
                          'i', 't', 'o', 'r', 'F', 'a', 'i', '1'};
const TUID kCarelessCid = {'T', 'a', 'r', 'v', 'i', 'o', 'E', 'd',
                           'i', 't', 'o', 'r', 'C', 'a', 'r', '1'};

ClassEntry editor_class(const char* cid, const char* name, Mode mode) {
    return {cid, name, kVstAudioEffectClass, "Fx", [mode]() -> FUnknown* {
                return static_cast<Vst::IComponent*>(new EditorPlugin(mode));
            }};
}

}  // namespace

KitFactory* make_factory() {
    return new KitFactory({
        editor_class(kEditorCid, "Tarvio Editor", Mode::working),
        editor_class(kRefusingCid, "Tarvio Editor Refusing", Mode::refusing),
        editor_class(kFailingCid, "Tarvio Editor Failing", Mode::failing),
        editor_class(kCarelessCid, "Tarvio Editor Careless", Mode::careless),
    });
}

}  // namespace test_plugins

TEST_PLUGIN_ENTRY_POINTS
