// X11Tree: the X server's window tree as another client sees it, for
// checking that an editor's windows really exist, where and how large.
// Windows are X11 window ids; Xlib's own header stays out of the tests
// (its macros clash with the toolkit's).
#pragma once

#include <string>
#include <utility>

struct _XDisplay;

namespace tarvio::test {

using XWindow = unsigned long;

class X11Tree {
  public:
    X11Tree();
    ~X11Tree();
    X11Tree(const X11Tree&) = delete;
    X11Tree& operator=(const X11Tree&) = delete;

    /// The first window named `name` below `top` (the root when 0), or 0.
    XWindow find(const std::string& name, XWindow top = 0) const;
    /// Whether `window` is a direct child of `parent`.
    bool is_child(XWindow window, XWindow parent) const;
    /// Width and height of `window` (0 x 0 when it does not exist).
    std::pair<int, int> size(XWindow window) const;

  private:
    class QuietErrors;
    _XDisplay* display_;
};

}  // namespace tarvio::test
