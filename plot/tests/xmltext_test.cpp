// Text from the log on its way into the SVG: cleaned to what XML accepts,
// escaped, and shortened without splitting a character.
#include "plot/xmltext.h"

#include <gtest/gtest.h>

namespace quib::plot {

namespace {

using namespace std::string_literals;
const std::string bad = "\xEF\xBF\xBD";  // U+FFFD

TEST(XmlText, CleanUtf8) {
    struct {
        const char *name;
        std::string in, out;
    } const cases[] = {
        {"plain ASCII", "-rnd1 -pau0 my pool", "-rnd1 -pau0 my pool"},
        {"two, three and four byte characters", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x90\x8C",
         "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x90\x8C"},
        {"a Latin-1 byte", "caf\xE9!", "caf" + bad + "!"},
        {"a character cut at the end", "ab\xE2\x82", "ab" + bad + bad},
        {"a stray continuation byte", "a\x80z", "a" + bad + "z"},
        {"an overlong slash", "\xC0\xAF", bad + bad},
        {"a surrogate", "\xED\xA0\x80", bad + bad + bad},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad},
        {"controls XML forbids", "a\x01z\x1B[0m\x00."s, "a" + bad + "z" + bad + "[0m" + bad + "."},
        {"tab kept", "a\tb", "a\tb"},
        {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", bad + bad},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cleanutf8(c.in), c.out);
    }
}

TEST(XmlText, EscapesEveryMarkupCharacter) {
    EXPECT_EQ(xmlescape("a&b <c> \"d\" 'e' &amp;"),
              "a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos; &amp;amp;");
}

TEST(XmlText, ClipCountsCharactersNotBytes) {
    struct {
        std::string in;
        std::size_t max;
        std::string out;
    } const cases[] = {
        {"abcdef", 6, "abcdef"},
        {"abcdefg", 6, "abc..."},
        {"", 6, ""},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4, "\xC3\xA9..."},
        {"\xF0\x9F\x90\x8C\xF0\x9F\x90\x8C\xF0\x9F\x90\x8C", 2, "..."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in + " to " + std::to_string(c.max));
        EXPECT_EQ(clip(c.in, c.max), c.out);
    }
}

}  // namespace

}  // namespace quib::plot
