/*
 * Builds the main window's menu bar of six menus, stores the items it needs later as fields of
 * MainFrame, and binds each item to a MainFrame handler. create_menu_bar builds every menu first
 * and only then calls _bind_menu_events, which reads those stored item pointers and the Recent
 * Files submenu. Items with stock ids (wxID_NEW, wxID_OPEN and the like) are bound by that id; the
 * others are created with wxID_ANY and bound through the id wx assigns them. Each time a menu
 * opens, _on_menu_open refreshes the Deck menu's enabled states and recording label, the
 * livestream item and the return-to-main-device item.
 */
#include "gui/menu_bar.h"

#include <string>

#include <wx/menu.h>

#include "audio/decks/deck.h"
#include "config/config_manager.h"
#include "gui/main_frame.h"
#include "gui/output_device_notices.h"
#include "gui/presenter/reports_menu.h"
#include "gui/wx_text.h"
#include "utils/i18n.h"

namespace tarvio {

namespace {

// "Text" translated, then what follows it unchanged ("...", a tab and a key).
wxString label(const std::string& text, const std::string& suffix = {}) {
    // Only the part already passed through _() is translated; the suffix is appended afterwards.
    return wx_text(text + suffix);
}

// recent_menu is created and stored before _update_recent_files_menu, which returns early without
// it, and before _bind_menu_events binds its handler on it.
wxMenu* create_file_menu(MainFrame& owner) {
    auto* menu = new wxMenu();
    menu->Append(wxID_NEW, label(_("&New Project"), "...\tCtrl+N"));
    menu->Append(wxID_OPEN, label(_("&Open Project"), "...\tCtrl+O"));
    menu->Append(wxID_SAVE, label(_("&Save Project"), "\tCtrl+S"));
    menu->Append(wxID_SAVEAS, label(_("Save Project &As"), "...\tCtrl+Shift+S"));
    menu->AppendSeparator();
    // The returned item pointers are stored on the frame so _bind_menu_events can bind them by
    // their generated ids.
    owner.import_m3u_item = menu->Append(wxID_ANY, label(_("&Import M3U Playlist"), "...\tCtrl+I"));
    owner.export_m3u_item = menu->Append(wxID_ANY, label(_("&Export M3U Playlist"), "...\tCtrl+E"));
    menu->AppendSeparator();
    owner.recent_menu = new wxMenu();
    menu->AppendSubMenu(owner.recent_menu, label(_("&Recent Files")));
    owner._update_recent_files_menu();
    menu->AppendSeparator();
    menu->Append(wxID_EXIT, label(_("E&xit"), "\tAlt+F4"));
    return menu;
}

wxMenu* create_deck_menu(MainFrame& owner) {
    auto* menu = new wxMenu();
    // Stored so _on_menu_open can recognise the Deck menu and _update_deck_menu_items can tell
    // whether it has been built.
    owner.deck_menu = menu;
    owner.load_file_item = menu->Append(wxID_ANY, label(_("Load File"), "...\tCtrl+F"));
    owner.load_url_item = menu->Append(wxID_ANY, label(_("Load URL"), "...\tCtrl+U"));
    owner.load_input_item =
        menu->Append(wxID_ANY, label(_("Load sound card input"), "...\tCtrl+D"));
    menu->AppendSeparator();
    owner.set_intro_item = menu->Append(wxID_ANY, label(_("Set Intro File"), "..."));
    owner.clear_intro_item = menu->Append(wxID_ANY, label(_("Clear Intro File")));
    // The output device submenu is built by the frame and also stored, so it can be updated when
    // the Deck menu opens.
    owner.deck_output_device_menu = owner._create_start_up_output_device_menu();
    menu->AppendSubMenu(owner.deck_output_device_menu, label(_("Output Device")));
    menu->AppendSeparator();
    owner.rename_item = menu->Append(wxID_ANY, label(_("Rename Deck"), "...\tF2"));
    owner.unload_item = menu->Append(wxID_ANY, label(_("Unload Deck"), "\tDel"));
    // Unload and deck recording start disabled; _update_deck_menu_items enables them when the Deck
    // menu opens with a loaded deck.
    owner.unload_item->Enable(false);
    owner.record_deck_menu_item =
        menu->Append(wxID_ANY, label(_("Start Recording Deck"), "\tCtrl+Shift+R"));
    owner.record_deck_menu_item->Enable(false);
    return menu;
}

wxMenu* create_playback_menu(MainFrame& owner) {
    auto* menu = new wxMenu();
    owner.play_all_item = menu->Append(wxID_ANY, label(_("Play/Pause all decks"), "\tCtrl+P"));
    owner.stop_all_item = menu->Append(wxID_ANY, label(_("Stop all decks"), "\tCtrl+."));
    menu->AppendSeparator();
    owner.play_active_item = menu->Append(wxID_ANY, label(_("Play active deck"), "\tCtrl+Shift+P"));
    owner.stop_active_item = menu->Append(wxID_ANY, label(_("Stop active deck"), "\tCtrl+Shift+."));
    owner.toggle_loop_item = menu->Append(wxID_ANY, label(_("Toggle Loop"), "\tCtrl+L"));
    owner.toggle_mute_item = menu->Append(wxID_ANY, label(_("Toggle Mute"), "\tCtrl+M"));
    owner.jump_to_item = menu->Append(wxID_ANY, label(_("Jump to time"), "\tCtrl+J"));
    menu->AppendSeparator();
    // The Reports submenu is built by create_reports_menu from the same owner.
    menu->AppendSubMenu(create_reports_menu(owner), label(_("&Reports")));
    return menu;
}

wxMenu* create_view_menu(MainFrame& owner) {
    auto* menu = new wxMenu();
    owner.statusbar_item = menu->AppendCheckItem(wxID_ANY, label(_("&Status Bar"), "\tCtrl+T"));
    // The status bar item starts checked, while the level meter item follows the saved
    // UI/show_level_meter setting, defaulting to shown.
    owner.statusbar_item->Check(true);
    owner.level_meter_item = menu->AppendCheckItem(wxID_ANY, label(_("&Level Meter")));
    owner.level_meter_item->Check(owner.config_manager->getboolean("UI", "show_level_meter", true));
    menu->AppendSeparator();
    owner.theme_item = menu->Append(wxID_ANY, label(_("Toggle &Theme"), "\tCtrl+Shift+T"));
    return menu;
}

wxMenu* create_tools_menu(MainFrame& owner) {
    auto* menu = new wxMenu();
    // This label matches the text that master_recording_changed sets when recording stops.
    owner.record_menu_item = menu->Append(wxID_ANY, label(_("Start &Recording"), "\tCtrl+R"));
    // Relabelled (without mnemonic) by the streaming refresh before the
    // window is shown.
    owner.stream_menu_item = menu->Append(wxID_ANY, label(_("Start &Livestream"), "\tF8"));
    owner.return_to_main_device_item =
        menu->Append(wxID_ANY, label(_("Return to &Main Output Device")));
    menu->AppendSeparator();
    owner.effects_menu_item =
        menu->Append(wxID_ANY, label(_("Audio &Effects"), "...\tCtrl+Shift+E"));
    owner.sleep_timer_menu_item =
        menu->Append(wxID_ANY, label(_("Sleep &Timer"), "...\tCtrl+Shift+I"));
    menu->AppendSeparator();
    // wxID_PREFERENCES is the id that _bind_menu_events binds to _on_options.
    menu->Append(wxID_PREFERENCES, label(_("&Options"), "...\tCtrl+Shift+O"));
    return menu;
}

wxMenu* create_help_menu(MainFrame& owner) {
    auto* menu = new wxMenu();
    menu->Append(wxID_HELP, label(_("&Documentation"), "\tF1"));
    owner.website_item = menu->Append(wxID_ANY, label(_("Open &Website"), "\tCtrl+F1"));
    menu->AppendSeparator();
    menu->Append(wxID_ABOUT, label(_("&About"), "..."));
    return menu;
}

}  // namespace

// The menus are appended in display order; binding comes last because it dereferences the item
// pointers the menu builders stored.
wxMenuBar* create_menu_bar(MainFrame& owner) {
    auto* bar = new wxMenuBar();
    bar->Append(create_file_menu(owner), wx_text(_("&File")));
    bar->Append(create_deck_menu(owner), wx_text(_("&Deck")));
    bar->Append(create_playback_menu(owner), wx_text(_("&Playback")));
    bar->Append(create_view_menu(owner), wx_text(_("&View")));
    bar->Append(create_tools_menu(owner), wx_text(_("&Tools")));
    bar->Append(create_help_menu(owner), wx_text(_("&Help")));
    _bind_menu_events(owner);
    return bar;
}

void _bind_menu_events(MainFrame& owner) {
    MainFrame* frame = &owner;
    // bind attaches a member handler that takes the command event, using the item's id.
    auto bind = [frame](wxMenuItem* item, void (MainFrame::*handler)(wxCommandEvent&)) {
        frame->Bind(wxEVT_MENU, handler, frame, item->GetId());
    };
    // bind_plain adapts a member function with no parameters: the lambda drops the event and calls
    // the member on the frame.
    auto bind_plain = [frame](wxMenuItem* item, void (MainFrame::*handler)()) {
        frame->Bind(
            wxEVT_MENU, [frame, handler](wxCommandEvent&) { (frame->*handler)(); }, item->GetId());
    };
    // Stock-id items are bound directly by their stock id on the frame.
    owner.Bind(wxEVT_MENU, &MainFrame::_on_new_project, frame, wxID_NEW);
    owner.Bind(wxEVT_MENU, &MainFrame::_on_open_project, frame, wxID_OPEN);
    owner.Bind(wxEVT_MENU, &MainFrame::_on_save_project, frame, wxID_SAVE);
    owner.Bind(wxEVT_MENU, &MainFrame::_on_save_project_as, frame, wxID_SAVEAS);
    // The Recent Files items are rebuilt with every change of the list; one
    // handler on the submenu serves them all (an item's help text is its
    // entry).
    owner.recent_menu->Bind(wxEVT_MENU, [frame](wxCommandEvent& event) {
        // Clear is checked first; any other id is looked up on the submenu, and an id it does not
        // find is ignored. The help text is converted to UTF-8 to give the entry.
        if (event.GetId() == wxID_CLEAR) {
            frame->_on_clear_recent_files(event);
            return;
        }
        if (wxMenuItem* item = frame->recent_menu->FindItem(event.GetId()))
            frame->_on_recent_file(item->GetHelp().utf8_string());
    });
    bind(owner.import_m3u_item, &MainFrame::_on_import_m3u);
    bind(owner.export_m3u_item, &MainFrame::_on_export_m3u);
    owner.Bind(wxEVT_MENU, &MainFrame::_on_exit, frame, wxID_EXIT);

    bind(owner.load_file_item, &MainFrame::_on_selected_deck_load_file);
    bind(owner.load_url_item, &MainFrame::_on_selected_deck_load_url);
    bind(owner.load_input_item, &MainFrame::_on_selected_deck_load_soundcard_input);
    bind(owner.set_intro_item, &MainFrame::_on_selected_deck_set_intro_file);
    bind(owner.clear_intro_item, &MainFrame::_on_selected_deck_clear_intro_file);
    bind_plain(owner.rename_item, &MainFrame::_on_active_rename);
    bind_plain(owner.unload_item, &MainFrame::_on_active_unload);
    bind(owner.record_deck_menu_item, &MainFrame::_on_selected_deck_toggle_recording);

    bind(owner.play_all_item, &MainFrame::_on_global_play_pause);
    bind(owner.stop_all_item, &MainFrame::_on_global_stop);
    bind(owner.play_active_item, &MainFrame::_on_active_play_pause);
    bind(owner.stop_active_item, &MainFrame::_on_active_stop);
    bind_plain(owner.toggle_loop_item, &MainFrame::_on_active_toggle_loop);
    bind_plain(owner.toggle_mute_item, &MainFrame::_on_active_toggle_mute);
    bind(owner.jump_to_item, &MainFrame::_on_jump_to_time);

    bind(owner.statusbar_item, &MainFrame::_on_toggle_statusbar);
    bind(owner.level_meter_item, &MainFrame::_on_toggle_level_meter);
    bind(owner.theme_item, &MainFrame::_on_toggle_theme);

    bind(owner.record_menu_item, &MainFrame::_on_toggle_recording);
    bind(owner.stream_menu_item, &MainFrame::_on_toggle_livestream);
    bind(owner.effects_menu_item, &MainFrame::_on_show_effects_dialog);
    bind(owner.sleep_timer_menu_item, &MainFrame::_on_sleep_timer);
    owner.Bind(wxEVT_MENU, &MainFrame::_on_options, frame, wxID_PREFERENCES);

    owner.Bind(wxEVT_MENU, &MainFrame::_on_help, frame, wxID_HELP);
    bind(owner.website_item, &MainFrame::_on_website);
    owner.Bind(wxEVT_MENU, &MainFrame::_on_about, frame, wxID_ABOUT);
    bind_plain(owner.return_to_main_device_item, &MainFrame::_on_return_to_main_output_device);

    // Bound without an id, so the frame sees the open event of every menu, not only the Deck menu.
    owner.Bind(wxEVT_MENU_OPEN, &MainFrame::_on_menu_open, frame);
}

// Returns early until the Deck menu exists. Load, intro and rename items need a selected deck,
// Clear Intro needs a non-empty intro file, and Unload needs a loaded deck.
void MainFrame::_update_deck_menu_items() {
    if (!deck_menu)
        return;
    Deck* deck = _get_selected_deck();
    const bool selected = deck != nullptr;
    for (wxMenuItem* item :
         {load_file_item, load_url_item, load_input_item, set_intro_item, rename_item})
        item->Enable(selected);
    const auto intro = deck ? deck->intro_file() : std::nullopt;
    clear_intro_item->Enable(intro && !intro->empty());
    const bool not_empty = deck && deck->state() != Deck::State::empty;
    unload_item->Enable(not_empty);
    // *deck is dereferenced only when not_empty is true, which implies deck is not null; recording
    // also requires the deck's local file not to be missing.
    record_deck_menu_item->Enable(not_empty && !_is_missing_local_deck_file(*deck));
    const std::string record_label =
        deck && _is_deck_recording(*deck) ? _("Stop Recording Deck") : _("Start Recording Deck");
    // The label keeps the Ctrl+Shift+R accelerator and is set only when it differs from the
    // current one.
    const wxString record_text = wx_text(record_label + "\tCtrl+Shift+R");
    if (record_deck_menu_item->GetItemLabel() != record_text)
        record_deck_menu_item->SetItemLabel(record_text);
    _update_deck_output_device_menu_items();
}

// The streaming item is refreshed when its parent menu opens. The return-to-main-device item is
// re-enabled on every menu open, and Skip lets default menu-open processing continue.
void MainFrame::_on_menu_open(wxMenuEvent& event) {
    if (event.GetMenu() == deck_menu)
        _update_deck_menu_items();
    if (stream_menu_item && event.GetMenu() == stream_menu_item->GetMenu())
        _update_streaming_ui();
    if (return_to_main_device_item && output_notices_)
        return_to_main_device_item->Enable(output_notices_->can_return_to_main_device());
    event.Skip();
}

}  // namespace tarvio
