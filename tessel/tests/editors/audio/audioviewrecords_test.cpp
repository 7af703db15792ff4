// The audio views' classes as the class registry makes them by name, and
// the identity every class of the family answers.
#include "tessel/tests/audio/events/audiocommandtesting.h"
#include "tessel/tests/editors/automation/automationoverlaytesting.h"

#include "audio/events/paudiosegment.h"
#include "audio/events/paudiosegmentplaylist.h"
#include "audio/tracks/maudiotrackevent.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fclass.h"
#include "editors/audio/paudioeventimage.h"
#include "editors/audio/paudiomanipulators.h"
#include "editors/audio/paudiotrackcontroller.h"
#include "editors/audio/paudiotrackview.h"
#include "editors/audio/pautofadedialog.h"
#include "editors/audio/pcrossfadecurvecontroller.h"
#include "editors/audio/pcrossfadeeditor.h"
#include "editors/audio/pcrossfadeeditview.h"
#include "editors/audio/pcrossfadeeventview.h"
#include "editors/audio/pdbvalue.h"
#include "editors/audio/pfadeeditor.h"
#include "editors/audio/pfadeeditview.h"
#include "editors/sampleeditor/psampleeditcontroller.h"
#include "editors/sampleeditor/psampleviewer.h"
#include "gui/windows/udesktop.h"
#include "model/contexts/mcontext.h"
#include "model/curves/minterpolator.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

// Makes objects of the audio editing classes and checks how they answer questions about their
// identity. The first test goes through the class registry: it finds a record by name, compares
// its parent, makes an object from it and looks at the object's empty state. The second builds its
// objects by constructor, factory or registry on a small project that the fixture sets up, and
// asks each one about the names in the whole table, so a wrong name or base shows against the
// other rows. The last asks a segment playlist about kinds it must deny. Objects are reference
// counted and released by the test that made them.
TEST(AudioViewRecords, EachClassIsMadeByNameUnderItsParentInItsEmptyState)
{
    const struct
    {
        const char* name;
        // The direct parent named by the registry record, which need not be the nearest C++ base:
        // PSampleViewer has CmObject here, while the identity test below expects the same class to
        // answer isA for MTimeView.
        const char* parent;
        // Gets the new object as a CmObject and casts it without a check to the class of its row,
        // so the function and the name in a row must belong together.
        std::function<void(CmObject*)> check;
    } records[] = {
        {"PSampleEditController", "CmObject",
         [](CmObject* made) { EXPECT_EQ(static_cast<PSampleEditController*>(made)->getClip(), nullptr); }},
        {"PSampleViewer", "CmObject",
         [](CmObject* made)
         {
             auto* viewer = static_cast<PSampleViewer*>(made);
             EXPECT_EQ(viewer->getClip(), nullptr);
             EXPECT_EQ(viewer->getParent(), nullptr);
         }},
        {"PWarpTab", "CmObject",
         [](CmObject* made)
         {
             // A tab made by name starts at -1 in both fields, so changing the default to 0 fails
             // here.
             EXPECT_EQ(static_cast<PWarpTab*>(made)->position, -1.0);
             EXPECT_EQ(static_cast<PWarpTab*>(made)->warped, -1.0);
         }},
        {"PAudioWarpScale", "TWarpScale",
         [](CmObject* made) { EXPECT_EQ(static_cast<PAudioWarpScale*>(made)->getTabCount(), 0); }},
        {"PDbValue", "UFloatValue",
         [](CmObject* made)
         {
             auto* db = static_cast<PDbValue*>(made);
             // The range of a value made by name, without constructor arguments. The identity test
             // makes the same class with -60 to 24 instead, so these limits are only the defaults.
             // Both numbers are exact as floats, which is why plain equality is enough.
             EXPECT_EQ(db->getFloatMin(), -47.0f);
             EXPECT_EQ(db->getFloatMax(), 0.0f);
         }},
        {"PDbDisplayValue", "UIntValue",
         [](CmObject* made)
         {
             EXPECT_EQ(static_cast<PDbDisplayValue*>(made)->getMin(), 0);
             // The upper limit is 128 itself, not 127.
             EXPECT_EQ(static_cast<PDbDisplayValue*>(made)->getMax(), 128);
         }},
        {"PCurveLink", "FMultiPreset",
         [](CmObject* made) { EXPECT_EQ(static_cast<PCurveLink*>(made)->countElements(), 0); }},
    };
    for (const auto& record : records)
    {
        SCOPED_TRACE(record.name);
        // This test runs no registrars of its own, unlike the fixture below, so the record has to
        // be in the registry by the time it is looked up.
        FClass* found = FClassRegistry::instance()->find(record.name);
        // Both checks are fatal because the following lines use the record and its parent through
        // these pointers.
        ASSERT_NE(found, nullptr);
        ASSERT_NE(found->getParent(), nullptr);
        EXPECT_STREQ(found->getParent()->getName(), record.parent);
        CmObject* made = found->createInstance();
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->className(), record.name);
        EXPECT_TRUE(made->isTypeOf(record.name));
        // Compares pointers, not names: a second record with the same name would not pass.
        EXPECT_EQ(made->classInfo(), found) << "the object answers its own record";
        record.check(made);
        // createInstance hands over a reference, and the loop gives it back once the row's check
        // has run.
        made->releaseRef();
    }
}

namespace
{

// Objects of every audio-view class on a small project: a track, and two
// events of a clip that overlap as crossfade partners on a node of their own.
class AudioViewIdentity : public AutomationOverlayTesting::OverlayTest
{
protected:
    // Order matters here. The base fixture comes first because root and tracks are its members,
    // the node needs its root and domain before the edit context is built on it, and the clip must
    // exist before addEvent can put events on it.
    void SetUp() override
    {
        OverlayTest::SetUp();
        FHostClasses::runRegistrars();
        // Called only so that the factory exists; the result is not used.
        PCrossfadeEditorFactory::instance();
        node = new AudioCommandTesting::RecordingNode;
        node->setRoot(root);
        // A throwaway context whose only use is to supply a domain for the node. It is released
        // before the edit context that the tests use is made.
        auto* probe = new MContext(root);
        node->setDomain(probe->getDomain());
        probe->releaseRef();
        context = new MEditContext(root, node);
        // 480000 frames at 48000 a second are 10 s, more than the 2 s that each event takes.
        clip = AudioCommandTesting::sizedClip(48000.0f, 480000);
        // The left event covers 0 to 2.0 s and the right one 1.8 to 3.8 s. They overlap by 0.2 s,
        // exactly the length of the fade-out and the fade-in set next, so the two fades fill the
        // overlap. Changing a start or a length means changing the fades with it.
        left = addEvent(0.0);
        right = addEvent(1.8);
        left->setFadeOutLength(0.2);
        right->setFadeInLength(0.2);
        left->setCrossfadePartner(right);
        track = new MAudioTrackEvent(root, PConnectionInfo(), u"Audio");
        // The track goes into the base fixture's list, and the TearDown below does not release it.
        tracks.push_back(track);
    }
    // Takes things down from the outside in. Windows close first, since editors are built on the
    // context and the events; queued messages are then delivered while those objects still exist;
    // the context, node and clip follow, and the base fixture with the root goes last.
    void TearDown() override
    {
        UDesktop::closeAll();
        FMessenger::instance()->deliverMessages();
        context->releaseRef();
        // The node lets go of the root before its own reference is dropped, mirroring the setRoot
        // call in SetUp.
        node->setRoot(nullptr);
        node->releaseRef();
        clip->releaseRef();
        OverlayTest::TearDown();
    }
    // Makes a 2 s event on the shared clip and puts it on the node. Start and length are set
    // before the insertion, so the node receives the event with its final time. The check is an
    // EXPECT because a fatal assertion cannot be used in a function that returns a value. The
    // pointer returned is not released here or in TearDown.
    MAudioEvent* addEvent(double start)
    {
        auto* made = new MAudioEvent(clip);
        made->setStart(start);
        made->setLength(2.0);
        EXPECT_TRUE(node->insertEvent(made));
        return made;
    }
    // Builds a straight falling curve from (0, 100) to (100, 0), so x 25 lies at 75. The
    // recalculation comes after both points are in. The caller receives the new object's
    // reference.
    static MInterpolator* line()
    {
        auto* curve = new MLinearInterpolator;
        curve->setRange(0.0, 100.0, 0.0, 100.0);
        curve->addPoint(MPoint(0, 100));
        curve->addPoint(MPoint(100, 0));
        curve->recalculate();
        return curve;
    }

    AudioCommandTesting::RecordingNode* node = nullptr;
    MEditContext* context = nullptr;
    PAudioClip* clip = nullptr;
    MAudioEvent* left = nullptr;
    MAudioEvent* right = nullptr;
    MAudioTrackEvent* track = nullptr;
};

} // namespace

// Each class answers its own name, the exact test only for that name, and the
// kind-of test for its name and every base, but for no other class of the
// family that is not one of its bases. The classes with a record answer it;
// the others claim none of their own.
TEST_F(AudioViewIdentity, EveryClassAnswersItsNameAndTheKindsOfItsBasesOnly)
{
    // Clears any template already stored under this name before the fixed size is set up, so a
    // skin left by another test cannot be used. The new one stays alive to the end of the test,
    // which covers createControls in the table.
    QuivraTesting::SkinTemplate::remove("AudioTrackControls");
    QuivraTesting::SkinTemplate skin("AudioTrackControls", "size='0,0,123,40'");
    const struct
    {
        const char* name;
        // Need not list every base, but a base that has a row of its own must be here, because the
        // loop expects isA to deny every unlisted row. PCFEditCandidate is the one such case: it
        // is a row and also a base of PCFMoveCandidate.
        std::vector<const char*> bases;
        // False means that classInfo still gives a record, but one with another name than the
        // class.
        bool ownRecord;
        // Makes a fresh object on each call and passes its reference to the loop, which releases
        // it.
        std::function<CmObject*()> make;
    } classes[] = {
        {"PSampleEditController",
         {"MEditUnitController"},
         true,
         [] { return FClassRegistry::instance()->find("PSampleEditController")->createInstance(); }},
        {"PSampleEditorConstructor",
         {"MTimeEditorConstructor", "MEventEditorConstructor", "MEditorConstructor"},
         false,
         [] { return static_cast<CmObject*>(new PSampleEditorConstructor); }},
        {"PSampleViewer",
         {"MTimeView"},
         true,
         [] { return FClassRegistry::instance()->find("PSampleViewer")->createInstance(); }},
        {"PAudioEventImage",
         {"MEventImage"},
         false,
         [] { return static_cast<CmObject*>(new PAudioEventImage); }},
        {"PAudioSegmentPlaylist",
         {},
         false,
         []
         {
             // The array is local and is gone before the loop asks the playlist anything.
             CmArray none;
             return static_cast<CmObject*>(new PAudioSegmentPlaylist(none, 7));
         }},
        {"GCFMoveManipulator",
         {"GManipulator"},
         false,
         [this]
         {
             // Null views and empty rectangles do for the manipulators in this table: they are
             // only asked who they are, never moved.
             return static_cast<CmObject*>(new GCFMoveManipulator(
                 nullptr, Veltraxon::Point(), left, Veltraxon::Rect(), Veltraxon::Rect(), Veltraxon::Rect()));
         }},
        {"PVolumeManipulator",
         {"GManipulator"},
         false,
         [this] { return static_cast<CmObject*>(new PVolumeManipulator(nullptr, context, left)); }},
        {"PAESlipEditModeHook",
         {"GManipulationHook"},
         false,
         [this] { return static_cast<CmObject*>(new PAESlipEditModeHook(context, left)); }},
        {"MCombinedInterpolator",
         {"MInterpolator"},
         false,
         [] { return static_cast<CmObject*>(new MCombinedInterpolator); }},
        {"PAudioSegment", {"PEvent"}, true, [] { return static_cast<CmObject*>(new PAudioSegment); }},
        {"PAudioTrackController",
         {"PTrackController"},
         false,
         [this] { return static_cast<CmObject*>(new PAudioTrackController(track)); }},
        {"PAudioTrackView",
         {"PTrackView", "MTimeView"},
         false,
         [this] { return static_cast<CmObject*>(new PAudioTrackView(track, parent)); }},
        {"PAudioTrackControls",
         {"PTrackControls"},
         false,
         [this]
         {
             // The factory lives on the stack and ends with this function, while the controls it
             // made live on until the loop releases them.
             AudioTrackEditUnitFactory factory(track);
             return static_cast<CmObject*>(factory.createControls());
         }},
        {"AudioTrackEditUnitFactory",
         {"AutomationOverlayTrackFactory", "EditUnitFactory"},
         false,
         [this] { return static_cast<CmObject*>(new AudioTrackEditUnitFactory(track)); }},
        {"PCrossfadeEditor",
         {"UDocWindow", "UWindow", "UView"},
         false,
         [this] { return static_cast<CmObject*>(new PCrossfadeEditor(left, context)); }},
        {"MFadeCurveController",
         {"FController"},
         false,
         []
         {
             // The release drops only the reference that line() gave. The rows below that keep a
             // curve in a local follow the same steps: make it, pass it to the constructor, let
             // go.
             MInterpolator* curve = line();
             auto* made = new MFadeCurveController(curve, nullptr, true);
             curve->releaseRef();
             return static_cast<CmObject*>(made);
         }},
        {"MCrossfadeEventViewer",
         {"MTimeView"},
         false,
         [this]
         {
             return static_cast<CmObject*>(
                 new MCrossfadeEventViewer(Veltraxon::Rect(0, 0, 200, 60), context, nullptr));
         }},
        {"PCFEditCandidate",
         {},
         false,
         [this] { return static_cast<CmObject*>(new PCFEditCandidate(context, left, right)); }},
        {"MCrossfadeEditUnitController",
         {"MEditUnitController"},
         false,
         [this] { return static_cast<CmObject*>(new MCrossfadeEditUnitController(left, context)); }},
        {"PCFMoveCandidate",
         {"PCFEditCandidate"},
         false,
         [this] { return static_cast<CmObject*>(new PCFMoveCandidate(context, left, right)); }},
        {"MCrossfadeMoveManipulator",
         {"GManipulator"},
         false,
         []
         {
             return static_cast<CmObject*>(
                 new MCrossfadeMoveManipulator(nullptr, Veltraxon::Point(), 0.0, nullptr, 0));
         }},
        {"PDbValue",
         {"UFloatValue", "UValue"},
         true,
         [] { return static_cast<CmObject*>(new PDbValue(-60.0f, 24.0f)); }},
        {"PDbDisplayValue",
         {"UIntValue", "UValue"},
         true,
         [] { return static_cast<CmObject*>(new PDbDisplayValue); }},
        {"PAutoFadeEditor",
         {"UModalDialog", "UWindow", "UView"},
         false,
         [this] { return static_cast<CmObject*>(new PAutoFadeEditor({track})); }},
        {"PFadeEditor",
         {"UDialog", "UWindow", "UView"},
         false,
         [this] { return static_cast<CmObject*>(new PFadeEditor(left, context, PFadeEditor::kFadeOut)); }},
        {"PCurveLink",
         {"FMultiPreset"},
         true,
         [] { return static_cast<CmObject*>(new PCurveLink(line(), line())); }},
        {"PCrossFadeEditView",
         {"UView"},
         false,
         []
         {
             // The link is released as soon as the view has been built on it, as with the curves
             // above.
             auto* link = new PCurveLink(line(), line());
             auto* made = new PCrossFadeEditView(link);
             link->releaseRef();
             return static_cast<CmObject*>(made);
         }},
        {"PAutoFadeView",
         {"UView"},
         false,
         [] { return static_cast<CmObject*>(new PAutoFadeView(nullptr)); }},
        {"PFadeMixView",
         {"UView"},
         false,
         []
         {
             auto* link = new PCurveLink(line(), line());
             auto* made = new PFadeMixView(Veltraxon::Rect(0, 0, 200, 80), link);
             link->releaseRef();
             return static_cast<CmObject*>(made);
         }},
        {"PFadeEditView",
         {"UView"},
         false,
         []
         {
             MInterpolator* curve = line();
             auto* made = new PFadeEditView(nullptr, curve, false, false);
             curve->releaseRef();
             return static_cast<CmObject*>(made);
         }},
        {"PClipInterpolatorView",
         {"PAudioClipViewer", "UView"},
         false,
         []
         {
             MInterpolator* curve = line();
             auto* made = new PClipInterpolatorView(Veltraxon::Rect(0, 0, 120, 60), nullptr, nullptr, curve);
             curve->releaseRef();
             return static_cast<CmObject*>(made);
         }},
        {"PFadeCurveEditor",
         {"MCurveEditor", "MCurveView", "UView"},
         false,
         []
         {
             MInterpolator* curve = line();
             auto* made = new PFadeCurveEditor(Veltraxon::Rect(0, 0, 120, 60), nullptr, curve, 4);
             curve->releaseRef();
             return static_cast<CmObject*>(made);
         }},
    };
    // Adding or removing a row means changing this number as well, so a class cannot drop out of
    // the table unnoticed.
    ASSERT_EQ(std::size(classes), 32u);
    for (const auto& c : classes)
    {
        SCOPED_TRACE(c.name);
        CmObject* made = c.make();
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->className(), c.name);
        EXPECT_TRUE(made->isTypeOf(c.name));
        EXPECT_TRUE(made->isA(c.name));
        EXPECT_TRUE(made->isA("CmObject"));
        // A null name has to give a plain no, not a crash.
        EXPECT_FALSE(made->isA(nullptr));
        for (const char* base : c.bases)
        {
            EXPECT_TRUE(made->isA(base)) << base;
            EXPECT_FALSE(made->isTypeOf(base)) << base;
        }
        for (const auto& other : classes)
        {
            // Compares characters, since the base and the row's name are separate literals whose
            // addresses need not be equal.
            const bool isBase =
                std::any_of(c.bases.begin(), c.bases.end(),
                            [&](const char* base) { return std::strcmp(base, other.name) == 0; });
            // Comparing the pointers is enough to find the row itself, because both loops walk the
            // same array. PCFMoveCandidate thus skips itself and PCFEditCandidate and must deny
            // the other 30. In the other direction nothing is skipped: PCFEditCandidate must deny
            // being a PCFMoveCandidate.
            if (other.name == c.name || isBase) continue;
            EXPECT_FALSE(made->isA(other.name)) << other.name;
            EXPECT_FALSE(made->isTypeOf(other.name)) << other.name;
        }
        // Fatal, because the name is read through this pointer next. A class without its own
        // record must still answer one.
        ASSERT_NE(made->classInfo(), nullptr);
        // Checks both directions: PDbValue must answer a record called PDbValue, and
        // PAudioTrackView must answer one that is not called PAudioTrackView.
        EXPECT_EQ(std::strcmp(made->classInfo()->getName(), c.name) == 0, c.ownRecord)
            << "answers the record " << made->classInfo()->getName();
        made->releaseRef();
        // Delivers what this object left in the queue before the next row makes its own.
        FMessenger::instance()->deliverMessages();
    }
}

// The playlist is an object of its own kind only: no engine event, and its
// playlist face is an interface, not a base class.
TEST_F(AudioViewIdentity, TheSegmentPlaylistIsOfItsOwnKindAndAnObjectOnly)
{
    CmArray none;
    auto* playlist = new PAudioSegmentPlaylist(none, 7);
    // Asks for the segment class and its base, the playlist interface and two container kinds.
    // None may be claimed, although the playlist is built from an array and serves as a playlist.
    for (const char* name : {"PAudioSegment", "PEvent", "IAudioPlaylist", "CmContainer", "CmLinkedList"})
        EXPECT_FALSE(playlist->isA(name)) << name;
    EXPECT_TRUE(playlist->isA("PAudioSegmentPlaylist"));
    EXPECT_TRUE(playlist->isA("CmObject"));
    playlist->releaseRef();
}
