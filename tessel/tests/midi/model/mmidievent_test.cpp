/*
 * Checks the MIDI event kinds: their defaults and value rules, how note edits keep or drop the
 * original place, what the stored forms contain, and how events turn into engine events and back.
 * Events are made with new and released by hand, except those added to a Part, which go with its
 * node. The throughBinary and throughXml helpers send an object through a whole archive, whereas
 * OlderArchive reads bare bytes and supplies the class versions itself. The chase filter and the
 * edit command maker are shared by the whole program, so the tests that change them put the former
 * value back.
 */
#include "midi/model/mmidievent.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "midi/model/mscaleevent.h"
#include "midi/psysexevent.h"
#include "midi/setup/pmidisetup.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/project/pprojectedit.h"
#include "storage/xml/fxmlarchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// A part's content: events inserted in time order.
struct Part
{
    Part() : node(new MListNode(u"Part")) {}
    ~Part() { node->releaseRef(); }
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    // The node takes over the event's first reference. The pointer returned is for looking at the
    // event while the Part lives, and the test must not release it.
    template <class Kind>
    Kind* add(Kind* event, double start)
    {
        // The start is set first, so that the event already has its place in time when the node
        // receives it.
        event->setStart(start);
        MAccessor* accessor = node->createAccessor(MAccessor::kUnlocked);
        EXPECT_TRUE(accessor->insert(event));
        accessor->releaseRef();
        return event;
    }

    MListNode* node;
};

// Writes the object with its class record and reads it back as a new object, whose reference
// belongs to the caller. The class name given to the reader is the common base, so one helper
// serves all the kinds.
CmObject* throughBinary(CmObject* object)
{
    FMemoryStream stream;
    {
        // The writer ends with this block, before the stream is rewound and read.
        FNewArchive writer(&stream, true);
        EXPECT_TRUE(writer.writeObject(object, true));
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* read = reader.readObject("MMidiEvent", true);
    EXPECT_EQ(reader.getError(), 0);
    return read;
}

// The same round trip through XML. Gives null when the text can't be read or holds no fitting
// object, so callers test the result before they use it.
CmObject* throughXml(CmObject* object)
{
    FMemoryStream stream;
    {
        FXmlArchive writer(&stream, true);
        EXPECT_TRUE(writer.addRoot("Event", object));
        EXPECT_TRUE(writer.write("MidiTest"));
    }
    stream.rewind();
    FXmlArchive reader(&stream, false);
    if (!reader.read("MidiTest")) return nullptr;
    // The caller's, beyond the reader.
    CmObject* read = reader.getRootObjects().getXmlObject("Event", "MMidiEvent");
    // The reader's root list goes away with the reader at the end of this function; without a
    // reference of its own the object could go with it.
    if (read) read->retain();
    return read;
}

// Lists the keys in stored order, so a comparison with the result checks the order of the keys as
// well as their presence.
std::vector<std::string> keysOf(FAttributes& list)
{
    std::vector<std::string> keys;
    for (int32 i = 0; i < list.countEntries(); ++i)
        keys.emplace_back(list.entryAt(i)->getKey().text8());
    return keys;
}

// Reads with the class versions a file of an older program recorded.
class OlderArchive : public FNewArchive
{
public:
    OlderArchive(FStream* stream, int32 eventVersion, int32 noteVersion)
        : FNewArchive(stream, false), eventVersion(eventVersion), noteVersion(noteVersion)
    {
    }
    // Bare bytes written by writeBinary carry no class record to take a version from, so the two
    // versions under test are answered here and other names go to the base class.
    int32 getClassVersion(const char* name) override
    {
        if (std::strcmp(name, "MMidiEvent") == 0) return eventVersion;
        if (std::strcmp(name, "MMidiNote") == 0) return noteVersion;
        return FNewArchive::getClassVersion(name);
    }

private:
    int32 eventVersion;
    int32 noteVersion;
};

// The plug-in setters take their context and edit as FUnknown; the implicit conversion on return
// finds that base of the object.
Veltraxon::FUnknown* unknownOf(CmObject* object)
{
    return object;
}

} // namespace

// Makes one event of each kind through the class registry and compares it with a row of the table.
// The kinds with a length, which are not point events, start with 64 in data3, the default
// note-off velocity; the point events start with 0. A sysex event has 240 (0xF0) in place of a
// channel.
TEST(MMidiEvent, EveryKindStartsFromItsDefaults)
{
    const struct
    {
        const char* name;
        int32 status;
        uint16 version;
        int32 channel;
        int32 data3;
        bool point;
        const char16* typeName;
    } kinds[] = {
        {"MMidiNote", 0x90, 1, 0, 64, false, u"Note"},
        {"MMidiPolyPressure", 0xA0, 0, 0, 0, true, u"Poly Pressure"},
        {"MMidiController", 0xB0, 0, 0, 0, true, u"Controller"},
        {"MMidiProgramChange", 0xC0, 0, 0, 0, true, u"Program Change"},
        {"MMidiAfterTouch", 0xD0, 0, 0, 0, true, u"Aftertouch"},
        {"MMidiPitchBend", 0xE0, 0, 0, 0, true, u"Pitchbend"},
        {"MMidiSysex", 0xF0, 0, 240, 0, true, u"SysEx"},
        {"MChordEvent", 0x70, 0, 0, 64, false, u"Chord Symbol"},
        {"MScaleEvent", 0x16, 0, 0, 64, false, u""},
    };
    EXPECT_EQ(FClassRegistry::instance()->find("MMidiEvent")->getVersion(), 2);
    // The base class is registered for its name and version but can't be instantiated, so asking
    // for one gives null.
    EXPECT_EQ(FClassRegistry::instance()->createInstance("MMidiEvent"), nullptr);
    for (const auto& kind : kinds)
    {
        FClass* record = FClassRegistry::instance()->find(kind.name);
        // Stops the test here, because the record is dereferenced in the next steps.
        ASSERT_NE(record, nullptr) << kind.name;
        EXPECT_EQ(record->getVersion(), kind.version) << kind.name;
        auto* event = static_cast<MMidiEvent*>(record->createInstance());
        ASSERT_TRUE(event->isA("MMidiEvent")) << kind.name;
        // A start of -1 marks an event that has not been placed yet.
        EXPECT_EQ(event->getStart(), -1.0) << kind.name;
        EXPECT_EQ(event->getStatus(), kind.status) << kind.name;
        EXPECT_EQ(event->getChannel(), kind.channel) << kind.name;
        EXPECT_EQ(event->getData1(), 0) << kind.name;
        EXPECT_EQ(event->getData2(), 0) << kind.name;
        EXPECT_EQ(event->getData3(), kind.data3) << kind.name;
        EXPECT_EQ(event->getFlags(), MMidiEvent::kMidiEventFlag) << kind.name;
        EXPECT_EQ(event->isPointEvent(), kind.point) << kind.name;
        EXPECT_TRUE(event->isMidiEvent()) << kind.name;
        EXPECT_TRUE(event->isKindOf("MIDI")) << kind.name;
        EXPECT_EQ(std::u16string(event->getTypeName()), kind.typeName) << kind.name;
        event->releaseRef();
    }
}

// Data1 and Data2 are zero in a fresh controller and are left out of the list. The start stays
// because it is -1, and the flags because kMidiEventFlag, 512, is set.
TEST(MMidiEvent, ARegistryControllerStoresOnlyStartAndFlags)
{
    CmObject* made = FClassRegistry::instance()->createInstance("MMidiController");
    FAttributes list;
    ASSERT_TRUE(made->storeAttributes(list));
    EXPECT_EQ(keysOf(list), (std::vector<std::string>{"Start", "Flags"}));
    EXPECT_EQ(list.getFloatValue("Start"), -1.0);
    EXPECT_EQ(list.getInt64Value("Flags"), 512);
    made->releaseRef();
}

TEST(MMidiEvent, ChannelsAboveFifteenAndSysexChannelsAreRefused)
{
    auto* note = new MMidiNote(60, 100);
    note->setChannel(5);
    // The values also catch a check made after narrowing to a byte: 1 << 20 would become 0 and
    // pass as a channel, and -1 would become 255. Each refused call leaves channel 5 in place.
    for (int32 bad : {16, -1, 255, 1 << 20})
    {
        note->setChannel(bad);
        EXPECT_EQ(note->getChannel(), 5) << bad;
    }
    auto* sysex = new MMidiSysex;
    sysex->setChannel(3);
    // Even a channel within range is ignored here, since the field keeps the 240 of the sysex
    // status.
    EXPECT_EQ(sysex->getChannel(), 240);
    note->releaseRef();
    sysex->releaseRef();
}

// One value is spread over different data bytes by kind: a pitch bend joins data1 and data2 to 14
// bits, a controller and a note use data2, a program change and an aftertouch use data1.
TEST(MMidiEvent, ValueViewOfTheKinds)
{
    auto* bend = new MMidiPitchBend;
    // 8192 is 64 * 128 + 0, so the high byte gets 64 and the low byte 0. The largest value, 16383,
    // is 127 * 128 + 127.
    bend->setValue(8192);
    EXPECT_EQ(bend->getData1(), 0);
    EXPECT_EQ(bend->getData2(), 64);
    EXPECT_FLOAT_EQ(bend->getNormalizedValue(), 8192.0f / 16383.0f);
    EXPECT_EQ(bend->getCenterValue(), 8192);
    EXPECT_EQ(bend->getSignedValue(), 0);
    // The signed value counts from the centre: -8192 + 8192 gives 0, the lowest bend.
    bend->setSignedValue(-8192);
    EXPECT_EQ(bend->getValue(), 0);
    bend->setValue(16383);
    EXPECT_EQ(bend->getData1(), 127);
    EXPECT_EQ(bend->getData2(), 127);
    // Centred describes the kind and not the present value: the bend stands at its maximum here
    // and still answers true.
    EXPECT_TRUE(bend->isCentered());

    auto* pan = new MMidiController(10, 64);
    auto* volume = new MMidiController(7, 100);
    // For controllers the number decides: pan (10) has a middle position and volume (7) has none,
    // although both report 64 as their centre value.
    EXPECT_TRUE(pan->isCentered());
    EXPECT_FALSE(volume->isCentered());
    EXPECT_EQ(pan->getSignedValue(), 0);
    EXPECT_EQ(volume->getValue(), 100);
    EXPECT_EQ(volume->getCenterValue(), 64);

    auto* program = new MMidiProgramChange(12);
    auto* pressure = new MMidiAfterTouch(90);
    auto* note = new MMidiNote(60, 127);
    EXPECT_EQ(program->getValue(), 12);
    EXPECT_EQ(pressure->getValue(), 90);
    EXPECT_FLOAT_EQ(note->getNormalizedValue(), 1.0f);
    pressure->setValue(5);
    EXPECT_EQ(pressure->getData1(), 5);
    // The vertical place of a note is its pitch. A controller reports 0 whatever its number is,
    // while setVertical does write the number into data1.
    EXPECT_EQ(note->getVertical(), 60);
    EXPECT_EQ(volume->getVertical(), 0);
    volume->setVertical(11);
    EXPECT_EQ(volume->getData1(), 11);
    // The pointers have different types, so the list names the common base for them.
    for (MMidiEvent* event : std::initializer_list<MMidiEvent*>{bend, pan, volume, program, pressure, note})
        event->releaseRef();
}

// Length here is the distance to the next event that carries on the same stream of values: the
// same controller number, the same key for poly pressure, and simply the next program change. The
// events are added out of time order, so the results rest on their starts and not on the order of
// the calls.
TEST(MMidiEvent, KindsWithoutLengthReachTheNextOfTheirKind)
{
    Part part;
    auto* volume = part.add(new MMidiController(7, 100), 0.0);
    auto* pan = part.add(new MMidiController(10, 64), 240.0);
    auto* later = part.add(new MMidiController(7, 90), 480.0);
    auto* pressure = part.add(new MMidiPolyPressure(60, 10), 100.0);
    part.add(new MMidiPolyPressure(61, 10), 150.0);
    auto* samePitch = part.add(new MMidiPolyPressure(60, 20), 700.0);
    auto* program = part.add(new MMidiProgramChange(1), 50.0);
    part.add(new MMidiProgramChange(2), 60.0);

    // From 0 to the next controller 7 at 480; the pan event at 240 has another number and doesn't
    // end it.
    EXPECT_EQ(volume->getLength(), 480.0);
    EXPECT_EQ(later->getLength(), MMidiEvent::kOpenLength);
    // No later controller 10 follows, so the length is the open one, written out here as a number
    // to pin kOpenLength.
    EXPECT_EQ(pan->getLength(), 2147483647.0);
    // 700 - 100: the pressure at 150 belongs to key 61 and is skipped.
    EXPECT_EQ(pressure->getLength(), 600.0);
    EXPECT_EQ(program->getLength(), 10.0);
    EXPECT_EQ(later->findPreviousOfKind(), volume);
    EXPECT_EQ(samePitch->findPreviousOfKind(), pressure);
    EXPECT_EQ(volume->findPreviousOfKind(), nullptr);
    // The length is worked out from the neighbours, so setting one has no effect.
    volume->setLength(5.0);
    EXPECT_EQ(volume->getLength(), 480.0);
}

// Offsets remember where a note came from: present start plus start offset gives the original
// start, and the length works the same way. The setters that keep the origin adjust the offset,
// the plain ones clear it.
TEST(MMidiNote, PlainSettersMakeTheNewPlaceTheInitialOne)
{
    auto* note = new MMidiNote(60, 100);
    note->setStart(100.0);
    note->setLength(50.0);
    // A quantize moves the note to 96 and keeps where it came from.
    note->setStartKeepingOrigin(96.0);
    note->setLengthKeepingOrigin(48.0);
    EXPECT_EQ(note->getStart(), 96.0);
    // The note came from 100 and stands at 96, so the offset is 100 - 96 = 4; for the length it is
    // 50 - 48 = 2.
    EXPECT_EQ(note->getInitialStartOffset(), 4.0);
    EXPECT_EQ(note->getStart() + note->getInitialStartOffset(), 100.0);
    EXPECT_EQ(note->getLength() + note->getInitialLengthOffset(), 50.0);
    // A second move still counts from the first origin: the offset becomes 100 - 90 = 10, not the
    // 6 of this step alone.
    note->setStartKeepingOrigin(90.0);
    EXPECT_EQ(note->getStart() + note->getInitialStartOffset(), 100.0);
    // The move operation keeps the start offset as the event's extra value.
    EXPECT_EQ(note->getExtraValue(), 10.0);

    // A plain set declares 120 and 30 to be the original values, so both offsets fall back to 0.
    note->setStart(120.0);
    note->setLength(30.0);
    EXPECT_EQ(note->getInitialStartOffset(), 0.0);
    EXPECT_EQ(note->getInitialLengthOffset(), 0.0);
    note->releaseRef();
}

// Gluing gives a new note copied from the one that starts first and stretched to the later of the
// two ends. In the first case the ends are 100 and 50 + 200 = 250, so the result runs from 0 to
// 250. At equal starts the note the call is made on is copied, and a note inside a longer one
// doesn't shorten it.
TEST(MMidiNote, GluingTakesTheEarlierNoteToTheLaterEnd)
{
    MContext context(nullptr);
    const struct
    {
        const char* what;
        double startA, lengthA, startB, lengthB;
        bool firstIsCopied;
        double end;
    } cases[] = {
        {"this first", 0.0, 100.0, 50.0, 200.0, true, 250.0},
        {"the other first", 50.0, 200.0, 0.0, 100.0, false, 250.0},
        {"equal starts", 10.0, 20.0, 10.0, 40.0, true, 50.0},
        {"one inside the other", 0.0, 500.0, 50.0, 10.0, true, 500.0},
    };
    for (const auto& c : cases)
    {
        auto* a = new MMidiNote(60, 100);
        a->setStart(c.startA);
        a->setLength(c.lengthA);
        auto* b = new MMidiNote(62, 50);
        b->setStart(c.startB);
        b->setLength(c.lengthB);
        MEvent* glued = a->glue(&context, b);
        ASSERT_NE(glued, nullptr) << c.what;
        ASSERT_TRUE(glued->isTypeOf("MMidiNote")) << c.what;
        auto* note = static_cast<MMidiNote*>(glued);
        EXPECT_NE(glued, a) << c.what;
        EXPECT_NE(glued, b) << c.what;
        // The pitches 60 and 62 tell which of the two notes was copied.
        EXPECT_EQ(note->getData1(), c.firstIsCopied ? 60 : 62) << c.what;
        EXPECT_EQ(note->getStart() + note->getLength(), c.end) << c.what;
        // Neither note changed.
        EXPECT_EQ(a->getLength(), c.lengthA) << c.what;
        EXPECT_EQ(b->getLength(), c.lengthB) << c.what;
        // The result is a separate object with its own reference, released beside the two sources.
        glued->releaseRef();
        a->releaseRef();
        b->releaseRef();
    }
    auto* note = new MMidiNote;
    auto* chord = new MChordEvent;
    auto* controller = new MMidiController;
    // A chord event has a start and a length too, yet a note refuses it just as it refuses a
    // controller.
    EXPECT_EQ(note->glue(&context, chord), nullptr);
    EXPECT_EQ(note->glue(&context, controller), nullptr);
    note->releaseRef();
    chord->releaseRef();
    controller->releaseRef();
}

// A key whose value is 0 is not written, and a missing key leaves the reader's default alone. That
// is harmless for the offsets, whose default is 0, but a note-off velocity of 0 comes back as 64.
// The expected keys also fix the order in which they are stored.
TEST(MMidiNote, TheProjectFileLeavesOutZeroKeys)
{
    const struct
    {
        const char* what;
        double startOffset;
        double lengthOffset;
        int32 data3;
        std::vector<std::string> keys;
        int32 readData3;
    } cases[] = {
        {"plain", 0.0, 0.0, 64, {"Start", "Data1", "Data2", "Flags", "Length", "Data3"}, 64},
        {"offsets",
         4.0,
         -2.0,
         64,
         {"Start", "Data1", "Data2", "Flags", "Length", "Initial Startoffset", "Initial Lengthoffset",
          "Data3"},
         64},
        // Without "Data3" the reader keeps the default.
        {"note-off velocity 0", 0.0, 0.0, 0, {"Start", "Data1", "Data2", "Flags", "Length"}, 64},
        {"note-off velocity 10", 0.0, 0.0, 10, {"Start", "Data1", "Data2", "Flags", "Length", "Data3"}, 10},
    };
    for (const auto& c : cases)
    {
        auto* note = new MMidiNote(60, 100);
        note->setStart(480.0);
        note->setLength(240.0);
        // The offsets come after the start and length, because the plain setters above would clear
        // them again.
        note->setInitialStartOffset(c.startOffset);
        note->setInitialLengthOffset(c.lengthOffset);
        note->setData3(static_cast<uint8>(c.data3));
        FAttributes list;
        ASSERT_TRUE(note->storeAttributes(list));
        EXPECT_EQ(keysOf(list), c.keys) << c.what;
        if (c.data3 != 0)
        {
            EXPECT_EQ(list.getInt64Value("Data3"), c.data3) << c.what;
        }

        // Restoring starts from a fresh note, so a value without a key shows the constructor's
        // default.
        auto* read = new MMidiNote;
        ASSERT_TRUE(read->restoreAttributes(list));
        EXPECT_EQ(read->getStart(), 480.0) << c.what;
        EXPECT_EQ(read->getLength(), 240.0) << c.what;
        EXPECT_EQ(read->getInitialStartOffset(), c.startOffset) << c.what;
        EXPECT_EQ(read->getInitialLengthOffset(), c.lengthOffset) << c.what;
        EXPECT_EQ(read->getData3(), c.readData3) << c.what;
        note->releaseRef();
        read->releaseRef();
    }
}

// Sends seven kinds through the binary and the XML archive. Start, channel and the extra value
// differ from event to event, so a mix-up between them would show.
TEST(MMidiEvent, BothArchivesKeepEveryKind)
{
    const uint8 dump[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7};
    std::vector<MMidiEvent*> events;
    auto* note = new MMidiNote(61, 99);
    note->setData3(33);
    events.push_back(note);
    events.push_back(new MMidiPolyPressure(62, 20));
    events.push_back(new MMidiController(7, 100));
    events.push_back(new MMidiProgramChange(42));
    events.push_back(new MMidiAfterTouch(77));
    events.push_back(new MMidiPitchBend(5, 70));
    events.push_back(new MMidiSysex(dump, int32(sizeof dump), int32(sizeof dump)));
    for (size_t i = 0; i < events.size(); ++i)
    {
        MMidiEvent* event = events[i];
        event->setStart(10.0 * double(i + 1));
        // Channels run from 2 to 8. The sysex event, last in the list, refuses its 8 and keeps
        // 240, which is what both archives must return.
        event->setChannel(int32(i + 2));
        event->setMuted(true);
        event->setSelected(true);
        event->setInt(fourCharId("Test"), int64(i) + 100);
    }
    // Done after the loop, since its setStart would reset an initial start offset given earlier;
    // for the same reason the length comes before its offset.
    note->setLength(120.0);
    note->setInitialStartOffset(3.0);
    note->setInitialLengthOffset(-1.5);
    for (MMidiEvent* event : events)
    {
        for (int32 form = 0; form < 2; ++form)
        {
            const std::string what = std::string(event->className()) + (form == 0 ? " binary" : " xml");
            CmObject* object = form == 0 ? throughBinary(event) : throughXml(event);
            ASSERT_NE(object, nullptr) << what;
            // The casts below rely on this check of the exact class.
            ASSERT_TRUE(object->isTypeOf(event->className())) << what;
            auto* read = static_cast<MMidiEvent*>(object);
            EXPECT_EQ(read->getStart(), event->getStart()) << what;
            EXPECT_EQ(read->getChannel(), event->getChannel()) << what;
            EXPECT_EQ(read->getData1(), event->getData1()) << what;
            EXPECT_EQ(read->getData2(), event->getData2()) << what;
            EXPECT_EQ(read->getData3(), event->getData3()) << what;
            // Muting is kept, selection is not.
            EXPECT_EQ(read->getFlags(), MMidiEvent::kMidiEventFlag | MEvent::kMuted) << what;
            EXPECT_EQ(read->getIntOrZero(fourCharId("Test")), event->getIntOrZero(fourCharId("Test")))
                << what;
            if (read->isTypeOf("MMidiNote"))
            {
                auto* readNote = static_cast<MMidiNote*>(read);
                EXPECT_EQ(readNote->getLength(), 120.0) << what;
                EXPECT_EQ(readNote->getInitialStartOffset(), 3.0) << what;
                EXPECT_EQ(readNote->getInitialLengthOffset(), -1.5) << what;
            }
            if (read->isTypeOf("MMidiSysex"))
            {
                auto* sysex = static_cast<MMidiSysex*>(read);
                // A wrong size ends the test before the loop could read beyond dump.
                ASSERT_EQ(sysex->getSysexSize(), int32(sizeof dump)) << what;
                for (int32 b = 0; b < sysex->getSysexSize(); ++b)
                    EXPECT_EQ(sysex->getSysexByte(b), dump[b]) << what;
            }
            read->releaseRef();
        }
    }
    for (MMidiEvent* event : events)
        event->releaseRef();
}

// Each row adds one field to the one before: event version 1 brings the flags, event version 2 the
// ID list, note version 1 the note-off velocity. The event's fields come first and the note's own
// follow, so a field read under the wrong version would shift all that comes after it.
TEST(MMidiEvent, OlderClassVersionsReadTheirShorterForms)
{
    const struct
    {
        const char* what;
        int32 eventVersion;
        int32 noteVersion;
        bool flags;
        bool list;
        bool data3;
    } cases[] = {
        {"first event form", 0, 0, false, false, false},
        {"with flags", 1, 0, true, false, false},
        {"with flags and list", 2, 0, true, true, false},
        {"with note-off velocity", 2, 1, true, true, true},
    };
    for (const auto& c : cases)
    {
        // The bytes of a note as that version wrote them.
        FMemoryStream stream;
        stream.writeDouble(12.0);
        stream.writeUInt8(3);
        stream.writeUInt8(60);
        stream.writeUInt8(90);
        if (c.flags) stream.writeInt16u(MEvent::kMuted);
        if (c.list)
        {
            // This note exists just to produce the bytes of an ID list with one entry.
            auto* source = new MMidiNote;
            source->setInt(fourCharId("Test"), 7);
            FNewArchive writer(&stream, true);
            // The qualified call writes the list part alone; the note's own writeBinary would add
            // the event fields a second time.
            source->IDList::writeBinary(writer);
            source->releaseRef();
        }
        stream.writeDouble(48.0);
        stream.writeDouble(1.0);
        stream.writeDouble(2.0);
        if (c.data3) stream.writeUInt8(20);
        // Taken before the rewind. Ending exactly here after the read shows that no field was
        // skipped and no extra one read.
        const int64 size = stream.getSize();
        stream.rewind();

        auto* note = new MMidiNote;
        OlderArchive archive(&stream, c.eventVersion, c.noteVersion);
        ASSERT_TRUE(note->readBinary(archive)) << c.what;
        EXPECT_EQ(stream.tell(), size) << c.what;
        EXPECT_EQ(note->getStart(), 12.0) << c.what;
        EXPECT_EQ(note->getChannel(), 3) << c.what;
        EXPECT_EQ(note->getData1(), 60) << c.what;
        EXPECT_EQ(note->getData2(), 90) << c.what;
        EXPECT_EQ(note->isMuted(), c.flags) << c.what;
        EXPECT_EQ(note->getIntOrZero(fourCharId("Test")), c.list ? 7 : 0) << c.what;
        EXPECT_EQ(note->getLength(), 48.0) << c.what;
        EXPECT_EQ(note->getInitialStartOffset(), 1.0) << c.what;
        EXPECT_EQ(note->getInitialLengthOffset(), 2.0) << c.what;
        // A form without the field leaves the 64 that the new note started with.
        EXPECT_EQ(note->getData3(), c.data3 ? 20 : 64) << c.what;
        note->releaseRef();
    }
}

// Cuts a complete note at places where different reads run short: 0 leaves nothing, 5 ends inside
// the 8 bytes of the start, 11 ends after channel, data1 and data2 (8 + 3), and the last cut lacks
// the final byte alone. Each must make readBinary return false.
TEST(MMidiEvent, ACutBinaryFormFailsTheRead)
{
    auto* note = new MMidiNote(60, 100);
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(note->writeBinary(writer));
    }
    const auto* data = static_cast<const uint8*>(stream.getData());
    const std::vector<uint8> bytes(data, data + stream.getSize());
    for (size_t cut : {size_t(0), size_t(5), size_t(11), bytes.size() - 1})
    {
        FMemoryStream shorter;
        shorter.writeRaw(bytes.data(), int64(cut));
        shorter.rewind();
        // The versions 2 and 1 are the current ones, matching the bytes just written.
        OlderArchive reader(&shorter, 2, 1);
        auto* read = new MMidiNote;
        EXPECT_FALSE(read->readBinary(reader)) << cut;
        read->releaseRef();
    }
    note->releaseRef();
}

// A count above 0 is taken as given but never beyond the buffer; 0 or less means to search for the
// first F7. That byte is at index 5 here, so the search gives 6 bytes with the F7 included, and
// the whole buffer when it holds none.
TEST(MMidiSysex, BytesComeUpToTheFirstF7WithinTheBuffer)
{
    const uint8 bytes[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x55, 0xF7};
    auto* sysex = new MMidiSysex;
    const struct
    {
        const char* what;
        int32 count;
        int32 buffer;
        int32 expected;
    } cases[] = {
        {"count 0: to the first F7", 0, 8, 6},
        {"negative count", -3, 8, 6},
        {"an exact count", 7, 8, 7},
        {"no F7 within the buffer", 0, 4, 4},
        {"a count beyond the buffer", 20, 8, 8},
    };
    for (const auto& c : cases)
    {
        // The same event is filled again for each case, so the data must replace what the case
        // before left.
        ASSERT_TRUE(sysex->setSysexData(bytes, c.count, c.buffer)) << c.what;
        EXPECT_EQ(sysex->getSysexSize(), c.expected) << c.what;
        EXPECT_EQ(sysex->getSysexByte(c.expected - 1), bytes[c.expected - 1]) << c.what;
        // The first index past the end reads as 0, as does a negative one.
        EXPECT_EQ(sysex->getSysexByte(c.expected), 0) << c.what;
    }
    EXPECT_EQ(sysex->getSysexByte(-1), 0);

    // Through the plug-in face the count is the buffer: below 1 it is refused.
    Veltraxon::IMidiSysex* face = sysex;
    // This face answers with result codes: 2 for a refusal and 0 for success.
    EXPECT_EQ(face->setData(bytes, 0), 2);
    EXPECT_EQ(face->setData(nullptr, 4), 2);
    // Still the 8 bytes of the last case, so the refused calls left the data alone.
    EXPECT_EQ(face->getSize(), 8);
    EXPECT_EQ(face->setData(bytes, 3), 0);
    EXPECT_EQ(face->getSize(), 3);
    EXPECT_EQ(face->appendByte(0xF7), 0);
    EXPECT_EQ(face->appendBytes(bytes, 2), 0);
    // 3 bytes set, 1 appended and 2 more make 6. The F7 at index 3 doesn't stop the later append.
    EXPECT_EQ(face->getSize(), 6);
    EXPECT_EQ(face->getByte(3), 0xF7);

    // Copies share the bytes.
    auto* copy = static_cast<MMidiSysex*>(sysex->clone());
    EXPECT_EQ(copy->getSysexChunk(), sysex->getSysexChunk());
    // One reference from each of the two events.
    EXPECT_EQ(sysex->getSysexChunk()->getRefCount(), 2);
    copy->releaseRef();

    // Made by status, a sysex event has no chunk, unlike one made with new. Setting and appending
    // fail then, reading gives 0, and there is no engine event to make.
    auto* empty = static_cast<MMidiSysex*>(MMidiEvent::createForStatus(0xF0));
    EXPECT_EQ(empty->getSysexChunk(), nullptr);
    EXPECT_EQ(empty->getSysexSize(), 0);
    EXPECT_FALSE(empty->setSysexData(bytes, 0, 8));
    EXPECT_FALSE(empty->appendSysexByte(1));
    EXPECT_EQ(empty->getSysexByte(0), 0);
    EXPECT_EQ(empty->createEngineEvent(), nullptr);
    empty->releaseRef();
    sysex->releaseRef();
}

// The status must come without channel bits: 0x90 makes a note and 0x91 nothing. Note-off, 0x80,
// makes a note too. 0x16 is refused although the scale event reports it as its status.
TEST(MMidiEvent, TheFactoryMakesAKindForEachStatus)
{
    const struct
    {
        int32 status;
        const char* className;
    } cases[] = {
        {0x70, "MChordEvent"},
        {0x80, "MMidiNote"},
        {0x90, "MMidiNote"},
        {0xA0, "MMidiPolyPressure"},
        {0xB0, "MMidiController"},
        {0xC0, "MMidiProgramChange"},
        {0xD0, "MMidiAfterTouch"},
        {0xE0, "MMidiPitchBend"},
        {0xF0, "MMidiSysex"},
        {0x16, nullptr},
        {0xF8, nullptr},
        {0x91, nullptr},
        {0, nullptr},
        {-1, nullptr},
    };
    for (const auto& c : cases)
    {
        MMidiEvent* made = MMidiEvent::createForStatus(c.status);
        if (!c.className)
        {
            // A refused status gives null, so there is no object to check or release.
            EXPECT_EQ(made, nullptr) << c.status;
            continue;
        }
        ASSERT_NE(made, nullptr) << c.status;
        EXPECT_TRUE(made->isTypeOf(c.className)) << c.status;
        EXPECT_EQ(made->getStart(), -1.0);
        made->releaseRef();
    }
}

// Turns an engine event into a document event and back, and compares both with the table. The low
// four bits of the status byte become the channel: 0x93 is a note on channel 3, counted from 0.
TEST(MMidiEvent, EngineEventsBecomeDocumentEventsAndBack)
{
    const struct
    {
        uint8 statusByte;
        uint8 data1, data2, fourth;
        const char* className;
        int32 data2Read, data3Read;
    } cases[] = {
        {0x93, 60, 100, 30, "MMidiNote", 100, 30},
        // A note-off is a note of velocity 0 with the default note-off velocity.
        {0x85, 61, 40, 12, "MMidiNote", 0, 64},
        {0xA2, 62, 20, 0, "MMidiPolyPressure", 20, 0},
        {0xBF, 7, 99, 0, "MMidiController", 99, 0},
        {0xC1, 5, 0, 0, "MMidiProgramChange", 0, 0},
        {0xD4, 70, 0, 0, "MMidiAfterTouch", 0, 0},
        {0xE0, 0, 64, 0, "MMidiPitchBend", 64, 0},
        {0x72, 48, 1, 64, "MChordEvent", 1, 0},
    };
    for (const auto& c : cases)
    {
        auto* engine = new PMidiEvent(c.statusByte, c.data1, c.data2);
        engine->setFourthByte(c.fourth);
        engine->setTime(2.5);
        engine->setLength(0.5);
        MMidiEvent* event = MMidiEvent::createFromEngineEvent(*engine);
        ASSERT_NE(event, nullptr) << c.className;
        EXPECT_TRUE(event->isTypeOf(c.className)) << c.className;
        EXPECT_EQ(event->getChannel(), c.statusByte & 0x0F) << c.className;
        EXPECT_EQ(event->getData1(), c.data1) << c.className;
        EXPECT_EQ(event->getData2(), c.data2Read) << c.className;
        // A chord event also counts as a kind of note, so it is excluded by its exact type; its
        // data3 is not compared with the table.
        if (event->isA("MMidiNote") && !event->isTypeOf("MChordEvent"))
        {
            EXPECT_EQ(event->getData3(), c.data3Read) << c.className;
        }
        EXPECT_EQ(event->getStart(), 2.5) << c.className;
        // Length is compared for kinds that store one; a point event derives its length from its
        // neighbours.
        if (!event->isPointEvent())
        {
            EXPECT_EQ(event->getLength(), 0.5) << c.className;
        }

        PMidiEvent* back = event->createEngineEvent();
        ASSERT_NE(back, nullptr) << c.className;
        // A note goes back as a note-on even if it came from a note-off: 0x85 returns as 0x90 with
        // velocity 0, which MIDI receivers treat as a note-off. The other kinds return their own
        // status.
        EXPECT_EQ(back->getStatus(), event->getStatus() == 0x90 ? 0x90 : c.statusByte & 0xF0) << c.className;
        EXPECT_EQ(back->getChannel(), c.statusByte & 0x0F) << c.className;
        EXPECT_EQ(back->getData1(), c.data1) << c.className;
        EXPECT_EQ(back->getData2(), c.data2Read) << c.className;
        EXPECT_EQ(back->getTime(), 2.5) << c.className;
        if (!event->isPointEvent())
        {
            EXPECT_EQ(back->getFourthByte(), event->getData3()) << c.className;
            EXPECT_EQ(back->getLength(), 0.5) << c.className;
        }
        back->releaseRef();
        event->releaseRef();
        engine->releaseRef();
    }

    // System messages other than system exclusive have no document event.
    for (uint8 status : {uint8(0xF8), uint8(0xF2), uint8(0xFF)})
    {
        auto* engine = new PMidiEvent(status);
        EXPECT_EQ(MMidiEvent::createFromEngineEvent(*engine), nullptr) << int(status);
        engine->releaseRef();
    }

    // System exclusive: the bytes in a chunk of their own, shared again by
    // the engine event made back.
    const uint8 dump[] = {0xF0, 0x01, 0x02, 0xF7};
    auto* engine = new PSysexEvent(dump, 0, int32(sizeof dump));
    engine->setTime(1.0);
    auto* sysex = static_cast<MMidiSysex*>(MMidiEvent::createFromEngineEvent(*engine));
    ASSERT_NE(sysex, nullptr);
    ASSERT_TRUE(sysex->isTypeOf("MMidiSysex"));
    EXPECT_EQ(sysex->getStart(), 1.0);
    EXPECT_EQ(sysex->getChannel(), 240);
    ASSERT_EQ(sysex->getSysexSize(), 4);
    EXPECT_EQ(sysex->getSysexByte(2), 0x02);
    // The document event has a chunk apart from the engine event's, so the two don't share their
    // bytes.
    EXPECT_NE(sysex->getSysexChunk(), engine->getChunk());
    auto* back = static_cast<PSysexEvent*>(sysex->createEngineEvent());
    ASSERT_TRUE(back->isA("PSysexEvent"));
    EXPECT_EQ(back->getChunk(), sysex->getSysexChunk());
    EXPECT_EQ(back->getTime(), 1.0);
    back->releaseRef();
    sysex->releaseRef();
    engine->releaseRef();

    // An engine event without bytes still gives a sysex event that has a chunk, just an empty one,
    // so data can be set on it later.
    auto* bare = new PSysexEvent;
    auto* emptySysex = static_cast<MMidiSysex*>(MMidiEvent::createFromEngineEvent(*bare));
    ASSERT_NE(emptySysex, nullptr);
    ASSERT_NE(emptySysex->getSysexChunk(), nullptr);
    EXPECT_EQ(emptySysex->getSysexSize(), 0);
    emptySysex->releaseRef();
    bare->releaseRef();
}

namespace
{

// What the maker below was last asked for. The -1 values can't be mistaken for a field or a value
// that the test passes.
struct MakerCall
{
    MMidiEvent* event = nullptr;
    MDataNode* node = nullptr;
    int32 field = -1;
    int32 value = -1;
    int32 calls = 0;
};
MakerCall gMakerCall;

MCommand* recordingMaker(MMidiEvent* event, MDataNode* node, int32 field, int32 value)
{
    // The old count is read before the assignment replaces the whole record, so it goes on
    // counting across calls.
    gMakerCall = {event, node, field, value, gMakerCall.calls + 1};
    // Without a command the setter has nothing to hand to the edit and must report failure.
    return nullptr;
}

} // namespace

// Follows a setter through its three ways: no edit and a performing edit change the field at once,
// while a collecting edit leaves the field alone and asks for a command instead. Result 0 means
// done and 2 refused.
TEST(MMidiEvent, UndoableSettersGoThroughACollectingEdit)
{
    auto* note = new MMidiNote(60, 100);
    Veltraxon::IMidiEvent* face = note;
    auto* edit = new PProjectEdit;
    auto* node = new MListNode;
    auto* context = new MContext(nullptr, node);

    // Without an edit, and with one that performs only, the field is set.
    EXPECT_EQ(face->setData2(nullptr, 80, nullptr), 0);
    EXPECT_EQ(note->getData2(), 80);
    ASSERT_EQ(edit->setMode(PProjectEdit::kPerformOnly), 0);
    EXPECT_EQ(face->setChannel(nullptr, 4, unknownOf(edit)), 0);
    EXPECT_EQ(note->getChannel(), 4);
    // A channel out of range is ignored without an error: the call answers 0 and the channel stays
    // 4.
    EXPECT_EQ(face->setChannel(nullptr, 16, nullptr), 0);
    EXPECT_EQ(note->getChannel(), 4);

    // A collecting edit needs a context.
    ASSERT_EQ(edit->setMode(PProjectEdit::kCollect), 0);
    // Later checks compare with this number, so calls recorded earlier don't matter.
    const int32 calls = gMakerCall.calls;
    EXPECT_EQ(face->setData2(nullptr, 10, unknownOf(edit)), 2);
    // A node passed in the place of a context doesn't count as one.
    EXPECT_EQ(face->setData1(unknownOf(node), 10, unknownOf(edit)), 2);
    EXPECT_EQ(face->setData3(nullptr, 10, unknownOf(edit)), 2);
    EXPECT_EQ(note->getData2(), 80);
    EXPECT_EQ(note->getData1(), 60);
    EXPECT_EQ(note->getData3(), 64);
    EXPECT_EQ(gMakerCall.calls, calls);

    // With a context the command layer's maker is asked for the command.
    MMidiEvent::EditCommandMaker previous = MMidiEvent::setEditCommandMaker(recordingMaker);
    // The maker is reached with the node taken from the context. It returns no command, so the
    // answer is 2 and data3 stays 64.
    EXPECT_EQ(face->setData3(unknownOf(context), 12, unknownOf(edit)), 2);
    EXPECT_EQ(gMakerCall.calls, calls + 1);
    EXPECT_EQ(gMakerCall.event, note);
    EXPECT_EQ(gMakerCall.node, node);
    EXPECT_EQ(gMakerCall.field, MMidiEvent::kData3Field);
    EXPECT_EQ(gMakerCall.value, 12);
    EXPECT_EQ(note->getData3(), 64);
    // The maker is shared by the whole program, so later tests must find the former one.
    MMidiEvent::setEditCommandMaker(previous);

    context->releaseRef();
    node->releaseRef();
    edit->releaseRef();
    note->releaseRef();
}

TEST(MMidiEvent, PlugInsMakeSevenKindsThroughTheHostClasses)
{
    // The classes have to be registered before getInstance can find them by id.
    FHostClasses::runRegistrars();
    const struct
    {
        Veltraxon::FUID id;
        const char* className;
    } cases[] = {
        {Veltraxon::FUID::fromHex("838CF1B8180044438CA796B53B9E1238"), "MMidiNote"},
        {Veltraxon::FUID::fromHex("2A5B2CA7495844B195197905D815767B"), "MMidiPolyPressure"},
        {Veltraxon::FUID::fromHex("5B18C5B66C2E45EABF6A173E5D3FC6C3"), "MMidiAfterTouch"},
        {Veltraxon::FUID::fromHex("353F16A741F64D4FB3FF74EDC2AFD3FD"), "MMidiProgramChange"},
        {Veltraxon::FUID::fromHex("FDFDD52839AC47218AE561E2FCF7FF81"), "MMidiController"},
        {Veltraxon::FUID::fromHex("DECCA72942C74C79BEEC58CCD36AFDAF"), "MMidiPitchBend"},
        {Veltraxon::FUID::fromHex("8A3289448BFD474DA8F64B4D00FC41E1"), "MMidiSysex"},
    };
    for (const auto& c : cases)
    {
        Veltraxon::FUnknown* made = FHostClasses::getInstance(c.id);
        ASSERT_NE(made, nullptr) << c.className;
        MEvent* event = MEvent::fromObject(made);
        ASSERT_NE(event, nullptr) << c.className;
        EXPECT_TRUE(event->isTypeOf(c.className)) << c.className;
        void* face = nullptr;
        // A successful query adds a reference, given back a few lines on; the count of 1 below
        // depends on that.
        ASSERT_EQ(made->queryInterface(Veltraxon::IMidiEvent::iid, &face), Veltraxon::kResultOk);
        EXPECT_EQ(static_cast<Veltraxon::IMidiEvent*>(face)->getStatus(),
                  static_cast<MMidiEvent*>(event)->getStatus());
        static_cast<Veltraxon::IMidiEvent*>(face)->release();
        // Cleared so that the release after the next query happens just when that query delivered
        // something.
        face = nullptr;
        const bool sysex = std::strcmp(c.className, "MMidiSysex") == 0;
        // The sysex interface must be there for the sysex kind and absent from the other six.
        EXPECT_EQ(made->queryInterface(Veltraxon::IMidiSysex::iid, &face) == Veltraxon::kResultOk, sysex);
        if (face) static_cast<Veltraxon::IMidiSysex*>(face)->release();
        EXPECT_EQ(event->getRefCount(), 1) << c.className;
        made->release();
    }
}

// With an empty filter, mode 0 takes both events, mode 1 the program change but not the
// controller, and mode 2 the controller. Filter bits then take events out again.
TEST(MMidiEvent, ChaseModes)
{
    auto* program = new MMidiProgramChange(3);
    auto* controller = new MMidiController(7, 1);
    PMidiSetup* setup = PMidiSetup::instance();
    // The setup is one object for the whole program; its filter is kept here and put back at the
    // end.
    const uint32 filter = setup->getChaseFilter();
    setup->setChaseFilter(0);
    EXPECT_TRUE(program->isChaseEvent(0));
    EXPECT_TRUE(controller->isChaseEvent(0));
    EXPECT_TRUE(program->isChaseEvent(1));
    EXPECT_FALSE(controller->isChaseEvent(1));
    EXPECT_TRUE(controller->isChaseEvent(2));
    setup->setChaseFilter(PMidiSetup::kNoFirstPassProgramChase);
    // The flag holds back the program change in mode 1, while mode 7 still takes it.
    EXPECT_FALSE(program->isChaseEvent(1));
    EXPECT_TRUE(program->isChaseEvent(7));
    setup->setChaseFilter(0xFF);
    EXPECT_FALSE(controller->isChaseEvent(0));
    setup->setChaseFilter(filter);
    program->releaseRef();
    controller->releaseRef();
}

// The second reference on target makes the counts differ, 1 in source and 2 in target. Assigning
// must copy the event's fields and leave the 2, because a copied count would free target while it
// is still in use.
TEST(MMidiEvent, AssigningTakesOverTheMessageNotTheCount)
{
    auto* source = new MMidiNote(64, 90);
    source->setStart(10.0);
    source->setLength(5.0);
    source->setInitialStartOffset(1.0);
    source->setChannel(9);
    source->setMuted(true);
    auto* target = new MMidiNote;
    target->retain();
    target->assign(*source);
    EXPECT_EQ(target->getStart(), 10.0);
    EXPECT_EQ(target->getLength(), 5.0);
    EXPECT_EQ(target->getInitialStartOffset(), 1.0);
    EXPECT_EQ(target->getChannel(), 9);
    EXPECT_EQ(target->getData1(), 64);
    EXPECT_TRUE(target->isMuted());
    EXPECT_EQ(target->getRefCount(), 2);
    // Once for the reference from new and once for the retain above.
    target->releaseRef();
    target->releaseRef();
    source->releaseRef();
}
