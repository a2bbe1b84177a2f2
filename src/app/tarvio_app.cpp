#include "app/tarvio_app.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <iostream>
#include <system_error>

#include <fmt/format.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "app/fatal_error.h"
#include "app/project_file_check.h"
#include "app/second_start.h"
#include "app/signal_close.h"
#include "app/signal_watcher.h"
#include "app/single_instance.h"
#include "audio/core/audio_core.h"
#include "config/config_manager.h"
#include "config/defaults.h"
#include "config/settings_folder_error.h"
#include "gui/main_frame.h"
#include "gui/modal_dialog_registry.h"
#include "gui/user_prompts.h"
#include "utils/helpers.h"
#include "utils/i18n.h"
#include "utils/logger.h"
#include "utils/resource_paths.h"
#include "utils/startup_trace.h"

namespace tarvio {
namespace {

Logger& log() {
    static Logger logger = get_logger("main");
    return logger;
}

/// Whether a language code means the texts as written in the program
/// (English, or the C locale's "c").
bool shows_untranslated_texts(const std::string& language) {
    return language == "en" || language == "c";
}

}  // namespace

TarvioApp::TarvioApp(std::optional<std::string> project_file, SingleInstance* instance)
    : project_file_(std::move(project_file)), instance_(instance) {
    // An empty path names no project.
    if (project_file_ && project_file_->empty())
        project_file_.reset();
}

TarvioApp::~TarvioApp() = default;

bool TarvioApp::OnInit() {
    StartupTrace::mark("toolkit up: OnInit");
    // A settings store for the logging and language settings and the audio
    // core.
    std::unique_ptr<ConfigManager> config;
    try {
        config = std::make_unique<ConfigManager>();
    } catch (const SettingsFolderError& e) {
        std::cerr << "tarvio: " << e.what() << "\n";
        startup_exit_status_ = 1;
        return false;
    }
    configure_logging(config->get("Logging", "level", "INFO").value_or("INFO"),
                      config->getboolean("Logging", "file_logging", true),
                      config->getboolean("Logging", "console_logging", false));

    log()->info("Tarvio Audio Player starting...");
    dialogs_ = std::make_unique<ModalDialogRegistry>();
    StartupTrace::mark("settings read, logging set up");

    // The toolkit's language and the language of our own catalogs.
    std::string language = config->get("General", "language", "system").value_or("system");
    int toolkit_language = wxLANGUAGE_DEFAULT;
    std::optional<std::string> catalog_language;
    if (language == I18n::SYSTEM_LANGUAGE) {
        log()->debug("Detected system language: {}", get_i18n()->language());
    } else {
        std::string toolkit_name = language;
        std::replace(toolkit_name.begin(), toolkit_name.end(), '-', '_');
        if (const wxLanguageInfo* info =
                wxLocale::FindLanguageInfo(wxString::FromUTF8(toolkit_name))) {
            toolkit_language = info->Language;
        }
        catalog_language = language.substr(0, language.find('_'));
        log()->debug("Language set to: {}", *catalog_language);
    }

    auto locale_dir = get_locale_dir();
    wxLocale::AddCatalogLookupPathPrefix(wxString(locale_dir.native()));
    log()->debug("Looking for additional language files at {}", locale_dir.string());
    const auto resources = ResourcePaths::of_running_program();
    log()->debug("Looking for the manual at {}", resources.documentation_directory().string());
    log()->debug("Looking for the speech worker at {}", resources.speech_worker().string());

    // Failures only cost the toolkit's own translations; wx must not turn
    // them into message boxes. The locale is always set (it also sets the
    // character set file names are read in); the toolkit's catalog only for
    // a language other than English, as looking for one reads every
    // language folder of the system.
    {
        wxLogNull quiet;
        locale_ = std::make_unique<wxLocale>();
        if (!locale_->Init(toolkit_language, wxLOCALE_DONT_LOAD_DEFAULT)) {
            log()->warn("Could not initialise the toolkit locale");
        }
        const std::string shown_language =
            catalog_language ? *catalog_language : get_i18n()->language();
        if (shows_untranslated_texts(shown_language)) {
            log()->debug("English texts: the toolkit's own catalog is not needed");
        } else if (!locale_->AddCatalog("wxstd")) {
            log()->warn("wxstd translation catalog could not be loaded");
        }
    }
    // Numbers are read and written in one form whatever the language, by
    // every layer (settings, projects, ffmpeg's output).
    std::setlocale(LC_NUMERIC, "C");

    initialize_i18n("tarvio", catalog_language);
    StartupTrace::mark("languages set up");

    // Asked once the window is idle (MainFrame), not while it is built.
    hold_background_ffmpeg_check(true);
    core_ = std::make_shared<AudioCore>(*config);
    config.reset();
    StartupTrace::mark("audio core built");
    frame_ = new MainFrame(core_);
    StartupTrace::mark("main window built");
    frame_->Show();
    StartupTrace::mark("main window shown");

    // The question about a show kept from a crashed run comes first; a
    // project named on the command line opens only when it is not restored.
    loading_project_ = true;
    CallAfter([this] { _restore_show_or_load_project(); });

    signal_close_ = std::make_unique<SignalClose>(*dialogs_);
    signal_watcher_ = std::make_unique<SignalWatcher>(
        [this](int signal) { CallAfter([this, signal] { _close_on_signal(signal); }); });
    signal_watcher_->start();

    second_start_ = std::make_unique<SecondStart>(*frame_, *dialogs_);
    if (instance_)
        instance_->serve([this](InstanceChannel::Request request) {
            CallAfter([this, request] { second_start_->handle(request); });
        });

    probe_enabled_ = std::getenv("TARVIO_STARTUP_PROBE") != nullptr;
    if (probe_enabled_ || StartupTrace::enabled())
        Bind(wxEVT_IDLE, &TarvioApp::_on_startup_probe_idle, this);

    // From here on the toolkit reports its own problems in its windows.
    delete wxLog::SetActiveTarget(nullptr);

    return true;
}

void TarvioApp::OnUnhandledException() {
    report_fatal_error(describe_current_exception(), true);
    startup_exit_status_ = 1;
}

bool TarvioApp::OnExceptionInMainLoop() {
    // One failed command must not end a show on air: the audio runs on its
    // own threads, so the program reports the error and goes on.
    report_unexpected_error(describe_current_exception());
    return true;
}

int TarvioApp::OnExit() {
    if (instance_)
        instance_->stop_serving();
    signal_watcher_.reset();
    second_start_.reset();
    signal_close_.reset();
    dialogs_.reset();
    // The window is gone and has shut the core down; its objects end here.
    core_.reset();
    return wxApp::OnExit();
}

void TarvioApp::_restore_show_or_load_project() {
    const bool restored = frame_ != nullptr && frame_->restore_show_from_journal();
    if (project_file_ && restored)
        log()->info("Project file {} not opened: the show was restored instead", *project_file_);
    if (project_file_ && !restored) {
        _load_project_file();
        return;
    }
    loading_project_ = false;
    if (probe_enabled_ && probe_reported_)
        _close_for_probe();
}

void TarvioApp::_load_project_file() {
    loading_project_ = true;
    if (const auto problem = ProjectFileCheck::problem(*project_file_))
        _show_error(*problem);
    else
        _open_project(std::filesystem::path(*project_file_));
    loading_project_ = false;
    if (probe_enabled_ && probe_reported_)
        _close_for_probe();
}

void TarvioApp::_open_project(const std::filesystem::path& path) {
    log()->info("Project file given at start: {}", path.string());
    if (frame_)
        frame_->open_project_at_start_up(path.string());
}

void TarvioApp::_close_on_signal(int signal) {
    signal_close_->run(signal);
}

void TarvioApp::_show_error(const std::string& message) {
    wxMessageBox(wxString::FromUTF8(message), wxString::FromUTF8(_("Error")), wxOK | wxICON_ERROR,
                 frame_);
}

void TarvioApp::_on_startup_probe_idle(wxIdleEvent& event) {
    event.Skip();
    if (!probe_reported_) {
        probe_reported_ = true;
        StartupTrace::mark("first idle");
        if (probe_enabled_)
            std::cout << "tarvio: first idle" << std::endl;
    }
    if (!probe_enabled_) {
        // Traced only: the program goes on.
        Unbind(wxEVT_IDLE, &TarvioApp::_on_startup_probe_idle, this);
        return;
    }
    if (!loading_project_)
        _close_for_probe();
}

void TarvioApp::_close_for_probe() {
    Unbind(wxEVT_IDLE, &TarvioApp::_on_startup_probe_idle, this);
    probe_enabled_ = false;
    if (frame_)
        frame_->Close();
}

}  // namespace tarvio
