// Driver devices and their ports over a scripted driver device: ports built
// from the driver's ports and matched again when they come back, driver ports
// that run only while an enabled port is connected, roles, latencies,
// settings, the older binary block and connections handed to a replacing device.

#include "audio/drosk/pdroskdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "model/devices/ports/pport.h"

#include "../support/qebtestdroskdevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

// A port of another device to connect to.
PPort* edevPeer(bool input, bool enabled = true)
{
    // The casts bring both arms to PPort*, since the conditional operator finds no common type for
    // two unrelated derived pointers.
    PPort* peer = input ? static_cast<PPort*>(new PInput(nullptr, "peer"))
                        : static_cast<PPort*>(new POutput(nullptr, "peer"));
    if (!enabled) peer->setFlags(PPort::kInactive);
    return peer;
}

// Works on a copy because toMultiByte converts the string in place. A null text8 becomes "", as a
// std::string must not be built from a null pointer.
std::string edevText(const ConstString& text)
{
    String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// Every test starts with two driver outputs and one driver input. In the fake driver, ports[0]
// holds the outputs and ports[1] the inputs, in the order they were added. Each test releases its
// own devices, while the peers stay with the fixture.
class DroskDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver.add(Drosk::kOutputPorts, "Out 1", "Main L");
        driver.add(Drosk::kOutputPorts, "Out 2");
        driver.add(Drosk::kInputPorts, "In 1");
    }
    void TearDown() override
    {
        // A test left early by a failed ASSERT has not released its device, so a peer can still be
        // connected here. Its connections are cut before its reference is given back.
        for (PPort* peer : peers)
        {
            peer->disconnectAll();
            peer->releaseRef();
        }
    }
    PPort* peer(bool input, bool enabled = true)
    {
        // The list takes over the reference that edevPeer returns, so a test must not release a
        // peer itself.
        peers.push_back(edevPeer(input, enabled));
        return peers.back();
    }
    std::vector<PPort*> peers;
    QebTestDroskDevice driver;
};

TEST_F(DroskDeviceTest, BuildsOnePortPerDriverPortNamedAfterIt)
{
    // The constructor already builds the ports: the counts below hold without a call to
    // buildPorts.
    auto* device = new PDroskDevice(u"Edev Card", &driver);
    EXPECT_EQ(edevText(device->getTitleString()), "Edev Card");
    EXPECT_STREQ(device->getID().text8(), "Edev Card");
    ASSERT_EQ(device->countPorts(Drosk::kOutputPorts), 2);
    ASSERT_EQ(device->countPorts(Drosk::kInputPorts), 1);

    PDroskDevicePort* out1 = device->getPort(Drosk::kOutputPorts, 0);
    PDroskDevicePort* out2 = device->getPort(Drosk::kOutputPorts, 1);
    PDroskDevicePort* in1 = device->getPort(Drosk::kInputPorts, 0);
    EXPECT_STREQ(out1->getName().text8(), "Out 1");
    // The label only where it differs from the name.
    EXPECT_EQ(edevText(out1->getUserName()), "Main L");
    EXPECT_TRUE(out2->getUserName().isEmpty());
    EXPECT_TRUE(out1->isOutput());
    EXPECT_FALSE(in1->isOutput());
    for (PDroskDevicePort* port : {out1, out2, in1})
    {
        // Masking and then comparing demands both flags; testing the masked value for non-zero
        // would pass with just one of them.
        EXPECT_EQ(port->getFlags() & (PPort::kMulti | PPort::kTerminal), PPort::kMulti | PPort::kTerminal);
        EXPECT_STREQ(port->getType(), "audio");
        EXPECT_STREQ(port->getSubType(), "system");
        // Nothing connected: the driver port is off and the port inactive.
        EXPECT_TRUE(port->getFlags() & PPort::kInactive);
        EXPECT_FALSE(static_cast<QebTestDroskPort*>(port->getDriverPort())->active);
        EXPECT_EQ(port->getBuffer(), nullptr);
    }
    // One reference is the driver's own and one belongs to the device port. The count has to be
    // back at 1 once the device is gone.
    EXPECT_EQ(driver.ports[0][0]->references, 2u);

    // Asked for the driver's interfaces, the objects answer what they hold.
    void* answer = nullptr;
    ASSERT_EQ(device->queryInterface(Drosk::IDevice::iid, &answer), kResultOk);
    EXPECT_EQ(answer, &driver);
    ASSERT_EQ(out1->queryInterface(Drosk::IPort::iid, &answer), kResultOk);
    EXPECT_EQ(answer, driver.ports[0][0].get());
    // Gives back the reference that came with the answer; otherwise the driver port's count would
    // end at 2 instead of 1.
    static_cast<Drosk::IPort*>(answer)->release();
    ASSERT_EQ(out1->queryInterface(IAudioPort::iid, &answer), kResultOk);
    // The answer is the address of the interface part of the object, which can differ from the
    // address of out1 itself, so the expected pointer is cast to the interface first.
    EXPECT_EQ(answer, static_cast<IAudioPort*>(out1));
    out1->release();
    EXPECT_STREQ(device->getDeviceKind(), "Qeb Tarquell");

    device->releaseRef();
    EXPECT_EQ(driver.ports[0][0]->references, 1u);
}

// The state is worked out anew on each change: connecting, a peer switched on or off, and
// disconnecting. The driver port runs as long as at least one connected peer is active, and
// kInactive on the device port mirrors that.
TEST_F(DroskDeviceTest, ADriverPortRunsOnlyWhileAnEnabledPortIsConnected)
{
    auto* device = new PDroskDevice(u"Edev Activation", &driver);
    PDroskDevicePort* out = device->getPort(Drosk::kOutputPorts, 1);
    QebTestDroskPort* driverPort = driver.ports[0][1].get();
    PPort* disabled = peer(true, false);
    PPort* enabled = peer(true);

    // The connection itself succeeds, but a peer flagged inactive does not count as a reason to
    // run the driver port.
    ASSERT_TRUE(out->connect(disabled));
    EXPECT_FALSE(driverPort->active);
    EXPECT_TRUE(out->getFlags() & PPort::kInactive);

    // Connected from the other side as well as from this one.
    ASSERT_TRUE(enabled->connect(out));
    EXPECT_TRUE(driverPort->active);
    EXPECT_FALSE(out->getFlags() & PPort::kInactive);
    // The buffer is the driver port's own memory, not a copy. An unconnected port answers null
    // instead.
    EXPECT_EQ(out->getBuffer(), driverPort->buffer.data());

    // A peer switched off tells its connections.
    enabled->setActive(false);
    EXPECT_FALSE(driverPort->active);
    // From here the two names are reversed: the peer called disabled is active and the one called
    // enabled is not. Both are still connected, and one active peer is enough to start the driver
    // port again.
    disabled->setActive(true);
    EXPECT_TRUE(driverPort->active);

    // Removes the one active peer. A connection remains, but it leads to an inactive port, so the
    // driver port stops.
    ASSERT_TRUE(out->disconnect(disabled));
    EXPECT_FALSE(driverPort->active);
    EXPECT_TRUE(out->getFlags() & PPort::kInactive);
    device->releaseRef();
}

// Follows one device through losing its driver and getting another one. Matching goes by port
// name, so the same PDroskDevicePort objects, and the connections they hold, carry on with new
// driver ports.
TEST_F(DroskDeviceTest, PortsComingBackByNameKeepTheirConnections)
{
    auto* device = new PDroskDevice(u"Edev Replug", &driver);
    PPort* listener = peer(true);
    PPort* source = peer(false);
    PDroskDevicePort* out1 = device->getPort(Drosk::kOutputPorts, 0);
    PDroskDevicePort* out2 = device->getPort(Drosk::kOutputPorts, 1);
    PDroskDevicePort* in1 = device->getPort(Drosk::kInputPorts, 0);
    ASSERT_TRUE(out1->connect(listener));
    ASSERT_TRUE(in1->connect(source));

    // Unplugged: the ports keep connections without driver ports.
    device->dropDriverDevice();
    EXPECT_EQ(device->getDriverDevice(), nullptr);
    EXPECT_EQ(out1->getDriverPort(), nullptr);
    EXPECT_EQ(out1->getConnectionCount(), 1);
    EXPECT_EQ(out1->getBuffer(), nullptr);
    // Without a driver device, building must leave the ports as they are. Were they removed for
    // lack of driver ports, the connections would be lost on unplugging.
    device->buildPorts(Drosk::kOutputPorts);
    EXPECT_EQ(device->countPorts(Drosk::kOutputPorts), 2);

    // The hardware comes back with new port objects, one port fewer and one more.
    QebTestDroskDevice back;
    // "Out 1" now comes second, so that matching by position would show: it would give out1 the
    // driver port "Out 3".
    back.add(Drosk::kOutputPorts, "Out 3");
    back.add(Drosk::kOutputPorts, "Out 1");
    back.add(Drosk::kInputPorts, "In 1");
    // The driver device has to be set before the ports are built, and each direction is built by a
    // call of its own.
    device->setDriverDevice(&back);
    device->buildPorts(Drosk::kOutputPorts);
    device->buildPorts(Drosk::kInputPorts);

    ASSERT_EQ(device->countPorts(Drosk::kOutputPorts), 2);
    // A port that is kept stays ahead of new ones: out1 is at index 0 although the driver lists it
    // second, and "Out 3" follows at index 1. "Out 2" finds no driver port of its name and goes.
    EXPECT_EQ(device->getPort(Drosk::kOutputPorts, 0), out1);
    EXPECT_EQ(out1->getDriverPort(), back.ports[0][1].get());
    EXPECT_TRUE(out1->isConnectedTo(listener));
    // The listener never left out1, so the new driver port starts on being matched, with no new
    // call to connect.
    EXPECT_TRUE(back.ports[0][1]->active);
    EXPECT_STREQ(device->getPort(Drosk::kOutputPorts, 1)->getName().text8(), "Out 3");
    EXPECT_NE(device->getPort(Drosk::kOutputPorts, 1), out2);
    EXPECT_EQ(device->getPort(Drosk::kInputPorts, 0), in1);
    EXPECT_TRUE(in1->isConnectedTo(source));
    EXPECT_TRUE(back.ports[1][0]->active);
    // The old driver ports were given back.
    EXPECT_EQ(driver.ports[0][0]->references, 1u);

    // A driver port of another name is refused; the same one changes nothing.
    EXPECT_FALSE(out1->setDriverPort(back.ports[0][0].get()));
    EXPECT_TRUE(out1->setDriverPort(back.ports[0][1].get()));
    EXPECT_EQ(out1->getDriverPort(), back.ports[0][1].get());
    device->releaseRef();
}

// A role is stored as text and not as its number, and a port without a role stores no entry at
// all, so restoring can tell the two apart.
TEST_F(DroskDeviceTest, RolesAreStoredByNameAndOnlyWhenDefined)
{
    // What a device's ports were given is kept by the device's name for the
    // process: each round of a repeated run has a device of its own.
    static char16 rounds = u'A';
    const char16 name[] = {u'E', u'd', u'e', u'v', u' ', u'R', u'o', u'l', u'e', u's', u' ', rounds++, 0};
    auto* device = new PDroskDevice(name, &driver);
    PDroskDevicePort* port = device->getPort(Drosk::kOutputPorts, 0);
    // 0x7fffffff is the code of a port without a role; both name getters answer null for it.
    EXPECT_EQ(port->getRoleCode(), 0x7fffffff);
    EXPECT_EQ(port->getRoleName(), nullptr);
    EXPECT_EQ(port->getRole(), nullptr);

    FAttributes undefined;
    ASSERT_TRUE(port->storeState(undefined));
    String text;
    EXPECT_FALSE(undefined.getString("Role", text));

    port->setRole(2);
    FAttributes stored;
    ASSERT_TRUE(port->storeState(stored));
    ASSERT_TRUE(stored.getString("Role", text));
    EXPECT_EQ(edevText(text), port->getRoleName());

    // "LEFT" shows that upper and lower case do not matter. A name that matches no role is no
    // error: restoring succeeds and the port keeps the role it had.
    struct Case
    {
        const char8* stored;
        int32 role;
    } const cases[] = {{"LEFT", 1}, {"Right", 2}, {"no such speaker", 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        // Set again for each case, so that the unknown name is seen to leave 3 in place and not
        // the 2 of the case before it.
        port->setRole(3);
        FAttributes attributes;
        attributes.setString("Role", c.stored);
        ASSERT_TRUE(port->restoreState(attributes));
        EXPECT_EQ(port->getRoleCode(), c.role);
    }
    device->releaseRef();
}

TEST_F(DroskDeviceTest, LatencyBufferAndIndexComeFromTheDriver)
{
    // The value is 30064771200, more than 32 bits hold. The port answers with the low 32 bits,
    // which are 128.
    driver.outputLatency = (int64{7} << 32) + 128;
    driver.inputLatency = 64;
    driver.ports[0][0]->index = 5;
    auto* device = new PDroskDevice(u"Edev Latency", &driver);
    PDroskDevicePort* out = device->getPort(Drosk::kOutputPorts, 0);
    PDroskDevicePort* in = device->getPort(Drosk::kInputPorts, 0);
    EXPECT_EQ(out->getLatency(), 128);
    EXPECT_EQ(in->getLatency(), 64);
    // Starts at a value the driver does not give, so the 5 below proves that the call wrote it.
    int32 index = -1;
    EXPECT_TRUE(out->getDriverPortIndex(index));
    EXPECT_EQ(index, 5);
    // A driver port without the extension answers nothing.
    EXPECT_FALSE(in->getDriverPortIndex(index));

    device->dropDriverDevice();
    EXPECT_EQ(out->getLatency(), 0);
    EXPECT_FALSE(out->getDriverPortIndex(index));
    // A port of no device has no latency.
    PDroskDevicePort loose;
    EXPECT_EQ(loose.getLatency(), 0);
    device->releaseRef();
}

// Three passes share out the new ports, and a port taken in one pass is not available in the next.
// The names and roles are chosen so that each pass finds exactly one pair. By order alone, W would
// get A's connection, X B's and Y C's.
TEST_F(DroskDeviceTest, AReplacingDeviceTakesConnectionsByLabelThenRoleThenOrder)
{
    QebTestDroskDevice oldDriver;
    oldDriver.add(Drosk::kOutputPorts, "A", "Main L");
    oldDriver.add(Drosk::kOutputPorts, "B");
    oldDriver.add(Drosk::kOutputPorts, "C");
    oldDriver.add(Drosk::kOutputPorts, "D");
    QebTestDroskDevice newDriver;
    newDriver.add(Drosk::kOutputPorts, "W");
    newDriver.add(Drosk::kOutputPorts, "X");
    newDriver.add(Drosk::kOutputPorts, "Y", "Main L");
    auto* previous = new PDroskDevice(u"Edev Old", &oldDriver);
    auto* next = new PDroskDevice(u"Edev New", &newDriver);
    // C and X have the same role but different positions and no label in common, so only the role
    // can bring them together.
    previous->getPort(0, 2)->setRole(4);
    next->getPort(0, 1)->setRole(4);
    // Hides the fixture's list of the same name. The calls to peer() still add to that list, so
    // TearDown releases these ports too.
    PPort* peers[4];
    for (int32 i = 0; i < 4; ++i)
    {
        peers[i] = peer(true);
        ASSERT_TRUE(previous->getPort(0, i)->connect(peers[i]));
    }

    next->takeConnectionsFrom(previous);
    // Y by label from A, X by role from C, W in order from B; D keeps its own.
    EXPECT_TRUE(next->getPort(0, 2)->isConnectedTo(peers[0]));
    EXPECT_TRUE(next->getPort(0, 1)->isConnectedTo(peers[2]));
    EXPECT_TRUE(next->getPort(0, 0)->isConnectedTo(peers[1]));
    EXPECT_TRUE(previous->getPort(0, 3)->isConnectedTo(peers[3]));
    // Connections are moved, not copied: the three ports that found a partner are left with none.
    // The fourth had no new port to go to.
    for (int32 i = 0; i < 3; ++i) EXPECT_EQ(previous->getPort(0, i)->getConnectionCount(), 0) << i;
    EXPECT_TRUE(newDriver.ports[0][0]->active);
    previous->releaseRef();
    next->releaseRef();
}

// Settings are written by storeDeviceSettings and read by the constructor, under the device's name
// in a pool shared by the whole process.
TEST_F(DroskDeviceTest, SettingsGoToTheDeviceGroupAndTheOlderGroupIsReadOnce)
{
    FDefaultPool* pool = FDefaultPool::instance();
    driver.clockSource = 3;
    driver.directMonitor = true;
    {
        auto* device = new PDroskDevice(u"Edev Settings", &driver);
        device->storeDeviceSettings();
        device->releaseRef();
    }
    // With false as the last argument a missing group is not created, so null means that nothing
    // was stored.
    FDefaults* group = pool->getDefaults("Edev Settings", 0, false);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getInt("ClockSourceIndex"), 3);
    EXPECT_EQ(group->getInt("DirectMonitor"), 1);

    QebTestDroskDevice restored;
    group->setInt("DirectMonitor", 0);
    // Starts opposite to the stored 0, so that false afterwards can only have come from the group.
    restored.directMonitor = true;
    auto* device = new PDroskDevice(u"Edev Settings", &restored);
    EXPECT_EQ(restored.clockSource, 3);
    EXPECT_FALSE(restored.directMonitor);
    device->releaseRef();
    // The pool outlives the test; a group left behind would be found by a later round of a
    // repeated run.
    pool->removeDefaults("Edev Settings");

    // Without the group, the older one gives the direct monitor and goes.
    FDefaults* older = pool->getDefaults("QebAudioDevice\\Edev Older", 0, true);
    older->setInt("DirectMonitor", 1);
    QebTestDroskDevice legacy;
    device = new PDroskDevice(u"Edev Older", &legacy);
    EXPECT_TRUE(legacy.directMonitor);
    // The older group gives the direct monitor and nothing else, so the clock source keeps its
    // initial value.
    EXPECT_EQ(legacy.clockSource, 0);
    EXPECT_EQ(pool->getDefaults("QebAudioDevice\\Edev Older", 0, false), nullptr);
    // An unplugged device stores nothing.
    device->dropDriverDevice();
    device->storeDeviceSettings();
    EXPECT_EQ(pool->getDefaults("Edev Older", 0, false), nullptr);
    device->releaseRef();
}

// The older binary device block, written as the earlier program wrote it.
struct EdevBlockRecord
{
    int32 role;
    const char8* label;
    bool visible;
};

// Writes version, length, 300 bytes to skip, then a counted list of outputs and one of inputs. The
// output count is passed separately from the records so that a test can claim more than there are,
// and the length can be bent by lengthAdjust. The caller owns the returned stream.
FMemoryStream* edevWriteBlock(int32 version, int32 lengthAdjust, const std::vector<EdevBlockRecord>& outputs,
                              int32 outputCount, const std::vector<EdevBlockRecord>& inputs, int32 trailing)
{
    auto* stream = new FMemoryStream;
    FNewArchive archive(stream, true);
    stream->writeInt32(version);
    // The length is known only after the lists are written, so a placeholder goes here, at offset
    // 4, and is overwritten later.
    const int64 lengthAt = stream->tell();
    stream->writeInt32(0);
    char8 skipped[300] = {};
    stream->write(skipped, sizeof(skipped));
    auto writeList = [&](const std::vector<EdevBlockRecord>& records, int32 count) {
        stream->writeInt32(count);
        for (const EdevBlockRecord& record : records)
        {
            stream->writeInt32(0);
            ASpeakerArrangement arrangement;
            arrangement.writeBinary(archive);
            stream->writeInt32(record.role);
            stream->writeInt32(0);
            FString label(record.label);
            label.writeBinary(archive);
            stream->writeInt32(record.visible ? 1 : 0);
        }
    };
    writeList(outputs, outputCount);
    writeList(inputs, static_cast<int32>(inputs.size()));
    const int64 end = stream->tell();
    stream->seek(lengthAt, 0);
    // The length counts from its own field, so its four bytes are included and no valid block has
    // a length below 4.
    stream->writeInt32(static_cast<int32>(end - lengthAt) + lengthAdjust);
    stream->seek(end, 0);
    // These words lie outside the stated length and show whether a reader went too far.
    for (int32 i = 0; i < trailing; ++i) stream->writeInt32(0x5eed);
    stream->rewind();
    return stream;
}

TEST_F(DroskDeviceTest, TheOlderBinaryBlockIsReadIntoThePortsAndNoFurther)
{
    auto* device = new PDroskDevice(u"Edev Block", &driver);
    // Three output records meet two ports. The third has nowhere to go but must still be read
    // through, or the input list after it would be read from the wrong place.
    const std::vector<EdevBlockRecord> outputs = {{1, "Left Out", true}, {2, "Right Out", false}, {3, "Gone", true}};
    const std::vector<EdevBlockRecord> inputs = {{0, "Mic", true}};

    {
        FMemoryStream* stream = edevWriteBlock(131072, 0, outputs, 3, inputs, 1);
        FNewArchive archive(stream, false);
        EXPECT_TRUE(device->readBinary(archive));
        int32 after = 0;
        ASSERT_TRUE(stream->readInt32(after));
        // Reading this word next proves that readBinary left the stream exactly at the end of the
        // block.
        EXPECT_EQ(after, 0x5eed);
        stream->releaseRef();
    }
    EXPECT_EQ(device->getPort(0, 0)->getRoleCode(), 1);
    EXPECT_EQ(edevText(device->getPort(0, 0)->getUserName()), "Left Out");
    EXPECT_TRUE(device->getPort(0, 0)->isVisible());
    EXPECT_EQ(device->getPort(0, 1)->getRoleCode(), 2);
    EXPECT_FALSE(device->getPort(0, 1)->isVisible());
    EXPECT_EQ(device->getPort(1, 0)->getRoleCode(), 0);
    EXPECT_EQ(edevText(device->getPort(1, 0)->getUserName()), "Mic");

    struct Case
    {
        const char* name;
        int32 version;
        // Added to the true length. With -100000 the length turns negative and reading ends after
        // 8 bytes, the version and the length; with -20 the block ends inside its last records.
        int32 lengthAdjust;
        // One billion is claimed while three records follow, so the reader has to stop at the
        // bound of the block and not trust the count.
        int32 outputCount;
        bool result;
        int64 stopsAt; // -1: the block's end
    } const cases[] = {
        {"version 131071", 131071, 0, 3, false, 4},
        {"length below 4", 131072, -100000, 3, false, 8},
        {"count beyond the block", 131072, 0, 1'000'000'000, false, -1},
        {"block shorter than its records", 131072, -20, 3, false, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        device->getPort(0, 0)->setRole(9);
        FMemoryStream* stream = edevWriteBlock(c.version, c.lengthAdjust, outputs, c.outputCount, inputs, 0);
        FNewArchive archive(stream, false);
        EXPECT_EQ(device->readBinary(archive), c.result);
        if (c.stopsAt >= 0)
        {
            EXPECT_EQ(stream->tell(), c.stopsAt);
        }
        // Only the refused version is certain to leave the ports alone. A block that fails later
        // may already have replaced the 9 with a role from its first records.
        if (c.version < 131072)
        {
            EXPECT_EQ(device->getPort(0, 0)->getRoleCode(), 9);
        }
        stream->releaseRef();
    }
    device->releaseRef();
}

} // namespace
