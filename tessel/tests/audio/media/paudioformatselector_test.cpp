/*
 * Builds audio format selectors from starting values and checks what their menus settle on, read
 * back through the getters. One test runs a table of starting formats without file types; the
 * other passes a list of file types that the test owns and looks at texts, layout, enabling and
 * out-of-range indexes. Menu texts are compared as one joined string, so the entries and their
 * order both count. A selector is reference counted and is released before the file types it was
 * given go out of scope.
 */
#include "audio/media/paudioformatselector.h"

#include "base/files/ffiletype.h"
#include "base/values/ustringlistvalue.h"
#include "gui/controls/uoptionmenu.h"

#include "audiotesting.h"

#include <gtest/gtest.h>

#include <string>

namespace formatselector
{

using FormatSelectorTest = AudioTesting::AudioFileTest;

// Joins the menu's entries without a separator, so "Keep" and "Mono" come back as "KeepMono". The
// cast to a string list is unchecked, so the menu must hold such a value. Characters are narrowed
// one by one, which keeps plain ASCII entries intact.
std::string entriesOf(UOptionMenu* menu)
{
    auto* list = static_cast<UStringListValue*>(menu->getValue());
    std::string out;
    for (int32 i = 0; i < list->count(); ++i)
        for (const char16* c = list->getString(i); *c; ++c)
            out += static_cast<char>(*c);
    return out;
}

TEST_F(FormatSelectorTest, TheStartingFormatSelectsItsEntriesOrKeep)
{
    struct Case
    {
        int32 channels, width;
        float rate;
        float rateOut;
        // A format of 2 goes with the 32-bit row alone. A width on "Keep" reports 1, just as 16
        // and 24 bits do, so the format cannot tell whether a width was chosen.
        int32 widthOut, formatOut, channelsOut;
        bool changes;
    };
    // An unoffered width or channel count falls back to "Keep", but an unoffered rate becomes
    // 44100, which is a change. So 20 bits at rate -1 changes nothing, while 8 bits at 48000 does.
    // In the row with 11025.9 the fraction is dropped, 11025 is found in the menu, and 3 channels
    // end as -1.
    const Case cases[] = {
        {-1, 0, -1.0f, -1.0f, -1, 1, -1, false}, // all on "Keep"
        {1, 16, 8000.0f, 8000.0f, 16, 1, 1, true},
        {2, 24, 22050.0f, 22050.0f, 24, 1, 2, true},
        {0, 32, 32000.0f, 32000.0f, 32, 2, -1, true},
        {-1, 8, 48000.0f, 44100.0f, -1, 1, -1, true}, // an unoffered rate: 44.100 kHz
        {-1, 20, -1.0f, -1.0f, -1, 1, -1, false},     // 8 and 20 bits: "Keep"
        {3, -1, 11025.9f, 11025.0f, -1, 1, -1, true}, // rates compare as integers
        {-1, 0, 96000.0f, 44100.0f, -1, 1, -1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " " << c.width << " " << c.rate);
        auto* selector = new PAudioFormatSelector(10, 20, c.channels, c.width, c.rate, nullptr, 0);
        EXPECT_EQ(selector->getFrameRect(), URect(10, 20, 310, 140));
        EXPECT_EQ(selector->getSampleRate(), c.rateOut);
        // Comparing floats exactly works here because the expected rates are whole numbers that a
        // float holds without rounding.
        EXPECT_EQ(selector->hasSampleRate(), c.rateOut != -1.0f);
        EXPECT_EQ(selector->getSampleWidth(), c.widthOut);
        EXPECT_EQ(selector->getSampleFormat(), c.formatOut);
        EXPECT_EQ(selector->getChannels(), c.channelsOut);
        EXPECT_EQ(selector->hasChanges(), c.changes);
        // Without file types there is no file-format menu.
        EXPECT_EQ(selector->getFileFormatMenu(), nullptr);
        EXPECT_EQ(selector->getFileType(), nullptr);
        EXPECT_EQ(selector->getFileTypeIndex(), -1);
        selector->releaseRef();
    }
}

TEST_F(FormatSelectorTest, MenusOfferTheirEntriesInRowsAndTheFileTypesOfTheCaller)
{
    FFileType wave(u"Wave File", u"WAVE", u"wav", u"wav");
    FFileType aiff(u"AIFF File", u"AIFF", u"aif", u"aif");
    // The list points at objects on the stack, so both types must outlive the selectors made from
    // it.
    CmLinkedList offered;
    offered.add(&wave);
    offered.add(&aiff);
    auto* selector = new PAudioFormatSelector(0, 0, -1, 0, -1.0f, &offered, 1);
    EXPECT_EQ(entriesOf(selector->getSampleRateMenu()),
              "Keep8.000 kHz11.025 kHz16.000 kHz22.050 kHz32.000 kHz44.100 kHz");
    EXPECT_EQ(entriesOf(selector->getSampleWidthMenu()), "Keep16 Bit24 Bit32 Bit Float");
    EXPECT_EQ(entriesOf(selector->getChannelsMenu()), "KeepMonoStereo Interleaved");
    ASSERT_NE(selector->getFileFormatMenu(), nullptr);
    EXPECT_EQ(entriesOf(selector->getFileFormatMenu()), "KeepWave FileAIFF File");
    // Index 1: the second offered type, and that alone is a change.
    EXPECT_EQ(selector->getFileTypeIndex(), 1);
    EXPECT_EQ(selector->getFileType(), &aiff);
    EXPECT_TRUE(selector->hasChanges());
    // Entry 0 is "Keep", so menu positions run one ahead of type indexes: index 1 stands at
    // position 2.
    selector->getFileFormatMenu()->getValue()->setValue(0);
    EXPECT_EQ(selector->getFileType(), nullptr);
    EXPECT_FALSE(selector->hasChanges());

    // Rows one below the other in this order, 230 wide, attached top and right.
    const UOptionMenu* rows[] = {selector->getSampleRateMenu(), selector->getSampleWidthMenu(),
                                 selector->getChannelsMenu(), selector->getFileFormatMenu()};
    for (int32 i = 0; i < 4; ++i)
    {
        EXPECT_EQ(rows[i]->getFrameRect().getWidth(), 230) << i;
        EXPECT_EQ(rows[i]->getAttachment(), UView::kAttachTop | UView::kAttachRight) << i;
        if (i > 0)
        {
            // Rows may touch or leave a gap, but not overlap.
            EXPECT_GE(rows[i]->getFrameRect().top, rows[i - 1]->getFrameRect().bottom) << i;
        }
    }

    // Disabling leaves the file-format menu as it was.
    selector->setEnabled(false);
    EXPECT_FALSE(selector->getSampleRateMenu()->isEnabled());
    EXPECT_FALSE(selector->getSampleWidthMenu()->isEnabled());
    EXPECT_FALSE(selector->getChannelsMenu()->isEnabled());
    EXPECT_TRUE(selector->getFileFormatMenu()->isEnabled());
    selector->releaseRef();
    // The selector shared the caller's types and gave them back.
    EXPECT_EQ(offered.count(), 2);

    // A list without types, or an index past it: no menu, or "Keep".
    CmLinkedList none;
    auto* empty = new PAudioFormatSelector(0, 0, -1, 0, -1.0f, &none, 0);
    EXPECT_EQ(empty->getFileFormatMenu(), nullptr);
    empty->releaseRef();
    // The two offered types have indexes 0 and 1, so 5 matches none of them.
    auto* past = new PAudioFormatSelector(0, 0, -1, 0, -1.0f, &offered, 5);
    EXPECT_EQ(past->getFileTypeIndex(), -1);
    past->releaseRef();
}

} // namespace formatselector
