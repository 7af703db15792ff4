// The text beside the pointer while a new event is drawn.
#include "editors/timeview/pcreationstrfeedback.h"

#include "base/strings/vstring.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimescalevalues.h"
#include "tessel/tests/editors/timeview/mtimeviewtesting.h"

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
