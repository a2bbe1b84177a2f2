/*
 * Each question method adds one to `questions` (message boxes and menus do not), records its title
 * or text in the matching list and returns the next answer from its queue. The shared take() turns
 * an empty queue into nullopt, so a question nobody scripted is cancelled. popup_menu flattens the
 * offered menu into `last_menu`, then finds the item named by `choose_item` anywhere in the
 * submenus. It sends a menu command for that item to the menu that directly holds it.
 */
#include "support/scripted_prompts.h"

#include <utility>

#include <gtest/gtest.h>
#include <wx/defs.h>
#include <wx/menu.h>

namespace tarvio::test {

namespace {

// A queued nullopt and an empty queue both give nullopt, so a test can script a cancel in the
// middle of real answers.
template <typename T>
std::optional<T> take(std::deque<std::optional<T>>& queue) {
    if (queue.empty())
        return std::nullopt;
    auto value = std::move(queue.front());
    queue.pop_front();
    return value;
}

// Depth first: a submenu's own entry comes right before its items, and it is never marked checked.
void flatten(wxMenu& menu, std::vector<ScriptedPrompts::MenuEntry>& entries) {
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        if (item->IsSubMenu()) {
            entries.push_back({item->GetItemLabel().utf8_string(), item->IsEnabled(), false});
            flatten(*item->GetSubMenu(), entries);
            continue;
        }
        entries.push_back({item->GetItemLabel().utf8_string(), item->IsEnabled(),
                           item->IsCheckable() && item->IsChecked()});
    }
}

// Returns the first item with an exactly matching label, searching submenus before later items. It
// sets `owner` to the menu that directly holds it, which may be a submenu rather than `menu`.
wxMenuItem* find_item(wxMenu& menu, const std::string& label, wxMenu*& owner) {
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSubMenu()) {
            if (wxMenuItem* found = find_item(*item->GetSubMenu(), label, owner))
                return found;
        } else if (item->GetItemLabel().utf8_string() == label) {
            owner = &menu;
            return item;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<std::string> ScriptedPrompts::choose_existing_file(wxWindow*,
                                                                 const std::string& title,
                                                                 const std::string&) {
    ++questions;
    file_titles.push_back(title);
    return take(files);
}

std::optional<std::string> ScriptedPrompts::choose_file_to_save(wxWindow*, const std::string& title,
                                                                const std::string& wildcard) {
    ++questions;
    save_dialogs.push_back(title + " | " + wildcard);
    return take(save_paths);
}

std::optional<std::string> ScriptedPrompts::choose_directory(wxWindow*, const std::string& title,
                                                             const std::string&) {
    ++questions;
    folder_titles.push_back(title);
    return take(folders);
}

std::optional<std::string> ScriptedPrompts::enter_text(wxWindow*, const std::string& prompt,
                                                       const std::string& title,
                                                       const std::string& initial) {
    ++questions;
    text_prompts.push_back(title + "|" + prompt + "|" + initial);
    return take(texts);
}

std::optional<InputDeviceInfo> ScriptedPrompts::choose_input_device(wxWindow*) {
    ++questions;
    return take(devices);
}

int ScriptedPrompts::message_box(wxWindow*, const std::string& text, const std::string& title,
                                 long style) {
    boxes.push_back(title + ": " + text);
    box_details.push_back({text, title, style});
    // With no answers queued, a style with neither the wxYES_NO nor the wxCANCEL bits gives wxOK.
    // Any other style, for example wxYES_NO | wxICON_QUESTION, gives wxCANCEL.
    if (answers.empty())
        return (style & (wxYES_NO | wxCANCEL)) == 0 ? wxOK : wxCANCEL;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

void ScriptedPrompts::popup_menu(wxWindow*, wxMenu& menu) {
    last_menu.clear();
    flatten(menu, last_menu);
    if (choose_item.empty())
        return;
    wxMenu* owner = nullptr;
    wxMenuItem* item = find_item(menu, choose_item, owner);
    ASSERT_NE(item, nullptr) << "no menu item " << choose_item;
    // The item is checked before the event is sent, so a handler that reads IsChecked() sees the
    // new state.
    if (item->IsCheckable())
        item->Check(true);
    wxCommandEvent event(wxEVT_MENU, item->GetId());
    event.SetEventObject(owner);
    owner->ProcessEvent(event);
}

}  // namespace tarvio::test
