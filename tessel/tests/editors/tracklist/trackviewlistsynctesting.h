#pragma once
// The selection and command tests' fixture of the event area: tracks "A", "B" and "C" whose edit unit is a
// track view over the track's content (events at 0, 10 and 20 s, 5 s long),
// a folder "F" with a view of its own, and one track without a view; each
// records the messages it hears. The event area shows the list.

#include "tessel/tests/editors/tracklist/tracklisttesting.h"

#include "base/messages/fmessenger.h"
#include "editors/tracklist/ptracklistselection.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "model/root/mroot.h"

namespace TrackViewListTesting
{

using namespace TrackListTesting;

class SyncEvent : public MEvent
{
    CM_DECLARE_CLASS_NO_RECORD(SyncEvent, MEvent)

    explicit SyncEvent(double start = 0.0) : start(start) {}
    SyncEvent(const SyncEvent& other) = default;
    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    double getSnapOffset() const override { return snapOffset; }
    // One event from this one's start to the later end.
    MEvent* glue(MContext*, MEvent* other) override
    {
        auto* joined = new SyncEvent(start);
        joined->length = std::max(start + length, other->getStart() + other->getLength()) - start;
        return joined;
    }
    double start;
    double length = 5.0;
    double snapOffset = 0.0;
};

// An event with content: two parts over one node are shared copies.
class SyncPart : public SyncEvent
{
    CM_DECLARE_CLASS_NO_RECORD(SyncPart, SyncEvent)

    SyncPart(double start, MDataNode* node) : SyncEvent(start) { setChildNode(node); }
    SyncPart(const SyncPart& other) : SyncEvent(other) { setChildNode(other.child); }
    ~SyncPart() override { setChildNode(nullptr); }
    bool setChildNode(MDataNode* node) override
    {
        if (node == child) return true;
        if (node)
        {
            node->retain();
            node->addOwner(this);
        }
        if (child)
        {
            child->removeOwner(this);
            child->releaseRef();
        }
        child = node;
        return true;
    }
    MDataNode* getChildNode() const override { return child; }
    bool isPart() const override { return true; }

private:
    MDataNode* child = nullptr;
};

class SyncTrack : public TestTrack
{
    CM_DECLARE_CLASS_NO_RECORD(SyncTrack, TestTrack)
    using TestTrack::TestTrack;
    bool notify(FMessage& message) override
    {
        heard.push_back(message.getName() ? message.getName() : "");
        return TestTrack::notify(message);
    }
    // A whole copy of the same class, so that it gets a track view too.
    MEvent* duplicate(int32) override
    {
        auto* content = new MListNode(getName());
        auto* data = new MTrack;
        auto* copy = new SyncTrack(content, data);
        content->releaseRef();
        data->releaseRef();
        copy->setName(getName());
        return copy;
    }
    std::vector<std::string> heard;
    // Tests that watch the edits install edit methods of their own.
    MEditMethods* getEditMethods() const override { return methods ? methods : TestTrack::getEditMethods(); }
    MEditMethods* methods = nullptr;
    // Rows of tracks with lanes take vertical moves.
    bool usesLanes() const override { return lanes; }
    bool lanes = false;
};

class SyncFolder : public TestFolder
{
    CM_DECLARE_CLASS_NO_RECORD(SyncFolder, TestFolder)
    using TestFolder::TestFolder;
    bool notify(FMessage& message) override
    {
        heard.push_back(message.getName() ? message.getName() : "");
        return TestFolder::notify(message);
    }
    std::vector<std::string> heard;
};

// Each track's edit unit is a track view over the track's context.
class TrackViewFactory : public EditUnitFactory
{
    CM_DECLARE_CLASS_IDENTITY(TrackViewFactory, EditUnitFactory)

    explicit TrackViewFactory(MTrackEvent* track) : track(track) {}
    TrackViewFactory(const TrackViewFactory& other) = delete;
    ~TrackViewFactory() override
    {
        if (trackView) trackView->releaseRef();
    }
    CmObject* clone() const override { return nullptr; }
    // As the program's factories: the track view is the edit unit and the
    // view the event area stacks.
    Veltraxon::IEditUnit* createView(int32 state, MContext* parent) override
    {
        if (state == 1 && inPlace)
        {
            inPlace->addRef();
            return inPlace;
        }
        if (!trackView) trackView = new PTrackView(track, parent);
        trackView->addRef();
        return trackView;
    }
    UView* getView() override
    {
        if (trackView) trackView->retain();
        return trackView;
    }

    MTrackEvent* track;
    PTrackView* trackView = nullptr;
    // The unit of edit state 1 (an in-place editor), when a test gives one;
    // not held.
    Veltraxon::IEditUnit* inPlace = nullptr;
};

inline CmObject* createTrackViewFactory(Veltraxon::FUnknown* context, FComponentDescription*)
{
    auto* object = dynamic_cast<CmObject*>(context);
    return new TrackViewFactory(object && object->isA("MTrackEvent") ? static_cast<MTrackEvent*>(object)
                                                                     : nullptr);
}

inline void registerTrackViewFactories()
{
    static bool registered = false;
    if (registered) return;
    registered = true;
    for (const char* name : {"SyncTrack", "SyncFolder"})
        FComponentRegistry::instance()->registerComponent(EditUnitFactory::kCategory, name, 0x7FFFFFFF,
                                                          createTrackViewFactory);
}

class TrackViewListTest : public TrackListTest
{
protected:
    void SetUp() override
    {
        TrackListTest::SetUp();
        registerTrackViewFactories();
        PEventEditPreferences::setTrackFollowsEventSelection(true);
        // Rows 0..2 with views, row 3 the folder (with a view), row 4 a
        // track without one.
        for (const char16* name : {u"A", u"B", u"C"})
        {
            SyncTrack* track = addSyncTrack(name);
            for (double start : {0.0, 10.0, 20.0})
                events[track].push_back(addEvent(track, start));
            tracks.push_back(track);
        }
        folder = new SyncFolder(root, u"F");
        insertTrack(top(), folder);
        attachController(folder);
        plain = addTrack(u"Plain");
        open();
        area = new PTrackViewList(URect(0, 0, 600, 300), list);
        // The list's notice stacks the track views.
        area->update(list, 0);
        ASSERT_EQ(list->count(), 5);
        list->deselectAll();
        idle();
        ASSERT_TRUE(selectedRows().empty());
        ASSERT_NE(selection(), nullptr);
        ASSERT_NE(FMessenger::instance(), nullptr);
    }
    void TearDown() override
    {
        if (area) area->releaseRef();
        PEventEditPreferences::setTrackFollowsEventSelection(true);
        TrackListTest::TearDown();
    }

    SyncTrack* addSyncTrack(const char16* name)
    {
        auto* content = new MListNode(name);
        auto* data = new MTrack;
        auto* track = new SyncTrack(content, data);
        content->releaseRef();
        data->releaseRef();
        track->setName(name);
        insertTrack(top(), track);
        attachController(track);
        return track;
    }
    SyncEvent* addEvent(MTrackEvent* track, double start)
    {
        auto* event = new SyncEvent(start);
        insertTrack(track->getChildNode(), event);
        return event;
    }
    PTrackListSelection* selection() { return dynamic_cast<PTrackListSelection*>(area->getSelection()); }
    // The notices, then the messenger's idle messages.
    void idle()
    {
        settle();
        FMessenger::instance()->deliverMessages();
    }
    SyncEvent* event(int32 track, int32 index) { return events[tracks[track]][index]; }

    PTrackViewList* area = nullptr;
    std::vector<SyncTrack*> tracks;
    std::map<MTrackEvent*, std::vector<SyncEvent*>> events;
    SyncFolder* folder = nullptr;
    TestTrack* plain = nullptr;
};

} // namespace TrackViewListTesting
