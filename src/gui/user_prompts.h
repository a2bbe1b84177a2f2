// UserPrompts: the questions the main window asks the user, each shown as a
// modal dialog that is created for one use and destroyed when it returns:
// choosing an existing file or a directory, entering one line of text, choosing a sound
// card input, message boxes and pop-up menus. The window asks through this
// class so that tests can answer in place of a person.
//
// Threads: user-interface thread only.
#pragma once

#include <optional>
#include <string>

class wxMenu;
class wxWindow;

namespace tarvio {

struct InputDeviceInfo;

class UserPrompts {
  public:
    virtual ~UserPrompts() = default;

    /// A file dialog for one existing file; the chosen path, or nothing.
    virtual std::optional<std::string> choose_existing_file(wxWindow* parent,
                                                            const std::string& title,
                                                            const std::string& wildcard);
    /// A save dialog that asks before overwriting; the chosen path, or
    /// nothing.
    virtual std::optional<std::string> choose_file_to_save(wxWindow* parent,
                                                           const std::string& title,
                                                           const std::string& wildcard);
    /// A directory chooser; the chosen directory, or nothing on Cancel.
    virtual std::optional<std::string> choose_directory(wxWindow* parent, const std::string& title,
                                                        const std::string& initial = "");
    /// A one-line text entry dialog; the text as typed, or nothing on Cancel.
    virtual std::optional<std::string> enter_text(wxWindow* parent, const std::string& prompt,
                                                  const std::string& title,
                                                  const std::string& initial);
    /// The sound card input dialog; the confirmed device, or nothing.
    virtual std::optional<InputDeviceInfo> choose_input_device(wxWindow* parent);
    /// wxMessageBox with `style` (buttons and icon); the button pressed.
    virtual int message_box(wxWindow* parent, const std::string& text, const std::string& title,
                            long style);
    /// Shows `menu` on `window` until an item is chosen or it is dismissed.
    virtual void popup_menu(wxWindow* window, wxMenu& menu);
};

}  // namespace tarvio
