#pragma once
// A bare audio device over a bare mixer device, for the tests of the device's
// channels, record files and transport reactions: the program's root stays
// suspended (what the test leaves pending is resumed at the end), channels
// are made without units, and the global mixer device, deck, recorder,
// transport, project window controller, disk space answers, alert presenter
// and bus numbering are put back as they were, also when an assertion ends a
// test early.

#include "audio/buses/qebopbus.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/deck/qebdeck.h"
#include "audio/deck/qebdrivechannelassoc.h"
#include "audio/deck/qebprojectwindowhook.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/recording/qebrecorder.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fdependencies.h"
#include "base/strings/vstring.h"
#include "gui/dialogs/ualert.h"
#include "qebtestdeckguard.h"
#include "qebtestenginestate.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// Records what the audio device tells the project window's controller.
class DeckopsWindowController final : public IProjectWindowController
{
public:
    void update(CmObject* sender, int32 code) override { updates.emplace_back(sender, code); }
    std::vector<std::pair<CmObject*, int32>> updates;
};

// Free bytes per folder path; folders not listed have no known volume.
class DeckopsDiskSpace final : public IQebDiskSpace
{
public:
    bool knowsVolume(FNPath* folder) override { return freeBytes.count(key(folder)) > 0; }
    bool getFreeSpace(FNPath* folder, uint64& bytes) override
    {
        ++queries;
        auto found = freeBytes.find(key(folder));
        if (found == freeBytes.end()) return false;
        bytes = found->second;
        return true;
    }
    static std::string key(const FNPath* folder)
    {
        if (!folder) return {};
        Veltraxon::String text;
        folder->getFullPath(text);
        text.toMultiByte();
        return text.text8() ? text.text8() : "";
    }
    std::map<std::string, uint64> freeBytes;
    int32 queries = 0;
};

// Change notices of the object it listens to.
class DeckopsNoticeLog final : public CmObject
{
public:
    void update(CmObject*, int32 code) override { codes.push_back(code); }
    int32 count(int32 code) const
    {
        int32 n = 0;
        for (int32 seen : codes)
            n += seen == code ? 1 : 0;
        return n;
    }
    std::vector<int32> codes;
};

// The audio device with its rates settable without a driver.
class DeckopsDeck final : public QebDeck
{
public:
    void setRates(double rate, double factor)
    {
        sampleRate = rate;
        rateFactor = factor;
        timeConverter.setDomain(TTimeDomain(TTimeDomain::kSamples, rate * factor));
    }
};

class DeckopsRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.emplace();
        root = engine->root();
        ASSERT_NE(root, nullptr);
        savedBusId = QebOpBus::getNextBusId();
        previousController = QebProjectWindowHook::install(&controller);
        previousDiskSpace = QEBDriveChannelAssoc::installDiskSpace(&disks);
        previousPresenter = UAlert::setPresenter(&DeckopsRig::presentAlert);
        alerts().clear();
        if (!FNFileSystem::instance()) ownFileSystem = new FNFileSystem;

        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        deck = new DeckopsDeck;
        QebDeck::setInstance(deck);
        deck->addDependent(&deckNotices);
    }

    void TearDown() override
    {
        deck->removeDependent(&deckNotices);
        deck->releaseRef();
        if (transport)
        {
            FDependencies::instance()->flushDeferred(transport);
            transport->releaseRef();
        }
        for (QebOpBus* bus : buses)
            bus->releaseRef();
        mixer->releaseRef();
        UAlert::setPresenter(previousPresenter);
        QEBDriveChannelAssoc::installDiskSpace(previousDiskSpace);
        QebProjectWindowHook::install(previousController);
        QebOpBus::setNextBusId(savedBusId);
        if (ownFileSystem) ownFileSystem->releaseRef();
        engine.reset();
    }

    // An audio channel of the mixer device, made through the device.
    QEBAudioChannel* makeAudioChannel()
    {
        PDeviceNode* made = deck->createChannel(1, nullptr);
        EXPECT_NE(made, nullptr);
        return made && made->isA("QEBAudioChannel") ? static_cast<QEBAudioChannel*>(made) : nullptr;
    }

    // A bus of the given speaker arrangement type as the channel's input; a
    // recorder bus (without its ring) when the channel is to record from it.
    QebOpBus* giveInput(QEBAudioChannel* channel, int32 arrangementType, bool recorderBus = false)
    {
        QebOpBus* bus = recorderBus ? new QebOpRecorder(u"deckops input", QebOpBus::kRecorder, true)
                                    : new QebOpBus(u"deckops input");
        ASpeakerArrangement arrangement(arrangementType);
        bus->setArrangement(arrangement, arrangement);
        buses.push_back(bus);
        channel->setInputBus(bus);
        return bus;
    }

    // A global transport of the test's own (the deck follows it).
    TGTransport* makeTransport()
    {
        if (!transport) transport = new TGTransport;
        return transport;
    }

    static std::vector<std::u16string>& alerts()
    {
        static std::vector<std::u16string> shown;
        return shown;
    }
    static int32 presentAlert(const UAlert::Request& request)
    {
        alerts().emplace_back(request.text ? request.text : u"");
        return 0;
    }

    std::optional<QebTestEngineState> engine;
    QebProcessRoot* root = nullptr;
    int32 savedBusId = 0;
    // Puts back the global deck and recorder after the deck went.
    QebTestDeckGuard deckGuard;
    IProjectWindowController* previousController = nullptr;
    IQebDiskSpace* previousDiskSpace = nullptr;
    UAlert::Presenter previousPresenter = nullptr;

    QEBMixerDevice* mixer = nullptr;
    DeckopsDeck* deck = nullptr;
    TGTransport* transport = nullptr;
    FNFileSystem* ownFileSystem = nullptr;
    std::vector<QebOpBus*> buses;
    DeckopsWindowController controller;
    DeckopsDiskSpace disks;
    DeckopsNoticeLog deckNotices;
};
