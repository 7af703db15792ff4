// The "Crossfade" command: overlapping neighbours, events joined across a
// small gap, an event on top inside a longer one, an already crossfaded
// selection opening the editor, check mode, and the questions that let the
// user back out with the project untouched.

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/editing/mfadeeditortarget.h"
#include "audio/events/maudioeventcommands.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/archive/fattributes.h"
#include "base/notify/falerthost.h"
#include "base/settings/fdefaultpool.h"
#include "gui/dialogs/ualert.h"
#include "gui/windows/uwindowfactory.h"
#include "gui/windows/uwindowmanager.h"
#include "model/access/maccessor.h"
#include "tessel/tests/audio/events/audiocommandtesting.h"
#include "tessel/tests/model/support/testeditunit.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

using namespace AudioCommandTesting;

namespace
{

std::vector<std::u16string>& crossfadeCommandAlerts()
{
    static std::vector<std::u16string> texts;
    return texts;
}

std::deque<int32>& crossfadeCommandAnswers()
{
    static std::deque<int32> answers;
    return answers;
}

int32 crossfadeCommandAnswer(const FAlertRequest& request)
{
    crossfadeCommandAlerts().push_back(request.text ? request.text : u"");
    if (crossfadeCommandAnswers().empty()) return 0;
    const int32 answer = crossfadeCommandAnswers().front();
    crossfadeCommandAnswers().pop_front();
    return answer;
}

// Records the editors asked for; opens no window.
class CrossfadeEditorRequests : public UWindowFactory
{
public:
    const char8* getID() override { return "PCrossfadeEditor"; }
    bool ownsWindow(UWindow*) override { return false; }
    bool ownsWindowForContext(UWindow*, CmObject*) override { return false; }
    UWindow* createWindow(CmObject* context) override
    {
        auto* target =
            context && context->isA("MFadeEditorTarget") ? static_cast<MFadeEditorTarget*>(context) : nullptr;
        requested.push_back(target ? target->getEvent() : nullptr);
        contexts.push_back(target ? target->getContext() : nullptr);
        return nullptr;
    }
    std::vector<CmObject*> requested;
    std::vector<MContext*> contexts;
};

class CrossfadeCommandTest : public AudioCommandFixture
{
protected:
    void SetUp() override
    {
        AudioCommandFixture::SetUp();
        unit.root = root;
        unit.firstContext = context;
        previousPresenter = UAlert::setPresenter(&crossfadeCommandAnswer);
        crossfadeCommandAlerts().clear();
        crossfadeCommandAnswers().clear();
        editors = new CrossfadeEditorRequests;
        history = MCommand::historyOf(root);
        history->clear();
    }
    void TearDown() override
    {
        history->clear();
        UWindowManager::instance()->removeFactory(editors);
        editors->releaseRef();
        UAlert::setPresenter(previousPresenter);
        FDefaultPool::instance()->setObject("Crossfade Settings", "Crossfade Preset", nullptr);
        AudioCommandFixture::TearDown();
    }
    int32 run(bool checkOnly = false)
    {
        GAction action("Audio", "Crossfade");
        MEditMethods& methods = MAudioEditMethods::getInstance();
        MAudioEditOperations* before =
            MAudioEditMethods::setOperations(&MAudioEditInterpreter::getInstance());
        const int32 answer = methods.interpretCommand(&unit, &action, checkOnly);
        MAudioEditMethods::setOperations(before);
        return answer;
    }
    std::vector<MAudioEvent*> nodeEvents()
    {
        std::vector<MAudioEvent*> events;
        MAccessor* accessor = node->createAccessor(MAccessor::kRead);
        while (MEvent* event = accessor->next())
            events.push_back(static_cast<MAudioEvent*>(event));
        accessor->release();
        return events;
    }

    ModelTesting::TestEditUnit unit;
    UAlert::Presenter previousPresenter = nullptr;
    CrossfadeEditorRequests* editors = nullptr;
    GActionProcessor* history = nullptr;
};

TEST_F(CrossfadeCommandTest, AnEventOverlappingBothNeighboursGetsTwoCrossfadesInOneStep)
{
    MAudioEvent* before = event(0.0, 2.01);
    MAudioEvent* middle = event(2.0, 2.0);
    MAudioEvent* after = event(3.99, 2.0);
    unit.selected = {middle};
    EXPECT_EQ(run(true), 1);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(before->getNextPartner(), middle);
    EXPECT_EQ(middle->getNextPartner(), after);
    EXPECT_NEAR(middle->getFadeOutLength(), 0.01, 1e-9);
    EXPECT_NEAR(after->getFadeInLength(), 0.01, 1e-9);
    EXPECT_TRUE(crossfadeCommandAlerts().empty());
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(before->getNextPartner(), nullptr);
    EXPECT_EQ(middle->getNextPartner(), nullptr);
    EXPECT_FALSE(history->undo()) << "one step";
}

TEST_F(CrossfadeCommandTest, EventsCloseTogetherAreJoinedWithThePresetLength)
{
    MAudioEvent* left = event(0.0, 2.0);
    MAudioEvent* right = event(2.05, 2.0, 1.0);
    unit.selected = {left, right};
    EXPECT_EQ(run(), 1);
    // 0.03 s centred on the gap.
    EXPECT_NEAR(left->getStart() + left->getLength(), 2.04, 1e-9);
    EXPECT_NEAR(right->getStart(), 2.01, 1e-9);
    EXPECT_NEAR(right->getOffset(), 0.96, 1e-9);
    EXPECT_EQ(left->getNextPartner(), right);
    EXPECT_NEAR(left->getFadeOutLength(), 0.03, 1e-9);
    history->undo();
    EXPECT_DOUBLE_EQ(left->getLength(), 2.0);
    EXPECT_DOUBLE_EQ(right->getStart(), 2.05);
    EXPECT_EQ(left->getNextPartner(), nullptr);
}

TEST_F(CrossfadeCommandTest, EventsTooFarApartAreNotPairedAndTheMessageShows)
{
    MAudioEvent* left = event(0.0, 2.0);
    MAudioEvent* right = event(2.2, 2.0, 1.0);
    unit.selected = {left, right};
    EXPECT_EQ(run(true), -1);
    EXPECT_EQ(run(), -1);
    ASSERT_EQ(crossfadeCommandAlerts().size(), 1u);
    EXPECT_EQ(crossfadeCommandAlerts()[0],
              u"You selected events that can not be crossfaded!\n\nThere is no overlapping audio material.");
    EXPECT_DOUBLE_EQ(left->getLength(), 2.0);
    EXPECT_EQ(left->getNextPartner(), nullptr);
    EXPECT_EQ(history->getUndoAction(), nullptr);
}

TEST_F(CrossfadeCommandTest, AnEventOnTopSplitsTheLongerOneAndCrossfadesBothHalves)
{
    MAudioEvent* lower = event(0.0, 4.0);
    MAudioEvent* upper = event(1.0, 1.0);
    upper->setPriority(1);
    unit.selected = {upper};
    // Contained pairs alone do not enable the command.
    EXPECT_EQ(run(true), -1);
    EXPECT_EQ(run(), 1);
    MAudioEvent* first = upper->getPrevPartner();
    MAudioEvent* second = upper->getNextPartner();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NEAR(first->getStart(), 0.0, 1e-9);
    EXPECT_NEAR(first->getStart() + first->getLength(), 1.03, 1e-9);
    EXPECT_NEAR(second->getStart(), 1.97, 1e-9);
    EXPECT_NEAR(second->getStart() + second->getLength(), 4.0, 1e-9);
    EXPECT_NEAR(first->getFadeOutLength(), 0.03, 1e-9);
    EXPECT_NEAR(second->getFadeInLength(), 0.03, 1e-9);
    EXPECT_EQ(upper->getPriority(), 2);
    std::vector<MAudioEvent*> events = nodeEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), lower), 0);
    EXPECT_EQ(events.size(), 3u);

    ASSERT_TRUE(history->undo());
    events = nodeEvents();
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(std::count(events.begin(), events.end(), lower), 1);
    EXPECT_EQ(upper->getPriority(), 1);
    EXPECT_EQ(upper->getPrevPartner(), nullptr);
}

TEST_F(CrossfadeCommandTest, ACrossfadedSelectionOpensTheEditorOnTheFirstPair)
{
    MAudioEvent* left = event(0.0, 2.0);
    MAudioEvent* right = event(1.9, 2.0);
    left->setFadeOutLength(0.1);
    right->setFadeInLength(0.1);
    left->setCrossfadePartner(right);
    unit.selected = {left, right};
    EXPECT_EQ(run(true), 1);
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(editors->requested.size(), 1u);
    EXPECT_EQ(editors->requested[0], left);
    EXPECT_EQ(editors->contexts[0], context) << "the editor edits the pair where it lies";
    EXPECT_EQ(history->getUndoAction(), nullptr);
}

TEST_F(CrossfadeCommandTest, NoAtTheFinalQuestionUndoesWhatWasDone)
{
    // A preset of no length: the close pair cannot be joined.
    FAttributes preset;
    auto* out = new FAttributes;
    out->setFloat("Length", 0.0);
    auto* in = new FAttributes;
    in->setFloat("Length", 0.0);
    preset.setObject("FadeOut", out, 1);
    preset.setObject("FadeIn", in, 1);
    ASSERT_TRUE(MAudioEditInterpreter::storeCrossfadePreset(preset));

    for (int32 answer : {2, 1})
    {
        SCOPED_TRACE(answer == 1 ? "Continue" : "No");
        history->clear();
        MAudioEvent* a = event(0.0, 2.0);
        MAudioEvent* b = event(1.9, 2.0);
        MAudioEvent* c = event(5.0, 1.0);
        MAudioEvent* d = event(6.05, 1.0, 1.0);
        unit.selected = {a, b, c, d};
        crossfadeCommandAlerts().clear();
        crossfadeCommandAnswers() = {answer};
        EXPECT_EQ(run(), answer == 1 ? 1 : -1);
        ASSERT_EQ(crossfadeCommandAlerts().size(), 1u);
        EXPECT_EQ(crossfadeCommandAlerts()[0],
                  u"The parameters you specified do not apply to all the selected "
                  u"events!\n\nDo you want to continue?");
        EXPECT_EQ(a->getNextPartner(), answer == 1 ? b : nullptr);
        EXPECT_NEAR(a->getFadeOutLength(), answer == 1 ? 0.1 : 0.0, 1e-9);
        EXPECT_EQ(c->getNextPartner(), nullptr);
        EXPECT_EQ(history->getUndoAction() != nullptr, answer == 1);
    }
}

} // namespace
