/*
 * Carries out the Help menu actions with launchers that can be replaced, falling back to the
 * system viewer and wxLaunchDefaultBrowser when a launcher is left empty. Opening the web site is
 * deferred through a one-shot timer owned by this object. When it fires, launch_website calls the
 * browser launcher; on failure it logs the error and posts a message box with CallAfter. The
 * documentation file is looked up on disk before the viewer runs, and a missing file becomes a
 * yes/no prompt that may lead to the web site.
 */
#include "gui/help_commands.h"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "config/defaults.h"
#include "gui/user_prompts.h"
#include "gui/wx_text.h"
#include "utils/child_process.h"
#include "utils/documentation_dir.h"
#include "utils/i18n.h"
#include "utils/logger.h"

namespace tarvio {

namespace {

auto help_log() {
    return get_logger("help");
}

}  // namespace

// A timer that runs one function when it fires.
class HelpCommands::OneShot : public wxTimer {
  public:
    explicit OneShot(std::function<void()> action) : action_(std::move(action)) {}
    void Notify() override { action_(); }

  private:
    std::function<void()> action_;
};

HelpCommands::HelpCommands(wxWindow& parent, UserPrompts& prompts, Launchers launchers)
    : parent_(parent), prompts_(prompts), launchers_(std::move(launchers)) {
    if (!launchers_.open_file)
        launchers_.open_file = open_file_with_system_viewer;
    if (!launchers_.open_browser)
        launchers_.open_browser = [](const std::string& url) {
            return wxLaunchDefaultBrowser(wxString::FromUTF8(url));
        };
    // The timer's action captures this; the destructor stops the timer so that it cannot fire into
    // a destroyed object.
    website_timer_ = std::make_unique<OneShot>([this] { launch_website(); });
}

HelpCommands::~HelpCommands() {
    website_timer_->Stop();
}

std::optional<std::filesystem::path> HelpCommands::find_documentation(
    const std::filesystem::path& dir, const std::string& language) {
    std::error_code ec;
    // For example, language "de" checks documentation-de.html and then documentation-en.html. An
    // empty code is skipped, and an error from is_regular_file goes into ec and counts as not
    // found.
    for (const std::string& code : {language, std::string("en")}) {
        const auto file = dir / ("documentation-" + code + ".html");
        if (!code.empty() && std::filesystem::is_regular_file(file, ec))
            return file;
    }
    return std::nullopt;
}

void HelpCommands::open_documentation() {
    const auto file = find_documentation(get_documentation_dir(), get_i18n()->language());
    if (file) {
        // Nothing is shown when the viewer cannot be started (it is logged).
        launchers_.open_file(*file);
        return;
    }
    const int answer = prompts_.message_box(
        &parent_, _("Documentation file not found. Open developer's website instead?"),
        _("Documentation not found"), wxYES_NO | wxICON_QUESTION);
    if (answer == wxYES)
        open_website();
}

void HelpCommands::open_website() {
    // Starting a wxTimer that is already running restarts it, so repeated requests within 200 ms
    // open the site only once.
    website_timer_->StartOnce(200);
}

bool HelpCommands::website_pending() const {
    return website_timer_->IsRunning();
}

void HelpCommands::launch_website() {
    if (launchers_.open_browser(APP_WEBSITE))
        return;
    help_log()->warn("The web browser could not be started for {}", APP_WEBSITE);
    wxWindow* parent = &parent_;
    UserPrompts* prompts = &prompts_;
    // Captures plain pointers rather than this; the box is shown on a later turn of the event
    // loop, after the timer's Notify has returned.
    parent_.CallAfter([parent, prompts] {
        prompts->message_box(parent, _("Error opening website"), _("Error"), wxOK | wxICON_ERROR);
    });
}

wxAboutDialogInfo HelpCommands::about_info() {
    wxAboutDialogInfo info;
    info.SetName(wxString::FromUTF8(APP_NAME));
    info.SetVersion(
        wx_text(std::string(APP_VERSION) + " (" + _("Code name") + ": " + _(APP_CODE_NAME) + ")"));
    info.SetDescription(
        wx_text(_("Accessible cross-platform audio player for simultaneous playback")));
    info.SetWebSite(wxString::FromUTF8(APP_WEBSITE), wxString::FromUTF8(WEBSITE_LABEL));
    info.SetCopyright(wxString::FromUTF8(std::string("(C) ") + APP_AUTHOR));
    return info;
}

void HelpCommands::show_about() {
    wxAboutBox(about_info(), &parent_);
}

bool open_file_with_system_viewer(const std::filesystem::path& file) {
#ifdef _WIN32
    return wxLaunchDefaultApplication(wxString(file.wstring()));
#else
    // Held by a unique_ptr so that ownership can move into the worker thread's lambda below.
    auto viewer = std::make_unique<ChildProcess>();
    if (!viewer->start({"xdg-open", file.string()}, ChildProcess::Options{})) {
        help_log()->warn("xdg-open could not be started for {}: {}", file.string(),
                         viewer->error());
        return false;
    }
    // Some viewers stay in the foreground until the page is closed: the
    // worker waits for them, and is left to finish on its own.
    try {
        std::thread([viewer = std::move(viewer)] { viewer->wait(); }).detach();
    } catch (const std::system_error& error) {
        // The viewer went with the worker's function: it was ended and reaped.
        help_log()->warn("No thread to wait for xdg-open: {}", error.what());
        return false;
    }
    return true;
#endif
}

}  // namespace tarvio
