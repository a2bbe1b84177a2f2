/*
 * Shows the capture devices in a list box whose row index matches _devices, and hands back the
 * chosen record. OK stores the selected device before closing. GetSelectedDevice prefers the
 * list's live selection over that stored one. When the query fails or finds nothing, a placeholder
 * row fills the list and OK is disabled.
 */
#include "gui/dialogs/sound_card_input_dialog.h"

#include <exception>
#include <utility>

#include <fmt/format.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "audio/sources/sound_card_input_handler.h"
#include "gui/accessibility.h"
#include "gui/wx_text.h"
#include "utils/i18n.h"
#include "utils/logger.h"

// glibc's libintl.h makes ngettext a macro when optimising; ours is meant.
#ifdef ngettext
#undef ngettext
#endif

namespace tarvio {

SoundCardInputDialog::SoundCardInputDialog(wxWindow* parent)
    : SoundCardInputDialog(parent, _query_devices()) {}

SoundCardInputDialog::SoundCardInputDialog(wxWindow* parent, std::vector<InputDeviceInfo> devices)
    : wxDialog(parent, wxID_ANY, wx_text(_("Select Sound Card Input")), wxDefaultPosition,
               wxSize(400, 320)),
      _devices(std::move(devices)) {
    _build();
    CentreOnParent();
}

std::vector<InputDeviceInfo> SoundCardInputDialog::_query_devices() {
    try {
        return SoundCardInputHandler::get_available_input_devices();
    } catch (const std::exception& e) {
        static auto log = get_logger("gui");
        log->error("Could not list the input devices: {}", e.what());
        // A failed query is logged and treated as no devices.
        return {};
    }
}

std::string SoundCardInputDialog::format_device_entry(const InputDeviceInfo& device) {
    // ngettext picks the singular or plural pattern by the count, then fmt fills in {n}.
    const std::string channels =
        fmt::format(fmt::runtime(ngettext("{n} channel", "{n} channels",
                                          static_cast<unsigned long>(device.channels))),
                    fmt::arg("n", device.channels));
    // Without a host API name the brackets are left out.
    if (device.hostapi_name.empty())
        return device.name + "  \xE2\x80\x93  " + channels;
    return device.name + "  [" + device.hostapi_name + "]  \xE2\x80\x93  " + channels;
}

void SoundCardInputDialog::_build() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, wx_text(_("Available input devices:"))), 0, wxALL,
               10);

    device_list =
        new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    set_accessible_name(device_list, wx_text(_("Input device list")));
    if (_devices.empty()) {
        // The placeholder is row 0, which _device_at_selection rejects because _devices is empty.
        device_list->Append(wx_text(_("No input devices found")));
    } else {
        for (const auto& device : _devices)
            device_list->Append(wxString::FromUTF8(format_device_entry(device)));
    }
    sizer->Add(device_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    ok_button = new wxButton(this, wxID_OK, wx_text(_("&OK")));
    ok_button->SetDefault();
    auto* cancel_button = new wxButton(this, wxID_CANCEL, wx_text(_("&Cancel")));
    buttons->Add(ok_button, 0, wxRIGHT, 5);
    buttons->Add(cancel_button, 0);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizer(sizer);

    // Selects the first row, so OK or Enter has a device without a click.
    device_list->SetSelection(0);
    device_list->SetFocus();
    ok_button->Enable(!_devices.empty());

    ok_button->Bind(wxEVT_BUTTON, &SoundCardInputDialog::_on_ok, this);
    device_list->Bind(wxEVT_LISTBOX_DCLICK, &SoundCardInputDialog::_on_double_click, this);
}

std::optional<InputDeviceInfo> SoundCardInputDialog::_device_at_selection() const {
    if (!device_list)
        return std::nullopt;
    const int selection = device_list->GetSelection();
    // Rejects both no selection (wxNOT_FOUND) and the placeholder row.
    if (selection >= 0 && selection < static_cast<int>(_devices.size()))
        return _devices[static_cast<std::size_t>(selection)];
    return std::nullopt;
}

std::optional<InputDeviceInfo> SoundCardInputDialog::GetSelectedDevice() const {
    if (auto device = _device_at_selection())
        return device;
    return _selected_device;
}

void SoundCardInputDialog::_on_ok(wxCommandEvent& /*event*/) {
    if (auto device = _device_at_selection())
        _selected_device = std::move(device);
    EndModal(wxID_OK);
}

void SoundCardInputDialog::_on_double_click(wxCommandEvent& /*event*/) {
    // Closes without going through _on_ok, so nothing is stored; GetSelectedDevice still reads the
    // list's selection.
    if (!_devices.empty() && device_list->GetSelection() != wxNOT_FOUND)
        EndModal(wxID_OK);
}

}  // namespace tarvio
