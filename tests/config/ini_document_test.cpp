// The INI text form: what is read, what is written, and which texts are
// unreadable.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/ini_document.h"

namespace tarvio {
namespace {

using Entries = std::vector<IniDocument::Entry>;

// Sections appear in the order first set, keys stay where first set, each section ends with a
// blank line, an empty value is written as "key = ", and each later line of a multi-line value
// starts with a tab.
TEST(IniDocument, WritesSectionsKeysAndEmptyLinesInOrder) {
    IniDocument doc;
    doc.set("Streaming", "Name", "Tarvio Live");
    doc.set("Streaming", "description", "");
    doc.set("General", "deck_count", "10");
    doc.set("Streaming", "name", "Night Show");  // keeps its place, key lower case
    doc.set("Notes", "text", "first\nsecond");
    EXPECT_EQ(doc.write(),
              "[Streaming]\nname = Night Show\ndescription = \n\n"
              "[General]\ndeck_count = 10\n\n"
              "[Notes]\ntext = first\n\tsecond\n\n");
}

TEST(IniDocument, TrickyValuesSurviveARoundTrip) {
    // Each value tests one hazard: percent signs, interpolation-like text, comment markers,
    // separators, bracket text, single and doubled newlines, and bytes above 0x7F; all must parse
    // back equal.
    const std::vector<std::string> values = {
        "100%",
        "%(name)s and %%",
        "",
        "a ; b # c",
        "user:pa%ss=word",
        "line one\nline two",
        "para one\n\npara two",
        "[not a section]",
        "= starts with a separator",
        "Fran\xC3\xA7"
        "ais \xE2\x9C\x93",
    };
    IniDocument doc;
    for (std::size_t i = 0; i < values.size(); ++i)
        doc.set("Values", "key" + std::to_string(i), values[i]);
    // The comparison covers section order, key order and values through the document's operator==.
    IniDocument back = IniDocument::parse(doc.write());
    EXPECT_EQ(back, doc) << doc.write();
}

TEST(IniDocument, ReadsTheAcceptedForms) {
    struct Case {
        const char* name;
        std::string text;
        Entries expected;  // entries of section [S]
    };
    // The cases show that the first '=' or ':' splits key from value, that a ';' after a value is
    // kept, that comment lines inside a value are skipped, that blank lines inside a value are
    // kept while trailing ones are dropped, and that a byte-order mark and CR line ends are
    // removed.
    const std::vector<Case> cases = {
        {"equals and colon",
         "[S]\na = 1\nb: 2\nc=3\nd:4\n",
         {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}},
        {"first separator wins", "[S]\nurl: http://x:8000/a=b\n", {{"url", "http://x:8000/a=b"}}},
        {"keys lower case, blanks dropped",
         "[S]\n  Deck_Count   =   12  \n",
         {{"deck_count", "12"}}},
        {"empty value", "[S]\nx =\ny = \n", {{"x", ""}, {"y", ""}}},
        {"comments and blank lines",
         "# top\n[S]\n; note\n   # indented note\n\na = 1 ; kept\n",
         {{"a", "1 ; kept"}}},
        {"continuation lines",
         "[S]\nv = one\n  two\n\tthree\nw = x\n",
         {{"v", "one\ntwo\nthree"}, {"w", "x"}}},
        {"blank inside a value kept, trailing dropped",
         "[S]\nv = one\n\n  two\n\n\nw = x\n",
         {{"v", "one\n\ntwo"}, {"w", "x"}}},
        {"comment inside a value skipped", "[S]\nv = one\n# c\n  two\n", {{"v", "one\ntwo"}}},
        {"indented key after a section", "[S]\n  a = 1\n  b = 2\n", {{"a", "1"}, {"b", "2"}}},
        {"CRLF line ends and byte-order mark", "\xEF\xBB\xBF[S]\r\na = 1\r\n", {{"a", "1"}}},
        {"no final line end", "[S]\na = 1", {{"a", "1"}}},
    };
    for (const auto& c : cases) {
        IniDocument doc = IniDocument::parse(c.text);
        // entries gives null for a missing section, so this must hold before it is dereferenced.
        ASSERT_NE(doc.entries("S"), nullptr) << c.name;
        EXPECT_EQ(*doc.entries("S"), c.expected) << c.name;
    }
}

TEST(IniDocument, SectionNamesAreCaseSensitiveKeysAreNot) {
    IniDocument doc = IniDocument::parse("[Audio]\nBuffer_Size = 1024\n[audio]\nx = 1\n");
    EXPECT_EQ(doc.section_names(), (std::vector<std::string>{"Audio", "audio"}));
    // Key lookup ignores case while the section name must match exactly.
    EXPECT_EQ(doc.get("Audio", "BUFFER_SIZE"), "1024");
    EXPECT_FALSE(doc.get("AUDIO", "buffer_size"));
}

TEST(IniDocument, UnreadableTextsNameTheLineAndKeepWhatCameBefore) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t line;
        const char* problem;
    };
    // line is the 1-based number of the offending line; the "other case" entry shows keys are
    // compared after being lowered.
    const std::vector<Case> cases = {
        {"key before first section", "a = 1\n[S]\n", 1, "before the first section"},
        {"garbage line", "[S]\na = 1\njust words\n", 3, "not a section, key or comment"},
        {"duplicated section", "[S]\na = 1\n[T]\n[S]\nb = 2\n", 4, "section [S] occurs twice"},
        {"duplicated key, other case", "[S]\na = 1\nA = 2\n", 3, "key 'a' occurs twice"},
        {"key line without key", "[S]\na = 1\n= 2\n", 3, "without a key"},
        {"empty section name", "[S]\na = 1\n[]\n", 3, "not a section, key or comment"},
        {"invalid UTF-8", "[S]\na = 1\nb = \xC3\x28\n", 3, "UTF-8"},
    };
    for (const auto& c : cases) {
        IniDocument doc;
        try {
            // read on an existing document throws IniParseError at the bad line, and entries read
            // before that line remain.
            doc.read(c.text);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const IniParseError& e) {
            EXPECT_EQ(e.line(), c.line) << c.name;
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos)
                << c.name << ": " << e.what();
        }
        if (c.line > 2) {
            EXPECT_EQ(doc.get("S", "a"), "1") << c.name;
        }
    }
}

TEST(IniDocument, ErrorsNeverQuoteTheLine) {
    try {
        // The bad line contains the word "secret"; the message may give the line number but must
        // not repeat the line's text.
        IniDocument::parse("credentials = user:secret\n");
        FAIL();
    } catch (const IniParseError& e) {
        EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
    }
}

TEST(IniDocument, ReadingContinuesHeldSectionsAndKeepsOrderInLargeTexts) {
    IniDocument doc = IniDocument::parse("[A]\nx = 1\ny = 2\n");
    // A section held from an earlier read may appear again in a later read without counting as a
    // duplicate: existing keys are updated in place, since "Y" matches "y", and new keys are
    // appended.
    doc.read("[B]\nq = 0\n[A]\nY = 20\nz = 3\n");
    EXPECT_EQ(doc.section_names(), (std::vector<std::string>{"A", "B"}));
    ASSERT_NE(doc.entries("A"), nullptr);
    EXPECT_EQ(*doc.entries("A"),
              (std::vector<IniDocument::Entry>{
                  {"x", "1"}, {"y", "20"}, {"z", "3"}}));  // in place, then appended

    // Many sections and keys: every one is kept, in order, and a repeated
    // key far from its first occurrence is still found.
    std::string text;
    // 200 sections of 200 keys each, valued s*1000+k; S199/k199 gives 199*1000+199 = 199199.
    for (int s = 0; s < 200; ++s) {
        text += "[S" + std::to_string(s) + "]\n";
        for (int k = 0; k < 200; ++k)
            text += "k" + std::to_string(k) + " = " + std::to_string(s * 1000 + k) + "\n";
    }
    IniDocument big = IniDocument::parse(text);
    EXPECT_EQ(big.section_names().size(), 200u);
    EXPECT_EQ(big.get("S199", "k199"), "199199");
    EXPECT_EQ(big.entries("S7")->at(42).first, "k42");
    // Writing is stable: writing, parsing and writing again gives the same text.
    EXPECT_EQ(big.write(), IniDocument::parse(big.write()).write());
    // The extra key lands in S199, which already has k0 some 200 lines earlier; the duplicate must
    // still be detected.
    EXPECT_THROW(IniDocument::parse(text + "k0 = again\n"), IniParseError);
}

TEST(IniDocument, RemovingAndReAddingASectionPutsItLast) {
    IniDocument doc = IniDocument::parse("[A]\nx = 1\n[B]\n[C]\n");
    EXPECT_TRUE(doc.remove_section("A"));
    EXPECT_FALSE(doc.remove_section("A"));
    // A removed section that is added again goes last; add_section is false for a section already
    // present.
    EXPECT_TRUE(doc.add_section("A"));
    EXPECT_FALSE(doc.add_section("B"));
    EXPECT_EQ(doc.section_names(), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_TRUE(doc.entries("A")->empty());
    doc.set("B", "k", "v");
    // remove matches the key regardless of case.
    EXPECT_TRUE(doc.remove("B", "K"));
    EXPECT_FALSE(doc.has_key("B", "k"));
}

}  // namespace
}  // namespace tarvio
