/*
 * Checks the byte-level parsing behind drag and drop: lists of file URIs, dropped text and a
 * program's own type names. Small helpers turn strings into the pointer and length pairs the
 * readers take, so a test can hold a zero byte or leave off the last line end. Lists and own type
 * names also go through the writing side and back, which ties the two directions together.
 */
#include "platform/display/dropdata.h"

#include <gtest/gtest.h>

using namespace Platform;

namespace
{

std::vector<std::string> read(const std::string& text)
{
    return DropData::readUriList(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string text(const std::string& bytes)
{
    return DropData::readText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(DropData, UriListsGiveOnlyLocalFilePaths)
{
    struct Case
    {
        const char* line;
        const char* path; // null: skipped
    };
    const Case cases[] = {
        {"file:///tmp/a.wav", "/tmp/a.wav"},
        {"file://localhost/tmp/a%20b.wav", "/tmp/a b.wav"},
        {"FILE:///x", "/x"},
        {"file:/short/form", "/short/form"},
        {"file:///caf%C3%A9", "/caf\xC3\xA9"},
        {"file://otherhost/tmp/a.wav", nullptr},
        {"http://example.org/a.wav", nullptr},
        {"file:///bad%2", nullptr},
        {"file:///bad%zz", nullptr},
        {"file:///zero%00byte", nullptr},
        {"file:///query?x=1", nullptr},
        {"file://", nullptr},
        {"file:relative", nullptr},
        {"# a comment", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // Each line is read as a list of its own, so one path means accepted and an empty result
        // means skipped.
        std::vector<std::string> paths = read(std::string(c.line) + "\r\n");
        if (c.path)
        {
            ASSERT_EQ(paths.size(), 1u);
            EXPECT_EQ(paths[0], c.path);
        }
        else
            EXPECT_TRUE(paths.empty());
    }
    // Several lines, LF or CR LF, blank lines and a last line without end.
    EXPECT_EQ(read("file:///a\n\r\n# c\nfile:///b\r\nfile:///c"),
              (std::vector<std::string>{"/a", "/b", "/c"}));
    // With a null pointer the length of 5 must not lead to a read.
    EXPECT_TRUE(DropData::readUriList(nullptr, 5).empty());
}

TEST(DropData, WrittenListsReadBack)
{
    // A raw ? or a % without two hex digits makes the reader skip the line, as the cases above
    // show, so the writer has to escape both for the second path to survive.
    const std::vector<std::string> paths = {"/tmp/a b.wav", "/x/100%/#hash?", "/caf\xC3\xA9"};
    const std::string list = DropData::writeUriList(paths);
    // The first URI takes 21 bytes and CR LF two more, so the last two of the 25 already belong to
    // the next URI.
    EXPECT_EQ(list.substr(0, 25), "file:///tmp/a%20b.wav\r\nfi");
    EXPECT_EQ(read(list), paths);
}

TEST(DropData, TextStopsAtZeroAndReplacesBrokenSequences)
{
    EXPECT_EQ(text("plain"), "plain");
    // The explicit length keeps the zero and what follows it in the string; a bare literal would
    // end at "ab" and test nothing.
    EXPECT_EQ(text(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(text("\xC3\xBC"), "\xC3\xBC");
    EXPECT_EQ(text("a\xC3"), "a\xEF\xBF\xBD");                               // cut short
    EXPECT_EQ(text("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                 // overlong
    EXPECT_EQ(text("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // a surrogate
    EXPECT_EQ(text("\xF4\x90\x80\x80").substr(0, 3), "\xEF\xBF\xBD");        // past U+10FFFF
    EXPECT_EQ(text("\xF0\x9F\x8E\xB5"), "\xF0\x9F\x8E\xB5");
}

TEST(DropData, OwnTypesCarryAFourCharacterType)
{
    uint32_t type = 0;
    // The bytes 51 50 52 54, high byte first, are the letters Q, P, R, T.
    EXPECT_EQ(DropData::ownType(0x51505254), "application/x-quivra-QPRT");
    EXPECT_TRUE(DropData::readOwnType("application/x-quivra-QPRT", type));
    EXPECT_EQ(type, 0x51505254u);
    // Three characters, a space among the four and a foreign prefix are each refused.
    EXPECT_FALSE(DropData::readOwnType("application/x-quivra-QPR", type));
    EXPECT_FALSE(DropData::readOwnType("application/x-quivra-QP T", type));
    EXPECT_FALSE(DropData::readOwnType("application/x-other-QPRT", type));
}

} // namespace
