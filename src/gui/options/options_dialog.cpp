/*
 * Shows the settings as six pages in a list book and turns the user's edits into stored settings.
 * Each page takes a baseline of its controls, and Apply is enabled while the visible page differs
 * from it. Apply stores and saves that page, runs the matching operation in services_.apply and
 * records the page's key in _applied_sections. OK validates and stores only the pages not applied
 * since their last change. Cancel, or closing the window, undoes the theme and speech previews of
 * sections that were not applied.
 */
#include "gui/options/options_dialog.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <wx/button.h>
#include <wx/listbook.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "config/config_manager.h"
#include "gui/accessibility.h"
#include "gui/dialog_size.h"
#include "gui/options/audio_page.h"
#include "gui/options/automation_page.h"
#include "gui/options/general_page.h"
#include "gui/options/recorder_page.h"
#include "gui/options/streaming_page.h"
#include "gui/options/tts_page.h"
#include "gui/theme_manager.h"
#include "gui/user_prompts.h"
#include "gui/wx_text.h"
#include "qivwxcontrols/accessible_listbook.h"
#include "speech/tts_manager.h"
#include "utils/helpers.h"
#include "utils/i18n.h"
#include "utils/logger.h"

namespace tarvio {

namespace {

Logger& log() {
    static Logger logger = get_logger("options");
    return logger;
}

wxButton* make_button(wxWindow* parent, wxWindowID id, const std::string& label) {
    auto* button = new wxButton(parent, id, wx_text(label));
    set_accessible_name(button, accessible_name_from_label(button->GetLabel()));
    return button;
}

}  // namespace

OptionsDialog::OptionsDialog(wxWindow* parent, ConfigManager& config_manager,
                             ThemeManager* theme_manager, Services services)
    : wxDialog(parent, wxID_ANY, wx_text(_("Options")), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      settings_(config_manager),
      theme_manager_(theme_manager),
      services_(std::move(services)) {
    // Without a given prompt service the dialog owns one, so prompts() always has a target.
    if (!services_.prompts) {
        own_prompts_ = std::make_unique<UserPrompts>();
        services_.prompts = own_prompts_.get();
    }
    // Captured before any page exists: these are what Cancel restores, and what the audio
    // operation is told was the previous device.
    _initial_device = settings_.get("Audio", "output_device", "default").value_or("default");
    _initial_theme = settings_.get("General", "theme", "system").value_or("system");
    _initial_tts_state = current_tts_state();

    auto* column = new wxBoxSizer(wxVERTICAL);
    book_ = new AccessibleListbook(this, wxID_ANY);
    category_list = book_->GetListBox();
    column->Add(book_, 1, wxEXPAND | wxALL, 10);
    build_pages();

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer(1);
    wxButton* ok = make_button(this, wxID_OK, _("&OK"));
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, 5);
    buttons->Add(make_button(this, wxID_CANCEL, _("&Cancel")), 0, wxALL, 5);
    apply_button = make_button(this, wxID_APPLY, _("&Apply"));
    apply_button->Enable(false);
    buttons->Add(apply_button, 0, wxALL, 5);
    column->Add(buttons, 0, wxEXPAND);
    SetSizer(column);
    SetEscapeId(wxID_CANCEL);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { _on_ok(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { _on_cancel(); }, wxID_CANCEL);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { _on_apply(); }, wxID_APPLY);
    // Closing from the title bar counts as Cancel, so previews are undone there too.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { _on_cancel(); });
    book_->Bind(wxEVT_LISTBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent&) { on_page_changed(); });
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        // Skipped so the default initialisation still runs before the focus moves to the category
        // list.
        event.Skip();
        category_list->SetFocus();
    });
#ifndef __WXMSW__
    // Hidden pages get their size once, at the first show, so that they lay
    // out without warnings.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown() || pages.empty())
            return;
        const wxSize area = book_->GetPageArea()->GetClientSize();
        for (OptionsPage* page : pages) {
            if (!page->IsShown()) {
                page->SetSize(area);
                page->Layout();
            }
        }
    });
#endif

    // Sized to its content, but at least 700 by 600.
    fit_with_minimum(*this, wxSize(700, 600));
    Centre();
    if (theme_manager_)
        theme_manager_->apply_theme(this);
    category_list->SetFocus();
}

OptionsDialog::~OptionsDialog() = default;

void OptionsDialog::build_pages() {
    wxWindow* area = book_->GetPageArea();
    // Each page calls this on every edit, and only the visible page can be edited, so it is the
    // one checked. A page changed again after Apply loses its applied mark, so OK stores it again.
    auto on_change = [this] {
        OptionsPage* page = visible_page();
        if (!page)
            return;
        if (page->differs_from_baseline())
            _applied_sections.erase(page->key());
        _update_apply_button();
    };

    std::vector<OutputDeviceInfo> devices;
    // A failing device query leaves the list empty, and the Audio page then offers only its two
    // fixed entries.
    try {
        if (services_.list_devices)
            devices = services_.list_devices();
    } catch (const std::exception& e) {
        log()->error("Error querying audio devices: {}", e.what());
        devices.clear();
    }
    const bool ffmpeg = services_.ffmpeg_available ? services_.ffmpeg_available() : check_ffmpeg();

    general_page = new GeneralPage(area, settings_, services_.languages, on_change,
                                   [this](const std::string& theme) { on_theme_chosen(theme); });
    audio_page = new AudioPage(area, settings_, devices, on_change);
    automation_page = new AutomationPage(area, settings_, on_change);
    recorder_page = new RecorderPage(area, settings_, ffmpeg, prompts(), on_change);
    streaming_page = new StreamingPage(area, settings_, on_change);
    tts_page = new TtsPage(area, settings_, services_.speech, on_change);
    // The order here sets each page's index in pages, which equals its index in the book.
    // visible_page() and validate() rely on that match.
    const std::pair<OptionsPage*, std::string> named[] = {
        {general_page, _("General")},       {audio_page, _("Audio")},
        {automation_page, _("Automation")}, {recorder_page, _("Recorder")},
        {streaming_page, _("Streaming")},   {tts_page, _("Text-to-Speech")}};
    for (const auto& [page, name] : named) {
        // Only the General page is selected as it is added.
        book_->AddPage(page, wx_text(name), page == general_page);
        pages.push_back(page);
    }
    // Baselines are taken after every page is built, so Apply starts disabled.
    for (OptionsPage* page : pages)
        page->take_baseline();
}

OptionsPage* OptionsDialog::visible_page() const {
    // An empty selection (-1), or an index past pages, gives nullptr, which disables Apply.
    const int index = book_ ? book_->GetSelection() : -1;
    if (index < 0 || index >= static_cast<int>(pages.size()))
        return nullptr;
    return pages[static_cast<std::size_t>(index)];
}

void OptionsDialog::select_page(int index) {
    book_->SetSelection(index);
}

void OptionsDialog::on_page_changed() {
    book_->GetPageArea()->Layout();
    if (OptionsPage* page = visible_page())
        page->Layout();
    _update_apply_button();
}

void OptionsDialog::_update_apply_button() {
    const OptionsPage* page = visible_page();
    apply_button->Enable(page != nullptr && page->differs_from_baseline());
}

void OptionsDialog::on_theme_chosen(const std::string& theme) {
    if (!theme_manager_)
        return;
    theme_manager_->set_theme(theme, false);
    // Applied to this dialog as well, so the preview shows while the dialog stays open.
    theme_manager_->apply_theme(this);
}

bool OptionsDialog::validate(const std::vector<OptionsPage*>& which) {
    // Pages are checked in the given order, and the first problem stops the check: its page is
    // brought forward and its message shown. An empty list passes.
    for (std::size_t i = 0; i < which.size(); ++i) {
        const std::string problem = which[i]->validate();
        if (problem.empty())
            continue;
        const auto at = std::find(pages.begin(), pages.end(), which[i]);
        if (at != pages.end() && visible_page() != which[i])
            select_page(static_cast<int>(at - pages.begin()));
        prompts().message_box(this, problem, _("Error"), wxOK | wxICON_ERROR);
        return false;
    }
    return true;
}

void OptionsDialog::_on_apply() {
    OptionsPage* page = visible_page();
    if (!page || !validate({page}))
        return;
    std::vector<std::string> reasons;
    page->store(settings_, reasons);
    // Every page but General is saved before its apply operation runs, so the settings file
    // already holds the new values when the operation starts.
    if (page != general_page) {
        settings_.save();
        const ApplyOperations& apply = services_.apply;
        if (page == audio_page) {
            // The audio operation gets the device in use before this Apply; the stored device then
            // becomes the reference for the next Apply.
            if (apply.audio)
                apply.audio(_initial_device);
            _initial_device =
                settings_.get("Audio", "output_device", "default").value_or("default");
        } else if (page == automation_page && apply.automation) {
            apply.automation();
        } else if (page == recorder_page && apply.recorder) {
            apply.recorder();
        } else if (page == streaming_page && apply.streaming) {
            apply.streaming();
        } else if (page == tts_page && apply.tts) {
            apply.tts();
        }
    }
    settings_.save();
    // Marked applied with a new baseline, so Apply disables itself and OK skips this page unless
    // it changes again.
    _applied_sections.insert(page->key());
    page->take_baseline();
    // Moving the reference forward means a Cancel after later edits returns to the applied theme,
    // not to the one the dialog opened with.
    if (page == general_page)
        _initial_theme = settings_.get("General", "theme", "system").value_or("system");
    if (page == tts_page)
        _initial_tts_state = current_tts_state();
    _update_apply_button();
    show_restart_message(reasons);
}

void OptionsDialog::_on_ok() {
    // Pages that were applied and left unchanged since are neither validated nor stored again, so
    // their restart reasons are not repeated.
    std::vector<OptionsPage*> pending;
    for (OptionsPage* page : pages)
        if (!_applied_sections.count(page->key()))
            pending.push_back(page);
    // A page that fails keeps the dialog open, with nothing stored.
    if (!validate(pending))
        return;
    std::vector<std::string> reasons;
    for (OptionsPage* page : pending)
        page->store(settings_, reasons);
    settings_.save();
    show_restart_message(reasons);
    if (IsModal())
        EndModal(wxID_OK);
    else
        Destroy();
}

void OptionsDialog::_on_cancel() {
    // A second call returns at once, so previews are undone and the dialog is ended only once.
    if (closing_)
        return;
    closing_ = true;
    undo_previews();
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Destroy();
}

void OptionsDialog::undo_previews() {
    // An applied section keeps its state. Otherwise the theme, and the speech engine, voice, rate,
    // volume and on/off flag, return to their values from the opening or the last Apply.
    if (!_applied_sections.count("general") && theme_manager_)
        theme_manager_->set_theme(_initial_theme, false);
    if (!_applied_sections.count("tts") && services_.speech) {
        const TtsSettings& s = _initial_tts_state.settings;
        services_.speech->configure(s.engine_name, s.voice_name, s.rate, s.volume);
        services_.speech->tts_enabled = _initial_tts_state.enabled;
    }
}

OptionsDialog::TtsState OptionsDialog::current_tts_state() const {
    // Without a speech service the default TtsState is returned.
    TtsState state;
    if (services_.speech) {
        state.enabled = services_.speech->tts_enabled.load();
        state.settings = services_.speech->settings();
    }
    return state;
}

void OptionsDialog::show_restart_message(const std::vector<std::string>& reasons) {
    if (reasons.empty())
        return;
    std::string joined;
    // Reasons are joined with commas, for example "Buffer size, Sample rate".
    for (const auto& reason : reasons)
        joined += (joined.empty() ? "" : ", ") + reason;
    prompts().message_box(
        this,
        _("The following settings require restarting the application to take effect:") + "\n\n" +
            joined,
        _("Restart Required"), wxOK | wxICON_INFORMATION);
}

UserPrompts& OptionsDialog::prompts() const {
    return *services_.prompts;
}

}  // namespace tarvio
