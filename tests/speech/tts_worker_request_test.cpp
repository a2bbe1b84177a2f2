// The speech worker's JSON argument and the mailbox between speak() and
// the speech thread.
#include <stop_token>
#include <string>

#include <gtest/gtest.h>

#include "speech/speech_mailbox.h"
#include "speech/tts_worker_request.h"

namespace tarvio {
namespace {

TEST(TtsWorkerRequest, WritesOneLineWithBlanksAfterSeparatorsAndUtf8Unescaped) {
    // The text holds a quote, a newline, a tab and non-ASCII letters, so the expected line shows
    // that only the quote and control characters are escaped while UTF-8 letters stay as raw
    // bytes.
    TtsWorkerRequest request{"Grüße aus \"Köln\"\n\tEnde", {"Speech Dispatcher", "Zoë", 50, -1}};
    EXPECT_EQ(request.to_json(),
              "{\"text\": \"Grüße aus \\\"Köln\\\"\\n\\tEnde\", \"engine_name\": \"Speech "
              "Dispatcher\", \"voice_name\": \"Zoë\", \"rate\": 50, \"volume\": -1}");

    std::string error;
    // Round trip: parsing to_json's own output must give back equal text and settings.
    auto back = TtsWorkerRequest::from_json(request.to_json(), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->text, request.text);
    EXPECT_EQ(back->settings, request.settings);

    // The literal is split because "\xffB" would be read as one hex escape; 0xFF is not valid
    // UTF-8 and must come out as U+FFFD (EF BF BD), with default settings written as empty names,
    // rate 0 and volume -1.
    TtsWorkerRequest broken{std::string("A\xff"
                                        "B"),
                            {}};
    EXPECT_EQ(broken.to_json(),
              "{\"text\": \"A\xEF\xBF\xBD"
              "B\", \"engine_name\": \"\", \"voice_name\": \"\", "
              "\"rate\": 0, \"volume\": -1}");
}

TEST(TtsWorkerRequest, ReadsDefaultsAndRefusesMalformedInput) {
    std::string error;
    // Only "text" is required; every other field falls back to TtsSettings{}.
    auto minimal = TtsWorkerRequest::from_json(R"({"text": "Hallo"})", error);
    ASSERT_TRUE(minimal) << error;
    EXPECT_EQ(minimal->settings, TtsSettings{});

    // Empty input, non-JSON, a non-object, no text, text of the wrong type, a string rate, a
    // fractional volume and a null name must each fail and leave a message in error.
    for (const char* bad :
         {"", "not json", "[]", "{}", R"({"text": 5})", R"({"text": "x", "rate": "fast"})",
          R"({"text": "x", "volume": 1.5})", R"({"text": "x", "engine_name": null})"}) {
        error.clear();
        EXPECT_FALSE(TtsWorkerRequest::from_json(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(SpeechMailbox, NewestRequestReplacesOneNotTakenYet) {
    SpeechMailbox mailbox;
    auto settings = std::make_shared<const TtsSettings>();
    std::stop_source stop;
    // Three posts before any take: the mailbox keeps only the newest, so take gives "third", and
    // the settings come back as the same shared pointer.
    mailbox.post({"first", settings});
    mailbox.post({"second", settings});
    mailbox.post({"third", settings});
    auto taken = mailbox.take(stop.get_token());
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->text, "third");
    EXPECT_EQ(taken->settings, settings);

    mailbox.post({"fourth", settings});
    EXPECT_EQ(mailbox.take(stop.get_token())->text, "fourth");

    // With the token stopped and nothing posted, take returns empty rather than blocking.
    stop.request_stop();
    EXPECT_FALSE(mailbox.take(stop.get_token()));
}

}  // namespace
}  // namespace tarvio
