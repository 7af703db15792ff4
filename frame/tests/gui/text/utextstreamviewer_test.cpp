/*
 * Tests a viewer that shows the text of a stream by way of an index of line starts, and the
 * keyword list that colours words in it. The index is checked first as plain byte offsets, without
 * a window; the drawing tests then put viewers into a test window and look at pixels or at the
 * frame size. Streams, lists and copies are counted references: the tests drop their own once a
 * viewer has taken the object over.
 */
#include "gui/text/utextstreamviewer.h"

#include "base/messages/fmessage.h"
#include "base/streams/fmemorystream.h"
#include "gui/views/uscrollview.h"
#include "testsupport/referenceimage.h"

#include "../controls/controlwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace StreamViewerTesting
{

using Veltraxon::Point;
using Veltraxon::Rect;

// Writing leaves the position at the end, so the stream is rewound for the reader. The caller owns
// the reference it gets.
FMemoryStream* streamOf(const std::string& bytes)
{
    auto* stream = new FMemoryStream;
    stream->writeRaw(bytes.data(), int64(bytes.size()));
    stream->rewind();
    return stream;
}

// The viewer holds its own reference to the stream, so the local one can go before the line starts
// are read.
std::vector<int64> lineStartsOf(const std::string& bytes)
{
    FMemoryStream* stream = streamOf(bytes);
    UTextStreamViewer viewer(Rect(0, 0, 100, 100), stream);
    stream->releaseRef();
    return viewer.getLineStarts();
}

TEST(TextStreamViewer, LineEndsOfEveryKind)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::vector<int64> starts;
    };
    // A CR and an LF side by side, in either order, make one line end, while the same character
    // twice makes two. In "a\r\n\rb" the pair fills 1 and 2 and the lone CR 3, so lines start at
    // 0, 3 and 4. A line end at the very end of the text opens no further line.
    const std::vector<Case> cases = {
        {"CR LF", "a\r\nb", {0, 3}},
        {"CR CR", "a\r\rb", {0, 2, 3}},
        {"LF CR", "a\n\rb", {0, 3}},
        {"LF LF", "a\n\nb", {0, 2, 3}},
        {"CR", "a\rb", {0, 2}},
        {"LF", "a\nb", {0, 2}},
        {"CR LF CR", "a\r\n\rb", {0, 3, 4}},
        {"LF CR LF", "a\n\r\nb", {0, 3, 4}},
        {"final line end", "a\r\nb\r\n", {0, 3}},
        {"final CR CR", "a\r\r", {0, 2}},
        {"empty", "", {0}},
        {"only an end", "\n", {0}},
        {"blank lines", "\n\n\nx", {0, 1, 2, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lineStartsOf(c.bytes), c.starts) << c.name;

    // Across the read blocks: the state carries from one block to the next.
    std::string big(UTextStreamViewer::kReadBlock - 1, 'x');
    // The CR is the last byte of the first block and the LF the first of the second, so y lies at
    // kReadBlock + 1. Without the carried state the pair would count as two line ends.
    big += "\r\ny";
    EXPECT_EQ(lineStartsOf(big), (std::vector<int64>{0, int64(UTextStreamViewer::kReadBlock) + 1}));
    std::vector<int64> split;
    UTextStreamViewer::LineScan scan;
    // The caller enters the first line itself, as scanLines appends just the starts that follow a
    // line end.
    split.push_back(0);
    UTextStreamViewer::scanLines(scan, reinterpret_cast<const uint8*>("a\r"), 2, split);
    // The scan also carries the offset: this LF is byte 2 of the whole, completes the CR before it
    // and puts the next line at 3.
    UTextStreamViewer::scanLines(scan, reinterpret_cast<const uint8*>("\nb"), 2, split);
    EXPECT_EQ(split, (std::vector<int64>{0, 3}));
}

TEST(KeywordList, FindsWholeWordsOnly)
{
    // The null pointer ends the array, as no count is passed.
    const char16* const words[] = {u"if", u"while", nullptr};
    UKeywordList list(words);
    EXPECT_TRUE(list.contains(u"if"));
    EXPECT_TRUE(list.contains(u"while"));
    EXPECT_FALSE(list.contains(u"iffy"));
    EXPECT_FALSE(list.contains(u"i"));
    EXPECT_FALSE(list.contains(nullptr));
    auto* copy = static_cast<UKeywordList*>(list.clone());
    EXPECT_TRUE(copy->contains(u"while"));
    EXPECT_EQ(copy->getColor().getRGB(), list.getColor().getRGB());
    copy->releaseRef();
    const char16 text[] = u"borrowed";
    {
        CmTmpString probe(text);
        // Compares addresses, not characters: the probe has to point at the caller's array.
        EXPECT_EQ(probe.text16(), text) << "refers to the text";
        EXPECT_TRUE(probe.isA("CmString"));
    }
    EXPECT_EQ(std::u16string(text), u"borrowed") << "left alone when the probe goes";
}

// Supplies viewers inside the test window and a way to measure the ink of one line.
class StreamViewerTest : public ControlTesting::ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        // The standard faces as the program's start-up finds them.
        UFont::initStandardFonts();
    }
    // The window holds the viewer after this, so tests use the pointer without releasing it unless
    // they remove the view first.
    UTextStreamViewer* show(const std::string& bytes, Rect frame = Rect(0, 0, 300, 200))
    {
        FMemoryStream* stream = streamOf(bytes);
        auto* viewer = new UTextStreamViewer(frame, stream);
        stream->releaseRef();
        window->addView(viewer);
        return viewer;
    }
    // The columns of a row band where ink is found.
    Rect inkOfLine(UTextStreamViewer* viewer, int32 line, uint32 background)
    {
        const int32 h = viewer->getLineHeight();
        return inkIn(viewer, Rect(0, h * line + 2, 300, h * (line + 1) + 4), background);
    }
};

TEST_F(StreamViewerTest, SizeFollowsTheLinesAndAnEmptyStreamIsTwoLinesHigh)
{
    UTextStreamViewer* empty = show("", Rect(0, 0, 100, 10));
    // Taken out of the window first, because a parent sets a minimum height that would hide the
    // two lines. The test then has to release the viewer itself.
    window->removeView(empty);
    empty->updateSize();
    EXPECT_EQ(empty->getLineStarts().size(), 1u);
    EXPECT_EQ(empty->getFrameRect().getHeight(), 2 * 14);
    EXPECT_EQ(empty->getFrameRect().getWidth(), UTextStreamViewer::kMinimumWidth);
    empty->releaseRef();
    UTextStreamViewer* three = show("a\nb\nc", Rect(0, 0, 100, 10));
    three->updateSize();
    // Three lines need far less than 240, so the height comes from the parent.
    EXPECT_EQ(three->getFrameRect().getHeight(), 240) << "never lower than the parent";
    FMessage message("UpdateSize");
    EXPECT_TRUE(three->notify(message));
    EXPECT_TRUE(three->onMouseDown(Point(1, 1)));
}

TEST_F(StreamViewerTest, KeywordsAreDrawnInTheListsColourAndTabsAreFourBlanks)
{
    UTextStreamViewer* viewer = show("if x\niffy x\nx\ty\nx    y\n");
    const char16* const words[] = {u"if", nullptr};
    auto* list = new UKeywordList(words);
    list->setColor(UColor::fromRgb(0xFF0000));
    viewer->setKeywords(list);
    list->releaseRef();
    // Paints over earlier content, so that the colours found below come from this draw.
    window->getBackBuffer()->fill(ControlTesting::kPaper);
    viewer->draw(Rect(0, 0, 300, 200));
    // The bottom right corner is far from the short lines of text and so gives the plain
    // background.
    const uint32 background = pixelOf(viewer, Point(299, 199));

    auto redIn = [&](int32 line)
    {
        const int32 h = viewer->getLineHeight();
        int count = 0;
        for (int32 y = h * line; y < h * (line + 1) + 4; ++y)
            for (int32 x = 0; x < 300; ++x)
            {
                const uint32 p = pixelOf(viewer, Point(x, y));
                const uint32 r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // The limits are loose because smoothed glyph edges mix red with the background;
                // near white or black pixels do not pass.
                if (r > 150 && g < 100 && b < 100) ++count;
            }
        return count;
    };
    EXPECT_GT(redIn(0), 0) << "the keyword as a whole first word";
    EXPECT_EQ(redIn(1), 0) << "a word that only begins with the keyword";
    const Rect tab = inkOfLine(viewer, 2, background);
    const Rect blanks = inkOfLine(viewer, 3, background);
    EXPECT_FALSE(tab.isEmpty());
    EXPECT_EQ(tab.left, blanks.left);
    EXPECT_EQ(tab.right, blanks.right) << "x, tab, y lies as x, four blanks, y";
    EXPECT_EQ(tab.getHeight(), blanks.getHeight());

    Platform::Image image;
    ASSERT_TRUE(window->getBackBuffer()->toImage(image));
    // An empty result means that the image matches the stored reference.
    EXPECT_EQ(QuivraTesting::compareWithReference(image, QUIVRA_GUI_TEST_DATA, "textstreamviewer"), "");
}

TEST_F(StreamViewerTest, InAScrollViewItFindsAndScrollsToLines)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line " + std::to_string(i) + "\n";
    FMemoryStream* stream = streamOf(text);
    auto* viewer = new UTextStreamViewer(Rect(0, 0, 200, 100), stream);
    stream->releaseRef();
    auto* scroller = new UScrollView(Rect(0, 0, 200, 100), viewer);
    window->addView(scroller);
    viewer->updateSize();
    // The frame is one line taller than the index: 100 lines give 101 * 14, just as the empty
    // stream's single line gives 2 * 14.
    EXPECT_EQ(viewer->getFrameRect().getHeight(), 101 * 14);
    EXPECT_EQ(viewer->findLine(u"line 42", 0), 42);
    EXPECT_EQ(viewer->findLine(u"line 42", 43), -1);
    EXPECT_EQ(viewer->findLine(u"line 99", 0), 99);
    // A new stream starts a new index.
    FMemoryStream* other = streamOf("one\ntwo");
    viewer->setStream(other);
    other->releaseRef();
    // The old 100 starts must be gone: "two" begins right after the line end at 3.
    EXPECT_EQ(viewer->getLineStarts(), (std::vector<int64>{0, 4}));
    auto* copy = static_cast<UTextStreamViewer*>(viewer->clone());
    // The copy shares the stream, and releasing the copy gives back only its own reference.
    EXPECT_EQ(copy->getStream(), other);
    EXPECT_EQ(copy->getLineStarts().size(), 2u);
    copy->releaseRef();
}

} // namespace StreamViewerTesting
