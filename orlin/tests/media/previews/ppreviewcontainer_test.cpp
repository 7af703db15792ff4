// The media browser's preview pane: its shared switches, the controllers it
// makes from the registered factories, the choice by media type, what the
// controller in use hears, the delayed delivery of a selection, the
// transport and project notices, and its stored state.

#include "audio/files/audiofile.h"
#include "audio/media/pattributes.h"
#include "audio/media/ppreviewcontrollerbase.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/uhostlist.h"
#include "base/strings/variant.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/urect.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uview.h"
#include "gui/windows/utimer.h"
#include "media/browser/mediabrowsercontroller.h"
#include "media/previews/ppreviewcontainer.h"
#include "previewtesting.h"
#include "transport/time/isignaturetrack.h"
#include "transportfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace WzMedia;

namespace
{

// A preview that writes down what it hears, under the type it was made for.
std::vector<std::string> gHeard;

// Both controllers write to the one list, so the expected lists also fix the order of calls
// between them, such as the old one's stop before the new one's media.
class RecordingPreview : public PPreviewControllerBase
{
public:
    explicit RecordingPreview(const char* type) : type(type) {}
    const char8* mediaType() override { return type; }
    void setMedia(const std::vector<CmObject*>& media, bool force) override
    {
        // Records the number of entries and the force flag, seen as " auto". The list itself is
        // not kept.
        gHeard.push_back(std::string(type) + " media " + std::to_string(media.size()) +
                         (force ? " auto" : ""));
        // Behaves like a player with autoplay: a forced selection that is not empty starts it, any
        // other leaves it stopped. The test that selects a playing medium twice relies on this.
        playing = force && !media.empty();
    }
    void play() override
    {
        gHeard.push_back(std::string(type) + " play");
        playing = true;
    }
    // The audio preview has a player; the preset previews have none.
    bool hasTransportControls() override { return std::string(type) == "Audio"; }
    bool isPlaying() override { return playing; }
    bool storeState(FAttributes& attributes) override
    {
        // Stands for a controller with nothing to store: it returns false and leaves the list as
        // it was, and the pane must then write no entry for it.
        if (std::string(type) != "Audio") return false;
        attributes.setInt("stored", 7);
        return true;
    }
    bool restoreState(FAttributes& attributes) override
    {
        gHeard.push_back(std::string(type) + " restore " + std::to_string(attributes.getInt64Value("stored")));
        return true;
    }
    bool playing = false;
    void valueChanged(UValue* value) override
    {
        // A name can be found only through the pane's values, so a preview without a container, or
        // a value the container does not know, is written down as "?".
        const char* name = getContainer() ? getContainer()->getValues()->getNameOf(value) : nullptr;
        gHeard.push_back(std::string(type) + " value " + (name ? name : "?"));
    }
    void stop() override
    {
        gHeard.push_back(std::string(type) + " stop");
        playing = false;
    }
    UView* createView(const Veltraxon::Rect& rect, int32 flags) override
    {
        gHeard.push_back(std::string(type) + " view " + std::to_string(flags));
        // The given rectangle becomes the frame of the view, which lets a test read back the size
        // the pane asked for. The caller takes over the new view.
        return new UView(rect);
    }

private:
    // The text is not copied, so it must outlive the preview; both factories pass string literals.
    const char* type;
};

// The address of this function is its identity in the registry: SetUp adds it and TearDown removes
// it by the same pointer.
IPreviewController* makeAudioPreview()
{
    return new RecordingPreview("Audio");
}
IPreviewController* makeMidiPreview()
{
    return new RecordingPreview("TrackPreset|Midi");
}

// GUI time in milliseconds. It stands still until a test moves it, so delays can be checked to the
// millisecond.
int64 gNow = 0;
int64 fakeNow()
{
    return gNow;
}

// The pane over a hand-driven global transport and a GUI clock the test sets.
class PreviewPaneTest : public TransportTesting::ManualTransportTest
{
protected:
    void SetUp() override
    {
        ManualTransportTest::SetUp();
        gNow = 10000;
        // Set before the pane is built, so whatever the pane times is measured on the test's
        // clock.
        previousClock = UController::setClock(fakeNow);
        // A copy of the registered factories. The loop below removes entries from the registry
        // while it walks this copy, and TearDown registers them again from it.
        kept = PreviewControllerFactories::list();
        for (auto factory : kept)
            PreviewControllerFactories::remove(factory);
        // The order of registration is the order of the controllers: audio becomes index 0, the
        // preset preview index 1.
        PreviewControllerFactories::add(&makeAudioPreview);
        PreviewControllerFactories::add(&makeMidiPreview);
        // Comes after the registrations, since the pane makes its controllers from the factories
        // known at that moment. The list is cleared afterwards so that a test starts with nothing
        // heard.
        pane = new PPreviewContainer;
        gHeard.clear();
    }
    void TearDown() override
    {
        // The pane goes before the media, because its selection may still point at them.
        pane->releaseRef();
        for (CmObject* medium : media)
            medium->releaseRef();
        PreviewControllerFactories::remove(&makeAudioPreview);
        PreviewControllerFactories::remove(&makeMidiPreview);
        for (auto factory : kept)
            PreviewControllerFactories::add(factory);
        // Timers the test left pending are swept by the idle pass.
        gNow += 100000;
        UController::instance().idle();
        FMessenger::instance()->deliverMessages();
        // Comes after the sweep: the due times of pending timers are in the test's time and mean
        // nothing to the real clock.
        UController::setClock(previousClock);
        ManualTransportTest::TearDown();
    }
    // Moves the GUI clock and runs an idle pass and a delivery of posted messages.
    void pass(int64 milliseconds = 0)
    {
        gNow += milliseconds;
        // The idle pass runs first, so that what a due timer posts is delivered in the same call.
        // With 0 milliseconds the clock stays put and posted messages still go out.
        UController::instance().idle();
        FMessenger::instance()->deliverMessages();
    }
    CmObject* medium(const char* type)
    {
        // The fixture keeps the reference and releases it in TearDown; tests get a borrowed
        // pointer.
        media.push_back(new PreviewTesting::FakeMedium(type));
        return media.back();
    }
    const char8* currentType() const
    {
        // A fixed word for "no controller", so that the string comparisons need no null check.
        return pane->getCurrentController() ? pane->getCurrentController()->mediaType() : "<none>";
    }
    UValue* value(const char* name) { return pane->getValues()->findValue(name); }

    static int32 countViews(UView* view)
    {
        int32 count = 0;
        for (UView* child : view->subViews())
        {
            (void)child;
            ++count;
        }
        return count;
    }

    PPreviewContainer* pane = nullptr;
    std::vector<CmObject*> media;
    std::vector<PreviewControllerFactories::Factory> kept;
    UController::Clock previousClock = nullptr;
};

TEST_F(PreviewPaneTest, TheSharedSwitchesHaveTheirTagsAndFirstStates)
{
    const struct
    {
        const char* name;
        int32 tag;
        int32 initial;
    } switches[] = {{"start", 20, 0},    {"stop", 21, 0},          {"pause", 22, 0},
                    {"cycle", 23, 0},    {"activate", 24, 1},      {"contextMode", 25, 1},
                    {"autoplay", 26, 1}, {"transportSync", 27, 0}, {"previewActive", 28, 1}};
    for (const auto& s : switches)
    {
        SCOPED_TRACE(s.name);
        UValue* found = value(s.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->getTag(), s.tag);
        EXPECT_EQ(found->getValue(), s.initial);
    }
    // Tags run on from 20 to 29 without a gap. The volume, the last of them, is a float with a
    // range and so is checked apart from the integer switches.
    UValue* volume = value("commonpreviewvolume");
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->getTag(), 29);
    EXPECT_FLOAT_EQ(volume->getFloatValue(), 0.75f);
    EXPECT_FLOAT_EQ(volume->getFloatMin(), 0.0f);
    EXPECT_FLOAT_EQ(volume->getFloatMax(), 1.0f);
    // Compared as a std::string, by content and not by pointer.
    EXPECT_EQ(pane->className(), std::string("WzMedia::PPreviewContainer"));
    EXPECT_TRUE(pane->isA("WzMedia::PPreviewContainer"));
    EXPECT_TRUE(pane->isA("FController"));
    EXPECT_EQ(pane->clone(), nullptr) << "a copy would share the controllers and the registrations";
    // The pane's own lookup answers the same values, the skin's controls bind there.
    EXPECT_EQ(pane->findValue("activate"), value("activate"));
}

TEST_F(PreviewPaneTest, EveryFactoryGivesOneControllerThatSeesThePaneAndTheMediaTypeChoosesAmongThem)
{
    // Holds before anything was selected, so the controllers are made with the pane and not on
    // first use.
    ASSERT_EQ(pane->countControllers(), 2);
    EXPECT_STREQ(pane->getControllerAt(0)->mediaType(), "Audio");
    EXPECT_STREQ(pane->getControllerAt(1)->mediaType(), "TrackPreset|Midi");
    // The cast is sound because the factory of the fixture makes a RecordingPreview, which derives
    // from this base.
    auto* base = static_cast<PPreviewControllerBase*>(pane->getControllerAt(1));
    EXPECT_EQ(base->getContainer(), pane);
    // The controllers hold the pane's container face, the one its query answers.
    void* face = nullptr;
    ASSERT_EQ(pane->queryInterface(IPreviewContainer::iid, &face), Veltraxon::kResultOk);
    // Compared as void pointers: the container interface is one base of the pane, and its address
    // can differ from that of the pane object.
    EXPECT_EQ(face, static_cast<void*>(base->getContainer()));
    // The query added a reference, 1 to 2, and the release through the face takes it back to 1.
    EXPECT_EQ(pane->getRefCount(), 2);
    static_cast<IPreviewContainer*>(face)->release();
    EXPECT_EQ(pane->getRefCount(), 1) << "the face counts on the pane's one count";
    EXPECT_EQ(base->getContainer()->getValues(), pane->getValues());
    EXPECT_EQ(base->getObject("cycle"), value("cycle")) << "the pane's values through the base";
    EXPECT_EQ(base->getObject("nothing"), nullptr);

    // The steps build on each other, each starting with the controller the previous one left, so
    // they cannot be reordered. In the second step the mixed list stays with the preset controller
    // and is handed over whole, the audio entry included, hence "media 2". When the type changes,
    // the old controller is stopped first, then emptied with a list of 0, and after that the new
    // one gets its media.
    const struct
    {
        const char* what;
        std::vector<const char*> types; // null: an object that is no medium
        const char* current;
        std::vector<std::string> heard;
    } steps[] = {
        {"a MIDI preset", {"TrackPreset|Midi"}, "TrackPreset|Midi", {"TrackPreset|Midi media 1 auto"}},
        {"the same type keeps it",
         {"TrackPreset|Midi", "Audio"},
         "TrackPreset|Midi",
         {"TrackPreset|Midi media 2 auto"}},
        {"another type stops it and empties it",
         {"Audio"},
         "Audio",
         {"TrackPreset|Midi stop", "TrackPreset|Midi media 0", "Audio media 1 auto"}},
        {"no medium keeps the one in use", {nullptr}, "Audio", {"Audio media 1 auto"}},
        {"a type nobody previews", {"Folder"}, "<none>", {"Audio stop", "Audio media 0"}},
        {"back to audio", {"Audio"}, "Audio", {"Audio media 1 auto"}},
        {"nothing selected", {}, "<none>", {"Audio stop", "Audio media 0"}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        gHeard.clear();
        std::vector<CmObject*> list;
        for (const char* type : step.types)
        {
            if (type)
                list.push_back(medium(type));
            else
            {
                // A plain value serves as the object that is no medium. It joins `media` so that
                // TearDown releases it too.
                media.push_back(new UValue);
                list.push_back(media.back());
            }
        }
        pane->setMediaSelection(list, true);
        EXPECT_STREQ(currentType(), step.current);
        EXPECT_EQ(gHeard, step.heard);
    }
}

TEST_F(PreviewPaneTest, EditsOfTheSwitchesReachTheControllerInUseExceptThoseThePaneAnswers)
{
    // Selected without force, so the controller does not start to play and the lists below hold
    // nothing but the results of the edits.
    pane->setMediaSelection({medium("Audio")}, false);
    // These edits run in sequence as well. The third finds `activate` already at 0 from the
    // second, yet the controller hears of it again. The last sets `contextMode` to 1 although it
    // is 1 already, and still pulls the sync on. So it is the edit that counts, not a change of
    // the number.
    const struct
    {
        const char* what;
        const char* name;
        int32 to;
        std::vector<std::string> heard;
        std::vector<std::pair<const char*, int32>> after;
    } edits[] = {
        {"start goes on", "start", 1, {"Audio value start"}, {}},
        {"activate goes on", "activate", 0, {"Audio value activate"}, {{"activate", 0}}},
        {"previewActive drives activate and autoplay",
         "previewActive",
         0,
         {"Audio value activate", "Audio stop"},
         {{"activate", 0}, {"autoplay", 0}}},
        {"autoplay back on plays", "autoplay", 1, {"Audio play"}, {{"autoplay", 1}}},
        {"context mode off takes the sync with it", "contextMode", 0, {}, {{"transportSync", 0}}},
        {"sync on brings the context mode", "transportSync", 1, {}, {{"contextMode", 1}}},
        {"sync off leaves the context mode", "transportSync", 0, {}, {{"contextMode", 1}}},
        {"context mode on takes the sync with it", "contextMode", 1, {}, {{"transportSync", 1}}},
    };
    for (const auto& edit : edits)
    {
        SCOPED_TRACE(edit.what);
        gHeard.clear();
        // editValue acts like a user's edit and sends the notice; a silent set would not run the
        // couplings between the switches.
        value(edit.name)->editValue(edit.to);
        EXPECT_EQ(gHeard, edit.heard);
        for (auto [name, state] : edit.after)
            EXPECT_EQ(value(name)->getValue(), state) << name;
    }
    gHeard.clear();
    // The false keeps this call silent and signalEdit sends the notice, so the volume is heard
    // once and not twice.
    value("commonpreviewvolume")->setFloatValue(0.25f, false);
    value("commonpreviewvolume")->signalEdit();
    EXPECT_EQ(gHeard, (std::vector<std::string>{"Audio value commonpreviewvolume"}));
    gHeard.clear();
    pane->stopPreview();
    EXPECT_EQ(gHeard, (std::vector<std::string>{"Audio stop"}));
    // Without a controller in use nobody hears anything.
    pane->setMediaSelection({}, false);
    gHeard.clear();
    value("start")->editValue(1);
    pane->stopPreview();
    EXPECT_TRUE(gHeard.empty());
}

TEST_F(PreviewPaneTest, ThePreviewerPaneHoldsTheViewOfTheControllerInUse)
{
    EXPECT_EQ(pane->createView("other", nullptr), nullptr);
    // Given as left, top, right and bottom: 310 - 10 and 120 - 20 make a pane of 300 by 100. Its
    // offset must not be passed on to the view inside.
    FViewNode node(0, "previewer", "view", URect(10, 20, 310, 120));
    UView* previewer = pane->createView("previewer", &node);
    ASSERT_NE(previewer, nullptr);
    EXPECT_EQ(countViews(previewer), 0) << "no controller yet";
    // The pane was built first and filled later, so choosing a controller has to reach a previewer
    // that already exists.
    pane->setMediaSelection({medium("TrackPreset|Midi")}, false);
    ASSERT_EQ(countViews(previewer), 1);
    UView* shown = previewer->getFirstSubView();
    EXPECT_EQ(shown->getFrameRect(), URect(0, 0, 300, 100)) << "the pane's size at the origin";
    pane->setMediaSelection({medium("Audio")}, false);
    EXPECT_EQ(countViews(previewer), 1) << "the old view went";
    EXPECT_EQ(gHeard.back(), "Audio media 1");
    pane->setMediaSelection({}, false);
    EXPECT_EQ(countViews(previewer), 0);
    // createView hands its reference to the caller. Here no parent view has taken it over, so the
    // test gives it back.
    previewer->releaseRef();
}

TEST_F(PreviewPaneTest, ASwitchHeldLongerThanThePaneEditsNobody)
{
    pane->setMediaSelection({medium("Audio")}, false);
    UValue* activate = value("activate");
    // This reference keeps the switch alive beyond the pane that made it, as a control still bound
    // to it would.
    activate->addRef();
    pane->releaseRef();
    // A second pane gives TearDown something to release, and its own controllers would be heard if
    // the old switch reached them by mistake.
    pane = new PPreviewContainer;
    gHeard.clear();
    activate->editValue(0);
    EXPECT_TRUE(gHeard.empty());
    activate->releaseRef();
}

} // namespace

namespace
{

// The answer the pane leaves on a command request, 0 when it left none.
int32 mediaAnswer(CmObject& pane, const char8* message, const char8* category, const char8* name)
{
    FMessage request(message);
    // The 1 hands the new action over to the message, so it is not released here; the selected
    // paths and parent views in other messages are passed with 0 and stay with their owners.
    request.setObject("Action", new GAction(category, name), 1);
    pane.notify(request);
    return int32(request.getInt("Answer"));
}

} // namespace

TEST_F(PreviewPaneTest, MediaActionsPressOrToggleTheirSwitchAndAskingChangesNothing)
{
    std::vector<CmObject*> chosen{medium("Audio")};
    // A controller must be in use, or nothing could be heard and the check that asking is silent
    // would prove nothing.
    pane->setMediaSelection(chosen, false);
    ASSERT_STREQ(currentType(), "Audio");
    const struct
    {
        const char8* action;
        const char8* value;
        bool press; // set to 1, else toggled
    } cases[] = {
        {"Preview Start", "start", true},
        {"Preview Stop", "stop", true},
        {"Preview Active On/Off", "activate", false},
        {"Preview AutoPlay On/Off", "autoplay", false},
        {"Preview Cycle On/Off", "cycle", false},
        {"Preview in Context On/Off", "contextMode", false},
        {"Preview Sync On/Off", "transportSync", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.action);
        // Every value is noted, not just the one the action names, because one switch can move
        // another through the couplings.
        std::vector<int32> before;
        for (int32 i = 0; i < pane->getValues()->countValues(); ++i)
            before.push_back(pane->getValues()->getValueAt(i)->getValue());
        // Read afresh for each action: toggling the context mode can move the sync as well, so the
        // initial states in the pane cannot be relied on. The switches hold 0 or 1, which makes 1
        // - was the toggled state.
        const int32 was = value(c.value)->getValue();
        gHeard.clear();
        EXPECT_EQ(mediaAnswer(*pane, "CanInterpret", "Media", c.action), 1);
        for (int32 i = 0; i < pane->getValues()->countValues(); ++i)
            EXPECT_EQ(pane->getValues()->getValueAt(i)->getValue(), before[size_t(i)]) << "asking changed a switch";
        EXPECT_TRUE(gHeard.empty());
        EXPECT_EQ(mediaAnswer(*pane, "Interpret", "Media", c.action), 1);
        EXPECT_EQ(value(c.value)->getValue(), c.press ? 1 : 1 - was);
    }

    // A press of a switch already down still reaches the controller.
    ASSERT_EQ(value("start")->getValue(), 1);
    gHeard.clear();
    EXPECT_EQ(mediaAnswer(*pane, "Interpret", "Media", "Preview Start"), 1);
    EXPECT_EQ(gHeard, std::vector<std::string>{"Audio value start"});

    // Other categories and other names are not taken (no answer is 0).
    const int32 startBefore = value("start")->getValue();
    const int32 cycleBefore = value("cycle")->getValue();
    EXPECT_EQ(mediaAnswer(*pane, "CanInterpret", "Transport", "Preview Stop"), 0);
    EXPECT_EQ(mediaAnswer(*pane, "Interpret", "Transport", "Preview Cycle On/Off"), 0);
    EXPECT_EQ(mediaAnswer(*pane, "Interpret", "Media", "Preview Shuffle"), 0);
    EXPECT_EQ(value("start")->getValue(), startBefore);
    EXPECT_EQ(value("cycle")->getValue(), cycleBefore);
    // A request without an action object is refused and not treated as an error.
    FMessage bare("Interpret");
    EXPECT_FALSE(pane->notify(bare));
}

namespace
{

// Hears the pane's change notices.
class PaneOwner : public CmObject
{
public:
    // Declaring this overload hides the other versions of update in the base class, which the
    // using line brings back.
    void update(CmObject*, int32 code) override { codes.push_back(code); }
    using CmObject::update;
    std::vector<int32> codes;
};

TEST_F(PreviewPaneTest, ASelectionReachesTheControllerHalfASecondLaterAndOnlyTheLastOfSeveral)
{
    // The previewer exists before the first selection, so the order of building the view and
    // handing over the media shows in the list.
    FViewNode node(0, "previewer", "view", URect(0, 0, 200, 50));
    UView* previewer = pane->createView("previewer", &node);
    CmObject* audio = medium("Audio");

    pane->select(audio, true);
    EXPECT_EQ(pane->countPendingDeliveries(), 1);
    // 499 ms must deliver nothing and one more must deliver, which pins the delay at exactly 500.
    pass(499);
    EXPECT_TRUE(gHeard.empty()) << "delivered early";
    pass(1);
    // The view is built before the media arrive, so a controller can show its media in setMedia.
    EXPECT_EQ(gHeard, (std::vector<std::string>{"Audio view 0", "Audio media 1 auto"}));
    EXPECT_STREQ(currentType(), "Audio");
    EXPECT_EQ(countViews(previewer), 1) << "the controller built its view in the pane";
    EXPECT_EQ(pane->getSelection(), std::vector<CmObject*>{audio});
    EXPECT_EQ(pane->countPendingDeliveries(), 0);

    // Three within the delay: only the last goes out, and only once.
    CmObject* first = medium("TrackPreset|Midi");
    CmObject* second = medium("Audio");
    CmObject* third = medium("TrackPreset|Midi");
    gHeard.clear();
    // Each selection starts the half second again. The third comes at 400 ms and is due at 900;
    // the times at which the first two would have been due, 500 and 700, pass in silence.
    pane->select(first, false);
    pass(200);
    pane->select(second, false);
    pass(200);
    pane->select(third, false);
    EXPECT_EQ(pane->countPendingDeliveries(), 1);
    pass(499);
    EXPECT_TRUE(gHeard.empty());
    pass(1);
    // The second selection, an audio medium, leaves no trace at all: the audio controller hears
    // just its stop and the empty list that go with the change of type.
    EXPECT_EQ(gHeard, (std::vector<std::string>{"Audio stop", "Audio media 0", "TrackPreset|Midi view 0", "TrackPreset|Midi media 1"}));
    EXPECT_EQ(pane->getSelection(), std::vector<CmObject*>{third});
    gHeard.clear();
    // Twice the delay, enough to bring out a timer left over from the replaced selections.
    pass(1000);
    EXPECT_TRUE(gHeard.empty());

    // Nothing selected: the controller stops and lets go, and the pane empties.
    pane->select(nullptr, true);
    // Clearing the selection takes the same delay as choosing something.
    pass(500);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"TrackPreset|Midi stop", "TrackPreset|Midi media 0"}));
    EXPECT_STREQ(currentType(), "<none>");
    EXPECT_EQ(countViews(previewer), 0);
    EXPECT_TRUE(pane->getSelection().empty());
    previewer->releaseRef();
}

TEST_F(PreviewPaneTest, SelectingWhatPlaysAgainStopsItAtOnceAndDeliversNothing)
{
    CmObject* audio = medium("Audio");
    pane->select(audio, true);
    pass(500);
    // The fixture's factories make nothing but RecordingPreview, so the flag of the player can be
    // read directly.
    auto* player = static_cast<RecordingPreview*>(pane->findController("Audio"));
    ASSERT_TRUE(player->playing);
    gHeard.clear();
    // Selecting the playing medium again works as a stop button. It acts inside the call, with no
    // half second to wait, and clears the selection, so the next click on the medium counts as a
    // new one.
    pane->select(audio, true);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"Audio stop"}));
    EXPECT_EQ(pane->countPendingDeliveries(), 0);
    EXPECT_TRUE(pane->getSelection().empty());
    pass(1000);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"Audio stop"})) << "nothing delivered";

    // Stopped, the same medium is delivered again; a controller without a
    // player is never stopped this way.
    gHeard.clear();
    pane->select(audio, true);
    pass(500);
    // The audio controller stayed in use through the stop, so there is no new view and no change
    // of controller, just the media.
    EXPECT_EQ(gHeard, (std::vector<std::string>{"Audio media 1 auto"}));
    CmObject* preset = medium("TrackPreset|Midi");
    pane->select(preset, true);
    pass(500);
    gHeard.clear();
    // The preset preview also has `playing` set after a forced selection, but it reports no
    // transport controls, so the second click delivers again where audio would stop.
    pane->select(preset, true);
    pass(500);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"TrackPreset|Midi media 1 auto"}));
}

TEST_F(PreviewPaneTest, AudioSelectedWhileTheProjectPlaysWaitsForAQuarterBeatBeforeTheNextBar)
{
    Veltraxon::ISignatureTrack* signature = transport->getSignatureTrack();
    ASSERT_NE(signature, nullptr);
    // Fixes the bar length at 2 s, on which the times below depend.
    signature->setSignature(0, 4, 4);
    signature->release();
    locateTo(5.0);
    play();
    // Makes sure the case is the right one: with the transport at rest, audio would go out after
    // the usual half second.
    ASSERT_EQ(transport->getRunPhase(), TGTransport::kRunning);
    pane->select(medium("Audio"), true);
    EXPECT_EQ(pane->countPendingDeliveries(), 1);
    // Moves the GUI clock by twice the usual delay while the transport stays at 5 s, which tells
    // the two clocks apart.
    pass(1000);
    EXPECT_TRUE(gHeard.empty()) << "no half-second timer for audio while playing";
    // 120 BPM in 4/4: bar 4 starts at 6 s, the aim is 0.125 s before it.
    runUntil(5.86);
    pass();
    EXPECT_TRUE(gHeard.empty()) << "delivered early at " << transport->getCursorTime();
    // 5.9 s lies past the aim at 5.875 s and before the bar line at 6 s, so the delivery is shown
    // to come ahead of the bar.
    runUntil(5.9);
    pass();
    EXPECT_EQ(gHeard, (std::vector<std::string>{"Audio media 1 auto"}));
    EXPECT_EQ(pane->countPendingDeliveries(), 0);

    // Another kind while playing waits the half second; a newer selection
    // silences a pending bar delivery.
    gHeard.clear();
    pane->select(medium("Audio"), true);
    pane->select(medium("TrackPreset|Midi"), true);
    // Passes the bar lines at 6 and 8 s, so a bar delivery that had survived would be heard. The
    // GUI clock has not moved meanwhile, which leaves the preset's half second still to run.
    runUntil(8.5);
    pass(499);
    EXPECT_TRUE(gHeard.empty());
    pass(1);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"Audio stop", "Audio media 0", "TrackPreset|Midi media 1 auto"}));
}

TEST_F(PreviewPaneTest, WithTransportSyncTheTransportPressesStartAndStop)
{
    pane->setMediaSelection({medium("Audio")}, false);
    gHeard.clear();
    // Off: the transport presses nothing.
    play();
    // The stop is followed by a tick and a pass, so that anything the transport had to say would
    // have arrived.
    transport->stop();
    tick();
    pass();
    EXPECT_TRUE(gHeard.empty());

    // Edited, not set silently, so the coupling runs, and the context mode must be on with it.
    value("transportSync")->editValue(1);
    ASSERT_EQ(value("contextMode")->getValue(), 1);
    play();
    // The transport may call from another thread than the GUI, so its notice is posted and the
    // switch is pressed at the next delivery.
    EXPECT_TRUE(gHeard.empty()) << "pressed on the GUI thread, not in the transport's call";
    pass();
    // The start locates first: its stop goes out before the start.
    ASSERT_FALSE(gHeard.empty());
    // Just the last entry is compared, because starting play can bring a stop before it.
    EXPECT_EQ(gHeard.back(), "Audio value start");
    EXPECT_EQ(value("start")->getValue(), 1);
    gHeard.clear();
    transport->stop();
    tick();
    pass();
    ASSERT_FALSE(gHeard.empty());
    EXPECT_EQ(gHeard.back(), "Audio value stop");
    gHeard.clear();
    // The transport is at rest here, so the press comes from the locate itself and not from an end
    // of playback.
    locateTo(2.0);
    pass();
    ASSERT_FALSE(gHeard.empty());
    EXPECT_EQ(gHeard.back(), "Audio value stop") << "a locate stops too";
    // A pane that goes takes its posted presses with it.
    play();
    // The presses of play() are posted but not yet delivered. Were they not withdrawn with the
    // pane, the pass below would deliver them to a destroyed object.
    pane->releaseRef();
    pane = new PPreviewContainer;
    gHeard.clear();
    pass();
    EXPECT_TRUE(gHeard.empty());
}

TEST_F(PreviewPaneTest, SimpleModePlaysInContextExactlyWhileTheTransportRuns)
{
    EXPECT_TRUE(pane->isPlayingInContext()) << "normal mode: the context switch";
    // Switched off before simple mode begins, so that a later true can come from the running
    // transport alone.
    value("contextMode")->editValue(0);
    EXPECT_FALSE(pane->isPlayingInContext());
    pane->setSimpleMode(true);
    EXPECT_FALSE(pane->isPlayingInContext());
    play();
    EXPECT_TRUE(pane->isPlayingInContext());
    transport->stop();
    tick();
    EXPECT_FALSE(pane->isPlayingInContext());
}

TEST_F(PreviewPaneTest, TheStateStoredAndRestoredByModeWithTheSyncCoupling)
{
    // Both values are moved away from their first states, 0 and 0.75, so that reading them back
    // tells stored values from defaults.
    value("cycle")->editValue(1);
    value("commonpreviewvolume")->setFloatValue(0.5f, false);
    {
        SCOPED_TRACE("normal mode");
        auto* stored = new FAttributes;
        ASSERT_TRUE(pane->storeState(stored));
        for (const char* key : {"activate", "contextMode", "autoplay", "transportsync", "cycle"})
            EXPECT_TRUE(stored->hasAttribute(key)) << key;
        EXPECT_FALSE(stored->hasAttribute("transportSync")) << "the key is spelt with a lower-case s";
        EXPECT_FALSE(stored->hasAttribute("previewActive"));
        EXPECT_EQ(stored->getInt64Value("cycle"), 1);
        EXPECT_DOUBLE_EQ(stored->getFloatValue("commonpreviewvolume"), 0.5);
        // The state of a controller goes into a list of its own, filed under its media type.
        ASSERT_NE(stored->getSubAttributes("Audio"), nullptr);
        EXPECT_EQ(stored->getSubAttributes("Audio")->getInt64Value("stored"), 7);
        EXPECT_EQ(stored->getSubAttributes("TrackPreset|Midi"), nullptr) << "it wrote nothing";
        stored->releaseRef();
    }
    // In simple mode `previewActive` takes the place of the four separate switches, while the
    // cycle, the volume and the lists of the controllers are stored in both modes.
    pane->setSimpleMode(true);
    {
        SCOPED_TRACE("simple mode");
        auto* stored = new FAttributes;
        ASSERT_TRUE(pane->storeState(stored));
        for (const char* key : {"activate", "contextMode", "autoplay", "transportsync"})
            EXPECT_FALSE(stored->hasAttribute(key)) << key;
        for (const char* key : {"previewActive", "cycle", "commonpreviewvolume", "Audio"})
            EXPECT_TRUE(stored->hasAttribute(key)) << key;
        stored->releaseRef();
    }
    EXPECT_FALSE(pane->storeState(nullptr));
    EXPECT_FALSE(pane->restoreState(nullptr));

    // The third case depends on the order of restoring. The context mode is set to 0 first and
    // takes the sync along; the stored sync of 1 then switches both on. The other way round, the
    // context mode would come last and leave both at 0.
    const struct
    {
        const char* what;
        std::vector<std::pair<const char*, int32>> before; // edits
        std::vector<std::pair<const char*, int32>> stored;
        std::vector<std::pair<const char*, int32>> after;
    } cases[] = {
        {"previewActive 1 with the context mode already on leaves the sync off",
         {{"transportSync", 1}},
         {{"previewActive", 1}},
         {{"previewActive", 1}, {"activate", 1}, {"autoplay", 1}, {"contextMode", 1}, {"transportSync", 0}}},
        {"previewActive 0 switches the context mode and with it the sync off",
         {{"transportSync", 1}},
         {{"previewActive", 0}},
         {{"previewActive", 0}, {"activate", 0}, {"autoplay", 0}, {"contextMode", 0}, {"transportSync", 0}}},
        {"normal keys: the context mode set off takes the sync along, a later sync brings it back",
         {{"contextMode", 1}},
         {{"contextMode", 0}, {"transportsync", 1}},
         {{"contextMode", 1}, {"transportSync", 1}}},
        {"normal keys set as stored",
         {{"activate", 1}, {"autoplay", 1}},
         {{"activate", 0}, {"autoplay", 0}, {"cycle", 1}},
         {{"activate", 0}, {"autoplay", 0}, {"cycle", 1}}},
    };
    // The pane is still in simple mode, yet the normal keys take effect: restoring goes by the
    // keys found in the list, not by the current mode.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Edits the switches away from the expected result, since the cases share one pane and
        // carry their states over.
        for (auto [name, state] : c.before)
            value(name)->editValue(state);
        FAttributes stored;
        for (auto [key, state] : c.stored)
            stored.setInt(key, state);
        gHeard.clear();
        ASSERT_TRUE(pane->restoreState(&stored));
        for (auto [name, state] : c.after)
            EXPECT_EQ(value(name)->getValue(), state) << name;
    }
    // The volume and the controllers' own lists come back.
    FAttributes stored;
    stored.setFloat("commonpreviewvolume", 0.25);
    auto* own = new FAttributes;
    own->setInt("stored", 3);
    // The 1 hands the inner list over to the outer one, so it is not released here.
    stored.setObject("Audio", own, 1);
    gHeard.clear();
    pane->restoreState(&stored);
    EXPECT_FLOAT_EQ(value("commonpreviewvolume")->getFloatValue(), 0.25f);
    // The preset controller has no list in the stored state and so is not asked to restore
    // anything.
    EXPECT_EQ(gHeard, (std::vector<std::string>{"Audio restore 3"}));
}

TEST_F(PreviewPaneTest, ProjectsThatGoAndPaneViewsThatComeAndGo)
{
    pane->setMediaSelection({medium("Audio")}, false);
    void* face = nullptr;
    ASSERT_EQ(pane->queryInterface(Veltraxon::IProjectNotification::iid, &face), Veltraxon::kResultOk);
    // The void pointer was filled by the query for exactly this interface, so a static_cast is the
    // right way back. The query also added a reference, which is released after the last notice.
    auto* projects = static_cast<Veltraxon::IProjectNotification*>(face);
    // The lambdas capture nothing and so fit a plain function pointer. A null project will do, as
    // the pane reacts to the kind of notice and not to the project.
    const struct
    {
        const char* what;
        void (*tell)(Veltraxon::IProjectNotification&);
        bool stops;
    } notices[] = {
        {"deactivated", [](Veltraxon::IProjectNotification& p) { p.projectDeactivated(nullptr); }, true},
        {"about to be removed", [](Veltraxon::IProjectNotification& p) { p.projectRemoved(nullptr); }, true},
        {"activated", [](Veltraxon::IProjectNotification& p) { p.projectActivated(nullptr); }, false},
        {"added", [](Veltraxon::IProjectNotification& p) { p.projectAdded(nullptr); }, false},
    };
    for (const auto& notice : notices)
    {
        SCOPED_TRACE(notice.what);
        gHeard.clear();
        notice.tell(*projects);
        EXPECT_EQ(gHeard, notice.stops ? std::vector<std::string>{"Audio stop"} : std::vector<std::string>{});
    }
    EXPECT_EQ(projects->canCloseProject(nullptr), Veltraxon::kResultOk) << "the pane never keeps a project open";
    projects->release();

    // "View Added" with a controller builds its view once.
    FViewNode node(0, "previewer", "view", URect(0, 0, 100, 20));
    auto* window = new UView(URect(0, 0, 300, 300));
    UView* previewer = pane->createView("previewer", &node);
    // The window takes over the previewer's reference, so the previewer is not released separately
    // as in the other tests.
    window->addView(previewer);
    ASSERT_EQ(countViews(previewer), 1);
    FMessage added("View Added");
    EXPECT_TRUE(pane->notify(added));
    // "Reset State" from a tree that does not hold the pane changes nothing;
    // from the one that does, the controller stops and both are forgotten.
    auto* other = new UView(URect(0, 0, 10, 10));
    FMessage elsewhere("Reset State");
    elsewhere.setObject("Parent", other, 0);
    gHeard.clear();
    // The pane's view is not inside this tree, so the message is left unanswered for others.
    EXPECT_FALSE(pane->notify(elsewhere));
    EXPECT_TRUE(gHeard.empty());
    FMessage reset("Reset State");
    reset.setObject("Parent", window, 0);
    // Comes before the window is released: the pane must have let go of its view by the time that
    // view is destroyed.
    EXPECT_TRUE(pane->notify(reset));
    EXPECT_EQ(gHeard, (std::vector<std::string>{"Audio stop"}));
    EXPECT_STREQ(currentType(), "<none>");
    window->releaseRef();
    other->releaseRef();

    // Without a controller a new view asks the owner for its selection again.
    PaneOwner owner;
    pane->addDependent(&owner);
    // The reset has taken away both controller and view, so the pane has nothing to show and turns
    // to whoever depends on it.
    EXPECT_TRUE(pane->notify(added));
    pass();
    EXPECT_EQ(owner.codes, std::vector<int32>{PPreviewContainer::kSelectionWanted});
    // The owner is a local and is gone before TearDown releases the pane, which must not keep a
    // pointer to it.
    pane->removeDependent(&owner);
}

TEST_F(PreviewPaneTest, TheBrowsersPaneIsAPreviewContainer)
{
    // With parentheses in place of the braces this line would declare a function and make no
    // browser.
    MediaBrowserController browser{MediaBrowserConfiguration()};
    FController* found = browser.findSubController("mediaPreview");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->className(), "WzMedia::PPreviewContainer");
    // The lookup by name and the getter must lead to the same object, or a selection could go to a
    // pane that is not on screen.
    EXPECT_EQ(found, browser.getMediaPreview()) << "one pane per browser";
}

} // namespace
