// Placing a transfer on the event area's rows, over projects of "MIDI" and
// "audio" tracks that each accept only events of their own kind: where plain
// objects and transfer tracks land, which tracks are made for them, what the
// tracks' edit methods are gXferHanded, and that the prepared macro is one step
// that undo and redo take back and bring again.

#include "tessel/tests/editors/tracklist/trackviewlistsynctesting.h"
#include "tessel/tests/editors/tracklist/trackviewlisttesting.h"

#include "base/actions/gaction.h"
#include "base/files/fnpath.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/dialogs/ualert.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/views/udragpack.h"
#include "gui/windows/uclipboard.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mpostcommands.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/editing/mtimerangepair.h"
#include "model/project/ptracklistcollection.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/transfer/mtransfermatrix.h"
#include "model/transfer/mtransfertrack.h"
#include "testsupport/testsupport.h"

#include <cmath>
#include <ostream>

using namespace TrackViewListTesting;

namespace
{

enum XferKind : int32
{
    kXferMidi = 0,
    kXferAudio = 1,
    // Accepted by MIDI tracks, but no copy can be made of it for insertion.
    kXferBroken = 2,
};

class XferEvent : public SyncEvent
{
    CM_DECLARE_CLASS_NO_RECORD(XferEvent, SyncEvent)

    XferEvent(double start, int32 kind, double length = 2.0) : SyncEvent(start), kind(kind)
    {
        this->length = length;
    }
    XferEvent(const XferEvent& other) = default;
    int32 kind;
};

// What the tracks' edit methods were gXferHanded.
struct XferHanded
{
    std::string track;
    int32 flags;
    double start;
    double length;
};
inline std::vector<XferHanded> gXferHanded;

class XferEditMethods : public MEditMethods
{
public:
    explicit XferEditMethods(int32 kind) : kind(kind) {}
    bool canAccept(CmObject* object, MContext*) override
    {
        auto* event = dynamic_cast<XferEvent*>(object);
        return event && (event->kind == kind || (kind == kXferMidi && event->kind == kXferBroken));
    }
    MEvent* placeObject(MContext* context, CmObject* object, double time) override
    {
        auto* event = dynamic_cast<XferEvent*>(object);
        if (event && event->kind == kXferBroken) return nullptr;
        return MEditMethods::placeObject(context, object, time);
    }
    bool deleteOverlaps() override { return removeOverlaps; }
    // A drop on an event takes the object when the event is selected.
    bool dropOnEvent(MContext*, MEvent* event, CmObject* dropped) override
    {
        if (!event->isSelected()) return false;
        droppedOn.emplace_back(event, dropped);
        return true;
    }
    static inline std::vector<std::pair<MEvent*, CmObject*>> droppedOn;
    static inline bool removeOverlaps = true;
    bool insertTransfer(MCommandPreparer* preparer, MContext* context, CmObject* transfer,
                        const MTimeRangePair& range, int32 flags, int32 depthMode,
                        MTransferGroupMap* groupMap) override
    {
        if (transfer && transfer->isA("MTransferTrack"))
            gXferHanded.push_back({nameOf(static_cast<MTrackEvent*>(context->getTrack())), flags,
                                   range.getSecondsRange().getStart(), range.getSecondsRange().getLength()});
        return MEditMethods::insertTransfer(preparer, context, transfer, range, flags, depthMode, groupMap);
    }
    int32 kind;
};

XferEditMethods& xferMethodsOf(int32 kind)
{
    static XferEditMethods midi(kXferMidi);
    static XferEditMethods audio(kXferAudio);
    return kind == kXferAudio ? audio : midi;
}

// The kinds are classes of their own, as the program's track kinds are.
class XferTrack : public SyncTrack
{
    CM_DECLARE_CLASS_NO_RECORD(XferTrack, SyncTrack)

    XferTrack(MDataNode* node, MTrack* data, int32 kind) : SyncTrack(node, data), kind(kind) {}
    XferTrack(const XferTrack& other) = default;
    MEditMethods* getEditMethods() const override { return &xferMethodsOf(kind); }
    // An empty copy of the same class and name.
    MEvent* duplicate(int32) override;
    template <typename T>
    static T* make(const char16* name)
    {
        auto* content = new MListNode(name);
        auto* data = new MTrack;
        auto* track = new T(content, data);
        content->releaseRef();
        data->releaseRef();
        track->setName(name);
        return track;
    }
    int32 kind;
};

class XferMidiTrack : public XferTrack
{
    CM_DECLARE_CLASS_NO_RECORD(XferMidiTrack, XferTrack)
    XferMidiTrack(MDataNode* node, MTrack* data) : XferTrack(node, data, kXferMidi) {}
};

class XferAudioTrack : public XferTrack
{
    CM_DECLARE_CLASS_NO_RECORD(XferAudioTrack, XferTrack)
    XferAudioTrack(MDataNode* node, MTrack* data) : XferTrack(node, data, kXferAudio) {}
};

// Derived from the MIDI kind: a MIDI transfer track accepts it by class.
class XferDerivedMidiTrack : public XferMidiTrack
{
    CM_DECLARE_CLASS_NO_RECORD(XferDerivedMidiTrack, XferMidiTrack)
    using XferMidiTrack::XferMidiTrack;
};

// New tracks for plain events, of the event's kind, unless refused.
class XferTrackConstructor : public MTrackEventConstructor
{
public:
    MTrackEvent* create(CmObject* event, MRoot*) override
    {
        auto* xfer = dynamic_cast<XferEvent*>(event);
        if (!xfer || refuse) return nullptr;
        ++made;
        if (xfer->kind == kXferAudio) return XferTrack::make<XferAudioTrack>(u"Audio");
        return XferTrack::make<XferMidiTrack>(u"MIDI");
    }
    bool accepts(CmObject* event, MRoot*) override { return !refuse && dynamic_cast<XferEvent*>(event); }
    static inline int32 made = 0;
    static inline bool refuse = false;
};

MEvent* XferTrack::duplicate(int32)
{
    if (isA("XferDerivedMidiTrack")) return make<XferDerivedMidiTrack>(getName());
    if (kind == kXferAudio) return make<XferAudioTrack>(getName());
    return make<XferMidiTrack>(getName());
}

struct XferTrackPlan
{
    const char16* name;
    int32 kind;
    bool locked = false;
    bool derived = false;
};

} // namespace

class TrackViewListTransferTest : public TrackListTest
{
protected:
    void SetUp() override
    {
        TrackListTest::SetUp();
        registerTrackViewFactories();
        for (const char* name : {"XferMidiTrack", "XferAudioTrack", "XferDerivedMidiTrack"})
            FComponentRegistry::instance()->registerComponent(EditUnitFactory::kCategory, name, 0x7FFFFFFF,
                                                              createTrackViewFactory);
        constructor = new XferTrackConstructor;
        MTrackEventConstructorArray::instance().registerConstructor(constructor);
        XferTrackConstructor::made = 0;
        XferTrackConstructor::refuse = false;
        XferEditMethods::removeOverlaps = true;
        gXferHanded.clear();
        MEditMethods::setAutomationFollowsEvents(true);
    }
    void TearDown() override
    {
        MTrackEventConstructorArray::instance().unregisterConstructor(constructor);
        MEditMethods::setAutomationFollowsEvents(true);
        if (area) area->releaseRef();
        TrackListTest::TearDown();
    }

    // The project's tracks, then the event area over list number 0 (the
    // project window's own).
    void build(const std::vector<XferTrackPlan>& plans)
    {
        for (const XferTrackPlan& plan : plans)
        {
            XferTrack* track = plan.kind == kXferAudio
                                   ? static_cast<XferTrack*>(XferTrack::make<XferAudioTrack>(plan.name))
                               : plan.derived ? XferTrack::make<XferDerivedMidiTrack>(plan.name)
                                              : XferTrack::make<XferMidiTrack>(plan.name);
            if (plan.locked) track->setTrackLocked(true);
            insertTrack(top(), track);
            attachController(track);
            built.push_back(track);
        }
        collection = new PTrackListCollection;
        list = new PTrackList(root, 0);
        collection->addTrackList(list);
        area = new PTrackViewList(URect(0, 0, 600, 300), list);
        area->update(list, 0);
        settle();
        ASSERT_EQ(area->getEntryCount(), static_cast<int32>(plans.size()));
    }

    // A transfer track of the built track's row, with its events (kind, start).
    MTransferTrack* transferOf(int32 row, const std::vector<std::pair<int32, double>>& content,
                               bool withTemplate = true)
    {
        MEditContext* context = area->createEditContext(built[row]);
        auto* transfer = new MTransferTrack(context, row, withTemplate);
        context->releaseRef();
        for (auto [kind, start] : content)
            transfer->addEvent(new XferEvent(start, kind));
        return transfer;
    }
    static MTransferMatrix* matrixOf(double length)
    {
        auto* matrix = new MTransferMatrix;
        matrix->setLinearRange(0.0, length, nullptr);
        return matrix;
    }
    // `time`: the row's own time from the destination.
    static void addObject(MTransferMatrix* matrix, int32 kind, double length = 2.0, double time = 0.0)
    {
        auto* event = new XferEvent(0.0, kind, length);
        matrix->addTransferEvent(new MTransferEvent(event, time));
        event->releaseRef();
    }

    // Places and executes as one step; the macro's answer and the placement's.
    bool place(MTransferMatrix* matrix, double seconds, int32 row, int32 flags, double* used = nullptr)
    {
        auto* macro = new MMacroCommand;
        const bool placed = area->pasteTransfer(matrix, seconds, macro, row, flags, 2, used, nullptr);
        lastMacro.clear();
        for (int32 i = 0; i < macro->countCommands(); ++i)
            lastMacro.push_back(macro->commandAt(i)->className());
        if (placed) MMacroCommand::executeIfNotEmpty(macro, u"Paste", root);
        macro->releaseRef();
        settle();
        return placed;
    }

    // Every track in project order: name, kind and the starts of its events.
    struct Shown
    {
        std::string name;
        int32 kind;
        std::vector<double> starts;
        bool operator==(const Shown&) const = default;
        friend void PrintTo(const Shown& shown, std::ostream* out)
        {
            *out << shown.name << "/" << shown.kind << ":";
            for (double start : shown.starts)
                *out << " " << start;
        }
    };
    std::vector<Shown> project()
    {
        std::vector<Shown> out;
        CmLinkedList tracks;
        root->collectTracks(tracks, true, false);
        for (int32 i = 0; i < tracks.count(); ++i)
        {
            auto* track = dynamic_cast<XferTrack*>(tracks.at(i));
            if (!track) continue;
            Shown shown{nameOf(track), track->kind, {}};
            MAccessor* accessor = track->getChildNode()->createAccessor(MAccessor::kRead);
            while (MEvent* each = accessor->next())
                shown.starts.push_back(std::round(each->getStart() * 1000.0) / 1000.0);
            accessor->release();
            out.push_back(shown);
        }
        return out;
    }
    void checkPlainObjects(int32 flags, const std::vector<Shown>& after, double used);
    void checkRowTimes(int32 flags, const std::vector<Shown>& after);
    int32 undoSteps()
    {
        int32 count = 0;
        while (root->getActionHistory()->undo())
            ++count;
        return count;
    }

    PTrackViewList* area = nullptr;
    XferTrackConstructor* constructor = nullptr;
    std::vector<XferTrack*> built;
    std::vector<std::string> lastMacro;
};

// Plain objects on a project whose only track takes none of them: on one
// row they share the first new track end to end; else each gets its own.
// The new tracks get no overlap clean-up, carry the list's tag, and come
// and go with the one step; the matrix keeps its objects.
void TrackViewListTransferTest::checkPlainObjects(int32 flags, const std::vector<Shown>& after, double used)
{
    build({{u"Vox", kXferAudio}});
    const std::vector<Shown> before = project();
    MTransferMatrix* matrix = matrixOf(2.0);
    addObject(matrix, kXferMidi);
    addObject(matrix, kXferMidi);
    double usedPosition = -1.0;
    ASSERT_TRUE(place(matrix, 10.0, 0, flags, &usedPosition));
    EXPECT_EQ(project(), after);
    EXPECT_DOUBLE_EQ(usedPosition, used);
    for (const std::string& name : lastMacro)
        EXPECT_NE(name, "MRemoveOverlapsPostCommand");
    EXPECT_EQ(matrix->getTransferEvents().count(), 2);
    CmLinkedList tracks;
    root->collectTracks(tracks, true, false);
    ASSERT_GE(tracks.count(), 2);
    int64 id = -1;
    ASSERT_TRUE(static_cast<MEvent*>(tracks.at(1))->getInt(fourCharId("TLID"), id));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(project(), before);
    ASSERT_TRUE(root->getActionHistory()->redo());
    EXPECT_EQ(project(), after);
    matrix->releaseRef();
}

TEST_F(TrackViewListTransferTest, PlainObjectsOnOneRowShareTheFirstNewTrack)
{
    checkPlainObjects(PTrackViewList::kTransferOneTrack,
                      {{"Vox", kXferAudio, {}}, {"MIDI", kXferMidi, {10.0, 12.0}}}, 12.0);
}

TEST_F(TrackViewListTransferTest, PlainObjectsEachGetTheirOwnNewTrack)
{
    checkPlainObjects(0, {{"Vox", kXferAudio, {}}, {"MIDI", kXferMidi, {10.0}}, {"MIDI", kXferMidi, {10.0}}},
                      10.0);
}

// A row with a time of its own (media inserted at their origins) starts
// that far from the destination, an earlier one too, and is not put end to
// end on a shared track.
void TrackViewListTransferTest::checkRowTimes(int32 flags, const std::vector<Shown>& after)
{
    build({{u"Vox", kXferAudio}});
    MTransferMatrix* matrix = matrixOf(2.0);
    addObject(matrix, kXferMidi, 2.0, 3.0);
    addObject(matrix, kXferMidi, 2.0, -0.5);
    ASSERT_TRUE(place(matrix, 10.0, 0, flags));
    EXPECT_EQ(project(), after);
    matrix->releaseRef();
}

TEST_F(TrackViewListTransferTest, PlainObjectsWithRowTimesStartThereOnTheirOwnTracks)
{
    checkRowTimes(0, {{"Vox", kXferAudio, {}}, {"MIDI", kXferMidi, {13.0}}, {"MIDI", kXferMidi, {9.5}}});
}

TEST_F(TrackViewListTransferTest, PlainObjectsWithRowTimesStartThereOnOneTrack)
{
    checkRowTimes(PTrackViewList::kTransferOneTrack, {{"Vox", kXferAudio, {}}, {"MIDI", kXferMidi, {9.5, 13.0}}});
}

// With no new track to be had, a plain object goes to the first row from
// the top that takes it, with the overlap clean-up after every other
// command; pasted twice, the project holds two events (the matrix keeps its
// own object).
TEST_F(TrackViewListTransferTest, PlainObjectFallsBackToFirstAcceptingRow)
{
    build({{u"Keys", kXferMidi}, {u"Vox", kXferAudio}});
    XferTrackConstructor::refuse = true;
    MTransferMatrix* matrix = matrixOf(2.0);
    addObject(matrix, kXferAudio);
    ASSERT_TRUE(place(matrix, 4.0, 0, PTrackViewList::kTransferSelect));
    ASSERT_FALSE(lastMacro.empty());
    EXPECT_EQ(lastMacro.back(), "MMacroCommand"); // the post commands, last
    ASSERT_TRUE(place(matrix, 8.0, 0, 0));
    const std::vector<Shown> expected = {{"Keys", kXferMidi, {}}, {"Vox", kXferAudio, {4.0, 8.0}}};
    EXPECT_EQ(project(), expected);
    EXPECT_EQ(XferTrackConstructor::made, 0);
    EXPECT_EQ(undoSteps(), 2);
    matrix->releaseRef();
}

// An audio transfer track aimed at a MIDI row with a MIDI first row: the
// row, then row 0 refuse it, a track from its template named like the
// source takes it, and the later transfer tracks are aimed from row 0.
TEST_F(TrackViewListTransferTest, RefusedTransferTrackDropsToRowZeroThenMakesItsTrack)
{
    build({{u"Keys", kXferMidi}, {u"Drums", kXferMidi}, {u"Vox", kXferAudio}});
    MTransferMatrix* matrix = matrixOf(4.0);
    MTransferTrack* audio = transferOf(2, {{kXferAudio, 0.0}});
    audio->setRow(0);
    MTransferTrack* midi = transferOf(1, {{kXferMidi, 1.0}});
    midi->setRow(1);
    matrix->addTrack(audio);
    matrix->addTrack(midi);
    const std::vector<Shown> before = project();
    ASSERT_TRUE(place(matrix, 20.0, 1, 0));
    const std::vector<Shown> after = {{"Keys", kXferMidi, {}},
                                      {"Drums", kXferMidi, {21.0}},
                                      {"Vox", kXferAudio, {}},
                                      {"Vox", kXferAudio, {20.0}}};
    EXPECT_EQ(project(), after);
    ASSERT_EQ(gXferHanded.size(), 2u);
    // The made track's transfer gets no overlap clean-up; the found one's does.
    EXPECT_EQ(gXferHanded[0].track, "Vox");
    EXPECT_NE(gXferHanded[0].flags & PTrackViewList::kTransferNoOverlapCleanUp, 0);
    EXPECT_EQ(gXferHanded[1].track, "Drums");
    EXPECT_EQ(gXferHanded[1].flags & PTrackViewList::kTransferNoOverlapCleanUp, 0);
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(project(), before);
    matrix->releaseRef();
}

// By name: the first track in project order with the exact name, unlocked,
// of the class or one derived from it; none such keeps the row's track.
TEST_F(TrackViewListTransferTest, ByNameFindsFirstUnlockedTrackOfTheClass)
{
    build({{u"Lead", kXferMidi},
           {u"keys", kXferMidi},
           {u"Keys", kXferMidi, true},
           {u"Keys", kXferAudio},
           {u"Keys", kXferMidi, false, true},
           {u"Keys", kXferMidi}});
    MTransferMatrix* matrix = matrixOf(4.0);
    MTransferTrack* named = transferOf(5, {{kXferMidi, 0.0}});
    named->setRow(0);
    MTransferTrack* unnamed = transferOf(0, {{kXferMidi, 1.0}});
    unnamed->setRow(0);
    matrix->addTrack(named);
    matrix->addTrack(unnamed);
    ASSERT_TRUE(place(matrix, 2.0, 0, PTrackViewList::kTransferByName));
    const std::vector<std::vector<double>> starts = {{}, {}, {}, {}, {2.0}, {}};
    std::vector<Shown> shown = project();
    ASSERT_EQ(shown.size(), 6u);
    // "Lead" has no namesake of its class but itself: it takes its own.
    EXPECT_EQ(shown[0].starts, std::vector<double>{3.0});
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i].starts, starts[i]) << i;
    matrix->releaseRef();
}

// A plain object longer than the bounds grows them from their start; the
// range the tracks are gXferHanded keeps that length and starts at the time.
TEST_F(TrackViewListTransferTest, LongObjectGrowsBoundsAndTracksGetTheMovedRange)
{
    build({{u"Keys", kXferMidi}, {u"Vox", kXferAudio}});
    MTransferMatrix* matrix = matrixOf(2.0);
    addObject(matrix, kXferAudio, 8.0);
    MTransferTrack* midi = transferOf(0, {{kXferMidi, 0.5}});
    midi->setRow(0);
    matrix->addTrack(midi);
    MEditMethods::setAutomationFollowsEvents(false);
    XferTrackConstructor::refuse = true;
    ASSERT_TRUE(place(matrix, 30.0, 0, 0));
    EXPECT_DOUBLE_EQ(matrix->getLinearRange().getStart(), 0.0);
    EXPECT_DOUBLE_EQ(matrix->getLinearRange().getEnd(), 8.0);
    ASSERT_EQ(gXferHanded.size(), 1u);
    EXPECT_EQ(gXferHanded[0].track, "Keys");
    EXPECT_DOUBLE_EQ(gXferHanded[0].start, 30.0);
    EXPECT_DOUBLE_EQ(gXferHanded[0].length, 8.0);
    // "Automation follows Events" off: the tracks are told.
    EXPECT_NE(gXferHanded[0].flags & PTrackViewList::kTransferNoAutomation, 0);
    matrix->releaseRef();
}

// An object no context can make insertable fails the placement; a locked
// row takes no object, and a transfer track aimed at it is not placed.
TEST_F(TrackViewListTransferTest, FailuresAndLockedRows)
{
    build({{u"Keys", kXferMidi, true}, {u"Drums", kXferMidi}});
    MTransferMatrix* broken = matrixOf(2.0);
    addObject(broken, kXferBroken);
    EXPECT_FALSE(place(broken, 0.0, 1, 0));
    broken->releaseRef();

    XferTrackConstructor::refuse = true;
    MTransferMatrix* objects = matrixOf(2.0);
    addObject(objects, kXferMidi);
    ASSERT_TRUE(place(objects, 6.0, 0, 0));
    objects->releaseRef();

    MTransferMatrix* tracks = matrixOf(2.0);
    MTransferTrack* aimed = transferOf(1, {{kXferMidi, 0.0}});
    aimed->setRow(0);
    tracks->addTrack(aimed);
    ASSERT_TRUE(place(tracks, 9.0, 0, 0));
    tracks->releaseRef();

    const std::vector<Shown> expected = {{"Keys", kXferMidi, {}}, {"Drums", kXferMidi, {6.0}}};
    EXPECT_EQ(project(), expected);
    EXPECT_TRUE(gXferHanded.empty());
}

// The selected events of two rows become one transfer track per row, starts
// relative to the earliest selected start and each in its own row; placed
// later at another time, the copies keep their distances and rows.
TEST_F(TrackViewListTransferTest, SelectedEventsTravelByRowAndKeepTheirDistances)
{
    build({{u"Keys", kXferMidi}, {u"Vox", kXferAudio}, {u"Bass", kXferMidi}});
    std::vector<XferEvent*> made;
    for (auto [row, start] : std::vector<std::pair<int32, double>>{{0, 4.0}, {0, 6.0}, {1, 5.0}, {2, 1.0}})
    {
        auto* event = new XferEvent(start, built[row]->kind);
        insertTrack(built[row]->getChildNode(), event);
        made.push_back(event);
    }
    auto* selection = new PTrackListSelection(area, list);
    area->setSelection(selection);
    selection->add(made[1]);
    selection->add(made[2]);

    EXPECT_EQ(area->createTransferFromObjects(nullptr, 0, true), nullptr);

    MTransferMatrix* matrix = area->createTransfer(selection);
    ASSERT_NE(matrix, nullptr);
    EXPECT_DOUBLE_EQ(matrix->getLinearRange().getStart(), 5.0);
    EXPECT_DOUBLE_EQ(matrix->getLinearRange().getEnd(), 8.0);
    ASSERT_EQ(matrix->countTracks(), 2);
    struct Expected
    {
        int32 row;
        double start;
        const char* trackClass;
    };
    const Expected expected[] = {{0, 1.0, "XferMidiTrack"}, {1, 0.0, "XferAudioTrack"}};
    for (int32 i = 0; i < 2; ++i)
    {
        auto* transfer = static_cast<MTransferTrack*>(matrix->getTracks().at(i));
        EXPECT_EQ(transfer->getRow(), expected[i].row);
        EXPECT_EQ(transfer->getOrdinal(), i);
        EXPECT_STREQ(transfer->getTrackClass(), expected[i].trackClass);
        EXPECT_NE(transfer->getTrackTemplate(), nullptr);
        ASSERT_EQ(transfer->countEvents(), 1);
        EXPECT_DOUBLE_EQ(transfer->getFirstEvent()->getStart(), expected[i].start);
    }

    ASSERT_TRUE(place(matrix, 20.0, 0, 0));
    const std::vector<Shown> after = {
        {"Keys", kXferMidi, {4.0, 6.0, 21.0}}, {"Vox", kXferAudio, {5.0, 20.0}}, {"Bass", kXferMidi, {1.0}}};
    EXPECT_EQ(project(), after);
    EXPECT_EQ(undoSteps(), 1);
    matrix->releaseRef();
}

// "Copy" of selected events, then "Paste" with a track selected: the
// material goes to the cursor (0 here, without a transport) from the
// selected row on, a track from the template past the last row, as one
// step "Paste"; without anything on the clipboard both are refused.
TEST_F(TrackViewListTransferTest, CopyThenPasteFromTheSelectedRow)
{
    build({{u"Keys", kXferMidi}, {u"Vox", kXferAudio}, {u"Bass", kXferMidi}});
    auto* keys = new XferEvent(4.0, kXferMidi);
    insertTrack(built[0]->getChildNode(), keys);
    auto* vox = new XferEvent(5.0, kXferAudio);
    insertTrack(built[1]->getChildNode(), vox);
    auto* selection = new PTrackListSelection(area, list);
    area->setSelection(selection);
    UClipboard* clipboard = UClipboard::getInstance();
    clipboard->clear();

    auto send = [this](const char8* name)
    {
        auto* action = new GAction("Edit", name);
        std::pair<int32, int32> answers;
        FMessage query("CanInterpret");
        query.setObject("Action", action, 0);
        answers.first = GCommandManager::ask(area, query);
        FMessage message("Interpret");
        message.setObject("Action", action, 0);
        answers.second = GCommandManager::ask(area, message);
        action->releaseRef();
        return answers;
    };
    EXPECT_EQ(send("Paste"), std::make_pair(-1, -1));
    EXPECT_EQ(send("Copy"), std::make_pair(-1, -1));

    selection->add(keys);
    selection->add(vox);
    EXPECT_EQ(send("Copy"), std::make_pair(1, 1));
    ASSERT_EQ(clipboard->count(), 1);
    auto* copied = dynamic_cast<MTransferMatrix*>(clipboard->at(0));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->countTracks(), 2);

    list->deselectAll();
    list->setEntrySelected(list->entryAt(2), true);
    const std::vector<Shown> before = project();
    EXPECT_EQ(send("Paste"), std::make_pair(1, 1));
    const std::vector<Shown> after = {{"Keys", kXferMidi, {4.0}},
                                      {"Vox", kXferAudio, {5.0}},
                                      {"Bass", kXferMidi, {0.0}},
                                      {"Vox", kXferAudio, {1.0}}};
    EXPECT_EQ(project(), after);
    GAction* last = root->getActionHistory()->getUndoAction();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(std::string(FString(last->getTitle()).text8()), "Paste");
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(project(), before);
    ASSERT_TRUE(root->getActionHistory()->redo());
    EXPECT_EQ(project(), after);
    clipboard->clear();
}

// Without a selected track each transfer track goes back to its own row:
// "Paste" at the cursor, "Paste at Origin" at the copy's own start (over
// the originals, which stay while overlaps are kept).
TEST_F(TrackViewListTransferTest, PasteWithoutSelectedTrackKeepsTheSourceRows)
{
    XferEditMethods::removeOverlaps = false;
    build({{u"Keys", kXferMidi}, {u"Vox", kXferAudio}});
    auto* keys = new XferEvent(4.0, kXferMidi);
    insertTrack(built[0]->getChildNode(), keys);
    auto* vox = new XferEvent(5.0, kXferAudio);
    insertTrack(built[1]->getChildNode(), vox);
    auto* selection = new PTrackListSelection(area, list);
    area->setSelection(selection);
    selection->add(keys);
    selection->add(vox);
    UClipboard* clipboard = UClipboard::getInstance();
    ASSERT_EQ(area->copyObjects(false), 1);
    list->deselectAll();
    struct Case
    {
        bool atOrigin;
        std::vector<double> keys, vox;
    };
    const Case cases[] = {{false, {0.0, 4.0}, {1.0, 5.0}}, {true, {4.0, 4.0}, {5.0, 5.0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.atOrigin);
        EXPECT_EQ(area->paste(false, true, c.atOrigin, false), 1);
        ASSERT_EQ(area->paste(false, false, c.atOrigin, false), 1);
        const std::vector<Shown> expected = {{"Keys", kXferMidi, c.keys}, {"Vox", kXferAudio, c.vox}};
        EXPECT_EQ(project(), expected);
        ASSERT_TRUE(root->getActionHistory()->undo());
    }
    clipboard->clear();
}

namespace
{

// The one-track question's answers, in order (0 once used up), and what was asked.
std::vector<int32> gXferAnswers;
std::vector<std::u16string> gXferAsked;

int32 xferAnswer(const FAlertRequest& request)
{
    gXferAsked.push_back(std::u16string(request.text ? request.text : u"") + u"|" +
                         (request.button1 ? request.button1 : u"") + u"|" +
                         (request.button2 ? request.button2 : u""));
    if (gXferAnswers.empty()) return 0;
    const int32 answer = gXferAnswers.front();
    gXferAnswers.erase(gXferAnswers.begin());
    return answer;
}

std::string xferUndoTitle(MRoot* root)
{
    GAction* last = root->getActionHistory()->getUndoAction();
    return last ? std::string(FString(last->getTitle()).text8()) : std::string();
}

} // namespace

// "Insert" of the command's transfer of two loose MIDI events on rows Keys
// and Drums: "DestTrack" with "Time" puts them end to end on that row,
// without "Time" each on its own row from it (at the cursor, 0 here);
// "NewTracks" past the last row; "SelectedTrack" asks the one-track question
// ("One track" on the selected row, "Different tracks" from it on, no answer
// nothing). Each insert is one step "Insert"; the area logs what it heard.
TEST_F(TrackViewListTransferTest, InsertPlacesTheCommandsTransferByItsRowArguments)
{
    build({{u"Keys", kXferMidi}, {u"Drums", kXferMidi}});
    const auto previousPresenter = UAlert::setPresenter(&xferAnswer);
    struct Case
    {
        const char* argument;
        int64 value;
        double time; // < 0: no "Time"
        std::vector<int32> answers;
        int32 result;
        std::vector<Shown> after;
        bool asked;
    };
    const std::vector<Shown> untouched = {{"Keys", kXferMidi, {}}, {"Drums", kXferMidi, {}}};
    const Case cases[] = {
        {"DestTrack", 1, 5.0, {}, 1, {{"Keys", kXferMidi, {}}, {"Drums", kXferMidi, {5.0, 7.0}}}, false},
        {"DestTrack", 0, -1.0, {}, 1, {{"Keys", kXferMidi, {0.0}}, {"Drums", kXferMidi, {0.0}}}, false},
        {"NewTracks",
         1,
         3.0,
         {},
         1,
         {{"Keys", kXferMidi, {}},
          {"Drums", kXferMidi, {}},
          {"MIDI", kXferMidi, {3.0}},
          {"MIDI", kXferMidi, {3.0}}},
         false},
        {"SelectedTrack", 1, 4.0, {1}, 1, {{"Keys", kXferMidi, {}}, {"Drums", kXferMidi, {4.0, 6.0}}}, true},
        {"SelectedTrack",
         1,
         4.0,
         {2},
         1,
         {{"Keys", kXferMidi, {}}, {"Drums", kXferMidi, {4.0}}, {"MIDI", kXferMidi, {4.0}}},
         true},
        {"SelectedTrack", 1, 4.0, {0}, -1, untouched, true},
    };
    list->deselectAll();
    list->setEntrySelected(list->entryAt(1), true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.argument) + " " + std::to_string(c.value) + " " + std::to_string(c.time));
        gXferAnswers = c.answers;
        gXferAsked.clear();
        MTransferMatrix* matrix = matrixOf(2.0);
        addObject(matrix, kXferMidi);
        addObject(matrix, kXferMidi);
        auto* action = new GAction("Edit", "Insert");
        action->setObject("Transfer", matrix, true);
        action->setInt(c.argument, c.value);
        if (c.time >= 0.0) action->setObject("Time", new TTime(TTimeDomain::secondsDomain, c.time), true);
        const size_t heard = area->getCommands().size();
        FMessage message("Interpret");
        message.setObject("Action", action, 0);
        EXPECT_EQ(GCommandManager::ask(area, message), c.result);
        action->releaseRef();
        settle();
        EXPECT_EQ(project(), c.after);
        ASSERT_EQ(area->getCommands().size(), heard + 1);
        EXPECT_EQ(area->getCommands().back().name, "Edit/Insert");
        EXPECT_EQ(area->getCommands().back().transferObjects, 2);
        if (c.asked)
            EXPECT_EQ(gXferAsked,
                      std::vector<std::u16string>{u"Insert objects on one track or insert each on "
                                                  u"different track?|One track|Different tracks"});
        else
            EXPECT_TRUE(gXferAsked.empty());
        if (c.result != 1)
        {
            EXPECT_EQ(root->getActionHistory()->getUndoAction(), nullptr);
            continue;
        }
        EXPECT_EQ(xferUndoTitle(root), "Insert");
        EXPECT_EQ(undoSteps(), 1);
        EXPECT_EQ(project(), untouched);
        ASSERT_TRUE(root->getActionHistory()->redo());
        EXPECT_EQ(project(), c.after);
        ASSERT_TRUE(root->getActionHistory()->undo());
    }

    // One loose event and no selected track: no question, a track past the last row.
    list->deselectAll();
    gXferAsked.clear();
    MTransferMatrix* one = matrixOf(2.0);
    addObject(one, kXferMidi);
    auto* action = new GAction("Edit", "Insert");
    action->setObject("Transfer", one, true);
    action->setInt("SelectedTrack", 1);
    action->setObject("Time", new TTime(TTimeDomain::secondsDomain, 8.0), true);
    EXPECT_EQ(area->insertTransfer(action, true, false), 1);
    EXPECT_EQ(project(), untouched) << "asking places nothing";
    EXPECT_EQ(area->insertTransfer(action, false, false), 1);
    action->releaseRef();
    settle();
    EXPECT_TRUE(gXferAsked.empty());
    EXPECT_EQ(project(), (std::vector<Shown>{
                             {"Keys", kXferMidi, {}}, {"Drums", kXferMidi, {}}, {"MIDI", kXferMidi, {8.0}}}));
    // Without a transfer nothing is inserted.
    auto* empty = new GAction("Edit", "Insert");
    EXPECT_EQ(area->insertTransfer(empty, false, false), 0);
    empty->releaseRef();
    UAlert::setPresenter(previousPresenter);
}

// Drops on the area with its time scale: plain objects land at the snapped
// time under the pointer on the row under it, as one step "Drop into
// project", selected when the selection holds objects; two objects ask the
// one-track question; a drag of the area's own and an unopenable MIDI file
// drop nothing; Shift applies one object to the event under the pointer.
TEST_F(TrackViewListTransferTest, DropsPlaceThePacksObjectsUnderThePointer)
{
    build({{u"Keys", kXferMidi}, {u"Drums", kXferMidi}});
    auto* controller = new PTimeEditController;
    auto* unit = new GEditUnitController;
    unit->setController(controller);
    area->setUnitController(unit);
    area->setTimeScale(controller->getTimeScale());
    settle();
    const auto previousPresenter = UAlert::setPresenter(&xferAnswer);
    auto* selection = new PTrackListSelection(area, list);
    area->setSelection(selection);
    URect drums;
    ASSERT_TRUE(area->getTrackRect(built[1], drums));
    int32 x = 0;
    ASSERT_TRUE(area->timeToPixel(TTime(TTimeDomain::secondsDomain, 4.0), x));
    const Veltraxon::Point onDrums(x, (drums.top + drums.bottom) / 2);
    auto packOf = [](std::initializer_list<int32> kinds)
    {
        auto* pack = new UDragPack;
        for (int32 kind : kinds)
        {
            auto* event = new XferEvent(0.0, kind);
            pack->add(event);
            event->releaseRef();
        }
        return pack;
    };
    auto drumStarts = [this]
    {
        std::vector<Shown> shown = project();
        return shown.size() > 1 ? shown[1].starts : std::vector<double>{};
    };

    // One object, with an event selected: placed, selected, the old selection gone.
    auto* selected = new XferEvent(20.0, kXferMidi);
    insertTrack(built[0]->getChildNode(), selected);
    selection->add(selected);
    UDragPack* pack = packOf({kXferMidi});
    EXPECT_EQ(area->onDrop(onDrums, pack), 2);
    pack->release();
    settle();
    ASSERT_EQ(drumStarts().size(), 1u);
    EXPECT_NEAR(drumStarts()[0], 4.0, 0.05);
    EXPECT_EQ(xferUndoTitle(root), "Drop into project");
    EXPECT_FALSE(selection->contains(selected));
    MAccessor* dropped = built[1]->getChildNode()->createAccessor(MAccessor::kRead);
    MEvent* placed = dropped->next();
    dropped->release();
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(placed->isSelected());
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_TRUE(drumStarts().empty());

    // Two objects: the question; no answer drops nothing, "One track" both there.
    gXferAnswers = {0, 1};
    gXferAsked.clear();
    pack = packOf({kXferMidi, kXferMidi});
    EXPECT_EQ(area->onDrop(onDrums, pack), 0);
    EXPECT_TRUE(drumStarts().empty());
    EXPECT_EQ(area->onDrop(onDrums, pack), 2);
    pack->release();
    settle();
    EXPECT_EQ(gXferAsked.size(), 2u);
    ASSERT_EQ(drumStarts().size(), 2u);
    EXPECT_NEAR(drumStarts()[1] - drumStarts()[0], 2.0, 1e-9) << "end to end on one row";
    ASSERT_TRUE(root->getActionHistory()->undo());

    // A drag the area started is its own move, no drop into the project.
    auto* own = new UDragPack(nullptr, area, 0);
    auto* event = new XferEvent(0.0, kXferMidi);
    own->add(event);
    event->releaseRef();
    EXPECT_EQ(area->onDrop(onDrums, own), 0);
    own->release();
    EXPECT_TRUE(drumStarts().empty());

    // A MIDI file that cannot be opened.
    auto* missing = new UDragPack;
    auto* path = new FNPath(FNPath::fromNative("/nonexistent/quivra-drop-test.mid", FPath::kFile));
    missing->add(path);
    path->release();
    EXPECT_EQ(area->onDrop(onDrums, missing), 0);
    missing->release();
    EXPECT_TRUE(drumStarts().empty());

    // With Shift one object is applied to the event under the pointer, when
    // that event's row takes it; a transfer or two objects are not.
    auto* target = new XferEvent(3.0, kXferMidi);
    insertTrack(built[1]->getChildNode(), target);
    settle();
    XferEditMethods::droppedOn.clear();
    UController::instance().setModifiers(UController::kShift);
    struct ShiftCase
    {
        std::vector<int32> kinds;
        bool targetSelected;
        int32 result;
    };
    const ShiftCase shiftCases[] = {{{kXferMidi}, true, 2},
                                    {{kXferMidi}, false, 0},
                                    {{kXferAudio}, true, 0},
                                    {{kXferMidi, kXferMidi}, true, 0}};
    for (const ShiftCase& c : shiftCases)
    {
        SCOPED_TRACE(c.kinds.size() * 10 + c.kinds[0] + (c.targetSelected ? 100 : 0));
        target->setSelected(c.targetSelected);
        pack = new UDragPack;
        for (int32 kind : c.kinds)
        {
            auto* object = new XferEvent(0.0, kind);
            pack->add(object);
            object->releaseRef();
        }
        EXPECT_EQ(area->onDrop(onDrums, pack), c.result);
        pack->release();
    }
    auto* transferPack = new UDragPack;
    MTransferMatrix* shiftMatrix = matrixOf(2.0);
    transferPack->add(shiftMatrix);
    shiftMatrix->releaseRef();
    EXPECT_EQ(area->onDrop(onDrums, transferPack), 0);
    transferPack->release();
    UController::instance().setModifiers(0);
    ASSERT_EQ(XferEditMethods::droppedOn.size(), 1u);
    EXPECT_EQ(XferEditMethods::droppedOn[0].first, target);
    EXPECT_EQ(drumStarts(), std::vector<double>{3.0}) << "nothing is placed";

    UAlert::setPresenter(previousPresenter);
    area->setSelection(nullptr);
    area->setUnitController(nullptr);
    unit->releaseRef();
    controller->releaseRef();
}

// A standard MIDI file dropped on the area is imported at the time under
// the pointer: its one track chunk becomes a new MIDI track, as one step.
TEST_F(TrackViewListTransferTest, AStandardMidiFileDroppedBecomesANewTrack)
{
    build({{u"Keys", kXferMidi}});
    auto* controller = new PTimeEditController;
    auto* unit = new GEditUnitController;
    unit->setController(controller);
    area->setUnitController(unit);
    area->setTimeScale(controller->getTimeScale());
    settle();
    // Format 0, one chunk: a quarter note of middle C at the start.
    const unsigned char bytes[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0,    1,
                                   0x01, 0xE0, 'M',  'T',  'r',  'k',  0,    0,    0,    13,   0x00, 0x90,
                                   0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    QuivraTesting::TempFolder folder("trackviewlist-drop");
    const std::string file = folder.at("song.mid");
    ASSERT_TRUE(
        QuivraTesting::writeFile(file, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes)));
    auto* pack = new UDragPack;
    auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
    pack->add(path);
    path->release();
    int32 x = 0;
    ASSERT_TRUE(area->timeToPixel(TTime(TTimeDomain::secondsDomain, 8.0), x));
    EXPECT_TRUE(area->acceptsObject(Veltraxon::Point(x, 200), pack->at(0)));

    EXPECT_EQ(area->onDrop(Veltraxon::Point(x, 200), pack), 2);
    pack->release();
    settle();
    auto midiTracks = [this]
    {
        std::vector<MEvent*> found;
        CmLinkedList tracks;
        root->collectTracks(tracks, true, false);
        for (int32 i = 0; i < tracks.count(); ++i)
            if (auto* each = static_cast<MEvent*>(tracks.at(i)); each->isA("MMidiTrackEvent"))
                found.push_back(each);
        return found;
    };
    const std::vector<MEvent*> made = midiTracks();
    ASSERT_EQ(made.size(), 1u);
    MAccessor* parts = made[0]->getChildNode()->createAccessor(MAccessor::kRead);
    MEvent* part = parts->next();
    parts->release();
    ASSERT_NE(part, nullptr);
    // The part's start is in ticks.
    ASSERT_NE(root->getTempoTrackEvent(), nullptr);
    EXPECT_NEAR(root->getTempoTrackEvent()->ppqToSeconds(part->getStart()), 8.0, 0.05)
        << "the part starts where it was dropped";
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_TRUE(midiTracks().empty());
    area->setUnitController(nullptr);
    unit->releaseRef();
    controller->releaseRef();
}
