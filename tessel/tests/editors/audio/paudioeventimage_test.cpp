// The audio event image: the crossfade geometry, the combined fade curve,
// the renderer's flags from the preferences, the size gate of the handle
// layer, the seven preferences and the handle layer's drawing.

#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "editors/audio/paudioeventimage.h"
#include "editors/timeview/mtimeview.h"
#include "editors/timeview/ptimeview.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "gui/tools/gtool.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "platform/graphics/recordingcontext.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using Veltraxon::Rect;

// 10 pixels a second from 0 s, without a time editor.
class ScaleView : public MTimeView
{
public:
    ScaleView() : MTimeView(Rect(0, 0, 1000, 40), nullptr) {}
    // Short fades still give whole pixels at this scale: 0.4 s is 4 pixels and 0.5 s is 5. The
    // expected numbers in the tables below depend on it.
    bool timeToPixel(const TTime& time, int32& x) const override
    {
        x = static_cast<int32>(std::lround(time.seconds() * 10.0));
        return true;
    }
};

// The value range takes the smaller and the larger end, so falling lines work too: line(20, 1, 30,
// 0) gets the range 0..1. The points are added before recalculate(). The caller receives the one
// reference and has to release it or hand it on.
MInterpolator* line(double x0, double y0, double x1, double y1)
{
    auto* curve = new MLinearInterpolator;
    curve->setRange(x0, x1, std::min(y0, y1), std::max(y0, y1));
    curve->addPoint(MPoint(x0, y0));
    curve->addPoint(MPoint(x1, y1));
    curve->recalculate();
    return curve;
}

// The seven preferences back at their start values after each test.
class AudioImageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        context = new MContext(root);
        view = new ScaleView;
        image = new PAudioEventImage(view);
    }
    void TearDown() override
    {
        // The preferences are static state of the image class, so each test has to leave them at
        // their start values. Some tests read a start value without setting it first and would
        // fail after a test that left another one.
        setPreference(PAudioEventImage::kWaveStylePreference, PAudioEventImage::kStartStyle);
        setPreference(PAudioEventImage::kVolumeCurvesPreference, 1);
        setPreference(PAudioEventImage::kFadesOnTopPreference, 1);
        setPreference(PAudioEventImage::kThickFadesPreference, 0);
        setPreference(PAudioEventImage::kShowWaveformsPreference, 1);
        setPreference(PAudioEventImage::kModulationPreference, 0);
        setPreference(PAudioEventImage::kWheelPreference, 0);
        PAudioEventImage::setHandleLayerHidden(false);
        // Crossfade links are not cleared here. A test that pairs events must undo the link
        // itself, before the events are released one after the other.
        for (MAudioEvent* event : events)
            event->releaseRef();
        image->releaseRef();
        view->releaseRef();
        context->releaseRef();
        root->releaseRef();
    }

    // The state travels through a temporary value with the range 0..10, wide enough for the
    // switches, for the wave styles and for the 7 that one test uses as "on".
    static void setPreference(int32 id, int32 state)
    {
        UIntValue value(0, 10);
        value.setValue(state);
        PAudioEventImage::preferenceChanged(&value, id, true);
    }

    // An event from `start` for `length` seconds with fades of the lengths
    // given (0: none).
    MAudioEvent* addEvent(double start, double length, double fadeIn = 0.0, double fadeOut = 0.0)
    {
        // The events get no clip. Fade edges, volume line and handles come from times, volume,
        // priority and links, so these tests need no audio file.
        auto* event = new MAudioEvent;
        event->setStart(start);
        event->setLength(length);
        // A length of 0 leaves the setter uncalled, so the event is one on which no fade was ever
        // set, not one with a fade set to 0.
        if (fadeIn > 0.0) event->setFadeInLength(fadeIn);
        if (fadeOut > 0.0) event->setFadeOutLength(fadeOut);
        events.push_back(event);
        return event;
    }

    // The layout gets the same rectangle that the event would be drawn in, and the address of the
    // fixture's update rectangle, so it must not be used after the fixture is gone.
    AudioEventLayout layoutOf(MAudioEvent* event, bool keepCovered)
    {
        AudioEventLayout layout(event, context, &update);
        image->computeLayout(layout, view, rectOf(event), keepCovered);
        return layout;
    }
    // The conversion repeats the scale of ScaleView by hand; if one changes, the other must
    // follow. An event at 10..20 s gives x 100..200.
    static Rect rectOf(MAudioEvent* event)
    {
        return Rect(static_cast<int32>(std::lround(event->getStart() * 10.0)), 0,
                    static_cast<int32>(std::lround((event->getStart() + event->getLength()) * 10.0)), 24);
    }

    MRoot* root = new MRoot;
    MContext* context = nullptr;
    ScaleView* view = nullptr;
    PAudioEventImage* image = nullptr;
    std::vector<MAudioEvent*> events;
    // It covers the whole view, so nothing is clipped by default. A test can make it smaller to
    // see what is left out.
    Rect update{0, 0, 1000, 40};
};

// ---------------------------------------------------------------------------
// Geometry

TEST_F(AudioImageTest, LayoutPlacesFadeEdgesAndPartnersAsTheCrossfadeSays)
{
    // The event lies at 10..20 s (x 100..200) with a 2 s fade-in and a 3 s
    // fade-out (x 120 and 170).
    enum Partner
    {
        kNone,
        kPrevious,
        kNext
    };
    // One row describes the event, its partner and the expected edges in pixels. The partner edge
    // is the previous event's end or the next event's start, and the partner fade edge is where
    // the fade inside the overlap starts or ends.
    struct Case
    {
        const char* what;
        Partner partner;
        double partnerStart, partnerLength;
        bool symmetric;     // of the earlier event of the pair
        double partnerFade; // the partner's fade inside the overlap
        int32 eventPriority, partnerPriority, partnerVertical;
        double fadeIn; // of the event
        bool keepCovered;
        // Tells whether the layout still points to the partner afterwards. The partner's edges are
        // checked for dropped partners too, since they are worked out before the partner is
        // dropped.
        bool partnerKept;
        int32 fadeInEnd, fadeOutStart, partnerEdge, partnerFadeEdge;
    };
    // A previous partner at 2..11 s ends at x 110, and its 0.5 s fade-out starts at 105, or at the
    // event's left edge 100 when the pair is symmetric. One lasting until 18 s ends at 180 and
    // moves the fade-out start there from 170. A fade-in of 9.5 s would end at 195 and is cut to
    // 190, where the next partner starts.
    const Case cases[] = {
        {"no partner", kNone, 0, 0, true, 0, 0, 0, 0, 2.0, false, false, 120, 170, 0, 0},
        // Symmetric previous: its fade-out starts at the left edge, the
        // fade-in ends where the previous one ends.
        {"symmetric previous", kPrevious, 2.0, 9.0, true, 0.5, 0, 0, 0, 2.0, false, true, 110, 170, 110, 100},
        {"asymmetric previous", kPrevious, 2.0, 9.0, false, 0.5, 0, 0, 0, 2.0, false, true, 120, 170, 110,
         105},
        // Dropped after it moved the fade-in.
        {"previous above in priority", kPrevious, 2.0, 9.0, true, 0.5, 1, 5, 0, 2.0, false, false, 110, 170,
         110, 100},
        {"kept covered", kPrevious, 2.0, 9.0, true, 0.5, 1, 5, 0, 2.0, true, true, 110, 170, 110, 100},
        {"previous in another row", kPrevious, 2.0, 9.0, true, 0.5, 1, 5, 1, 2.0, false, true, 110, 170, 110,
         100},
        // A previous partner reaching past the fade-out pushes it right.
        {"previous past the fade-out", kPrevious, 2.0, 16.0, false, 0.5, 0, 0, 0, 2.0, false, true, 120, 180,
         180, 175},
        // Symmetric next: the fade-out starts where the next one starts; a
        // next partner at equal priority is already dropped.
        {"symmetric next at equal priority", kNext, 19.0, 5.0, true, 0.4, 0, 0, 0, 2.0, false, false, 120,
         190, 190, 200},
        {"symmetric next below in priority", kNext, 19.0, 5.0, true, 0.4, 3, 1, 0, 2.0, false, true, 120, 190,
         190, 200},
        {"asymmetric next", kNext, 19.0, 5.0, false, 0.4, 3, 1, 0, 2.0, false, true, 120, 170, 190, 194},
        // A fade-in longer than the room before the next partner is cut.
        {"fade-in cut at the next start", kNext, 19.0, 5.0, true, 0.4, 3, 1, 0, 9.5, false, true, 190, 190,
         190, 200},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MAudioEvent* event = addEvent(10.0, 10.0, c.fadeIn, 3.0);
        event->setPriority(c.eventPriority);
        MAudioEvent* partner = nullptr;
        if (c.partner != kNone)
        {
            // The partner gets a fade only on the side that lies in the overlap: a fade-in for a
            // next partner, a fade-out for a previous one.
            partner = addEvent(c.partnerStart, c.partnerLength, c.partner == kNext ? c.partnerFade : 0.0,
                               c.partner == kPrevious ? c.partnerFade : 0.0);
            partner->setPriority(c.partnerPriority);
            partner->setVertical(c.partnerVertical);
            // The link and the symmetry belong to the earlier event of a pair. For a previous
            // partner that is the partner itself, so the event under test has to find it from the
            // other end.
            MAudioEvent* earlier = c.partner == kPrevious ? partner : event;
            earlier->setCrossfadePartner(c.partner == kPrevious ? event : partner);
            earlier->setCrossfadeSymmetric(c.symmetric);
        }
        const AudioEventLayout layout = layoutOf(event, c.keepCovered);
        EXPECT_TRUE(layout.isComputed());
        EXPECT_EQ(layout.fadeInEndX, c.fadeInEnd);
        EXPECT_EQ(layout.fadeOutStartX, c.fadeOutStart);
        if (c.partner == kPrevious)
        {
            EXPECT_EQ(layout.previous, c.partnerKept ? partner : nullptr);
            EXPECT_EQ(layout.previousEndX, c.partnerEdge);
            EXPECT_EQ(layout.previousFadeOutStartX, c.partnerFadeEdge);
            EXPECT_EQ(layout.next, nullptr);
        }
        if (c.partner == kNext)
        {
            EXPECT_EQ(layout.next, c.partnerKept ? partner : nullptr);
            EXPECT_EQ(layout.nextStartX, c.partnerEdge);
            // A next partner that is both dropped and asymmetric is left out of this check. A new
            // row of that kind would have its last number ignored.
            if (c.partnerKept || c.symmetric)
            {
                EXPECT_EQ(layout.nextFadeInEndX, c.partnerFadeEdge);
            }
            EXPECT_EQ(layout.previous, nullptr);
        }
        // The link is removed from the event that holds it. The events of all rows live until
        // TearDown, and a remaining link could then point to an event already released.
        if (partner) (c.partner == kPrevious ? partner : event)->setCrossfadePartner(nullptr);
    }
}

// Without fades the two edges fall on the event's own borders, 100 and 200, so the stretch between
// them is the whole event. A layout that was only constructed reports itself as uncomputed, with
// one sample per pixel.
TEST_F(AudioImageTest, EventsWithoutFadesKeepTheirEdgesAndTheLayoutStartsUncomputed)
{
    MAudioEvent* event = addEvent(10.0, 10.0);
    AudioEventLayout fresh(event, context, &update);
    EXPECT_FALSE(fresh.isComputed());
    EXPECT_EQ(fresh.samplesPerPixel, 1.0);
    const AudioEventLayout layout = layoutOf(event, false);
    EXPECT_EQ(layout.fadeInEndX, 100);
    EXPECT_EQ(layout.fadeOutStartX, 200);
}

// With several members, a member counts up to 5 units beyond either end of its range of 10, the
// limit included. At 15.0 both lines count, at 15.5 only the falling one, and at -5.5 none. A
// single member has no such limit.
TEST(CombinedInterpolator, MultipliesTheMembersNearTheirRangesOnly)
{
    MCombinedInterpolator none;
    EXPECT_EQ(none.getValue(3.0), 0.0);

    // One member counts everywhere, even far outside its range.
    MCombinedInterpolator one;
    // The combined curve takes over the reference that line() returned, so nothing is released
    // here.
    one.addMember(line(0.0, 0.0, 10.0, 1.0));
    EXPECT_DOUBLE_EQ(one.getValue(5.0), 0.5);
    EXPECT_DOUBLE_EQ(one.getValue(100.0), one.getValue(100.0));
    EXPECT_NE(one.getValue(100.0), 0.0);

    struct Case
    {
        double x;
        bool rising, falling; // which members count
    };
    // Rising over 0..10 and falling over 20..30; each member is asked at x
    // as it stands (the linear kind goes on past its ends).
    MInterpolator* rising = line(0.0, 0.0, 10.0, 1.0);
    MInterpolator* falling = line(20.0, 1.0, 30.0, 0.0);
    MCombinedInterpolator two;
    // The test goes on asking both lines directly after addMember has taken a reference, so it
    // takes one more for itself and gives it back once the table is done.
    rising->retain();
    falling->retain();
    two.addMember(rising);
    two.addMember(falling);
    const Case cases[] = {
        {5.0, true, false},  {15.0, true, true},   {14.0, true, false}, {15.5, false, true},
        {-5.0, true, false}, {-5.5, false, false}, {35.0, false, true}, {40.0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        // The product starts at 1, so where no member is near, as at 40.0, the expected value is
        // 1. That differs from a curve without members, which gives 0.
        double expected = 1.0;
        if (c.rising) expected *= rising->getValue(c.x);
        if (c.falling) expected *= falling->getValue(c.x);
        EXPECT_NEAR(two.getValue(c.x), expected, 1e-9);
    }
    // Only the falling line is near 25.0, halfway down its range, and the rising one must not
    // change its 0.5.
    EXPECT_NEAR(two.getValue(25.0), 0.5, 1e-9);
    rising->releaseRef();
    falling->releaseRef();
    // The copy keeps its members when the original goes.
    auto* copy = static_cast<MCombinedInterpolator*>(two.clone());
    EXPECT_EQ(copy->countMembers(), 2);
    EXPECT_NEAR(copy->getValue(25.0), 0.5, 1e-9);
    copy->releaseRef();
}

// The source runs from 0 to 100 in both directions and is mapped to x 200..220 with a height of
// 16, so the middle column 210 has the value 8. The result is a new object that the caller
// releases; a missing curve gives a null result.
TEST_F(AudioImageTest, MappedCurvesSpanTheGivenPixelsAndHeightAsCopies)
{
    EXPECT_EQ(PAudioEventImage::mapCurve(0, 10, 1, nullptr), nullptr);
    MInterpolator* curve = line(0.0, 0.0, 100.0, 100.0);
    MInterpolator* mapped = PAudioEventImage::mapCurve(200, 220, 16, curve);
    ASSERT_NE(mapped, nullptr);
    EXPECT_NE(mapped, curve);
    EXPECT_NEAR(mapped->getValue(210.0), 8.0, 1e-9);
    EXPECT_NEAR(curve->getValue(50.0), 50.0, 1e-9) << "the event's own curve is left alone";
    mapped->releaseRef();
    curve->releaseRef();
}

// Both limits include 14 itself and apply to width and height, not to the position: the last
// rectangle starts at 5 and is 95 x 14. One pixel less in either direction is too small, however
// large the other one is.
TEST_F(AudioImageTest, HandlesNeedFourteenPixelsEachWay)
{
    const struct
    {
        Rect rect;
        bool large;
    } cases[] = {{Rect(0, 0, 14, 14), true},
                 {Rect(0, 0, 14, 13), false},
                 {Rect(0, 0, 13, 40), false},
                 {Rect(5, 5, 100, 19), true}};
    for (const auto& c : cases)
        EXPECT_EQ(PAudioEventImage::isLargeEnough(c.rect), c.large)
            << c.rect.getWidth() << " x " << c.rect.getHeight();
}

// ---------------------------------------------------------------------------
// Preferences

TEST_F(AudioImageTest, WaveStyleAndSwitchesGiveTheRenderersFlags)
{
    // The plain argument stands for the look that ignores two of the three preferences: in its
    // rows the waveform and modulation switches add nothing to the flags and only the style bits
    // remain.
    struct Case
    {
        int32 style;
        bool waveforms, modulation, plain;
        int32 flags;
    };
    // The style gives 0x20, 0x10 or 0x30 for 0, 1 and 2, and 3 gives the same as 0. Modulation
    // adds 0x80 and hidden waveforms add 0x100, so style 0 with both is 0x1A0.
    const Case cases[] = {
        {0, true, false, false, 0x20},          {1, true, false, false, 0x10},
        {2, true, false, false, 0x30},          {3, true, false, false, 0x20},
        {0, false, true, false, 0x180 | 0x20},  {0, true, true, false, 0x80 | 0x20},
        {0, false, false, false, 0x100 | 0x20}, {1, false, true, true, 0x10},
        {2, false, true, true, 0x30},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " waves " << c.waveforms << " modulation "
                                        << c.modulation << " plain " << c.plain);
        setPreference(PAudioEventImage::kWaveStylePreference, c.style);
        setPreference(PAudioEventImage::kShowWaveformsPreference, c.waveforms);
        setPreference(PAudioEventImage::kModulationPreference, c.modulation);
        EXPECT_EQ(PAudioEventImage::waveformStyleFlags(c.plain), c.flags);
    }
}

TEST_F(AudioImageTest, TheWheelPreferenceSwitchesTheTimeViewsWheelFlagAtOnce)
{
    // The options word is shared by all time views and holds other bits as well, so the test saves
    // it whole.
    const uint32 saved = PTimeView::displayOptions;
    setPreference(PAudioEventImage::kWheelPreference, 1);
    EXPECT_TRUE(PAudioEventImage::getWheelEditsEvents());
    // Letting the wheel edit events means that the time view itself has to ignore it, so the
    // preference and this bit are on together.
    EXPECT_NE(PTimeView::displayOptions & PTimeView::kIgnoresWheel, 0u);
    // Setting the same state again keeps the bit.
    setPreference(PAudioEventImage::kWheelPreference, 1);
    EXPECT_NE(PTimeView::displayOptions & PTimeView::kIgnoresWheel, 0u);
    setPreference(PAudioEventImage::kWheelPreference, 0);
    EXPECT_EQ(PTimeView::displayOptions & PTimeView::kIgnoresWheel, 0u);
    // The wheel bit is masked out on both sides because it may have been set before the test; the
    // other bits must be as they were.
    EXPECT_EQ(PTimeView::displayOptions & ~PTimeView::kIgnoresWheel, saved & ~PTimeView::kIgnoresWheel)
        << "no other option moves";
    PTimeView::displayOptions = saved;
}

// With false as the last argument preferenceChanged works the other way round and overwrites the
// value passed in with the current state. One value object can therefore serve for several
// preferences in turn.
TEST_F(AudioImageTest, ReadingAPreferenceCopiesTheProgramsState)
{
    setPreference(PAudioEventImage::kThickFadesPreference, 1);
    setPreference(PAudioEventImage::kWaveStylePreference, 2);
    UIntValue value(0, 10);
    PAudioEventImage::preferenceChanged(&value, PAudioEventImage::kThickFadesPreference, false);
    EXPECT_EQ(value.getValue(), 1);
    PAudioEventImage::preferenceChanged(&value, PAudioEventImage::kWaveStylePreference, false);
    EXPECT_EQ(value.getValue(), 2);
    // This preference was not set here, so the 1 is its start value, which the fixture restores
    // after each test.
    PAudioEventImage::preferenceChanged(&value, PAudioEventImage::kFadesOnTopPreference, false);
    EXPECT_EQ(value.getValue(), 1);
    // Any value that is not 0 is on.
    setPreference(PAudioEventImage::kShowWaveformsPreference, 7);
    EXPECT_TRUE(PAudioEventImage::getShowWaveforms());
    setPreference(PAudioEventImage::kShowWaveformsPreference, 0);
    EXPECT_FALSE(PAudioEventImage::getShowWaveforms());
}

TEST_F(AudioImageTest, TheSevenPreferencesAreFiledWithTheirTitlesKeysAndPaths)
{
    // A manager on the stack is made the instance so that the registration files its entries there
    // and the counts below include nothing else. It must be replaced again before it goes out of
    // scope.
    GPreferenceManager manager;
    GPreferenceManager* previous = GPreferenceManager::instance();
    GPreferenceManager::setInstance(&manager);
    EXPECT_TRUE(PAudioEventImage::registerPreferences());
    EXPECT_TRUE(PAudioEventImage::registerPreferences()) << "a second call files nothing twice";

    // Title, group and key are compared separately because they do not follow from each other:
    // "Thick Fade Lines" has the key "Thick Fades Lines", and the wheel entry is filed in a group
    // of its own with a shorter key.
    struct Expected
    {
        const char* title;
        const char* group;
        const char* key;
        bool display; // under "Event Display" / "Audio", in category "Audio"
    };
    const Expected expected[] = {
        {"Wave Image Style", "PAudioImage", "Wave Style", true},
        {"Show Event Volume Curves Always", "PAudioImage", "Show Volume Curves Always", true},
        {"Fade Handles always on Top", "PAudioImage", "Fades Always on Top", true},
        {"Thick Fade Lines", "PAudioImage", "Thick Fades Lines", true},
        {"Show Waveforms", "PAudioImage", "Show Waveforms", true},
        {"Background Color Modulation", "PAudioImage", "Background Color Modulation", true},
        {"Use Mouse Wheel for Event Volume and Fades", "Audio", "Use Mouse Wheel for Event Volume", false},
    };
    const char16* display[] = {u"Event Display", u"Audio", nullptr};
    const char16* editing[] = {u"Editing", u"Audio", nullptr};
    CmLinkedList shown, edits;
    manager.collectPreferences(display, shown);
    manager.collectPreferences(editing, edits);
    // Six and one make up the seven preferences. After two registrations, doubled entries would
    // give twelve and two.
    EXPECT_EQ(shown.count(), 6);
    EXPECT_EQ(edits.count(), 1);
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.title);
        GPreferenceValue* match = nullptr;
        // The caller owns the iterator and deletes it. next() also moves on, so it is called just
        // once in each round and its result is kept for the name check.
        CmIterator* each = (e.display ? shown : edits).newIterator();
        while (!each->done())
            if (auto* value = dynamic_cast<GPreferenceValue*>(each->next());
                value && value->getName() == e.title)
                match = value;
        delete each;
        ASSERT_NE(match, nullptr);
        EXPECT_TRUE(match->getDefaultsGroup() == e.group);
        EXPECT_TRUE(match->getDefaultsKey() == e.key);
        EXPECT_TRUE(match->getCategory() == (e.display ? "Audio" : ""));
    }
    // The style is a list of the three looks.
    GPreferenceValue* style = nullptr;
    CmIterator* each = shown.newIterator();
    while (!each->done())
        if (auto* value = dynamic_cast<GPreferenceValue*>(each->next());
            value && value->getName() == "Wave Image Style")
            style = value;
    delete each;
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->getKind(), GPreferenceValue::kChoice);
    // The largest value 2 belongs to three entries counted from 0.
    EXPECT_EQ(style->getValue()->getMax(), 2);

    // Changing the live value through the preference reaches the image.
    CmIterator* again = shown.newIterator();
    while (!again->done())
        if (auto* value = dynamic_cast<GPreferenceValue*>(again->next());
            value && value->getName() == "Thick Fade Lines")
            value->getValue()->setValue(1);
    delete again;
    // Nothing here calls preferenceChanged directly. The new state has arrived through the
    // registered entry alone, which shows that the live value is connected to the image class.
    EXPECT_TRUE(PAudioEventImage::getThickFadeLines());
    // The previous manager comes back before the local one is destroyed, so the instance never
    // points to a dead object.
    GPreferenceManager::setInstance(previous);
}

} // namespace

namespace
{

// The desktop of the test, counting the redraws it is asked for.
class AudioRedrawDesktop : public UDesktop
{
public:
    // Only redraw requests are counted. Every message is reported as handled and none is passed to
    // the base class, so the counting has no effect on any window.
    bool notify(FMessage& message) override
    {
        if (message.isMessage("redrawWindow")) ++redraws;
        return true;
    }
    int32 redraws = 0;
};

// The first change posts a redraw and a second change made before its delivery joins it. A state
// that is set to what it already was posts nothing, and neither does the wheel preference, since
// it changes nothing that is drawn.
TEST_F(AudioImageTest, DisplayChangesPostOneRedrawPerBurstAndTheWheelNone)
{
    // No desktop may exist beforehand, because the redraws are expected at the local one that is
    // made next.
    ASSERT_EQ(UDesktop::getDesktop(), nullptr);
    AudioRedrawDesktop desktop;
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    // Two changes before the redraw ran: one redraw.
    setPreference(PAudioEventImage::kVolumeCurvesPreference, 0);
    setPreference(PAudioEventImage::kWaveStylePreference, PAudioEventImage::kFramed);
    // The messages are delivered twice, so a second redraw left in the queue would be counted as
    // well.
    messenger->deliverMessages();
    messenger->deliverMessages();
    EXPECT_EQ(desktop.redraws, 1);
    // The same values again, and the wheel: nothing.
    setPreference(PAudioEventImage::kVolumeCurvesPreference, 0);
    setPreference(PAudioEventImage::kWaveStylePreference, PAudioEventImage::kFramed);
    setPreference(PAudioEventImage::kWheelPreference, 1);
    messenger->deliverMessages();
    EXPECT_EQ(desktop.redraws, 1);
    setPreference(PAudioEventImage::kWheelPreference, 0);
    // The fixture's reset is a change too; it must not reach this desktop.
    setPreference(PAudioEventImage::kVolumeCurvesPreference, 1);
    // With both preferences at their start values again, the resets in TearDown find no change and
    // post nothing.
    setPreference(PAudioEventImage::kWaveStylePreference, PAudioEventImage::kStartStyle);
    // The two resets above have posted a redraw for a desktop that lives on the stack. It is
    // cancelled here, before the desktop is destroyed.
    messenger->cancelMessages(static_cast<CmObject*>(&desktop), nullptr);
}

} // namespace

// ---------------------------------------------------------------------------
// The handle layer on the call recorder

namespace
{

// The colour is part of the comparison, so an expected segment has to name position, direction and
// colour: the same line drawn from right to left is not equal.
struct LineSegment
{
    int32 x1, y1, x2, y2;
    uint32 colour;
    bool operator==(const LineSegment&) const = default;
};

// The result has the form 0xRRGGBB and leaves out alpha. Components are scaled by 256, rounded and
// capped, so 1.0 gives 256 and becomes 255. A component of 153/256 comes back as 0x99, while
// 153/255 would give 0x9A.
uint32 recordedColour(const std::vector<double>& rgba)
{
    auto byte = [](double c) { return std::min<uint32>(255, static_cast<uint32>(c * 256.0 + 0.5)); };
    return (byte(rgba[0]) << 16) | (byte(rgba[1]) << 8) | byte(rgba[2]);
}

// The view sits in a window whose screen draws to a recording context. The tests read the list of
// calls back, so they can check single lines, rectangles and triangles by their coordinates
// without depending on how pixels are rendered.
class AudioImageDrawingTest : public AudioImageTest
{
protected:
    void SetUp() override
    {
        // The base class comes first because it makes the view that is added to the window below.
        AudioImageTest::SetUp();
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 1000, 100), u"audio");
        window->show();
        window->setUpdateLocked(false);
        screen = new UScreen(window, &recording);
        window->addView(view);
    }
    void TearDown() override
    {
        // The view leaves the window before the base class releases it, and the screen made for
        // the window is released while that window still exists.
        window->removeView(view);
        screen->release();
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
        AudioImageTest::TearDown();
    }
    void draw(MAudioEvent* event, const Rect& rect)
    {
        // The recording is emptied first, so the helpers below see the calls of the latest drawing
        // only.
        recording.clear();
        UDrawPort port(view);
        image->drawAudio(event, context, port, rect, update);
    }
    // The recorded calls are replayed with a current colour and a current point, as a drawing
    // context would keep them. A run of lineTo calls after one moveTo becomes a chain of segments,
    // each starting where the last one ended.
    std::vector<LineSegment> segments(uint32 colour) const
    {
        std::vector<LineSegment> out;
        double x = 0, y = 0;
        uint32 current = 0;
        for (const auto& call : recording.getCalls())
        {
            if (call.name == "setStrokeColor") current = recordedColour(call.arguments);
            if (call.name == "moveTo")
            {
                x = call.arguments[0];
                y = call.arguments[1];
            }
            if (call.name == "lineTo")
            {
                if (current == colour)
                    out.push_back(
                        {int32(x), int32(y), int32(call.arguments[0]), int32(call.arguments[1]), current});
                // The point moves on for lines in other colours too. Otherwise the next segment of
                // the wanted colour could start at an outdated place.
                x = call.arguments[0];
                y = call.arguments[1];
            }
        }
        return out;
    }
    // Fade curves use the same blue as the volume line and advance one column at a time. The
    // minimum length keeps their level parts from being taken for a volume line.
    std::vector<LineSegment> horizontalAt(uint32 colour, int32 y) const
    {
        std::vector<LineSegment> out;
        for (const LineSegment& s : segments(colour))
            // Longer than the single columns of a flat stretch of a curve.
            if (s.y1 == y && s.y2 == y && std::abs(s.x2 - s.x1) > 2) out.push_back(s);
        return out;
    }

    static constexpr uint32 kFadeBlue = 0x99C1FF;
    static constexpr uint32 kBlue = 0x0000FF;

    // Window and screen work with these two objects by address. As members they are still there
    // when TearDown has taken everything else down.
    Platform::HeadlessDisplay display;
    Platform::RecordingContext recording;
    UWindow* window = nullptr;
    UScreen* screen = nullptr;
};

TEST_F(AudioImageDrawingTest, TheVolumeLineNeedsTheShownLayerAndALargeEnoughAudibleEvent)
{
    // The event at 10..20 s (x 100..200) with fades of 2 and 3 s (x 120 and
    // 170); rows from y 10.
    struct Case
    {
        const char* what;
        int32 height;
        float volume;
        bool hidden, muted;
        uint32 options;
        // The row is the top plus (1 - volume) times the height, cut to a whole number. A height
        // of 14 at half volume gives 10 + 7 = 17, while a height of 13 is below the size limit and
        // gives no line.
        int32 lineY; // -1: no volume line
    };
    const Case cases[] = {
        // y = 10 + (1 - 0.5) * 20 = 20.
        {"half volume", 20, 0.5f, false, false, 0, 20},
        // Truncated: 10 + 0.7 * 15 = 20.5 -> 20.
        {"truncated", 15, 0.3f, false, false, 0, 20},
        {"14 high", 14, 0.5f, false, false, 0, 17},
        {"13 high", 13, 0.5f, false, false, 0, -1},
        {"unity sits on the top", 20, 1.0f, false, false, 0, -1},
        {"louder than unity too", 20, 2.0f, false, false, 0, -1},
        {"layer hidden", 20, 0.5f, true, false, 0, -1},
        {"muted", 20, 0.5f, false, true, 0, -1},
        {"plain look", 20, 0.5f, false, false, PAudioEventImage::kViewPlainLook, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MAudioEvent* event = addEvent(10.0, 10.0, 2.0, 3.0);
        event->setVolume(c.volume);
        event->setMuted(c.muted);
        PAudioEventImage::setHandleLayerHidden(c.hidden);
        // The options column only decides whether the plain look is on; the flag is set again for
        // each row, so it does not stay on from the row before.
        view->setViewerFlag(PAudioEventImage::kViewPlainLook, c.options != 0);
        draw(event, Rect(100, 10, 200, 10 + c.height));
        const std::vector<LineSegment> lines = horizontalAt(kFadeBlue, c.lineY);
        if (c.lineY < 0)
        {
            // Where no line is expected, each row of the event is searched, so a line in the wrong
            // place is found too.
            for (int32 y = 10; y < 10 + c.height; ++y)
                EXPECT_TRUE(horizontalAt(kFadeBlue, y).empty()) << y;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        // The line starts at the fade-in's end and stops at 169, one column before the fade-out
        // starts at 170.
        EXPECT_EQ(lines[0], (LineSegment{120, c.lineY, 169, c.lineY, kFadeBlue})) << "between the fade edges";
    }
    view->setViewerFlag(PAudioEventImage::kViewPlainLook, false);
}

TEST_F(AudioImageDrawingTest, FadeCurvesFollowThePreferenceAndTheSnapPointHasItsMarker)
{
    MAudioEvent* event = addEvent(10.0, 10.0, 2.0, 3.0);
    event->setVolume(0.5f);
    const Rect rect(100, 10, 200, 30);
    draw(event, rect);
    // One point per column of each fade: the fade-in's from x 100 to 120.
    bool fadeInDrawn = false;
    // A fade curve shows as segments one column wide. One such segment inside x 100..120 is enough
    // to prove that the fade-in was drawn.
    for (const LineSegment& s : segments(kFadeBlue))
        if (s.x1 >= 100 && s.x2 <= 120 && s.x2 == s.x1 + 1) fadeInDrawn = true;
    EXPECT_TRUE(fadeInDrawn);

    // The event is never selected in this test, so switching the preference off takes away both
    // its volume line and its fade curves.
    setPreference(PAudioEventImage::kVolumeCurvesPreference, 0);
    draw(event, rect);
    EXPECT_TRUE(horizontalAt(kFadeBlue, 20).empty()) << "no volume line for an unselected event";
    for (const LineSegment& s : segments(kFadeBlue))
        EXPECT_FALSE(s.x2 == s.x1 + 1) << "no fade curve either";

    // A snap point away from the content start: a blue line inset by 2.
    event->setSnapPoint(event->getOffset() + 5.0);
    draw(event, rect);
    const std::vector<LineSegment> marks = segments(kBlue);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0], (LineSegment{150, 12, 150, 28, kBlue}));
    // Gone with the layer.
    PAudioEventImage::setHandleLayerHidden(true);
    draw(event, rect);
    EXPECT_TRUE(segments(kBlue).empty());
}

// Handles need the select tool, the viewer flag that shows the selection, and an event that is
// selected and not locked. The first two are set once for all rows, the last two vary with the
// table.
TEST_F(AudioImageDrawingTest, TheVolumeHandleSitsOnTheLineForASelectedUnlockedEventUnderTheSelectTool)
{
    auto* tool = new GSelectTool(view);
    view->setTool(tool);
    tool->releaseRef();
    view->setViewerFlag(MEventImage::kViewShowsSelection, true);
    // Fills in the handle blue, as (left, top, right, bottom).
    auto handles = [this]
    {
        std::vector<Rect> out;
        uint32 colour = 0;
        for (const auto& call : recording.getCalls())
        {
            // The fill colour is remembered from the latest call, so that only rectangles filled
            // in the handle blue are collected and the background and other areas are skipped.
            if (call.name == "setFillColor") colour = recordedColour(call.arguments);
            if (call.name == "fillRect" && colour == kBlue)
                out.push_back(Rect(int32(call.arguments[0]), int32(call.arguments[1]),
                                   int32(call.arguments[0] + call.arguments[2]),
                                   int32(call.arguments[1] + call.arguments[3])));
        }
        return out;
    };
    // The handle is a square of 7 pixels. Centred on x 150 it covers 147..154, and centred between
    // the fade edges, on 145, it covers 142..149. At volume 0 its top would be at 30, so it moves
    // up to 23. Fades of 4.5 s and 4 s leave only 145..160 between them, and with the line at the
    // top no handle is drawn.
    struct Case
    {
        const char* what;
        float volume;
        double fadeIn, fadeOut;
        bool onTop, selected, locked;
        std::vector<Rect> expected;
    };
    // The event x 100..200, y 10..30.
    const Case cases[] = {
        // On top: centred in the event, from the volume line down.
        {"half volume", 0.5f, 2.0, 3.0, true, true, false, {Rect(147, 20, 154, 27)}},
        // Past the bottom: moved up by its size.
        {"silent", 0.0f, 2.0, 3.0, true, true, false, {Rect(147, 23, 154, 30)}},
        // Not on top: centred between the fade edges 120 and 170.
        {"between the fades", 0.5f, 2.0, 3.0, false, true, false, {Rect(142, 20, 149, 27)}},
        // A span below 22 pixels with the line near the top offers none.
        {"narrow at the top", 1.0f, 4.5, 4.0, true, true, false, {}},
        {"not selected", 0.5f, 2.0, 3.0, true, false, false, {}},
        {"locked", 0.5f, 2.0, 3.0, true, true, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MAudioEvent* event = addEvent(10.0, 10.0, c.fadeIn, c.fadeOut);
        event->setVolume(c.volume);
        event->setLockFlag(MEvent::kLocked, c.locked);
        setPreference(PAudioEventImage::kFadesOnTopPreference, c.onTop);
        GSelection* selection = view->getSelection();
        ASSERT_NE(selection, nullptr);
        // The selection belongs to the view and outlives a row, so it is emptied before and after
        // each one. An event from an earlier row must not count as selected.
        selection->removeAll();
        if (c.selected) selection->add(event);
        draw(event, Rect(100, 10, 200, 30));
        EXPECT_EQ(handles(), c.expected);
        selection->removeAll();
    }
    view->setTool(nullptr);
}

} // namespace

namespace
{

// The blue triangles of the handle layer as their three corners.
struct Triangle
{
    // The corners are compared in the order in which the path was built, so a triangle of the same
    // shape begun at another corner would not be equal.
    int32 x0, y0, x1, y1, x2, y2;
    bool operator==(const Triangle&) const = default;
};

// The stream operator lets a failed comparison print the corners instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Triangle& t)
{
    return out << "(" << t.x0 << "," << t.y0 << " " << t.x1 << "," << t.y1 << " " << t.x2 << "," << t.y2
               << ")";
}

// Each fade handle has its first corner on a fade edge and reaches 7 pixels sideways and 7 down.
// Fade-in handles point right and fade-out handles left, for the event as for its partner.
// Selecting either event of an asymmetric pair offers that partner's handle, but selecting only
// the partner hides the event's own two.
TEST_F(AudioImageDrawingTest, FadeHandlesAndThePartnersHandlesFollowSelectionSymmetryAndLock)
{
    auto* tool = new GSelectTool(view);
    view->setTool(tool);
    tool->releaseRef();
    view->setViewerFlag(MEventImage::kViewShowsSelection, true);
    auto triangles = [this]
    {
        std::vector<Triangle> out;
        std::vector<std::pair<int32, int32>> path;
        uint32 fill = 0;
        for (const auto& call : recording.getCalls())
        {
            if (call.name == "setFillColor") fill = recordedColour(call.arguments);
            if (call.name == "beginPath") path.clear();
            if (call.name == "moveTo" || call.name == "lineTo")
                path.emplace_back(int32(call.arguments[0]), int32(call.arguments[1]));
            // Only the first three points are kept, so a path that returns to its start gives the
            // same triangle as one that does not.
            if (call.name == "fillPath" && fill == kBlue && path.size() >= 3)
                out.push_back({path[0].first, path[0].second, path[1].first, path[1].second, path[2].first,
                               path[2].second});
        }
        return out;
    };
    enum Partner
    {
        kNone,
        kPrevious,
        kNext
    };
    enum Selected
    {
        kNeither,
        kEvent,
        kPartner
    };
    struct Case
    {
        const char* what;
        Partner partner;
        bool symmetric, onTop, locked;
        Selected selected;
        std::vector<Triangle> expected;
    };
    // The event x 100..200, y 10..30, fades ending at 120 and starting at
    // 170. Previous partner 2..11 s (edge 110, its fade-out from 105); next
    // partner from 19 s (x 190, its fade-in to 194); partners at half volume
    // (y 20).
    const Triangle fadeIn{120, 10, 127, 10, 120, 17};
    // It mirrors the fade-in handle: it starts on the edge at 170 and reaches left to 163, into
    // the part of the event before the fade.
    const Triangle fadeOut{170, 10, 163, 10, 170, 17};
    // The order inside each list is the order of drawing: own fade-in, previous partner, own
    // fade-out, next partner. With the handles not on top they start on the volume line at y 20
    // instead of the event's top at y 10.
    const Case cases[] = {
        {"selected", kNone, false, true, false, kEvent, {fadeIn, fadeOut}},
        {"below the fades",
         kNone,
         false,
         false,
         false,
         kEvent,
         {{120, 20, 127, 20, 120, 27}, {170, 20, 163, 20, 170, 27}}},
        {"locked", kNone, false, true, true, kNeither, {}},
        {"locked and selected", kNone, false, true, true, kEvent, {}},
        {"unselected", kNone, false, true, false, kNeither, {}},
        {"asymmetric previous",
         kPrevious,
         false,
         true,
         false,
         kEvent,
         {fadeIn, {105, 20, 98, 20, 105, 27}, fadeOut}},
        // A symmetric previous partner owns the fade-in edge; its
        // fade-out starts at the event's left edge, so no handle there.
        {"symmetric previous", kPrevious, true, true, false, kEvent, {fadeOut}},
        {"only the previous selected", kPrevious, false, true, false, kPartner, {{105, 20, 98, 20, 105, 27}}},
        {"asymmetric next",
         kNext,
         false,
         true,
         false,
         kEvent,
         {fadeIn, fadeOut, {194, 20, 201, 20, 194, 27}}},
        {"only the next selected", kNext, false, true, false, kPartner, {{194, 20, 201, 20, 194, 27}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MAudioEvent* event = addEvent(10.0, 10.0, 2.0, 3.0);
        event->setLockFlag(MEvent::kLocked, c.locked);
        // Priority 3 against the partner's 1 keeps a next partner in the layout. At equal priority
        // it would be dropped and its handle would be missing.
        event->setPriority(3);
        setPreference(PAudioEventImage::kFadesOnTopPreference, c.onTop);
        // At full volume the line would coincide with the top, and the two handle positions could
        // not be told apart. Half volume puts them at 20 and 10.
        if (!c.onTop) event->setVolume(0.5f);
        MAudioEvent* partner = nullptr;
        if (c.partner == kPrevious) partner = addEvent(2.0, 9.0, 0.0, 0.5);
        if (c.partner == kNext) partner = addEvent(19.0, 5.0, 0.4, 0.0);
        if (partner)
        {
            // The partner's handle starts on the partner's own volume line, at y 20, even though
            // the preference for handles on top is on in each row with a partner.
            partner->setVolume(0.5f);
            partner->setPriority(1);
            MAudioEvent* earlier = c.partner == kPrevious ? partner : event;
            earlier->setCrossfadePartner(c.partner == kPrevious ? event : partner);
            earlier->setCrossfadeSymmetric(c.symmetric);
        }
        GSelection* selection = view->getSelection();
        selection->removeAll();
        if (c.selected == kEvent) selection->add(event);
        if (c.selected == kPartner) selection->add(partner);
        draw(event, Rect(100, 10, 200, 30));
        EXPECT_EQ(triangles(), c.expected);
        selection->removeAll();
        // As the rows' events stay alive until TearDown, the earlier event of the pair gives up
        // its link here.
        if (partner) (c.partner == kPrevious ? partner : event)->setCrossfadePartner(nullptr);
    }
    view->setTool(nullptr);
}

// The event draws its partner's part of the overlap inside its own rectangle: the partner's fade,
// its level line and the line where it starts. The partner itself is never passed to draw(), so
// what is found was drawn for the event alone.
TEST_F(AudioImageDrawingTest, APartnersCurveAndEdgeLinesAreDrawnInsideTheOverlap)
{
    // The next partner from 19 s (x 190) at half volume with a fade-in to
    // x 194: its curve rises from the bottom towards y 20 inside 191..194,
    // the flat line 194..200 at y 20, and the edge at 189 (grey) and 190
    // (black) from one above the row.
    MAudioEvent* event = addEvent(10.0, 10.0, 2.0, 3.0);
    event->setPriority(3);
    MAudioEvent* next = addEvent(19.0, 5.0, 0.4, 0.0);
    next->setVolume(0.5f);
    next->setPriority(1);
    event->setCrossfadePartner(next);
    event->setCrossfadeSymmetric(false);
    draw(event, Rect(100, 10, 200, 30));

    const std::vector<LineSegment> blue = segments(kFadeBlue);
    bool flat = false, rising = false;
    for (const LineSegment& s : blue)
    {
        if (s == LineSegment{194, 20, 200, 20, kFadeBlue}) flat = true;
        // The curve is recognised by steps of one column that never go down, since y grows
        // downwards. They have to stay between the bottom at 30 and the partner's half level at
        // 20.
        if (s.x1 >= 191 && s.x2 <= 194 && s.x2 == s.x1 + 1 && s.y2 <= s.y1 && s.y1 <= 30 && s.y2 >= 20)
            rising = true;
    }
    EXPECT_TRUE(flat) << "the partner's level after its fade";
    EXPECT_TRUE(rising) << "the partner's fade-in curve";
    // Standard colour 4, a light grey.
    constexpr uint32 kEdgeGrey = 0xDEDEDE;
    const std::vector<LineSegment> grey = segments(kEdgeGrey);
    const std::vector<LineSegment> black = segments(0x000000);
    // The edge is a pair of lines, the grey one a column to the left of the black one. Both begin
    // at y 9, one above the event's top of 10, and end at its bottom.
    EXPECT_NE(std::find(grey.begin(), grey.end(), LineSegment{189, 9, 189, 30, kEdgeGrey}), grey.end());
    EXPECT_NE(std::find(black.begin(), black.end(), LineSegment{190, 9, 190, 30, 0x000000}), black.end());

    // Outside the update rectangle the edge is left alone.
    update = Rect(100, 0, 180, 40);
    // The update rectangle now ends at x 180, ten columns before the partner's start, so the black
    // edge line must be skipped although the overlap is unchanged.
    draw(event, Rect(100, 10, 200, 30));
    for (const LineSegment& s : segments(0x000000))
        EXPECT_NE(s.x1, 190);
    // The link goes before TearDown, which releases the event first and then the partner without
    // looking at links.
    event->setCrossfadePartner(nullptr);
}

} // namespace
