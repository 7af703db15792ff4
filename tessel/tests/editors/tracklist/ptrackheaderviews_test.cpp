// The small views of a track header: the notepad tip, the row-aligned
// container, the name field's colour and the meter on the mixer's scale.
#include "editors/tracklist/ptrackheaderviews.h"

#include "audio/channels/qebvolumelaw.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalueproxy.h"
#include "gui/text/utexteditorbuffer.h"
#include "model/events/meventcontroller.h"
#include "tessel/tests/editors/tracklist/trackheadertesting.h"

#include <string>

using namespace TrackHeaderTesting;
using Veltraxon::Rect;

namespace
{

// Copies the tip out of the view, so a comparison with a literal goes by content, and a later
// change of the tip can't alter a text already read.
std::u16string tipOf(MEventNotepadTipView& view)
{
    return std::u16string(view.getToolTipText().text16());
}

// Puts a fresh buffer on the event under the notepad key. The ASSERT only returns from this
// helper, not from the calling test: if storing fails, the test goes on and reports its own
// mismatch as well.
void setNotes(MEvent* event, const std::u16string& text)
{
    auto* notes = new UTextEditorBuffer(true);
    notes->setText16(text.c_str(), static_cast<int32>(text.size()));
    ASSERT_TRUE(event->setObject(MEventController::kNotepadId, notes, 1));
}

// Counts the pixels of a colour inside a rectangle of the back buffer.
int32 countColour(Platform::Surface* surface, const Rect& r, uint32 rgb)
{
    // Right and bottom are exclusive, and the mask drops the alpha byte. Only exact matches count,
    // so a blended edge pixel of a glyph belongs to neither name colour.
    int32 n = 0;
    for (int32 y = r.top; y < r.bottom; ++y)
        for (int32 x = r.left; x < r.right; ++x)
            if ((surface->getStraightPixel(x, y) & 0xFFFFFF) == rgb) ++n;
    return n;
}

} // namespace

TEST_F(TrackHeaderTest, NotepadTipShowsTheStartOfTheNotesOnOneLine)
{
    struct Case
    {
        const char* what;
        bool withNotes;
        std::u16string notes;
        std::u16string tip;
    };
    // Every tenth character is a break, so the first 128 hold twelve of them, at 9, 19 and so on
    // up to 119. Characters 0 and 127 are letters ('a' and 'x'), so trimming takes nothing off
    // either end of the expected tip.
    std::u16string longNotes;
    for (int32 i = 0; i < 300; ++i)
        longNotes += (i % 10 == 9) ? u'\n' : static_cast<char16>(u'a' + i % 26);
    std::u16string first128 = longNotes.substr(0, 128);
    for (char16& c : first128)
        if (c == u'\n') c = u' ';
    // Notes made of blanks and breaks alone count as empty. Inside a text a tab or break turns
    // into a blank, while the outer ones go: "  take two\tlouder \n" gives "take two louder".
    const Case cases[] = {
        {"no notepad", false, u"", u"Notepad is empty"},
        {"empty notepad", true, u"", u"Notepad is empty"},
        {"only blanks and breaks", true, u" \n\t\r  ", u"Notepad is empty"},
        {"short, trimmed", true, u"  take two\tlouder \n", u"take two louder"},
        {"300 characters", true, longNotes, first128},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The cases share one track. Dropping the notes of the case before keeps a case without a
        // notepad independent of its place in the table.
        track->removeAttribute(MEventController::kNotepadId);
        if (c.withNotes) setNotes(track, c.notes);
        MEventNotepadTipView view(Rect(0, 0, 16, 16), track);
        EXPECT_EQ(tipOf(view), c.tip);
    }
}

TEST_F(TrackHeaderTest, NotepadTipFollowsNotesWrittenAfterItWasMade)
{
    // Made before there are any notes, so the new text can only come from a later read. Entering
    // with the mouse brings it in; leaving empties the tip altogether instead of going back to the
    // "Notepad is empty" text.
    MEventNotepadTipView view(Rect(0, 0, 16, 16), track);
    EXPECT_EQ(tipOf(view), u"Notepad is empty");
    setNotes(track, u"Bass: retake bar 12");
    EXPECT_TRUE(view.onMouseEnter(Veltraxon::Point(2, 2)));
    EXPECT_EQ(tipOf(view), u"Bass: retake bar 12");
    EXPECT_TRUE(view.onMouseLeave(Veltraxon::Point(20, 2)));
    EXPECT_EQ(tipOf(view), u"");
    // The view holds the track: it may outlive the track list's reference.
    const int32 before = track->getRefCount();
    {
        // The first view is still alive and its reference is already in the count taken before, so
        // only the difference of one is checked. The inner block ends this view, which must give
        // its reference back.
        MEventNotepadTipView other(Rect(0, 0, 16, 16), track);
        EXPECT_EQ(track->getRefCount(), before + 1);
    }
    EXPECT_EQ(track->getRefCount(), before);
}

TEST_F(TrackHeaderTest, AlignViewKeepsItsControlsOneRowHighAndCentred)
{
    struct Case
    {
        int32 height;
        int32 rowHeight;
        Rect container;
    };
    // A view lower than its row gets a container that starts above it by half the missing height,
    // rounded toward zero: 11 - 30 is -19, which gives -9. Its bottom edge is the larger of view
    // height and row height. From 30 up the top is 0, and a row height of 0 leaves the container
    // equal to the view.
    for (const Case& c : {Case{10, 30, Rect(0, -10, 80, 30)}, Case{11, 30, Rect(0, -9, 80, 30)},
                          Case{30, 30, Rect(0, 0, 80, 30)}, Case{50, 30, Rect(0, 0, 80, 50)},
                          Case{10, 0, Rect(0, 0, 80, 10)}})
    {
        SCOPED_TRACE(c.height);
        SCOPED_TRACE(c.rowHeight);
        // Never added to a window: the container must have its place right after construction.
        auto* view = new PTrackControlAlignView(Rect(0, 0, 80, c.height), UView::kAttachBottom, c.rowHeight);
        EXPECT_EQ(view->getAttachment(), UView::kAttachBottom);
        EXPECT_EQ(view->getContainer()->getFrameRect(), c.container);
        view->releaseRef();
    }
}

TEST_F(TrackHeaderTest, AlignViewLaysOutAgainWhenTheRowChangesSize)
{
    auto* view = new PTrackControlAlignView(Rect(0, 0, 80, 40), 0, 30);
    window->addView(view);
    auto* control = new UView(Rect(2, 2, 20, 20));
    view->addView(control);
    // Controls go into the container, not beside it.
    EXPECT_EQ(view->countSubViews(), 1);
    EXPECT_EQ(control->getParent(), view->getContainer());
    EXPECT_EQ(view->getContainer()->getFrameRect(), Rect(0, 0, 80, 40));

    // Shrinking to 10 lifts the container by (10 - 30) / 2 = -10. The next size, 36, is higher
    // than the row, so the container fills the view again and takes over the new width of 60.
    view->setFrameRect(Rect(0, 0, 80, 10), false);
    EXPECT_EQ(view->getContainer()->getFrameRect(), Rect(0, -10, 80, 30));
    view->setFrameRect(Rect(0, 0, 60, 36), false);
    EXPECT_EQ(view->getContainer()->getFrameRect(), Rect(0, 0, 60, 36));
    // Removal also goes through to the container. It leaves the control alive, so the test
    // releases it.
    EXPECT_TRUE(view->removeView(control));
    control->releaseRef();
    EXPECT_EQ(view->getContainer()->countSubViews(), 0);
    window->removeView(view);
    view->releaseRef();
}

TEST_F(TrackHeaderTest, NameFieldDrawsInTheSelectionColourOfTheTrack)
{
    UValue* name = new UStringValue(u"Bass Guitar");
    auto* view = new MEventContrastNameView(Rect(0, 0, 120, 20), name, track);
    EXPECT_EQ(view->getStyle(), MEventContrastNameView::kNameStyle);
    window->addView(view);
    Platform::Surface* surface = window->getBackBuffer();
    const Rect all(0, 0, 120, 20);

    // The last pass goes back to unselected, which shows that the colour is looked up at each draw
    // and not kept from the one before.
    for (bool selected : {false, true, false})
    {
        SCOPED_TRACE(selected);
        track->setSelected(selected);
        // Wipes the previous pass. Without it, the name drawn in the other colour would still be
        // counted and the check for 0 would fail.
        surface->fill(0xFF000000);
        view->draw(all);
        surface->flush();
        EXPECT_GT(countColour(surface, all, selected ? kSelectedNameRGB : kNormalNameRGB), 0);
        EXPECT_EQ(countColour(surface, all, selected ? kNormalNameRGB : kSelectedNameRGB), 0);
    }
    window->removeView(view);
    view->releaseRef();
    name->releaseRef();
}

TEST_F(TrackHeaderTest, LogarithmicMeterReadsFloatLevelsThroughProxiesOnTheMeterScale)
{
    auto* level = new UFloatValue(0.0f, 2.0f);
    auto* peak = new UFloatValue(0.0f, 2.0f);
    level->setFloat(0.5f);
    peak->setFloat(1.0f);
    auto* proxy = new UValueProxy(level);
    auto* whole = new UIntValue(0, 100);
    whole->setValue(80);

    // The level comes through the proxy, the peak directly. Both are floats from 0 to 2, and the
    // meter must put them through the volume law instead of showing them linearly.
    UVuBarScale meter(Rect(0, 0, 4, 40), UBarScale::kVertical, nullptr, proxy, peak);
    EXPECT_FLOAT_EQ(meter.getLevel(), static_cast<float>(QebVolumeLaw::meterDeflection(0.5)));
    EXPECT_FLOAT_EQ(meter.getMaximumLevel(), static_cast<float>(QebVolumeLaw::meterDeflection(1.0)));
    EXPECT_GT(meter.getLevel(), 0.0f);
    EXPECT_LT(meter.getLevel(), meter.getMaximumLevel());

    // An integer value, directly or behind the proxy, reads 0 however high it is.
    UVuBarScale integer(Rect(0, 0, 4, 40), UBarScale::kVertical, nullptr, whole, nullptr);
    EXPECT_EQ(integer.getLevel(), 0.0f);
    EXPECT_EQ(integer.getMaximumLevel(), 0.0f);
    // The meter itself isn't touched. It must read through the proxy at each call, so the new
    // integer target shows at once as 0.
    proxy->setTarget(whole);
    EXPECT_EQ(meter.getLevel(), 0.0f);
    EXPECT_TRUE(meter.isA("UBarScale"));
    EXPECT_STREQ(meter.className(), "UVuBarScale");

    proxy->setTarget(nullptr);
    proxy->releaseRef();
    level->releaseRef();
    peak->releaseRef();
    whole->releaseRef();
}
