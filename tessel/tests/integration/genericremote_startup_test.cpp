// After the program's start-up a generic remote made through the component
// "Generic Remote" of "Remote Devices" and connected to a loopback surface
// moves the first mixer channel's fader, ends the edit 1.5 s later, sends a
// fader the program moves back as bytes mido reads, and comes back from the
// studio's stored device list after a restart of the studio.
//
// The start-up records add their devices to the studio that exists when they
// run, once per process, so the run goes in a fresh process of its own with a
// studio made first.

#include "audio/mixer/qebmixerdevice.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "gui/controller/ucontroller.h"
#include "midi/pmidisocket.h"
#include "model/devices/studio/pstudio.h"
#include "platform/midi/loopbackmidi.h"
#include "remote/puniremote.h"
#include "remote/puniremotecontrolmap.h"
#include "testsupport/childprocess.h"
#include "testsupport/testsupport.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

std::atomic<int64> remoteStartupClock{50000000};
int64 readRemoteStartupClock()
{
    return remoteStartupClock.load();
}

// The child's run; each failure is a line of the report.
std::string runRemoteStartup(const std::string& scratch)
{
    std::ostringstream report;
    auto fail = [&](const std::string& what) { report << what << "\n"; };
    const Platform::Midi::Endpoint surfaceOut{"Surface", "Out"};
    const Platform::Midi::Endpoint surfaceIn{"Surface", "In"};
    Platform::Midi::LoopbackMidi loopback(0);
    loopback.addSource(surfaceOut);
    loopback.addDestination(surfaceIn);
    Platform::Midi::ScopedBackend scope(loopback);
    UController::setClock(&readRemoteStartupClock);

    FPreInitializer::runAll();
    auto* studio = new PStudio;
    auto* transport = new TGTransport;
    FInitializer::runAll();

    bool listed = false;
    for (int32 i = 0; i < studio->countDeviceCategories(); ++i)
        listed = listed || std::string(studio->getDeviceCategory(i)) == "Remote Devices";
    if (!listed) fail("the studio lists no category \"Remote Devices\"");
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!mixer) return report.str() + "no mixer device after the start-up\n";
    if (!mixer->getChannel(0)) mixer->createChannel(nullptr, PMixerChannel::kDisk);
    PDeviceNode* first = mixer->getChannel(0);
    UValue* fader = first ? first->getParameterByTag(1025) : nullptr;
    if (!fader) return report.str() + "the mixer has no first channel with a fader\n";

    studio->startDevices();
    // As the device set-up adds a device: made by the component, then added.
    CmObject* made = FComponentRegistry::instance()->createComponent(studio, "Remote Devices", "Generic Remote");
    if (!made || !made->isA("PUniRemote")) return report.str() + "the component \"Generic Remote\" made no remote\n";
    auto* remote = static_cast<PUniRemote*>(made);
    if (!studio->addDevice(remote, 0)) return report.str() + "the studio refused the remote\n";
    if (std::string(remote->getDeviceClass()) != "Remote Devices") fail("the remote is not of its category");
    if (!remote->isActive()) remote->activatePorts();
    PPort* source = PMidiSystem::instance().findSource("Surface", "Out");
    PPort* destination = PMidiSystem::instance().findDestination("Surface", "In");
    if (!source || !destination) return report.str() + "the loopback surface has no sockets\n";
    remote->connect(static_cast<CmObject*>(source));
    remote->connect(static_cast<CmObject*>(destination));
    UController::instance().idle(); // "ResetAll": the default bank
    if (!remote->getActiveBank()) fail("no bank active after the connect");

    // Controller 7, value 100, channel 1.
    loopback.setTime(1000000000);
    loopback.inject(surfaceOut, {0xB0, 7, 100}, 1000000000);
    if (!loopback.waitForInput()) fail("the surface's message was not delivered");
    UController::instance().idle();
    const int32 expected =
        int32(int64(100) * (int64(fader->getIntMax()) - fader->getIntMin()) / 127 + fader->getIntMin());
    if (fader->getIntValue() != expected)
        fail("the fader stands at " + std::to_string(fader->getIntValue()) + ", not " + std::to_string(expected));
    if (!fader->isEditing()) fail("the fader is not held in an edit");
    remoteStartupClock.fetch_add(1500);
    UController::instance().idle();
    if (!fader->isEditing()) fail("the edit ended before 1.5 s");
    remoteStartupClock.fetch_add(1);
    UController::instance().idle();
    if (fader->isEditing()) fail("the edit did not end 1.5 s after the message");

    // A fader the program moves goes back to the surface.
    remote->getControlMap()->getEntry(0)->getData().flags |= PUniRemoteControlEntry::kTransmit;
    loopback.clearArrived();
    fader->setValueAndUpdate(fader->getIntMin());
    UController::instance().idle();
    PMidiOutput::waitForPosted();
    loopback.setTime(2000000000);
    std::string bytes;
    for (const auto& message : loopback.arrived(surfaceIn))
        for (uint8 b : message.bytes)
            bytes += (bytes.empty() ? "" : ",") + std::to_string(int(b));
    const std::string script = scratch + "/read.py";
    std::ofstream(script) << "import mido\nfor m in mido.parse_all([" << bytes
                          << "]):\n    print(m.type, m.channel, m.control, m.value)\n";
    std::string output;
    if (QuivraTesting::runCommand("/usr/bin/python3 '" + script + "'", output) != 0)
        fail("mido could not read what was sent: " + output);
    else if (output != "control_change 0 7 0\n")
        fail("mido read \"" + output + "\" from the surface's input");

    // The device set-up brings the remote back after a restart.
    const std::string name = remote->getDeviceName();
    studio->storeDeviceList();
    studio->stopDevices();
    studio->removeAllDevices();
    studio->restoreDeviceList();
    PDevice* again = studio->findDeviceOfClass("PUniRemote");
    if (!again) fail("the stored device list brought no generic remote back");
    else if (static_cast<PRemote*>(again)->getDeviceName() != name)
        fail("the remote came back as " + static_cast<PRemote*>(again)->getDeviceName());
    studio->removeAllDevices();
    studio->releaseRef();
    transport->releaseRef();
    return report.str();
}

} // namespace

TEST(GenericRemoteStartUp, ASurfaceMovesTheFirstMixerChannelAndHearsItBack)
{
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "Debian's python3 with python3-mido is needed";
    QuivraTesting::TempFolder scratch("quivra-remote-startup");
    // A fresh process: the start-up records run once per process.
    QuivraTesting::inChildProcess([&] { EXPECT_EQ(runRemoteStartup(scratch.at("")), ""); });
}
