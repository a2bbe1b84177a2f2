/*
 * Builds the main window's keyboard table once, at construction. Each shortcut gets a fresh
 * command identifier, a command-event binding on the window and an accelerator entry. That entry
 * is kept for the toolkit table and also handed to the window's key router. Once every entry is
 * added, the table is set on the window and the router installs its key hook, so table keys and
 * menu keys run wherever the focus is. The router is created before the first entry, so each entry
 * reaches it.
 */
#include "gui/keyboard_shortcuts.h"

#include <memory>
#include <string>
#include <utility>

#include <wx/accel.h>

#include "config/config_manager.h"
#include "config/defaults.h"
#include "gui/key_command_router.h"
#include "gui/main_frame.h"

namespace tarvio {

void _add_keyboard_shortcut(MainFrame& owner, std::vector<wxAcceleratorEntry>& entries, int flags,
                            int key_code, std::function<void(wxCommandEvent&)> handler) {
    // A new identifier per call, so each handler is bound to its own command and never to another
    // shortcut's.
    const int id = wxWindow::NewControlId();
    entries.emplace_back(flags, key_code, id);
    owner.Bind(wxEVT_MENU, std::move(handler), id);
    // Only when a router exists; setup_keyboard_shortcuts creates it before adding anything, so
    // from there every entry reaches it.
    if (owner.key_router)
        owner.key_router->add_table_entry(entries.back());
}

void setup_keyboard_shortcuts(MainFrame& owner) {
    std::vector<wxAcceleratorEntry> entries;
    MainFrame* frame = &owner;
    // Made before the first add, so _add_keyboard_shortcut hands every entry to this router; any
    // earlier router is replaced.
    owner.key_router = std::make_unique<KeyCommandRouter>(owner);
    auto add = [&](int flags, int key, std::function<void(wxCommandEvent&)> handler) {
        _add_keyboard_shortcut(owner, entries, flags, key, std::move(handler));
    };
    // Wraps a MainFrame handler that takes the command event; frame is captured as a pointer, so
    // the lambdas stay valid after this function returns.
    auto method = [frame](void (MainFrame::*handler)(wxCommandEvent&)) {
        return [frame, handler](wxCommandEvent& event) { (frame->*handler)(event); };
    };

    const int deck_count = owner.config_manager->get_deck_count();
    for (int number = 1; number <= deck_count; ++number) {
        // Decks 1-10 use Ctrl and the decks above use Ctrl+Alt. The digit is number modulo 10, so
        // deck 10 is Ctrl+0, deck 11 is Ctrl+Alt+1 and deck 20 is Ctrl+Alt+0.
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
        // The mode text is copied into a std::string, so the handler owns its own copy.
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
    // Like method, but for handlers that take an amount: volume and balance move in steps of 5,
    // with up and right positive.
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

    // The same entries also go to the toolkit's own accelerator table on the window.
    wxAcceleratorTable table(static_cast<int>(entries.size()), entries.data());
    owner.SetAcceleratorTable(table);
    // The table and the menu keys, wherever the focus is.
    owner.key_router->install();
}

}  // namespace tarvio
