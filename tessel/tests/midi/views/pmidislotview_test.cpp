// The MIDI channel's slots views in a window of the headless display: the
// margins and spacing of the insert and send columns, the one slot that
// redraws on "Update Slot", the click that opens an insert's editor, the
// effect list a click on an empty slot or a slot's number pops up and the
// undo of its choice, the templates that ask for "insertSlots" and
// "sendSlots", and the channel kept and let go of as the views come and go.

#include "midi/views/pmidislotview.h"

#include "../channel/midichanneltestsupport.h"
#include "recordedwindow.h"

#include "../effects/effecttesting.h"

#include "base/actions/gactionprocessor.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "gui/description/uguidescription.h"
#include "gui/layout/urowcolumn.h"
#include "gui/menus/umenu.h"
#include "gui/skin/uiwizard.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/peffectlistvalue.h"
#include "midi/effects/base/pmidieffectbase.h"
#include "midi/effects/builtin/densityprocessor.h"
#include "midi/effects/builtin/midicompressor.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        EffectTesting::registerEffects();
        PEffectListValue::rebuild();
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

    // A click at `where` on the slot; the pop-up that comes records its
    // entries and the checked one, and chooses `entry` (nothing chooses no
    // entry). False when no pop-up came.
    struct Popup
    {
        std::vector<std::u16string> entries;
        std::u16string checked;
    };
    bool clickAndChoose(PMidiSlotView* slot, Point where, const std::u16string& entry, Popup* seen = nullptr)
    {
        bool came = false;
        Popup popup;
        const UMenu::PopupRunner previous = UMenu::setPopupRunner(
            [&](UMenu& menu, const UPoint&)
            {
                came = true;
                int32 tag = -1;
                for (int32 i = 0; i < menu.getItemCount(); ++i)
                {
                    UMenuItem* item = menu.getItem(i);
                    const std::u16string title = item->getTitle().text16() ? item->getTitle().text16() : u"";
                    popup.entries.push_back(title);
                    if (item->isChecked()) popup.checked = title;
                    if (title == entry) tag = item->getTag();
                }
                return tag;
            });
        slot->onMouseDown(where);
        UMenu::setPopupRunner(previous);
        if (seen) *seen = popup;
        return came;
    }
    static std::u16string classNameOf(IMidiSlotEffect* effect)
    {
        PDevice* device = effect ? effect->getEffectDevice() : nullptr;
        if (!device || !device->isA("PMidiEffectBase")) return u"";
        FComponentDescription* description =
            FComponentRegistry::instance()->findById(static_cast<PMidiEffectBase*>(device)->getClassId());
        return description ? description->getNameString().text16() : u"?";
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

// A click on a used insert's name opens its effect's editor, titled with
// the channel's name; one on an empty slot opens no editor but the effect
// list.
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
    EXPECT_TRUE(clickAndChoose(empty, Point(30, 5), u""));
    EXPECT_EQ(gOpened.size(), 1u);
    EXPECT_EQ(channel->getInsert(2), nullptr) << "nothing chosen";
}

// The effect list pops up from an empty insert or send anywhere and from a
// used slot's number, "No Effect" first and the slot's effect checked; the
// effect chosen goes into that slot and the slot shows its name. "No
// Effect" empties a used slot; the checked entry chosen again keeps the
// effect that runs.
TEST_F(SlotsViewTest, TheEffectListPutsTheChosenEffectIntoTheSlot)
{
    channel->setInsert(0, new MidiCompressor);
    channel->setSend(0, new DensityProcessor);
    struct Case
    {
        const char* what;
        int32 kind, index, x;
        std::u16string checked, chosen;
    };
    const Case cases[] = {
        {"an empty insert", 0, 1, 60, u"No Effect", u"Density"},
        {"a used insert's number", 0, 0, 5, u"Compressor", u"Density"},
        {"an empty send", 1, 1, 60, u"No Effect", u"Compressor"},
        {"a used send's number", 1, 0, 5, u"Density", u"Compressor"},
        {"No Effect on a used insert's number", 0, 0, 5, u"Density", u"No Effect"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UView* holder = showSlots(c.kind);
        PMidiSlotView* slot = slotAt(holder, c.index);
        ASSERT_NE(slot, nullptr);
        Popup popup;
        ASSERT_TRUE(clickAndChoose(slot, Point(c.x, 5), c.chosen, &popup)) << "no effect list";
        ASSERT_FALSE(popup.entries.empty());
        EXPECT_EQ(popup.entries[0], u"No Effect");
        for (const char16* name : {u"Density", u"Compressor", u"Quantizer", u"Track FX"})
            EXPECT_NE(std::find(popup.entries.begin(), popup.entries.end(), name), popup.entries.end());
        EXPECT_EQ(popup.checked, c.checked);
        IMidiSlotEffect* now = c.kind == 0 ? channel->getInsert(c.index) : channel->getSend(c.index);
        if (c.chosen == u"No Effect")
        {
            EXPECT_EQ(now, nullptr);
            continue;
        }
        EXPECT_EQ(classNameOf(now), c.chosen);
        // The slot that shows it now (the column rebuilt around it).
        shown.redrawAll();
        PMidiSlotView* showing = slotAt(holder, c.index);
        ASSERT_NE(showing, nullptr);
        ASSERT_NE(showing->getEffect(), nullptr);
        EXPECT_TRUE(shown.painted(nameOf(showing->getEffect())));
    }

    // The running effect chosen again stays, and so does a cancelled list.
    UView* holder = showSlots(1);
    PMidiSlotView* slot = slotAt(holder, 1);
    IMidiSlotEffect* running = channel->getSend(1);
    ASSERT_NE(running, nullptr);
    ASSERT_TRUE(clickAndChoose(slot, Point(5, 5), u"Compressor"));
    EXPECT_EQ(channel->getSend(1), running);
    ASSERT_TRUE(clickAndChoose(slot, Point(5, 5), u""));
    EXPECT_EQ(channel->getSend(1), running);
}

// A choice in the effect list is one step of the active project's history:
// undo puts back what the slot held before (nothing, or the same effect
// with its settings), redo the choice, in either order and more than once.
class SlotChoiceUndoTest : public SlotsViewTest
{
protected:
    void SetUp() override
    {
        SlotsViewTest::SetUp();
        root = new MRoot;
        previousRoot = MProject::instance()->getActiveRoot();
        MProject::instance()->setActiveRoot(root);
        // Insert 1 is the column's empty slot.
        channel->setInsert(0, new MidiCompressor);
    }
    void TearDown() override
    {
        MProject::instance()->setActiveRoot(previousRoot);
        root->releaseRef();
        SlotsViewTest::TearDown();
    }
    GActionProcessor& history() { return *root->getActionHistory(); }
    // Chooses in insert `index`'s list, from its number.
    bool chooseInInsert(int32 index, const std::u16string& entry)
    {
        UView* holder = showSlots(0);
        PMidiSlotView* slot = slotAt(holder, index);
        return slot && clickAndChoose(slot, Point(5, 5), entry);
    }
    static int32 densityOf(IMidiSlotEffect* effect)
    {
        UValue* value = effect ? effect->getEffectDevice()->getParameterByTag(DensityProcessor::kDensity) : nullptr;
        return value ? value->getValue() : -1;
    }

    MRoot* root = nullptr;
    MRoot* previousRoot = nullptr;
};

TEST_F(SlotChoiceUndoTest, UndoPutsBackWhatTheSlotHeldAndRedoTheChoice)
{
    ASSERT_TRUE(chooseInInsert(1, u"Density"));
    IMidiSlotEffect* density = channel->getInsert(1);
    ASSERT_NE(density, nullptr);
    UValue* amount = density->getEffectDevice()->getParameterByTag(DensityProcessor::kDensity);
    ASSERT_NE(amount, nullptr);
    amount->setValue(250);
    ASSERT_TRUE(chooseInInsert(1, u"Compressor"));
    IMidiSlotEffect* compressor = channel->getInsert(1);
    EXPECT_EQ(classNameOf(compressor), u"Compressor");
    EXPECT_EQ(history().countUndo(), 2);

    for (int32 round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(history().undo());
        EXPECT_EQ(channel->getInsert(1), density) << "the effect before, not a new one";
        EXPECT_EQ(densityOf(channel->getInsert(1)), 250) << "with its settings";
        ASSERT_TRUE(history().undo());
        EXPECT_EQ(channel->getInsert(1), nullptr);
        EXPECT_FALSE(history().undo()) << "nothing further";
        ASSERT_TRUE(history().redo());
        EXPECT_EQ(channel->getInsert(1), density);
        EXPECT_EQ(densityOf(channel->getInsert(1)), 250);
        ASSERT_TRUE(history().redo());
        EXPECT_EQ(channel->getInsert(1), compressor);
    }
    // The column shows the slot's effect after each step.
    shown.redrawAll();
    EXPECT_TRUE(shown.painted(nameOf(static_cast<PMidiEffectBase*>(compressor->getEffectDevice()))));
    // Nothing chosen and the same effect again are no steps.
    ASSERT_TRUE(chooseInInsert(1, u""));
    ASSERT_TRUE(chooseInInsert(1, u"Compressor"));
    EXPECT_EQ(history().countUndo(), 2);
    history().clear();
}

// The slot changed again by other means than the list (a preset, a move):
// undo still puts back what the slot held before the choice, redo what it
// held when it was undone, with the settings made since.
TEST_F(SlotChoiceUndoTest, UndoAfterTheSlotChangedOtherwisePutsBackWhatWasBeforeTheChoice)
{
    auto* first = new MidiCompressor;
    channel->setInsert(1, first);
    ASSERT_TRUE(chooseInInsert(1, u"Density"));
    EXPECT_NE(channel->getInsert(1), first);
    auto* other = new DensityProcessor;
    channel->setInsert(1, other);
    other->getParameterByTag(DensityProcessor::kDensity)->setValue(300);
    ASSERT_TRUE(history().undo());
    EXPECT_EQ(channel->getInsert(1), first);
    ASSERT_TRUE(history().redo());
    EXPECT_EQ(channel->getInsert(1), other);
    EXPECT_EQ(densityOf(channel->getInsert(1)), 300);
    history().clear();
}

// Once the channel's track is gone the step changes nothing, and the
// history moves on; the step keeps the channel, which goes with it.
TEST_F(SlotChoiceUndoTest, UndoAfterTheChannelsTrackWentChangesNothing)
{
    ASSERT_TRUE(chooseInInsert(1, u"Density"));
    IMidiSlotEffect* chosen = channel->getInsert(1);
    ASSERT_NE(chosen, nullptr);
    channel->setOwnerTrack(nullptr);
    EXPECT_TRUE(history().undo());
    EXPECT_EQ(channel->getInsert(1), chosen);
    EXPECT_EQ(history().countRedo(), 1);
    EXPECT_TRUE(history().redo());
    EXPECT_EQ(channel->getInsert(1), chosen);
    // The channel let go of while the history holds the step: the step's
    // reference keeps it until the history is emptied.
    channel->releaseRef();
    channel = new PMidiChannel(&track); // for TearDown
    EXPECT_TRUE(history().undo());
    history().clear();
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
