// The transpose track's row in an event area: the time editor's lane view
// stands for the area, a PTransposeTrackView of a transpose track inside it
// draws the track's events through the transpose event image. What is drawn
// is read from a recording context behind the window (fills, frames, label
// texts); one picture of a row is compared with its reference.

#include "app/scheme/ptesseltransposeeventimage.h"
#include "app/transposetrack/ptransposetrackcontroller.h"

#include "tessel/tests/editors/timeview/mtimeviewtesting.h"

#include "base/actions/gactionprocessor.h"
#include "base/components/fcomponentregistry.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uscreen.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextedit.h"
#include "gui/tools/gtool.h"
#include "gui/windows/upopupwindow.h"
#include "model/tempo/mtransposeeventcontroller.h"
#include "model/tempo/mtransposetrackevent.h"
#include "platform/graphics/recordingcontext.h"
#include "testsupport/referenceimage.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace MTimeViewTesting;

namespace
{

// A named colour of the current scheme for a scope; the colour table is
// built again on both sides.
class TransposeRowNamedColour
{
public:
    // The colour goes in first and the table is dropped after it, so the next table is built from
    // the new colour. A pointer from getColorTable() must therefore be fetched once the scopes
    // stand, as the tests below do.
    TransposeRowNamedColour(const char* name, const UColor& colour) : name(name)
    {
        UScheme::current()->setNamedColor(name, &colour);
        PTesselTransposeEventImage::releaseColorTable();
    }
    ~TransposeRowNamedColour()
    {
        // Null takes the name out again. A colour set under the same name before this scope is not
        // brought back, so scopes of one name do not nest.
        UScheme::current()->setNamedColor(name, nullptr);
        PTesselTransposeEventImage::releaseColorTable();
    }
    // A copy's destructor would clear the colour while the first scope still counts on it.
    TransposeRowNamedColour(const TransposeRowNamedColour&) = delete;
    TransposeRowNamedColour& operator=(const TransposeRowNamedColour&) = delete;

private:
    // Only the pointer is kept for the destructor, so the text must outlive the scope; the callers
    // pass string literals.
    const char* name;
};

// Packs the first three fractions as 0xRRGGBB; a fourth one, the alpha, is ignored, and fewer than
// three would read past the end. {1.0, 0.5, 0.0} gives 0xFF8000, since 127.5 rounds up to 128.
uint32 transposeRowRgb(const std::vector<double>& rgba)
{
    auto channel = [](double v) { return uint32(std::lround(v * 255.0)); };
    return (channel(rgba[0]) << 16) | (channel(rgba[1]) << 8) | channel(rgba[2]);
}

// Within one step a channel: the device takes colours as fractions.
bool transposeRowNear(uint32 a, uint32 b)
{
    // Each channel is compared by itself, as a signed difference; bits 24 to 31 do not count.
    // 0x3080C0 is near 0x3181BF, but not near 0x3080C2, whose blue is two steps away.
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) return false;
    return true;
}

// The program look's shaders as the skin gives them, light strips of 4, 8,
// 12 and 16 rows, whatever another test gave the skin before.
void transposeRowGiveShaders()
{
    // The skin text only declares the four bitmap nodes; their pictures are then made in memory
    // and set on the nodes.
    const struct
    {
        const char* name;
        int32 height;
    } shaders[] = {
        {"bmEventShader0", 4}, {"bmEventShader1", 8}, {"bmEventShader2", 12}, {"bmEventShader4", 16}};
    std::string text = "<skin><resources>";
    for (const auto& shader : shaders)
        text += std::string("<bitmap name='") + shader.name + "' path='" + shader.name + ".png'/>";
    text += "</resources></skin>";
    UIWizard::instance()->parseText(text.c_str());
    UIDescription* description = UIWizard::instance()->peekDescription();
    for (const auto& shader : shaders)
    {
        FBitmapNode* node = description ? description->findBitmapNode(shader.name) : nullptr;
        // A fatal assertion leaves this function only: the calling test is marked as failed but
        // runs on with the remaining shaders unset.
        ASSERT_NE(node, nullptr) << shader.name;
        Platform::Image picture;
        picture.allocate(2, shader.height);
        // Each row is 8 darker than the one above, from 0xE8 in row 0 down to 0x70 in row 15. A
        // strip of more than 30 rows would borrow from the next channel and spoil the colour.
        for (int32 y = 0; y < shader.height; ++y)
            for (int32 x = 0; x < 2; ++x)
                picture.setPixel(x, y, 0xFFE8E8E8 - uint32(y) * 0x00080808);
        auto* bitmap = new UDIBitmap;
        bitmap->setFromImage(picture);
        node->setBitmap(bitmap);
        bitmap->release();
    }
    // Sent once, after all four nodes have their bitmaps, so that the change is not announced with
    // some of them still to come.
    UGuiDescription::notifySkinChanged();
}

} // namespace

// Puts one transpose track, its edit context and its row view into the lane view of the base
// fixture. The tests add events, draw through the row or its image, and read the calls back from
// `recording`.
class TransposeRowTest : public MTimeViewTest
{
protected:
    // The row does not start at the top of the view, so row and view coordinates differ by 40
    // vertically; whoever compares with device output or a picture of the view has to add the
    // offset.
    static constexpr int32 kRowTop = 40;
    static constexpr int32 kRowHeight = 30;

    void SetUp() override
    {
        // The base comes first: the root, the lane view and the window used from here on are its
        // own.
        MTimeViewTest::SetUp();
        FInitializer::runAll();
        // Drops a table an earlier test may have left, so that each test starts from the scheme's
        // present colours.
        PTesselTransposeEventImage::releaseColorTable();
        transpose = new MTransposeTrackEvent(root, u"Transpose");
        insertEvent(top, transpose);
        transposeContext = new MEditContext(*rootContext, transpose);
        row = new PTransposeTrackView(transpose, transposeContext);
        row->setTimeScale(scale());
        row->setFrameRect(URect(0, kRowTop, view()->getWidth(), kRowTop + kRowHeight), false);
        view()->addView(row);
    }
    void TearDown() override
    {
        // Taken down against the order of building. The screen goes while the window and the
        // recording it was made with still exist, and it is null when the test did not call
        // record(). The row leaves its parent before the fixture's reference is given up, and the
        // context follows the row that was built on it.
        if (screen) screen->release();
        if (row->getParent()) row->getParent()->removeView(row);
        row->releaseRef();
        transposeContext->releaseRef();
        transpose->invalidateContexts();
        MTimeViewTest::TearDown();
        PTesselTransposeEventImage::releaseColorTable();
    }
    // An event of the transpose track at `position` (the track's time line
    // runs in seconds here) with `value` semitones.
    MTransposeEvent* addShift(double position, int16 value)
    {
        auto* event = new MTransposeEvent(value);
        event->setStart(position);
        // The function returns a value, so an ASSERT, which returns nothing, is not possible here:
        // a failed insertion fails the test, yet the pointer is still handed out.
        EXPECT_TRUE(insertEvent(transpose->getChildNode(), event));
        return event;
    }
    int32 pixelOfEvent(MTransposeEvent* event) { return pixelOf(transposeContext->getEventStart(event)); }
    PTesselTransposeEventImage* image() const
    {
        // The cast is unchecked; the first test below confirms the class by name.
        return static_cast<PTesselTransposeEventImage*>(row->getViewImage());
    }
    void record()
    {
        // The screen is made on first use and kept until TearDown. Call this before making a draw
        // port, and again before each drawing that is read by itself, because calls pile up until
        // they are cleared.
        if (!screen) screen = new UScreen(window, &recording);
        recording.clear();
    }
    // The label texts drawn, in order (the quoted part of what the painter
    // drew).
    std::vector<std::string> labels() const
    {
        std::vector<std::string> out;
        for (const auto& call : recording.getCalls())
        {
            // For a call text such as x "+24" y the quotes stand at 2 and 6, so three characters
            // from 3 on are taken. Paint calls without a pair of quotes are passed over.
            const size_t open = call.text.find('"');
            const size_t close = open == std::string::npos ? open : call.text.find('"', open + 1);
            if (call.name == "paint" && close != std::string::npos)
                out.push_back(call.text.substr(open + 1, close - open - 1));
        }
        return out;
    }
    // The colour of each rectangle filled, with the rectangle.
    struct Fill
    {
        uint32 rgb;
        std::vector<double> rect;
    };
    std::vector<Fill> fills() const
    {
        std::vector<Fill> out;
        // A fillRect call carries no colour, so the last setFillColor before it is remembered; a
        // fill ahead of any colour counts as black.
        uint32 colour = 0;
        for (const auto& call : recording.getCalls())
        {
            if (call.name == "setFillColor") colour = transposeRowRgb(call.arguments);
            if (call.name == "fillRect") out.push_back({colour, call.arguments});
        }
        return out;
    }
    // Draws one event alone through the row's image.
    void drawAlone(MTransposeEvent* event)
    {
        // No neighbour is drawn, so the fills, frames and labels recorded belong to this event.
        // Its width still depends on the next event, which is why the tests add a second one.
        URect rect;
        ASSERT_TRUE(row->getEventRect(event, transposeContext, rect));
        URect all(0, 0, row->getWidth(), row->getHeight());
        UDrawPort port(row);
        image()->draw(event, transposeContext, port, rect, all, all);
    }
    // Device rectangle (x, y, width, height) of a row rectangle.
    std::vector<double> onDevice(const URect& rect)
    {
        // Only the corner is converted, in place; the size is taken over as it is, which holds as
        // long as the row is drawn unscaled.
        Point corner(rect.left, rect.top);
        row->localToGlobal(corner);
        return {double(corner.x), double(corner.y), double(rect.getWidth()), double(rect.getHeight())};
    }

    // Inserted under the base's tree and not released in TearDown, unlike the context and the row.
    MTransposeTrackEvent* transpose = nullptr;
    MEditContext* transposeContext = nullptr;
    PTransposeTrackView* row = nullptr;
    Platform::RecordingContext recording;
    UScreen* screen = nullptr;
};

TEST_F(TransposeRowTest, TheRowDrawsThroughTheTransposeImageEachEventToTheNext)
{
    ASSERT_NE(image(), nullptr);
    EXPECT_TRUE(image()->isA("PTesselTransposeEventImage"));
    MTransposeEvent* first = addShift(0.0, 5);
    MTransposeEvent* second = addShift(10.0, -3);
    URect rect;
    ASSERT_TRUE(row->getEventRect(first, transposeContext, rect));
    // In a row 30 high the event runs from 1 to 28, and its right edge is the very pixel where the
    // next event starts.
    EXPECT_EQ(rect, URect(pixelOfEvent(first), 1, pixelOfEvent(second), kRowHeight - 2));
    EXPECT_GT(rect.getWidth(), 50) << "the event reaches the next one";
}

TEST_F(TransposeRowTest, TheWalkStopsAtTheFirstEventMoreThanTwentyPixelsRightOfTheArea)
{
    std::vector<MTransposeEvent*> events;
    for (int32 i = 0; i < 4; ++i)
        events.push_back(addShift(10.0 * i, int16(i + 1)));
    const int32 third = pixelOfEvent(events[2]);
    struct Case
    {
        int32 right;
        std::vector<std::string> drawn;
    };
    // With the right edge 21 pixels short of the third event the walk ends before it; at exactly
    // 20 the event is still drawn. In the last case the fourth event is still far beyond the
    // limit.
    for (const Case& c : {Case{third - 21, {"+1", "+2"}}, Case{third - 20, {"+1", "+2", "+3"}},
                          Case{third + 5, {"+1", "+2", "+3"}}})
    {
        SCOPED_TRACE(c.right);
        record();
        UDrawPort port(row);
        row->drawEvents(port, Veltraxon::Rect(0, 0, c.right, kRowHeight));
        EXPECT_EQ(labels(), c.drawn);
    }
}

TEST_F(TransposeRowTest, ColoursStepAroundTheCircleOfFifthsAndZeroTakesTheEventBack)
{
    const UColor seed = UColor::fromRgb(0x3080C0);
    const UColor back = UColor::fromRgb(0x556677);
    TransposeRowNamedColour seedScope("seedEventColor", seed);
    TransposeRowNamedColour backScope("eventBack", back);
    int hue = 0, lightness = 0, saturation = 0;
    seed.getHSL(hue, lightness, saturation);
    const UColor* table = PTesselTransposeEventImage::getColorTable();
    // The hues as written, on the colour class's hue scale: (7 i mod 12) x 30.
    const int hues[12] = {0, 210, 60, 270, 120, 330, 180, 30, 240, 90, 300, 150};
    // Lightness and saturation stay the seed's, only the hue changes. Entry 5 has 35 mod 12 = 11,
    // so 330; entry 7 has 49 mod 12 = 1, so 30, one step from entry 0.
    for (int32 i = 0; i < 12; ++i)
    {
        UColor expected = seed;
        expected.setHSL(hues[i], lightness, saturation);
        EXPECT_EQ(table[i].getRGB() & 0xFFFFFF, expected.getRGB() & 0xFFFFFF) << "colour " << i;
        // Expected and actual colour come from the same class, so two blacks would agree above;
        // this check rules that out.
        EXPECT_NE(table[i].getRGB() & 0xFFFFFF, 0u) << "colour " << i << " is no black";
    }
    EXPECT_EQ(table[12].getRGB() & 0xFFFFFF, back.getRGB() & 0xFFFFFF);
    struct Case
    {
        int32 value;
        int32 entry;
    };
    // The entry is the size of the shift modulo 12, whatever its sign: -13 gives 1. Zero is the
    // exception: it takes entry 12, while whole octaves, also 0 modulo 12, take entry 0.
    for (const Case& c : {Case{12, 0}, Case{-12, 0}, Case{24, 0}, Case{5, 5}, Case{-5, 5}, Case{7, 7},
                          Case{-13, 1}, Case{0, 12}})
        EXPECT_EQ(PTesselTransposeEventImage::colorOf(c.value).getRGB(), table[c.entry].getRGB())
            << "value " << c.value;
}

TEST_F(TransposeRowTest, WithoutASeedColourTheTableStartsFromOrange)
{
    const UColor* table = PTesselTransposeEventImage::getColorTable();
    UColor orange(UColor::kOrange);
    int hue = 0, lightness = 0, saturation = 0;
    orange.getHSL(hue, lightness, saturation);
    // Entry 3 has 21 mod 12 = 9, hence hue 270. Orange's own hue is replaced, so what shows the
    // fallback is its lightness and saturation.
    orange.setHSL(270, lightness, saturation);
    EXPECT_EQ(table[3].getRGB() & 0xFFFFFF, orange.getRGB() & 0xFFFFFF);
}

TEST_F(TransposeRowTest, TheBarRisesForAShiftUpAndFallsForAShiftDownAsFarAsTheShift)
{
    // The rectangle shrunk by 3 runs from 4 to 25: its middle is 14.5.
    const URect event(0, 1, 100, 28);
    struct Case
    {
        int32 value;
        int32 top;
        int32 bottom;
    };
    // A shift up keeps the bottom at 15 and moves the top, a shift down keeps the top at 14 and
    // moves the bottom; 12 makes 7 pixels either way, 24 makes 12. Zero leaves a line of one
    // pixel. At 36 the top is -1, above the event itself: the bar is not clipped here.
    for (const Case& c : {Case{24, 3, 15}, Case{12, 8, 15}, Case{1, 13, 15}, Case{0, 14, 15},
                          Case{-1, 14, 16}, Case{-12, 14, 21}, Case{-24, 14, 26}, Case{36, -1, 15}})
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(PTesselTransposeEventImage::barRect(event, c.value), URect(3, c.top, 97, c.bottom));
    }
}

TEST_F(TransposeRowTest, AnEventDrawsItsColourItsBarAndItsSignedValue)
{
    TransposeRowNamedColour seedScope("seedEventColor", UColor::fromRgb(0x3080C0));
    MTransposeEvent* up = addShift(0.0, 24);
    MTransposeEvent* down = addShift(10.0, -7);
    // Gives the second event a successor, so that it too ends at a known place.
    addShift(20.0, 0);
    for (MTransposeEvent* event : {up, down})
    {
        const int32 value = event->getTransposeValue();
        SCOPED_TRACE(value);
        URect rect;
        ASSERT_TRUE(row->getEventRect(event, transposeContext, rect));
        record();
        drawAlone(event);
        const std::vector<Fill> filled = fills();
        ASSERT_GE(filled.size(), 2u);
        // The body in the shift's colour, then the bar.
        EXPECT_TRUE(transposeRowNear(filled[0].rgb, PTesselTransposeEventImage::colorOf(value).getRGB()))
            << std::hex << filled[0].rgb;
        EXPECT_EQ(filled[1].rect, onDevice(PTesselTransposeEventImage::barRect(rect, value)));
        EXPECT_NE(filled[1].rgb, filled[0].rgb) << "the bar stands out of the body";
        EXPECT_EQ(labels(), (std::vector<std::string>{value > 0 ? "+24" : "-7"}));
        EXPECT_EQ(recording.count("strokeRect"), 0) << "an unselected event has no double frame";
        // The label at the bottom for a shift up, at the top for one down.
        const URect label = PTesselTransposeEventImage::labelRect(rect, value);
        EXPECT_EQ(label.left, rect.left + 4);
        EXPECT_EQ(label.getWidth(), 24);
        // The label keeps to the half the bar leaves free. With the event from 1 to 28, the label
        // of +24 ends at 26 and that of -7 starts at 2.
        if (value > 0)
            EXPECT_EQ(label.bottom, rect.bottom - 2);
        else
            EXPECT_EQ(label.top, rect.top + 1);
    }
}

TEST_F(TransposeRowTest, ASelectedEventGetsADoubleFrameWhileTheRowShowsSelections)
{
    MTransposeEvent* event = addShift(0.0, 3);
    addShift(10.0, 0);
    row->getSelection()->add(event);
    URect rect;
    ASSERT_TRUE(row->getEventRect(event, transposeContext, rect));
    record();
    drawAlone(event);
    std::vector<std::vector<double>> frames;
    for (const auto& call : recording.getCalls())
        if (call.name == "strokeRect") frames.push_back(call.arguments);
    ASSERT_EQ(frames.size(), 2u);
    // The second frame lies one pixel inside the first all round.
    EXPECT_EQ(frames[1][0], frames[0][0] + 1);
    EXPECT_EQ(frames[1][1], frames[0][1] + 1);
    EXPECT_EQ(frames[1][2], frames[0][2] - 2);
    EXPECT_EQ(frames[1][3], frames[0][3] - 2);
    // The event is 27 high: shrunk it covers 25 pixel rows, and an outline from the first row to
    // the last spans 24.
    EXPECT_EQ(frames[0][3], rect.getHeight() - 2 - 1) << "shrunk by one at the top and the bottom";
    // Nothing covers the bar once it is drawn: the frames mark the selection.
    const std::vector<Fill> filled = fills();
    ASSERT_FALSE(filled.empty());
    EXPECT_EQ(filled.back().rect, onDevice(PTesselTransposeEventImage::barRect(rect, 3)));
    EXPECT_EQ(labels(), (std::vector<std::string>{"+3"}));

    // A row that shows no selection draws it plain.
    row->setViewerFlag(MEventImage::kViewShowsSelection, false);
    // The event stays selected, only the view's flag has changed; clearing drops the two frames of
    // the first drawing.
    record();
    drawAlone(event);
    EXPECT_EQ(recording.count("strokeRect"), 0);
}

TEST_F(TransposeRowTest, AClickOnTheLabelEditsTheValueInPlaceAndElsewhereSelects)
{
    MTransposeEvent* event = addShift(0.0, 4);
    addShift(10.0, 0);
    GTool* tool = new GSelectTool(row);
    tool->setFlags(tool->getFlags() | GTool::kSelecting);
    row->setTool(tool);
    // The tool is used on through this pointer after the test's reference is gone, so the row has
    // to keep it as its tool until the end.
    tool->releaseRef();
    URect rect;
    ASSERT_TRUE(row->getEventRect(event, transposeContext, rect));
    const URect label = PTesselTransposeEventImage::labelRect(rect, 4);
    // The checks below ask for whatever popup is open, so one left over from before would be taken
    // for the label's editor.
    for (UPopupWindow* open = UPopupWindow::getOpenPopup(); open; open = UPopupWindow::getOpenPopup())
        open->dispose();

    // Outside the label: the event is selected, no editor opens.
    const Point body(rect.left + 40, rect.top + 3);
    GManipulator* plain = image()->createManipulator(tool, body);
    if (plain) plain->releaseRef();
    EXPECT_TRUE(row->getSelection()->contains(event));
    EXPECT_EQ(UPopupWindow::getOpenPopup(), nullptr);

    // On the label: the click is used up and the editor shows the value.
    const Point onLabel(label.left + 2, label.top + 1);
    GManipulator* edit = image()->createManipulator(tool, onLabel);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isA("GNullManipulator"));
    edit->releaseRef();
    UPopupWindow* popup = UPopupWindow::getOpenPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getFrameRect().getWidth(), 24);
    popup->dispose();

    // With the option key held the label is no editor.
    UController::instance().setModifiers(UController::kOption);
    GManipulator* held = image()->createManipulator(tool, onLabel);
    // The modifiers belong to the one shared controller and are reset right after the call, before
    // they can affect anything else.
    UController::instance().setModifiers(0);
    if (held) held->releaseRef();
    EXPECT_EQ(UPopupWindow::getOpenPopup(), nullptr);
}

TEST_F(TransposeRowTest, TheRowLooksAsItsReference)
{
    TransposeRowNamedColour seedScope("seedEventColor", UColor::fromRgb(0x3080C0));
    TransposeRowNamedColour backScope("eventBack", UColor::fromRgb(0x606060));
    transposeRowGiveShaders();
    const int16 values[] = {12, -5, 0, 24, -24, 7};
    std::vector<MTransposeEvent*> events;
    for (int32 i = 0; i < 6; ++i)
        events.push_back(addShift(5.0 * i, values[i]));
    // The +24 event selected.
    row->getSelection()->add(events[3]);
    const Platform::Image picture =
        drawPicture(Veltraxon::Rect(0, 0, view()->getWidth(), view()->getHeight()));
    Platform::Image crop;
    // The last event, at 25.0, has no successor; the picture is cut at 35.0.
    const int32 width = pixelOf(35.0);
    crop.allocate(width, kRowHeight);
    for (int32 y = 0; y < kRowHeight; ++y)
        for (int32 x = 0; x < width; ++x)
            crop.setPixel(x, y, colourAt(picture, Point(x, kRowTop + y)) | 0xFF000000);
    EXPECT_EQ(QuivraTesting::compareWithReference(crop, QUIVRA_APP_TEST_DATA, "transpose-row"), "");
}

TEST_F(TransposeRowTest, TheCursorMarksTheLabelAndTheSizingModeElsewhere)
{
    MTransposeEvent* event = addShift(0.0, -6);
    addShift(10.0, 0);
    GTool* tool = new GSelectTool(row);
    row->setTool(tool);
    tool->releaseRef();
    URect rect;
    ASSERT_TRUE(row->getEventRect(event, transposeContext, rect));
    const URect label = PTesselTransposeEventImage::labelRect(rect, -6);
    const Point onLabel(label.left + 1, label.top + 1);
    // The label ends 28 pixels from the event's left edge, so 40 is clear of it.
    const Point body(rect.left + 40, rect.bottom - 3);
    struct Case
    {
        Point point;
        int32 mode;
        int32 cursor; // 0: the image's base handling decides
    };
    // On the label the handle cursor wins in both modes; mode 2 shows the create cursor only
    // elsewhere.
    for (const Case& c :
         {Case{onLabel, 0, MEventImage::kCursorHandle}, Case{onLabel, 2, MEventImage::kCursorHandle},
          Case{body, 2, MEventImage::kCursorCreate}, Case{body, 0, 0}})
    {
        SCOPED_TRACE(c.point.x);
        view()->setSelectToolOption(c.mode);
        // Clears the cursor of the case before, which could otherwise pass for this one's answer.
        UController::instance().setCursor(nullptr, nullptr);
        const bool answered = image()->updateCursor(c.point);
        if (!c.cursor) continue;
        EXPECT_TRUE(answered);
        UCursor* expected = UCursor::getCursor(c.cursor);
        EXPECT_EQ(UController::instance().getCursor(), expected);
        if (expected) expected->releaseRef();
    }
    // The option and the cursor outlast the loop, so both are put back.
    view()->setSelectToolOption(0);
    UController::instance().setCursor(nullptr, nullptr);
}

TEST_F(TransposeRowTest, AValueTypedInPlaceIsOneSetTransposeStep)
{
    MTransposeEvent* event = addShift(0.0, 4);
    addShift(10.0, 0);
    GTool* tool = new GSelectTool(row);
    tool->setFlags(tool->getFlags() | GTool::kSelecting);
    row->setTool(tool);
    tool->releaseRef();
    URect rect;
    ASSERT_TRUE(row->getEventRect(event, transposeContext, rect));
    const URect label = PTesselTransposeEventImage::labelRect(rect, 4);
    for (UPopupWindow* open = UPopupWindow::getOpenPopup(); open; open = UPopupWindow::getOpenPopup())
        open->dispose();
    // Taken before the editor opens, so that opening it would count as a step too if it left one.
    const int32 before = root->getActionHistory()->countUndo();
    GManipulator* edit = image()->createManipulator(tool, Point(label.left + 2, label.top + 1));
    ASSERT_NE(edit, nullptr);
    edit->releaseRef();
    CmObject* focus = UController::instance().getFocusView();
    ASSERT_NE(focus, nullptr);
    // Guards the unchecked cast that follows: the click must have given the focus to a text field.
    ASSERT_TRUE(focus->isA("UTextEdit"));
    auto* field = static_cast<UTextEdit*>(focus);
    ASSERT_NE(field->getValue(), nullptr);
    EXPECT_EQ(field->getValue()->getValue(), 4) << "the editor starts from the event's value";
    field->setText(Veltraxon::String(u"-9"));
    // Taking the focus away ends the edit and hands the typed text over. The deferred
    // notifications are then flushed, so the event and the history are read after the change has
    // arrived.
    UController::instance().setFocusView(nullptr);
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(event->getTransposeValue(), -9);
    EXPECT_EQ(root->getActionHistory()->countUndo(), before + 1);
    EXPECT_EQ(std::u16string(root->getActionHistory()->getUndoAction()->getTitle().text16()),
              u"Set Transpose");
    if (UPopupWindow* popup = UPopupWindow::getOpenPopup()) popup->dispose();
}
