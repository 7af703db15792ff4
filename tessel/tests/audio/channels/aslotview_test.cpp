// The views of a channel's slots: a slot shown through a template and what
// becomes of it when the slot changes or goes, the drag feedback of each
// kind of target, a drop that reaches the channel's slot move, the folder's
// list menu and window, and a channel's template reaching its inserts.
#include "audio/channels/aslotview.h"

#include "../plugins/plugintesting.h"
#include "audio/channels/aslot.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/patchers/qeboppatcher.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/presets/karnboxprogramedit.h"
#include "audio/plugins/qebpluginregistry.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/cmref.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/layout/urowcolumn.h"
#include "gui/menus/umenu.h"
#include "gui/skin/udependentcontentview.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/udragpack.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

using SlotChannel = std::unique_ptr<QEBChannel, void (*)(QEBChannel*)>;

SlotChannel slotChannel(const char16* name)
{
    return SlotChannel(new QEBGroupChannel(name, nullptr), [](QEBChannel* c) { c->releaseRef(); });
}

void slotViewTemplates(const char* extra = "")
{
    std::string text = "<skin><templates>"
                       "<template name='SlotRowTest' size='0,0,80,18'/>"
                       "<template name='QebFxPresetView' size='0,0,60,16'/>"
                       "<template name='QEBInsertSlot' size='0,0,120,20'/>";
    text += extra;
    text += "</templates></skin>";
    UIWizard::instance()->parseText(text.c_str());
}

std::string slotText(const String& text)
{
    String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

std::string deviceName(ASlot* slot)
{
    return slot && slot->getDevice() ? slotText(slot->getDevice()->getTitleString()) : "";
}

APluginSlot* insertAt(ASlotFolder& folder, int32 index)
{
    return static_cast<APluginSlot*>(folder.slotAt(index));
}

// A row of `count` inserts (the caller's reference); test plug-ins in the
// slots listed.
ASlotFolder* insertRow(int32 count, std::initializer_list<int32> filled)
{
    auto* folder = new ASlotFolder("Inserts");
    for (int32 i = 0; i < count; ++i)
        folder->addSlot(new APluginSlot);
    for (int32 i : filled)
        static_cast<APluginSlot*>(folder->slotAt(i))->createPlugin(QebPluginRegistry::kTestPluginClass);
    return folder;
}

// A drag as a press on `from` would start it.
CmRef<UDragPack> dragFrom(ASlotDragView* from)
{
    return CmRef<UDragPack>(new UDragPack(from, from, 0));
}

} // namespace

TEST(ASlotView, ShowsItsSlotsTemplateRebuildsWhenAPlugInComesAndEmptiesWhenTheSlotGoes)
{
    slotViewTemplates();
    auto* slot = new APluginSlot;
    auto* view = new ASlotView(Rect(5, 5, 6, 6), slot, "SlotRowTest");
    ASSERT_EQ(view->countSubViews(), 1);
    EXPECT_EQ(view->getWidth(), 80);
    EXPECT_EQ(view->getHeight(), 18);
    UView* before = view->getSubView(0);

    // A plug-in put in: built anew.
    ASSERT_NE(slot->createPlugin(QebPluginRegistry::kTestPluginClass), nullptr);
    ASSERT_EQ(view->countSubViews(), 1);
    EXPECT_NE(view->getSubView(0), before);

    // A copy shows the same slot through the same template.
    auto* copy = static_cast<ASlotView*>(view->clone());
    EXPECT_EQ(copy->getSlot(), slot);
    EXPECT_EQ(std::string(copy->getTemplateName()), "SlotRowTest");
    EXPECT_EQ(copy->countSubViews(), 1);

    // A template the description does not know leaves the view empty.
    view->setTemplateName("NoSuchSlotTemplate");
    EXPECT_EQ(view->countSubViews(), 0);

    // The plug-in leaves: built anew once more.
    view->setTemplateName("SlotRowTest");
    before = view->getSubView(0);
    slot->reset();
    ASSERT_TRUE(slot->isEmpty());
    ASSERT_EQ(view->countSubViews(), 1);
    EXPECT_NE(view->getSubView(0), before);

    // A built row holds its slot as controller; with nothing built the slot
    // can go, and the views forget it: empty, and later notices and
    // templates build nothing.
    view->setTemplateName("NoSuchSlotTemplate");
    copy->setTemplateName("NoSuchSlotTemplate");
    ASSERT_EQ(slot->getRefCount(), 1);
    slot->releaseRef();
    EXPECT_EQ(view->getSlot(), nullptr);
    EXPECT_EQ(copy->getSlot(), nullptr);
    view->setTemplateName("SlotRowTest");
    view->update(nullptr, ASlot::kPluginSet);
    EXPECT_EQ(view->countSubViews(), 0);
    copy->release();
    view->release();
}

// The feedback frame a drag over each kind of target shows, and the targets
// that refuse it.
TEST(ASlotDragView, TheFrameOfEachTargetAndTheRefusedOnes)
{
    // Plug-ins in 1, 2, 4, 6 and 7 (0-based); 0, 3 and 5 are empty.
    const CmRef<ASlotFolder> row(insertRow(8, {1, 2, 4, 6, 7}));
    ASlotFolder* inserts = row.get();
    for (int32 i : {1, 2, 4, 6, 7})
        ASSERT_FALSE(inserts->slotAt(i)->isEmpty()) << i;
    std::deque<CmRef<ASlotDragView>> views;
    for (int32 i = 0; i < inserts->countSlots(); ++i)
        views.emplace_back(new ASlotDragView(Rect(0, 20 * i, 60, 20 * i + 18), inserts, inserts->slotAt(i)));
    auto view = [&](int32 i) { return views[size_t(i)].get(); };

    const auto source = dragFrom(view(2));
    struct Case
    {
        const char* what;
        int32 target;
        bool accepted;
        int32 frame;
    };
    const Case cases[] = {
        {"its own source view", 2, false, ASlotDragView::kIdle},
        {"an empty slot", 3, true, ASlotDragView::kIntoEmpty},
        {"an occupied slot before the source", 1, true, ASlotDragView::kInsertPushingOn},
        {"an occupied slot after the source, an empty one behind it", 4, true,
         ASlotDragView::kInsertPushingOn},
        {"an occupied slot after the source with none empty behind it", inserts->countSlots() - 1, true,
         ASlotDragView::kInsertPushingBack},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(view(c.target)->onDragEnter(Point(1, 1), source.get()), c.accepted);
        EXPECT_EQ(view(c.target)->getFrame(), c.frame);
        view(c.target)->onDragLeave(Point(1, 1), source.get());
        EXPECT_EQ(view(c.target)->getFrame(), ASlotDragView::kIdle);
    }

    // Another view of the source slot shows it as the same slot.
    CmRef<ASlotDragView> twin(new ASlotDragView(Rect(0, 0, 60, 18), inserts, inserts->slotAt(2)));
    EXPECT_TRUE(twin->onDragEnter(Point(1, 1), source.get()));
    EXPECT_EQ(twin->getFrame(), ASlotDragView::kSameSlot);

    // Holding and releasing the constrain key over an occupied target: 5 and
    // back to 3, also from 4.
    bool constrained = false;
    source->setModifierInterpreter(nullptr, [&](int32) { return constrained; });
    for (int32 target : {1, inserts->countSlots() - 1})
    {
        ASSERT_TRUE(view(target)->onDragEnter(Point(1, 1), source.get()));
        constrained = true;
        view(target)->onDragOver(Point(1, 1), source.get());
        EXPECT_EQ(view(target)->getFrame(), ASlotDragView::kReplace) << target;
        constrained = false;
        view(target)->onDragOver(Point(1, 1), source.get());
        EXPECT_EQ(view(target)->getFrame(), ASlotDragView::kInsertPushingOn) << target;
        view(target)->onDragLeave(Point(1, 1), source.get());
    }
    // An empty target is no replace.
    ASSERT_TRUE(view(3)->onDragEnter(Point(1, 1), source.get()));
    constrained = true;
    view(3)->onDragOver(Point(1, 1), source.get());
    EXPECT_EQ(view(3)->getFrame(), ASlotDragView::kIntoEmpty);
    view(3)->onDragLeave(Point(1, 1), source.get());

    // Inserts only onto inserts: a send refuses; so does a drag carrying no
    // slot drag view.
    const CmRef<ASlotFolder> sends(new ASlotFolder("Sends"));
    sends->addSlot(new ASendSlot);
    CmRef<ASlotDragView> sendView(new ASlotDragView(Rect(0, 0, 60, 18), sends.get(), sends->slotAt(0)));
    EXPECT_FALSE(sendView->onDragEnter(Point(1, 1), source.get()));
    CmRef<UDragPack> foreign(new UDragPack(inserts->slotAt(1), nullptr, 0));
    EXPECT_FALSE(view(3)->onDragEnter(Point(1, 1), foreign.get()));
    EXPECT_EQ(view(3)->onDrop(Point(1, 1), foreign.get()), 0);
    EXPECT_EQ(view(2)->onDrop(Point(1, 1), source.get()), 0) << "dropped where it came from";

    // A frozen row takes drops only from its separation position on.
    inserts->setPreFaderCount(5);
    inserts->getRackValue(ASlotFolder::kResetTag).setEnabled(false);
    const int32 separation = inserts->getPreFaderCount();
    EXPECT_FALSE(view(separation - 1)->onDragEnter(Point(1, 1), source.get()));
    EXPECT_TRUE(view(separation)->onDragEnter(Point(1, 1), source.get()));
    inserts->getRackValue(ASlotFolder::kResetTag).setEnabled(true);

    // Without the skin's film strip there is no feedback control, but the
    // frames still decide the drop.
    EXPECT_EQ(view(0)->getFeedback(), nullptr);
}

// A drop reaches the channel after the drag, as the message the channel's
// slot move takes: here the plug-in moves into the empty slot.
TEST(ASlotDragView, ADropMovesThePlugInThroughTheChannel)
{
    auto channel = slotChannel(u"Moves");
    ASlotFolder* inserts = channel->getInserts();
    ASSERT_NE(inserts, nullptr);
    EXPECT_EQ(inserts->getOwner(), channel.get());
    ASSERT_NE(insertAt(*inserts, 0)->createPlugin(QebPluginRegistry::kTestPluginClass), nullptr);
    PDevice* moving = inserts->slotAt(0)->getDevice();
    CmRef<ASlotDragView> from(new ASlotDragView(Rect(0, 0, 60, 18), inserts, inserts->slotAt(0)));
    CmRef<ASlotDragView> onto(new ASlotDragView(Rect(0, 40, 60, 58), inserts, inserts->slotAt(2)));
    const auto drag = dragFrom(from.get());
    ASSERT_TRUE(onto->onDragEnter(Point(1, 1), drag.get()));
    EXPECT_EQ(onto->onDrop(Point(1, 1), drag.get()), 2);
    EXPECT_EQ(onto->getFrame(), ASlotDragView::kIdle);
    // Nothing moves inside the drag's own loop.
    EXPECT_EQ(inserts->slotAt(0)->getDevice(), moving);
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(inserts->slotAt(2)->getDevice(), moving);
    EXPECT_TRUE(inserts->slotAt(0)->isEmpty());
}

// The drop reaches the target channel only in the idle pass: a source
// channel that goes before then takes nothing with it from the message,
// which still holds the folders and slots it names, and moves nothing.
TEST(ASlotDragView, ASourceChannelGoingBeforeTheDropIsDeliveredMovesNothing)
{
    auto target = slotChannel(u"Target");
    QEBChannel* source = new QEBGroupChannel(u"Source", nullptr);
    ASlotFolder* from = source->getInserts();
    ASlotFolder* onto = target->getInserts();
    ASSERT_NE(insertAt(*from, 0)->createPlugin(QebPluginRegistry::kTestPluginClass), nullptr);
    {
        CmRef<ASlotDragView> fromView(new ASlotDragView(Rect(0, 0, 60, 18), from, from->slotAt(0)));
        CmRef<ASlotDragView> ontoView(new ASlotDragView(Rect(0, 40, 60, 58), onto, onto->slotAt(1)));
        const auto drag = dragFrom(fromView.get());
        ASSERT_TRUE(ontoView->onDragEnter(Point(1, 1), drag.get()));
        EXPECT_EQ(ontoView->onDrop(Point(1, 1), drag.get()), 2);
    }
    source->releaseRef();
    FMessenger::instance()->deliverMessages();
    EXPECT_TRUE(onto->slotAt(1)->isEmpty());
    EXPECT_FALSE(FMessenger::instance()->hasMessages(static_cast<CmObject*>(target.get())));
}

// A press that moves drags the slot's plug-in with this view as source and
// its name as the picture, showing the own-slot frame meanwhile; an empty
// or frozen slot drags nothing.
TEST(ASlotDragView, APressThatMovesDragsThePlugIn)
{
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    const CmRef<ASlotFolder> row(insertRow(3, {0, 2}));
    CmRef<ASlotDragView> filled(new ASlotDragView(Rect(0, 0, 60, 18), row.get(), row->slotAt(0)));
    CmRef<ASlotDragView> empty(new ASlotDragView(Rect(0, 20, 60, 38), row.get(), row->slotAt(1)));
    CmRef<ASlotDragView> frozen(new ASlotDragView(Rect(0, 40, 60, 58), row.get(), row->slotAt(2)));
    row->slotAt(2)->freezeLock(true, false, true);
    ASSERT_TRUE(row->slotAt(2)->isFreezeLocked());

    int32 drags = 0;
    CmObject* carried = nullptr;
    UView* source = nullptr;
    bool picture = false;
    int32 frameMeanwhile = -1;
    UDragPack::Runner before = UDragPack::setRunner(
        [&](UDragPack& pack)
        {
            ++drags;
            carried = pack.count() > 0 ? pack.at(0) : nullptr;
            source = pack.getSource();
            picture = pack.hasDragImage();
            frameMeanwhile = filled->getFrame();
            return 0;
        });
    const int32 oldDelay = UController::getDragDelay();
    UController::setDragDelay(0);
    auto pressAndMove = [&](ASlotDragView* view)
    {
        Platform::DisplayEvent motion;
        motion.kind = Platform::DisplayEventKind::kMotion;
        // Far from any press: past every drag threshold.
        motion.x = 300;
        motion.y = 300;
        display.postEvent(motion);
        UController::instance().setMouseButtons(1);
        const bool dragged = view->onMouseDown(Point(5, 5));
        UController::instance().setMouseButtons(0);
        return dragged;
    };
    EXPECT_TRUE(pressAndMove(filled.get()));
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(carried, filled.get());
    EXPECT_EQ(source, filled.get());
    EXPECT_TRUE(picture);
    EXPECT_EQ(frameMeanwhile, ASlotDragView::kSameSlot);
    EXPECT_EQ(filled->getFrame(), ASlotDragView::kIdle);
    EXPECT_FALSE(pressAndMove(empty.get()));
    EXPECT_FALSE(pressAndMove(frozen.get()));
    EXPECT_EQ(drags, 1);

    UController::setDragDelay(oldDelay);
    UDragPack::setRunner(before);
    row->slotAt(2)->freezeLock(false, false, true);
    UPlatformDisplay::set(nullptr);
}

TEST(ASlotDragView, ASlotThatGoesLeavesTheViewInert)
{
    auto* folder = new ASlotFolder("Inserts");
    folder->addSlot(new APluginSlot);
    auto* view = new ASlotDragView(Rect(0, 0, 60, 18), folder, folder->slotAt(0));
    CmRef<ASlotDragView> other(new ASlotDragView(Rect(0, 0, 60, 18), folder, folder->slotAt(0)));
    folder->releaseRef();
    EXPECT_EQ(view->getSlot(), nullptr);
    EXPECT_EQ(view->getFolder(), nullptr);
    const auto drag = dragFrom(other.get());
    EXPECT_FALSE(view->onDragEnter(Point(1, 1), drag.get()));
    EXPECT_FALSE(view->onMouseDown(Point(1, 1)));
    view->release();
}

TEST(AFolderListControl, TheMenuListsTheOccupiedInsertsAndAChoiceOpensOrBypassesOne)
{
    const CmRef<ASlotFolder> row(insertRow(6, {}));
    ASlotFolder* inserts = row.get();
    CmRef<AFolderListControl> control(
        new AFolderListControl(Rect(0, 0, 60, 16), &inserts->getRackValue(ASlotFolder::kInfoListTag)));
    EXPECT_EQ(control->getFolder(), inserts);

    auto menuTexts = [&]
    {
        CmRef<UMenu> menu(new UMenu);
        FMessage message("ContextMenu");
        message.setObject("Menu", menu.get(), 0);
        EXPECT_TRUE(control->notify(message));
        std::vector<std::string> texts;
        for (int32 i = 0; i < menu->getItemCount(); ++i)
            texts.push_back(slotText(menu->getItem(i)->getTitle()));
        return texts;
    };
    EXPECT_EQ(menuTexts(), std::vector<std::string>{"No Effects"});

    // Before the separation position: a plug-in that bypasses; after it, one
    // bypassed and one switched off.
    inserts->setPreFaderCount(2);
    plugintesting::InstalledPlugin bypassing("QvBypass");
    for (int32 i : {0, 3})
        ASSERT_NE(insertAt(*inserts, i)->loadPlugin(bypassing.component(), true, false, false), nullptr);
    ASSERT_NE(insertAt(*inserts, 4)->createPlugin(QebPluginRegistry::kTestPluginClass), nullptr);
    insertAt(*inserts, 3)->getBypassValue().setValue(1);
    insertAt(*inserts, 4)->getOnValue().setValue(0);
    EXPECT_EQ(menuTexts(), (std::vector<std::string>{"i1: " + deviceName(inserts->slotAt(0)), "~-~",
                                                     "i4: " + deviceName(inserts->slotAt(3)) + " (Bypassed)",
                                                     "i5: " + deviceName(inserts->slotAt(4)) + " (Disable)"}));

    // With exactly the command key a choice bypasses the insert; a plain one
    // opens its editor.
    auto choose = [&](int32 tag, int32 modifiers)
    {
        UController::instance().setModifiers(modifiers);
        FMessage select("MenuSelect");
        select.setInt("Tag", tag);
        EXPECT_TRUE(control->notify(select));
        UController::instance().setModifiers(0);
    };
    UValue* bypass = inserts->slotAt(0)->findValueByPath("bypass");
    ASSERT_NE(bypass, nullptr);
    choose(0, UController::kCommand);
    EXPECT_EQ(bypass->getValue(), 1);
    choose(0, UController::kCommand | UController::kShift);
    EXPECT_EQ(bypass->getValue(), 1) << "more than the command key is no bypass";
    choose(0, UController::kCommand);
    EXPECT_EQ(bypass->getValue(), 0);
    UValue* edit = inserts->slotAt(4)->findValueByPath("edit");
    ASSERT_NE(edit, nullptr);
    choose(4, 0);
    EXPECT_EQ(edit->getValue(), 1);
    insertAt(*inserts, 4)->getEditValue().setValue(0);
}

TEST(ASlotFolderWindow, StacksOneSlotViewPerSlotAndScrollsFromSeventeen)
{
    slotViewTemplates();
    auto channel = slotChannel(u"Rack");
    ASlotFolder* inserts = channel->getInserts();
    ASSERT_NE(inserts, nullptr);
    ASSERT_LE(inserts->countSlots(), ASlotFolderWindow::kMostUnscrolled);
    CmRef<ASlotFolderWindow> window(new ASlotFolderWindow(inserts, u"Inserts"));
    EXPECT_EQ(window->getContainer(), nullptr);
    ASSERT_EQ(window->countSubViews(), inserts->countSlots());
    for (int32 i = 0; i < inserts->countSlots(); ++i)
    {
        auto* row = dynamic_cast<ASlotView*>(window->getSubView(i));
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(row->getSlot(), inserts->slotAt(i));
        EXPECT_EQ(std::string(row->getTemplateName()), "QEBInsertSlot");
        EXPECT_EQ(row->getFrameRect().top, 20 * i) << i;
    }
    EXPECT_EQ(window->getWidth(), 120);
    EXPECT_EQ(window->getHeight(), 20 * inserts->countSlots());

    EXPECT_EQ(std::string(ASlotFolderWindow::slotTemplateFor(ASlot::kRackInstrumentSlot)), "QEBInstrumentSlot");
    EXPECT_EQ(std::string(ASlotFolderWindow::slotTemplateFor(ASlot::kInstrumentTrackSlot)),
              "QEBInstrument2Slot");
    EXPECT_EQ(std::string(ASlotFolderWindow::slotTemplateFor(ASlot::kSendSlot)), "QEBSendSlot");

    auto* many = new ASlotFolder("Inserts");
    for (int32 i = 0; i < 17; ++i)
        many->addSlot(new APluginSlot);
    {
        CmRef<ASlotFolderWindow> scrolled(new ASlotFolderWindow(many, u"Many"));
        ASSERT_NE(scrolled->getContainer(), nullptr);
        EXPECT_EQ(scrolled->getContainer()->countSubViews(), 17);
        EXPECT_EQ(scrolled->getSizeLimits().top, 20);
        EXPECT_EQ(scrolled->getSizeLimits().bottom, 17 * 20);
    }
    many->releaseRef();
}

// A channel's template reaches its inserts: the folder is the controller of
// "inserts", each slot of "slot" N, and they make the slot views the strip
// shows.
TEST(ASlotFolder, AChannelsTemplateBuildsTheSlotViewsOfItsInserts)
{
    slotViewTemplates("<template name='SlotStripTest' size='0,0,64,60'>"
                      "<controller name='inserts'>"
                      "<controller name='slot2'><view name='QebFxPresetView' size='2,2,60,16'/></controller>"
                      "<view name='SlotDragView2' size='2,2,60,16'/>"
                      "<control class='QebSlotFolderInfo' name='infoList' size='2,20,60,16'/>"
                      "</controller></template>");
    AFolderListControl::registerViewClass();
    auto channel = slotChannel(u"Strip");
    ASlotFolder* inserts = channel->getInserts();
    ASSERT_NE(inserts, nullptr);
    EXPECT_EQ(channel->queryValue("inserts"), static_cast<CmObject*>(inserts));
    EXPECT_EQ(inserts->queryValue("slot2"), static_cast<CmObject*>(inserts->slotAt(1)));
    EXPECT_EQ(inserts->queryValue("slot999"), nullptr);

    UView* strip = UIWizard::instance()->createView("SlotStripTest", static_cast<IController*>(channel.get()));
    ASSERT_NE(strip, nullptr);
    CmLinkedList found;
    found.ownership = 0;
    strip->findViewsOfClass("ASlotView", found, true);
    ASSERT_EQ(found.count(), 1);
    EXPECT_EQ(static_cast<ASlotView*>(found.at(0))->getSlot(), inserts->slotAt(1));
    found.removeAll();
    strip->findViewsOfClass("ASlotDragView", found, true);
    ASSERT_EQ(found.count(), 1);
    EXPECT_EQ(static_cast<ASlotDragView*>(found.at(0))->getSlot(), inserts->slotAt(1));
    found.removeAll();
    strip->findViewsOfClass("AFolderListControl", found, true);
    ASSERT_EQ(found.count(), 1);
    EXPECT_EQ(static_cast<AFolderListControl*>(found.at(0))->getFolder(), inserts);
    strip->release();

    // Names the folder does not make.
    for (const char* name : {"SlotDragView0", "SlotDragView99", "SlotDragView", "Other"})
    {
        FViewNode node(FViewNode::kView, name, "", URect(0, 0, 10, 10));
        EXPECT_EQ(inserts->createSubView(&node), nullptr) << name;
    }
}

TEST(ASlot, TheSlotsOwnViewsByName)
{
    slotViewTemplates();
    auto channel = slotChannel(u"Names");
    ASlotFolder* inserts = channel->getInserts();
    ASSERT_NE(inserts, nullptr);
    ASlot* third = inserts->slotAt(2);
    FViewNode index(FViewNode::kView, "index", "", URect(0, 0, 20, 12));
    CmRef<UView> number(third->createSubView(&index));
    ASSERT_NE(number.get(), nullptr);
    EXPECT_EQ(slotText(number->getTitle()), "3");
    FViewNode preset(FViewNode::kView, "QebFxPresetView", "", URect(0, 0, 60, 16));
    CmRef<UView> row(third->createSubView(&preset));
    auto* slotView = dynamic_cast<ASlotView*>(row.get());
    ASSERT_NE(slotView, nullptr);
    EXPECT_EQ(slotView->getSlot(), third);
    EXPECT_EQ(std::string(slotView->getTemplateName()), "QebFxPresetView");
    // A place with room names a wider row of its own.
    preset.setAttribute("template", "SlotRowTest");
    CmRef<UView> wide(third->createSubView(&preset));
    ASSERT_NE(dynamic_cast<ASlotView*>(wide.get()), nullptr);
    EXPECT_EQ(std::string(static_cast<ASlotView*>(wide.get())->getTemplateName()), "SlotRowTest");
    EXPECT_EQ(wide->getWidth(), 80);
    FViewNode other(FViewNode::kView, "NothingOfTheSlots", "", URect(0, 0, 10, 10));
    EXPECT_EQ(third->createSubView(&other), nullptr);

    // The routing view follows the slot's patcher and builds its template
    // for the slot; a slot without a patcher has none.
    FViewNode routing(FViewNode::kView, "SlotRoutingView", "", URect(4, 2, 44, 18));
    routing.setAttribute("template", "SlotRowTest");
    CmRef<UView> patch(third->createSubView(&routing));
    auto* content = dynamic_cast<UDependentContentView*>(patch.get());
    ASSERT_NE(content, nullptr);
    ASSERT_NE(third->getPatcher(), nullptr);
    EXPECT_EQ(content->getSubject(), static_cast<CmObject*>(third->getPatcher()));
    EXPECT_EQ(slotText(content->getTemplateName()), "SlotRowTest");
    EXPECT_EQ(content->getFrameRect().left, 4);
    EXPECT_EQ(content->getFrameRect().top, 2);
    ASSERT_NE(content->getContent(), nullptr) << "the template built";
    ASynthSlot instrument;
    ASSERT_EQ(instrument.getPatcher(), nullptr);
    EXPECT_EQ(instrument.createSubView(&routing), nullptr);
}

// The folder's list lies over the label of its folder: it is seen only while
// a mouse button is held, so the press that opens its list finds it.
TEST(AFolderListControl, IsSeenOnlyWhileAMouseButtonIsHeld)
{
    auto* folder = new ASlotFolder("Inserts");
    folder->addSlot(new APluginSlot);
    // A root that counts as shown, as a window on the screen does.
    struct ShownRoot : UView
    {
        ShownRoot() : UView(URect(0, 0, 80, 40)) {}
        bool isVisible() override { return true; }
    };
    CmRef<UView> holder(new ShownRoot);
    auto* control =
        new AFolderListControl(URect(0, 0, 60, 16), &folder->getRackValue(ASlotFolder::kInfoListTag));
    holder->addView(control);
    UController& controller = UController::instance();
    const int32 held = controller.getMouseButtons();
    // No button, the first, the second.
    for (const int32 buttons : {0, 1, 2})
    {
        controller.setMouseButtons(buttons);
        EXPECT_EQ(control->isVisible(), buttons != 0) << buttons;
        EXPECT_EQ(holder->findViewAt(Point(10, 8), false) == control, buttons != 0) << buttons;
    }
    controller.setMouseButtons(held);
    holder->removeAllViews();
    folder->releaseRef();
}

// The program name field a slot row shows for a hosted plug-in: none while
// the slot is empty or holds a built-in effect, built with the row when a
// plug-in comes, bound to its program name, and gone with it.
TEST(ASlotView, ARowsProgramNameComesAndGoesWithTheHostedPlugIn)
{
    slotViewTemplates("<template name='SlotNameRow' size='0,0,120,16'>"
                      "<view name='index' size='0,0,12,16'/>"
                      "<view name='programName' just='left' size='16,0,104,16'/></template>");
    const auto field = [](ASlotView* row) -> KarnboxProgramEdit*
    {
        CmArray found(0, 2);
        row->findViewsOfClass("KarnboxProgramEdit", found, true);
        return found.count() == 1 ? static_cast<KarnboxProgramEdit*>(found.at(0)) : nullptr;
    };
    auto* slot = new APluginSlot;
    auto* row = new ASlotView(Rect(0, 0, 0, 0), slot, "SlotNameRow");
    ASSERT_EQ(row->countSubViews(), 1);
    EXPECT_EQ(field(row), nullptr) << "an empty slot shows no name";

    ASSERT_NE(slot->createPlugin(QebPluginRegistry::kTestPluginClass), nullptr);
    EXPECT_EQ(field(row), nullptr) << "a built-in effect has no program name";
    slot->reset();

    plugintesting::InstalledPlugin plugin("QvPresets");
    ASSERT_NE(slot->loadPlugin(plugin.component(), true, false, false), nullptr);
    auto* effect = dynamic_cast<QebCtrlInternalEffect*>(slot->getDevice());
    ASSERT_NE(effect, nullptr);
    KarnboxProgramEdit* name = field(row);
    ASSERT_NE(name, nullptr) << "the row is built again for the plug-in";
    EXPECT_EQ(name->getValue(), effect->findValueByPath("karnProg"));
    EXPECT_EQ(name->getFrameRect(), URect(16, 0, 120, 16));
    EXPECT_EQ(name->getJustification(), KarnboxProgramEdit::kLeft);
    // A program change shows in the field.
    effect->getProgramNameValue()->setString(u"Warm Room");
    String shown;
    name->getText(shown);
    EXPECT_EQ(slotText(shown), "Warm Room");

    slot->reset();
    ASSERT_TRUE(slot->isEmpty());
    EXPECT_EQ(field(row), nullptr) << "the name goes with the plug-in";
    row->release();
    slot->releaseRef();
}

// A copy of each view shows what its source shows: the same slot, folder,
// template, frame or value, held as the source holds them.
TEST(ASlotViews, CopiesShowWhatTheirSourcesShow)
{
    slotViewTemplates();
    const CmRef<ASlotFolder> row(insertRow(3, {1}));
    CmRef<ASlotDragView> drag(new ASlotDragView(Rect(0, 0, 60, 18), row.get(), row->slotAt(1)));
    drag->setFrame(ASlotDragView::kInsertPushingBack);
    CmRef<ASlotDragView> dragCopy(static_cast<ASlotDragView*>(drag->clone()));
    EXPECT_EQ(dragCopy->getFolder(), row.get());
    EXPECT_EQ(dragCopy->getSlot(), row->slotAt(1));
    EXPECT_EQ(dragCopy->getFrame(), ASlotDragView::kInsertPushingBack);
    dragCopy->setFrame(ASlotDragView::kIdle);
    EXPECT_EQ(drag->getFrame(), ASlotDragView::kInsertPushingBack) << "a frame of its own";

    UValue& info = row->getRackValue(ASlotFolder::kInfoListTag);
    CmRef<AFolderListControl> list(new AFolderListControl(Rect(0, 0, 60, 16), &info));
    CmRef<AFolderListControl> listCopy(static_cast<AFolderListControl*>(list->clone()));
    EXPECT_EQ(listCopy->getValue(), &info);
    EXPECT_EQ(listCopy->getFolder(), row.get());

    CmRef<ASlotFolderWindow> window(new ASlotFolderWindow(row.get(), u"Rack"));
    CmRef<ASlotFolderWindow> windowCopy(static_cast<ASlotFolderWindow*>(window->clone()));
    EXPECT_EQ(windowCopy->getFolder(), row.get());
    ASSERT_EQ(windowCopy->countSubViews(), 3);
    EXPECT_EQ(static_cast<ASlotView*>(windowCopy->getSubView(2))->getSlot(), row->slotAt(2));
    EXPECT_EQ(windowCopy->getFrameRect().getHeight(), window->getFrameRect().getHeight());
}
