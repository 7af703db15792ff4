/*
 * Checks the reader of desktop settings, which arrive as one binary block written by another
 * program in that program's byte order. A small builder writes such blocks field by field, and the
 * tests either read them back or damage single bytes and lengths first. Since the lengths come
 * from outside, the reader has to hold each one against the bytes that are there.
 */
#include "platform/display/xsettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

// A settings block as an owner writes it, in either byte order.
class Block
{
public:
    // The count goes into the header as given and is not compared with the settings added later,
    // which lets a test announce more than it writes.
    explicit Block(bool bigEndian, uint32_t count) : big(bigEndian)
    {
        bytes = {uint8_t(big ? 1 : 0), 0, 0, 0};
        card32(42);
        card32(count);
    }
    Block& integer(const std::string& name, int32_t value)
    {
        header(0, name);
        card32(uint32_t(value));
        return *this;
    }
    Block& string(const std::string& name, const std::string& value)
    {
        header(1, name);
        card32(uint32_t(value.size()));
        padded(value);
        return *this;
    }
    // Eight bytes of value follow the header. The reader has to step over exactly these, or it
    // would misread the settings behind them.
    Block& colour(const std::string& name)
    {
        header(2, name);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(uint8_t(i));
        return *this;
    }
    std::vector<uint8_t> bytes;

private:
    void header(uint8_t type, const std::string& name)
    {
        bytes.push_back(type);
        bytes.push_back(0);
        const auto length = uint16_t(name.size());
        if (big)
            bytes.insert(bytes.end(), {uint8_t(length >> 8), uint8_t(length)});
        else
            bytes.insert(bytes.end(), {uint8_t(length), uint8_t(length >> 8)});
        padded(name);
        card32(7);
    }
    // Fills up the whole block to a multiple of 4, which works because each field before a text
    // ends on such a boundary. A name of 13 characters gets three zeros, one of 19 gets one.
    void padded(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
    void card32(uint32_t v)
    {
        if (big)
            bytes.insert(bytes.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        else
            bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    bool big;
};

TEST(XSettingsReader, ReadsIntegersAndStringsInEitherByteOrderAndSkipsColours)
{
    for (bool big : {false, true})
    {
        Block block(big, 4);
        block.integer("Net/DoubleClickTime", 250).colour("Gtk/Colour").string("Net/ThemeName", "Adwaita");
        block.integer("Net/CursorBlinkTime", -5);
        Platform::XSettings settings;
        ASSERT_TRUE(Platform::readXSettings(block.bytes.data(), block.bytes.size(), settings)) << big;
        EXPECT_EQ(settings.integers["Net/DoubleClickTime"], 250);
        EXPECT_EQ(settings.integers["Net/CursorBlinkTime"], -5);
        EXPECT_EQ(settings.strings["Net/ThemeName"], "Adwaita");
        // Asked with count, because the [] used above would insert the missing name.
        EXPECT_EQ(settings.integers.count("Gtk/Colour"), 0u);
    }
}

TEST(XSettingsReader, RefusesBlocksWhoseLengthsLie)
{
    Block whole(false, 2);
    whole.integer("Net/DoubleClickTime", 250).string("Net/ThemeName", "Adwaita");
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The second block is 12 bytes long and announces no settings, so the byte order mark alone
    // makes it fail. The last one loses 3 bytes, which cuts into the text itself and not just its
    // padding.
    std::vector<Case> cases = {
        {"empty", {}},
        {"an unknown byte order", {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a header cut short", {0, 0, 0, 0, 1, 0}},
        {"more settings than bytes", Block(false, 0xFFFFFFFF).bytes},
        {"the last setting cut short", {whole.bytes.begin(), whole.bytes.end() - 3}},
    };
    Block unknown(false, 1);
    unknown.integer("A", 1);
    // The block's header takes 12 bytes, so byte 12 is the type of the first setting.
    unknown.bytes[12] = 9; // a type that does not exist
    cases.push_back({"an unknown type", unknown.bytes});
    Block longString(false, 1);
    longString.string("A", "x");
    // After the 12 bytes come 4 for the type and name length, 4 for the padded name and 4 more, so
    // the length stands at 24 to 27. Low byte first, it becomes 0xFF0000F0.
    longString.bytes[24] = 0xF0; // the string's length, far beyond the block
    longString.bytes[27] = 0xFF;
    cases.push_back({"a string longer than the block", longString.bytes});
    for (const Case& c : cases)
    {
        Platform::XSettings settings;
        EXPECT_FALSE(Platform::readXSettings(c.bytes.data(), c.bytes.size(), settings)) << c.what;
    }
    // What came before the fault is kept.
    Platform::XSettings partial;
    EXPECT_FALSE(Platform::readXSettings(whole.bytes.data(), whole.bytes.size() - 3, partial));
    EXPECT_EQ(partial.integers["Net/DoubleClickTime"], 250);
}

} // namespace
