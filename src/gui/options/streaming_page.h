// StreamingPage: the Options dialog's "Streaming" page: the Icecast server,
// port, mount point and source login, the codec and bitrate, the stream's
// public description, and when to connect and reconnect.
//
// The login ("Username:Password") is shown only masked. It is read and
// written through the settings store, which keeps it in the system's
// credential store; it is never logged, never put in a message, a tool tip
// or an accessible description.
//
// Threads: user-interface thread only.
#pragma once

#include "gui/options/options_page.h"

namespace tarvio {

class StreamingPage : public OptionsPage {
  public:
    StreamingPage(wxWindow* parent, const ConfigManager& settings, std::function<void()> on_change);

    /// Refuses a server given with a scheme, a login or a path.
    std::string validate() const override;
    void store(ConfigManager& settings, std::vector<std::string>& restart_reasons) override;

    std::vector<OptionChoice> stream_codec_values;
    std::vector<OptionChoice> stream_bitrate_values;
    wxTextCtrl* server_text = nullptr;
    wxSpinCtrl* port_spin = nullptr;
    wxTextCtrl* mountpoint_text = nullptr;
    wxTextCtrl* credentials_text = nullptr;
    wxChoice* codec_choice = nullptr;
    wxChoice* bitrate_choice = nullptr;
    wxTextCtrl* name_text = nullptr;
    wxTextCtrl* description_text = nullptr;
    wxTextCtrl* genre_text = nullptr;
    wxTextCtrl* url_text = nullptr;
    wxCheckBox* public_check = nullptr;
    wxCheckBox* connect_at_startup_check = nullptr;
    wxCheckBox* auto_reconnect_check = nullptr;
    wxSpinCtrl* reconnect_wait_spin = nullptr;

  private:
    /// The login as last read or stored: the credential store is only
    /// written when it changes.
    std::string stored_credentials_;
};

}  // namespace tarvio
