// The older form's plug-in record: the header's bounds, and bringing a
// plug-in back into a slot, as a placeholder that keeps its state when it
// is not installed, with the identifier and bypass rules of the sections.
#include "audio/buses/qebopbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebpluginrecord.h"
#include "audio/patchers/qeboppatcher.h"
#include "audio/plugins/qebpluginregistry.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "tessel/tests/audio/support/qebtestchannelunits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// toMultiByte() converts in place, so it works on a copy of the const argument. A string without
// 8-bit text gives "", which lets the tests compare names without a null check.
std::string plugRecText(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// Writes records in the older form, big-endian as the project archives are.
class PlugRecWriter
{
public:
    // The order is set before the first field is written and stays with the stream, so reading the
    // same stream back uses it too.
    PlugRecWriter() { stream.setByteOrder(1); }

    // A whole record; `declaredSize` below 0 writes the state's own size.
    PlugRecWriter& record(int32 slotIndex, const char* identifier, int16 on, const std::vector<uint8>& state,
                          int32 declaredSize = -1)
    {
        stream.writeInt32(slotIndex);
        cstring(identifier);
        // 11 and 22 are neither 0 nor 1, so a reader that took one of the first two int16 for the
        // "on" state would be noticed.
        stream.writeInt16(11);
        stream.writeInt16(22);
        stream.writeInt16(on);
        // For the identifier "QebTestPlugin" the header takes 4 + 4 + 14 + 6 + 4 = 32 bytes, and
        // the state follows. The declared size can differ from the bytes written, which is how a
        // cut-off state is built.
        stream.writeInt32(declaredSize < 0 ? static_cast<int32>(state.size()) : declaredSize);
        stream.writeRaw(state.data(), static_cast<int64>(state.size()));
        return *this;
    }
    // The byte count includes the terminating zero: "A" is written as the count 2, followed by the
    // letter and a zero byte. A count of 0 is therefore not something this function can write.
    PlugRecWriter& cstring(const char* text)
    {
        const int32 count = static_cast<int32>(std::strlen(text)) + 1;
        stream.writeInt32(count);
        stream.writeRaw(text, count);
        return *this;
    }
    // Appends bare fields, either to follow a record and show where the reader stopped, or to
    // build a malformed header by hand.
    PlugRecWriter& int32s(std::initializer_list<int32> values)
    {
        for (int32 value : values)
            stream.writeInt32(value);
        return *this;
    }
    PlugRecWriter& int16s(std::initializer_list<int16> values)
    {
        for (int16 value : values)
            stream.writeInt16(value);
        return *this;
    }
    // Ready to be read from the start.
    FMemoryStream& reading()
    {
        // Writing leaves the position at the end, where a read would find nothing. The returned
        // reference is to the writer's own stream, so the writer has to outlive its use.
        stream.seek(0, 0);
        return stream;
    }

    // Public, so that tests can write single fields that record() would not produce and can look
    // at the raw bytes.
    FMemoryStream stream;
};

// Leaves the plug-in registry as found.
class QebPluginRecordTest : public ::testing::Test
{
protected:
    // Restoring a missing plug-in registers a class for it, and several tests register classes or
    // legacy identifiers. The registry is shared by the program, so without this a later test
    // could find them installed.
    void TearDown() override { registry.restoreState(saved); }

    // Reads the header, then restores into `slot`.
    QebRestoreOutcome restore(FMemoryStream& stream, ASlot* slot, QebPluginSection section,
                              QebPluginRecord& record)
    {
        // This is an EXPECT because the ASSERT macros return without a value and cannot be used in
        // a function with a result. The header read leaves the stream at the state, where
        // restorePluginRecord() goes on.
        EXPECT_TRUE(readPluginRecordHeader(stream, record));
        return restorePluginRecord(stream, record, slot, section, displayName);
    }

    QebPluginRegistry& registry = QebPluginRegistry::instance();
    // Initialised with the fixture, which gtest constructs anew for each test, so the state is
    // saved before the test body registers anything.
    QebPluginRegistry::State saved = QebPluginRegistry::instance().saveState();
    Veltraxon::String displayName;
};

} // namespace

TEST_F(QebPluginRecordTest, TheHeaderReadsItsFieldsAndStopsBeforeTheState)
{
    PlugRecWriter writer;
    writer.record(32, "QebTestPlugin", 1, {1, 2, 3});
    QebPluginRecord record;
    FMemoryStream& stream = writer.reading();
    ASSERT_TRUE(readPluginRecordHeader(stream, record));
    EXPECT_EQ(record.slotIndex, 32);
    EXPECT_EQ(record.identifier, "QebTestPlugin");
    // The third int16 is the "on" state.
    EXPECT_EQ(record.on, 1);
    EXPECT_EQ(record.stateSize, 3);
    // The record is 35 bytes long, 32 of header and 3 of state, so the position has to be 32: the
    // state bytes are left for the restoring step.
    EXPECT_EQ(stream.tell(), stream.getSize() - 3);
}

TEST_F(QebPluginRecordTest, TheHeaderRefusesEveryValueOutOfBounds)
{
    struct Case
    {
        const char* what;
        // The first number is the slot index. The second exists only in the cases with a null
        // identifier and stands where the cstring's byte count would be, with no text after it.
        std::vector<int32> before; // slot index (and a cstring count when given alone)
        const char* identifier;    // null: no cstring written
        int32 stateSize;
        bool accepted;
    };
    // Limits are tried from both sides: slot 32 passes and 33 does not, kMaxStateSize passes and
    // one more does not. Apart from the value under test the fields are acceptable, so a refusal
    // points to that value.
    const Case cases[] = {
        {"slot 0", {0}, "A", 0, true},
        {"slot 32", {32}, "A", 0, true},
        {"slot 33", {33}, "A", 0, false},
        {"negative slot", {-1}, "A", 0, false},
        {"largest state", {0}, "A", QebPluginRecord::kMaxStateSize, true},
        {"state one too large", {0}, "A", QebPluginRecord::kMaxStateSize + 1, false},
        {"negative state", {0}, "A", -1, false},
        {"stored text Error", {0}, "Error", 0, false},
        {"byte count 0", {0, 0}, nullptr, 0, false},
        {"negative byte count", {0, -5}, nullptr, 0, false},
    };
    for (const Case& c : cases)
    {
        PlugRecWriter writer;
        writer.stream.writeInt32(c.before[0]);
        if (c.identifier)
            writer.cstring(c.identifier);
        else
            writer.stream.writeInt32(c.before[1]);
        // No state bytes are written after the size. The accepted "largest state" case thus shows
        // that the header is judged without comparing the size with what the stream still holds.
        writer.int16s({0, 0, 1}).int32s({c.stateSize});
        QebPluginRecord record;
        EXPECT_EQ(readPluginRecordHeader(writer.reading(), record), c.accepted) << c.what;
    }
}

TEST_F(QebPluginRecordTest, AHeaderCutAnywhereIsRefused)
{
    PlugRecWriter whole;
    // The state is empty, so the record is all header, 32 bytes long. The loop then cuts it at 0
    // to 31, including inside a field and inside the identifier.
    whole.record(3, "QebTestPlugin", 1, {});
    const std::vector<uint8> bytes(static_cast<const uint8*>(whole.stream.getData()),
                                   static_cast<const uint8*>(whole.stream.getData()) +
                                       whole.stream.getSize());
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        std::vector<uint8> shorter(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        // The stream is given the vector's memory, and the vector is declared before it, so the
        // bytes outlive the stream.
        FMemoryStream stream(shorter.data(), static_cast<int32>(shorter.size()));
        // The same order as the writer's, so that fields have their written values and the refusal
        // comes from the cut, not from a misread count.
        stream.setByteOrder(1);
        QebPluginRecord record;
        EXPECT_FALSE(readPluginRecordHeader(stream, record)) << cut;
    }
    // A byte count far beyond the stream reads no further than the stream.
    PlugRecWriter huge;
    // The count claims 2147483647 bytes while only 4 are left.
    huge.int32s({0, 0x7FFFFFFF}).int32s({0x41414141});
    QebPluginRecord record;
    EXPECT_FALSE(readPluginRecordHeader(huge.reading(), record));
}

TEST_F(QebPluginRecordTest, AnInstalledPluginComesBackWithItsStateAndOnState)
{
    const CmRef<APluginSlot> slot(new APluginSlot);
    // Set to 0 first, so that the 1 found after the restore must come from the record's "on"
    // state.
    slot->getOnValue().setValue(0);
    PlugRecWriter writer;
    // The trailing integer is a marker: if the restore consumed one state byte too many or too
    // few, the value read afterwards would not be 0x12345678.
    writer.record(0, QebPluginRegistry::kTestPluginClass, 1, {5, 6}).int32s({0x12345678});
    QebPluginRecord record;
    FMemoryStream& stream = writer.reading();
    EXPECT_EQ(restore(stream, slot.get(), QebPluginSection::kMasterInsert, record),
              QebRestoreOutcome::kRestored);
    ASSERT_NE(slot->getPluginDevice(), nullptr);
    EXPECT_EQ(slot->getPluginDevice()->getState(), (std::vector<uint8>{5, 6}));
    EXPECT_EQ(slot->getOnValue().getValue(), 1);
    EXPECT_EQ(plugRecText(displayName), QebPluginRegistry::kTestPluginClass);
    // The stream stands after the state: the next field follows.
    int32 next = 0;
    ASSERT_TRUE(stream.readInt32(next));
    EXPECT_EQ(next, 0x12345678);

    // An "off" record leaves the on value as it was.
    const CmRef<APluginSlot> other(new APluginSlot);
    PlugRecWriter off;
    off.record(0, QebPluginRegistry::kTestPluginClass, 0, {});
    EXPECT_EQ(restore(off.reading(), other.get(), QebPluginSection::kMasterInsert, record),
              QebRestoreOutcome::kRestored);
    // 1 is what a new slot holds, as nothing here set it. A record with "on" 0 therefore does not
    // switch the slot off; only a record with "on" 1 writes the value.
    EXPECT_EQ(other->getOnValue().getValue(), 1);
}

TEST_F(QebPluginRecordTest, AMissingPluginBecomesAPlaceholderThatKeepsItsState)
{
    struct Case
    {
        QebPluginSection section;
        const char* identifier;
        const char* category;
    };
    // The section chooses the category of the registered placeholder: inserts and effect returns
    // are filed under "Missing|Fx", instruments under "Missing|Instrument".
    const Case cases[] = {
        {QebPluginSection::kMasterInsert, "GoneVerb", "Missing|Fx"},
        {QebPluginSection::kEffectReturn, "GoneEcho", "Missing|Fx"},
        {QebPluginSection::kInstrument, "GoneSynth", "Missing|Instrument"},
    };
    // Bytes no installed plug-in could read.
    const std::vector<uint8> state = {QebPluginRegistry::kUnreadableStateByte, 0, 1, 2};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.identifier);
        const CmRef<APluginSlot> slot(c.section == QebPluginSection::kInstrument ? new ASynthSlot
                                                                                 : new APluginSlot);
        PlugRecWriter writer;
        writer.record(1, c.identifier, 1, state).int32s({77});
        QebPluginRecord record;
        FMemoryStream& stream = writer.reading();
        EXPECT_EQ(restore(stream, slot.get(), c.section, record), QebRestoreOutcome::kPlaceholder);
        ASSERT_NE(slot->getPluginDevice(), nullptr);
        // The first byte is one the test plug-in refuses, yet the state comes back whole: a
        // placeholder stores the bytes without interpreting them.
        EXPECT_EQ(slot->getPluginDevice()->getState(), state);
        const QebPluginRegistry::Entry* entry = registry.find(c.identifier);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->category, c.category);
        EXPECT_EQ(entry->subCategory, "Qeb 2.x");
        int32 next = 0;
        ASSERT_TRUE(stream.readInt32(next));
        EXPECT_EQ(next, 77);

        // The next project with the same plug-in finds the placeholder class
        // and still reports it as one.
        const CmRef<APluginSlot> again(c.section == QebPluginSection::kInstrument ? new ASynthSlot
                                                                                  : new APluginSlot);
        PlugRecWriter second;
        // The class is now found in the registry, so being registered is not enough to count as
        // installed. The outcome has to stay kPlaceholder, or the user would not hear that the
        // plug-in is missing.
        second.record(1, c.identifier, 1, {3});
        EXPECT_EQ(restore(second.reading(), again.get(), c.section, record), QebRestoreOutcome::kPlaceholder);
    }
}

TEST_F(QebPluginRecordTest, TheSecondCharacter2BecomesA1ForEffectReturnsAndInsertsOnly)
{
    // Only "Q1Verb" is registered. A stored "Q2Verb" can be restored only if its second character
    // is changed before the lookup.
    ASSERT_TRUE(registry.registerClass("Q1Verb", "Q1 Verb", false));
    struct Case
    {
        QebPluginSection section;
        const char* stored;
        const char* classMade;
        QebRestoreOutcome outcome;
    };
    // For an insert, "Q2Verb" becomes "Q1Verb", which is registered, so the outcome is kRestored.
    // "2QVerb" has its 2 in first place and stays as it is, and "Q" has no second character to
    // look at; both end as placeholders.
    const Case cases[] = {
        {QebPluginSection::kEffectReturn, "Q2Verb", "Q1Verb", QebRestoreOutcome::kRestored},
        {QebPluginSection::kMasterInsert, "Q2Verb", "Q1Verb", QebRestoreOutcome::kRestored},
        // Instruments keep their identifier as stored.
        {QebPluginSection::kInstrument, "Q2Verb", "Q2Verb", QebRestoreOutcome::kPlaceholder},
        // Only the second character, and only a "2".
        {QebPluginSection::kMasterInsert, "2QVerb", "2QVerb", QebRestoreOutcome::kPlaceholder},
        {QebPluginSection::kMasterInsert, "Q3Verb", "Q3Verb", QebRestoreOutcome::kPlaceholder},
        {QebPluginSection::kMasterInsert, "Q", "Q", QebRestoreOutcome::kPlaceholder},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        // One slot type serves for the three sections, so the differences between the cases come
        // from the section argument and the identifier alone.
        const CmRef<APluginSlot> slot(new ASynthSlot);
        PlugRecWriter writer;
        writer.record(0, c.stored, 1, {});
        QebPluginRecord record;
        EXPECT_EQ(restore(writer.reading(), slot.get(), c.section, record), c.outcome);
        ASSERT_NE(slot->getPluginDevice(), nullptr);
        EXPECT_EQ(slot->getPluginDevice()->getClassId(), c.classMade);
        // The record itself keeps what was stored.
        EXPECT_EQ(record.identifier, c.stored);
    }
}

TEST_F(QebPluginRecordTest, ALegacyIdentifierGivesTheClassAndTheDisplayName)
{
    registry.registerLegacyIdentifier("Old Verb", QebPluginRegistry::kTestPluginClass, "Classic Verb");
    // "LostClass" is not registered, so this identifier is translated successfully and the plug-in
    // is still missing.
    registry.registerLegacyIdentifier("Old Lost", "LostClass", "Lost Thing");
    const CmRef<APluginSlot> slot(new APluginSlot);
    PlugRecWriter writer;
    // Two records lie back to back in one stream. The second restore reads its header where the
    // first one stopped, so it depends on the first having consumed its whole record.
    writer.record(0, "Old Verb", 1, {}).record(1, "Old Lost", 1, {});
    FMemoryStream& stream = writer.reading();
    QebPluginRecord record;
    EXPECT_EQ(restore(stream, slot.get(), QebPluginSection::kMasterInsert, record),
              QebRestoreOutcome::kRestored);
    EXPECT_EQ(slot->getPluginDevice()->getClassId(), QebPluginRegistry::kTestPluginClass);
    EXPECT_EQ(plugRecText(displayName), "Classic Verb");

    // The placeholder is registered under the class identifier, named for the user.
    EXPECT_EQ(restore(stream, slot.get(), QebPluginSection::kMasterInsert, record),
              QebRestoreOutcome::kPlaceholder);
    EXPECT_EQ(plugRecText(displayName), "Lost Thing");
    ASSERT_NE(registry.find("LostClass"), nullptr);
    EXPECT_EQ(registry.find("LostClass")->name, "Lost Thing");
    // The stored identifier must not become a class of its own, or the same missing plug-in would
    // be registered under two identifiers.
    EXPECT_EQ(registry.find("Old Lost"), nullptr);
}

TEST_F(QebPluginRecordTest, AStateThePluginCannotReadFailsButLeavesThePluginAndTheStreamAtTheState)
{
    const CmRef<APluginSlot> slot(new APluginSlot);
    slot->getOnValue().setValue(0);
    const std::vector<uint8> unreadable = {QebPluginRegistry::kUnreadableStateByte, 1, 2};
    PlugRecWriter writer;
    writer.record(0, QebPluginRegistry::kTestPluginClass, 1, unreadable);
    FMemoryStream& stream = writer.reading();
    QebPluginRecord record;
    EXPECT_EQ(restore(stream, slot.get(), QebPluginSection::kMasterInsert, record),
              QebRestoreOutcome::kFailed);
    EXPECT_TRUE(slot->hasPlugin());
    EXPECT_TRUE(slot->getPluginDevice()->getState().empty());
    // The "on" state is applied even though the outcome is kFailed. That outcome does not mean an
    // empty slot: here the plug-in is in place, only without its state.
    EXPECT_EQ(slot->getOnValue().getValue(), 1);
    // The caller skips the state bytes.
    EXPECT_EQ(stream.tell(), stream.getSize() - 3);
    // After the failure the position is 32 of 35 bytes. skipPluginState() moves on by the record's
    // stateSize, 3, to the end, where a following record would begin.
    EXPECT_TRUE(skipPluginState(stream, record));
    EXPECT_EQ(stream.tell(), stream.getSize());
}

TEST_F(QebPluginRecordTest, AStateLongerThanTheStreamIsNotRead)
{
    const CmRef<APluginSlot> slot(new APluginSlot);
    PlugRecWriter writer;
    // Declares 1000 bytes, holds 4.
    writer.record(0, QebPluginRegistry::kTestPluginClass, 1, {1, 2, 3, 4}, 1000);
    FMemoryStream& stream = writer.reading();
    QebPluginRecord record;
    // The stream has 36 bytes and the state would begin at 32, so 1000 bytes cannot be there. None
    // of the 4 present is handed to the plug-in, and the position stays at 32.
    EXPECT_EQ(restore(stream, slot.get(), QebPluginSection::kMasterInsert, record),
              QebRestoreOutcome::kFailed);
    ASSERT_NE(slot->getPluginDevice(), nullptr);
    EXPECT_TRUE(slot->getPluginDevice()->getState().empty());
    EXPECT_EQ(stream.tell(), stream.getSize() - 4);
    // Skipping cannot step past the end either.
    EXPECT_FALSE(skipPluginState(stream, record));
}

TEST_F(QebPluginRecordTest, ASlotThatTakesNoPluginsGetsNothingAndRegistersNothing)
{
    const CmRef<ASendSlot> send(new ASendSlot);
    PlugRecWriter writer;
    writer.record(0, "NeverSeen", 1, {1});
    FMemoryStream& stream = writer.reading();
    QebPluginRecord record;
    EXPECT_EQ(restore(stream, send.get(), QebPluginSection::kMasterInsert, record),
              QebRestoreOutcome::kFailed);
    // A null slot is refused like one that takes no plug-ins. The record from the first call is
    // used again without reading a header, which works because that call left the stream at the
    // state.
    EXPECT_EQ(restorePluginRecord(stream, record, nullptr, QebPluginSection::kInstrument, displayName),
              QebRestoreOutcome::kFailed);
    // The slot is judged before a placeholder is registered, so a plug-in that cannot be placed
    // leaves no entry behind.
    EXPECT_EQ(registry.find("NeverSeen"), nullptr);
    EXPECT_EQ(stream.tell(), stream.getSize() - 1);
}

// The second speaker's bypass is toggled for an effect return's plug-in,
// also when the state could not be read. A one-input plug-in on a stereo
// channel has its second speaker taken around it by default (as a master
// insert keeps it); the toggle takes that dry path out, so the return
// carries only the plug-in's output. A speaker that passes through the
// plug-in cannot be toggled.
TEST_F(QebPluginRecordTest, AnEffectReturnsSecondSpeakerIsBypassed)
{
    // Declared before the units, which take it as an argument, so it is destroyed after them. The
    // channels made in the loop are gone before either.
    QebProcessRoot root;
    QebTestChannelUnits units(root);
    ASSERT_TRUE(registry.registerClass("MonoInVerb", "Mono In Verb", false, nullptr, 1));
    struct Case
    {
        const char* what;
        const char* classId;
        QebPluginSection section;
        std::vector<uint8> state;
        // The expected state of the second speaker, the one at index 1. True means that it is
        // taken around the plug-in.
        bool bypassed;
    };
    // With the one-input plug-in the second speaker starts out bypassed: the effect return toggles
    // it to false, while the insert and instrument sections leave it true. The stereo plug-in
    // takes both speakers, so there is nothing to toggle and false stays.
    const Case cases[] = {
        {"effect return", "MonoInVerb", QebPluginSection::kEffectReturn, {1}, false},
        {"effect return, unreadable state",
         "MonoInVerb",
         QebPluginSection::kEffectReturn,
         {QebPluginRegistry::kUnreadableStateByte},
         false},
        {"master insert", "MonoInVerb", QebPluginSection::kMasterInsert, {1}, true},
        {"instrument section", "MonoInVerb", QebPluginSection::kInstrument, {1}, true},
        {"effect return, stereo plug-in",
         QebPluginRegistry::kTestPluginClass,
         QebPluginSection::kEffectReturn,
         {1},
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CmRef<QEBFxChannel> channel(new QEBFxChannel(u"FX 1", nullptr));
        ASSERT_NE(channel->getUnit(), nullptr);
        // A stereo return bus feeds the channel, as the mixer gives it one.
        const CmRef<QebOpBus> bus(new QebOpBus(u"FX 1", QebOpBus::kEffectReturn));
        ASpeakerArrangement in(ASpeakerArrangement::kStereo);
        ASpeakerArrangement out(ASpeakerArrangement::kStereo);
        bus->setArrangement(in, out);
        channel->attachInputBus(bus.get());
        // The bus is given to the channel and, separately, to its unit as the source. Both are in
        // place before the plug-in is restored, so the slot sees a stereo input.
        static_cast<QebProcessChannel*>(channel->getUnit())->setSource(bus.get());
        auto* slot = static_cast<APluginSlot*>(channel->getInserts()->slotAt(0));
        PlugRecWriter writer;
        writer.record(0, c.classId, 1, c.state);
        QebPluginRecord record;
        // The outcome is not checked, because the case with the unreadable state ends differently
        // from the others. What the checks below need is a plug-in in the slot.
        restore(writer.reading(), slot, c.section, record);
        ASSERT_TRUE(slot->hasPlugin());
        QebOpPatcher* patcher = slot->getPatcher();
        ASpeakerArrangement* input = patcher->getInputArrangement(0);
        ASSERT_NE(input, nullptr);
        // Checked before getSpeaker(1) is dereferenced: with fewer than two speakers there would
        // be no second one to ask about.
        ASSERT_EQ(input->getSpeakerCount(), 2);
        EXPECT_EQ(patcher->isBypassed(*input->getSpeaker(1)), c.bypassed);
        EXPECT_FALSE(patcher->isBypassed(*input->getSpeaker(0)));
    }
    // Carries out resumes still queued at the root before the units and the root are destroyed at
    // the end of the test.
    root.flushPendingResumes();
}
