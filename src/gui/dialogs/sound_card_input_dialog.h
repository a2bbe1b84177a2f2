// SoundCardInputDialog: lets the user choose the sound card input to load
// into a deck. Lists every capture device with its host API and channel
// count and hands back the chosen device record. The caller shows it
// modally and loads the device only when GetSelectedDevice gives one.
//
// Threads: user-interface thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "audio/sources/input_device_info.h"

class wxButton;
class wxCommandEvent;
class wxListBox;

namespace tarvio {

class SoundCardInputDialog : public wxDialog {
  public:
    /// Queries the input devices (a failure counts as none) and builds the
    /// dialog, centred on `parent`.
    explicit SoundCardInputDialog(wxWindow* parent);
    /// The same with a device list the caller already has.
    SoundCardInputDialog(wxWindow* parent, std::vector<InputDeviceInfo> devices);

    /// The device at the list's selection, else the one OK stored, else none.
    std::optional<InputDeviceInfo> GetSelectedDevice() const;

    /// A device's entry: name, host API in brackets (left out when unknown),
    /// an en dash and the channel count.
    static std::string format_device_entry(const InputDeviceInfo& device);

    wxListBox* device_list = nullptr;
    wxButton* ok_button = nullptr;

  private:
    static std::vector<InputDeviceInfo> _query_devices();
    void _build();
    std::optional<InputDeviceInfo> _device_at_selection() const;
    void _on_ok(wxCommandEvent& event);
    void _on_double_click(wxCommandEvent& event);

    std::vector<InputDeviceInfo> _devices;
    std::optional<InputDeviceInfo> _selected_device;
};

}  // namespace tarvio
