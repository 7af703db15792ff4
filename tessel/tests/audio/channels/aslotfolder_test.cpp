// Slot folders: finding slots by path, the row's bypass and its memory,
// reset, storage (attribute lists and the bounded binary form), presets, and
// plug-ins moved and pushed aside by drops.
#include "audio/buses/qebopbus.h"
#include "audio/channels/aslot.h"
#include "audio/plugins/qebpluginregistry.h"
#include "base/archive/fattributes.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"
#include "gui/dialogs/ualert.h"
#include "gui/presets/fpresetpool.h"
#include "gui/presets/upresetlistvalue.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "storage/archive/fsimplearchive.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// The buses the resolver can find. The list owns one reference to each, which TearDown gives back.
std::vector<QebOpBus*> gFolderBuses;

// Sends name their bus by id, and this turns the id back into an object; an id not in the list
// gives null.
QebOpBus* folderResolveBus(int32 busId)
{
    for (QebOpBus* bus : gFolderBuses)
        if (bus->getBusId() == busId) return bus;
    return nullptr;
}

// The button the next alert will answer with, counted from 0. SetUp clears the asked count but not
// this, so a test that expects a question sets its answer first.
int32 gFolderAnswer = 0;
int32 gFolderAsked = 0;

int32 folderAnswer(const UAlert::Request&)
{
    ++gFolderAsked;
    // The tests count buttons from 0; the alert answers 1 for the first.
    return gFolderAnswer + 1;
}

// A folder of sends routed to one bus, with a resolver of the test's own.
class ASlotFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The resolver must stand before a send is given a target, because the send is told only
        // the bus id.
        QEBBusValue::setResolver(&folderResolveBus);
        previousPresenter = UAlert::setPresenter(&folderAnswer);
        gFolderAsked = 0;
        bus = new QebOpBus(u"bus", QebOpBus::kPlain);
        gFolderBuses.push_back(bus);
    }
    void TearDown() override
    {
        // The resolver is detached before the buses are released, so no lookup can reach a bus
        // that is going away. The folders of a test are locals of its body and are gone by now.
        QEBBusValue::setResolver(nullptr);
        UAlert::setPresenter(previousPresenter);
        for (QebOpBus* each : gFolderBuses)
            each->releaseRef();
        gFolderBuses.clear();
    }

    // The caller owns the folder.
    ASlotFolder* makeSends(int32 count)
    {
        auto* folder = new ASlotFolder("Sends");
        for (int32 i = 0; i < count; ++i)
            addSend(*folder);
        return folder;
    }
    ASendSlot* addSend(ASlotFolder& folder)
    {
        // The new slot is handed to the folder and not released here; the returned pointer is for
        // use while the folder lives.
        auto* send = new ASendSlot;
        folder.addSlot(send);
        send->setTargetBus(bus->getBusId());
        return send;
    }
    static ASendSlot* send(ASlotFolder& folder, int32 index)
    {
        // Unchecked cast: valid for rows filled by addSend, not for rows of inserts.
        return static_cast<ASendSlot*>(folder.slotAt(index));
    }

    // A row of inserts holding test plug-ins whose states are one byte each.
    static ASlotFolder* makeInserts(const std::vector<int32>& states)
    {
        // A negative number leaves its slot empty, so {10, -1, 12} makes three slots with plug-ins
        // in the first and the last. The other numbers must fit in a byte.
        auto* folder = new ASlotFolder("Inserts");
        for (int32 state : states)
        {
            auto* slot = new APluginSlot;
            folder->addSlot(slot);
            // The slot is already in the row at this point, so skipping the plug-in keeps the
            // positions of those that follow.
            if (state < 0) continue;
            // If no plug-in can be made the slot stays empty, and statesOf then reports -1 for it.
            QebCtrlEffect* plugin = slot->createPlugin(QebPluginRegistry::kTestPluginClass);
            if (!plugin) continue;
            // The stream reads from this vector's memory, so the bytes have to live until
            // restoreState has returned.
            std::vector<uint8> bytes = {static_cast<uint8>(state)};
            FMemoryStream stream(bytes.data(), 1);
            plugin->restoreState(stream);
        }
        return folder;
    }
    // The state byte of each slot's plug-in, -1 for an empty slot.
    static std::vector<int32> statesOf(ASlotFolder& folder)
    {
        // Turns a row into a plain list that can be compared before and after a move, which makes
        // the state byte the identity of a plug-in.
        std::vector<int32> out;
        for (int32 i = 0; i < folder.countSlots(); ++i)
        {
            auto* slot = static_cast<APluginSlot*>(folder.slotAt(i));
            // Every slot must be an insert here. An empty state is ruled out before its first byte
            // is read.
            QebCtrlEffect* plugin = slot->getPluginDevice();
            // -2: a plug-in without state.
            out.push_back(!plugin ? -1 : plugin->getState().empty() ? -2 : plugin->getState()[0]);
        }
        return out;
    }

    QebOpBus* bus = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
};

} // namespace

TEST_F(ASlotFolderTest, FindsSlotControllersByOneBasedNumberOnly)
{
    const CmRef<ASlotFolder> folderHeld(makeSends(3));
    ASlotFolder* folder = folderHeld.get();
    // Indexes count from 0 while the numbers in paths count from 1, so slotAt(2) is the slot that
    // a path calls slot3.
    EXPECT_EQ(folder->indexOf(folder->slotAt(2)), 2);
    EXPECT_EQ(folder->slotAt(2)->getIndex(), 2);
    EXPECT_EQ(folder->indexOf(nullptr), -1);
    // In a row of three, numbers 1 to 3 are valid, so slot0 and slot4 both miss. What follows the
    // colon does not matter for finding the slot, and the prefix is case-sensitive.
    const struct
    {
        const char8* path;
        int32 slot; // -1: none
    } cases[] = {
        {"slot1", 0},  {"slot3", 2}, {"slot2:volume", 1}, {"slot0", -1}, {"slot4", -1},
        {"slotx", -1}, {"slot", -1}, {"slot-1", -1},      {"Slot1", -1}, {"", -1},
    };
    for (const auto& item : cases)
        EXPECT_EQ(folder->findSlotController(item.path), item.slot < 0 ? nullptr : folder->slotAt(item.slot))
            << item.path;
    EXPECT_EQ(folder->findSlotController(nullptr), nullptr);

    // A path is resolved in steps: the part before the first colon picks the slot, and the rest is
    // looked up inside it, if need be through a further level such as panner.
    EXPECT_EQ(folder->findValue("slot2:volume"), &send(*folder, 1)->getVolumeValue());
    EXPECT_EQ(folder->findValue("slot1:outputBus"), &send(*folder, 0)->getOutputBusValue());
    EXPECT_EQ(folder->findValue("slot1:panner:panX"), &send(*folder, 0)->getPanValue());
    EXPECT_EQ(folder->findValue("slot1:nothing"), nullptr);
    // A slot number outside the row ends the search with null instead of falling back to a value
    // of the folder.
    EXPECT_EQ(folder->findValue("slot9:volume"), nullptr);
    // Names without a slot part are the folder's own values.
    EXPECT_EQ(folder->findValue("bypass"), &folder->getBypassValue());
    EXPECT_EQ(folder->findValue("infoList"), &folder->getRackValue(ASlotFolder::kInfoListTag));
}

TEST_F(ASlotFolderTest, BypassOnAndOffRestoresEachSlotsOwnBypassAlsoForAddedSlots)
{
    const CmRef<ASlotFolder> folderHeld(makeSends(3));
    ASlotFolder* folder = folderHeld.get();
    for (int32 i = 0; i < 3; ++i)
        send(*folder, i)->switchOn(true);
    // The third is bypassed on its own before the row is.
    send(*folder, 2)->setBypass(true);
    // The active value is brought up to date by this call; with slots switched on it shows 1.
    folder->updateActive();
    EXPECT_EQ(folder->getRackValue(ASlotFolder::kActiveTag).getValue(), 1);

    // Setting the value bypasses the whole row and first remembers each slot's own state: {0, 0,
    // 1} becomes {1, 1, 1}, and switching off later brings {0, 0, 1} back.
    folder->getBypassValue().setValue(1);
    for (int32 i = 0; i < 3; ++i)
        EXPECT_TRUE(send(*folder, i)->isBypassed()) << i;
    EXPECT_TRUE(folder->hasBypassMemory());

    // A slot that came later, bypassed by hand while the row was.
    ASendSlot* late = addSend(*folder);
    late->switchOn(true);
    late->setBypass(true);

    folder->getBypassValue().setValue(0);
    EXPECT_FALSE(send(*folder, 0)->isBypassed());
    EXPECT_FALSE(send(*folder, 1)->isBypassed());
    EXPECT_TRUE(send(*folder, 2)->isBypassed());
    // This slot joined after the memory was taken, so there is no earlier state to return to and
    // it ends up not bypassed, although it was bypassed by hand.
    EXPECT_FALSE(late->isBypassed());
    // Bypass and on are separate states: the round trip leaves the slots switched on.
    EXPECT_TRUE(late->isOn());
    EXPECT_TRUE(send(*folder, 0)->isOn());

    // The shown state follows the slots.
    folder->updateBypass();
    // One bypassed slot out of four does not make the row count as bypassed; below, with all four
    // bypassed, the same call shows 1.
    EXPECT_EQ(folder->getBypassValue().getValue(), 0);
    for (int32 i = 0; i < 4; ++i)
        send(*folder, i)->setBypass(true);
    folder->updateBypass();
    EXPECT_EQ(folder->getBypassValue().getValue(), 1);
}

TEST_F(ASlotFolderTest, ResetKeepsTheInfoListAndDropsTheBypassMemory)
{
    const CmRef<ASlotFolder> folderHeld(makeSends(2));
    ASlotFolder* folder = folderHeld.get();
    send(*folder, 0)->switchOn(true);
    folder->getBypassValue().setValue(1);
    // The info list and edit values are both set to 1, so that the reset can be seen to clear one
    // and spare the other.
    folder->getRackValue(ASlotFolder::kInfoListTag).setValue(1);
    folder->getRackValue(ASlotFolder::kEditTag).setValue(1);
    ASSERT_TRUE(folder->hasBypassMemory());

    // The value works as a command: setting it to 1 runs the reset, and it falls back to 0 by
    // itself, ready to be set again.
    folder->getRackValue(ASlotFolder::kResetTag).setValue(1);
    EXPECT_EQ(folder->getRackValue(ASlotFolder::kResetTag).getValue(), 0);
    // Without the memory, a later bypass off cannot bring back states from before the reset.
    EXPECT_FALSE(folder->hasBypassMemory());
    EXPECT_EQ(folder->getBypassValue().getValue(), 0);
    EXPECT_EQ(folder->getRackValue(ASlotFolder::kEditTag).getValue(), 0);
    EXPECT_EQ(folder->getRackValue(ASlotFolder::kInfoListTag).getValue(), 1);
    EXPECT_FALSE(send(*folder, 0)->isOn());
    EXPECT_FALSE(send(*folder, 0)->getOldOn());

    // "resetWarn" asks first; "No" leaves the row alone.
    send(*folder, 1)->setTargetBus(bus->getBusId());
    send(*folder, 1)->switchOn(true);
    // Button 1 reaches the alert as answer 2, the refusal. The value 0 further down becomes answer
    // 1 and lets the reset go ahead.
    gFolderAnswer = 1;
    folder->getRackValue(ASlotFolder::kResetWarnTag).setValue(1);
    EXPECT_EQ(gFolderAsked, 1);
    EXPECT_TRUE(send(*folder, 1)->isOn());
    gFolderAnswer = 0;
    folder->getRackValue(ASlotFolder::kResetWarnTag).setValue(1);
    // The question is asked anew each time; an earlier answer is not remembered.
    EXPECT_EQ(gFolderAsked, 2);
    EXPECT_FALSE(send(*folder, 1)->isOn());
}

TEST_F(ASlotFolderTest, ARestoreWithFewerSlotObjectsLeavesTheRestAlone)
{
    const CmRef<ASlotFolder> sourceHeld(makeSends(1));
    ASlotFolder* source = sourceHeld.get();
    send(*source, 0)->switchOn(true);
    send(*source, 0)->setPrePost(1);
    // The count is stored as given, even though this row has a single slot: 5 is written and 5
    // comes back in the target.
    source->setPreFaderCount(5);
    FAttributes stored;
    ASSERT_TRUE(source->storeAttributes(stored));
    EXPECT_EQ(stored.getListCount("Slot"), 1);
    EXPECT_EQ(stored.getInt64Value("SeparationPosition"), 5);

    const CmRef<ASlotFolder> targetHeld(makeSends(3));
    ASlotFolder* target = targetHeld.get();
    // The second and third slots get settings that differ from a new slot's, so a restore that
    // wrongly reset them would be noticed.
    send(*target, 1)->switchOn(true);
    send(*target, 2)->setLevel(0.125f);
    // The one stored slot is applied to the first slot by position, and slots without a stored
    // counterpart are not touched.
    ASSERT_TRUE(target->restoreAttributes(stored));
    EXPECT_TRUE(send(*target, 0)->isOn());
    EXPECT_TRUE(send(*target, 0)->isPreFader());
    EXPECT_TRUE(send(*target, 1)->isOn());
    EXPECT_NEAR(send(*target, 2)->getLevel(), 0.125f, 1e-4);
    EXPECT_EQ(target->getPreFaderCount(), 5);
}

TEST_F(ASlotFolderTest, PresetDataOtherThanAttributesIsRefusedWithoutChange)
{
    const CmRef<ASlotFolder> folderHeld(makeSends(2));
    ASlotFolder* folder = folderHeld.get();
    send(*folder, 0)->switchOn(true);
    // A live object of an unrelated type: the folder has to check what kind of data it gets before
    // using it.
    const CmRef<QebOpBus> notData(new QebOpBus(u"x", QebOpBus::kPlain));
    EXPECT_FALSE(folder->applyPresetData(folder, notData.get()));
    EXPECT_FALSE(folder->applyPresetData(folder, nullptr));
    EXPECT_TRUE(send(*folder, 0)->isOn());

    // A preset stored through "preset" comes back by choosing it.
    auto* choice = static_cast<UPresetListValue*>(folder->findValue("preset"));
    ASSERT_NE(choice, nullptr);
    // Asking by name a second time gives the same value object, so the list and range set through
    // it stay in effect.
    EXPECT_EQ(folder->findValue("preset"), choice);
    FPresetList* list = choice->getList();
    ASSERT_NE(list, nullptr);
    // The count before adding is also the index the new preset will get: with two presets present,
    // the new one is number 2.
    const int32 before = list->count();
    ASSERT_GE(list->addPreset(folder->createPresetData(folder), u"One on", true), 0);
    // The range must grow first, so that the new preset's index is a permitted value when it is
    // chosen.
    choice->setMax(list->count() - 1);
    send(*folder, 0)->switchOn(false);
    // Choosing is enough to apply the preset; no separate load call is made.
    choice->setValue(before);
    EXPECT_TRUE(send(*folder, 0)->isOn());
    list->remove(before);

    // Its own preset data puts the folder back as it was stored.
    const CmRef<FAttributes> data(folder->createPresetData(folder));
    send(*folder, 0)->switchOn(false);
    send(*folder, 1)->switchOn(true);
    EXPECT_TRUE(folder->applyPresetData(folder, data.get()));
    EXPECT_TRUE(send(*folder, 0)->isOn());
    EXPECT_FALSE(send(*folder, 1)->isOn());
}

namespace
{

// Copies the bytes out, so the result stays valid after the stream is gone.
std::vector<uint8> folderBytes(FMemoryStream& stream)
{
    const auto* data = static_cast<const uint8*>(stream.getData());
    return {data, data + stream.getSize()};
}

// Takes the bytes by value, because the stream works directly on a writable buffer that must
// outlive the load. The optional end receives the position where reading stopped.
bool folderLoad(ASlotFolder& folder, std::vector<uint8> bytes, int64* end = nullptr)
{
    FMemoryStream stream(bytes.data(), static_cast<int32>(bytes.size()));
    // False opens the archive for reading; saving in the test below passes true.
    FSimpleArchive archive(&stream, false);
    const bool loaded = folder.load(archive);
    if (end) *end = stream.tell();
    return loaded;
}

// A folder block with a slot count of its own and no slot states behind it.
std::vector<uint8> folderHeader(int32 version, int32 declaredSize, int32 count)
{
    // The declared size counts the bytes behind the size field itself. The three numbers that
    // follow it take 3 * 4 = 12 bytes, so 12 describes a block with no slot states at all.
    FMemoryStream stream;
    stream.writeInt32(version);
    stream.writeInt32(declaredSize);
    stream.writeInt32(1);
    stream.writeInt32(3);
    stream.writeInt32(count);
    return folderBytes(stream);
}

} // namespace

TEST_F(ASlotFolderTest, TheBinaryFormIsBoundedByItsBlock)
{
    const CmRef<ASlotFolder> folderHeld(makeSends(2));
    ASlotFolder* folder = folderHeld.get();
    send(*folder, 0)->switchOn(true);
    send(*folder, 1)->setPrePost(1);
    folder->setPreFaderCount(2);
    FMemoryStream written;
    FSimpleArchive out(&written, true);
    ASSERT_TRUE(folder->save(out));
    const std::vector<uint8> good = folderBytes(written);

    const CmRef<ASlotFolder> otherHeld(makeSends(2));
    ASlotFolder* other = otherHeld.get();
    int64 end = 0;
    ASSERT_TRUE(folderLoad(*other, good, &end));
    // The load must stop exactly at the end of its block, or whatever follows in a larger archive
    // would be read from the wrong place.
    EXPECT_EQ(end, static_cast<int64>(good.size()));
    EXPECT_TRUE(send(*other, 0)->isOn());
    EXPECT_TRUE(send(*other, 1)->isPreFader());
    EXPECT_EQ(other->getPreFaderCount(), 2);
    // Loading also refreshes the row's active value, without a call to updateActive.
    EXPECT_EQ(other->getRackValue(ASlotFolder::kActiveTag).getValue(), 1);

    // Copy loads read the same form.
    const CmRef<ASlotFolder> copyHeld(makeSends(2));
    ASlotFolder* copy = copyHeld.get();
    {
        std::vector<uint8> bytes = good;
        FMemoryStream stream(bytes.data(), static_cast<int32>(bytes.size()));
        FSimpleArchive archive(&stream, false);
        EXPECT_TRUE(copy->loadForCopy(archive));
        // The copy-loading state lasts for the duration of the call only.
        EXPECT_FALSE(copy->isCopyLoading());
    }

    std::vector<uint8> badVersion = good;
    badVersion[0] = 0xE9; // 1001 in the writer's order
    badVersion[1] = 0x03;
    badVersion[2] = badVersion[3] = 0;
    // 1001 is 0x03E9, so its bytes are E9 03 00 00 with the low byte first. For the other byte
    // order the two swaps turn them into 00 00 03 E9.
    if (written.getByteOrder() != 0)
        std::swap(badVersion[0], badVersion[3]), std::swap(badVersion[1], badVersion[2]);

    // Sizes and counts come from the data and have to be checked against what is really there: a
    // block of 1000 with 12 bytes behind it, or a count of 0x7FFFFFFF in a block of 12 bytes, must
    // be refused before it is used.
    const struct
    {
        const char* what;
        std::vector<uint8> bytes;
    } failing[] = {
        {"a version above 1000", badVersion},
        {"a block past the stream", folderHeader(1, 1000, 0)},
        {"a count the block cannot hold", folderHeader(1, 12, 0x7FFFFFFF)},
        {"a negative count", folderHeader(1, 12, -1)},
        {"more states than slots", folderHeader(1, 12 + 64, 3)},
        {"cut short", {good.begin(), good.begin() + static_cast<long>(good.size() / 2)}},
    };
    for (const auto& item : failing)
    {
        // Each case gets a row of its own, so one refused load cannot influence the next. What is
        // checked is the refusal, not the state of the row afterwards.
        const CmRef<ASlotFolder> freshHeld(makeSends(2));
        ASlotFolder* fresh = freshHeld.get();
        EXPECT_FALSE(folderLoad(*fresh, item.bytes)) << item.what;
    }
}

TEST_F(ASlotFolderTest, ADropOntoAnOccupiedSlotOfAFullRowShiftsThePlugins)
{
    // Behind: the plug-ins between move one place towards the start.
    {
        const CmRef<ASlotFolder> rowHeld(makeInserts({10, 11, 12, 13}));
        ASlotFolder* row = rowHeld.get();
        auto* first = static_cast<APluginSlot*>(row->slotAt(0));
        // The on value is switched off to mark the plug-in's settings, which have to travel with
        // it.
        first->getOnValue().setValue(0);
        ASSERT_TRUE(row->moveSlot(row, 0, 2, false, false));
        // 10 goes from place 0 to 2, so 11 and 12 each move down by one and 13, outside the range,
        // stays. No slot is empty, so there is nowhere to push the target's plug-in onwards.
        EXPECT_EQ(statesOf(*row), (std::vector<int32>{11, 12, 10, 13}));
        EXPECT_EQ(static_cast<APluginSlot*>(row->slotAt(2))->getOnValue().getValue(), 0);
        // The on value went along with 10; the first slot now shows that of 11, which was never
        // switched off.
        EXPECT_EQ(static_cast<APluginSlot*>(row->slotAt(0))->getOnValue().getValue(), 1);
    }
    // Before: towards the end.
    {
        const CmRef<ASlotFolder> rowHeld(makeInserts({10, 11, 12, 13}));
        ASlotFolder* row = rowHeld.get();
        ASSERT_TRUE(row->moveSlot(row, 3, 1, false, false));
        // 13 goes from place 3 to 1, and 11 and 12 move up by one into the gap it left at the end.
        EXPECT_EQ(statesOf(*row), (std::vector<int32>{10, 13, 11, 12}));
        EXPECT_EQ(static_cast<APluginSlot*>(row->slotAt(1))->getOnValue().getValue(), 1);
    }
    // Onto an empty slot: a plain move.
    {
        const CmRef<ASlotFolder> rowHeld(makeInserts({10, -1, 12}));
        ASlotFolder* row = rowHeld.get();
        ASSERT_TRUE(row->moveSlot(row, 0, 1, false, false));
        // The other plug-ins keep their places, and the source slot is left empty.
        EXPECT_EQ(statesOf(*row), (std::vector<int32>{-1, 10, 12}));
    }
}

TEST_F(ASlotFolderTest, ACopyOntoAnOccupiedSlotWithoutReplaceMoves)
{
    const CmRef<ASlotFolder> rowHeld(makeInserts({10, 11, -1}));
    ASlotFolder* row = rowHeld.get();
    // The fourth argument asks for a copy and the fifth for a replacement. With the target
    // occupied and no replacement asked for, the copy request is treated as a move.
    ASSERT_TRUE(row->moveSlot(row, 0, 1, true, false));
    // Pushed aside, not duplicated: still two plug-ins.
    EXPECT_EQ(statesOf(*row), (std::vector<int32>{-1, 10, 11}));

    // Onto an empty slot a copy does duplicate: a new plug-in of the class
    // takes the source's attributes (which the registry's test plug-in
    // does not keep its state bytes in).
    ASSERT_TRUE(row->moveSlot(row, 1, 0, true, false));
    // The -2 stands for a plug-in that is there but has no state bytes, which tells the new
    // duplicate apart from an empty slot at -1.
    EXPECT_EQ(statesOf(*row), (std::vector<int32>{-2, 10, 11}));
    EXPECT_EQ(static_cast<APluginSlot*>(row->slotAt(0))->getPluginDevice()->getClassId(),
              QebPluginRegistry::kTestPluginClass);

    // A replacing drop throws the target's plug-in away first.
    ASSERT_TRUE(row->moveSlot(row, 2, 1, false, true));
    // 11 takes the place of 10, which is gone rather than pushed aside, and the source slot is
    // left empty because this was no copy.
    EXPECT_EQ(statesOf(*row), (std::vector<int32>{-2, 11, -1}));
}

TEST_F(ASlotFolderTest, ACrossMoveNeedsAnEmptySlotInTheTargetRow)
{
    const CmRef<ASlotFolder> fromHeld(makeInserts({20, -1}));
    ASlotFolder* from = fromHeld.get();
    const CmRef<ASlotFolder> fullHeld(makeInserts({10, 11}));
    ASlotFolder* full = fullHeld.get();
    // The plug-in at the target cannot be pushed anywhere in a full row. The move must be refused
    // before anything is taken out, so both rows stay as they were.
    EXPECT_FALSE(full->moveSlot(from, 0, 0, false, false));
    EXPECT_EQ(statesOf(*from), (std::vector<int32>{20, -1}));
    EXPECT_EQ(statesOf(*full), (std::vector<int32>{10, 11}));

    const CmRef<ASlotFolder> roomyHeld(makeInserts({10, -1}));
    ASlotFolder* roomy = roomyHeld.get();
    ASSERT_TRUE(roomy->moveSlot(from, 0, 0, false, false));
    // One empty slot is enough: 10 is pushed into it, and 20 takes the first place.
    EXPECT_EQ(statesOf(*roomy), (std::vector<int32>{20, 10}));
    EXPECT_EQ(statesOf(*from), (std::vector<int32>{-1, -1}));
}

TEST_F(ASlotFolderTest, AnswersWhatItsInsertsHold)
{
    const CmRef<ASlotFolder> rowHeld(makeInserts({-1, -1}));
    ASlotFolder* row = rowHeld.get();
    std::string classId;
    EXPECT_TRUE(row->isEmpty());
    // An empty slot has no class to report; the return value says so, and the string is to be used
    // only after true.
    EXPECT_FALSE(row->getPluginClassId(0, classId));
    // Index 5 lies outside a row of two, which gives null and loads nothing.
    EXPECT_EQ(row->loadPlugin(QebPluginRegistry::kTestPluginClass, 5, true, false), nullptr);

    CmObject* loaded = row->loadPlugin(QebPluginRegistry::kTestPluginClass, 1, true, false);
    ASSERT_NE(loaded, nullptr);
    // The returned object is the device the slot now holds, not a separate copy of it.
    EXPECT_EQ(static_cast<APluginSlot*>(row->slotAt(1))->getDevice(), loaded);
    EXPECT_FALSE(row->isEmpty());
    ASSERT_TRUE(row->getPluginClassId(1, classId));
    EXPECT_EQ(classId, QebPluginRegistry::kTestPluginClass);
    EXPECT_FALSE(row->getPluginClassId(0, classId));

    auto* plugin = static_cast<APluginSlot*>(row->slotAt(1))->getPluginDevice();
    plugin->setPluginName(u"Echo");
    EXPECT_EQ(row->countPluginsNamed(u"Echo"), 1);
    // Names are compared with regard to case.
    EXPECT_EQ(row->countPluginsNamed(u"echo"), 0);
    plugin->getEditValue().setValue(1);
    row->closeEditors();
    // Closing works through the plug-in's edit value, which goes back to 0.
    EXPECT_EQ(plugin->getEditValue().getValue(), 0);

    // A send row holds no plug-ins.
    const CmRef<ASlotFolder> sendsHeld(makeSends(1));
    // Empty refers to plug-ins: the row has a send with a target bus and still counts as empty.
    EXPECT_TRUE(sendsHeld->isEmpty());
    EXPECT_EQ(sendsHeld->loadPlugin(QebPluginRegistry::kTestPluginClass, 0, true, false), nullptr);
}

TEST_F(ASlotFolderTest, AFreezeLocksItsRangeAndGreysTheRowsControls)
{
    const CmRef<ASlotFolder> rowHeld(makeInserts({10, 11, 12}));
    ASlotFolder* row = rowHeld.get();
    auto slot = [row](int32 i) { return static_cast<APluginSlot*>(row->slotAt(i)); };
    // Both ends of the range are included: 0 to 1 locks the first two slots and leaves the third
    // free.
    row->freezeSlots(true, false, 0, 1, false);
    EXPECT_TRUE(slot(0)->isFreezeLocked());
    EXPECT_TRUE(slot(1)->isFreezeLocked());
    EXPECT_FALSE(slot(2)->isFreezeLocked());
    for (int32 tag : {ASlotFolder::kResetTag, ASlotFolder::kResetWarnTag, ASlotFolder::kEditTag})
        EXPECT_FALSE(row->getRackValue(tag).isEnabled()) << tag;
    // Bypass stays usable during a freeze, unlike reset, edit and the preset choice.
    EXPECT_TRUE(row->getBypassValue().isEnabled());
    EXPECT_FALSE(row->getPresetValue()->isEnabled());

    // Unfreezing names the same range as the freeze, and the row's controls become usable again
    // along with the slots.
    row->freezeSlots(false, false, 0, 1, false);
    EXPECT_FALSE(slot(0)->isFreezeLocked());
    EXPECT_FALSE(slot(1)->isFreezeLocked());
    for (int32 tag : {ASlotFolder::kResetTag, ASlotFolder::kResetWarnTag, ASlotFolder::kEditTag})
        EXPECT_TRUE(row->getRackValue(tag).isEnabled()) << tag;
    EXPECT_TRUE(row->getPresetValue()->isEnabled());
}
