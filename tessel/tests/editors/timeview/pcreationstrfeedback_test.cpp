// The text beside the pointer while a new event is drawn.
#include "editors/timeview/pcreationstrfeedback.h"

#include "base/strings/vstring.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimescalevalues.h"
#include "tessel/tests/editors/timeview/mtimeviewtesting.h"
#include "tessel/tests/model/support/tempotesting.h"
#include "transport/values/ttimevalue.h"

#include <gtest/gtest.h>

#include <string>

using namespace MTimeViewTesting;

namespace
{

std::u16string creationFeedbackText(IStringFeedback& feedback, UView* view, Point at,
                                    bool* answered = nullptr)
{
    Veltraxon::String text(u"untouched");
    const bool answer = feedback.getFeedbackString(view, at, text);
    if (answered) *answered = answer;
    text.toWideString();
    return std::u16string(text.text16());
}

class CreationFeedbackTest : public MTimeViewTest
{
};

} // namespace

TEST_F(CreationFeedbackTest, PositionAndLengthSoFar)
{
    // 10 px a second: the pointer at 34 px is 3.4 s.
    PCreationStrFeedback feedback(seconds(1.0));
    bool answered = false;
    const std::u16string text = creationFeedbackText(feedback, view(), Point(pixelOf(3.4), 30), &answered);
    EXPECT_TRUE(answered);
    EXPECT_EQ(text, u"0:00:03.400 (Length: 0:00:02.400)");

    // A start held in another domain counts the same.
    PCreationStrFeedback samples(TTime(TTimeDomain(TTimeDomain::kSamples, 1000.0), 1000.0));
    EXPECT_EQ(creationFeedbackText(samples, view(), Point(pixelOf(3.4), 30)), text);
}

TEST_F(CreationFeedbackTest, ThePointerSnapsAsTheNewEventsEndWould)
{
    // Snapping on, to whole seconds (the grid's lines at 10 px a second lie
    // on whole seconds too).
    controller->getSnapValue()->setValue(1);
    scale()->getSnapValue()->setValue(3);
    PCreationStrFeedback feedback(seconds(1.0));
    EXPECT_EQ(creationFeedbackText(feedback, view(), Point(pixelOf(3.9), 30)),
              u"0:00:04.000 (Length: 0:00:03.000)");
    EXPECT_EQ(creationFeedbackText(feedback, view(), Point(pixelOf(2.2), 30)),
              u"0:00:02.000 (Length: 0:00:01.000)");
}

TEST_F(CreationFeedbackTest, InBarsAStartInSecondsGoesThroughTheTempo)
{
    // 120 beats a minute up to 2 s, 60 from there: the pointer at 3.4 s is
    // tick 1920 + 1.4 beats = 2592. A start held in seconds, 3 s, is tick
    // 1920 + 480 = 2400 (at 120 throughout it would be 2880).
    ModelTesting::TempoMap tempo;
    scale()->setDomain(tempo.musical());
    const auto inBars = [](const TTime& time)
    {
        Veltraxon::String text;
        TTimeValue(time).toString(text);
        text.toWideString();
        return std::u16string(text.text16());
    };
    const auto lengthInBars = [&](double fromTicks, double toTicks)
    {
        Veltraxon::String text;
        TDiffTimeValue(TTime(tempo.musical(), fromTicks), TTime(tempo.musical(), toTicks)).toString(text);
        text.toWideString();
        return std::u16string(text.text16());
    };
    const std::u16string at = inBars(TTime(tempo.musical(), 2592.0));

    // From bar 1.
    PCreationStrFeedback fromBarOne(TTime(tempo.musical(), 0.0));
    EXPECT_EQ(creationFeedbackText(fromBarOne, view(), Point(pixelOf(3.4), 30)),
              at + u" (Length: " + lengthInBars(0.0, 2592.0) + u")");
    PCreationStrFeedback fromSeconds(seconds(3.0));
    EXPECT_EQ(creationFeedbackText(fromSeconds, view(), Point(pixelOf(3.4), 30)),
              at + u" (Length: " + lengthInBars(2400.0, 2592.0) + u")");
    // The tempo map goes with the test; the scale no longer counts through it.
    scale()->setDomain(TTimeDomain::secondsDomain);
}

TEST_F(CreationFeedbackTest, OnlyAnEventTimeViewGetsATextTheOthersKeepTheirs)
{
    PCreationStrFeedback feedback(seconds(1.0));
    PTimeView plain(URect(0, 0, 100, 100));
    bool answered = true;
    EXPECT_EQ(creationFeedbackText(feedback, &plain, Point(10, 10), &answered), u"untouched");
    EXPECT_FALSE(answered);
    EXPECT_EQ(creationFeedbackText(feedback, nullptr, Point(10, 10), &answered), u"untouched");
    EXPECT_FALSE(answered);
}
