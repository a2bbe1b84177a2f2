// HelpCommands: the Help menu's commands. Documentation opens the manual
// page in the interface's language (the English one when that language has
// none) with the system's viewer, or offers the web site when no page is
// installed; Website opens the project's web address in the browser a
// moment later; About shows the program's name, version with code name,
// description and web address.
//
// The viewer (xdg-open) is started here and waited for on a worker thread
// of its own, never on the interface thread: a launcher that hangs must not
// stop the window. The worker only reaps the child and touches nothing
// else, so it may outlive this object.
//
// Threads: user-interface thread only (except the viewer's worker above).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <wx/aboutdlg.h>

class wxTimer;
class wxWindow;

namespace tarvio {

class UserPrompts;

class HelpCommands {
  public:
    /// How pages and addresses are opened; empty members: the system's.
    struct Launchers {
        /// Opens a local file with its viewer; false when the viewer could
        /// not be started.
        std::function<bool(const std::filesystem::path&)> open_file;
        /// Opens a web address in the browser; false when the launcher
        /// reports an error.
        std::function<bool(const std::string&)> open_browser;
    };

    /// The project's web address and the label the About box shows for it.
    static constexpr const char* WEBSITE_LABEL = "tarvio.org";

    HelpCommands(wxWindow& parent, UserPrompts& prompts, Launchers launchers = {});
    ~HelpCommands();
    HelpCommands(const HelpCommands&) = delete;
    HelpCommands& operator=(const HelpCommands&) = delete;

    /// "documentation-<language>.html" in `dir`, else "documentation-en.html"
    /// there; nothing when neither exists.
    static std::optional<std::filesystem::path> find_documentation(const std::filesystem::path& dir,
                                                                   const std::string& language);

    /// Opens the manual of the current interface language, or asks whether
    /// to open the web site instead.
    void open_documentation();
    /// Opens the web address 200 ms from now (a one-shot timer on this
    /// thread), reporting a launcher error in a message box.
    void open_website();
    /// True while the web address waits for its timer.
    bool website_pending() const;
    /// The About box's contents.
    static wxAboutDialogInfo about_info();
    void show_about();

  private:
    class OneShot;
    void launch_website();

    wxWindow& parent_;
    UserPrompts& prompts_;
    Launchers launchers_;
    std::unique_ptr<OneShot> website_timer_;
};

/// Starts `xdg-open` with `file` and waits for it on a worker thread; false
/// when it could not be started. (Windows: the file's default handler.)
bool open_file_with_system_viewer(const std::filesystem::path& file);

}  // namespace tarvio
