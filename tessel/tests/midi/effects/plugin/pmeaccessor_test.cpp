/*
 * These tests pin down the binary face and the basic behaviour of the accessor through which a
 * hosted MIDI effect reaches the host. One test turns member pointers into vtable slots and
 * compares them with fixed numbers. Others check which interface pointer each identifier reaches,
 * that releases through an interface do not end the object, and what made notes and tempo queries
 * answer. Most of them share a fixture that builds a bare effect host and an accessor on it. The
 * last test checks the separate plug controller, which lives on the stack and keeps to its own
 * identifier.
 */
#include "midi/effects/plugin/pmeaccessor.h"

#include "audio/plugins/interface/qebmidieffect.h"
#include "midi/effects/plugin/pmidieffectplugin.h"
#include "model/devices/events/pevent.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using namespace Veltraxon;

namespace
{

// The vtable slot a pointer to a virtual member stands for (the Itanium
// C++ ABI both our compilers use: the pointer word is 1 + the slot's byte
// offset).
template <class Member>
int accessorSlotOf(Member member)
{
    // Mirrors the two words of a member pointer in this ABI. The slot is computed from the first
    // word; the second is there so that the sizes match.
    struct Raw
    {
        std::uintptr_t pointer;
        std::ptrdiff_t adjust;
    } raw;
    // The build stops here where member pointers have another size, because the copy below would
    // then read or fill the wrong number of bytes.
    static_assert(sizeof(Member) == sizeof(Raw));
    // Copied byte by byte because the language offers no cast from a member pointer to an integer.
    std::memcpy(&raw, &member, sizeof raw);
    // An even word is the address of a plain function. The -1 equals none of the expected slots,
    // so a method that lost its virtual fails under its own name.
    if (!(raw.pointer & 1)) return -1; // not virtual
    // With 8-byte pointers a word of 25 means byte offset 24, which is slot 3.
    return static_cast<int>((raw.pointer - 1) / sizeof(void*));
}

// Holds one reference to each object and gives both back in its destructor. Tests that use it must
// not release either of them with releaseRef themselves.
struct AccessorFixture
{
    AccessorFixture() : effect(new PMidiEffectPlugin), accessor(new PMEAccessor(effect)) {}
    ~AccessorFixture()
    {
        // The accessor was built on the effect, so it goes first, while the effect is still there.
        accessor->releaseRef();
        effect->releaseRef();
    }
    PMidiEffectPlugin* effect;
    PMEAccessor* accessor;
};

} // namespace

// Plug-ins compiled against qebmidieffect.h call by slot: each operation sits
// where the published interface puts it.
TEST(PMEAccessor, InterfaceSlotsAreThePublishedOrder)
{
    struct Slot
    {
        const char* name;
        int slot;
        int expected;
    };
    // Slots count from 0 within each interface. The base interface takes the first three, with
    // addRef at 1 and release at 2, so an interface derived straight from it starts its own
    // methods at 3. The numbered successors carry on where their predecessor ended: IMEAccessor2
    // at 29, IMEAccessor3 at 33, ITransportInfo2 at 6. A virtual method inserted in the middle
    // shifts the rows after it.
    const Slot slots[] = {
        {"createEvent", accessorSlotOf(&IMEAccessor::createEvent), 3},
        {"createSysexEvent", accessorSlotOf(&IMEAccessor::createSysexEvent), 4},
        {"copyEvent", accessorSlotOf(&IMEAccessor::copyEvent), 5},
        {"releaseEvent", accessorSlotOf(&IMEAccessor::releaseEvent), 6},
        {"sendEvent", accessorSlotOf(&IMEAccessor::sendEvent), 7},
        {"sendEventNow", accessorSlotOf(&IMEAccessor::sendEventNow), 8},
        {"setTime", accessorSlotOf(&IMEAccessor::setTime), 9},
        {"getTime", accessorSlotOf(&IMEAccessor::getTime), 10},
        {"setLength", accessorSlotOf(&IMEAccessor::setLength), 11},
        {"getLength", accessorSlotOf(&IMEAccessor::getLength), 12},
        {"setLive", accessorSlotOf(&IMEAccessor::setLive), 13},
        {"isLive", accessorSlotOf(&IMEAccessor::isLive), 14},
        {"setChannel", accessorSlotOf(&IMEAccessor::setChannel), 15},
        {"getChannel", accessorSlotOf(&IMEAccessor::getChannel), 16},
        {"getStatus", accessorSlotOf(&IMEAccessor::getStatus), 17},
        {"setStatus", accessorSlotOf(&IMEAccessor::setStatus), 18},
        {"getData1", accessorSlotOf(&IMEAccessor::getData1), 19},
        {"setData1", accessorSlotOf(&IMEAccessor::setData1), 20},
        {"getData2", accessorSlotOf(&IMEAccessor::getData2), 21},
        {"setData2", accessorSlotOf(&IMEAccessor::setData2), 22},
        {"getData3", accessorSlotOf(&IMEAccessor::getData3), 23},
        {"setData3", accessorSlotOf(&IMEAccessor::setData3), 24},
        {"getNoteExtra", accessorSlotOf(&IMEAccessor::getNoteExtra), 25},
        {"setNoteExtra", accessorSlotOf(&IMEAccessor::setNoteExtra), 26},
        {"getMidiChannel", accessorSlotOf(&IMEAccessor::getMidiChannel), 27},
        {"getWakeupInterval", accessorSlotOf(&IMEAccessor::getWakeupInterval), 28},
        {"setWakeupInterval", accessorSlotOf(&IMEAccessor2::setWakeupInterval), 29},
        {"getTimeInfo", accessorSlotOf(&IMEAccessor2::getTimeInfo), 30},
        {"setWantsWakeup", accessorSlotOf(&IMEAccessor2::setWantsWakeup), 31},
        {"sendToPlugDevice", accessorSlotOf(&IMEAccessor2::sendToPlugDevice), 32},
        {"getSysexSize", accessorSlotOf(&IMEAccessor3::getSysexSize), 33},
        {"getSysexData", accessorSlotOf(&IMEAccessor3::getSysexData), 34},
        {"setNoteOffPending", accessorSlotOf(&IMEAccessor3::setNoteOffPending), 35},
        {"isNoteOffPending", accessorSlotOf(&IMEAccessor3::isNoteOffPending), 36},
        {"getTicksPerQuarter", accessorSlotOf(&IMasterTrackInfo::getTicksPerQuarter), 3},
        {"secondsToPosition", accessorSlotOf(&IMasterTrackInfo::secondsToPosition), 4},
        {"positionToSeconds", accessorSlotOf(&IMasterTrackInfo::positionToSeconds), 5},
        {"getTempoEventCount", accessorSlotOf(&IMasterTrackInfo::getTempoEventCount), 6},
        {"getTempoEvent", accessorSlotOf(&IMasterTrackInfo::getTempoEvent), 7},
        {"getTempoEventIndex", accessorSlotOf(&IMasterTrackInfo::getTempoEventIndex), 8},
        {"getSignature", accessorSlotOf(&IMasterTrackInfo::getSignature), 9},
        {"signatureToPosition", accessorSlotOf(&IMasterTrackInfo::signatureToPosition), 10},
        {"getSignatureEventCount", accessorSlotOf(&IMasterTrackInfo::getSignatureEventCount), 11},
        {"getSignatureEvent", accessorSlotOf(&IMasterTrackInfo::getSignatureEvent), 12},
        {"getSignatureEventIndex", accessorSlotOf(&IMasterTrackInfo::getSignatureEventIndex), 13},
        {"getPlayPosition", accessorSlotOf(&ITransportInfo::getPlayPosition), 3},
        {"getPositionQuarters", accessorSlotOf(&ITransportInfo::getPositionQuarters), 4},
        {"getPositionMs", accessorSlotOf(&ITransportInfo::getPositionMs), 5},
        {"getCursorMs", accessorSlotOf(&ITransportInfo2::getCursorMs), 6},
        {"idle", accessorSlotOf(&IGuiController::idle), 3},
        {"initialize", accessorSlotOf(&IMidiEffect::initialize), 3},
        {"terminate", accessorSlotOf(&IMidiEffect::terminate), 4},
        {"addRef", accessorSlotOf(&IMEAccessor3::addRef), 1},
        {"release", accessorSlotOf(&IMEAccessor3::release), 2},
    };
    // EXPECT rather than ASSERT lets one run name every slot that moved, not just the first.
    for (const Slot& s : slots) EXPECT_EQ(s.slot, s.expected) << s.name;
}

// The published identifiers, as their bytes are stored, and which of the
// accessor's interfaces each one reaches.
TEST(PMEAccessor, PublishedIdentifiersReachTheirInterfaces)
{
    AccessorFixture f;
    // Each base of the accessor has its own address within the object, and the cast through a
    // named interface picks which one is meant. The comparisons below are on raw addresses, so an
    // answer through the wrong base fails.
    FUnknown* accessor3 = static_cast<IMEAccessor3*>(f.accessor);
    FUnknown* transport = static_cast<ITransportInfo2*>(f.accessor);
    FUnknown* master = static_cast<IMasterTrackInfo*>(f.accessor);
    struct Known
    {
        FUID id;
        FUnknown* answer;
    };
    // Several identifiers share an answer because a later interface extends the earlier one: three
    // reach the IMEAccessor3 face and two the ITransportInfo2 face.
    const Known known[] = {
        {FUID::fromHex("17C91D3F86064D84A6CC12AB2C0996E7"), accessor3},
        {FUID::fromHex("A7C91E1116064DE3565711BC4409A614"), accessor3},
        {FUID::fromHex("A2BBC8531E3548C3B6396F98521E9783"), accessor3},
        {FUID::fromHex("D335041A762142C6926A6F39EDCCBB7B"), transport},
        {FUID::fromHex("622336EEFB534ECA89A8AEFFDE170079"), transport},
        {FUID::fromHex("8000BF71A8F249CF8574744BEEF4211C"), master},
        // The plug-in's own effect interface: asked of the plug-in, never of
        // the host.
        {FUID::fromHex("573C8B0617BE488EB458400CD3EE099E"), nullptr},
    };
    for (const Known& k : known)
    {
        const FUID& id = k.id;
        // The row's index, 0 to 6, taken from the distance between pointers. It labels failures.
        const std::string hex = std::to_string(&k - known);
        // Starts as a non-null value, so the null expected in the last row must have been written
        // by the refused call itself.
        void* face = reinterpret_cast<void*>(1);
        // Asked through any of its interfaces, the answer is the same.
        for (FUnknown* asked : {accessor3, transport, master})
        {
            const tresult result = asked->queryInterface(id.toTUID(), &face);
            EXPECT_EQ(face, static_cast<void*>(k.answer)) << hex;
            // Success and a non-null answer have to go together; a code of success with no pointer
            // would fail here.
            EXPECT_EQ(result == kResultOk, k.answer != nullptr) << hex;
        }
    }
    EXPECT_TRUE(FUID::fromHex("573C8B0617BE488EB458400CD3EE099E") == IMidiEffect::iid);
}

// The accessor's interface counting is a formality: addRef and release both answer 1 and leave the
// object alone. Its life hangs on releaseRef, which the fixture calls.
TEST(PMEAccessor, ReleasesThroughItsInterfacesNeverEndIt)
{
    AccessorFixture f;
    for (FUnknown* face : {static_cast<FUnknown*>(static_cast<IMEAccessor3*>(f.accessor)),
                           static_cast<FUnknown*>(static_cast<IMasterTrackInfo*>(f.accessor)),
                           static_cast<FUnknown*>(static_cast<ITransportInfo2*>(f.accessor)),
                           static_cast<FUnknown*>(static_cast<IGuiController*>(f.accessor))})
    {
        // More releases than anyone added: a counting accessor would be gone
        // after the first.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(face->release(), 1u);
        // After three releases a real count would not be back at 1 with a single addRef.
        EXPECT_EQ(face->addRef(), 1u);
    }
    // Still there (the sanitizer tree would see a freed one).
    EXPECT_EQ(f.accessor->getTicksPerQuarter(), 480);
    EXPECT_EQ(f.accessor->getEffect(), f.effect);
}

TEST(PMEAccessor, MadeNotesCarryTheirLengthAndTheRunningTimeFlag)
{
    AccessorFixture f;
    // A system status such as 0xF8 is refused with null, so callers must check what they get.
    EXPECT_EQ(f.accessor->createEvent(0xF8, 0, 0, 0), nullptr);
    IMEEvent* made = f.accessor->createEvent(0x90, 60, 100, 480);
    ASSERT_NE(made, nullptr);
    // Reaches the model event behind the interface pointer, since its flags are read there
    // directly.
    PEvent* event = PMEAccessor::eventOf(made);
    EXPECT_EQ(f.accessor->getStatus(made), 0x90);
    EXPECT_EQ(f.accessor->getChannel(made), 0);
    EXPECT_EQ(f.accessor->getLength(made), 480);
    EXPECT_DOUBLE_EQ(event->getLength(), 480.0);
    // Made by an effect: its time is in the effect's ticks until the output
    // path turns it into clock time.
    EXPECT_NE(event->getFlags() & PEvent::kRunningTime, 0u);
    EXPECT_NE(event->getFlags() & PEvent::kMidiEvent, 0u);
    // Neither live nor awaiting a separate note-off until the plug-in says so.
    EXPECT_FALSE(f.accessor->isNoteOffPending(made));
    // The made event is the test's to give back, and this happens before the fixture lets the
    // accessor go.
    f.accessor->releaseEvent(made);
}

// Without a project there is no transport to ask for its tracks. (A
// transport's own default tracks are model tracks too: with one running, the
// accessor answers their events, as TempoAndSignatureEventsOfTheProjectsTracks
// shows for a project's.)
TEST(PMEAccessor, MasterTrackQueriesWithoutAProject)
{
    // A transport left by another test would supply its own tracks and change the answers below,
    // so the test stops here instead of failing row by row.
    ASSERT_EQ(TGTransport::getGlobal(), nullptr) << "a transport outlived its test";
    AccessorFixture f;
    // A value that none of the queries would write, so that an untouched output can be told from
    // one set to 0.
    int32 first = -7, second = -7;
    struct Query
    {
        const char* name;
        int32 answer;
        int32 expected;
    };
    // The calls run in row order while the array is built, so both outputs have their final values
    // before the loop starts. Without tracks a count is 0, an index is -1 and fetching an event
    // answers 1.
    const Query queries[] = {
        {"tempo events", f.accessor->getTempoEventCount(), 0},
        {"tempo event 0", f.accessor->getTempoEvent(0, &first, &second), 1},
        {"tempo index", f.accessor->getTempoEventIndex(100000), -1},
        {"signature events", f.accessor->getSignatureEventCount(), 0},
        {"signature event 0", f.accessor->getSignatureEvent(0, &first, &second), 1},
        {"signature index", f.accessor->getSignatureEventIndex(100000), -1},
        {"ticks per quarter", f.accessor->getTicksPerQuarter(), 480},
    };
    for (const Query& q : queries) EXPECT_EQ(q.answer, q.expected) << q.name;
    // Missing events leave the outputs alone.
    EXPECT_EQ(first, -7);
    EXPECT_EQ(second, -7);
}

// The controller does not even answer the base interface's identifier, so a plug-in has to ask for
// IPlugController by name.
TEST(PMEPlugController, AnswersOnlyItsOwnInterface)
{
    auto* effect = new PMidiEffectPlugin;
    void* face = nullptr;
    // Built on the stack, with the effect passed by reference, so its life is bound to this scope
    // and not to a count.
    PMEPlugController own(*effect);
    FUnknown* controller = &own;
    ASSERT_EQ(controller->queryInterface(kIPlugControllerIid.toTUID(), &face), kResultOk);
    EXPECT_EQ(face, static_cast<void*>(static_cast<IPlugController*>(&own)));
    for (const FUID* other : {&FUnknown::iid, &IMEAccessor3::iid, &IMidiEffect::iid, &IPresetStorage::iid})
    {
        // Reset in each round, so the null checked below comes from this refusal and not from an
        // earlier one.
        face = reinterpret_cast<void*>(1);
        EXPECT_EQ(controller->queryInterface(other->toTUID(), &face), kNoInterface);
        EXPECT_EQ(face, nullptr);
    }
    // A release that ended the object at zero would delete something on the stack; this one just
    // answers 1.
    EXPECT_EQ(controller->release(), 1u);
    // With no parameter given there is nothing to pass on, and the call answers 1 instead of
    // following the null pointer.
    EXPECT_EQ(own.valueChanged(nullptr, 0), 1);
    effect->releaseRef();
}
