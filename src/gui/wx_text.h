// Conversions between the program's UTF-8 texts and wxString. Translate
// with _() first (the catalog check finds texts by that name):
// wx_text(_("Play")).
//
// Threads: any thread.
#pragma once

#include <string>

#include <wx/string.h>

namespace tarvio {

/// A UTF-8 text as a wxString.
inline wxString wx_text(const std::string& text) {
    return wxString::FromUTF8(text);
}

/// A wxString as UTF-8.
inline std::string utf8(const wxString& text) {
    return text.utf8_string();
}

}  // namespace tarvio
