// ModalDialogRegistry: knows every modal dialog of the program while it is
// open (the program's own dialogs, message boxes, native file and folder
// choosers: all of them pass through wxModalDialogHook) and every pop-up
// menu shown through UserPrompts, and can end them all when the program must
// close without questions (a termination signal during a logout).
//
// end_all() answers the innermost one as Cancel (as its Cancel button or
// Escape would), waits until its ShowModal has returned to the code that
// opened it, then ends the next one out, and so on; while it runs, a dialog
// about to open is answered Cancel without being shown. Once none is open
// and control is back in the main event loop, `when_none_open` runs. A
// dialog's own loop must have returned before its parent window may be
// destroyed: closing the main window under an open dialog crashes or hangs.
//
// One registry per process (the application owns it); current() gives it to
// code that shows pop-up menus.
//
// Threads: user-interface thread only.
#pragma once

#include <functional>
#include <vector>

#include <wx/modalhook.h>

class wxDialog;
class wxMenu;

namespace tarvio {

class ModalDialogRegistry : public wxModalDialogHook {
  public:
    /// Registers the hook and makes this the current registry.
    ModalDialogRegistry();
    ~ModalDialogRegistry() override;
    ModalDialogRegistry(const ModalDialogRegistry&) = delete;
    ModalDialogRegistry& operator=(const ModalDialogRegistry&) = delete;

    /// The registry of the running program, or nullptr.
    static ModalDialogRegistry* current();

    /// A pop-up menu shown for as long as this object lives.
    class PopupMenuScope {
      public:
        explicit PopupMenuScope(wxMenu& menu);
        ~PopupMenuScope();
        PopupMenuScope(const PopupMenuScope&) = delete;
        PopupMenuScope& operator=(const PopupMenuScope&) = delete;

      private:
        wxMenu& menu_;
        ModalDialogRegistry* registry_;
    };

    /// Dialogs and menus open now, outermost first.
    std::size_t open_count() const { return open_.size(); }
    /// Whether end_all() is at work: new dialogs are refused.
    bool ending() const { return ending_; }
    /// Ends every open dialog and menu as Cancel; `when_none_open` runs
    /// from the event loop once none is open (at once, posted, when none
    /// was).
    void end_all(std::function<void()> when_none_open);

  protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

  private:
    struct Entry {
        wxDialog* dialog = nullptr;
        wxMenu* menu = nullptr;
    };

    void add_(Entry entry);
    void remove_(const Entry& entry);
    /// Ends the innermost entry unless it is already on its way out, or
    /// reports that none is left.
    void end_next_();
    void post_next_();

    std::vector<Entry> open_;
    std::function<void()> when_none_open_;
    const void* ended_ = nullptr;  // the entry answered last, until it leaves
    bool ending_ = false;
    bool next_posted_ = false;
};

}  // namespace tarvio
