/*
 * Hosts a plug-in's editor view in a frame. attach() checks that the view supports X11 embedding
 * and sizes the frame from it. It then takes a native X11 window for the editor area and hands
 * that to the view, with frame_ as its IPlugFrame. Sizes the view asks for come back through
 * frame_ into resize_editor_, and user resizes go from on_size_ to the view. Each call into the
 * plug-in is wrapped in a try block. Closing runs detach_ then closed_, and both do nothing when
 * repeated.
 */
#include "gui/plugin_editor/plugin_editor_window.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>
#include <pluginterfaces/gui/iplugview.h>

#include "gui/plugin_editor/native_x11_window.h"
#include "utils/i18n.h"
#include "utils/logger.h"

namespace tarvio {

using namespace Steinberg;

namespace {

// A view that reports no size of its own gets this one.
constexpr int kDefaultWidth = 400;
constexpr int kDefaultHeight = 300;
// Sides taken from the view in attach() and in resize_editor_ are capped at this many pixels.
constexpr int kLargestSide = 16384;

// A positive value is capped, e.g. 20000 becomes 16384; zero or a negative value gives the
// fallback.
int side(int value, int fallback) {
    return value > 0 ? std::min(value, kLargestSide) : fallback;
}

}  // namespace

// A view that is null, throws, or does not answer kResultTrue counts as fixed-size, so the frame
// loses its resize border and maximise box; being static, this can run in the base-class
// initialiser.
long PluginEditorWindow::style_for_(IPlugView* view) {
    bool resizable = false;
    try {
        resizable = view != nullptr && view->canResize() == kResultTrue;
    } catch (...) {
    }
    return resizable ? wxDEFAULT_FRAME_STYLE
                     : wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX);
}

PluginEditorWindow::PluginEditorWindow(wxWindow* parent, const wxString& title, IPlugView* view)
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style_for_(view)),
      view_(view),
      frame_(run_loop_, [this](int width, int height) { return resize_editor_(width, height); }),
      editor_area_(new wxWindow(this, wxID_ANY)) {
    editor_area_->SetName(title);
    Bind(wxEVT_CLOSE_WINDOW, &PluginEditorWindow::on_close_, this);
    Bind(wxEVT_SIZE, &PluginEditorWindow::on_size_, this);
    Bind(wxEVT_CHAR_HOOK, &PluginEditorWindow::on_key_, this);
}

PluginEditorWindow::~PluginEditorWindow() {
    // detach_ comes first so on_closed runs after the view is released; both return at once when
    // close_editor already ran them.
    detach_();
    closed_();
}

std::string PluginEditorWindow::attach() {
    if (view_ == nullptr)
        return _("The plug-in could not open its editor.");
    std::string failure;
    try {
        if (view_->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) {
            failure = _("This plug-in's editor cannot be shown in an X11 window.");
        } else {
            ViewRect rect;
            const bool sized = view_->getSize(&rect) == kResultOk;
            // A view that fails getSize or reports a non-positive side gets 400 or 300 for that
            // side, e.g. a failed getSize gives 400 by 300.
            view_size_ = wxSize(side(sized ? rect.getWidth() : 0, kDefaultWidth),
                                side(sized ? rect.getHeight() : 0, kDefaultHeight));
            SetClientSize(view_size_);
            editor_area_->SetSize(0, 0, view_size_.x, view_size_.y);
            x11_window_ = native_x11_window(*editor_area_);
            if (x11_window_ == 0) {
                failure = _("Plug-in editors can only be shown on an X11 display.");
            } else {
                // setFrame comes before attached, so a view that calls back during attached
                // already finds its frame and, through it, the run loop.
                view_->setFrame(&frame_);
                if (view_->attached(reinterpret_cast<void*>(x11_window_),
                                    kPlatformTypeX11EmbedWindowID) == kResultOk)
                    attached_ = true;
                else
                    failure = _("The plug-in could not open its editor.");
            }
        }
    } catch (const std::exception& e) {
        failure = fmt::format(fmt::runtime(_("The plug-in's editor failed: {}")), e.what());
    } catch (...) {
        failure = _("The plug-in could not open its editor.");
    }
    if (!failure.empty()) {
        // On any failure detach_ releases the view, calling removed() only if attached succeeded,
        // and the window is never shown.
        detach_();
        return failure;
    }
    Show();
    Raise();
    return {};
}

void PluginEditorWindow::close_editor() {
    detach_();
    closed_();
    // Destroy defers the deletion of a top-level window, so the destructor's own detach_ and
    // closed_ later find nothing left to do.
    Destroy();
}

wxSize PluginEditorWindow::editor_size() const {
    return editor_area_->GetSize();
}

bool PluginEditorWindow::resize_editor_(int width, int height) {
    width = std::min(width, kLargestSide);
    height = std::min(height, kLargestSide);
    view_size_ = wxSize(width, height);
    SetClientSize(view_size_);
    editor_area_->SetSize(0, 0, width, height);
    return true;
}

void PluginEditorWindow::detach_() noexcept {
    if (view_ == nullptr)
        return;
    IPlugView* view = view_;
    view_ = nullptr;  // nothing reaches the view from here on, not even a nested call
    try {
        if (attached_)
            view->removed();
        view->setFrame(nullptr);
        view->release();
    } catch (...) {
        get_logger("plugins")->warn("A plug-in's editor failed while it was closed");
    }
    attached_ = false;
    run_loop_.clear();
}

void PluginEditorWindow::closed_() {
    if (closed_reported_)
        return;
    closed_reported_ = true;
    if (on_closed)
        on_closed();
}

void PluginEditorWindow::on_close_(wxCloseEvent&) {
    close_editor();
}

void PluginEditorWindow::on_key_(wxKeyEvent& event) {
    // Only a bare Escape closes the window; any other key, or Escape with a modifier, goes on to
    // normal handling.
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers())
        close_editor();
    else
        event.Skip();
}

void PluginEditorWindow::on_size_(wxSizeEvent& event) {
    const wxSize size = GetClientSize();
    editor_area_->SetSize(0, 0, size.x, size.y);
    // Skip(false) keeps the frame's default size handling from laying out editor_area_, the single
    // child, a second time.
    event.Skip(false);
    // Nothing goes to the view before it is attached, for an empty size, or for the size it was
    // last given. The last check also ignores the size event caused by resize_editor_'s own
    // SetClientSize.
    if (!attached_ || view_ == nullptr || size == view_size_ || size.x <= 0 || size.y <= 0)
        return;
    try {
        if (view_->canResize() != kResultTrue)
            return;
        ViewRect rect(0, 0, size.x, size.y);
        // The view may change rect to a size it accepts, and onSize gets that size. If it differs,
        // the window is set to it: a drag to 500 by 300 on a view that corrects the width to 600
        // ends at 600 by 300.
        view_->checkSizeConstraint(&rect);
        view_size_ = wxSize(rect.getWidth(), rect.getHeight());
        view_->onSize(&rect);
        if (view_size_ != size)
            resize_editor_(view_size_.x, view_size_.y);
    } catch (...) {
        get_logger("plugins")->warn("A plug-in's editor failed while it was resized");
    }
}

}  // namespace tarvio
