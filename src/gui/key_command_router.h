// KeyCommandRouter: makes every key of the main window's keyboard table and
// of its menu bar run its command wherever the keyboard focus is in the
// window, once per key press. A focused control may keep a key for itself
// before the toolkit looks at accelerators (GTK's tree view behind the deck
// list takes Ctrl+N, Ctrl+P and Ctrl+F), and GTK matches a menu key written
// with a shifted punctuation mark ("Ctrl+Shift+.") against the shifted
// character, so it never fires. The router sees each key first, through the
// window's key hook: a key of the table runs the table's command, otherwise
// a key written on an enabled menu item runs that item (a check item is
// toggled first, as a click would); the key then goes no further, so
// neither the control nor the toolkit runs the command a second time. Other
// keys pass on unchanged.
//
// Threads: user-interface thread only.
#pragma once

#include <vector>

#include <wx/accel.h>

class wxFrame;
class wxKeyEvent;
class wxMenu;

namespace tarvio {

class KeyCommandRouter {
  public:
    /// Routes the keys of `window`, which outlives the router.
    explicit KeyCommandRouter(wxFrame& window);

    /// Adds a key of the window's table (its command identifier must be
    /// bound on the window).
    void add_table_entry(const wxAcceleratorEntry& entry);
    /// The table's keys in the order they were added.
    const std::vector<wxAcceleratorEntry>& table_entries() const { return table_; }

    /// Binds the window's key hook to route().
    void install();
    /// Runs the command of the key, when it has one: true if it ran.
    bool route(const wxKeyEvent& event);

  private:
    bool run_table_command(int flags, int key_code);
    bool run_menu_command(wxMenu& menu, int flags, int key_code);

    wxFrame& window_;
    std::vector<wxAcceleratorEntry> table_;
};

}  // namespace tarvio
