// Stream addresses shown without their password.
#include <gtest/gtest.h>

#include "utils/url_redaction.h"

namespace tarvio {
namespace {

TEST(UrlRedaction, HidesThePasswordOfALoginAndNothingElse) {
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"http://user:pass@host/live", "http://user:***@host/live"},
        {"https://dj:s3cr%40t@radio.example:8443/a.mp3?x=1",
         "https://dj:***@radio.example:8443/a.mp3?x=1"},
        {"http://u:p@ss:w@rd@host:8000", "http://u:***@host:8000"},
        {"http://user:pass@host?q=a@b", "http://user:***@host?q=a@b"},
        {"http://user:pass@host#frag", "http://user:***@host#frag"},
        {"http://user:@host/", "http://user:@host/"},
        {"http://user@host/", "http://user@host/"},
        {"http://host:8000/path/a:b@c", "http://host:8000/path/a:b@c"},
        {"http://host/?login=user:pass@x", "http://host/?login=user:pass@x"},
        {"/home/dj/music/a:b@c.mp3", "/home/dj/music/a:b@c.mp3"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(redact_url_password(c.url), c.shown) << c.url;
        EXPECT_EQ(url_has_password(c.url), std::string(c.url) != c.shown) << c.url;
    }
}

}  // namespace
}  // namespace tarvio
