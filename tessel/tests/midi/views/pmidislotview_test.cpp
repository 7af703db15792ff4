// The MIDI channel's slots views in a window of the headless display: the
// margins and spacing of the insert and send columns, the one slot that
// redraws on "Update Slot", the click that opens an insert's editor, the
// templates that ask for "insertSlots" and "sendSlots", and the channel kept
// and let go of as the views come and go.

#include "midi/views/pmidislotview.h"

#include "../channel/midichanneltestsupport.h"
#include "recordedwindow.h"

#include "base/messages/fmessage.h"
#include "gui/description/uguidescription.h"
#include "gui/layout/urowcolumn.h"
#include "gui/skin/uiwizard.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/pmidieffectbase.h"
#include "midi/effects/builtin/densityprocessor.h"
#include "midi/effects/builtin/midicompressor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MidiSlotViewTests
{

using Veltraxon::Point;
using Veltraxon::Rect;

// What the effect views' seam was asked to open.
struct Opened
{
    PMidiEffectBase* effect;
    int32 kind;
    std::u16string title;
};
std::vector<Opened> gOpened;

CmObject* recordOpen(PMidiEffectBase& effect, int32 kind, const char16* title, const char8*, const char8*)
{
    gOpened.push_back({&effect, kind, title ? title : u""});
    return nullptr;
}

const PMidiEffectBase::ViewSeam kRecordingSeam{&recordOpen, nullptr, nullptr, nullptr, nullptr};

class SlotsViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        before = PMidiEffectBase::getViewSeam();
        PMidiEffectBase::setViewSeam(&kRecordingSeam);
        gOpened.clear();
        channel = new PMidiChannel(&track);
        channel->setName(u"MIDI 01");
    }
    void TearDown() override
    {
        channel->releaseRef();
        PMidiEffectBase::setViewSeam(before);
    }
    // The holder of the kind's slots view, shown in the window.
    UView* showSlots(int32 kind, const Rect& frame = Rect(10, 20, 300, 400))
    {
        UView* holder = channel->createSlotsView(kind, frame);
        if (holder) shown.show(holder);
        return holder;
    }
    static USlotsView* slotsOf(UView* holder)
    {
        return holder && holder->countSubViews() == 1 ? static_cast<USlotsView*>(holder->getSubView(0)) : nullptr;
    }
    static PMidiSlotView* slotAt(UView* holder, int32 index)
    {
        USlotsView* slots = slotsOf(holder);
        UView* view = slots && index < slots->countSubViews() ? slots->getSubView(index) : nullptr;
        return view && view->isA("PMidiSlotView") ? static_cast<PMidiSlotView*>(view) : nullptr;
    }
    static std::string nameOf(PMidiEffectBase* effect)
    {
        Veltraxon::String text(effect->getTitleString());
        text.toMultiByte();
        return text.text8() ? text.text8() : "";
    }

    MidiViewTesting::RecordedWindow shown;
    MidiChannelTest::Track track;
    PMidiChannel* channel = nullptr;
    const PMidiEffectBase::ViewSeam* before = nullptr;
};

} // namespace MidiSlotViewTests

using namespace MidiSlotViewTests;

// Inserts stack without a gap, sends 3 pixels apart, both inside margins of
// 6; the holder keeps its place and takes the column's size.
TEST_F(SlotsViewTest, TheColumnsHaveMarginsOfSixAndTheirOwnSpacing)
{
    channel->setInsert(0, new MidiCompressor);
    channel->setInsert(1, new DensityProcessor);
    channel->setSend(0, new MidiCompressor);
    struct Case
    {
        int32 kind, spacing;
    };
    for (const Case c : {Case{0, 0}, Case{1, 3}})
    {
        SCOPED_TRACE(c.kind);
        UView* holder = showSlots(c.kind);
        USlotsView* slots = slotsOf(holder);
        ASSERT_NE(slots, nullptr);
        EXPECT_EQ(slots->getKind(), c.kind);
        const int32 shownSlots = c.kind == 0 ? 3 : 2; // the used ones and one empty slot
        ASSERT_EQ(slots->countSubViews(), shownSlots);
        for (int32 i = 0; i < shownSlots; ++i)
        {
            const int32 top = 6 + i * (PMidiSlotView::kHeight + c.spacing);
            EXPECT_EQ(Rect(slots->getSubView(i)->getFrameRect()),
                      Rect(6, top, 6 + PMidiSlotView::kWidth, top + PMidiSlotView::kHeight))
                << "slot " << i;
        }
        const int32 height = 12 + shownSlots * PMidiSlotView::kHeight + (shownSlots - 1) * c.spacing;
        EXPECT_EQ(Rect(holder->getFrameRect()), Rect(10, 20, 10 + 12 + PMidiSlotView::kWidth, 20 + height));
    }
}

// Exchanging the effect of slot 2 redraws slot 2 alone, with the new name.
TEST_F(SlotsViewTest, UpdateSlotRedrawsOnlyThatSlot)
{
    auto* density = new DensityProcessor;
    channel->setInsert(0, new MidiCompressor);
    channel->setInsert(1, density);
    channel->setInsert(2, new MidiCompressor);
    UView* holder = showSlots(0);
    ASSERT_EQ(slotsOf(holder)->countSubViews(), 4);
    shown.redrawAll();
    for (const char* text : {"1", "2", "3", "4"})
        EXPECT_TRUE(shown.painted(text)) << text;
    EXPECT_TRUE(shown.painted(nameOf(density)));

    shown.recording.clear();
    auto* replacement = new DensityProcessor;
    channel->setInsert(2, replacement);
    shown.flush();
    EXPECT_EQ(shown.paintedTexts(), (std::vector<std::string>{"3", nameOf(replacement)}));

    // The message alone, as the channel sends it.
    shown.recording.clear();
    FMessage message("Update Slot");
    message.setInt("Index", 1);
    EXPECT_TRUE(slotsOf(holder)->notify(message));
    shown.flush();
    EXPECT_EQ(shown.paintedTexts(), (std::vector<std::string>{"2", nameOf(density)}));
    EXPECT_EQ(slotsOf(holder)->countSubViews(), 4) << "a used slot further up changes nothing else";
}

// Filling the empty slot at the end adds the next empty one and the holder
// grows; emptying it again shrinks the column back.
TEST_F(SlotsViewTest, TheHolderFollowsTheColumnAsSlotsFillAndEmpty)
{
    channel->setInsert(0, new MidiCompressor);
    UView* holder = showSlots(0);
    ASSERT_EQ(slotsOf(holder)->countSubViews(), 2) << "the used slot and one empty slot";
    const int32 before = holder->getHeight();
    channel->setInsert(1, new DensityProcessor);
    EXPECT_EQ(slotsOf(holder)->countSubViews(), 3);
    EXPECT_EQ(holder->getHeight(), before + PMidiSlotView::kHeight);
    channel->setInsert(1, nullptr);
    EXPECT_EQ(slotsOf(holder)->countSubViews(), 2);
    EXPECT_EQ(holder->getHeight(), before);
}

// A click on a used insert opens its effect's editor, titled with the
// channel's name; an empty slot takes no click.
TEST_F(SlotsViewTest, AClickOnAnInsertsEffectOpensItsEditor)
{
    auto* density = new DensityProcessor;
    channel->setInsert(1, density);
    UView* holder = showSlots(0);
    PMidiSlotView* used = slotAt(holder, 1);
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(used->getEffect(), density);
    EXPECT_TRUE(used->onMouseDown(Point(30, 5)));
    ASSERT_EQ(gOpened.size(), 1u);
    EXPECT_EQ(gOpened[0].effect, density);
    EXPECT_EQ(gOpened[0].kind, 1) << "the editor, not the inspector";
    EXPECT_EQ(gOpened[0].title, u"MIDI 01");

    PMidiSlotView* empty = slotAt(holder, 2);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getEffect(), nullptr);
    EXPECT_FALSE(empty->onMouseDown(Point(30, 5)));
    EXPECT_EQ(gOpened.size(), 1u);
}

// The slots view keeps the channel while it is shown and hears its slots;
// both end with the view, also when the channel was let go of first.
TEST_F(SlotsViewTest, TheSlotsViewKeepsTheChannelAndUnregistersWhenItGoes)
{
    channel->retain();
    PMidiChannel* kept = channel;
    UView* inserts = channel->createSlotsView(0, Rect(0, 0, 100, 100));
    UView* sends = channel->createSlotsView(1, Rect(0, 0, 100, 100));
    EXPECT_EQ(channel->createSlotsView(2, Rect(0, 0, 100, 100)), nullptr);
    EXPECT_EQ(channel->countSlotsViews(0), 1);
    EXPECT_EQ(channel->countSlotsViews(1), 1);
    const int32 held = channel->getRefCount();
    inserts->releaseRef();
    EXPECT_EQ(channel->countSlotsViews(0), 0);
    EXPECT_EQ(channel->getRefCount(), held - 1);
    channel->setInsert(1, new DensityProcessor); // no view left to tell

    // The owner lets go while the sends are shown: the view's reference keeps
    // the channel until the view goes (the sanitizer sees any later touch).
    kept->releaseRef();
    channel->releaseRef();
    channel = new PMidiChannel(&track); // for TearDown
    sends->releaseRef();
}

// A description built with the channel as controller gets the two columns
// where it names them.
TEST_F(SlotsViewTest, TemplatesGetTheSlotsViewsByName)
{
    UIWizard wizard;
    wizard.parseText("<skin><templates>"
                     "<template name='SlotsTestPage' size='0,0,300,300'>"
                     "<view name='insertSlots' size='8,8,150,150'/>"
                     "<view name='sendSlots' size='160,8,300,150'/>"
                     "</template></templates></skin>");
    UIDescription* previous = UIWizard::instance()->peekDescription();
    if (previous) previous->retain();
    UIWizard::instance()->setDescription(wizard.peekDescription());
    UView* page = UGuiDescription::createView("SlotsTestPage", static_cast<IController*>(channel));
    UIWizard::instance()->setDescription(previous);
    if (previous) previous->release();
    ASSERT_NE(page, nullptr);
    shown.show(page);
    EXPECT_EQ(channel->countSlotsViews(0), 1);
    EXPECT_EQ(channel->countSlotsViews(1), 1);
    std::vector<int32> kinds;
    for (int32 i = 0; i < page->countSubViews(); ++i)
        if (USlotsView* slots = slotsOf(page->getSubView(i))) kinds.push_back(slots->getKind());
    EXPECT_EQ(kinds, (std::vector<int32>{0, 1}));
    shown.window->removeView(page);
    page->releaseRef();
    EXPECT_EQ(channel->countSlotsViews(0), 0);
}
