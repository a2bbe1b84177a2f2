#include "gui/keyboard_shortcuts.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include <wx/accel.h>
#include <wx/menu.h>

#ifdef __WXGTK__
#include <gdk/gdk.h>
#endif

#include "config/config_manager.h"
#include "config/defaults.h"
#include "gui/main_frame.h"
#include "qivwxcontrols/universal_list_ctrl.h"

namespace tarvio {

namespace {

// The character a key gives without Shift, or 0 when unknown. GTK matches a
// key written with a shifted punctuation mark ("Ctrl+Shift+.") against the
// shifted character (">" on a US keyboard), so such menu keys never fire;
// the window recognises them by the key itself.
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

// The id of the menu item (in `menu` or its submenus) whose key is
// `flags` + `key_code`, or wxNOT_FOUND.
int menu_item_with_key(const wxMenu& menu, int flags, int key_code) {
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (const wxMenu* submenu = item->GetSubMenu()) {
            if (int id = menu_item_with_key(*submenu, flags, key_code); id != wxNOT_FOUND)
                return id;
            continue;
        }
        std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        if (accel && accel->GetFlags() == flags && accel->GetKeyCode() == key_code)
            return item->GetId();
    }
    return wxNOT_FOUND;
}

bool is_inside(const wxWindow* window, const wxWindow* container) {
    for (; window != nullptr; window = window->GetParent()) {
        if (window == container)
            return true;
    }
    return false;
}

// Keys the toolkit does not deliver to the window's menus:
// - Ctrl+Shift+. ("Stop active deck"), which GTK matches against the
//   shifted character;
// - Ctrl+N and Ctrl+P while the deck list has the focus: GTK's tree view
//   behind the list takes them for its own cursor moves, so the menu items
//   with these keys (New, Play/Pause all decks) are run here instead.
void bind_keys_the_toolkit_keeps(MainFrame& owner) {
    MainFrame* frame = &owner;
    owner.Bind(wxEVT_CHAR_HOOK, [frame](wxKeyEvent& event) {
        if (event.GetModifiers() == (wxMOD_CONTROL | wxMOD_SHIFT) &&
            unshifted_character(event) == '.') {
            wxCommandEvent command(wxEVT_MENU);
            frame->_on_active_stop(command);
            return;
        }
        const int key = event.GetKeyCode();
        if (event.GetModifiers() == wxMOD_CONTROL && (key == 'N' || key == 'P') &&
            frame->deck_listbox && frame->GetMenuBar() &&
            is_inside(wxWindow::FindFocus(), frame->deck_listbox->GetControl())) {
            const wxMenuBar& bar = *frame->GetMenuBar();
            for (std::size_t i = 0; i < bar.GetMenuCount(); ++i) {
                const int id = menu_item_with_key(*bar.GetMenu(i), wxACCEL_CTRL, key);
                if (id == wxNOT_FOUND)
                    continue;
                wxCommandEvent command(wxEVT_MENU, id);
                command.SetEventObject(frame);
                frame->GetEventHandler()->ProcessEvent(command);
                return;
            }
        }
        event.Skip();
    });
}

}  // namespace

void _add_keyboard_shortcut(MainFrame& owner, std::vector<wxAcceleratorEntry>& entries, int flags,
                            int key_code, std::function<void(wxCommandEvent&)> handler) {
    const int id = wxWindow::NewControlId();
    entries.emplace_back(flags, key_code, id);
    owner.Bind(wxEVT_MENU, std::move(handler), id);
}

void setup_keyboard_shortcuts(MainFrame& owner) {
    std::vector<wxAcceleratorEntry> entries;
    MainFrame* frame = &owner;
    auto add = [&](int flags, int key, std::function<void(wxCommandEvent&)> handler) {
        _add_keyboard_shortcut(owner, entries, flags, key, std::move(handler));
    };
    auto method = [frame](void (MainFrame::*handler)(wxCommandEvent&)) {
        return [frame, handler](wxCommandEvent& event) { (frame->*handler)(event); };
    };

    const int deck_count = owner.config_manager->get_deck_count();
    for (int number = 1; number <= deck_count; ++number) {
        const int flags = number <= 10 ? wxACCEL_CTRL : wxACCEL_CTRL | wxACCEL_ALT;
        const int index = number - 1;
        add(flags, '0' + number % 10,
            [frame, index](wxCommandEvent&) { frame->_on_deck_shortcut(index); });
    }

    add(wxACCEL_CTRL, WXK_TAB, method(&MainFrame::_on_next_deck));
    add(wxACCEL_CTRL | wxACCEL_SHIFT, WXK_TAB, method(&MainFrame::_on_previous_deck));
    const std::pair<int, const char*> modes[] = {{WXK_F3, MODE_MIXER},
                                                 {WXK_F4, MODE_SOLO},
                                                 {WXK_F5, MODE_AUTOMATIC},
                                                 {WXK_F7, MODE_MULTIROOM}};
    for (const auto& [key, mode] : modes) {
        add(wxACCEL_NORMAL, key,
            [frame, mode = std::string(mode)](wxCommandEvent&) { frame->_set_mode_with_ui(mode); });
    }
    add(wxACCEL_CTRL, 'M', method(&MainFrame::_on_mute_active_deck));
    add(wxACCEL_CTRL, 'L', method(&MainFrame::_on_loop_active_deck));
    add(wxACCEL_CTRL, 'R', method(&MainFrame::_on_toggle_recording));
    add(wxACCEL_CTRL | wxACCEL_SHIFT, 'R', method(&MainFrame::_on_toggle_deck_recording_shortcut));
    add(wxACCEL_NORMAL, WXK_F6, method(&MainFrame::_on_jump_to_panel));
    add(wxACCEL_CTRL, 'F', method(&MainFrame::_on_shortcut_load_file));
    add(wxACCEL_CTRL, 'U', method(&MainFrame::_on_shortcut_load_url));
    add(wxACCEL_CTRL, 'D', method(&MainFrame::_on_shortcut_load_soundcard_input));
    add(wxACCEL_NORMAL, WXK_F2, method(&MainFrame::_on_shortcut_rename));
    add(wxACCEL_NORMAL, WXK_DELETE, method(&MainFrame::_on_shortcut_unload));
    auto step = [frame](void (MainFrame::*handler)(int), int amount) {
        return [frame, handler, amount](wxCommandEvent&) { (frame->*handler)(amount); };
    };
    add(wxACCEL_CTRL, WXK_UP, step(&MainFrame::_on_deck_volume_change, 5));
    add(wxACCEL_CTRL, WXK_DOWN, step(&MainFrame::_on_deck_volume_change, -5));
    add(wxACCEL_CTRL, WXK_LEFT, step(&MainFrame::_on_deck_balance_change, -5));
    add(wxACCEL_CTRL, WXK_RIGHT, step(&MainFrame::_on_deck_balance_change, 5));
    add(wxACCEL_CTRL | wxACCEL_SHIFT, WXK_UP, step(&MainFrame::_on_master_volume_shortcut, 5));
    add(wxACCEL_CTRL | wxACCEL_SHIFT, WXK_DOWN, step(&MainFrame::_on_master_volume_shortcut, -5));
    add(wxACCEL_ALT, WXK_RIGHT, method(&MainFrame::_on_seek_forward));
    add(wxACCEL_ALT, WXK_LEFT, method(&MainFrame::_on_seek_backward));
    add(wxACCEL_ALT | wxACCEL_SHIFT, WXK_RIGHT, method(&MainFrame::_on_seek_forward_large));
    add(wxACCEL_ALT | wxACCEL_SHIFT, WXK_LEFT, method(&MainFrame::_on_seek_backward_large));
    add(wxACCEL_CTRL, 'J', method(&MainFrame::_on_jump_to_time));

    wxAcceleratorTable table(static_cast<int>(entries.size()), entries.data());
    owner.SetAcceleratorTable(table);
    bind_keys_the_toolkit_keeps(owner);
}

}  // namespace tarvio
