/*
 * Builds the recorder page from the [Recorder] settings and writes it back with store(). A format
 * is offered only when it is native or ffmpeg is available; the others are listed by name in a
 * grey note. Browse asks the injected prompts for a folder and puts the answer into the text
 * field. store() writes every control, but it keeps the last known bit depth when no entry is
 * selected.
 */
#include "gui/options/recorder_page.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "config/config_manager.h"
#include "config/defaults.h"
#include "gui/accessibility.h"
#include "gui/user_prompts.h"
#include "gui/wx_text.h"
#include "utils/i18n.h"

namespace tarvio {

RecorderPage::RecorderPage(wxWindow* parent, const ConfigManager& settings, bool ffmpeg_available,
                           UserPrompts& prompts, std::function<void()> on_change)
    : OptionsPage(parent, "recorder", std::move(on_change)), prompts_(prompts) {
    // Collects the names of the formats left out, joined by commas: two left-out formats give "A,
    // B".
    std::string needs_ffmpeg;
    for (const auto& format : RECORDING_FORMATS) {
        if (ffmpeg_available || format.native) {
            format_values.push_back({format.name, format.key});
        } else {
            needs_ffmpeg += (needs_ffmpeg.empty() ? "" : ", ") + format.name;
        }
    }
    // A stored format that is not offered, such as one that needs ffmpeg when it is missing,
    // selects the first entry.
    const std::string format = settings.get("Recorder", "format", "wav").value_or("wav");
    format_choice =
        add_choice(_("Format"), format_values, find_choice(format_values, format).value_or(0));

    for (int rate : {64, 96, 128, 160, 192, 224, 256, 320})
        bitrate_values.push_back(
            {fmt::format(fmt::runtime(_("{} kbps")), rate), std::to_string(rate)});
    const std::string bitrate = std::to_string(settings.getint("Recorder", "bitrate", 192));
    // A stored bitrate outside the list, such as 100, selects the 192 entry; the dereference holds
    // because the loop above always adds "192".
    bitrate_choice = add_choice(
        _("Bitrate (compressed formats)"), bitrate_values,
        find_choice(bitrate_values, bitrate).value_or(*find_choice(bitrate_values, "192")));

    if (!needs_ffmpeg.empty()) {
        ffmpeg_note = new wxStaticText(
            this, wxID_ANY,
            wx_text(fmt::format(fmt::runtime(_("Note: Install FFmpeg for {} support.")),
                                needs_ffmpeg)));
        ffmpeg_note->SetForegroundColour(wxColour(128, 128, 128));
        add_wide(ffmpeg_note, wxBOTTOM);
    }

    for (const char* depth : {"16", "24", "32"})
        bit_depth_values.push_back({depth, depth});
    // An absent setting shows the depth recordings then get.
    stored_bit_depth_ = settings.get("Recorder", "bit_depth", "16").value_or("16");
    // There is no fallback here: a stored depth outside 16, 24 and 32 leaves nothing selected, and
    // store() then keeps that stored text.
    bit_depth_choice = add_choice(_("Bit Depth (WAV only)"), bit_depth_values,
                                  find_choice(bit_depth_values, stored_bit_depth_));

    pre_roll_spin = add_spin(
        _("Pre-Roll (seconds)"), 0, 120,
        static_cast<int>(std::lround(settings.getfloat("Recorder", "pre_roll_seconds", 30.0))));
    pre_roll_spin->SetToolTip(wx_text(_("Buffer audio before recording starts (0 to disable)")));

    output_directory_text = add_text(_("Output Directory"),
                                     settings.get("Recorder", "output_directory", "").value_or(""));
    browse_button = new wxButton(this, wxID_ANY, wx_text(_("Browse") + "..."));
    set_accessible(browse_button, accessible_name_from_label(browse_button->GetLabel()));
    add_beside(browse_button);
    browse_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { browse(); });
}

void RecorderPage::browse() {
    const auto folder = prompts_.choose_directory(this, _("Choose recording output directory"),
                                                  utf8(output_directory_text->GetValue()));
    // A cancelled chooser leaves the field as it was; SetValue raises a text event, so a chosen
    // folder marks the page as changed.
    if (folder)
        output_directory_text->SetValue(wx_text(*folder));
}

void RecorderPage::store(ConfigManager& settings, std::vector<std::string>&) {
    settings.set("Recorder", "format", chosen(format_choice, format_values, "wav"));
    settings.set("Recorder", "bitrate", chosen(bitrate_choice, bitrate_values, "192"));
    // The kept or chosen depth becomes the fallback for the next store().
    stored_bit_depth_ = chosen(bit_depth_choice, bit_depth_values, stored_bit_depth_);
    // An empty depth that no selection replaced is not written back.
    if (!stored_bit_depth_.empty())
        settings.set("Recorder", "bit_depth", stored_bit_depth_);
    settings.set("Recorder", "pre_roll_seconds", pre_roll_spin->GetValue());
    settings.set("Recorder", "output_directory",
                 clean_option_text(utf8(output_directory_text->GetValue())));
}

}  // namespace tarvio
