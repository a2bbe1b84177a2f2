#include "utils/url_redaction.h"

namespace tarvio {
namespace {

struct PasswordSpan {
    std::size_t begin = 0;
    std::size_t end = 0;  // begin == end: no password
};

// Where the password of the login part lies: after the scheme's "://",
// within the authority (up to the first '/', '?' or '#'), between the first
// ':' and the last '@' (a password may itself contain '@').
PasswordSpan password_span(std::string_view url) {
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos)
        return {};
    const std::size_t authority = scheme_end + 3;
    std::size_t authority_end = url.find_first_of("/?#", authority);
    if (authority_end == std::string_view::npos)
        authority_end = url.size();
    const std::string_view host_part = url.substr(authority, authority_end - authority);
    const std::size_t at = host_part.rfind('@');
    if (at == std::string_view::npos)
        return {};
    const std::size_t colon = host_part.substr(0, at).find(':');
    if (colon == std::string_view::npos || colon + 1 == at)
        return {};
    return {authority + colon + 1, authority + at};
}

}  // namespace

bool url_has_password(std::string_view url) {
    const PasswordSpan span = password_span(url);
    return span.begin != span.end;
}

std::string redact_url_password(std::string_view url) {
    const PasswordSpan span = password_span(url);
    std::string shown(url);
    if (span.begin != span.end)
        shown.replace(span.begin, span.end - span.begin, "***");
    return shown;
}

}  // namespace tarvio
