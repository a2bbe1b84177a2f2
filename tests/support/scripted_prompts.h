// ScriptedPrompts: the user's side of every question and message box, for
// tests of the window and of the commands it asks through. Each kind of
// question takes its answers in turn from a queue the test fills; a queue
// left empty answers as a person who cancels (nothing chosen, nothing typed).
// Every question and message box is recorded so that the test can read what
// was asked and shown, and how often. Nothing is ever shown on the screen.
//
// Threads: the user-interface thread only, as the prompts it stands in for.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "audio/sources/input_device_info.h"
#include "gui/user_prompts.h"

class wxMenu;

namespace tarvio::test {

class ScriptedPrompts : public UserPrompts {
  public:
    /// One message box as it was shown.
    struct Box {
        std::string text;
        std::string title;
        long style;  // buttons and icon
    };
    /// One item of a pop-up menu as it was offered.
    struct MenuEntry {
        std::string label;  // as shown, with "..." and the key after a tab
        bool enabled;
        bool checked;
    };

    std::optional<std::string> choose_existing_file(wxWindow*, const std::string& title,
                                                    const std::string& wildcard) override;
    std::optional<std::string> choose_file_to_save(wxWindow*, const std::string& title,
                                                   const std::string& wildcard) override;
    std::optional<std::string> choose_directory(wxWindow*, const std::string& title,
                                                const std::string& initial) override;
    std::optional<std::string> enter_text(wxWindow*, const std::string& prompt,
                                          const std::string& title,
                                          const std::string& initial) override;
    std::optional<InputDeviceInfo> choose_input_device(wxWindow*) override;
    /// Answers with the next of `answers`; none left: wxOK for a box whose
    /// only button is OK, wxCANCEL for any other (closed without a choice).
    int message_box(wxWindow*, const std::string& text, const std::string& title,
                    long style) override;
    /// Records the menu's items, then chooses `choose_item` (a failure of
    /// the test when the menu has no such item) or dismisses the menu.
    void popup_menu(wxWindow* window, wxMenu& menu) override;

    // The answers, each taken once, in turn.
    std::deque<std::optional<std::string>> files;       // existing files to open
    std::deque<std::optional<std::string>> save_paths;  // files to save to
    std::deque<std::optional<std::string>> folders;
    std::deque<std::optional<std::string>> texts;
    std::deque<std::optional<InputDeviceInfo>> devices;
    std::deque<int> answers;  // buttons pressed in message boxes (wxYES, wxNO, ...)
    /// The label of the pop-up menu item to choose (empty: dismiss).
    std::string choose_item;

    // What was asked and shown.
    int questions = 0;  // every question but message boxes and menus
    std::vector<std::string> file_titles;
    std::vector<std::string> save_dialogs;  // "title | wildcard"
    std::vector<std::string> folder_titles;
    std::vector<std::string> text_prompts;  // "title|prompt|initial"
    std::vector<std::string> boxes;         // "title: text"
    std::vector<Box> box_details;           // the same boxes with their style
    std::vector<MenuEntry> last_menu;       // the last pop-up's items, submenus flattened
};

}  // namespace tarvio::test
