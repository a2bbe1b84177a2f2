// Stream addresses as they may be shown: a login written into an address
// (http://user:password@host/...) keeps its user name but its password
// becomes "***" wherever the address reaches a log line or a text the user
// sees.
//
// Threads: plain functions of their argument; any thread.
#pragma once

#include <string>
#include <string_view>

namespace tarvio {

/// True when `url` carries a password in its login part
/// (scheme://user:password@host...).
bool url_has_password(std::string_view url);

/// `url` with the password of its login part replaced by "***"; any other
/// address comes back unchanged.
std::string redact_url_password(std::string_view url);

}  // namespace tarvio
