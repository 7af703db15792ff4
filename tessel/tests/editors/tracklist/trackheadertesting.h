#pragma once
// A track in a project built in code for the track header tests: a root
// whose track list holds one track event over a mixer channel of the audio
// engine (values only, no processing), headless drawing into a window, and
// named skin colours the tests choose.

#include "audio/channels/qebchannel.h"
#include "base/object/finitializer.h"
#include "gui/application/gdocument.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"

#include <gtest/gtest.h>

namespace TrackHeaderTesting
{

// The track's data object with a channel of the test's (not connected).
class ChannelTrackData : public MTrack
{
    CM_DECLARE_CLASS_NO_RECORD(ChannelTrackData, MTrack)

    explicit ChannelTrackData(CmObject* channel = nullptr) : channel(channel) {}
    ChannelTrackData(const ChannelTrackData& other) = default;
    CmObject* getChannel() const override { return channel; }

    CmObject* channel;
};

// A track whose timebase change can be refused, as for shared copies.
class HeaderTrack : public MTrackEvent
{
    CM_DECLARE_CLASS_NO_RECORD(HeaderTrack, MTrackEvent)

    HeaderTrack(MDataNode* node, MTrack* data) : MTrackEvent(node, data) {}
    HeaderTrack(const HeaderTrack& other) = default;

    bool changeDomain(MContext* context, MMacroCommand* macro, const TTimeDomain& domain,
                      CmContainer& visited) override
    {
        ++domainChanges;
        if (refuseDomain) return false;
        return MTrackEvent::changeDomain(context, macro, domain, visited);
    }

    bool refuseDomain = false;
    int32 domainChanges = 0;
};

inline constexpr uint32 kSelectedNameRGB = 0xE02020;
inline constexpr uint32 kNormalNameRGB = 0x20C040;
inline constexpr uint32 kMeterBackRGB = 0x505050;

class TrackHeaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        // The named colours are looked up once: they must be there before the first
        // drawing, and after the start-up, which sets up the scheme.
        UScheme* scheme = UScheme::getDefault();
        const UColor selected(kSelectedNameRGB), normal(kNormalNameRGB);
        scheme->setNamedColor("trackNameSelect", &selected);
        scheme->setNamedColor("trackNameNormal", &normal);
        const UColor meterBack(kMeterBackRGB);
        scheme->setNamedColor("vuMeterBackColor", &meterBack);
        // Colours already looked up by an earlier test take them again.
        UGuiDescription::notifySkinChanged();
        UPlatformDisplay::set(&display);
        window = new UWindow(URect(0, 0, 200, 40), u"header");
        window->show();
        root = new MRoot(&document);
        channel = new QEBChannel("HeaderChannel", u"Audio 1", nullptr, 0);
        auto* content = new MListNode(u"Audio 1");
        auto* data = new ChannelTrackData(channel);
        track = new HeaderTrack(content, data);
        data->releaseRef();
        content->releaseRef();
        track->retain(); // the fixture's, beside the track list's
        MAccessor* accessor = root->getChildNode()->createAccessor(MAccessor::kWrite);
        accessor->insert(track);
        accessor->release();
    }

    void TearDown() override
    {
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
        root->clearUpdateQueue();
        root->releaseRef();
        track->releaseRef();
        channel->releaseRef();
    }

    // The channel's meter count, as the engine sets it.
    void setMeterCount(int32 count)
    {
        channel->getMeter().setChannelCount(count);
        // A created channel counts up to 100 meters.
        channel->getVuCount().setMax(100);
        channel->getVuCount().setValue(count);
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    GDocument document;
    MRoot* root = nullptr;
    QEBChannel* channel = nullptr;
    HeaderTrack* track = nullptr;
};

} // namespace TrackHeaderTesting
