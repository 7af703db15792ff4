// Automation points: both stored forms (the end-point mark, the older class
// versions), the length of the last point, value changes at once and through
// a project edit, and the two exchange commands.

#include "model/automation/mparamevent.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/project/pprojectedit.h"
#include "support/modeltesting.h"
#include "testsupport/archivetesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

// Lets a unique_ptr own one reference of a counted object: the end of the holder gives that
// reference back instead of deleting the object, which may have other owners.
struct PevRelease
{
    void operator()(CmObject* object) const { object->releaseRef(); }
};
template <class T>
using PevHeld = std::unique_ptr<T, PevRelease>;

// A point list that records the point's value at each notice it hears.
class PevNode : public MListNode
{
    CM_DECLARE_CLASS_NO_RECORD(PevNode, MListNode)

    PevNode() = default;
    PevNode(const PevNode& other) = default;

    void notifyEventChanged(MEvent* event, bool structural) override
    {
        // Logged before the base class is called, with the value the point has at that moment.
        // That is how a test can tell a notice given before a change from one given after it.
        if (watched) log.push_back({'n', watched->getParamValue(), event == watched && structural});
        MListNode::notifyEventChanged(event, structural);
    }
    void changed(int32 code) override
    {
        if (watched) log.push_back({'c', watched->getParamValue(), code == 1});
        MListNode::changed(code);
    }

    // One notice: kind is 'n' for notifyEventChanged and 'c' for changed. expectedArguments says
    // whether the call named the watched point with the structural flag set, or carried code 1.
    struct Notice
    {
        char kind;
        float valueSeen;
        bool expectedArguments;
    };
    // While this is null nothing is logged, so a test can insert its points first and start
    // watching afterwards.
    MParamEvent* watched = nullptr;
    std::vector<Notice> log;
};

// The writer sits in its own block so that it is destroyed before the stream's content is taken;
// whatever it still does at its end is then part of the bytes.
std::vector<uint8> pevWrite(MParamEvent* point)
{
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        EXPECT_TRUE(writer.writeObject(point, true));
    }
    return ArchiveTesting::contentOf(stream);
}

// Reads an object under the base class name MEvent and then checks the real class. Another class
// is released and reported as null, the same answer a failed read gives, so the static_cast at the
// end meets a point or null. The caller owns the result.
MParamEvent* pevRead(const std::vector<uint8>& bytes)
{
    FMemoryStream stream;
    stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    // Writing has left the stream at its end, and the reader has to begin at the first byte.
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* object = reader.readObject("MEvent", true);
    if (object && !object->isA("MParamEvent"))
    {
        object->releaseRef();
        return nullptr;
    }
    return static_cast<MParamEvent*>(object);
}

// One "MParamEvent" record of a class version, as older programs wrote it.
std::vector<uint8> pevRecord(int32 version, const std::vector<uint8>& data)
{
    // The size field counts the data alone, without the name and version before it: 12 for
    // position and value, 16 when the version 0 tag comes first.
    return ArchiveTesting::ByteWriter()
        .i32(-1)
        .name("MParamEvent")
        .i16(version)
        .i32(static_cast<int64>(data.size()))
        .raw(data)
        .bytes;
}

// Eight bytes of position followed by four of value, copied in the byte order of the machine that
// runs the test.
std::vector<uint8> pevPositionAndValue(double position, float value)
{
    std::vector<uint8> bytes(12);
    std::memcpy(bytes.data(), &position, 8);
    std::memcpy(bytes.data() + 8, &value, 4);
    return bytes;
}

TEST(MParamEvent, ANewPointCarriesThePointFlags)
{
    MParamEvent point(2.5, 0.75f, true);
    EXPECT_EQ(point.getStart(), 2.5);
    EXPECT_FLOAT_EQ(point.getValue(), 0.75f);
    EXPECT_TRUE(point.isEndPoint());
    // The mask picks out the four point flags and asks for all of them at once; other bits may be
    // set without failing the test.
    EXPECT_EQ(point.getFlags() & (0x2000 | 0x80 | 0x100 | 0x10000), 0x2000u | 0x80 | 0x100 | 0x10000);
    EXPECT_TRUE(point.isPointEvent());
    // The integer form counts in thousandths: 0.75 gives 750.
    EXPECT_EQ(point.getExtraInteger(), 750);
    MParamEvent copy(point);
    EXPECT_TRUE(copy.isEndPoint());
    EXPECT_EQ(copy.getStart(), 2.5);
    // The copy agrees in start and end mark and is still not equal to its source, while a point is
    // equal to itself.
    EXPECT_FALSE(copy.isEqual(&point));
    EXPECT_TRUE(point.isEqual(&point));
}

TEST(MParamEvent, TheLastPointOfANodeHasTheLargestFloatAsLength)
{
    PevHeld<MListNode> node(new MListNode);
    auto* first = new MParamEvent(1.0, 0.2f);
    auto* last = new MParamEvent(4.5, 0.3f);
    // The node takes the points over: the test holds the node alone and releases neither point
    // itself.
    ASSERT_TRUE(ModelTesting::Tree::insert(node.get(), first));
    ASSERT_TRUE(ModelTesting::Tree::insert(node.get(), last));
    // A point lasts until the next one starts, here 4.5 - 1.0. With no next point, or no node at
    // all, the length is the largest float widened to double.
    EXPECT_EQ(first->getLength(), 3.5);
    EXPECT_EQ(last->getLength(), 3.4028234663852886e38);
    MParamEvent alone(2.0, 0.0f);
    EXPECT_EQ(alone.getLength(), 3.4028234663852886e38);
}

TEST(MParamEvent, AttributesKeepTheEndPointWithoutATermEntry)
{
    for (bool end : {false, true})
    {
        MParamEvent point(3.25, 0.5f, end);
        // An attribute that has nothing to do with automation, to show that storing and restoring
        // carry foreign entries along.
        point.setInt(fourCharId("Keep"), 9);
        FAttributes list;
        ASSERT_TRUE(point.storeAttributes(list));
        EXPECT_EQ(list.getFloatValue("Start"), 3.25);
        // Values such as 0.5 and 3.25 are exact in binary, so they survive the step between float
        // and double and can be compared without a tolerance.
        EXPECT_EQ(list.getFloatValue("Value"), 0.5);
        int32 mark = 0;
        // It is the result of getInt that is compared, not the mark it fills in: the entry can be
        // read for an end point and is absent for any other.
        EXPECT_EQ(list.getInt("IsCurveEnd", mark), end);
        // In this form the end point has a named entry of its own, so the kTerminatorId attribute
        // must not appear on the point; -1 means not found.
        EXPECT_EQ(point.indexOf(MParamEvent::kTerminatorId), -1);

        MParamEvent back;
        ASSERT_TRUE(back.restoreAttributes(list));
        EXPECT_EQ(back.getStart(), 3.25);
        EXPECT_FLOAT_EQ(back.getValue(), 0.5f);
        EXPECT_EQ(back.isEndPoint(), end);
        EXPECT_EQ(back.getIntOrZero(fourCharId("Keep")), 9);
        EXPECT_EQ(back.indexOf(MParamEvent::kTerminatorId), -1);
    }
}

TEST(MParamEvent, TheBinaryFormKeepsTheEndPointAndDropsTerm)
{
    for (bool end : {false, true})
    {
        PevHeld<MParamEvent> point(new MParamEvent(7.0, 0.125f, end));
        // In the binary form the end mark travels in the attribute list under kTerminatorId. The
        // write adds the entry for a moment and takes it out again, while isEndPoint goes on
        // giving the answer in memory.
        const std::vector<uint8> bytes = pevWrite(point.get());
        EXPECT_EQ(point->indexOf(MParamEvent::kTerminatorId), -1) << "removed after the write";
        EXPECT_EQ(point->isEndPoint(), end);

        PevHeld<MParamEvent> back(pevRead(bytes));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getStart(), 7.0);
        EXPECT_FLOAT_EQ(back->getValue(), 0.125f);
        EXPECT_EQ(back->isEndPoint(), end);
        // Reading turns the entry back into the end mark and removes it, so a point just read
        // looks like one that was never stored.
        EXPECT_EQ(back->indexOf(MParamEvent::kTerminatorId), -1);
        // Written again, still without the mark in memory.
        const std::vector<uint8> again = pevWrite(back.get());
        // Equal bytes show that a round trip neither loses anything nor piles up entries, even if
        // a project is stored many times.
        EXPECT_EQ(again, bytes);
        EXPECT_EQ(back->indexOf(MParamEvent::kTerminatorId), -1);
    }
}

TEST(MParamEvent, OlderClassVersionsReadTheirOwnLayout)
{
    // Version 0: the old tag first, then position and value, no list.
    std::vector<uint8> v0 = ArchiveTesting::ByteWriter().i32(1031).bytes;
    // Shared by both old layouts: version 0 has these 12 bytes behind a four-byte tag, version 1
    // has them alone.
    const std::vector<uint8> fields = pevPositionAndValue(9.5, 0.25f);
    v0.insert(v0.end(), fields.begin(), fields.end());
    PevHeld<MParamEvent> old(pevRead(pevRecord(0, v0)));
    ASSERT_NE(old, nullptr);
    // The tag of version 0 has no field in today's point, so it is kept as an attribute. A version
    // 1 record has no tag, and the attribute must then be missing rather than zero.
    EXPECT_EQ(old->getIntOrZero(MParamEvent::kOldTagId), 1031);
    EXPECT_EQ(old->getStart(), 9.5);
    EXPECT_FLOAT_EQ(old->getValue(), 0.25f);

    // Version 1: position and value only.
    PevHeld<MParamEvent> one(pevRead(pevRecord(1, fields)));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->getStart(), 9.5);
    EXPECT_EQ(one->indexOf(MParamEvent::kOldTagId), -1);
    EXPECT_FALSE(one->isEndPoint());
}

TEST(MParamEvent, ATruncatedRecordFails)
{
    std::vector<uint8> fields = pevPositionAndValue(5.0, 0.5f);
    // The current version needs the attribute list after the value.
    EXPECT_EQ(pevRead(pevRecord(2, fields)), nullptr);
    // Ten bytes hold the whole position but just two of the value's four. The record's size field
    // says ten as well, so the read fails on the value itself and not on a wrong length.
    fields.resize(10);
    EXPECT_EQ(pevRead(pevRecord(1, fields)), nullptr);
}

TEST(MParamEvent, TheHostClassesAndTheRegistryMakeADefaultPoint)
{
    // The registrars run before getInstance is asked for a class by its interface id.
    FHostClasses::runRegistrars();
    Veltraxon::FUnknown* made = FHostClasses::getInstance(Veltraxon::IParameterObject::iid);
    ASSERT_NE(made, nullptr);
    auto* face = static_cast<Veltraxon::IParameterObject*>(made);
    EXPECT_EQ(face->getValue(), 0.0f);
    // The interface pointer is not the address of a known class to the compiler, so dynamic_cast
    // finds the point behind it. The count of 1 shows that the caller owns what getInstance
    // returns.
    auto* point = dynamic_cast<MParamEvent*>(face);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->getRefCount(), 1);
    void* again = nullptr;
    ASSERT_EQ(point->queryInterface(Veltraxon::IParameterObject::iid, &again), Veltraxon::kResultOk);
    EXPECT_EQ(again, face);
    EXPECT_EQ(point->getRefCount(), 2);
    // One release for getInstance and one for queryInterface; after the second, face, again and
    // point must not be used.
    face->release();
    face->release();

    PevHeld<CmObject> byName(FClassRegistry::instance()->createInstance("MParamEvent"));
    ASSERT_NE(byName, nullptr);
    EXPECT_TRUE(byName->isTypeOf("MParamEvent"));
    EXPECT_FALSE(static_cast<MParamEvent*>(byName.get())->isEndPoint());
    // Pins the sixteen bytes of the interface id in the order toTUID gives them, so that a changed
    // id or byte order is noticed.
    const uint8 expected[16] = {0x50, 0x1b, 0x33, 0xdd, 0xb7, 0x17, 0x45, 0x33,
                                0xb7, 0x93, 0xe1, 0x40, 0x84, 0x25, 0x37, 0x5f};
    EXPECT_EQ(std::memcmp(Veltraxon::IParameterObject::iid.toTUID(), expected, 16), 0);
}

TEST(MParamEvent, SetValueChangesAtOnceOrCollectsACommand)
{
    // Supplies the root that the context further down needs; the point's own node is separate from
    // it.
    ModelTesting::Tree tree;
    PevHeld<PevNode> node(new PevNode);
    auto* point = new MParamEvent(1.0, 0.1f);
    ASSERT_TRUE(ModelTesting::Tree::insert(node.get(), point));

    // No edit, and an edit that performs at once: the value changes directly.
    EXPECT_EQ(point->setValue(nullptr, 0.4f, nullptr), 0);
    EXPECT_FLOAT_EQ(point->getValue(), 0.4f);
    PevHeld<PProjectEdit> immediate(new PProjectEdit);
    immediate->setMode(PProjectEdit::kPerformOnly);
    EXPECT_EQ(point->setValue(nullptr, 0.45f, static_cast<Veltraxon::IProjectEdit2*>(immediate.get())), 0);
    EXPECT_FLOAT_EQ(point->getValue(), 0.45f);

    // A collecting edit without a context: refused, nothing changes.
    PevHeld<PProjectEdit> edit(new PProjectEdit);
    auto* editFace = static_cast<Veltraxon::IProjectEdit2*>(edit.get());
    EXPECT_EQ(point->setValue(nullptr, 0.9f, editFace), 2);
    EXPECT_FLOAT_EQ(point->getValue(), 0.45f);
    // The refused call has not left an empty macro behind in the edit.
    EXPECT_EQ(edit->getMacro(false), nullptr);

    // With a context the command is collected, not run.
    PevHeld<MContext> context(new MContext(tree.root, node.get()));
    EXPECT_EQ(point->setValue(context.get(), 0.9f, editFace), 0);
    // A result of 0 means accepted, not changed: the point keeps 0.45 until the collected command
    // is performed.
    EXPECT_FLOAT_EQ(point->getValue(), 0.45f);
    ASSERT_NE(edit->getMacro(false), nullptr);
    EXPECT_EQ(edit->getMacro(false)->countCommands(), 1);
}

TEST(MParamEvent, TheValueCommandExchangesAndTellsTheNodeAroundEachChange)
{
    PevHeld<PevNode> node(new PevNode);
    auto* point = new MParamEvent(1.0, 0.2f);
    ASSERT_TRUE(ModelTesting::Tree::insert(node.get(), point));
    node->watched = point;
    // Inserting the point may have caused notices of its own; the log has to start empty, as each
    // step below expects exactly two.
    node->log.clear();

    PevHeld<MParamValueCommand> command(new MParamValueCommand(point, node.get(), 0.8f));
    // The command holds one value and swaps it with the point's. The pair of point and command
    // goes from 0.2 and 0.8 to 0.8 and 0.2 on perform, back again on undo, and over once more on
    // redo.
    const float expected[] = {0.8f, 0.2f, 0.8f};
    for (int32 step = 0; step < 3; ++step)
    {
        // Read before the step, since the first notice must still see this value and the second
        // the new one.
        const float before = point->getParamValue();
        if (step == 0)
            MCommand::perform(command.get());
        else if (step == 1)
            MCommand::performUndo(command.get());
        else
            command->redoIt();
        EXPECT_FLOAT_EQ(point->getParamValue(), expected[step]) << step;
        ASSERT_EQ(node->log.size(), 2u) << step;
        EXPECT_EQ(node->log[0].kind, 'n');
        EXPECT_FLOAT_EQ(node->log[0].valueSeen, before) << "told before the change";
        EXPECT_TRUE(node->log[0].expectedArguments);
        EXPECT_EQ(node->log[1].kind, 'c');
        EXPECT_FLOAT_EQ(node->log[1].valueSeen, expected[step]) << "changed(1) after it";
        EXPECT_TRUE(node->log[1].expectedArguments);
        node->log.clear();
    }

    CmLinkedList nodes, events;
    command->collectObjects(&nodes, &events);
    EXPECT_TRUE(nodes.contains(node.get()));
    EXPECT_TRUE(events.contains(point));
    // Either list may be null for a caller that does not want it; the command has to skip it.
    command->collectObjects(nullptr, nullptr);

    PevHeld<MParamValueCommand> same(new MParamValueCommand(point, node.get(), 0.3f));
    PevHeld<MParamValueCommand> other(new MParamValueCommand(point, nullptr, 0.3f));
    // Two commands unite when they concern the same point in the same node; the second candidate
    // has no node and is turned down. The differing new values, 0.8 and 0.3, do not matter.
    EXPECT_TRUE(command->uniteWith(same.get()));
    EXPECT_FALSE(command->uniteWith(other.get()));
}

TEST(MParamEvent, TheEndPointCommandTogglesTheMark)
{
    PevHeld<PevNode> node(new PevNode);
    auto* point = new MParamEvent(1.0, 0.2f);
    ASSERT_TRUE(ModelTesting::Tree::insert(node.get(), point));
    node->watched = point;
    // Works by exchange like the value command: it holds true while the point holds false, so
    // perform, undo and redo leave the point at true, false and true.
    PevHeld<MParamEndPointCommand> command(new MParamEndPointCommand(point, node.get(), true));
    MCommand::perform(command.get());
    EXPECT_TRUE(point->isEndPoint());
    MCommand::performUndo(command.get());
    EXPECT_FALSE(point->isEndPoint());
    command->redoIt();
    EXPECT_TRUE(point->isEndPoint());
    // Two notices for each of the three steps. The point was inserted before watching began, so
    // the insertion adds none.
    EXPECT_EQ(node->log.size(), 6u);
    // The command can also be made by its class name through the registry.
    PevHeld<CmObject> made(FClassRegistry::instance()->createInstance("MParamEndPointCommand"));
    EXPECT_NE(made, nullptr);
}

} // namespace
