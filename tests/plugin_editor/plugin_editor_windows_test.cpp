// The plug-in editor windows with the real test plug-ins of
// TarvioTestEditor.vst3 under Xvfb: the editor's own X11 window inside the
// window's native area, its timer and pipe run by the toolkit's loop, its
// edits reaching the processing and the listener, resizing asked by the
// plug-in, closing, and the outcomes of plug-ins without a usable editor.
#include "gui/effects/plugin_editor_windows.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/toplevel.h>

#include "audio/effects/hosted_plugin.h"
#include "audio/plugins/vst3_plugin_loader.h"
#include "audio/effects/fake_plugin.h"
#include "gui/plugin_editor/plugin_editor_window.h"
#include "plugin_editor/x11_tree.h"
#include "support/wx_test_environment.h"
#include "audio/plugins/test_bundles.h"

namespace tarvio {
namespace {

using test::X11Tree;

constexpr int kRate = 48000;
constexpr int kPatience = 3000;  // event-loop passes (about 30 s) before giving up

std::unique_ptr<HostedPlugin> load(const std::string& module, const std::string& name) {
    return std::make_unique<HostedPlugin>(
        Vst3PluginLoader::load(test::test_bundle(module), name, kRate, 512), kRate);
}

// The level the plug-in's processing applies now, measured on a block of ones.
float processed_level(HostedPlugin& plugin) {
    std::vector<float> left(64, 1.0f), right(64, 1.0f);
    plugin.process(left.data(), right.data(), left.size());
    return left.back();
}

// Runs the toolkit's loop, where the plug-ins' timers and descriptors run
// (the test has no running wx event loop to do it), until `done`.
bool process_events_until(const std::function<bool()>& done, int passes) {
    return test::process_events_until(
        [&] {
            for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
            }
            return done();
        },
        passes);
}

bool is_top_level(const wxWindow* window) {
    const auto& windows = wxTopLevelWindows;
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

bool has_window_titled(const wxString& title) {
    return std::any_of(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), [&](wxWindow* w) {
        auto* top = dynamic_cast<wxTopLevelWindow*>(w);
        return top != nullptr && top->GetTitle() == title;
    });
}

class PluginEditorWindowsTest : public testing::Test {
  protected:
    void SetUp() override {
        parent_ = new wxFrame(nullptr, wxID_ANY, "Audio Effects");
        parent_->Show();
    }
    void TearDown() override {
        windows_.close_all();  // the editors go before their plug-ins
        plugins_.clear();
        parent_->Destroy();
        test::flush_events();
    }

    // A plug-in kept until the editors are closed, as the effects dialog does.
    template <typename Plugin>
    Plugin& keep(std::unique_ptr<Plugin> plugin) {
        Plugin& kept = *plugin;
        plugins_.push_back(std::move(plugin));
        return kept;
    }
    HostedPlugin& load_kept(const std::string& module, const std::string& name) {
        return keep(load(module, name));
    }

    wxFrame* parent_ = nullptr;
    std::vector<std::unique_ptr<EffectPlugin>> plugins_;
    PluginEditorWindows windows_;
};

TEST_F(PluginEditorWindowsTest, EmbedsTheEditorRunsItsLoopAndFollowsItsSize) {
    HostedPlugin* plugin = &load_kept("TarvioTestEditor", "Tarvio Editor");
    std::vector<std::pair<std::string, Value>> edits;
    plugin->plugin().on_parameter_edit = [&](const std::string& name, const Value& value) {
        edits.emplace_back(name, value);
    };

    const auto result = windows_.open(parent_, *plugin, "Tarvio Editor");
    ASSERT_EQ(result.outcome, PluginEditorWindows::Outcome::kOpened) << result.error;
    PluginEditorWindow* window = windows_.window_of(plugin);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetTitle(), "Tarvio Editor");
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(window->editor_size(), wxSize(320, 200)) << "the view's own size";

    // The plug-in's window is a real X11 child of the editor's native area.
    X11Tree tree;
    const test::XWindow area = window->editor_x11_window();
    ASSERT_NE(area, 0u);
    const test::XWindow view = tree.find("Tarvio Editor View", area);
    ASSERT_NE(view, 0u);
    EXPECT_TRUE(tree.is_child(view, area));
    EXPECT_EQ(window->run_loop().timer_count(), 1u);
    EXPECT_EQ(window->run_loop().event_handler_count(), 1u);

    // The timer's edit (Level) and the pipe handler's edit (Pipe) reach the
    // controller, the listener and the processing.
    ASSERT_TRUE(process_events_until(
        [&] {
            return plugin->get_parameter("level") == Value{0.25} &&
                   plugin->get_parameter("pipe") == Value{true};
        },
        kPatience));
    EXPECT_NE(
        std::find(edits.begin(), edits.end(), std::make_pair(std::string("level"), Value{0.25})),
        edits.end());
    EXPECT_NE(
        std::find(edits.begin(), edits.end(), std::make_pair(std::string("pipe"), Value{true})),
        edits.end());
    EXPECT_FLOAT_EQ(processed_level(*plugin), 0.25f);

    // The pipe handler asked for 520 x 360: the window's area and the
    // plug-in's own window (told by onSize) take it.
    EXPECT_TRUE(process_events_until(
        [&] {
            return window->editor_size() == wxSize(520, 360) &&
                   tree.size(area) == std::make_pair(520, 360) &&
                   tree.size(view) == std::make_pair(520, 360);
        },
        kPatience))
        << tree.size(area).first << " x " << tree.size(area).second;

    // The user makes the window larger: the plug-in (which may be resized)
    // is told and its own window follows.
    window->SetClientSize(600, 420);
    EXPECT_TRUE(process_events_until([&] { return tree.size(view) == std::make_pair(600, 420); },
                                     kPatience))
        << tree.size(view).first << " x " << tree.size(view).second;

    // Opening again raises the same window.
    EXPECT_EQ(windows_.open(parent_, *plugin, "Tarvio Editor").outcome,
              PluginEditorWindows::Outcome::kOpened);
    EXPECT_EQ(windows_.window_of(plugin), window);
    EXPECT_EQ(windows_.open_count(), 1u);

    // Closing detaches the view at once (the plug-in removes its window)
    // and the window goes.
    windows_.close(plugin);
    EXPECT_EQ(windows_.open_count(), 0u);
    EXPECT_EQ(tree.find("Tarvio Editor View"), 0u);
    EXPECT_TRUE(process_events_until([&] { return !is_top_level(window); }, kPatience));
}

TEST_F(PluginEditorWindowsTest, ClosingByTheUserAndCloseAllEndEveryEditor) {
    HostedPlugin* first = &load_kept("TarvioTestEditor", "Tarvio Editor");
    HostedPlugin* second = &load_kept("TarvioTestEditor", "Tarvio Editor");
    HostedPlugin* third = &load_kept("TarvioTestEditor", "Tarvio Editor");
    for (HostedPlugin* plugin : {first, second, third})
        ASSERT_EQ(windows_.open(parent_, *plugin, "Tarvio Editor").outcome,
                  PluginEditorWindows::Outcome::kOpened);
    EXPECT_EQ(windows_.open_count(), 3u);

    // The user closes one with the window's close button, another with
    // Escape: they are forgotten.
    windows_.window_of(first)->Close(true);
    EXPECT_EQ(windows_.window_of(first), nullptr);
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    PluginEditorWindow* second_window = windows_.window_of(second);
    escape.SetEventObject(second_window);
    second_window->GetEventHandler()->ProcessEvent(escape);
    EXPECT_EQ(windows_.window_of(second), nullptr);
    EXPECT_EQ(windows_.open_count(), 1u);

    windows_.close_all();
    EXPECT_EQ(windows_.open_count(), 0u);
    X11Tree tree;
    EXPECT_EQ(tree.find("Tarvio Editor View"), 0u);
    EXPECT_TRUE(
        process_events_until([] { return !has_window_titled("Tarvio Editor"); }, kPatience));

    // The plug-ins' editors can be opened again after all that.
    ASSERT_EQ(windows_.open(parent_, *second, "Tarvio Editor").outcome,
              PluginEditorWindows::Outcome::kOpened);
    EXPECT_EQ(windows_.open_count(), 1u);
}

TEST_F(PluginEditorWindowsTest, APluginThatLeavesItsHandlersBehindIsNotCalledAfterClosing) {
    HostedPlugin* plugin = &load_kept("TarvioTestEditor", "Tarvio Editor Careless");
    int edits = 0;
    plugin->plugin().on_parameter_edit = [&](const std::string&, const Value&) { ++edits; };
    ASSERT_EQ(windows_.open(parent_, *plugin, "Careless").outcome,
              PluginEditorWindows::Outcome::kOpened);
    const PluginEditorWindow* window = windows_.window_of(plugin);
    EXPECT_EQ(window->run_loop().timer_count() + window->run_loop().event_handler_count(), 2u);

    windows_.close(plugin);
    // Its pipe is readable now: a descriptor still watched would be
    // called in each of these passes, and each call moves Level.
    for (int i = 0; i < 20; ++i)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(plugin->get_parameter("level"), Value{1.0});
}

TEST_F(PluginEditorWindowsTest, PluginsWithoutAUsableEditor) {
    using Outcome = PluginEditorWindows::Outcome;
    struct Case {
        const char* what;
        std::function<std::unique_ptr<EffectPlugin>()> make;
        Outcome outcome;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"not a VST3 plug-in", [] { return std::make_unique<test::FakePlugin>(); },
         Outcome::kNotAvailable, ""},
        {"no editor view", [] { return load("TarvioTestEffects", "Tarvio Gain"); },
         Outcome::kNotAvailable, ""},
        {"view refuses X11", [] { return load("TarvioTestEditor", "Tarvio Editor Refusing"); },
         Outcome::kFailed, "This plug-in's editor cannot be shown in an X11 window."},
        {"view fails to attach", [] { return load("TarvioTestEditor", "Tarvio Editor Failing"); },
         Outcome::kFailed, "The plug-in could not open its editor."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EffectPlugin* plugin = &keep(c.make());
        const auto result = windows_.open(parent_, *plugin, "Editor");
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(windows_.open_count(), 0u);
        windows_.close(plugin);  // nothing to close: no harm
        EXPECT_TRUE(process_events_until([] { return !has_window_titled("Editor"); }, kPatience));
    }
}

}  // namespace
}  // namespace tarvio
