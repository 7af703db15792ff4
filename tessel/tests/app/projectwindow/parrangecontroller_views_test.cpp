// The project window's answers to its skin (values, pages and views by name)
// and its reactions to changes: counters, tempo adoption, root key, tap
// tempo, automation display, global tracks, page memory and pilot display.

#include "app/arrange/parrangeviews.h"
#include "app/markers/pmarkertrackaccessor.h"
#include "app/playorder/pplayordercontroller.h"
#include "app/project/parrangement.h"
#include "app/projectwindow/parrangecontroller.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ufloatvalue.h"
#include "editors/audio/paudiotrackcontroller.h"
#include "editors/controllers/meditunitcontroller.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/info/pinspectorinfoview.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "editors/playorder/pplayrangetrackcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimescaleview.h"
#include "editors/timeview/pdropincursor.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/editing/gselection.h"
#include "gui/editing/gselectmanipulator.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/layout/uextensibleview.h"
#include "gui/layout/umultipane.h"
#include "gui/menus/umenu.h"
#include "gui/presets/fpresetlist.h"
#include "gui/schemes/uscheme.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollbar.h"
#include "gui/views/uscrollview.h"
#include "media/browser/mediabrowsercontroller.h"
#include "media/content/contentmanager.h"
#include "midi/model/mmidipartevent.h"
#include "midi/pvirtualkeyboardcontroller.h"
#include "midi/quantize/mquantizevalues.h"
#include "midi/setup/pmidisetup.h"
#include "midi/utaptempovalue.h"
#include "model/access/maccessor.h"
#include "model/commands/minsertcommand.h"
#include "model/contexts/mcontext.h"
#include "model/devices/channels/psolomanager.h"
#include "model/events/prootkeyholder.h"
#include "model/nodes/mlistnode.h"
#include "model/quantize/mgridquantize.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistcollection.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/root/mrootupdater.h"
#include "model/tempo/mtempocommands.h"
#include "model/tempo/mtempoevent.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tempo/mtransposetrackevent.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"
#include "tessel/tests/app/project/arrangementtesting.h"
#include "tessel/tests/transportdevices/transportdevicetesting.h"
#include "transport/values/ttimefields.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"

#include "app/devicetracks/pdevicetrackcontroller.h"
#include "audio/deck/qebprojectwindowhook.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "audio/mixer/pmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/components/fcomponentregistry.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "gui/controls/uradiogroup.h"
#include "gui/layout/umultipane.h"
#include "gui/skin/uiwizard.h"
#include "model/automation/mautomationnode.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/tracks/mdevicetrackevent.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"
#include <optional>

#include "base/messages/fmessenger.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/editing/meditmethods.h"
#include "model/editing/meditunit.h"
#include "model/events/meventinfocontroller.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// An event with a root key and a tempo of its own.
class ArrangeViewsKeyedEvent : public ArrangementTesting::ArrangementEvent
{
public:
    // Both values are handed out exactly as given, so a test can build an event that lacks one or
    // the other: a key of -1 with a tempo of 0.0 stands for material that offers neither.
    ArrangeViewsKeyedEvent(int32 rootKey, double tempo) : rootKey(rootKey), tempo(tempo) {}
    int32 getRootKey() const override { return rootKey; }
    // The result says whether there is a tempo at all, and out is written only when there is one.
    // An event made with 97.0 gives true and 97.0; one made with 0.0, or a negative number, gives
    // false and leaves the caller's variable as it was.
    bool getOriginalTempo(double* out) const override
    {
        if (tempo <= 0.0) return false;
        *out = tempo;
        return true;
    }
    int32 rootKey;
    double tempo;
};

// A view node as the skin gives it: a name, a rectangle and properties.
FViewNode* arrangeViewsNode(const char* name, Veltraxon::Rect rect,
                            std::vector<std::pair<const char*, const char*>> properties = {})
{
    // The caller gets the node and has to delete it. The tests do this themselves, in most cases
    // after the view built from the node has gone.
    auto* node = new FViewNode(FViewNode::kView, name, nullptr, rect);
    for (auto [key, value] : properties)
    {
        // Each pair becomes a child of the node, with the option's name as the property's name and
        // the value as text, so "0" and "1" are strings here. A node without pairs has no
        // children, which is how a test asks for the controller's default options.
        auto* property = new FPropertyNode;
        property->setName(key);
        property->setData(value);
        node->appendChild(property);
    }
    return node;
}

// Factory in the form the component registry calls. The context has to be an MRoot, because the
// new track is built on that root; if the cast gives nothing, the function returns null instead of
// a track. The description argument is not needed.
CmObject* arrangeViewsMakeTransposeTrack(Veltraxon::FUnknown* context, FComponentDescription*)
{
    CmObject* object = CmObject::castFromUnknown(context, "MRoot");
    return object ? new MTransposeTrackEvent(static_cast<MRoot*>(object), u"Transpose") : nullptr;
}

// Each test gets a document with a controller of its own, but several objects they work with exist
// once per process: the transport device, the defaults pool, the root key, the skin description
// and the component registry. SetUp notes or empties what it is about to change and TearDown puts
// it back, so that tests do not see each other's leavings. New tests that touch further
// process-wide state have to restore it themselves.
class ArrangeViewsTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        // The base class comes first, since it provides the device that becomes the transport two
        // lines further down.
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        previousTransport = TransportDevice::getInstance();
        // The fixture's device takes the place of the process's transport before the controller is
        // built, so a controller that asks for "tempo" or "transport" reaches this device. The
        // tests compare those answers with it by pointer.
        TransportDevice::setInstance(device);
        // Values kept in the defaults pool by an earlier test would otherwise reach this
        // controller, for example a remembered page. TearDown empties the same group again for
        // whatever runs next.
        FDefaultPool::instance()->removeDefaults(PArrangeController::kDefaultsGroup);
        previousKey = PRootKeyHolder::instance().getRootKey();
        // The three objects build on one another: the context stands on the document's root and
        // the controller on the context. TearDown releases them in the opposite order.
        document = new PArrangement(nullptr);
        context = new MEditContext(document->getRoot());
        controller = new PArrangeController(context);
        // The transpose track's class, as the start-up records register it.
        FComponentRegistry* registry = FComponentRegistry::instance();
        ASSERT_NE(registry, nullptr);
        // The registry outlives the test and SetUp runs before each one, so the class is
        // registered only when it cannot be found yet. Without the check each further test would
        // register it again.
        if (!registry->findDescription("Track Class", "TransposeTrack"))
            registry->registerComponent("Track Class", "TransposeTrack", 1, &arrangeViewsMakeTransposeTrack);
    }
    // Undoes SetUp from the top of the stack down: skin, controller, context, document, then the
    // process-wide values, and the base class last because it owns the device that has been
    // serving as the transport.
    void TearDown() override
    {
        // The optional tells two cases apart. Empty means that no skin was loaded and the wizard
        // is left alone; holding a null pointer means that a skin was loaded where none had been,
        // so the description is set back to null.
        if (skinBefore)
        {
            UIWizard::instance()->setDescription(*skinBefore);
            // Gives back the reference that loadProgramSkin() took on the earlier description. It
            // comes after setDescription(), so the description still exists when the wizard
            // receives it again.
            if (*skinBefore) (*skinBefore)->release();
        }
        // The controller may be gone already: tests that check what happens when the window ends
        // release it themselves and set the member to null, which keeps it from being released
        // twice.
        if (controller) controller->releaseRef();
        context->releaseRef();
        document->releaseRef();
        PRootKeyHolder::instance().setRootKey(previousKey);
        FDefaultPool::instance()->removeDefaults(PArrangeController::kDefaultsGroup);
        TransportDevice::setInstance(previousTransport);
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }
    // The root belongs to the document, so callers get a plain pointer that holds as long as the
    // document does and must not be released.
    MRoot* root() { return document->getRoot(); }
    // The program's skin and the start-up's registrations (the audio track's
    // controller and inspector among them); the description before comes
    // back at the end of the test.
    bool loadProgramSkin()
    {
        UIWizard* wizard = UIWizard::instance();
        UIDescription* before = wizard->peekDescription();
        // Loading a skin replaces the wizard's description. The extra reference keeps the earlier
        // one alive until TearDown can set it again.
        if (before) before->retain();
        skinBefore = before;
        // The macro names a picture inside the resources folder; its parent path is therefore the
        // folder to load the skin from.
        const std::filesystem::path resources = std::filesystem::path(QUIVRA_SPLASH_PICTURE).parent_path();
        auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
        const bool loaded = wizard->loadSkin(folder);
        folder->release();
        // The registrations run whether or not the skin could be loaded, and the result reports
        // the skin alone. Callers assert on it before they build any view.
        FInitializer::runAll();
        PTrackControlsFactory::install();
        return loaded;
    }
    // An event area that goes leaves the controller's edit views.
    void releaseArea(UView* area)
    {
        // The lists have to be found before the release, because afterwards there is no view tree
        // to search. The number of edit views must then fall by exactly the number of lists found:
        // an area with one list takes the count from 1 to 0, and a whole page with several lists
        // takes them all off at once.
        const int32 before = controller->countEditViews();
        CmArray lists;
        area->findViewsOfClass("PTrackViewList", lists, true);
        area->release();
        EXPECT_EQ(controller->countEditViews(), before - lists.count());
    }
    // The controller's own values, asked for without the detour through findValue(). The helpers
    // edit() and get() use the result unchecked, so the name has to be one the controller really
    // has.
    UValue* own(const char8* name) { return controller->getOwnValue(name); }
    // What a control does when the user changes the value.
    void edit(const char8* name, int32 value) { own(name)->editValue(value); }
    int32 get(const char8* name) { return own(name)->getValue(); }
    // Reads the first event of the tempo track. The tests change the tempo at that event, so this
    // is the number they compare, and an event at position 0 has to exist.
    float projectTempo() { return root()->getTempoTrackEvent()->eventAt(0)->getBpm(); }
    // Walks the direct content of the root with a read accessor until next() gives null. The
    // accessor is a reference of its own and has to be released after the walk.
    int32 countTracksOf(const char* className)
    {
        int32 count = 0;
        MAccessor* accessor = root()->getChildNode()->createAccessor(MAccessor::kRead);
        while (MEvent* event = accessor->next())
            if (event->isA(className)) ++count;
        accessor->release();
        return count;
    }
    // Gives the first matching track in the node's order, or null when there is none. The walk
    // goes on to the end even after a match; the check on found keeps later tracks from replacing
    // the first. The track stays the project's, so the caller must not release it.
    MEvent* trackOf(const char* className)
    {
        MEvent* found = nullptr;
        MAccessor* accessor = root()->getChildNode()->createAccessor(MAccessor::kRead);
        while (MEvent* event = accessor->next())
            if (!found && event->isA(className)) found = event;
        accessor->release();
        return found;
    }

    TransportDevice* previousTransport = nullptr;
    // Holds an unset key just as well as a real one, so TearDown can write it back without a
    // special case.
    uint16 previousKey = 0;
    PArrangement* document = nullptr;
    MEditContext* context = nullptr;
    // The fixture's own reference. Set this to null after releasing it inside a test, since
    // TearDown releases whatever is still here.
    PArrangeController* controller = nullptr;
    // Engaged by loadProgramSkin() and by nothing else; the pointer inside may be null, and that
    // is different from an empty optional.
    std::optional<UIDescription*> skinBefore;
};

// Runs one table through the three ways the skin asks for things: createView(),
// findSubController() and findValue(). Each name is asked for twice and the pointers are compared,
// since a second object would leave the skin bound to something the controller does not know.
TEST_F(ArrangeViewsTest, NamedObjectsAreMadeOnceAndAskedAgainAnswerTheSame)
{
    struct Case
    {
        const char* name;
        bool isView;
        bool isSub;
    };
    const Case cases[] = {
        {"zoomCommands", false, false}, {"quantMenu", false, false},    {"projectSettings", false, false},
        {"EditorView", true, false},    {"InspectorView", true, false}, {"virtualkeyboard", false, true},
        {"mediaBrowser", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.isView)
        {
            FViewNode* node = arrangeViewsNode(c.name, Veltraxon::Rect(0, 0, 200, 100));
            // Both calls return the same view, yet each hands out a reference, so the view is
            // released twice. The node is deleted after that.
            UView* first = controller->createView(c.name, node);
            UView* second = controller->createView(c.name, node);
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first, second);
            second->release();
            first->release();
            delete node;
        }
        else if (c.isSub)
        {
            // Sub-controllers and values come without a reference for the caller, unlike the views
            // above. Nothing is released in these two branches.
            CmObject* first = controller->findSubController(c.name);
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first, controller->findSubController(c.name));
        }
        else
        {
            UValue* first = controller->findValue(c.name);
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first, controller->findValue(c.name));
        }
    }
    auto* zoom = static_cast<UStringListValue*>(controller->findValue("zoomCommands"));
    ASSERT_EQ(zoom->count(), 3);
    EXPECT_EQ(zoom->getTag(), PArrangeController::kZoomCommandsTag);
}

// The window's quantize menu is the menu of the quantize presets, as the
// option menu pops it up, and choosing one becomes the MIDI setup's quantize.
TEST_F(ArrangeViewsTest, TheQuantizeMenuListsTheQuantizePresets)
{
    // The setup gets a quantize of its own to start from, so the replacement further down can be
    // seen. The test's reference goes at once and the setup's stays; the scope exit clears the
    // setup at the end, even when an assertion leaves the test early.
    auto* current = new MGridQuantize;
    PMidiSetup::instance()->setQuantize(current);
    current->releaseRef();
    QuivraTesting::ScopeExit putBack([] { PMidiSetup::instance()->setQuantize(nullptr); });

    UValue* value = controller->findValue("quantMenu");
    ASSERT_NE(value, nullptr);
    FPresetList* presets = getQuantizePresetList();
    ASSERT_GE(presets->count(), 19) << "the factory grids";
    // The menu is built from the value as the option menu does it. Presets take the items 0 to
    // n-1, the separator is item n and "Setup..." item n+1: with 19 presets there are 21 items and
    // "Setup..." is number 20.
    UMenu* menu = UOptionMenu::buildMenu(value, nullptr, false, true);
    QuivraTesting::ScopeExit dropMenu([menu] { menu->releaseRef(); });
    ASSERT_EQ(menu->getItemCount(), presets->count() + 2) << "the presets, a separator and \"Setup...\"";
    for (int32 i = 0; i < presets->count(); ++i)
        EXPECT_EQ(std::u16string(menu->getItem(i)->getTitleText()), std::u16string(presets->getName(i))) << i;
    EXPECT_EQ(std::u16string(menu->getItem(presets->count() + 1)->getTitleText()), u"Setup...");

    // The preset is looked up by its name, so the test does not depend on where in the list it
    // stands. The loop ends at the first match, and -1 remains when there is none.
    int32 triplet = -1;
    for (int32 i = 0; i < presets->count() && triplet < 0; ++i)
        if (std::u16string(presets->getName(i)) == u"1/8 Triplet") triplet = i;
    ASSERT_GE(triplet, 0);
    // The value counts in positions of the preset list, so setting it to the found index chooses
    // that preset. The outcome is then read from the MIDI setup and not from the value, which
    // shows that the choice really arrived there.
    value->setValue(triplet);
    // Following the setup, the chosen preset replaces its current quantize.
    CmObject* chosen = PMidiSetup::instance()->getQuantize();
    ASSERT_TRUE(chosen && chosen->isA("MGridQuantize"));
    EXPECT_EQ(static_cast<MGridQuantize*>(chosen)->getType(), MGridQuantize::kTriplet);
    EXPECT_EQ(static_cast<MGridQuantize*>(chosen)->getGrid(), 3);
}

// findValue() serves several owners under one call. The solo and mute displays come from the solo
// manager, the tempo from the transport device, and other names from the controller's container.
// Comparing pointers matters here, since a copy with the same number would not follow its owner.
TEST_F(ArrangeViewsTest, SpecialValuesComeFromTheirOwnersAndTheRestFromTheContainer)
{
    UValue* solo = controller->findValue("soloDisplay");
    UValue* mute = controller->findValue("muteDisplay");
    ASSERT_NE(solo, nullptr);
    ASSERT_NE(mute, nullptr);
    EXPECT_EQ(solo->getTag(), PSoloManager::kSoloDisplayTag);
    EXPECT_EQ(mute->getTag(), PSoloManager::kMuteDisplayTag);
    EXPECT_EQ(solo, PSoloManager::instance().getSoloDisplay());

    UValue* tempo = controller->findValue("tempo");
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo, device->findValueByPath("tempo"));
    ASSERT_TRUE(tempo->isA("UFloatValue"));
    // The tempo value belongs to the device and yet comes back prepared for this window's display,
    // with one decimal place and the checked flag set.
    EXPECT_EQ(static_cast<UFloatValue*>(tempo)->getPrecision(), 1);
    EXPECT_TRUE(tempo->getFlags() & 0x8000);

    EXPECT_EQ(controller->findValue("barCount"), own("barCount"));
    // An unknown name has to end in null and must not create a value. The same goes for a
    // sub-controller whose object is missing, such as "playorder" in a project without a
    // play-order track.
    EXPECT_EQ(controller->findValue("no such value"), nullptr);
    EXPECT_EQ(controller->findSubController("playorder"), nullptr) << "no play-order track";
    EXPECT_EQ(controller->findSubController("transport"), device);
}

TEST_F(ArrangeViewsTest, TheMediaPageStartsWithAllContentAndEndsWithTheUsersOwn)
{
    WzMedia::ContentManager& content = WzMedia::ContentManager::instance();
    // The content manager is shared by the whole process, so its lists are copied before the test
    // writes its own. They are put back straight after the browser has been made and before the
    // first assertion, so a failure cannot leave the test's sets behind.
    const auto savedFactory = content.factorySets;
    const auto savedSets = content.contentSets;
    content.factorySets = {"Drums"};
    // "Drums" stands in both lists on purpose. In the expected paths it appears once, at its place
    // among the factory sets, while "Bass", which is in the second list alone, follows it.
    content.contentSets = {{"Drums", u"Drums Again"}, {"Bass", u"Bass Set"}};
    auto* browser =
        static_cast<WzMedia::MediaBrowserController*>(controller->findSubController("mediaBrowser"));
    content.factorySets = savedFactory;
    content.contentSets = savedSets;
    ASSERT_NE(browser, nullptr);
    // Read after the manager's lists have been restored, so the presets seen here are those the
    // browser took over when it was made.
    const WzMedia::MediaBrowserConfiguration& configuration = browser->getConfiguration();
    EXPECT_EQ(configuration.name, "Karnbox");
    EXPECT_EQ(configuration.root, "Qeb Sound");
    std::vector<std::string> paths;
    for (const auto& preset : configuration.locationPresets)
        paths.push_back(preset.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"Qeb Sound", "Qeb Sound/Factory Content", "Qeb Sound/Drums",
                                               "Qeb Sound/Bass", "Qeb Sound/User Content"}));
}

TEST_F(ArrangeViewsTest, ATrackEditAreaTakesItsListsRowsAndBuildsTheScrollColumnByItsOptions)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> options;
        // True when both the memory buttons and the height slider are expected. They come or go as
        // a pair: the table has no case with just one of them.
        bool memoryAndSlider;
        bool scrollBar;
    };
    // The scroll bar is the condition for the rest. Without it the zoom slider's option makes no
    // difference, as the second case shows with "zoomSlider" set to "1"; without the slider the
    // bar stays and takes the full height.
    const Case cases[] = {
        {"both options by default", {}, true, true},
        {"no scroll bar: no buttons and no slider, zoom slider or not",
         {{"vScrollbar", "0"}, {"zoomSlider", "1"}},
         false,
         false},
        {"no zoom slider: the bar alone", {{"zoomSlider", "0"}}, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The area is 300 wide and 200 high, and the pixel positions expected below are worked out
        // from these two numbers.
        FViewNode* node = arrangeViewsNode("TrackEditArea", Veltraxon::Rect(0, 0, 300, 200), c.options);
        UView* area = controller->createView("TrackEditArea", node);
        ASSERT_NE(area, nullptr);
        CmArray memory, lists;
        area->findViewsOfClass("PTrackControlMemory", memory, true);
        area->findViewsOfClass("PTrackViewList", lists, true);
        EXPECT_EQ(memory.count(), c.memoryAndSlider ? 1 : 0);
        EXPECT_EQ(lists.count(), 1);
        // The scroll view, then the buttons and the slider over its bar's foot.
        ASSERT_EQ(area->countSubViews(), 1 + (c.memoryAndSlider ? 2 : 0));
        // The order of the children counts: child 0 is the scroll view, and the slider is read as
        // child 2 further down. The class is checked before the cast, since a static_cast on
        // another kind of view would go unnoticed.
        ASSERT_TRUE(area->getSubView(0)->isA("UScrollView"));
        auto* scroll = static_cast<UScrollView*>(area->getSubView(0));
        EXPECT_EQ(scroll->getContentView(), lists.count() ? lists.at(0) : nullptr);
        PTrackList* list = controller->getTrackList(PArrangeController::kMainTrackList);
        EXPECT_EQ(scroll->getScrollValue(true), list->getScrollValue()) << "the headers' value";
        UControl* bar = scroll->getScrollBar(true);
        EXPECT_EQ(bar != nullptr, c.scrollBar);
        if (c.memoryAndSlider && bar)
        {
            // The buttons take 16 pixels and the slider 80, together 96. In an area 200 high the
            // bar therefore ends at 104, the buttons begin there, and the slider fills the last 80
            // pixels, from 120 to 200.
            const int32 foot = 16 + 80;
            EXPECT_EQ(bar->getFrameRect().bottom, 200 - foot) << "shortened by the buttons and the slider";
            EXPECT_EQ(static_cast<UView*>(memory.at(0))->getFrameRect().top, 200 - foot);
            UView* slider = area->getSubView(2);
            ASSERT_TRUE(slider->isA("UControl"));
            // The slider edits the list's own height value, so the row heights of the headers and
            // of the event area are changed by the same object.
            EXPECT_EQ(static_cast<UControl*>(slider)->getValue(), list->getHeightValue());
            EXPECT_EQ(slider->getFrameRect().getHeight(), 80);
            EXPECT_EQ(slider->getFrameRect().right, 300);
        }
        else if (bar)
        {
            EXPECT_EQ(bar->getFrameRect().bottom, 200) << "the whole height";
        }
        releaseArea(area);
        delete node;
    }

    // A number no list has yet: the list is made, marked secondary, and an
    // area without a height takes its rows' (5 more when separated).
    ASSERT_EQ(controller->getTrackList(2), nullptr);
    // The rectangle runs from 10 to 10, which makes it zero high. That is what asks the controller
    // to work out the height from the rows.
    FViewNode* node = arrangeViewsNode("TrackEditArea", Veltraxon::Rect(0, 10, 300, 10),
                                       {{"tracklistID", "2"}, {"separated", "1"}});
    UView* area = controller->createView("TrackEditArea", node);
    PTrackList* list = controller->getTrackList(2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getFlags() & PTrackList::kSecondary, PTrackList::kSecondary);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->getFrameRect().getHeight(), list->getTotalHeight() + 5);
    releaseArea(area);
    delete node;
    // The mark belongs to lists made on demand for an area. The main list has to stay without it,
    // even after a secondary list has been added.
    EXPECT_EQ(controller->getTrackList(0)->getFlags() & PTrackList::kSecondary, 0);
}

// Record from stop leads in two bars before the cursor: the event area marks
// the punch-in with the drop-in bar while the lead-in runs, so that the take's
// start is seen where the transport did not start.
TEST_F(ArrangeViewsTest, TheEventAreaMarksThePunchInWhileRecordLeadsIn)
{
    FViewNode* node = arrangeViewsNode("TrackEditArea", Veltraxon::Rect(0, 0, 300, 200));
    UView* area = controller->createView("TrackEditArea", node);
    ASSERT_NE(area, nullptr);
    CmArray lists;
    area->findViewsOfClass("PTrackViewList", lists, true);
    EXPECT_EQ(lists.count(), 1);
    PDropInCursor* cursor =
        lists.count() == 1 ? static_cast<PTrackViewList*>(lists.at(0))->getDropInCursor() : nullptr;
    EXPECT_NE(cursor, nullptr) << "the event area has no drop-in bar";
    if (cursor)
    {
        // The bar is bound to the device's own value for the lead-in, so nothing has to copy the
        // state between them.
        EXPECT_EQ(cursor->getValue(), device->getPrerolling());
        // At 120 beats a minute in 4/4 a bar lasts 2 s, so two bars are 4 s: recording from 6 s
        // starts the transport at 2 s. A cursor placed earlier than 4 s would leave no room for
        // the full lead-in.
        device->locate(6.0);
        step();
        value("record").setValueAndUpdate(1);
        // Changes reach their dependents later, not at the moment they are made. The queue is
        // flushed here so that the checks see the state after the switch.
        FDependencies::instance()->flushDeferred(nullptr);
        // The bar shows at the punch-in, the cursor's 6 s, while the
        // transport leads in from 2 s.
        EXPECT_EQ(cursor->getValue()->getValue(), 1) << "the lead-in runs";
        EXPECT_DOUBLE_EQ(transport->getPunchInTime().seconds(), 6.0);
        // The device's step carries the request out; the start position can be read from the
        // transport after it.
        step();
        EXPECT_NEAR(transport->getPositionSeconds(), 2.0, 1e-9);
        device->stop();
        step();
        EXPECT_EQ(cursor->getValue()->getValue(), 0);
    }
    // The checks on the cursor above use EXPECT together with an if, not ASSERT, so that the area
    // is released and the node deleted even when the bar is missing.
    releaseArea(area);
    delete node;
}

TEST_F(ArrangeViewsTest, TheEventAreaStacksOneTrackViewPerTrackAtTheHeadersRowHeights)
{
    // The factory has to be in place before the list is rebuilt and the area created, since it
    // supplies the rows and track views the checks below look for.
    PTrackControlsFactory::install();
    MTrackEvent* first = ArrangementTesting::addArrangementTrack(root(), {});
    MTrackEvent* second = ArrangementTesting::addArrangementTrack(root(), {});
    PTrackList* list = controller->getTrackList(PArrangeController::kMainTrackList);
    ASSERT_NE(list, nullptr);
    // The new tracks enter the list with the rebuild; the flush then delivers the notices that are
    // waiting. The area is made after that and so starts with two rows.
    list->rebuild();
    FDependencies::instance()->flushDeferred(nullptr);
    ASSERT_EQ(list->count(), 2);

    FViewNode* node = arrangeViewsNode("TrackEditArea", Veltraxon::Rect(0, 0, 300, 200));
    UView* area = controller->createView("TrackEditArea", node);
    ASSERT_NE(area, nullptr);
    CmArray lists;
    area->findViewsOfClass("PTrackViewList", lists, true);
    ASSERT_EQ(lists.count(), 1);
    auto* eventArea = static_cast<PTrackViewList*>(lists.at(0));
    // Compares three sources for each row: the height scale, the frame of the track view, and the
    // entry's own height. Row n reaches from position n of the scale to position n+1, so
    // neighbouring rows share an edge and leave no gap. The ASSERT in here leaves the lambda, not
    // the test.
    const auto expectRows = [&]
    {
        ASSERT_EQ(eventArea->countSubViews(), 2);
        for (int32 row = 0; row < 2; ++row)
        {
            int32 top = 0, bottom = 0;
            list->getHeightScale()->getPosition(row, top);
            list->getHeightScale()->getPosition(row + 1, bottom);
            const URect& f = eventArea->getSubView(row)->getFrameRect();
            EXPECT_EQ(f.top, top) << row;
            EXPECT_EQ(f.bottom, bottom) << row;
            EXPECT_EQ(f.bottom - f.top, list->entryAt(row)->getHeight()) << row;
        }
    };
    expectRows();
    EXPECT_EQ(eventArea->getTrackViewAt(0)->getTrack(), first);
    EXPECT_EQ(eventArea->getTrackViewAt(1)->getTrack(), second);
    // A row's track view uses the area's time scale itself, so that events in all rows line up
    // with each other.
    EXPECT_EQ(eventArea->getTrackViewAt(0)->getTimeScale(), eventArea->getTimeScale());

    // A header row made taller moves the second row down.
    const int32 before = list->entryAt(0)->getHeight();
    // The row is asked to grow by 20 pixels, but the test relies only on its being taller than
    // before. The exact frames are then compared with the list again, whatever height the entry
    // settled on.
    ASSERT_TRUE(list->entryAt(0)->setHeight(before + 20, true));
    // The new height of the entry becomes visible with the layout update. No flush follows, so the
    // views have to move within this call.
    list->updateLayout(true);
    ASSERT_GT(list->entryAt(0)->getHeight(), before);
    EXPECT_EQ(eventArea->getSubView(0)->getFrameRect().getHeight(), list->entryAt(0)->getHeight());
    expectRows();
    releaseArea(area);
    delete node;
}

TEST_F(ArrangeViewsTest, UnderTheWindowsEditorTheAreaFollowsTheRulerScrollsWithTheHeadersAndGoesWithItsViews)
{
    PTrackControlsFactory::install();
    // Twenty rows are there to exceed the 200 pixels that the area shows. With fewer, the vertical
    // value would have no range and the scrolling checks below would prove nothing.
    for (int32 i = 0; i < 20; ++i)
        ArrangementTesting::addArrangementTrack(root(), {});
    PTrackList* list = controller->getTrackList(PArrangeController::kMainTrackList);
    ASSERT_NE(list, nullptr);
    list->rebuild();
    FDependencies::instance()->flushDeferred(nullptr);
    ASSERT_GT(list->getTotalHeight(), 200) << "more rows than the area shows";

    // The window's editor over the controller, as the window factory makes it.
    auto* editor = new PArrangeEditorController;
    editor->setMainEditor(true);
    // The editor takes a reference over together with the unit. This one is meant for it; the
    // fixture keeps its own, which TearDown releases.
    controller->retain();
    editor->addUnit(controller);
    // The controller has to know the editor before it creates any view, because the views made
    // below are expected to use the editor's time scale and horizontal scroll value.
    controller->setTimeEditController(editor);
    // As the window's template is built: the scale's range first.
    editor->updateScaleRange();
    FViewNode* rulerNode = arrangeViewsNode("TimeScale", Veltraxon::Rect(200, 0, 500, 24));
    UView* ruler = controller->createView("TimeScale", rulerNode);
    ASSERT_NE(ruler, nullptr);
    ASSERT_NE(editor->getRuler(), nullptr);
    FViewNode* headersNode = arrangeViewsNode("TrackControlList", Veltraxon::Rect(0, 24, 200, 224));
    UView* headers = controller->createView("TrackControlList", headersNode);
    ASSERT_TRUE(headers && headers->isA("UScrollView"));
    // The headers at 0 to 200 and the area at 200 to 500 stand side by side, both from 24 to 224.
    // They are equally high, 200 pixels, so the same scroll position shows the same rows in both.
    FViewNode* areaNode = arrangeViewsNode("TrackEditArea", Veltraxon::Rect(200, 24, 500, 224));
    UView* container = controller->createView("TrackEditArea", areaNode);
    ASSERT_TRUE(container && container->isA("GEditFrame"));
    ASSERT_TRUE(container->getSubView(0)->isA("UScrollView"));
    auto* scroll = static_cast<UScrollView*>(container->getSubView(0));
    ASSERT_TRUE(scroll->getContentView() && scroll->getContentView()->isA("PTrackViewList"));
    // Three layers are unpacked here: the edit frame, the scroll view in it, and the list of track
    // views as its content. The list is what the unit counts among its viewers, while the test
    // itself releases the outer frame.
    auto* area = static_cast<PTrackViewList*>(scroll->getContentView());

    // The ruler's scale and horizontal value; one of the unit's viewers.
    EXPECT_EQ(area->getTimeScale(), editor->getTimeScale());
    EXPECT_EQ(scroll->getScrollValue(false), editor->getScrollValue());
    EXPECT_EQ(area->getUnitController(), controller);
    bool isViewer = false;
    for (int32 i = 0; i < controller->countViewers(); ++i)
        isViewer = isViewer || controller->viewerAt(i) == area;
    EXPECT_TRUE(isViewer);
    EXPECT_EQ(area->countSubViews(), 20);
    // The scale spans the project: the area is as wide as the ruler's
    // content, not the no pixels of a scale without a range.
    EXPECT_EQ(editor->getTimeScale()->getOrigin().seconds(), root()->getStart());
    EXPECT_EQ(editor->getTimeScale()->getEnd().seconds(), root()->getEnd());
    // The area shows 300 pixels, so its content has to be wider than that for the project to be
    // scrolled at all. Its width must match the ruler's to the pixel, or events would drift away
    // from the time marks above them.
    EXPECT_GT(area->getFrameRect().getWidth(), 300);
    EXPECT_EQ(area->getFrameRect().getWidth(), editor->getRuler()->getFrameRect().getWidth());
    // A longer project (its set-up, say): the scale and the area follow.
    const int32 width = area->getFrameRect().getWidth();
    // Doubling the length goes through the root alone. Scale, ruler and area have to follow by the
    // notices the flush delivers, without anyone calling updateScaleRange() again.
    root()->setLength(root()->getLength() * 2);
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_EQ(editor->getTimeScale()->getEnd().seconds(), root()->getEnd());
    EXPECT_GT(area->getFrameRect().getWidth(), width);
    EXPECT_EQ(area->getFrameRect().getWidth(), editor->getRuler()->getFrameRect().getWidth());

    // Rows and headers move together; the area's bar gives the range.
    UScrollValue* value = list->getScrollValue();
    // The largest scroll position has to bring the last row into view: it is at least the height
    // of all rows less the 200 pixels that are visible.
    EXPECT_GE(value->getMax(), list->getTotalHeight() - 200);
    // A scroll position of 40 moves the contents up by 40, hence the frame tops of -40. Headers
    // and rows read the same value, so one change moves both.
    value->setValue(40);
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_EQ(area->getFrameRect().top, -40);
    EXPECT_EQ(static_cast<UScrollView*>(headers)->getContentView()->getFrameRect().top, -40);
    value->setValue(0);
    FDependencies::instance()->flushDeferred(nullptr);
    // The wheel over the headers scrolls the rows too, within the range the
    // area's bar set.
    FMessage wheel("Wheel");
    // A distance far beyond the content, in order to show that the shared value stops at its
    // maximum. The message goes to the headers, yet the rows have to arrive at the same place.
    wheel.setInt("Distance", -1000);
    headers->notify(wheel);
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_EQ(value->getValue(), value->getMax());
    EXPECT_EQ(area->getFrameRect().top, -value->getMax());
    EXPECT_EQ(static_cast<UScrollView*>(headers)->getContentView()->getFrameRect().top, -value->getMax());
    value->setValue(0);

    // The container going takes the area with it, out of the unit's viewers
    // and the controller's edit views, though the unit held it.
    const int32 viewers = controller->countViewers();
    // Releasing the container has to reach the unit as well: releaseArea() checks the edit views
    // and the next line the viewers, which lose exactly one entry.
    releaseArea(container);
    EXPECT_EQ(controller->countViewers(), viewers - 1);

    // The remaining views go first, then the controller's link to the editor, then the editor
    // itself. Cutting the link before the release keeps the controller from holding on to an
    // editor that is gone.
    headers->release();
    ruler->release();
    controller->setTimeEditController(nullptr);
    editor->releaseRef();
    delete rulerNode;
    delete headersNode;
    delete areaNode;
}

TEST_F(ArrangeViewsTest, TheEventAreaFillsItsScrollViewAsTheWindowResizesIt)
{
    PTrackControlsFactory::install();
    ArrangementTesting::addArrangementTrack(root(), {});
    PTrackList* list = controller->getTrackList(PArrangeController::kMainTrackList);
    list->rebuild();
    FDependencies::instance()->flushDeferred(nullptr);
    FViewNode* node = arrangeViewsNode("TrackEditArea", Veltraxon::Rect(0, 0, 300, 200));
    UView* container = controller->createView("TrackEditArea", node);
    // Attached on all sides, the container is resized along with its parent. The plain view around
    // it plays the part of the window.
    container->setAttachment(UView::kAttachAll);
    auto* holder = new UView(URect(0, 0, 300, 200));
    holder->addView(container);
    auto* scroll = static_cast<UScrollView*>(container->getSubView(0));
    UView* area = scroll->getContentView();
    // The rows have to be lower than the smallest height tried below, which is 160. Otherwise the
    // area could fill the view by its rows alone and the empty space would not be tested.
    ASSERT_LT(list->getTotalHeight(), 100) << "fewer rows than the area shows";
    // Smaller first, then larger than at the start, then back to the original 200. This covers
    // shrinking, growing, and a return to a size the view has had before.
    for (int32 height : {160, 260, 200})
    {
        SCOPED_TRACE(height);
        holder->setFrameRect(URect(0, 0, 300, height), false);
        FDependencies::instance()->flushDeferred(nullptr);
        EXPECT_EQ(scroll->getClientRect().getHeight(), height);
        EXPECT_EQ(area->getFrameRect().top, 0);
        EXPECT_EQ(area->getFrameRect().getHeight(), height) << "the empty space below the rows is the area's";
    }
    // The container is taken out before the holder is released, so that it does not go with its
    // parent and releaseArea() can count the edit views around its end.
    holder->removeView(container);
    holder->release();
    releaseArea(container);
    delete node;
}

TEST_F(ArrangeViewsTest, AClickInTheEventAreasEmptySpaceLocatesWithinTwoPixelsUpAndLeftOneDownAndRight)
{
    // The end of a click is read from the display's pointer, so the test supplies a display whose
    // pointer it can place.
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    // Resets the display in a destructor, because an ASSERT leaves the test at once and would skip
    // a plain call at the end. It is declared after the display and is therefore destroyed before
    // it, so the global pointer never outlives the object.
    struct DisplayReset
    {
        ~DisplayReset() { UPlatformDisplay::set(nullptr); }
    } displayReset;
    // The editor whose time scale the program's window hands its views.
    auto* editor = new PArrangeEditorController;
    controller->setTimeEditController(editor);
    // The same guard for the editor: first the controller forgets it, then the reference is
    // released. It runs before the fixture's TearDown, where the controller itself goes.
    struct EditorReset
    {
        PArrangeController* controller;
        PArrangeEditorController* editor;
        ~EditorReset()
        {
            controller->setTimeEditController(nullptr);
            editor->releaseRef();
        }
    } editorReset{controller, editor};
    FViewNode* node = arrangeViewsNode("TrackEditArea", Veltraxon::Rect(0, 0, 300, 200));
    UView* area = controller->createView("TrackEditArea", node);
    ASSERT_NE(area, nullptr);
    auto* window = new UWindow(URect(0, 0, 300, 200), u"arrangement");
    // The window holds the area until it hands it back.
    window->addView(area);
    CmArray lists;
    area->findViewsOfClass("PTrackViewList", lists, true);
    ASSERT_EQ(lists.count(), 1);
    auto* eventArea = static_cast<PTrackViewList*>(lists.at(0));
    PTimeScale* scale = eventArea->getTimeScale();
    ASSERT_NE(scale, nullptr);

    const Veltraxon::Point start(120, 30);
    // The time starts in the scale's own domain at zero, and pixelToTime() fills in the value. The
    // next assertion wants it above zero, since a click that locates must be told apart from one
    // that leaves the position at 0.
    TTime expected(scale->getDomain(), 0.0);
    ASSERT_TRUE(eventArea->pixelToTime(start.x, expected));
    ASSERT_GT(expected.seconds(), 0.0);
    struct Case
    {
        int32 dx, dy;
        bool locates;
    };
    // Offsets from the point where the click began. Both axes accept -2 to 1: the corners (-2,-2)
    // and (1,1) still count as a click, while 2 or -3 on a single axis is enough to refuse it.
    const Case cases[] = {{0, 0, true},  {-2, 0, true}, {0, -2, true},  {1, 1, true},   {-2, -2, true},
                          {2, 0, false}, {0, 2, false}, {-3, 0, false}, {0, -3, false}, {5, 5, false}};
    // The preference is shared by all time views. The member's initializer reads it when the guard
    // is made and the destructor writes it back, so the guard has to be created before the
    // preference is changed.
    struct PreferenceReset
    {
        bool previous = PTimeView::isLocateWhenClickedInEmptySpace();
        ~PreferenceReset() { PTimeView::setLocateWhenClickedInEmptySpace(previous); }
    } preferenceReset;
    PTimeView::setLocateWhenClickedInEmptySpace(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        // Back to zero before each case. Otherwise a case that must not locate would still find
        // the position left by the one before it.
        device->locate(0.0);
        Veltraxon::Point end(start.x + c.dx, start.y + c.dy);
        // The offset is counted in the area's coordinates, but the pointer lives in those of the
        // display, so the point is converted before it is set.
        eventArea->localToGlobal(end);
        display.setPointer(end.x, end.y, 0);
        GSelectManipulator click(eventArea, start);
        click.setPhase(3);
        eventArea->manipulationFinished(&click);
        // A click that locates goes to the time of the pixel where it began, 120, and not to where
        // it ended: the offset (1,1) gives the same position as (0,0).
        EXPECT_NEAR(device->getPosition(), c.locates ? expected.seconds() : 0.0, 1e-9);
    }

    // With the preference off nothing locates.
    PTimeView::setLocateWhenClickedInEmptySpace(false);
    device->locate(0.0);
    Veltraxon::Point end(start);
    eventArea->localToGlobal(end);
    display.setPointer(end.x, end.y, 0);
    GSelectManipulator click(eventArea, start);
    click.setPhase(3);
    eventArea->manipulationFinished(&click);
    EXPECT_DOUBLE_EQ(device->getPosition(), 0.0);

    // The window gives the area back before it is released, so that the area's end happens inside
    // releaseArea() and the count of edit views can be checked.
    window->removeView(area);
    window->releaseRef();
    releaseArea(area);
    delete node;
}

TEST_F(ArrangeViewsTest, TheEventAreaShadesTheLocatorSpanUnderEveryRowAndTheEmptyRowBelow)
{
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    struct DisplayReset
    {
        ~DisplayReset() { UPlatformDisplay::set(nullptr); }
    } displayReset;
    auto* editor = new PArrangeEditorController;
    controller->setTimeEditController(editor);
    struct EditorReset
    {
        PArrangeController* controller;
        PArrangeEditorController* editor;
        ~EditorReset()
        {
            controller->setTimeEditController(nullptr);
            editor->releaseRef();
        }
    } editorReset{controller, editor};
    PTrackControlsFactory::install();
    ArrangementTesting::addArrangementTrack(root(), {});
    PTrackList* list = controller->getTrackList(PArrangeController::kMainTrackList);
    list->rebuild();
    FDependencies::instance()->flushDeferred(nullptr);

    FViewNode* node = arrangeViewsNode("TrackEditArea", Veltraxon::Rect(0, 0, 300, 200));
    UView* area = controller->createView("TrackEditArea", node);
    ASSERT_NE(area, nullptr);
    auto* window = new UWindow(URect(0, 0, 300, 200), u"arrangement");
    window->addView(area);
    CmArray lists;
    area->findViewsOfClass("PTrackViewList", lists, true);
    ASSERT_EQ(lists.count(), 1);
    auto* eventArea = static_cast<PTrackViewList*>(lists.at(0));
    ASSERT_NE(eventArea->getTimeScale(), nullptr);
    ASSERT_EQ(eventArea->countSubViews(), 1);

    // The locators are set through the device's values, one second apart. The area has to pick
    // them up from there; nothing is told to the view directly.
    device->getCycleLeftValue().setSeconds(0.5, true);
    device->getCycleRightValue().setSeconds(1.5, true);
    int32 left = 0, right = 0;
    ASSERT_TRUE(eventArea->timeToPixel(TTime(TTimeDomain::secondsDomain, 0.5), left));
    ASSERT_TRUE(eventArea->timeToPixel(TTime(TTimeDomain::secondsDomain, 1.5), right));
    // The span needs some width, as the loop below looks for a column without a grid line between
    // the two edges.
    ASSERT_GT(right - left, 6);
    EXPECT_EQ(eventArea->getLocatorSpanLeft(), left);
    // The right edge is exclusive, one past the pixel of the right locator, so that the locator's
    // own column still belongs to the shaded span.
    EXPECT_EQ(eventArea->getLocatorSpanRight(), right + 1);

    Platform::Surface* surface = window->getBackBuffer();
    ASSERT_NE(surface, nullptr);
    // The buffer starts as opaque black, so a pixel that the area fails to paint shows up as black
    // and is not mistaken for something left from earlier drawing.
    surface->fill(0xFF000000);
    // Draws the whole area in one call into the window's back buffer, without waiting for a paint
    // message. The flush that follows has to come before any pixel is read.
    eventArea->draw(URect(0, 0, eventArea->getWidth(), eventArea->getHeight()));
    surface->flush();
    // Takes a point in the area's own coordinates and reads the surface, which is addressed in the
    // window's. The mask drops the top byte, so that the result can be compared with the three
    // colour channels alone.
    const auto pixelAt = [&](int32 x, int32 y)
    {
        Veltraxon::Point p(x, y);
        eventArea->toWindowCoords(p);
        return surface->getPixel(p.x, p.y) & 0xFFFFFF;
    };
    // Colours have 16 bits per channel and the surface 8, so the lower half of each is cut off.
    // The shade below becomes 190, 210 and 210, in hexadecimal BED2D2.
    const auto rgbOf = [](const UColor& colour)
    {
        return uint32(colour.getRed() >> 8) << 16 | uint32(colour.getGreen() >> 8) << 8 |
               (colour.getBlue() >> 8);
    };
    // The colour is preset for a process without a scheme or a scheme without that entry;
    // findColor() replaces it when there is one. The expected background below is chosen in the
    // same manner.
    UColor shade(48640, 53760, 53760);
    if (const UScheme* scheme = UScheme::getDefault()) scheme->findColor("cycleShade", shade);
    const UScheme* scheme = UScheme::getDefault();
    const uint32 back = rgbOf(scheme ? scheme->getBrush(22).getColor() : UBrush(22).getColor());
    // If shade and background looked alike after the reduction to 8 bits, the comparison of pixels
    // below could not tell a shaded column from an empty one.
    ASSERT_NE(rgbOf(shade), back);
    const int32 rowMiddle = eventArea->getSubView(0)->getFrameRect().getHeight() / 2;
    // Three pixels under the last row, which is in the empty part of the area. The next line makes
    // sure that this is still inside the view.
    const int32 emptyRow = eventArea->getSubView(0)->getFrameRect().bottom + 3;
    ASSERT_LT(emptyRow, eventArea->getHeight());
    for (int32 y : {rowMiddle, emptyRow})
    {
        SCOPED_TRACE(y);
        // Some column of the span is free of grid lines.
        bool shaded = false;
        for (int32 x = left + 1; x < right && !shaded; ++x)
            shaded = pixelAt(x, y) == rgbOf(shade);
        EXPECT_TRUE(shaded);
        // Three pixels past the right locator the shade must have ended. The matching check on the
        // left is made only when there are that many pixels before the span.
        EXPECT_NE(pixelAt(right + 3, y), rgbOf(shade));
        if (left > 3)
        {
            EXPECT_NE(pixelAt(left - 3, y), rgbOf(shade));
        }
    }

    window->removeView(area);
    window->releaseRef();
    releaseArea(area);
    delete node;
}

TEST_F(ArrangeViewsTest, TheEditorFollowsTheSelectionAndTheInspectorStaysEmptyWithoutAChannel)
{
    auto* editorNode = arrangeViewsNode("EditorView", Veltraxon::Rect(0, 0, 200, 100));
    auto* editor = static_cast<PEditorView*>(controller->createView("EditorView", editorNode));
    auto* areaNode = arrangeViewsNode("TrackEditArea", Veltraxon::Rect(0, 0, 300, 200));
    UView* area = controller->createView("TrackEditArea", areaNode);
    CmArray lists;
    area->findViewsOfClass("PTrackViewList", lists, true);
    ASSERT_EQ(lists.count(), 1);
    auto* list = static_cast<PTrackViewList*>(lists.at(0));
    ASSERT_NE(list, nullptr);
    GSelection* selection = list->getSelection();
    ASSERT_NE(selection, nullptr);

    auto* event = new ArrangeViewsKeyedEvent(60, 0.0);
    // The selection belongs to the event area and the editor page looks there, not at the track
    // list. The area therefore has to exist even though this test is about the editor.
    selection->add(event);
    editor->showEditor(false, true);
    const int32 shown = editor->countShownEvents();
    // The pointer of the built view is kept, or null when the event has no editor. Comparing
    // pointers after the second call tells a view that was kept from one that was rebuilt and
    // merely looks the same.
    UView* built = editor->countSubViews() ? editor->getSubView(0) : nullptr;
    editor->showEditor(false, true);
    EXPECT_EQ(editor->countShownEvents(), shown) << "the same selection again";
    EXPECT_EQ(editor->countSubViews() ? editor->getSubView(0) : nullptr, built)
        << "the editor is not rebuilt";

    // A first object that is no event empties the zone.
    selection->removeAll();
    // An object outside the event classes. What was shown before must go, so both the count of
    // events and the child views have to be zero afterwards.
    auto* plain = new CmObject;
    selection->add(plain);
    editor->showEditor(false, true);
    EXPECT_EQ(editor->countShownEvents(), 0);
    EXPECT_EQ(editor->countSubViews(), 0);
    // The selection lets go of the objects first, and the test gives up its own references after
    // that.
    selection->removeAll();
    plain->release();
    event->release();

    auto* inspectorNode = arrangeViewsNode("InspectorView", Veltraxon::Rect(0, 0, 200, 100));
    auto* inspector =
        static_cast<PTrackInspectorView*>(controller->createView("InspectorView", inspectorNode));
    // With neither a mixer nor a track selected there is nothing to inspect. The rebuild has to
    // cope with that and leave the page without children.
    inspector->rebuild();
    EXPECT_EQ(inspector->countSubViews(), 0) << "no mixer, no selected channel";
    inspector->release();
    editor->release();
    releaseArea(area);
    delete inspectorNode;
    delete editorNode;
    delete areaNode;
}

// The inspector page shows the selected track's own inspector, built from
// the program's skin for the track's controller: what a user edits there
// reaches the track, and the page follows the selection of the main list.
TEST_F(ArrangeViewsTest, TheInspectorShowsTheSelectedTracksOwnViewBoundToItsController)
{
    // The panels are built from templates of the program's skin, and the audio track's controller
    // is registered by the same helper. Without it there would be nothing to bind below.
    ASSERT_TRUE(loadProgramSkin());

    auto* drums = new MAudioTrackEvent(root(), PConnectionInfo(), u"Drums");
    auto* bass = new MAudioTrackEvent(root(), PConnectionInfo(), u"Bass");
    auto* plainContent = new MListNode(u"Plain");
    auto* plainData = new MTrack;
    // A kind without an inspector of its own.
    auto* plain = new MTrackEvent(plainContent, plainData);
    plainContent->setRoot(root());
    // The track was built on these two objects and keeps what it needs of them, so the test's
    // references can go as soon as the root has been set.
    plainContent->releaseRef();
    plainData->releaseRef();
    // Given in seconds, so the panel's field must show 250 milliseconds. The other audio track
    // keeps 0, which later shows that an edit has reached the right track.
    drums->setDelay(0.25);
    MAccessor* writer = root()->getChildNode()->createAccessor(MAccessor::kWrite);
    for (MEvent* track :
         {static_cast<MEvent*>(drums), static_cast<MEvent*>(bass), static_cast<MEvent*>(plain)})
        ASSERT_TRUE(writer->insert(track));
    writer->release();
    PTrackList* trackList = controller->getTrackList(PArrangeController::kMainTrackList);
    ASSERT_NE(trackList, nullptr);
    trackList->rebuild();
    FDependencies::instance()->flushDeferred(nullptr);
    ASSERT_EQ(trackList->count(), 3);

    auto* node = arrangeViewsNode("InspectorView", Veltraxon::Rect(0, 0, 400, 300));
    auto* inspector = static_cast<PTrackInspectorView*>(controller->createView("InspectorView", node));
    ASSERT_NE(inspector, nullptr);
    // The page rebuilds only while it shows.
    auto* window = new UWindow(URect(0, 0, 400, 300), u"arrangement");
    window->addView(inspector);
    ASSERT_TRUE(window->show());
    // Selects one track and clears every other entry in the same pass; null clears them all. The
    // change of entries alone is not enough: the controller hears of it by the message, which has
    // to come after the loop.
    const auto select = [&](MTrackEvent* chosen)
    {
        for (int32 i = 0; i < trackList->count(); ++i)
            trackList->setEntrySelected(trackList->entryAt(i), trackList->entryAt(i)->getTrack() == chosen);
        FMessage sync("TracklistSelectionSync");
        controller->notify(sync);
    };
    // Null stands for an empty page, for more than one child and for a child of another class. The
    // cases below can therefore compare with a single result.
    const auto shownPanel = [&]() -> PInspectorInfoView*
    {
        UView* child = inspector->countSubViews() == 1 ? inspector->getSubView(0) : nullptr;
        return child && child->isA("PInspectorInfoView") ? static_cast<PInspectorInfoView*>(child) : nullptr;
    };
    // Whether a control of the shown panel edits this value.
    const auto panelBinds = [&](UValue* value)
    {
        // Looks through the panel's controls for one whose value is the very object asked for.
        // Equal numbers are not enough, since only the same object carries an edit to the track. A
        // missing panel or value counts as not bound.
        PInspectorInfoView* panel = shownPanel();
        if (!panel || !panel->getPanel() || !value) return false;
        CmArray controls(8, 8);
        controls.ownership = 0;
        panel->getPanel()->findViewsOfClass("UControl", controls, true);
        for (int32 i = 0; i < controls.count(); ++i)
            if (static_cast<UControl*>(controls.at(i))->getValue() == value) return true;
        return false;
    };
    const auto valueOf = [](MTrackEvent* track, const char8* name) -> UValue*
    {
        CmObject* made = track->getController();
        auto* trackController = dynamic_cast<PAudioTrackController*>(made);
        UValue* value = trackController ? trackController->getValue(name) : nullptr;
        // The reference from getController() is returned before the value is handed out. The value
        // is therefore borrowed and good for as long as the track keeps its controller, so it
        // should be used at once and not stored beyond the track.
        if (made) made->releaseRef();
        return value;
    };

    struct Case
    {
        const char* what;
        MTrackEvent* selected;
        MTrackEvent* inspected; // null: nothing shown (no mixer channel here)
    };
    // The order is part of the test. Going from one audio track to the next must replace the
    // panel, the plain track must remove it, and returning to the first must build it again.
    const Case cases[] = {
        {"nothing selected", nullptr, nullptr},
        {"an audio track", drums, drums},
        {"another audio track, the page already showing one", bass, bass},
        {"a kind without an inspector of its own", plain, nullptr},
        {"the first again", drums, drums},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        select(c.selected);
        PInspectorInfoView* panel = shownPanel();
        if (!c.inspected)
        {
            EXPECT_EQ(inspector->countSubViews(), 0);
            continue;
        }
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getObject(), static_cast<CmObject*>(c.inspected));
        ASSERT_NE(panel->getPanel(), nullptr);
        EXPECT_EQ(panel->getFrameRect().getWidth(), 400) << "framed to the page";
        // These values are fetched from the track's own controller, so the check fails if the
        // panel was bound to the project window's controller or to the track shown before.
        for (const char8* name : {"name", "delay", "timeType", "viewOrderType", "autofades"})
            EXPECT_TRUE(panelBinds(valueOf(c.inspected, name))) << name;
    }

    // The shown track's delay in milliseconds, and a typed one reaches it.
    auto* delay = dynamic_cast<UFloatValue*>(valueOf(drums, "delay"));
    ASSERT_NE(delay, nullptr);
    // The field counts in milliseconds and the track in seconds: 0.25 reads as 250, and -500 typed
    // into the field arrives as -0.5. A negative delay is a valid entry.
    EXPECT_FLOAT_EQ(delay->getFloat(), 250.0f);
    delay->editFloat(-500.0f);
    EXPECT_DOUBLE_EQ(drums->getDelay(), -0.5);
    EXPECT_DOUBLE_EQ(bass->getDelay(), 0.0);

    // The page is emptied while it is still part of a visible window, as it does not rebuild once
    // hidden. Only after that is it taken out and released.
    select(nullptr);
    window->hide();
    window->removeView(inspector);
    window->releaseRef();
    inspector->release();
    delete node;
    for (MTrackEvent* track : {static_cast<MTrackEvent*>(drums), static_cast<MTrackEvent*>(bass)})
        if (CmObject* trackController = track->peekController())
        {
            trackController->retain();
            trackController->releaseRef();
        }
    // Nothing should be waiting in the root's queue when TearDown releases the document.
    root()->clearUpdateQueue();
}

// A track whose edit methods take MIDI parts, as a MIDI track's do; the
// base track's take nothing.
class ArrangeViewsPartTrack : public MTrackEvent
{
public:
    using MTrackEvent::MTrackEvent;
    // Gives out the shared object for MIDI tracks or the base class's answer, depending on a flag
    // the test can change at any moment. Nothing is stored, so the next question already gets the
    // new answer.
    MEditMethods* getEditMethods() const override
    {
        return takesParts ? &MMidiTrackEditMethods::getInstance() : MTrackEvent::getEditMethods();
    }
    bool takesParts = true;
};

// The program's window opens maximized, larger than the skin's template:
// the template's views follow the window then and at every later size, with
// the keyboard panel closed (the pages down to the window's bottom) and open
// (the panel at the bottom, the pages ending on its top).
TEST_F(ArrangeViewsTest, TheWindowsContentFillsTheWindowAsItOpensMaximizedAndAsItIsResized)
{
    ASSERT_TRUE(loadProgramSkin());
    auto* window = dynamic_cast<UWindow*>(PArrangeController::createProjectWindow(document, nullptr));
    ASSERT_NE(window, nullptr);
    // The window has one child, the frame, and the frame has one, the skin's template. A null
    // frame covers both a missing and an additional child, and the assertion stops the test before
    // it is used.
    UView* frame = window->countSubViews() == 1 ? window->getSubView(0) : nullptr;
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->countSubViews(), 1);
    UView* content = frame->getSubView(0);
    CmArray panes;
    content->findViewsOfClass("UMultiPane", panes, true);
    ASSERT_EQ(panes.count(), 1) << "the lower zone";
    auto* lowerZone = static_cast<UView*>(panes.at(0));
    CmArray wrappers;
    content->findViewsOfClass("UExtensibleView", wrappers, true);
    ASSERT_EQ(wrappers.count(), 1) << "the pages' wrapper for the keyboard panel";
    auto* pages = static_cast<UExtensibleView*>(wrappers.at(0));
    // Measured before the window is shown, while the content still has the template's size. Later
    // the frame must be wider than this, or opening maximized would not have tested any growth.
    const int32 templateWidth = content->getFrameRect().getWidth();

    // A view's frame in the window's coordinates: the pages sit inside the
    // wrapper, so their own frame is relative to it.
    const auto inWindow = [](UView* view)
    {
        // A frame is relative to the parent, so the conversion starts from the parent and not from
        // the view itself. Both corners are converted, which keeps the rectangle's size.
        const URect& r = view->getFrameRect();
        Veltraxon::Point topLeft(r.left, r.top), bottomRight(r.right, r.bottom);
        view->getParent()->toWindowCoords(topLeft);
        view->getParent()->toWindowCoords(bottomRight);
        return URect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    };
    // Every page and its parts (the Media page's browser's parts too) lie
    // within the width of the lower zone's content area, which the zone's
    // frame insets: a page as wide as the zone runs past the window's right
    // edge, which cuts what lies at its right. The Media page's browser
    // fills the area in height too; the other pages keep their parts'
    // heights, which the keyboard panel may cover.
    const auto expectPagesInside = [&](const char* when)
    {
        auto* zone = static_cast<UMultiPane*>(lowerZone);
        URect content;
        // Fills in the zone's content area after its insets. The panes are measured against this
        // size, placed at the origin, because their frames count from that corner.
        zone->updateSizeRect(content);
        // The panes' frames count from the content area's corner.
        const URect inner(0, 0, content.getWidth(), content.getHeight());
        // Captured by reference and set anew for each page in the loop below, so the one checking
        // function can leave out the height for the pages that may be partly covered.
        bool inHeight = false;
        // The lambda calls itself for the children, and for that it needs a name with a known
        // type; std::function provides it. The origin passed down is the parent's corner within
        // the content area, to which each frame is added.
        const std::function<void(UView*, Veltraxon::Point, int)> check =
            [&](UView* view, Veltraxon::Point origin, int depth)
        {
            URect r = view->getFrameRect();
            r.offset(origin.x, origin.y);
            EXPECT_TRUE(r.left >= inner.left && r.right <= inner.right &&
                        (!inHeight || (r.top >= inner.top && r.bottom <= inner.bottom)))
                << when << ": a view of depth " << depth << " at " << r.left << "," << r.top << "," << r.right << ","
                << r.bottom << " outside " << inner.left << "," << inner.top << "," << inner.right << ","
                << inner.bottom;
            // The browser's parts; what scrolls inside them may be larger.
            if (depth == 2) return;
            // The walk covers depth 0, the page itself, then 1 and 2. A child's frame at 10 inside
            // a parent at 30 is thus checked at 40.
            for (int32 i = 0; i < view->countSubViews(); ++i)
                check(view->getSubView(i), Veltraxon::Point(r.left, r.top), depth + 1);
        };
        ASSERT_EQ(zone->countPanes(), 6);
        for (int32 page = 0; page < zone->countPanes(); ++page)
        {
            SCOPED_TRACE(page);
            // Page 2 is the Media page, the one page whose parts have to fit in height as well.
            inHeight = page == 2;
            check(zone->getPane(page), Veltraxon::Point(0, 0), 0);
        }
    };
    // The state is taken from the view tree and not from the caller: with no extended view the
    // zone has to reach the bottom of the window, otherwise it has to end where the panel begins.
    // The text passed in tells the steps apart when a check fails.
    const auto expectFilled = [&](const char* when)
    {
        expectPagesInside(when);
        const URect& room = frame->getFrameRect();
        EXPECT_EQ(content->getFrameRect(), URect(0, 0, room.getWidth(), room.getHeight())) << when;
        const URect zone = inWindow(lowerZone);
        EXPECT_EQ(zone.left, 0) << when;
        EXPECT_EQ(zone.right, room.getWidth()) << when;
        UView* panel = pages->getExtendedView();
        if (!panel)
        {
            EXPECT_EQ(zone.bottom, room.getHeight()) << when;
            // Closed, the zone keeps its 296 pixels at any window size. What a larger window adds
            // in height goes to the views above it.
            EXPECT_EQ(zone.getHeight(), 296) << when << ": the pages keep their height";
            return;
        }
        const URect keys = inWindow(panel);
        EXPECT_EQ(keys.bottom, room.getHeight()) << when;
        EXPECT_EQ(keys.left, 0) << when;
        EXPECT_EQ(keys.getHeight(), 188) << when;
        // The panel takes its 188 pixels at the very bottom, so the lower edge of the zone lies
        // 188 above the window's. One pixel of difference would be a gap or an overlap.
        EXPECT_EQ(zone.bottom, keys.top) << when << ": the pages end on the panel";
    };
    ASSERT_TRUE(window->show());
    ASSERT_TRUE(window->isZoomed());
    EXPECT_GT(frame->getFrameRect().getWidth(), templateWidth) << "the desktop is larger than the template";
    expectFilled("opened maximized");
    // Larger and smaller follow each other, since a layout may follow a window that grows and
    // still fail on one that shrinks. The same pair is repeated with the panel open, and one more
    // size after it has closed.
    window->setFrameRect(URect(0, 0, 1280, 981), false);
    expectFilled("larger");
    window->setFrameRect(URect(0, 0, 1100, 800), false);
    expectFilled("smaller again");

    // This is the controller of the window just made, and its name hides the fixture's member. The
    // fixture's controller knows nothing of this window, so switching the keyboard there would
    // change nothing here.
    PArrangeController* controller = PArrangeController::fromWindow(window);
    ASSERT_NE(controller, nullptr);
    UValue* keyboard = controller->getOwnValue("pilotDisplayKeyboard");
    ASSERT_NE(keyboard, nullptr);
    // The switch only sets a value; the panel comes with the flush that follows. The closing
    // further down works the same way.
    keyboard->editValue(1);
    FDependencies::instance()->flushDeferred(nullptr);
    ASSERT_NE(pages->getExtendedView(), nullptr) << "the keyboard panel did not open";
    expectFilled("panel opened");
    window->setFrameRect(URect(0, 0, 1280, 981), false);
    expectFilled("panel open, larger");
    window->setFrameRect(URect(0, 0, 1100, 700), false);
    expectFilled("panel open, smaller");
    keyboard->editValue(0);
    FDependencies::instance()->flushDeferred(nullptr);
    ASSERT_EQ(pages->getExtendedView(), nullptr) << "the keyboard panel stayed";
    expectFilled("panel closed");
    window->setFrameRect(URect(0, 0, 1280, 981), false);
    expectFilled("panel closed, larger");

    // The window is disposed of before the reference goes, and the controller taken from it must
    // not be used after this point.
    window->dispose();
    window->releaseRef();
}

TEST_F(ArrangeViewsTest, TheDockedEditorShowsTheSelectedPartsOfTheKindItsConstructorEdits)
{
    // The start-up registers the editor constructors, the event controllers
    // and the tracks' row factory, which makes the track views the area's
    // selection walks.
    FInitializer::runAll();
    PTrackControlsFactory::install();
    auto* editorNode = arrangeViewsNode("EditorView", Veltraxon::Rect(0, 0, 200, 100));
    auto* editor = static_cast<PEditorView*>(controller->createView("EditorView", editorNode));
    // A track with two MIDI parts and a plain event.
    auto* parts = new MListNode(u"Parts");
    auto* data = new MTrack;
    auto* track = new ArrangeViewsPartTrack(parts, data);
    parts->setRoot(root());
    // The track's data reference can go at once. The one on the list of parts is kept to the end,
    // since the test writes events into that list after the track has been inserted.
    data->releaseRef();
    MAccessor* writer = root()->getChildNode()->createAccessor(MAccessor::kWrite);
    ASSERT_TRUE(writer->insert(track));
    writer->release();
    auto* first = new MMidiPartEvent(u"First", TTimeDomain::secondsDomain);
    auto* second = new MMidiPartEvent(u"Second", TTimeDomain::secondsDomain);
    // The area lists its selection in the track's order: a plain event before
    // the parts and one after them.
    auto* plain = new ArrangeViewsKeyedEvent(60, 0.0);
    // The two plain events enclose the parts. They make it possible to show that the editor leaves
    // them out while the selection's controller still counts them.
    auto* plainAfter = new ArrangeViewsKeyedEvent(61, 0.0);
    MAccessor* inTrack = parts->createAccessor(MAccessor::kWrite);
    // The order of insertion gives the order in the track: plain, first, second, plainAfter. The
    // checks below expect this order, however the selection was put together.
    for (MEvent* event : {static_cast<MEvent*>(plain), static_cast<MEvent*>(first),
                          static_cast<MEvent*>(second), static_cast<MEvent*>(plainAfter)})
        ASSERT_TRUE(inTrack->insert(event));
    inTrack->release();
    // The area's selection is over its track views, one per track.
    PTrackList* trackList = controller->getTrackList(PArrangeController::kMainTrackList);
    ASSERT_NE(trackList, nullptr);
    trackList->rebuild();
    FDependencies::instance()->flushDeferred(nullptr);
    auto* areaNode = arrangeViewsNode("TrackEditArea", Veltraxon::Rect(0, 0, 300, 200));
    UView* area = controller->createView("TrackEditArea", areaNode);
    FDependencies::instance()->flushDeferred(nullptr);
    CmArray lists;
    area->findViewsOfClass("PTrackViewList", lists, true);
    ASSERT_EQ(lists.count(), 1);
    auto* eventArea = static_cast<PTrackViewList*>(lists.at(0));
    GSelection* selection = eventArea->getSelection();
    ASSERT_NE(selection, nullptr);
    // The editor's unit and its event controller.
    const auto shownEditor = [&]() -> MTimeEditController*
    {
        // Goes from the page's single child to the controller behind it. The result is null for an
        // empty page, and also when the view or its controller is of another kind.
        UView* built = editor->countSubViews() == 1 ? editor->getSubView(0) : nullptr;
        if (!built || !built->isA("UBaseView")) return nullptr;
        return dynamic_cast<MTimeEditController*>(static_cast<UBaseView*>(built)->getController());
    };
    // Searches the editor's units for the first edit unit and asks for its sub-controller. The
    // loop condition also covers an editor that is not there, so the lambda can be called in each
    // state of the test.
    const auto eventController = [&]() -> MEventInfoController*
    {
        MTimeEditController* shown = shownEditor();
        MEditUnitController* unit = nullptr;
        for (int32 i = 0; shown && !unit && i < shown->countUnits(); ++i)
            unit = dynamic_cast<MEditUnitController*>(shown->getUnitAt(i));
        return unit ? dynamic_cast<MEventInfoController*>(unit->getSubController()) : nullptr;
    };

    // The constructor of the first selected part decides; what it does not
    // edit stays out. The selection's controller reads all of it.
    selection->add(second);
    // Selected as second, plainAfter, first, which is not the order in the track. The editor must
    // still list first before second, and show two events for three selected ones.
    selection->add(plainAfter);
    selection->add(first);
    editor->showEditor(false, true);
    EXPECT_EQ(editor->countShownEvents(), 2);
    MTimeEditController* shown = shownEditor();
    ASSERT_NE(shown, nullptr);
    // One context per part shown. The owner is the part and the track is the one holding it, so an
    // editor can go from a part back to its place in the project.
    ASSERT_EQ(shown->countContexts(), 2);
    // Each part in its own place, inside its track.
    EXPECT_EQ(shown->getContext(0)->getOwner(), first);
    EXPECT_EQ(shown->getContext(1)->getOwner(), second);
    EXPECT_EQ(shown->getContext(0)->getTrack(), track);
    MEventInfoController* several = eventController();
    ASSERT_NE(several, nullptr) << "a \"MultiEventController\" for three selected events";
    EXPECT_TRUE(several->isSelectionMode());
    EXPECT_TRUE(several->isHighlight());
    EXPECT_EQ(several->getEditUnit(), static_cast<MEditUnit*>(eventArea));
    // The controller for several events has all three, including the plain one that the editor
    // itself does not show.
    EXPECT_EQ(several->getSelection(), (std::vector<MEvent*>{first, second, plainAfter}));

    // One part: its own controller, in its place in the event area.
    selection->removeAll();
    selection->add(first);
    editor->showEditor(false, true);
    EXPECT_EQ(editor->countShownEvents(), 1);
    MEventInfoController* single = eventController();
    ASSERT_NE(single, nullptr) << "an \"EventController\" for one selected event";
    EXPECT_FALSE(single->isSelectionMode());
    EXPECT_EQ(single->getEvent(), first);
    // The context has to be the very one the event area uses for this part, and not a new one for
    // the same event.
    EXPECT_EQ(single->getContext(), eventArea->contextOfEvent(first));

    // While a manipulation holds the selection's notices back, the editor
    // comes without the controller.
    selection->add(second);
    // Switched off and on again around a single rebuild. The editor still has to come, with both
    // parts, and only the event controller is missing.
    selection->setNotify(false);
    editor->showEditor(false, true);
    EXPECT_EQ(editor->countShownEvents(), 2);
    EXPECT_NE(shownEditor(), nullptr);
    EXPECT_EQ(eventController(), nullptr);
    selection->setNotify(true);

    // The parts' place decides too: a track that takes no parts, or one
    // that is locked, shows none of them.
    struct Case
    {
        const char* what;
        bool takesParts;
        bool locked;
    };
    // The first case changes the edit methods and leaves the lock alone, the second does the
    // opposite, so each condition is shown to be enough on its own.
    for (const Case& c :
         {Case{"a track that takes no parts", false, false}, Case{"a locked track", true, true}})
    {
        SCOPED_TRACE(c.what);
        track->takesParts = c.takesParts;
        track->setLockFlag(MEvent::kLocked, c.locked);
        editor->showEditor(false, true);
        EXPECT_EQ(editor->countShownEvents(), 0);
        EXPECT_EQ(editor->countSubViews(), 0);
        // Both properties are put back before the page is shown again. That proves the parts
        // return, and gives the next case the same start.
        track->takesParts = true;
        track->setLockFlag(MEvent::kLocked, false);
        editor->showEditor(false, true);
        EXPECT_EQ(editor->countShownEvents(), 2) << "back as before";
    }

    // A first selected object no constructor edits: no editor.
    selection->removeAll();
    selection->add(plain);
    // The plain event stands before the first part in the track and therefore leads the selection.
    // The part that follows does not bring up an editor.
    selection->add(first);
    editor->showEditor(false, true);
    EXPECT_EQ(editor->countShownEvents(), 0);
    EXPECT_EQ(editor->countSubViews(), 0);
    selection->removeAll();
    editor->release();
    releaseArea(area);
    delete editorNode;
    delete areaNode;
    // The reference kept for writing the events, given back after the area with its track views
    // has gone.
    parts->releaseRef();
}

TEST_F(ArrangeViewsTest, AnEmptyProjectAdoptsTheFirstTempoOnceAndTheRootKeyOnlyWhileUnset)
{
    // The key is taken over only while none is set, so it has to be unset before the first scan.
    PRootKeyHolder::instance().setRootKey(PRootKeyHolder::kUnset);
    // A scan without any material must not use up the one adoption. The controller stays ready for
    // the first event that has a tempo.
    controller->takeRootKeyAndTempo();
    EXPECT_TRUE(controller->getAdoptsTempo()) << "no event yet";
    const float before = projectTempo();

    // Neither a key nor a tempo. The track stays in the project, so the next scan has to pass over
    // this event and go on to the one after it.
    ArrangementTesting::addArrangementTrack(root(), {new ArrangeViewsKeyedEvent(-1, 0.0)});
    controller->takeRootKeyAndTempo();
    EXPECT_TRUE(controller->getAdoptsTempo()) << "material without a tempo changes nothing";
    EXPECT_EQ(projectTempo(), before);

    ArrangementTesting::addArrangementTrack(root(), {new ArrangeViewsKeyedEvent(62, 97.0)});
    // The first tempo found goes into the project and ends the readiness. From here on the project
    // has a tempo of its own that new material must not change.
    controller->takeRootKeyAndTempo();
    EXPECT_FALSE(controller->getAdoptsTempo());
    EXPECT_EQ(projectTempo(), 97.0f);
    EXPECT_EQ(PRootKeyHolder::instance().getRootKey(), 62);

    // Later material keeps both.
    ArrangementTesting::addArrangementTrack(root(), {new ArrangeViewsKeyedEvent(65, 130.0)});
    // The event with 130 and key 65 is in the project now, yet 97 and 62 have to stay.
    controller->takeRootKeyAndTempo();
    EXPECT_EQ(projectTempo(), 97.0f);
    EXPECT_EQ(PRootKeyHolder::instance().getRootKey(), 62);
}

// What the root's update pass tells the controller: each gate holds the scan
// off while new material arrives, a change of the root that leaves the track
// list alone scans nothing, and with no gate set the next track change scans.
TEST_F(ArrangeViewsTest, EachGateOfTheRootHoldsTheKeyAndTempoScanOff)
{
    PRootKeyHolder::instance().setRootKey(PRootKeyHolder::kUnset);
    // Changes go through the root's update queue from now on.
    root()->markActivated();
    ASSERT_TRUE(controller->getAdoptsTempo());
    const float before = projectTempo();
    // Processes the root's queue at a moment the test chooses. Without this call the new tracks
    // would wait in the queue and the controller would hear nothing of them.
    auto pass = [&] { root()->getUpdater()->processQueue(root()); };
    // A scan would leave three traces: the readiness gone, a new tempo and a new key. All three
    // are checked, as a gate that stops only some of them would do half its work.
    auto expectNoScan = [&](const char* what)
    {
        EXPECT_TRUE(controller->getAdoptsTempo()) << what;
        EXPECT_EQ(projectTempo(), before) << what;
        EXPECT_EQ(PRootKeyHolder::instance().getRootKey(), PRootKeyHolder::kUnset) << what;
    };
    struct Gate
    {
        const char* what;
        std::function<void(bool)> set;
    };
    // Each gate is a function that switches one state on or off, so that the loop can treat them
    // alike. They differ in who holds the state: two sit on the root and the third on the project
    // list.
    const Gate gates[] = {
        {"a bulk edit of the root", [&](bool on) { root()->setBulkEdit(on); }},
        {"the root locked", [&](bool on) { root()->setLockFlag(MEvent::kPositionLocked, on); }},
        {"the project list busy", [&](bool on) { MProject::instance()->setBusy(on); }},
    };
    for (const Gate& gate : gates)
    {
        gate.set(true);
        // New material with a tempo arrives while the gate is set. Without the gate the pass would
        // adopt 97 at once, as the end of the test shows.
        ArrangementTesting::addArrangementTrack(root(), {new ArrangeViewsKeyedEvent(62, 97.0)});
        pass();
        // The gate opens before the checks. Opening it must not make up for the scan that was
        // missed; that has to wait for the next change of the track list.
        gate.set(false);
        expectNoScan(gate.what);
    }
    // The material is there, but the track list did not change.
    root()->changed(1);
    expectNoScan("a change of the root alone");
    // By now three tracks with 97 wait in the project and this one brings 130. The scan goes
    // through the project from its start, so 97 is adopted and not the tempo of the track that set
    // it off.
    ArrangementTesting::addArrangementTrack(root(), {new ArrangeViewsKeyedEvent(65, 130.0)});
    pass();
    EXPECT_FALSE(controller->getAdoptsTempo()) << "no gate set";
    EXPECT_EQ(projectTempo(), 97.0f) << "the first tempo found";
    EXPECT_EQ(PRootKeyHolder::instance().getRootKey(), 62);
}

// Material an undo brings back into an emptied project gives its tempo
// again, outside the history: recorded, the adoption emptied the redo stack
// and took the user's next Ctrl+Z.
TEST_F(ArrangeViewsTest, TheTempoAdoptedAfterAnUndoLeavesTheRedoStack)
{
    PRootKeyHolder::instance().setRootKey(PRootKeyHolder::kUnset);
    root()->markActivated();
    GActionProcessor* history = root()->getActionHistory();
    ASSERT_NE(history, nullptr);
    auto pass = [&] { root()->getUpdater()->processQueue(root()); };
    ArrangementTesting::ArrangementTrack* track =
        ArrangementTesting::addArrangementTrack(root(), {new ArrangeViewsKeyedEvent(62, 97.0)});
    // The first adoption happens here and changes the tempo to 97. The rest of the test needs it
    // as a known start.
    pass();
    ASSERT_EQ(projectTempo(), 97.0f);
    // The user's own steps: a track added (no tempo of its own), then the
    // first one removed, which empties the project of material with a tempo.
    auto* emptyNode = new MListNode(u"Track");
    auto* empty = new ArrangementTesting::ArrangementTrack(emptyNode);
    emptyNode->releaseRef();
    auto* insert = new MInsertCommand(empty, root()->getChildNode());
    // Executed with a title and the root, the command becomes a step in the history. The test's
    // reference to it can go straight afterwards.
    ASSERT_TRUE(MCommand::execute(insert, u"Add Track", root()));
    insert->releaseRef();
    pass();
    auto* removal = new MRemoveCommand(track, root()->getChildNode());
    ASSERT_TRUE(MCommand::execute(removal, u"Remove Track", root()));
    removal->releaseRef();
    pass();
    // With the last event that had a tempo gone, the controller is ready to adopt again. That is
    // the state in which the undo below brings material back.
    ASSERT_TRUE(controller->getAdoptsTempo()) << "no material left";
    auto* own = new MSetTempoCommand(root()->getTempoTrackEvent()->eventAt(0),
                                     root()->getTempoTrackEvent()->getTempoNode(), 120.0f);
    // Changes the tempo through perform(), so that 120 is in place and a return to 97 can be seen.
    // The steps are counted after this, whatever it does to the history.
    MCommand::perform(own);
    own->releaseRef();
    ASSERT_EQ(projectTempo(), 120.0f);
    const int32 steps = history->countUndo();

    ASSERT_TRUE(history->undo());
    pass();
    EXPECT_EQ(projectTempo(), 97.0f) << "adopted from the material back in";
    EXPECT_FALSE(controller->getAdoptsTempo());
    // With two steps recorded, the undo leaves one to undo and one to redo. Had the adoption been
    // recorded, there would be two to undo again and none to redo, because a new step discards
    // what was undone.
    EXPECT_EQ(history->countUndo(), steps - 1) << "no step recorded";
    EXPECT_EQ(history->countRedo(), 1) << "the removal can be redone";
}

// A time editor that records what it hears.
class ArrangeViewsListeningEditor : public PTimeEditController
{
public:
    // Notes the subject and the code before passing both on, so the record is complete even for
    // changes that the base class ignores.
    void update(CmObject* subject, int32 code) override
    {
        heard.emplace_back(subject, code);
        PTimeEditController::update(subject, code);
    }
    // One entry per call in the order of arrival. The size tells whether a change was passed on
    // once or several times; the subjects are borrowed pointers, kept for comparison only.
    std::vector<std::pair<CmObject*, int32>> heard;
};

TEST_F(ArrangeViewsTest, ADocumentChangeReachesTheOtherOpenTimeEditorsOnce)
{
    ASSERT_EQ(controller->getDocument(), document);
    auto* editor = new ArrangeViewsListeningEditor;
    auto* window = new UWindow(URect(0, 0, 100, 100), u"editor");
    // The controller finds the editor by way of its window: it goes through the desktop's windows
    // and looks at what controls them.
    window->setController(static_cast<CmObject*>(editor));
    window->retain();
    UDesktop::addWindow(window, UDesktop::kDocumentPlane); // takes over that reference
    // A window of something else hears nothing.
    auto* other = new UWindow(URect(0, 0, 100, 100), u"other");
    auto* plain = new CmObject;
    other->setController(plain);
    other->retain();
    UDesktop::addWindow(other, UDesktop::kDocumentPlane);

    // Called directly, as the notification would do it, with a code that has no meaning for the
    // test. Subject and code have to arrive at the other editor unchanged.
    controller->update(static_cast<CmObject*>(document), 7);
    ASSERT_EQ(editor->heard.size(), 1u);
    EXPECT_EQ(editor->heard[0].first, static_cast<CmObject*>(document));
    EXPECT_EQ(editor->heard[0].second, 7);
    // Changes of other subjects stay the controller's own.
    controller->update(root(), 8);
    EXPECT_EQ(editor->heard.size(), 1u);

    // Each window leaves the desktop first and then loses its controller, before the references
    // are given back. This way the desktop never lists a window that is half taken apart.
    UDesktop::removeWindow(other);
    other->setController(static_cast<CmObject*>(nullptr));
    UDesktop::removeWindow(window);
    window->setController(static_cast<CmObject*>(nullptr));
    other->releaseRef();
    window->releaseRef();
    plain->releaseRef();
    editor->releaseRef();
}

// The desktop of the test, counting the redraws it is asked for.
class ArrangeViewsRedrawDesktop : public UDesktop
{
public:
    // Counts the one message of interest and claims all of them as handled. The base class is not
    // asked, so nothing is really drawn.
    bool notify(FMessage& message) override
    {
        if (message.isMessage("redrawWindow")) ++redraws;
        return true;
    }
    int32 redraws = 0;
};

// The root key field and the global key shared by the editors: picking "-"
// unsets the key and the field shows "-" (read back as 65535 it was clamped
// to B).
TEST_F(ArrangeViewsTest, TheRootKeyFieldAndTheGlobalKeyUnsetTogether)
{
    // The field and the holder are read after each edit from both sides: the edit of the field
    // must reach the holder, and further down a key set in the holder must reach the field.
    edit("rootkey", 4);
    EXPECT_EQ(PRootKeyHolder::instance().getRootKey(), 4);
    EXPECT_EQ(PRootKeyHolder::instance().getKey(), 4);
    // The field counts "no key" as -1, while the holder keeps it as an unsigned 16-bit number,
    // where -1 turns into 65535. The way back has to translate this again, or the field would
    // receive a number far above its range.
    edit("rootkey", -1);
    EXPECT_EQ(PRootKeyHolder::instance().getRootKey(), PRootKeyHolder::kUnset);
    EXPECT_EQ(get("rootkey"), -1);
    Veltraxon::String text;
    own("rootkey")->toString(text);
    // The text may come as wide or as narrow characters. It is converted only when wide, since
    // text8() is read right after it.
    if (text.isWide()) text.toMultiByte(65001);
    EXPECT_STREQ(text.text8(), "-");

    // Set elsewhere (an editor, the first material's key): the field follows.
    PRootKeyHolder::instance().setKey(7);
    EXPECT_EQ(get("rootkey"), 7);
    // The same translation from the holder's side: setKey() takes -1 and the holder then reports
    // its unset key.
    PRootKeyHolder::instance().setKey(-1);
    EXPECT_EQ(PRootKeyHolder::instance().getRootKey(), PRootKeyHolder::kUnset);
    EXPECT_EQ(get("rootkey"), -1);
}

TEST_F(ArrangeViewsTest, ARootKeyChangeRedrawsTheEditorsOnlyWhilePitchesShowTransposed)
{
    // The test brings a desktop of its own for the redraw message to reach. In a process where the
    // program's desktop is already up the count would not be reliable, so the test is skipped.
    if (UDesktop::getDesktop()) GTEST_SKIP() << "the program's desktop is up";
    const bool transposed = MEditUnit::isGlobalDisplayTransposed();
    ArrangeViewsRedrawDesktop desktop;
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    for (const bool shown : {false, true})
    {
        MEditUnit::setGlobalDisplayTransposed(shown);
        const int32 before = desktop.redraws;
        // Each round uses another key, 62 and then 64. The same key twice would be no change, and
        // the second round would count nothing for the wrong reason.
        edit("rootkey", shown ? 64 : 62);
        // The request to redraw is posted and not carried out within the edit. It has to be
        // delivered here before the counter is read.
        messenger->deliverMessages();
        EXPECT_EQ(desktop.redraws - before, shown ? 1 : 0) << "transposed display " << shown;
    }
    // The desktop lives on this function's stack. Messages still waiting for it are cancelled, so
    // that none is delivered after it has gone.
    messenger->cancelMessages(static_cast<CmObject*>(&desktop), nullptr);
    MEditUnit::setGlobalDisplayTransposed(transposed);
}

TEST_F(ArrangeViewsTest, ATapSequenceEndingAtZeroDisarmsTheInputAndLeavesTheTempo)
{
    const float before = projectTempo();
    // One switch arms two things, the value and the provider behind it. Both are checked, and both
    // have to be off again at the end.
    edit("tapTempoActivate", 1);
    auto* tap = static_cast<UTapTempoValue*>(own("tapTempo"));
    EXPECT_TRUE(tap->isEnabled());
    EXPECT_TRUE(tap->getProvider().isActive());
    // What the provider does when a series ends.
    tap->editFloat(0.0f);
    // Zero stands for a series without a result. It takes the same path as a finished one as far
    // as switching off goes, but it must not be written into the tempo track.
    EXPECT_FALSE(tap->isEnabled());
    EXPECT_FALSE(tap->getProvider().isActive());
    EXPECT_EQ(get("tapTempoActivate"), 0);
    EXPECT_EQ(projectTempo(), before);
}

// Taps 0.6 s apart, then "Tap" off: the tapped tempo goes into the tempo
// track; a series that ends writes the last good tempo.
TEST_F(ArrangeViewsTest, TappedTempoGoesIntoTheTempoTrack)
{
    // Static, so that the function handed to the provider can read it without capturing anything.
    // It also keeps existing when the provider asks for the time after the test has returned.
    static double clock = 0.0;
    // Two ways to finish the same series: the user switches "Tap" off, or the taps simply stop and
    // the provider notices. Both have to give the same result.
    for (const bool endsBySilence : {false, true})
    {
        SCOPED_TRACE(endsBySilence);
        MTempoTrackEvent* tempo = root()->getTempoTrackEvent();
        // Set back to 120 at the start of both rounds. Otherwise the second round would find the
        // 100 left by the first and pass without having written anything.
        tempo->setTempoAt(tempo->eventAt(0)->getStart(), 120.0f, tempo->eventAt(0)->getFunction());
        edit("tapTempoActivate", 1);
        auto* tap = static_cast<UTapTempoValue*>(own("tapTempo"));
        tap->getProvider().setTimeSource([] { return clock; });
        // Four taps with 0.6 s between them: 60 divided by 0.6 gives 100 beats a minute. The small
        // tolerance below allows for rounding in the average.
        for (double at : {1.0, 1.6, 2.2, 2.8})
        {
            clock = at;
            tap->getProvider().tap(at);
        }
        EXPECT_NEAR(tap->getFloat(), 100.0f, 0.01f);
        if (endsBySilence)
        {
            // More than seven seconds after the last tap at 2.8. The idle message gives the
            // provider a chance to look at the clock and end the series.
            clock = 10.0;
            FMessage idle("Idle");
            tap->getProvider().notify(idle);
        }
        else
            edit("tapTempoActivate", 0);
        EXPECT_FALSE(tap->isEnabled());
        EXPECT_EQ(get("tapTempoActivate"), 0);
        EXPECT_NEAR(projectTempo(), 100.0f, 0.01f);
    }
}

TEST_F(ArrangeViewsTest, TheCountersFollowTheTransportButNotWhileTheUserTypesIntoThem)
{
    // At 120 beats a minute in 4/4: 150.5 s is bar 76 beat 2 and 2:30;
    // 200.25 s is bar 101 beat 1 and 3:20.
    struct Counter
    {
        // The tag names the transport's position value that drives a pair of counters, and the two
        // names are the controller's values for that pair. The arrays hold what both should show
        // at the two positions.
        int32 tag;
        const char8* first;
        const char8* second;
        int32 at150[2];
        int32 at200[2];
    };
    // At two beats a second, 150.5 s are 301 beats: 75 full bars and one beat more, so bar 76,
    // beat 2. 200.25 s are 400.5 beats, which is 100 bars and half a beat, so bar 101, beat 1.
    // Seconds are cut off, not rounded: 3:20.25 shows as 3:20.
    const Counter counters[] = {
        {PArrangeController::kTransportMusicalPositionTag, "barCount", "beatCount", {76, 2}, {101, 1}},
        {PArrangeController::kTransportTimePositionTag, "minuteCount", "secondCount", {2, 30}, {3, 20}},
    };
    ASSERT_EQ(projectTempo(), 120.0f);
    for (const Counter& c : counters)
    {
        SCOPED_TRACE(c.first);
        UValue* position = device->findValueByTag(c.tag);
        ASSERT_NE(position, nullptr);
        ASSERT_TRUE(position->isA("TTimeValue"));
        // Places the transport's value without its own notification and then calls the
        // controller's update by hand. Each move therefore reaches the controller exactly once and
        // at a known moment.
        auto place = [&](double seconds)
        {
            auto* time = static_cast<TTimeValue*>(position);
            time->setTime(TTime(TTimeDomain::secondsDomain, seconds), false);
            controller->update(position, UValue::kChanged);
        };
        place(150.5);
        EXPECT_EQ(get(c.first), c.at150[0]);
        EXPECT_EQ(get(c.second), c.at150[1]);

        // A control bound to the counter has the keyboard: what the user
        // types stays while the transport runs on.
        auto* field = new UControl(Veltraxon::Rect(0, 0, 40, 16), nullptr, own(c.first));
        // The control is tied to the first counter of the pair only, yet both have to stand still.
        // Were the second to run on, the two fields would show parts of different positions.
        UController::instance().setFocusView(field);
        place(200.25);
        EXPECT_EQ(get(c.first), c.at150[0]);
        EXPECT_EQ(get(c.second), c.at150[1]);
        UController::instance().setFocusView(nullptr);
        // The same position again, now without the focus. The counters have to catch up with it
        // even though the transport's value has not moved since.
        place(200.25);
        EXPECT_EQ(get(c.first), c.at200[0]);
        EXPECT_EQ(get(c.second), c.at200[1]);
        // Released after the focus has been cleared, so the keyboard is never assigned to a
        // control that is gone.
        field->release();
    }
}

TEST_F(ArrangeViewsTest, TheAutomationSwitchesPullEachOtherAndSetTheListsMode)
{
    struct Step
    {
        const char* name;
        int32 value;
        int32 show, edit, mode;
    };
    // The steps build on each other, each starting from the state the last one left. Editing needs
    // the display, so switching it on shows the automation too (mode 3), and hiding ends both (0).
    // Showing alone gives mode 2. Switching the editing off closes the display as well.
    const Step steps[] = {
        {"editAutomation", 1, 1, 1, 3}, {"showAutomation", 0, 0, 0, 0}, {"showAutomation", 1, 1, 0, 2},
        {"editAutomation", 1, 1, 1, 3}, {"editAutomation", 0, 0, 0, 0},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::string(step.name) + " " + std::to_string(step.value));
        edit(step.name, step.value);
        EXPECT_EQ(get("showAutomation"), step.show);
        EXPECT_EQ(get("editAutomation"), step.edit);
        EXPECT_EQ(controller->getTrackList(0)->getAutomationMode(), step.mode);
    }
}

TEST_F(ArrangeViewsTest, TheTransposeTrackIsMadeOnceAndTheGlobalTracksAreMarked)
{
    // A root without a history counts as zero steps, and the comparison further down is then left
    // out.
    const int32 steps = root()->getActionHistory() ? root()->getActionHistory()->countUndo() : 0;
    edit("showTransposeTrack", 1);
    EXPECT_EQ(countTracksOf("MTransposeTrackEvent"), 1);
    MEvent* track = trackOf("MTransposeTrackEvent");
    ASSERT_NE(track, nullptr);
    // The track is marked for list 2, the global tracks, and that mark keeps it out of the main
    // list.
    EXPECT_EQ(track->getIntOrZero(PArrangeController::kTrackListId), 2);
    EXPECT_EQ(track->getIntOrZero(PArrangeController::kTrackHiddenId), 0);
    EXPECT_EQ(get("showGlobalTracks"), 1);
    if (root()->getActionHistory())
    {
        EXPECT_EQ(root()->getActionHistory()->countUndo(), steps) << "outside the history";
    }

    edit("showTransposeTrack", 0);
    // Switching off hides the track by a mark and does not remove it. The pointer from above
    // therefore stays good, and switching on again finds the same track instead of making a second
    // one.
    EXPECT_EQ(track->getIntOrZero(PArrangeController::kTrackHiddenId), 1);
    EXPECT_EQ(get("showGlobalTracks"), 0);
    edit("showTransposeTrack", 1);
    EXPECT_EQ(countTracksOf("MTransposeTrackEvent"), 1) << "made once";
}

TEST_F(ArrangeViewsTest, ThePilotDisplayShowsOneThingAndTheEditZoneRemembersItsPage)
{
    struct Step
    {
        const char* name;
        int32 value;
        int32 mode, tuner, keyboard, logo;
    };
    // The mode is the single state behind the three switches: 1 tuner, 2 keyboard, 3 logo, 0
    // nothing. Setting one switch clears the others, switching off the one that is on gives 0, and
    // writing the mode itself moves the switches.
    const Step steps[] = {
        {"pilotDisplayTuner", 1, 1, 1, 0, 0}, {"pilotDisplayKeyboard", 1, 2, 0, 1, 0},
        {"pilotDisplayLogo", 1, 3, 0, 0, 1},  {"pilotDisplayLogo", 0, 0, 0, 0, 0},
        {"pilotDisplayMode", 2, 2, 0, 1, 0},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::string(step.name) + " " + std::to_string(step.value));
        edit(step.name, step.value);
        EXPECT_EQ(get("pilotDisplayMode"), step.mode);
        EXPECT_EQ(get("pilotDisplayTuner"), step.tuner);
        EXPECT_EQ(get("pilotDisplayKeyboard"), step.keyboard);
        EXPECT_EQ(get("pilotDisplayLogo"), step.logo);
    }

    // The page goes through the defaults pool, which closes when a program
    // start-up test of this process ends: checked in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child hides the zone on page 1, which stores that page, then moves to page 4 while the
    // zone is hidden. Showing the zone must bring back 1. A failed EXPECT in the child is not seen
    // by the parent, so it is turned into the exit code, where 0 means that nothing failed.
    EXPECT_EXIT(
        {
            own("multiZoneSelect")->setValue(1);
            edit("showEditZone", 0);
            own("multiZoneSelect")->setValue(4);
            edit("showEditZone", 1);
            EXPECT_EQ(get("multiZoneSelect"), 1);
            // The fixture's objects stay to the end of the parent's run:
            // the child ends without the leak check.
            std::fflush(nullptr);
            std::_Exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

namespace
{

// Reads the whole skin file into a string. A file that cannot be opened gives an empty text, so
// the mistake shows up in the caller, where no "ProjectEditor" can be built.
std::string arrangeViewsProgramSkin()
{
    std::ifstream file(std::string(QUIVRA_APP_TEST_DATA) + "/../../../program/skin.xml");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The program's "ProjectEditor" built for the controller: its named views,
// values and lower-zone panes are the controller's.
TEST_F(ArrangeViewsTest, TheProgramsProjectEditorBindsItsViewsValuesAndPagesToTheController)
{
    // The six page switches have to be the controller's own values and not new ones made for the
    // skin, since the radio group further down is compared with the same objects.
    for (int32 i = 0; i < 6; ++i)
    {
        const std::string name = "pageSelect" + std::to_string(i);
        EXPECT_EQ(controller->findValue(name.c_str()), own(name.c_str())) << name;
    }
    EXPECT_EQ(controller->findValue("multiZoneSelect"), own("multiZoneSelect"));
    // A wizard of the test's own, filled from the text. The shared one keeps its description, so
    // nothing has to be restored afterwards.
    UIWizard wizard;
    wizard.parseText(arrangeViewsProgramSkin().c_str());
    // The local view hides the fixture's root() for the rest of this test, so the project's root
    // cannot be asked for below this line.
    UView* root = wizard.createView("ProjectEditor", controller);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(controller->getEditorView(), nullptr);
    ASSERT_NE(controller->getInspectorView(), nullptr);
    CmArray found;
    root->findViewsOfClass("UMultiPane", found, true);
    ASSERT_EQ(found.count(), 1);
    auto* zone = static_cast<UMultiPane*>(found.at(0));
    ASSERT_EQ(zone->countPanes(), 6);
    // Pages 1 and 3 are the inspector and the editor.
    EXPECT_TRUE(
        zone->getPane(PArrangeController::kInspectorPage)->isAncestorOf(controller->getInspectorView()));
    EXPECT_TRUE(zone->getPane(PArrangeController::kEditorPage)->isAncestorOf(controller->getEditorView()));
    // The array is used for a second search and has to be emptied first, or the pane found before
    // would be counted among the groups.
    found.removeAll();
    root->findViewsOfClass("URadioGroup", found, true);
    ASSERT_EQ(found.count(), 1);
    auto* group = static_cast<URadioGroup*>(found.at(0));
    // The group's value is the selected page and its members are the switches, in the order of the
    // pages. A member at the wrong place would open another page than its button promises.
    EXPECT_EQ(group->getValue(), own("multiZoneSelect"));
    EXPECT_EQ(group->countMembers(), 6);
    for (int32 i = 0; i < 6; ++i)
        EXPECT_EQ(group->getMember(i), own(("pageSelect" + std::to_string(i)).c_str())) << i;
    // The complete page holds several event areas, so the number of edit views drops by all of its
    // lists here and not by one.
    releaseArea(root);
}

// The program's window has strips for the global tracks and for the main
// channel's automation: the Transpose switch shows the transpose track in
// the first, not among the tracks.
TEST_F(ArrangeViewsTest, TheProgramsGlobalStripShowsTheTransposeTrack)
{
    UIWizard wizard;
    wizard.parseText(arrangeViewsProgramSkin().c_str());
    UView* root = wizard.createView("ProjectEditor", controller);
    ASSERT_NE(root, nullptr);
    // Nobody has asked for list 2 in this test before. It exists because building the strip from
    // the skin asked the controller for it.
    PTrackList* global = controller->getTrackList(2);
    ASSERT_NE(global, nullptr) << "the skin's strip made list 2";
    EXPECT_NE(controller->getTrackList(1), nullptr) << "and the automation strip list 1";
    EXPECT_EQ(global->count(), 0);
    // One switch makes the track, marks it for the global list and has it shown there. No rebuild
    // is called by the test, so the list has to follow by itself.
    edit("showTransposeTrack", 1);
    ASSERT_EQ(global->count(), 1);
    PTrackListEntry* entry = global->entryAt(0);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->getTrack(), nullptr);
    EXPECT_TRUE(entry->getTrack()->isA("MTransposeTrackEvent"));
    PTrackList* main = controller->getTrackList(0);
    ASSERT_NE(main, nullptr);
    // The search in the main list has to fail. A track in both lists would show two rows for the
    // same content.
    EXPECT_EQ(main->findEntry(static_cast<MTrackEvent*>(entry->getTrack())), nullptr)
        << "not among the tracks";
    releaseArea(root);
}

// The program's play-order page asks for the play-order controller, which
// offers the project's arranger track to the transport device as its marker
// track; the offer follows the window's project and ends with the window.
TEST_F(ArrangeViewsTest, ThePlayOrderPageOffersTheArrangerTrackToTheTransport)
{
    auto* arranger = new MPlayRangeTrackEvent(root(), MPlayRangeTrackEvent::trackName());
    // The track has to be in the project before the page is built, because the page asks for the
    // controller then and gets none while there is no arranger track.
    ASSERT_TRUE(root()->getChildNode()->insertEvent(arranger));
    UIWizard wizard;
    wizard.parseText(arrangeViewsProgramSkin().c_str());
    UView* page = wizard.createView("ProjectEditor", controller);
    ASSERT_NE(page, nullptr);
    PPlayOrderController* playOrder = controller->getPlayOrderController();
    ASSERT_NE(playOrder, nullptr) << "the page asked for \"playorder\"";
    EXPECT_EQ(playOrder->getTrack(), arranger);
    // The device hands out the marker track by its interface. The cast leads back to the accessor
    // behind it and gives null for any other object, or for none.
    auto* accessor = static_cast<PMarkerTrackAccessor*>(
        CmObject::castFromUnknown(device->getMarkerTrack(), "PMarkerTrackAccessor"));
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor->getPlayRangeTrack(), arranger);

    auto* other = new PArrangement(nullptr);
    auto* otherArranger = new MPlayRangeTrackEvent(other->getRoot(), MPlayRangeTrackEvent::trackName());
    ASSERT_TRUE(other->getRoot()->getChildNode()->insertEvent(otherArranger));
    // The window moves to another project without the page being built again. The same play-order
    // controller has to turn to the new arranger track.
    controller->setProject(other);
    ASSERT_EQ(controller->getDocument(), other);
    EXPECT_EQ(playOrder->getTrack(), otherArranger);
    // Asked for anew, because the device may hold another accessor after the change and the
    // pointer from before should not be used any more.
    accessor = static_cast<PMarkerTrackAccessor*>(
        CmObject::castFromUnknown(device->getMarkerTrack(), "PMarkerTrackAccessor"));
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor->getPlayRangeTrack(), otherArranger);

    // The page goes before the controller, since its views were built for that controller and
    // releaseArea() still asks it for its count.
    releaseArea(page);
    controller->releaseRef();
    controller = nullptr;
    EXPECT_EQ(device->getMarkerTrack(), nullptr) << "the window's end takes the offer back";
    // The second project is released last, after the controller that was showing it.
    other->releaseRef();
}

// The page's "playorder" controller answers the arranger track controller's
// values, and the window hands the arranger's key commands to that
// controller: "Activate" switches play order on and off.
TEST_F(ArrangeViewsTest, ArrangerCommandsAndValuesReachTheArrangerTracksController)
{
    // Sends a key command the way the window receives it, either as a question ("CanInterpret") or
    // as an order ("Interpret"). The answer comes back in the message itself, which has to be read
    // before it goes out of scope; -1 is what arrives without an arranger track.
    auto askArranger = [this](const char8* name, bool asking)
    {
        auto* action = new GAction(PPlayRangeTrackController::kCommandCategory, name);
        FMessage message(asking ? "CanInterpret" : "Interpret");
        message.setObject("Action", action, 0);
        controller->notify(message);
        action->releaseRef();
        return static_cast<int32>(message.getInt("Answer"));
    };
    EXPECT_EQ(askArranger("Activate", true), -1) << "no arranger track yet";
    // Registered before the track is asked for its controller, as the class to create is looked up
    // among the registered ones.
    PPlayRangeTrackController::registerComponents();

    auto* arranger = new MPlayRangeTrackEvent(root(), MPlayRangeTrackEvent::trackName());
    ASSERT_TRUE(root()->getChildNode()->insertEvent(arranger));
    arranger->refreshContent(); // joined its project
    // This reference is the test's and is released at the very end, which keeps the controller and
    // its values alive throughout the checks.
    CmObject* made = arranger->getController();
    ASSERT_NE(made, nullptr);
    auto* trackController = static_cast<PPlayRangeTrackController*>(made);
    auto* page = dynamic_cast<FController*>(controller->findSubController("playorder"));
    ASSERT_NE(page, nullptr);
    UValue* activate = page->findValue("playorderactivate");
    // Page and track controller must answer with the same object. A button on the page then shows
    // the state that a key command has changed.
    EXPECT_EQ(activate, trackController->getValue("playorderactivate"));

    // Asking must not switch anything. The engine appears with the order in the next line, and a
    // second order removes it again: the command is a toggle.
    EXPECT_EQ(askArranger("Activate", true), 1);
    EXPECT_EQ(askArranger("Activate", false), 1);
    EXPECT_NE(arranger->getEngine(), nullptr);
    EXPECT_EQ(activate->getValue(), 1);
    askArranger("Activate", false);
    EXPECT_EQ(arranger->getEngine(), nullptr);
    EXPECT_EQ(activate->getValue(), 0);
    made->releaseRef();
}

} // namespace

namespace
{

// With a mixer whose first output channel can carry automation.
class ArrangeAutomationTest : public ArrangeViewsTest
{
protected:
    // Engine, mixer and output bus are in place before the base class builds the controller. The
    // order matters for anything that looks for the mixer's first output channel from then on.
    void SetUp() override
    {
        engine.emplace();
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        mixer->createOutputBus(u"Main", ASpeakerArrangement::kStereo, false);
        ArrangeViewsTest::SetUp();
    }
    // The controller and the document go first, while the mixer they refer to still exists.
    // Notices waiting for the mixer are then delivered, the shared instance is cleared, and the
    // engine state is dropped last.
    void TearDown() override
    {
        ArrangeViewsTest::TearDown();
        FDependencies::instance()->flushDeferred(mixer);
        QEBMixerDevice::setInstance(nullptr);
        mixer->releaseRef();
        engine.reset();
    }
    // Counts only the tracks that belong to the first output channel. A device track of some other
    // channel would not be counted, so the test really sees the main channel's track.
    int32 countDeviceTracks()
    {
        int32 count = 0;
        MAccessor* accessor = root()->getChildNode()->createAccessor(MAccessor::kRead);
        while (MEvent* event = accessor->next())
            if (event->isA("MDeviceTrackEvent") && static_cast<MDeviceTrackEvent*>(event)->getDevice() ==
                                                       mixer->channelOfKind(PMixerChannel::kOutput, 0))
                ++count;
        accessor->release();
        return count;
    }

    // An optional, because the engine state has to begin in SetUp before the mixer and end in
    // TearDown after it, and not with the fixture's constructor and destructor.
    std::optional<QebTestEngineState> engine;
    QEBMixerDevice* mixer = nullptr;
};

// As the active project window's controller it hears the engine's notice
// that the mixer's channels changed, and its mixer page shows a strip per
// channel of the track mixer again; a window that goes is no longer told.
TEST_F(ArrangeAutomationTest, TheMixerPageFollowsTheChannelsTheEngineTellsOf)
{
    auto* source = new PMixerDevice("Audio");
    auto* trackMixer = new PTrackMixerDevice;
    trackMixer->addSource(source);
    // The setter returns the instance it replaces. It is kept, as is the view maker below, and
    // both are put back at the end of the test.
    PTrackMixerDevice* previous = PTrackMixerDevice::setInstance(trackMixer);
    // The plain page (no track mixer window maker), which the project window
    // fills anew on the engine's notice.
    const PTrackMixerDevice::ViewFactory maker = PTrackMixerDevice::getViewFactory();
    PTrackMixerDevice::setViewFactory(nullptr);
    // Adds the channel at the source and has the track mixer rebuild its list. This changes the
    // mixer's data only; the page does not hear of it until the engine's notice comes.
    auto addChannel = [&](const char8* name, int32 position)
    {
        // The mixer takes the channel over.
        source->addChannel(new PMixerChannel(name, nullptr, nullptr, position));
        trackMixer->rebuildChannelList();
    };
    addChannel("one", 1);
    FViewNode* node = arrangeViewsNode("TrackMixer", Veltraxon::Rect(0, 0, 400, 100));
    UView* page = controller->createView("TrackMixer", node);
    delete node;
    ASSERT_NE(page, nullptr);
    // A plain parent for the page. It gets the page's reference, so releasing the holder at the
    // end takes the page with it.
    auto* holder = new UView(URect(0, 0, 400, 100));
    holder->addView(page);
    EXPECT_EQ(page->countSubViews(), 1);

    // From here on the controller is the one that is told. The one installed before comes back as
    // the result and is set again at the end.
    IProjectWindowController* before = QebProjectWindowHook::install(controller);
    addChannel("two", 2);
    EXPECT_EQ(page->countSubViews(), 1) << "nothing told yet";
    // Another object's change of code 1 is not the mixer's.
    controller->update(root(), QebProjectWindowHook::kMixerChanged);
    // The code alone must not be enough: the same number sent by the root leaves the page as it
    // was, with one strip.
    EXPECT_EQ(page->countSubViews(), 1);
    // With the mixer as the sender the page is filled anew, and the second channel, which has been
    // in the list for a while, gets its strip.
    QebProjectWindowHook::tellMixerChanged(mixer);
    EXPECT_EQ(page->countSubViews(), 2);

    controller->releaseRef();
    controller = nullptr;
    EXPECT_EQ(QebProjectWindowHook::getActive(), nullptr) << "the window's end takes it back";
    // The earlier controller is put back only after the check that the ended window took itself
    // out, since installing it first would hide that.
    QebProjectWindowHook::install(before);
    holder->release();
    PTrackMixerDevice::setViewFactory(maker);
    PTrackMixerDevice::setInstance(previous);
    trackMixer->releaseRef();
    source->releaseRef();
}

TEST_F(ArrangeAutomationTest, TheFirstMainChannelsAutomationTrackIsMadeOnceOutsideTheHistory)
{
    ASSERT_NE(mixer->channelOfKind(PMixerChannel::kOutput, 0), nullptr);
    GActionProcessor* history = root()->getActionHistory();
    const int32 steps = history ? history->countUndo() : 0;
    EXPECT_EQ(countDeviceTracks(), 0);
    // Showing the automation for the first time makes the track for the channel. It is marked for
    // the automation strip's list, so it does not appear among the ordinary tracks.
    edit("showAutomation", 1);
    ASSERT_EQ(countDeviceTracks(), 1);
    MEvent* track = trackOf("MDeviceTrackEvent");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->getIntOrZero(PArrangeController::kTrackListId),
              PArrangeController::kAutomationTrackList);
    if (history)
    {
        EXPECT_EQ(history->countUndo(), steps) << "outside the history";
    }
    edit("showAutomation", 0);
    // Switching the editing on also shows the automation, which is a second way to the same track.
    // It has to find the one that is there and not make another.
    edit("editAutomation", 1);
    EXPECT_EQ(countDeviceTracks(), 1) << "made once";
}

// Stands in for the maker of automation views. A plain track view is enough, because the test
// looks at the viewer flags the strip sets and not at anything drawn.
PTrackView* arrangeAutomationLaneView(MTrackEvent* lane, MContext* context)
{
    return new PTrackView(lane, context);
}

// What the automation strip's event area shows of the main channel: hiding
// the automation closes the channel's overlay and its row goes; showing it
// again brings the row back with the overlay open, the automation in front
// only while it is edited.
TEST_F(ArrangeAutomationTest, HidingTheAutomationClosesTheChannelsOverlayAndShowingItOpensItAgain)
{
    // The device track's row and view, as the start-up registers them.
    PDeviceTrackController::registerComponents();
    // The setter gives back the maker used so far. It is set again in the last line of the test,
    // as the factory is shared by the process.
    const auto previous = DeviceTrackEditUnitFactory::setAutomationViewMaker(&arrangeAutomationLaneView);
    // An area for list 1, the automation strip's, without a scroll bar. The list exists from the
    // moment this view is made.
    FViewNode* node = arrangeViewsNode("TrackEditArea", Veltraxon::Rect(0, 0, 300, 60),
                                       {{"tracklistID", "1"}, {"vScrollbar", "0"}});
    UView* area = controller->createView("TrackEditArea", node);
    ASSERT_NE(area, nullptr);
    CmArray lists;
    area->findViewsOfClass("PTrackViewList", lists, true);
    ASSERT_EQ(lists.count(), 1);
    auto* rows = static_cast<PTrackViewList*>(lists.at(0));

    // The channel's track is made on the first showing; it gets one lane.
    edit("showAutomation", 1);
    auto* channelTrack = static_cast<MDeviceTrackEvent*>(trackOf("MDeviceTrackEvent"));
    ASSERT_NE(channelTrack, nullptr);
    ASSERT_NE(channelTrack->getAutomationNode(), nullptr);
    // The channel's track comes without a lane, so the test puts one into its automation node.
    // That lane is the track the row is expected to show.
    auto* lane = new MAutomationTrackEvent;
    MAccessor* accessor = channelTrack->getAutomationNode()->createAccessor(MAccessor::kWrite);
    ASSERT_TRUE(accessor->insert(lane));
    accessor->release();

    struct Step
    {
        const char* name;
        int32 value;
        bool rowShown;
        bool automationInFront;
    };
    // Each step starts from the state before it. The third puts the automation in front, the
    // fourth hides it, and the fifth shows and edits in one go, so the row has to return with the
    // automation in front at once. Switching the editing off in the last step hides the row as
    // well.
    const Step steps[] = {
        {"showAutomation", 0, false, false}, {"showAutomation", 1, true, false},
        {"editAutomation", 1, true, true},   {"showAutomation", 0, false, false},
        {"editAutomation", 1, true, true},   {"editAutomation", 0, false, false},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::string(step.name) + " " + std::to_string(step.value));
        edit(step.name, step.value);
        FDependencies::instance()->flushDeferred();
        // Row views and list entries are counted separately. A row left behind by the closed
        // overlay would appear in the first count and not in the second.
        ASSERT_EQ(rows->getEntryCount(), step.rowShown ? 1 : 0);
        ASSERT_EQ(controller->getTrackList(PArrangeController::kAutomationTrackList)->count(),
                  step.rowShown ? 1 : 0);
        if (!step.rowShown) continue;
        PTrackView* view = rows->getTrackViewAt(0);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getTrack(), lane) << "the channel's lane";
        EXPECT_TRUE(view->hasViewerFlag(DeviceTrackEditUnitFactory::kAutomationViewOverlay))
            << "the overlay open";
        // The overlay stays open in both states, and the other two flags change places: while
        // editing the lane counts as selected, otherwise as background. They must never be set, or
        // missing, together.
        EXPECT_EQ(view->hasViewerFlag(DeviceTrackEditUnitFactory::kAutomationViewSelectionShown),
                  step.automationInFront);
        EXPECT_EQ((view->getViewerFlags() & DeviceTrackEditUnitFactory::kAutomationViewBackground) != 0,
                  !step.automationInFront);
    }
    releaseArea(area);
    delete node;
    DeviceTrackEditUnitFactory::setAutomationViewMaker(previous);
}

} // namespace
