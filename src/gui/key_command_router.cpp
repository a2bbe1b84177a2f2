#include "gui/key_command_router.h"

#include <array>
#include <cstddef>
#include <memory>

#include <wx/event.h>
#include <wx/frame.h>
#include <wx/menu.h>

#ifdef __WXGTK__
#include <gdk/gdk.h>
#endif

namespace tarvio {

namespace {

// The character a key gives without Shift, or 0 when unknown: the key of
// "Ctrl+Shift+." is reported as ">" on a US keyboard.
int unshifted_character(const wxKeyEvent& event) {
#ifdef __WXGTK__
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    guint keyval = 0;
    // wxGTK reports the hardware key code as the raw key flags.
    if (keymap &&
        gdk_keymap_translate_keyboard_state(keymap, event.GetRawKeyFlags(), GdkModifierType(0), 0,
                                            &keyval, nullptr, nullptr, nullptr)) {
        return static_cast<int>(gdk_keyval_to_unicode(keyval));
    }
#else
    (void)event;
#endif
    return 0;
}

// Letters are written upper case in accelerators.
int accelerator_key(int code) {
    return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
}

}  // namespace

KeyCommandRouter::KeyCommandRouter(wxFrame& window) : window_(window) {}

void KeyCommandRouter::add_table_entry(const wxAcceleratorEntry& entry) {
    table_.push_back(entry);
}

void KeyCommandRouter::install() {
    window_.Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (!route(event))
            event.Skip();
    });
}

bool KeyCommandRouter::route(const wxKeyEvent& event) {
    // NumLock and other lock keys do not change what a key means.
    const int flags = event.GetModifiers() & (wxMOD_ALT | wxMOD_CONTROL | wxMOD_SHIFT);
    static_assert(int(wxMOD_ALT) == int(wxACCEL_ALT) && int(wxMOD_CONTROL) == int(wxACCEL_CTRL) &&
                  int(wxMOD_SHIFT) == int(wxACCEL_SHIFT));
    const std::array<int, 2> codes = {accelerator_key(event.GetKeyCode()),
                                      accelerator_key(unshifted_character(event))};
    for (int code : codes) {
        if (code > 0 && run_table_command(flags, code))
            return true;
    }
    wxMenuBar* bar = window_.GetMenuBar();
    if (!bar)
        return false;
    for (int code : codes) {
        if (code <= 0)
            continue;
        for (std::size_t i = 0; i < bar->GetMenuCount(); ++i) {
            if (bar->IsEnabledTop(i) && run_menu_command(*bar->GetMenu(i), flags, code))
                return true;
        }
    }
    return false;
}

bool KeyCommandRouter::run_table_command(int flags, int key_code) {
    for (const wxAcceleratorEntry& entry : table_) {
        if (entry.GetFlags() != flags || entry.GetKeyCode() != key_code)
            continue;
        wxCommandEvent command(wxEVT_MENU, entry.GetCommand());
        command.SetEventObject(&window_);
        window_.GetEventHandler()->ProcessEvent(command);
        return true;
    }
    return false;
}

bool KeyCommandRouter::run_menu_command(wxMenu& menu, int flags, int key_code) {
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (wxMenu* submenu = item->GetSubMenu()) {
            if (item->IsEnabled() && run_menu_command(*submenu, flags, key_code))
                return true;
            continue;
        }
        std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        if (!accel || accel->GetFlags() != flags || accel->GetKeyCode() != key_code)
            continue;
        // A disabled item keeps its key from doing anything, as in the menu.
        if (!item->IsEnabled())
            return true;
        int checked = -1;
        if (item->IsCheckable()) {
            item->Check(!item->IsChecked());
            checked = item->IsChecked() ? 1 : 0;
        }
        // As a click would: the menu's own handlers (Recent Files binds
        // there), then the window's.
        menu.SendEvent(item->GetId(), checked);
        return true;
    }
    return false;
}

}  // namespace tarvio
