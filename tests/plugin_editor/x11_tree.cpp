/*
 * Opens a connection of its own to the X server and reads the window tree as that separate client
 * sees it. find searches depth-first from a top window, or from the root when given 0, for the
 * first window whose fetched name equals the given one. is_child lists one window's direct
 * children, and size reads a window's attributes. Each query runs inside a QuietErrors scope, so a
 * window that disappears during the query gives an empty child list, no name or a 0 x 0 size, and
 * the process-wide error handler never sees those errors.
 */
#include "plugin_editor/x11_tree.h"

#include <stdexcept>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tarvio::test {

namespace {

int ignore_errors(Display*, XErrorEvent*) {
    return 0;  // a window that went away between listing and asking
}

// Returns an empty vector when XQueryTree fails or the window has no children; Xlib's own list is
// copied and then freed at once.
std::vector<Window> children_of(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0 && children) {
        out.assign(children, children + count);
        XFree(children);
    }
    return out;
}

}  // namespace

// Only a failed connection throws; the destructor's XCloseDisplay therefore always has a live
// display to close.
X11Tree::X11Tree() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr)
        throw std::runtime_error("no X display");
}

X11Tree::~X11Tree() {
    XCloseDisplay(display_);
}

// Xlib has one error handler for the whole process (the toolkit's): it is
// replaced only while this client asks.
class X11Tree::QuietErrors {
  public:
    explicit QuietErrors(Display* display) : display_(display) {
        // Syncing before the swap makes errors from earlier requests reach the previous handler
        // and not the silent one.
        XSync(display_, False);
        previous_ = XSetErrorHandler(&ignore_errors);
    }
    ~QuietErrors() {
        // Syncing again drains this scope's errors while they are still ignored, and only then is
        // the previous handler put back.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }

  private:
    Display* display_;
    XErrorHandler previous_;
};

XWindow X11Tree::find(const std::string& name, XWindow top) const {
    QuietErrors quiet(display_);
    // The stack is popped from the back, so each window's last-listed child is searched first; a
    // window with no name is still descended into.
    std::vector<Window> todo{top != 0 ? top : DefaultRootWindow(display_)};
    while (!todo.empty()) {
        const Window w = todo.back();
        todo.pop_back();
        char* window_name = nullptr;
        if (XFetchName(display_, w, &window_name) != 0 && window_name != nullptr) {
            const bool match = name == window_name;
            XFree(window_name);
            if (match)
                return w;
        }
        for (Window child : children_of(display_, w))
            todo.push_back(child);
    }
    return 0;
}

bool X11Tree::is_child(XWindow window, XWindow parent) const {
    QuietErrors quiet(display_);
    for (Window child : children_of(display_, parent))
        if (child == window)
            return true;
    return false;
}

std::pair<int, int> X11Tree::size(XWindow window) const {
    QuietErrors quiet(display_);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) == 0)
        return {0, 0};
    return {attributes.width, attributes.height};
}

}  // namespace tarvio::test
