// MainFrame: the deck context menu (opened from the "Menu..." button and
// from the deck list) and the output-device choice of a deck.
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <wx/button.h>
#include <wx/menu.h>

#include "audio/core/audio_core.h"
#include "audio/decks/deck.h"
#include "audio/engine/audio_engine.h"
#include "audio/mixer/mixer.h"
#include "gui/first_idle.h"
#include "gui/main_frame.h"
#include "gui/panels/active_deck_panel.h"
#include "gui/user_prompts.h"
#include "gui/wx_text.h"
#include "utils/i18n.h"
#include "utils/startup_trace.h"

namespace tarvio {

// Asks the engine for its devices on every call, then builds the choices from them.
MainFrame::OutputDeviceChoices MainFrame::_get_output_device_choices() {
    return _make_output_device_choices(audio_engine->get_available_devices());
}

// labels and values run in parallel, with index 0 always "Use Global Default" paired with nullopt;
// two devices give three labels and the values nullopt, first index, second index. devices is kept
// for name lookups.
MainFrame::OutputDeviceChoices MainFrame::_make_output_device_choices(
    std::vector<OutputDeviceInfo> devices) {
    OutputDeviceChoices choices;
    choices.labels.push_back(_("Use Global Default"));
    choices.values.emplace_back(std::nullopt);
    choices.devices = std::move(devices);
    for (const auto& device : choices.devices) {
        // A device with an empty display name is shown by its plain name.
        choices.labels.push_back(device.display_name.empty() ? device.name : device.display_name);
        choices.values.emplace_back(device.index);
    }
    return choices;
}

// Returns a new raw menu that becomes the caller's to own; when store_items is set, the stored
// item list is cleared first, so it holds only this menu's items.
wxMenu* MainFrame::_create_deck_output_device_menu(std::function<Deck*()> get_deck,
                                                   bool store_items) {
    auto* menu = new wxMenu();
    if (store_items)
        deck_output_device_items.clear();
    _append_output_device_items(*menu, _get_output_device_choices(), 0, std::move(get_deck),
                                store_items);
    return menu;
}

// Starts with only the "Use Global Default" item; a null get_deck makes the items follow the
// selected deck.
wxMenu* MainFrame::_create_start_up_output_device_menu() {
    auto* menu = new wxMenu();
    deck_output_device_items.clear();
    _append_output_device_items(*menu, _make_output_device_choices({}), 0, nullptr, true);
    // The first listing opens the sound system, which can take a while: a
    // worker lists the devices once the window is up and idle, and the
    // items join the menu when it is done.
    first_idle_->add([this] {
        // Nothing is listed once the core has shut down.
        if (core_->is_shut_down())
            return;
        // The worker holds its own shared pointer to the engine, and the device list goes back to
        // the GUI thread through CallAfter.
        auto list_devices = [this, engine = core_->shared_engine()] {
            StartupTrace::mark("device list: asking");
            auto devices = engine->get_available_devices();
            StartupTrace::mark("device list: done");
            CallAfter([this, devices = std::move(devices)]() mutable {
                _add_start_up_output_devices(std::move(devices));
            });
        };
        // Assigning to a std::thread that is still joinable calls std::terminate, so any earlier
        // worker must be joined before a new one is stored.
        if (device_list_worker_.joinable())
            device_list_worker_.join();  // a menu built again: the last listing ends first
        try {
            device_list_worker_ = std::thread(list_devices);
        } catch (const std::system_error&) {
            list_devices();
        }
    });
    return menu;
}

// Starts from choice 1 because the menu already has the default item; the checks are then brought
// in line with the selected deck.
void MainFrame::_add_start_up_output_devices(std::vector<OutputDeviceInfo> devices) {
    if (core_->is_shut_down() || !deck_output_device_menu)
        return;
    _append_output_device_items(*deck_output_device_menu,
                                _make_output_device_choices(std::move(devices)), 1, nullptr, true);
    _update_deck_output_device_menu_items();
}

void MainFrame::_append_output_device_items(wxMenu& menu, const OutputDeviceChoices& choices,
                                            std::size_t first, std::function<Deck*()> get_deck,
                                            bool store_items) {
    // With no getter given, items act on the deck selected at the time they are built or clicked.
    if (!get_deck)
        get_deck = [this] { return _get_selected_deck(); };
    Deck* current = get_deck();
    const std::optional<int> current_device = current ? current->output_device_id() : std::nullopt;
    for (std::size_t i = first; i < choices.labels.size(); ++i) {
        const std::optional<int> value = choices.values[i];
        wxMenuItem* item = menu.AppendRadioItem(wxID_ANY, wx_text(choices.labels[i]));
        // A deck with no device has nullopt, which equals the default item's value, so that item
        // is checked.
        if (value == current_device)
            item->Check(true);
        // The device's name as it was listed when the menu was built.
        std::string name = "default";
        if (value) {
            name = std::to_string(*value);
            for (const auto& device : choices.devices) {
                if (device.index == *value)
                    name = device.name;
            }
        }
        menu.Bind(
            wxEVT_MENU,
            [this, get_deck, value, name](wxCommandEvent&) {
                // The deck is looked up again at click time, so the item acts on whatever get_deck
                // returns then and does nothing if that is null.
                if (Deck* deck = get_deck())
                    _apply_deck_output_device(*deck, value, name);
            },
            item->GetId());
        // Stored pairs let _update_deck_output_device_menu_items recheck and enable these items
        // later.
        if (store_items)
            deck_output_device_items.emplace_back(item, value);
    }
}

// Items are disabled when no deck is selected; checking the matching radio item unchecks the
// others in its group.
void MainFrame::_update_deck_output_device_menu_items() {
    Deck* deck = _get_selected_deck();
    const std::optional<int> current = deck ? deck->output_device_id() : std::nullopt;
    for (auto& [item, value] : deck_output_device_items) {
        item->Enable(deck != nullptr);
        if (value == current)
            item->Check(true);
    }
}

void MainFrame::_apply_deck_output_device(Deck& deck, std::optional<int> device_index,
                                          const std::string& device_name) {
    // With no index the name is always "default", whatever name was passed.
    const std::string name = device_index ? device_name : "default";
    // Stored on the deck; multiroom playback is routed again.
    deck.set_output_device(device_index, name);
    mixer->restart_multiroom_routing();
    _set_status(fmt::format(fmt::runtime(_("Output device updated for {}")), deck.name()));
    _update_deck_panel(deck.deck_id);
    _mark_project_modified();
}

void MainFrame::_on_active_menu(wxCommandEvent& /*event*/) {
    _show_deck_context_menu(active_deck_panel_->active_menu_btn());
}

// Items capture the deck's id, not a pointer, and look it up on each click, so an item for a deck
// that no longer exists does nothing.
std::unique_ptr<wxMenu> MainFrame::_build_deck_context_menu(Deck& deck) {
    auto menu = std::make_unique<wxMenu>();
    const int deck_id = deck.deck_id;
    // The first items act on the deck the menu was opened for.
    auto bind_deck = [this, &menu, deck_id](wxMenuItem* item, void (MainFrame::*command)(Deck&)) {
        menu->Bind(
            wxEVT_MENU,
            [this, deck_id, command](wxCommandEvent&) {
                if (Deck* target = mixer->get_deck_by_id(deck_id))
                    (this->*command)(*target);
            },
            item->GetId());
    };
    bind_deck(menu->Append(wxID_ANY, wx_text(_("Load File") + "...\tCtrl+F")),
              &MainFrame::_on_deck_load_file);
    bind_deck(menu->Append(wxID_ANY, wx_text(_("Load URL") + "...\tCtrl+U")),
              &MainFrame::_on_deck_load_url);
    bind_deck(menu->Append(wxID_ANY, wx_text(_("Load sound card input") + "...\tCtrl+D")),
              &MainFrame::_on_deck_load_soundcard_input);
    menu->AppendSeparator();
    bind_deck(menu->Append(wxID_ANY, wx_text(_("Set Intro File") + "...")),
              &MainFrame::_on_deck_set_intro_file);
    wxMenuItem* clear_intro = menu->Append(wxID_ANY, wx_text(_("Clear Intro File")));
    bind_deck(clear_intro, &MainFrame::_on_deck_clear_intro_file);
    const auto intro = deck.intro_file();
    // Clearing is offered only when the deck has an intro file with a non-empty value.
    clear_intro->Enable(intro && !intro->empty());
    wxMenu* devices =
        _create_deck_output_device_menu([this, deck_id] { return mixer->get_deck_by_id(deck_id); });
    menu->AppendSubMenu(devices, wx_text(_("Output Device")));
    menu->AppendSeparator();

    wxMenuItem* rename = menu->Append(wxID_ANY, wx_text(_("Rename Deck") + "...\tF2"));
    // Rename and unload are not bound to deck_id; they call handlers that take no deck.
    menu->Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { _on_active_rename(); }, rename->GetId());
    wxMenuItem* unload = menu->Append(wxID_ANY, wx_text(_("Unload Deck") + "\tDel"));
    menu->Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { _on_active_unload(); }, unload->GetId());
    const bool empty = deck.state() == Deck::State::empty;
    unload->Enable(!empty);
    menu->AppendSeparator();

    const std::string record_label =
        _is_deck_recording(deck) ? _("Stop Recording Deck") : _("Start Recording Deck");
    wxMenuItem* record = menu->Append(wxID_ANY, wx_text(record_label + "\tCtrl+Shift+R"));
    // Recording needs a loaded deck whose local file is not missing.
    record->Enable(!empty && !_is_missing_local_deck_file(deck));
    menu->Bind(
        wxEVT_MENU,
        [this, deck_id](wxCommandEvent&) {
            if (Deck* target = mixer->get_deck_by_id(deck_id))
                _on_toggle_deck_recording(*target);
        },
        record->GetId());
    return menu;
}

// The menu is built for the selected deck; it is owned here and destroyed when this method
// returns.
void MainFrame::_show_deck_context_menu(wxWindow* window) {
    Deck* deck = _get_selected_deck();
    if (!deck || !window)
        return;
    auto menu = _build_deck_context_menu(*deck);
    prompts_->popup_menu(window, *menu);
}

}  // namespace tarvio
