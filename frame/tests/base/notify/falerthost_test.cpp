// The alert seam of the lower layers: without a presenter the text goes to
// the standard error stream and the answer is "no button"; an installed
// presenter gets the whole request and its answer comes back unchanged.

#include "base/notify/falerthost.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

FAlertRequest gHeard;
std::u16string gHeardText;

int32 answerSecond(const FAlertRequest& request)
{
    gHeard = request;
    gHeardText = request.text ? request.text : u"";
    if (request.checked) *request.checked = true;
    return 2;
}

} // namespace

TEST(AlertHost, WithoutAPresenterTheTextGoesToStandardErrorAndNothingIsChosen)
{
    const FAlertHost::Presenter before = FAlertHost::setPresenter(nullptr);
    testing::internal::CaptureStderr();
    const int32 shown = FAlertHost::showMessage(u"Disk full: 'Take 1'", u"OK");
    bool checked = true;
    const int32 asked = FAlertHost::ask(u"Export?", u"Export", u"Cancel", nullptr, &checked);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(asked, 0) << "a question nobody answers does nothing";
    EXPECT_TRUE(checked) << "the box is left as it was";
    EXPECT_EQ(printed, "Disk full: 'Take 1'\nExport?\n");
    FAlertHost::setPresenter(before);
}

TEST(AlertHost, AnInstalledPresenterGetsTheRequestAndAnswers)
{
    const FAlertHost::Presenter before = FAlertHost::setPresenter(&answerSecond);
    EXPECT_EQ(FAlertHost::showMessage(u"Replace?", u"Replace", u"Cancel", u"Skip"), 2);
    EXPECT_FALSE(gHeard.question);
    EXPECT_EQ(gHeardText, u"Replace?");
    EXPECT_EQ(std::u16string(gHeard.button3), u"Skip");
    EXPECT_EQ(gHeard.checked, nullptr);

    bool checked = false;
    EXPECT_EQ(FAlertHost::ask(u"Reset?", u"Reset", u"No", nullptr, &checked), 2);
    EXPECT_TRUE(gHeard.question);
    EXPECT_EQ(gHeard.button3, nullptr);
    EXPECT_TRUE(checked);
    EXPECT_EQ(FAlertHost::setPresenter(before), &answerSecond);
}
