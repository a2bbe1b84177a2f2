/*
 * Builds the streaming page from the [Streaming] settings, checks the server text before storing,
 * and writes every field back. The login is read once into stored_credentials_ and is written only
 * when the cleaned field text differs from it. An Apply or OK with an unchanged login therefore
 * never writes the credential store. Codec and bitrate fall back to their first and 192 entries
 * when the stored value is not offered.
 */
#include "gui/options/streaming_page.h"

#include <utility>

#include <fmt/format.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "config/config_manager.h"
#include "gui/wx_text.h"
#include "utils/i18n.h"

namespace tarvio {

namespace {

// The fallback is given to the store's lookup and is also used when the lookup returns nothing.
std::string text_of(const ConfigManager& settings, const char* key, const char* fallback) {
    return settings.get("Streaming", key, fallback).value_or(fallback);
}

}  // namespace

StreamingPage::StreamingPage(wxWindow* parent, const ConfigManager& settings,
                             std::function<void()> on_change)
    : OptionsPage(parent, "streaming", std::move(on_change)) {
    server_text = add_text(_("Server"), text_of(settings, "server", ""));
    // The port is limited to 1..65535 and defaults to 8000.
    port_spin =
        add_spin(_("Port"), 1, 65535, static_cast<int>(settings.getint("Streaming", "port", 8000)));
    mountpoint_text = add_text(_("Mountpoint"), text_of(settings, "mountpoint", "/stream"));
    // The login goes from the credential store straight into the masked field.
    stored_credentials_ = text_of(settings, "credentials", "");
    credentials_text = add_text(_("Username:Password"), stored_credentials_, wxTE_PASSWORD);

    stream_codec_values = {{"MP3", "mp3"}, {"OGG Vorbis", "ogg"}};
    codec_choice =
        add_choice(_("Codec"), stream_codec_values,
                   find_choice(stream_codec_values, text_of(settings, "codec", "mp3")).value_or(0));
    for (int rate : {96, 128, 160, 192, 256, 320})
        stream_bitrate_values.push_back(
            {fmt::format(fmt::runtime(_("{} kbps")), rate), std::to_string(rate)});
    // A stored bitrate that is not offered, such as 64, selects the 192 entry, which the loop
    // above always adds.
    bitrate_choice =
        add_choice(_("Bitrate"), stream_bitrate_values,
                   find_choice(stream_bitrate_values,
                               std::to_string(settings.getint("Streaming", "bitrate", 192)))
                       .value_or(*find_choice(stream_bitrate_values, "192")));

    name_text = add_text(_("Stream Name"), text_of(settings, "name", "Tarvio Live"));
    description_text = add_text(_("Description"), text_of(settings, "description", ""));
    genre_text = add_text(_("Genre"), text_of(settings, "genre", ""));
    url_text = add_text(_("Website URL"), text_of(settings, "url", ""));
    public_check =
        add_check(_("List stream as public"), settings.getboolean("Streaming", "public", false));
    connect_at_startup_check =
        add_check(_("Connect livestream at startup"),
                  settings.getboolean("Streaming", "connect_at_startup", false));
    auto_reconnect_check = add_check(_("Auto-reconnect on connection loss"),
                                     settings.getboolean("Streaming", "auto_reconnect", true));
    reconnect_wait_spin =
        add_spin(_("Reconnect Wait (seconds)"), 1, 60,
                 static_cast<int>(settings.getint("Streaming", "reconnect_wait", 5)));
}

std::string StreamingPage::validate() const {
    // The server is cleaned exactly as store() cleans it, so the check judges the text that would
    // be written; no problem gives an empty string, which accepts the page.
    return server_problem(clean_option_text(utf8(server_text->GetValue()))).value_or("");
}

void StreamingPage::store(ConfigManager& settings, std::vector<std::string>&) {
    auto text = [](const wxTextCtrl* field) { return clean_option_text(utf8(field->GetValue())); };
    settings.set("Streaming", "server", text(server_text));
    settings.set("Streaming", "port", port_spin->GetValue());
    // The mount point goes through normalize_mountpoint instead of the plain text cleaning the
    // other fields get.
    settings.set("Streaming", "mountpoint",
                 normalize_mountpoint(utf8(mountpoint_text->GetValue())));
    const std::string credentials = text(credentials_text);
    // After a write, later calls compare against the newly stored login, so saving the same text
    // again does not rewrite it.
    if (credentials != stored_credentials_) {
        settings.set("Streaming", "credentials", credentials);
        stored_credentials_ = credentials;
    }
    // With nothing selected, "mp3" and "192" are written as the fallbacks.
    settings.set("Streaming", "codec", chosen(codec_choice, stream_codec_values, "mp3"));
    settings.set("Streaming", "bitrate", chosen(bitrate_choice, stream_bitrate_values, "192"));
    settings.set("Streaming", "name", text(name_text));
    settings.set("Streaming", "description", text(description_text));
    settings.set("Streaming", "genre", text(genre_text));
    settings.set("Streaming", "url", text(url_text));
    settings.set("Streaming", "public", public_check->GetValue());
    settings.set("Streaming", "connect_at_startup", connect_at_startup_check->GetValue());
    settings.set("Streaming", "auto_reconnect", auto_reconnect_check->GetValue());
    settings.set("Streaming", "reconnect_wait", reconnect_wait_spin->GetValue());
}

}  // namespace tarvio
