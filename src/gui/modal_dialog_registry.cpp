#include "gui/modal_dialog_registry.h"

#include <algorithm>
#include <utility>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/menu.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include "utils/logger.h"

namespace tarvio {

namespace {

ModalDialogRegistry* g_current = nullptr;

Logger& log() {
    static Logger logger = get_logger("gui");
    return logger;
}

/// Answers a dialog as its Cancel button (or Escape) would, so that its own
/// Cancel handler runs (an Options dialog takes back its previews).
void cancel_dialog(wxDialog& dialog) {
    if (dialog.IsModal()) {
        wxWindow* button = dialog.FindWindow(wxID_CANCEL);
        wxEvtHandler* target =
            button != nullptr ? button->GetEventHandler() : dialog.GetEventHandler();
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        cancel.SetEventObject(button != nullptr ? static_cast<wxObject*>(button) : &dialog);
        target->ProcessEvent(cancel);
        // A dialog whose Cancel did not end it (or that has none) is ended
        // all the same.
        if (dialog.IsModal())
            dialog.EndModal(wxID_CANCEL);
        return;
    }
#ifdef __WXGTK__
    // A native dialog running its own GTK loop (a message box).
    GtkWidget* widget = dialog.GetHandle();
    if (widget != nullptr && GTK_IS_DIALOG(widget)) {
        gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
        return;
    }
#endif
    log()->warn("A modal dialog ({}) could not be ended", dialog.GetTitle().utf8_string());
}

void cancel_menu(wxMenu& menu) {
#ifdef __WXGTK__
    if (menu.m_menu != nullptr)
        gtk_menu_shell_cancel(GTK_MENU_SHELL(menu.m_menu));
#else
    (void)menu;
#endif
}

}  // namespace

ModalDialogRegistry::ModalDialogRegistry() {
    Register();
    g_current = this;
}

ModalDialogRegistry::~ModalDialogRegistry() {
    if (g_current == this)
        g_current = nullptr;
}

ModalDialogRegistry* ModalDialogRegistry::current() {
    return g_current;
}

ModalDialogRegistry::PopupMenuScope::PopupMenuScope(wxMenu& menu)
    : menu_(menu), registry_(ModalDialogRegistry::current()) {
    if (registry_ != nullptr)
        registry_->add_(Entry{nullptr, &menu_});
}

ModalDialogRegistry::PopupMenuScope::~PopupMenuScope() {
    if (registry_ != nullptr)
        registry_->remove_(Entry{nullptr, &menu_});
}

int ModalDialogRegistry::Enter(wxDialog* dialog) {
    // The program is closing: nothing new is shown, and the code that asks
    // gets Cancel as its answer.
    if (ending_)
        return wxID_CANCEL;
    add_(Entry{dialog, nullptr});
    return wxID_NONE;
}

void ModalDialogRegistry::Exit(wxDialog* dialog) {
    remove_(Entry{dialog, nullptr});
}

void ModalDialogRegistry::add_(Entry entry) {
    open_.push_back(entry);
}

void ModalDialogRegistry::remove_(const Entry& entry) {
    const auto same = [&entry](const Entry& e) {
        return e.dialog == entry.dialog && e.menu == entry.menu;
    };
    const auto found = std::find_if(open_.rbegin(), open_.rend(), same);
    if (found != open_.rend())
        open_.erase(std::next(found).base());
    // Some dialogs pass through the hook twice (a native chooser inside the
    // toolkit's own dialog): the answered one leaves with its last entry.
    const void* key = entry.dialog != nullptr ? static_cast<const void*>(entry.dialog)
                                              : static_cast<const void*>(entry.menu);
    if (key == ended_ && std::none_of(open_.begin(), open_.end(), same))
        ended_ = nullptr;
    if (ending_)
        post_next_();
}

void ModalDialogRegistry::end_all(std::function<void()> when_none_open) {
    when_none_open_ = std::move(when_none_open);
    if (!ending_)
        log()->info("Ending {} open dialog(s) and menu(s) as Cancel", open_.size());
    ending_ = true;
    post_next_();
}

void ModalDialogRegistry::post_next_() {
    // Posted, never run inside a hook: the dialog's loop is still on the
    // stack when Exit is called.
    if (next_posted_ || wxTheApp == nullptr)
        return;
    next_posted_ = true;
    wxTheApp->CallAfter([this] {
        next_posted_ = false;
        end_next_();
    });
}

void ModalDialogRegistry::end_next_() {
    if (open_.empty()) {
        if (auto done = std::exchange(when_none_open_, nullptr))
            done();
        return;
    }
    const Entry innermost = open_.back();
    const void* key = innermost.dialog != nullptr ? static_cast<const void*>(innermost.dialog)
                                                  : static_cast<const void*>(innermost.menu);
    // Answered already: its loop ends, and its Exit posts the next step.
    if (key == ended_)
        return;
    ended_ = key;
    if (innermost.dialog != nullptr)
        cancel_dialog(*innermost.dialog);
    else
        cancel_menu(*innermost.menu);
}

}  // namespace tarvio
