// The note image of the MIDI viewer: fill, name and frame by selection,
// mute state, row height and part, and the size handles by note width.

#include "editors/midi/mmidieventimage.h"
#include "editors/midi/pmidicolorcontroller.h"
#include "editors/midi/pmidicolorsets.h"
#include "editors/midi/pmidiviewer.h"

#include "base/containers/cmlinkedlist.h"
#include "base/object/finitializer.h"
#include "base/values/ustringlistvalue.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/setup/pmidisetup.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "platform/graphics/recordingcontext.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using Veltraxon::Rect;

// Turns recorded colour components into 0xRRGGBB. Each is scaled by 256, rounded and capped at
// 255: 0.5 gives 128, while 1.0 would give 256 without the cap. At least three components are
// needed; any after the third are ignored.
uint32 midiImageRecorded(const std::vector<double>& rgba)
{
    auto byte = [](double c) { return std::min<uint32>(255, static_cast<uint32>(c * 256.0 + 0.5)); };
    return (byte(rgba[0]) << 16) | (byte(rgba[1]) << 8) | byte(rgba[2]);
}

// What one drawing did: the fill, the frame's colour (none: -1) and the
// name's text (empty: none).
struct MidiImageDrawn
{
    // A signed 64-bit value holds every 24-bit colour and still leaves -1 free for "nothing
    // drawn", so a missing fill can't pass for black (0).
    int64 fill = -1;
    int64 frame = -1;
    std::string text;
};

// A MIDI viewer over two parts, the first active, in a window whose screen
// records every call.
class MidiEventImageTest : public testing::Test
{
protected:
    // Builds the chain a drawing needs: parts, a context on each part's node, a viewer over both
    // contexts, a window on the recording screen, and last the image. The display is set before
    // the window is made and taken away only after the window is gone.
    void SetUp() override
    {
        FInitializer::runAll();
        UPlatformDisplay::set(&display);
        // The loop variable is a reference to the pointer, so each new part lands in the array
        // itself and not in a copy.
        for (MMidiPartEvent*& part : parts)
        {
            part = new MMidiPartEvent(u"Part", TTimeDomain());
            part->setLength(100.0);
        }
        active = new MContext(root, parts[0]->getChildNode());
        other = new MContext(root, parts[1]->getChildNode());
        CmLinkedList contexts;
        contexts.add(active);
        contexts.add(other);
        viewer = new PMidiViewer(Rect(0, 0, 1000, 200), contexts);
        window = new UWindow(Rect(0, 0, 1000, 200), u"notes");
        window->show();
        window->setUpdateLocked(false);
        // The screen is given the recording context, so whatever a port on the viewer paints can
        // be read back as a list of calls.
        screen = new UScreen(window, &recording);
        window->addView(viewer);
        image = new MMidiEventImage(viewer);
        viewer->setViewerFlag(MEventImage::kViewShowsSelection, true);
        ASSERT_NE(viewer->getSelection(), nullptr);
        mode = PMidiSetup::instance()->getEventColorMode();
        // The colour mode belongs to the shared setup object and outlives the test, so its value
        // is kept here and put back in TearDown.
        savedMode = mode->getValue();
        PMidiSetup::setColorSetLookup(&PMidiColorSets::lookup);
    }
    void TearDown() override
    {
        mode->setValue(savedMode);
        image->releaseRef();
        // The viewer leaves the window before its reference is dropped, so the window isn't left
        // showing a view that is already gone.
        window->removeView(viewer);
        viewer->releaseRef();
        screen->release();
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
        active->releaseRef();
        other->releaseRef();
        for (MMidiPartEvent* part : parts)
            part->releaseRef();
        root->releaseRef();
        PMidiColorSets::releaseAll();
    }

    // Draws one note and reduces the recorded calls to a fill, a frame colour and a text. The same
    // rectangle serves for all three rectangle arguments, so nothing of the note is clipped away.
    MidiImageDrawn draw(MMidiNote& note, MContext* context, const Rect& rect)
    {
        // Forgets the calls of the drawing before; otherwise its first fill and first text would
        // be taken for this one's.
        recording.clear();
        {
            // The port lives only in this inner block, so it is closed before the calls are read.
            UDrawPort port(viewer);
            image->draw(&note, context, port, rect, rect, rect);
        }
        MidiImageDrawn drawn;
        uint32 fillColour = 0, strokeColour = 0;
        bool filled = false;
        // Colours are state in the recording: a fill or stroke uses the colour set last before it,
        // so the calls are replayed in order.
        for (const auto& call : recording.getCalls())
        {
            if (call.name == "setFillColor") fillColour = midiImageRecorded(call.arguments);
            if (call.name == "setStrokeColor") strokeColour = midiImageRecorded(call.arguments);
            // Only the first filled rectangle counts as the note's fill; later ones don't replace
            // it.
            if (call.name == "fillRect" && !filled)
            {
                drawn.fill = fillColour;
                filled = true;
            }
            // A frame may come as a rectangle, a path or line segments. The last one seen decides
            // the colour.
            if (call.name == "strokeRect" || call.name == "strokePath" || call.name == "strokeLineSegments")
                drawn.frame = strokeColour;
            if (call.name == "paint" && drawn.text.empty()) drawn.text = call.text;
        }
        return drawn;
    }

    // Drops the top byte, so that only red, green and blue are compared with the recorded colours.
    static uint32 rgb(const UColor& colour) { return colour.getRGB() & 0xFFFFFF; }

    Platform::HeadlessDisplay display;
    Platform::RecordingContext recording;
    MRoot* root = new MRoot;
    MMidiPartEvent* parts[2] = {};
    MContext* active = nullptr;
    MContext* other = nullptr;
    PMidiViewer* viewer = nullptr;
    UWindow* window = nullptr;
    UScreen* screen = nullptr;
    MMidiEventImage* image = nullptr;
    UStringListValue* mode = nullptr;
    int32 savedMode = 0;
};

TEST_F(MidiEventImageTest, FillFrameAndNameFollowSelectionMuteAndPart)
{
    // Six more than the font size, so the row is tall enough for the name in every case.
    const int32 tall = UScheme::getDefault()->getFont(2).getSize() + 6;
    struct Case
    {
        const char* what;
        bool selected, muted, activePart;
        uint32 fill;
        int64 frame; // -1: unframed
        bool whiteText;
    };
    // Outlines: lightness / 2.5 of white 255 -> 102 (0x66), of 0xEBEBEB's
    // 235 -> 94 (0x5E); black stays black.
    const Case cases[] = {
        {"plain, no colour controller", false, false, true, 0xFFFFFF, 0x666666, false},
        {"selected", true, false, true, 0x000000, 0x000000, true},
        {"muted", false, true, true, 0xFFFFFF, 0x666666, false},
        {"muted and selected", true, true, true, 0xEBEBEB, 0x5E5E5E, false},
        {"another part", false, false, false, 0xFFFFFF, -1, false},
        {"another part, selected", true, false, false, 0x000000, 0x000000, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MMidiNote note(60, 100);
        note.setSelected(c.selected);
        note.setMuted(c.muted);
        // The context alone tells the image which part the note belongs to; the note itself is the
        // same for both.
        const MidiImageDrawn drawn = draw(note, c.activePart ? active : other, Rect(100, 20, 200, 20 + tall));
        EXPECT_EQ(drawn.fill, c.fill);
        EXPECT_EQ(drawn.frame, c.frame);
        // Pitch 60 is named C3 here. A missing name ends the test, since the text colour below is
        // read from the same string.
        ASSERT_NE(drawn.text.find("C3"), std::string::npos) << drawn.text;
        // The name's colour is part of the painter's description.
        const bool white = drawn.text.find("#FFFFFF") != std::string::npos;
        EXPECT_EQ(white, c.whiteText) << drawn.text;
    }
}

TEST_F(MidiEventImageTest, ARowNoTallerThanTheFontHasNoName)
{
    const int32 fontSize = UScheme::getDefault()->getFont(2).getSize();
    MMidiNote note(72, 100);
    // The limit is exact: at the font's size there is no name, one pixel more and pitch 72 shows
    // as C4.
    EXPECT_TRUE(draw(note, active, Rect(0, 0, 50, fontSize)).text.empty());
    EXPECT_NE(draw(note, active, Rect(0, 0, 50, fontSize + 1)).text.find("C4"), std::string::npos);
}

TEST_F(MidiEventImageTest, TheColourControllerGivesTheFillAndItsLightnessTheNamesColour)
{
    mode->setValue(PMidiColorController::kVelocity);
    auto* colors = new PMidiColorController;
    viewer->setColorController(colors);
    // The test gives up its own reference but still asks colors for the expected fill below, which
    // relies on the viewer keeping one.
    colors->releaseRef();
    const int32 tall = UScheme::getDefault()->getFont(2).getSize() + 6;
    // Both ends of the velocity range, so that the two fills differ as far as the controller lets
    // them.
    for (uint8 velocity : {uint8(0), uint8(127)})
    {
        SCOPED_TRACE(int(velocity));
        MMidiNote note(60, velocity);
        // The expected fill is asked of the controller itself, so the test doesn't depend on the
        // actual colours of the set.
        const UColor expected = colors->eventColor(&note, active, 127);
        const MidiImageDrawn drawn = draw(note, active, Rect(0, 0, 80, tall));
        EXPECT_EQ(drawn.fill, rgb(expected));
        int hue = 0, lightness = 0, saturation = 0;
        expected.getHSL(hue, lightness, saturation);
        // Unselected: the outline keeps the fill's hue at 1/2.5 its lightness.
        UColor outline(expected);
        // The cast cuts the fraction off: a lightness of 99 gives 39.6 and so 39.
        outline.setHSL(hue, static_cast<int>(lightness / 2.5), saturation);
        EXPECT_EQ(drawn.frame, rgb(outline));
        const bool white = drawn.text.find("#FFFFFF") != std::string::npos;
        // The threshold itself still counts as dark: white text is expected up to and including
        // that lightness.
        EXPECT_EQ(white, lightness <= MMidiEventImage::kWhiteTextLightness) << drawn.text;
    }
    // Selected in a colour mode: the black fill's outline is black too.
    MMidiNote chosen(60, 127);
    // Selection wins over the colour mode, so the frame no longer follows the controller's colour.
    chosen.setSelected(true);
    EXPECT_EQ(draw(chosen, active, Rect(0, 0, 80, tall)).frame, 0x000000);
}

TEST_F(MidiEventImageTest, SizeHandlesGrowWithTheNoteUpToTenPixels)
{
    struct Case
    {
        int32 width;
        bool has;
        int32 handle;
        int32 bottom; // of a note from y 100 to 120
    };
    // From 16 pixels on the handle is a quarter of the width, cut to whole pixels and at most 10:
    // 39 / 4 gives 9, 200 / 4 stops at 10. At 15 pixels, 16 % is 2.4 and gives 2.
    const Case cases[] = {
        {6, false, 0, 0},
        // Narrow notes: 16 % of the width on the upper 40 % (20 - 12 = 8).
        {15, true, 2, 108},
        {16, true, 4, 120},
        {39, true, 9, 120},
        {40, true, 10, 120},
        {200, true, 10, 120},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        const Rect note(50, 100, 50 + c.width, 120);
        URect start, end;
        // Side 1 is the handle at the note's start, side 2 the one at its end; a note has both or
        // neither.
        ASSERT_EQ(image->getSizeHandleRect(note, 1, start), c.has);
        ASSERT_EQ(image->getSizeHandleRect(note, 2, end), c.has);
        if (!c.has) continue;
        EXPECT_EQ(start, URect(50, 100, 50 + c.handle, c.bottom));
        // The end handle mirrors the start one: at width 39 it runs from 50 + 39 - 9 = 80 to 89.
        EXPECT_EQ(end, URect(50 + c.width - c.handle, 100, 50 + c.width, c.bottom));
    }
}

TEST_F(MidiEventImageTest, NotesHaveNoneOfTheOtherZones)
{
    MMidiNote note(60, 100);
    // The point lies well inside the rectangle used for the name below, so a miss isn't due to its
    // position.
    const Veltraxon::Point inside(120, 30);
    EXPECT_FALSE(image->hitRepeatHandle(inside, &note, active));
    EXPECT_FALSE(image->hitMuteButton(inside, &note, active));
    EXPECT_FALSE(image->hitTakeHandle(inside, &note, active));
    URect name;
    EXPECT_FALSE(image->getNameRect(Rect(100, 20, 200, 40), name));
    EXPECT_TRUE(image->isA("MMidiEventImage"));
    EXPECT_TRUE(image->isA("MEventImage"));
}

} // namespace
