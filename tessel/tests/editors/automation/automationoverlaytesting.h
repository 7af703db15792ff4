#pragma once
// A track with automation for the overlay factories: a plain track event
// whose automation node's first automation track is connected to a device
// node with a few automatable parameters (none: the node has no lane to
// append), the track's own controller as the registry makes it, and a test
// factory derived from AutomationOverlayTrackFactory whose track view is a
// plain track view, counted.

#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "editors/automation/automationoverlaytrackfactory.h"
#include "editors/automation/moverlaytimeview.h"
#include "editors/automation/pautotrackview.h"
#include "editors/tracklist/ptrackcontroller.h"
#include "editors/tracklist/ptrackview.h"
#include "gui/application/gdocument.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/uplatformdisplay.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationtrack.h"
#include "model/contexts/mcontext.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/events/meventcontroller.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace AutomationOverlayTesting
{

class OverlayDevice : public PDeviceNode
{
public:
    explicit OverlayDevice(std::vector<int32> tags) : PDeviceNode("Channel", nullptr, nullptr), tags(tags)
    {
        for (int32 tag : this->tags)
        {
            auto* value = new UIntValue(0, 100);
            value->setFormatter(this, tag, false);
            values[tag] = value;
        }
    }
    ~OverlayDevice() override
    {
        for (auto& [tag, value] : values)
        {
            value->setFormatter(nullptr, tag, false);
            value->releaseRef();
        }
    }
    int32 countParameters() override { return static_cast<int32>(tags.size()); }
    int32 getParameterTag(int32 index) override
    {
        return index >= 0 && index < countParameters() ? tags[static_cast<size_t>(index)] : -1;
    }
    UValue* getParameterByTag(int32 tag) override
    {
        auto found = values.find(tag);
        return found == values.end() ? nullptr : found->second;
    }
    bool isAutomatable(int32 tag) override { return values.count(tag) != 0; }
    int32 getDefaultAutomationTag() override { return tags.empty() ? -1 : tags.front(); }

    std::vector<int32> tags;
    std::map<int32, UValue*> values;
};

class OverlayTrack : public MTrackEvent
{
    CM_DECLARE_CLASS_NO_RECORD(OverlayTrack, MTrackEvent)

    OverlayTrack(MDataNode* node, MTrack* data) : MTrackEvent(node, data) {}
    OverlayTrack(const OverlayTrack& other) = default;
};

// A track view that fills what it draws of its events in one colour.
class FilledTrackView : public PTrackView
{
    CM_DECLARE_CLASS_IDENTITY(FilledTrackView, PTrackView)

    static constexpr uint32 kFill = 0x336699;

    // A notice code no sender of the tree uses.
    static constexpr int32 kCountedNotice = 424242;

    FilledTrackView(MTrackEvent* track, MContext* context) : PTrackView(track, context) {}
    void update(CmObject* sender, int32 code) override
    {
        if (code == kCountedNotice) ++heard;
        PTrackView::update(sender, code);
    }
    using CmObject::update;
    bool onMouseMove(const Veltraxon::Point& where) override
    {
        ++moves;
        lastMove = where;
        return true;
    }
    void drawEvents(UDrawPort& port, const Veltraxon::Rect& rect) override
    {
        port.setBrush(UBrush(UColor::fromRgb(kFill)));
        port.fillRect(rect);
    }

    int32 heard = 0;
    int32 moves = 0;
    Veltraxon::Point lastMove;
};

// The factory the tests derive, as the audio and instrument tracks do.
class TestOverlayFactory : public AutomationOverlayTrackFactory
{
    CM_DECLARE_CLASS_IDENTITY(TestOverlayFactory, AutomationOverlayTrackFactory)

    explicit TestOverlayFactory(MTrackEvent* track) : AutomationOverlayTrackFactory(track) {}
    TestOverlayFactory(const TestOverlayFactory& other) = default;
    CmObject* clone() const override { return new TestOverlayFactory(*this); }

    MTimeView* createTrackView(MTrackEvent* forTrack, MContext* parent) override
    {
        ++made;
        if (failing) return nullptr;
        auto* view = new FilledTrackView(forTrack, parent);
        view->setFrameRect(URect(0, 30, 400, 54), false);
        return view;
    }

    int32 made = 0;
    bool failing = false;
};

class OverlayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        UPlatformDisplay::set(&display);
        root->markActivated();
        parent = new MContext(root);
    }
    void TearDown() override
    {
        parent->releaseRef();
        for (MTrackEvent* track : tracks)
        {
            dropCachedController(track);
            if (MAutomationNode* node = track->getAutomationNode())
            {
                for (int32 i = 0, n = node->countTrackEvents(); i < n; ++i)
                    dropCachedController(node->trackEventAt(i));
                node->resetConnections();
            }
            track->releaseRef();
        }
        for (OverlayDevice* device : devices)
            device->releaseRef();
        root->clearUpdateQueue();
        root->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    // A release that leaves only the event's cache entry drops the cached
    // controller, and with it its hold on the event.
    static void dropCachedController(MEvent* event)
    {
        if (CmObject* controller = event ? event->peekController() : nullptr)
        {
            controller->retain();
            controller->releaseRef();
        }
    }

    // No automation node with `automation` false; a device with `tags`
    // otherwise (none without `device`).
    OverlayTrack* addTrack(bool automation, bool device = true, std::vector<int32> tags = {1025, 1026})
    {
        auto* content = new MListNode(u"Track");
        auto* data = new MTrack;
        auto* track = new OverlayTrack(content, data);
        content->releaseRef();
        data->releaseRef();
        tracks.push_back(track);
        if (!automation) return track;
        auto* node = new MAutomationNode(root, PConnectionInfo("Channel"));
        track->setAutomationNode(node);
        node->releaseRef();
        if (device)
        {
            auto* made = new OverlayDevice(std::move(tags));
            devices.push_back(made);
            node->connectDevice(made);
        }
        return track;
    }
    // A lane appended to the node by hand (a node without device cannot make
    // one).
    static MAutomationTrackEvent* appendLane(MTrackEvent* track, int32 tag)
    {
        MAutomationNode* node = track->getAutomationNode();
        auto* lane = new MAutomationTrackEvent(node->getTrack(0), tag);
        lane->setAppended(true);
        MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
        EXPECT_TRUE(accessor->insert(lane));
        accessor->release();
        return lane;
    }
    OverlayDevice* deviceOf(MTrackEvent* track) const
    {
        return static_cast<OverlayDevice*>(track->getAutomationNode()->getTrackDevice(0));
    }
    // The lane whose controller the track's controller holds; null without.
    static MEvent* overlayLaneOf(PTrackController* controller)
    {
        CmObject* held = controller ? controller->getAutomationController() : nullptr;
        return held ? static_cast<MEventController*>(held)->getEvent() : nullptr;
    }

    Platform::HeadlessDisplay display;
    GDocument document;
    MRoot* root = new MRoot(&document);
    MContext* parent = nullptr;
    std::vector<MTrackEvent*> tracks;
    std::vector<OverlayDevice*> devices;
};

} // namespace AutomationOverlayTesting
