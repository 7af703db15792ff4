// The project window controller: its values, its window, the GUI state it
// keeps in the project and the window state it keeps in the defaults, the
// save question on closing, the removal of a never-saved project's
// recordings, what it tells when it goes, idle, switching projects and the
// start-up records.

#include "app/projectwindow/parrangecontroller.h"

#include "tessel/tests/app/project/arrangementtesting.h"
#include "tessel/tests/transportdevices/transportdevicetesting.h"

#include "app/arrange/leadingzerosecondsvalue.h"
#include "app/playorder/pplayordercontroller.h"
#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "audio/channels/qebchannelpages.h"
#include "audio/events/paudioclip.h"
#include "audio/pool/ppool.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/vstring.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/range/prangeselecttool.h"
#include "gui/application/gapplication.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tools/gtool.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uwindow.h"
#include "midi/utaptempovalue.h"
#include "model/contexts/mcontext.h"
#include "model/events/prootkeyholder.h"
#include "model/events/prootkeyvalue.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistcollection.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "platform/files/standardfolders.h"
#include "testsupport/testsupport.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace ArrangementTesting;

namespace
{

// The application as the controller sees it: saving answers as the test
// says and is counted, and the window's going is recorded.
class ProjectWindowTestApplication : public GApplication
{
public:
    ProjectWindowTestApplication() : GApplication(kNoPlatform, u"Docs") {}
    // Counts every call, including one told to fail. Success clears the modified flag as a real
    // save would, but nothing is written, which lets the tests prove from the file's content that
    // the controller does not write it either.
    bool saveDocument(GDocument* document, const FNPath*) override
    {
        ++saves;
        if (saveSucceeds) document->resetModified();
        return saveSucceeds;
    }
    // Takes the closing notice itself and passes any other message on to the base class. The
    // project is stored as a bare pointer without a reference, good for comparing with a document
    // the test still holds.
    bool notify(FMessage& message) override
    {
        if (message.isMessage("OnCloseProjectWindow"))
        {
            closedProjects.push_back(message.getObject("Project"));
            return true;
        }
        return GApplication::notify(message);
    }
    bool saveSucceeds = true;
    int32 saves = 0;
    std::vector<CmObject*> closedProjects;
};

// The audio device with the record folder the test gives it; counts the
// engine bracket and the record files let go.
class RecordingTestDevice : public TestAudioDevice
{
public:
    FNPath* getRecordFolder() const override { return folder; }
    void closeRecordFiles() override { ++closed; }
    // Looks at the disk at the very moment of the call. If the recordings are still there, the
    // suspension came before their removal, an order the two counters alone could not show.
    // Without a folder the answer is false.
    void suspendProcessing() override
    {
        ++suspended;
        folderExistedWhileSuspended = folder && fs::exists(native(*folder));
    }
    void resumeProcessing() override { ++resumed; }
    static std::string native(const FNPath& path)
    {
        std::string out;
        path.toNative(out);
        return out;
    }
    // Not owned by the device. The test that sets it holds the reference and puts null here before
    // letting the path go.
    FNPath* folder = nullptr;
    int32 closed = 0;
    int32 suspended = 0;
    int32 resumed = 0;
    bool folderExistedWhileSuspended = false;
};

// Lets a test hand the controller a play-order controller.
class ArrangeControllerProbe : public PArrangeController
{
public:
    using PArrangeController::PArrangeController;
    // Stores the pointer in the inherited member without taking a reference. The GUI state test
    // that uses it does not release the play-order controller itself.
    void givePlayOrderController(PPlayOrderController* controller) { playOrderController = controller; }
};

// The defaults pool closes when a program start-up test in this process
// ends: every body runs in a fresh process of its own.
void inFreshArrangeControllerProcess(const std::function<void()>& body)
{
    // With this environment variable set, the body runs in the current process and no child is
    // started, so it then sees whatever earlier tests have left behind.
    if (std::getenv("ARRANGE_INLINE"))
    {
        body();
        return;
    }
    // In this style the child starts the test program anew and runs only up to this statement, so
    // its SetUp has run there as well but no earlier test has.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failures inside the child do not count in the parent by themselves, so they are turned into
    // exit code 1, which is not the expected 0. What the body changes in memory stays in the
    // child, and nothing after this call can read it.
    EXPECT_EXIT(
        {
            body();
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

std::string arrangeUtf8(const Veltraxon::String& text)
{
    // The conversion changes the string it is called on, so a copy is converted and the caller's
    // text stays as it was. A null result becomes an empty string, since a std::string must not be
    // built from null.
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

class ArrangeControllerTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    // The replaced presenter answers the alerts from a list, so no test waits for a user. HOME and
    // the contents folder are pointed into the temporary folder before any project is made,
    // because the project locations and the demo folder follow from them. The application comes
    // last, when everything it may look at is in place.
    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        shownAlerts().clear();
        alertAnswers().clear();
        previousPresenter = UAlert::setPresenter(&answerAlert);
        UPlatformDisplay::set(&display);
        environment.redirect(temp.get().string(), {"HOME"});
        fs::create_directories(temp.at("HOME/Documents/Quivra Projects"));
        folders.set(Platform::kContentsFolder, temp.at("install/Contents"));
        fs::create_directories(temp.at("install/Contents/Projects"));
        FDefaultPool::instance()->removeDefaults(PArrangeController::kDefaultsGroup, PArrangeController::kDefaultsIndex);
        application = new ProjectWindowTestApplication;
    }
    // A recording device is taken out of the studio first, while the fixture it belongs to is
    // still up. The defaults are emptied after the application has gone, so that nothing stored by
    // a test is left for the next one.
    void TearDown() override
    {
        if (audio)
        {
            studio->removeDevice(static_cast<PDevice*>(audio));
            audio = nullptr;
        }
        application->releaseRef();
        FDefaultPool::instance()->removeDefaults(PArrangeController::kDefaultsGroup, PArrangeController::kDefaultsIndex);
        UPlatformDisplay::set(nullptr);
        UAlert::setPresenter(previousPresenter);
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }

    // A new project in its own working folder below the projects folder.
    PArrangement* newProject(const char* name = "Untitled")
    {
        return projectIn(temp.at(std::string("HOME/Documents/Quivra Projects/") + name));
    }
    // The working folder is held by the project, so it lives on the heap.
    static PArrangement* projectIn(const std::string& native)
    {
        auto* folder = new FNPath(folderPath(native));
        auto* document = new PArrangement(folder);
        // The project took the folder in its constructor and holds its own reference, so the one
        // from new is dropped here.
        folder->releaseRef();
        return document;
    }
    ArrangeControllerProbe* newController(PArrangement* document)
    {
        // The context is released as soon as the controller holds it, so a caller has only the
        // controller to release. The document stays the caller's and is released after the
        // controller.
        auto* context = new MEditContext(document->getRoot());
        auto* controller = new ArrangeControllerProbe(context);
        context->releaseRef();
        return controller;
    }
    // Makes the project a saved one: a real file with the text "project" is written, and the
    // document gets its path. Tests later read that text back to show that closing did not touch
    // the file.
    static void givePath(PArrangement* document, const std::string& native)
    {
        QuivraTesting::writeFile(native, "project");
        auto* path = new FNPath(FNPath::fromNative(native, FPath::kFile));
        document->setPath(path);
        path->releaseRef();
    }
    RecordingTestDevice* addRecordingDevice()
    {
        auto* device = new RecordingTestDevice;
        EXPECT_TRUE(studio->addDevice(device, 0));
        // Remembered so that TearDown removes the device from the studio, even when a test ends
        // early at a failed assertion.
        audio = device;
        return device;
    }
    // A missing value gives -12345, which no test expects, so a wrong name shows up as a failed
    // comparison and not as a null access.
    static int32 valueOf(PArrangeController& controller, const char* name)
    {
        UValue* value = controller.getOwnValue(name);
        return value ? value->getValue() : -12345;
    }
    static std::vector<std::string> alertTexts()
    {
        std::vector<std::string> texts;
        for (const ShownAlert& alert : shownAlerts())
            texts.push_back(utf8(alert.text.c_str()));
        return texts;
    }

    Platform::HeadlessDisplay display;
    // Declared before the environment and the standard folders, which point into it. Members are
    // destroyed in reverse order, so both are gone before this folder is.
    QuivraTesting::TempFolder temp{"arrangecontroller"};
    QuivraTesting::ScopedEnvironment environment;
    QuivraTesting::ScopedStandardFolders folders;
    ProjectWindowTestApplication* application = nullptr;
    TestAudioDevice* audio = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
};

} // namespace

// Every named value of the window: its tag, range, starting value and the
// kind the skin's controls take it for.
TEST_F(ArrangeControllerTest, TheNamedValuesCarryTheirTagsRangesAndStartingValues)
{
    inFreshArrangeControllerProcess([&] {
        PArrangement* document = newProject();
        PArrangeController* controller = newController(document);
        struct Row
        {
            const char* name;
            // 0 stands for a value without a tag. Such a value has no controller either, while the
            // tagged ones must name this controller; the check at the end of the loop tells the
            // two apart by this number.
            int32 tag;
            int32 minimum;
            int32 maximum;
            int32 initial;
            // Whether flag 0x8000 is expected. In this table only the two counts without a
            // practical upper end, barCount and minuteCount, carry it.
            bool unitSteps;
        };
        const Row rows[] = {
            {"multiZoneSelect", 8000, 0, 5, 0, false},
            {"pageSelect0", 0, 0, 1, 0, false},
            {"pageSelect5", 0, 0, 1, 0, false},
            {"navigateUp", 0, 0, 1, 0, false},
            {"navigateDown", 0, 0, 1, 0, false},
            {"play", 8001, 0, 1, 0, false},
            {"barCount", 8002, 1, 2147483647, 1, true},
            {"beatCount", 8003, 0, 32, 0, false},
            {"minuteCount", 8004, 0, 2147483647, 0, true},
            {"secondCount", 8005, 0, 59, 0, false},
            {"newFile", 8006, 0, 1, 0, false},
            {"openFile", 8007, 0, 1, 0, false},
            {"saveFile", 8008, 0, 1, 0, false},
            {"addTrack", 8009, 0, 1, 0, false},
            {"showAutomation", 8010, 0, 1, 0, false},
            {"editAutomation", 8012, 0, 1, 0, false},
            {"showTransposeTrack", 8013, 0, 1, 0, false},
            {"showPlayorderTrack", 8014, 0, 1, 0, false},
            {"showGlobalTracks", 8016, 0, 1, 0, false},
            {"showEditZone", 8017, 0, 1, 1, false},
            {"showImages", 8018, 0, 1, 0, false},
            {"pilotDisplayMode", 8019, 0, 3, 3, false},
            {"pilotDisplayTuner", 8020, 0, 1, 0, false},
            {"pilotDisplayKeyboard", 8021, 0, 1, 0, false},
            {"pilotDisplayLogo", 8022, 0, 1, 0, false},
            {"tapTempoActivate", 8024, 0, 1, 0, false},
        };
        for (const Row& row : rows)
        {
            UValue* value = controller->getOwnValue(row.name);
            // Every later check of the row uses the value, so a missing one ends the body here and
            // names the row.
            ASSERT_NE(value, nullptr) << row.name;
            EXPECT_EQ(value->getTag(), row.tag) << row.name;
            EXPECT_EQ(value->getMin(), row.minimum) << row.name;
            EXPECT_EQ(value->getMax(), row.maximum) << row.name;
            EXPECT_EQ(value->getValue(), row.initial) << row.name;
            EXPECT_EQ((value->getFlags() & 0x8000) != 0, row.unitSteps) << row.name;
            // Tagged values report their edits to the controller.
            EXPECT_EQ(value->getController(), row.tag ? static_cast<CmObject*>(controller) : nullptr) << row.name;
        }

        // The seconds always show two digits.
        auto* seconds = dynamic_cast<LeadingZeroSecondsValue*>(controller->getOwnValue("secondCount"));
        ASSERT_NE(seconds, nullptr);
        seconds->setValue(7);
        Veltraxon::String shown;
        seconds->toString(shown);
        EXPECT_EQ(arrangeUtf8(shown), "07");

        // The root key and the tapped tempo are values of their own kinds.
        UValue* rootKey = controller->getOwnValue("rootkey");
        ASSERT_NE(dynamic_cast<PRootKeyValue*>(rootKey), nullptr);
        EXPECT_EQ(rootKey->getTag(), 8015);
        auto* tap = dynamic_cast<UTapTempoValue*>(controller->getOwnValue("tapTempo"));
        ASSERT_NE(tap, nullptr);
        EXPECT_EQ(tap->getTag(), 8023);
        // Compared as a whole, so exactly these two sources must be set, neither fewer nor others
        // besides.
        EXPECT_EQ(tap->getProvider().getSources(), TapTempoProvider::kMidi | TapTempoProvider::kKeys);
        EXPECT_EQ(tap->getProvider().getMode(), TapTempoProvider::kSteadyMode);
        EXPECT_FALSE(tap->getProvider().getPassKeys());
        EXPECT_FALSE(tap->isEnabled());
        EXPECT_EQ(tap->getPrecision(), 1);
        EXPECT_EQ(tap->getFloat(), 0.0f);
        // The input activity stands for a meter only where there is one.
        EXPECT_NE(dynamic_cast<UAliasValue*>(controller->getOwnValue("audioInActivity")), nullptr);
        // The zoom choice is made on its first lookup, not here.
        EXPECT_EQ(controller->getOwnValue("zoomCommands"), nullptr);

        // The controller goes before the document, since its destruction still works on the
        // project's root.
        controller->releaseRef();
        document->releaseRef();
    });
}

// "showEditZone" and "showImages" start from the defaults when they hold
// them, else on and off.
TEST_F(ArrangeControllerTest, TheLowerZoneAndTheTrackPicturesStartFromTheDefaults)
{
    inFreshArrangeControllerProcess([&] {
        struct Case
        {
            const char* what;
            // -1 leaves the key out altogether, which is not the same as storing 0: without the
            // key the zone starts at 1, with a stored 0 it starts at 0.
            int32 showEditView; // -1: not stored
            int32 showImages;
            int32 editZone;
            int32 images;
        };
        const Case cases[] = {
            {"nothing stored", -1, -1, 1, 0},
            {"both stored against the starting values", 0, 1, 0, 1},
            {"both stored as the starting values", 1, 0, 1, 0},
        };
        PArrangement* document = newProject();
        for (const Case& each : cases)
        {
            // Emptied for each case, or the second case's 0 and 1 would still be there when a
            // later case leaves a key out. The controller is made only after the keys are set,
            // because it takes its starting values from them.
            FDefaultPool::instance()->removeDefaults(PArrangeController::kDefaultsGroup, 0);
            FDefaults* defaults = FDefaultPool::instance()->getDefaults(PArrangeController::kDefaultsGroup, 0, true);
            if (each.showEditView >= 0) defaults->setInt("ShowEditView", each.showEditView);
            if (each.showImages >= 0) defaults->setInt("ShowImages", each.showImages);
            PArrangeController* controller = newController(document);
            EXPECT_EQ(valueOf(*controller, "showEditZone"), each.editZone) << each.what;
            EXPECT_EQ(valueOf(*controller, "showImages"), each.images) << each.what;
            controller->releaseRef();
        }
        document->releaseRef();
    });
}

// Construction hangs the window's collection on the root with the main
// list; destruction takes it off again, leaves the idle clients, tells the
// application once and lets the document go.
TEST_F(ArrangeControllerTest, TheControllerHoldsTheTrackListsWhileItLivesAndTellsTheApplicationWhenItGoes)
{
    PArrangement* document = newProject();
    // Taken from the document, which the test holds to the end, so the root can still be asked
    // after the controller is gone.
    MRoot* root = document->getRoot();
    PArrangeController* controller = newController(document);
    PTrackListCollection* lists = root->getTrackListCollection();
    ASSERT_NE(lists, nullptr);
    EXPECT_EQ(lists, controller->getTrackListCollection());
    ASSERT_NE(controller->getTrackList(0), nullptr);
    EXPECT_EQ(controller->getTrackList(0)->getRoot(), root);
    // List 0 is the only one after construction; asking for the next number gives null and makes
    // nothing.
    EXPECT_EQ(controller->getTrackList(1), nullptr);
    EXPECT_EQ(lists->getLayoutCount(), 1);
    EXPECT_TRUE(UController::instance().isIdleClient(controller));
    EXPECT_EQ(controller->getDocument(), document);
    EXPECT_TRUE(controller->getAdoptsTempo()) << "an empty project adopts the first tempo";
    // The select tool, the range tool the event area's range edits need, and
    // the draw tool that makes parts on the rows.
    EXPECT_EQ(controller->countTools(), 3);
    EXPECT_NE(dynamic_cast<GSelectTool*>(controller->getToolAt(0)), nullptr);
    EXPECT_NE(dynamic_cast<PRangeSelectTool*>(controller->getToolAt(1)), nullptr);
    ASSERT_NE(controller->getToolAt(2), nullptr);
    EXPECT_TRUE(controller->getToolAt(2)->isTypeOf("GDrawTool"));

    // Counted while the controller is alive, so its own reference is included. After the release
    // the count must be lower by exactly one; a larger difference would mean the document was let
    // go twice.
    const uint32 before = document->getRefCount();
    controller->releaseRef();
    EXPECT_EQ(root->getTrackListCollection(), nullptr);
    EXPECT_EQ(document->getRefCount(), before - 1);
    // The size is checked before the entry is read, and it also rules out a second notice for the
    // same window.
    ASSERT_EQ(application->closedProjects.size(), 1u);
    EXPECT_EQ(application->closedProjects[0], document);
    document->releaseRef();
}

// A project that holds events does not adopt a tempo.
TEST_F(ArrangeControllerTest, AProjectWithEventsAdoptsNoTempo)
{
    PArrangement* document = newProject();
    // The event has to be in the project before the controller is made, because the answer is
    // asked for right after construction. The test above shows the opposite answer for an empty
    // project.
    addArrangementTrack(document->getRoot(), {new ArrangementEvent(1.0, 2.0)});
    PArrangeController* controller = newController(document);
    EXPECT_FALSE(controller->getAdoptsTempo());
    controller->releaseRef();
    document->releaseRef();
}

// The window: only for a project document, titled by the project file or
// the root, maximized unless the defaults say otherwise, and known by its
// controller.
TEST_F(ArrangeControllerTest, AProjectDocumentGetsItsWindowAndAnythingElseNone)
{
    inFreshArrangeControllerProcess([&] {
        // An object that is no project, a null pointer and a project document without a root are
        // refused one after the other, each with null and not with an empty window.
        auto* other = new FAttributes;
        EXPECT_EQ(PArrangeController::createProjectWindow(other, nullptr), nullptr);
        other->releaseRef();
        EXPECT_EQ(PArrangeController::createProjectWindow(nullptr, nullptr), nullptr);
        auto* empty = new PArrangement;
        EXPECT_EQ(PArrangeController::createProjectWindow(empty, nullptr), nullptr) << "a document without root";
        empty->releaseRef();

        struct Case
        {
            const char* what;
            int32 maximized; // -1: not stored
            const char* file;
            const char16* title; // null: the root's name
            bool zoomed;
            int32 page; // -1: not stored, which opens the configuration page
        };
        const Case cases[] = {
            {"untitled, nothing stored", -1, nullptr, nullptr, true, -1},
            {"a file, stored as not maximized", 0, "Song/My Song.veltraxon-project", u"My Song", false, 3},
            {"stored as maximized", 1, nullptr, nullptr, true, 0},
        };
        for (const Case& each : cases)
        {
            // The window of the case before stored its page as it closed. Without this removal the
            // 1 it left would replace the missing page that the first kind of case needs.
            FDefaultPool::instance()->removeDefaults(PArrangeController::kDefaultsGroup, 0);
            if (each.maximized >= 0)
                FDefaultPool::instance()->getDefaults(PArrangeController::kDefaultsGroup, 0, true)->setInt(
                    "Maximized", each.maximized);
            if (each.page >= 0)
                FDefaultPool::instance()->getDefaults(PArrangeController::kDefaultsGroup, 0, true)->setInt(
                    "MultiZoneSelect", each.page);
            PArrangement* document = newProject();
            if (each.file) givePath(document, temp.at(std::string("HOME/Documents/Quivra Projects/") + each.file));
            CmObject* made = PArrangeController::createProjectWindow(document, nullptr);
            auto* window = dynamic_cast<UWindow*>(made);
            ASSERT_NE(window, nullptr) << each.what;
            // createProjectWindow returns only the window, so the controller is looked up through
            // it. The test takes no reference of its own and must not use the controller once the
            // window is gone.
            PArrangeController* controller = PArrangeController::fromWindow(window);
            ASSERT_NE(controller, nullptr) << each.what;
            EXPECT_EQ(controller->getDocument(), document) << each.what;
            EXPECT_EQ(controller->getWindow(), window) << each.what;
            EXPECT_EQ(window->getModel(), document) << each.what;
            EXPECT_TRUE(window->hasTitle(each.title ? each.title : document->getRoot()->getName())) << each.what;
            // Only an untitled project shows the root's name, so only there does a new name have
            // to appear after refreshTitle.
            if (!each.title)
            {
                document->getRoot()->setName(u"Renamed");
                controller->refreshTitle();
                EXPECT_TRUE(window->hasTitle(u"Renamed")) << each.what;
            }
            EXPECT_EQ(window->isZoomed(), each.zoomed) << each.what;
            // A stored page is taken as it is, 3 or 0 in these cases. With nothing stored the page
            // is 5, although the value itself is made with 0.
            EXPECT_EQ(valueOf(*controller, "multiZoneSelect"), each.page >= 0 ? each.page : 5) << each.what;
            // A window that was shown stores its state as it closes.
            window->show();
            // None of the cases opens on page 1, so a 1 found in the defaults later can only have
            // been stored while the window closed.
            controller->getOwnValue("multiZoneSelect")->setValue(1);
            int32 height = 0;
            int32 width = 0;
            // The height is the first argument and the width the second, so the limits are 200
            // wide and 100 high.
            EXPECT_TRUE(controller->getSizeLimits(height, width));
            EXPECT_EQ(width, 200);
            EXPECT_EQ(height, 100);
            Veltraxon::String tag;
            EXPECT_TRUE(controller->getWindowTag(tag));
            EXPECT_EQ(arrangeUtf8(tag), "projectwindow");
            auto* editor = dynamic_cast<MTimeEditController*>(controller->getTimeEditController());
            ASSERT_NE(editor, nullptr);
            EXPECT_TRUE(editor->isMainEditor());
            EXPECT_EQ(editor->getParentController(), static_cast<IController*>(controller));
            EXPECT_EQ(editor->getUndoHistory(), document->getRoot()->getActionHistory());
            EXPECT_EQ(editor->getTempoTrack(), document->getRoot()->getTempoTrackEvent());
            EXPECT_EQ(editor->getSetUpCount(), 1);
            EXPECT_NE(editor->getSnapper(), nullptr);
            EXPECT_EQ(PArrangeController::fromWindow(nullptr), nullptr);

            // The record grows over all the cases, so the check below compares with the count
            // before closing, not with a fixed number.
            const std::size_t closedBefore = application->closedProjects.size();
            // The window holds the editor, the editor the controller.
            window->dispose();
            // With this reference gone, the editor and then the controller go too, and the
            // controller's end is what reports the closed project. The document is still held by
            // the test, so it can be compared afterwards.
            window->releaseRef();
            ASSERT_EQ(application->closedProjects.size(), closedBefore + 1) << each.what;
            // Starts at a number that is no page, so a key that was never written fails the
            // comparison with 1.
            int32 storedPage = -1;
            FDefaultPool::instance()->getDefaults(PArrangeController::kDefaultsGroup, 0, true)->getInt(
                "MultiZoneSelect", storedPage);
            EXPECT_EQ(storedPage, 1) << each.what << ": the page shown when the window closed";
            EXPECT_EQ(application->closedProjects.back(), document) << each.what;
            document->releaseRef();
        }
    });
}

// The GUI state: the two visibilities always, the play order's settings
// only with a play-order controller; a 'GuiS' list of the root is applied
// once and then gone.
TEST_F(ArrangeControllerTest, TheGuiStateKeepsTheGlobalTracksAndIsTakenFromTheRootOnce)
{
    PArrangement* document = newProject();
    ArrangeControllerProbe* controller = newController(document);
    controller->getOwnValue("showTransposeTrack")->setValue(1);

    auto* stored = new FAttributes;
    EXPECT_TRUE(controller->storeAttributes(*stored));
    // Starts at -1, which neither visibility can have, so a lookup that leaves it alone cannot
    // pass for a stored 0 or 1.
    int32 shown = -1;
    EXPECT_TRUE(stored->getInt("Transpose Track Visible", shown));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(stored->getInt("Playorder Track Visible", shown));
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(stored->hasAttribute("PlayOrderSettings")) << "no play-order controller, no settings";
    stored->releaseRef();

    auto* playOrder = new PPlayOrderController(nullptr);
    controller->givePlayOrderController(playOrder);
    // Restoring without settings leaves the play order as it was.
    auto* partial = new FAttributes;
    // Only one of the two visibilities is in the list. It must change its value from 0 to 1, while
    // the transpose track keeps the 1 set at the start.
    partial->setInt("Playorder Track Visible", 1);
    EXPECT_TRUE(controller->restoreAttributes(*partial));
    partial->releaseRef();
    EXPECT_EQ(playOrder->findValue("activate")->getValue(), 0);
    EXPECT_EQ(valueOf(*controller, "showPlayorderTrack"), 1);
    EXPECT_EQ(valueOf(*controller, "showTransposeTrack"), 1) << "an absent visibility stays";

    // The loader's list on the root: applied at the first take, then gone.
    auto* handed = new FAttributes;
    // The opposite of the present value 1, so the change to 0 proves that the list was really
    // applied and not merely removed.
    handed->setInt("Transpose Track Visible", 0);
    auto* settings = new FAttributes;
    settings->addFloat("PlayOrderActivate", 1.0);
    handed->setObject("PlayOrderSettings", settings, 1);
    MRoot* root = document->getRoot();
    // The list is handed to the root and not released here. Once it has been taken, the root must
    // have nothing left under this id.
    root->setObject(PArrangeController::kGuiStateId, handed, 1);
    controller->takeGuiStateFromRoot();
    EXPECT_EQ(root->getObject(PArrangeController::kGuiStateId), nullptr);
    EXPECT_EQ(valueOf(*controller, "showTransposeTrack"), 0);
    EXPECT_EQ(playOrder->findValue("activate")->getValue(), 1) << "the play order took its settings";
    auto* written = new FAttributes;
    controller->storeAttributes(*written);
    // The settings belong to the list just written, so everything read from them is read before
    // that list is released.
    auto* back = dynamic_cast<FAttributes*>(written->getXmlObject("PlayOrderSettings"));
    ASSERT_NE(back, nullptr) << "the play order writes its settings";
    double activate = 0.0;
    EXPECT_TRUE(back->nextFloat("PlayOrderActivate", activate));
    EXPECT_EQ(activate, 1.0);
    // There is one pad entry for every pad, even though the settings taken in above named none.
    EXPECT_EQ(back->getListCount("PadAssignment"), PPlayOrderController::kPadCount);
    written->releaseRef();

    // Set back to 1 against the 0 the list had carried, so a second application of the same list
    // would be seen.
    controller->getOwnValue("showTransposeTrack")->setValue(1);
    controller->takeGuiStateFromRoot();
    EXPECT_EQ(valueOf(*controller, "showTransposeTrack"), 1) << "a second take finds nothing";
    EXPECT_EQ(playOrder->findValue("activate")->getValue(), 1);

    // "Initialization Complete" takes it too.
    auto* again = new FAttributes;
    again->setInt("Transpose Track Visible", 0);
    root->setObject(PArrangeController::kGuiStateId, again, 1);
    // The same take through the other way in. The counter shows that this one call counted as one
    // initialization, and that the direct takes before it did not count.
    controller->initializationComplete();
    EXPECT_EQ(valueOf(*controller, "showTransposeTrack"), 0);
    EXPECT_EQ(root->getObject(PArrangeController::kGuiStateId), nullptr);
    EXPECT_EQ(controller->countInitializations(), 1);

    controller->releaseRef();
    document->releaseRef();
}

// The window state lives in the defaults; a page never stored restores as
// the configuration page.
TEST_F(ArrangeControllerTest, TheWindowStateGoesToTheDefaultsAndAMissingPageIsTheConfiguration)
{
    inFreshArrangeControllerProcess([&] {
        PArrangement* document = newProject();
        PArrangeController* controller = newController(document);
        // Nothing is stored yet and the value starts at 0, so the 5 that follows comes from the
        // restore and not from construction.
        controller->restoreWindowState();
        EXPECT_EQ(valueOf(*controller, "multiZoneSelect"), 5);

        // The three values are given numbers other than those they hold at this point, 5, 1 and 0,
        // so the stored ones cannot be mistaken for starting values.
        controller->getOwnValue("multiZoneSelect")->setValue(2);
        controller->getOwnValue("showEditZone")->setValue(0);
        controller->getOwnValue("showImages")->setValue(1);
        controller->storeWindowState();
        // Asked with false, unlike the calls that prepare defaults, so the group has to exist
        // already.
        FDefaults* defaults = FDefaultPool::instance()->getDefaults(PArrangeController::kDefaultsGroup, 0, false);
        ASSERT_NE(defaults, nullptr);
        int32 stored = -1;
        EXPECT_TRUE(defaults->getInt("MultiZoneSelect", stored));
        EXPECT_EQ(stored, 2);
        // The key is named differently from the value: showEditZone is stored as ShowEditView.
        // Construction reads the same key, so a change on one side alone would lose the setting.
        EXPECT_TRUE(defaults->getInt("ShowEditView", stored));
        EXPECT_EQ(stored, 0);
        EXPECT_TRUE(defaults->getInt("ShowImages", stored));
        EXPECT_EQ(stored, 1);
        EXPECT_FALSE(defaults->getInt("Maximized", stored)) << "no window, nothing about it";

        // Moves the page away from the stored 2, so that only a real read of the defaults can
        // bring it back.
        controller->getOwnValue("multiZoneSelect")->setValue(0);
        controller->restoreWindowState();
        EXPECT_EQ(valueOf(*controller, "multiZoneSelect"), 2);
        controller->releaseRef();
        document->releaseRef();
    });
}

// The save question and each of its answers.
TEST_F(ArrangeControllerTest, ClosingAModifiedProjectAsksAndEachAnswerDoesWhatItSays)
{
    struct Case
    {
        const char* what;
        bool titled;
        // The number of the button: 1 is Save, 2 is Don't Save, 3 is Cancel. 0 and 3 must have the
        // same effect: the window stays and nothing is saved.
        int32 answer; // 0: the alert is closed
        bool saveSucceeds;
        bool closes;
        int32 saves;
        // "Don't Save" closes with no save, yet the flag is cleared, so the same changes are not
        // asked about again. After a failed save the flag stays set, the window stays open, and
        // the attempt is still counted as 1.
        bool modifiedAfter;
    };
    const Case cases[] = {
        {"Save", true, 1, true, true, 1, false},
        {"Save that fails", true, 1, false, false, 1, true},
        {"Don't Save", true, 2, true, true, 0, false},
        {"Cancel", true, 3, true, false, 0, true},
        {"the alert closed", true, 0, true, false, 0, true},
        {"untitled, Cancel", false, 3, true, false, 0, true},
    };
    for (const Case& each : cases)
    {
        // The alert lists are shared by all tests and the application lives through the whole
        // loop, so the answers and counters are set anew before each case.
        shownAlerts().clear();
        alertAnswers().assign({each.answer});
        application->saves = 0;
        application->saveSucceeds = each.saveSucceeds;
        PArrangement* document = newProject(each.titled ? "Song" : "Untitled");
        if (each.titled) givePath(document, temp.at("HOME/Documents/Quivra Projects/Song/Song.veltraxon-project"));
        document->setModified(true);
        PArrangeController* controller = newController(document);

        EXPECT_EQ(controller->canClose(), each.closes) << each.what;
        EXPECT_EQ(application->saves, each.saves) << each.what;
        EXPECT_EQ(document->isModified(), each.modifiedAfter) << each.what;
        // Exactly one question in every case, also after a failed save, which must not lead to a
        // second one. The check guards front() as well.
        ASSERT_EQ(shownAlerts().size(), 1u) << each.what;
        const ShownAlert& asked = shownAlerts().front();
        // The name in the question is the file's name without its extension:
        // Song.veltraxon-project asks about "Song". Without a path the question names no project.
        EXPECT_EQ(utf8(asked.text.c_str()), each.titled ? "Do you want to save the project \"Song\"?"
                                                         : "Do you want to save this project?")
            << each.what;
        EXPECT_EQ(utf8(asked.button1.c_str()), "Save");
        EXPECT_EQ(utf8(asked.button2.c_str()), "Don't Save");
        EXPECT_EQ(utf8(asked.button3.c_str()), "Cancel");
        if (each.titled)
        {
            EXPECT_EQ(QuivraTesting::readFile(temp.at("HOME/Documents/Quivra Projects/Song/Song.veltraxon-project")),
                      "project")
                << each.what << ": the controller writes nothing itself";
        }
        controller->releaseRef();
        document->releaseRef();
    }
}

// No question for an unmodified project, for a modified demo project (which
// closes without saving) and none while a listener of the project list
// keeps the project open.
TEST_F(ArrangeControllerTest, UnmodifiedAndDemoProjectsCloseWithoutAQuestion)
{
    // The program folder a start-up test of this process left would win.
    inFreshArrangeControllerProcess([&] {
        PArrangement* plain = newProject("Plain");
        PArrangeController* controller = newController(plain);
        EXPECT_TRUE(controller->canClose());
        EXPECT_TRUE(shownAlerts().empty());
        controller->releaseRef();
        plain->releaseRef();

        PArrangement* demo = newProject("Demo");
        // Only the project file lies below the installed Projects folder; the working folder is
        // among the user's projects. It is therefore the path that makes this a demo project.
        const std::string demoFile = temp.at("install/Contents/Projects/Demo/Demo.veltraxon-project");
        givePath(demo, demoFile);
        demo->setModified(true);
        controller = newController(demo);
        EXPECT_TRUE(controller->isDemoProject());
        EXPECT_TRUE(controller->canClose());
        EXPECT_TRUE(shownAlerts().empty());
        EXPECT_EQ(application->saves, 0);
        // The flag was set and the window closed, so this shows that the changes were dropped and
        // not written into the installed file.
        EXPECT_EQ(QuivraTesting::readFile(demoFile), "project");
        controller->releaseRef();
        demo->releaseRef();

        struct KeepOpen : Veltraxon::IProjectNotification
        {
            tresult queryInterface(const Veltraxon::TUID, void** obj) override
            {
                *obj = nullptr;
                return Veltraxon::kNoInterface;
            }
            // The listener is a local object, so the counts are constant and no release can ever
            // delete it.
            uint32 addRef() override { return 1; }
            uint32 release() override { return 1; }
            void projectActivated(Veltraxon::IProject2*) override {}
            void projectDeactivated(Veltraxon::IProject2*) override {}
            void projectAdded(Veltraxon::IProject2*) override {}
            void projectRemoved(Veltraxon::IProject2*) override {}
            // Refuses the closing with 1. It is asked before the user is, which is why no alert
            // may have appeared although the project is modified.
            tresult canCloseProject(Veltraxon::IProject2*) override { return 1; }
        } keepOpen;
        PArrangement* held = newProject("Held");
        held->setModified(true);
        controller = newController(held);
        MProject::instance()->addNotification(&keepOpen);
        EXPECT_FALSE(controller->canClose());
        // Taken off the list before the listener goes out of scope, since the list was given its
        // bare address.
        MProject::instance()->removeNotification(&keepOpen);
        EXPECT_TRUE(shownAlerts().empty()) << "a refusing listener keeps the window without a question";
        held->setModified(false);
        controller->releaseRef();
        held->releaseRef();
    });
}

// Demo projects get their read-only notice once each time they are shown.
TEST_F(ArrangeControllerTest, ADemoProjectShownTellsOnceThatItIsReadOnly)
{
    // The program folder a start-up test of this process left would win.
    inFreshArrangeControllerProcess([&] {
        PArrangement* demo = newProject("Demo");
        givePath(demo, temp.at("install/Contents/Projects/Demo/Demo.veltraxon-project"));
        PArrangement* plain = newProject("Plain");
        PArrangeController* controller = newController(plain);
        controller->initializationComplete();
        EXPECT_TRUE(shownAlerts().empty()) << "an ordinary project shows no notice";
        // Switching to the demo counts as showing it, so the notice comes here without another
        // initialization.
        controller->setProject(demo);
        // Comparing the whole list checks the text and also that the notice was shown only once.
        EXPECT_EQ(alertTexts(), std::vector<std::string>{
                                    "Demo projects are 'read only'. You can not record audio or save modifications."});
        controller->releaseRef();
        // Emptied so that the count below covers only the second controller, which has the demo
        // project from the start.
        shownAlerts().clear();
        controller = newController(demo);
        controller->initializationComplete();
        EXPECT_EQ(shownAlerts().size(), 1u);
        controller->releaseRef();
        demo->releaseRef();
        plain->releaseRef();
    });
}

// A never-saved project's recordings go with its window, but only from its
// own working folder below a project location.
TEST_F(ArrangeControllerTest, ANeverSavedProjectsRecordingFolderGoesOnlyFromItsOwnWorkingFolder)
{
    RecordingTestDevice* device = addRecordingDevice();
    struct Case
    {
        const char* what;
        const char* project;   // below HOME/Documents/Quivra Projects, or "!" + a path below the temporary folder
        const char* recordings; // below the temporary folder
        // Whether the project gets a file path before closing. One that has a path keeps its
        // recordings, wherever they are.
        bool saved;
        bool removed;
    };
    // The first case meets every condition and each of the others breaks one. "Kept" has a file,
    // "Other" records into its neighbour's folder, "Loose" works outside the projects folder, and
    // for "Self" the recordings folder is the working folder, so removing it would take the
    // project's folder along.
    const Case cases[] = {
        {"its own Audio folder", "Untitled", "HOME/Documents/Quivra Projects/Untitled/Audio", false, true},
        {"a saved project keeps it", "Kept", "HOME/Documents/Quivra Projects/Kept/Audio", true, false},
        {"a folder outside the working folder", "Other",
         "HOME/Documents/Quivra Projects/Neighbour/Audio", false, false},
        {"a working folder outside every project location", "!elsewhere/Loose", "elsewhere/Loose/Audio", false,
         false},
        {"the working folder itself", "Self", "HOME/Documents/Quivra Projects/Self", false, false},
    };
    for (const Case& each : cases)
    {
        // A leading "!" is skipped with + 1, so "!elsewhere/Loose" becomes elsewhere/Loose below
        // the temporary folder. Any other name is put below the projects folder.
        const std::string project = each.project[0] == '!'
                                        ? temp.at(each.project + 1)
                                        : temp.at(std::string("HOME/Documents/Quivra Projects/") + each.project);
        PArrangement* document = projectIn(project);
        if (each.saved) givePath(document, project + "/Kept.veltraxon-project");
        const std::string recordings = temp.at(each.recordings);
        // Puts a file into the folder, so a removal has to deal with content and a kept folder
        // visibly keeps its take.
        QuivraTesting::writeFile(recordings + "/Take 1.wav", "take");
        auto* folder = new FNPath(folderPath(recordings));
        device->folder = folder;
        // One device serves all the cases, so its counters start again from 0 and the numbers
        // below belong to this case alone.
        device->suspended = device->resumed = device->closed = 0;
        PArrangeController* controller = newController(document);

        EXPECT_TRUE(controller->canClose()) << each.what;
        EXPECT_EQ(!fs::exists(recordings), each.removed) << each.what;
        EXPECT_EQ(device->suspended, each.removed ? 1 : 0) << each.what;
        EXPECT_EQ(device->closed, each.removed ? 1 : 0) << each.what;
        // Holds for the kept folders too, with 0 on both sides. An engine suspended without being
        // resumed would stay silent after the window is gone.
        EXPECT_EQ(device->resumed, device->suspended) << each.what;
        if (each.removed)
        {
            EXPECT_TRUE(device->folderExistedWhileSuspended) << "the engine is held first";
        }
        EXPECT_TRUE(fs::exists(project)) << each.what << ": the working folder stays";

        // The device still names the folder here, because the controller looks at the recordings
        // again as it is destroyed. The pointer is cleared only afterwards, before the last
        // reference to the path goes.
        controller->releaseRef();
        device->folder = nullptr;
        folder->releaseRef();
        document->releaseRef();
    }
}

// Closing asks about the files recorded since the last save, after the save
// question, and deletes them only on "Delete"; a take another open project
// plays stays on disk, and a project that never asks leaves its files alone.
TEST_F(ArrangeControllerTest, ClosingAsksWhetherToDeleteTheNewRecordingsAndKeepsThoseAnotherProjectPlays)
{
    struct Case
    {
        const char* what;
        bool modified;
        // One answer for each question, in the order they are asked: {2, 1} is Don't Save at the
        // first and Delete at the second. {3} has a single entry, since Cancel must end the
        // questions.
        std::vector<int32> answers;
        bool closes;
        bool takeGoes;
    };
    const Case cases[] = {
        {"unmodified, Delete", false, {1}, true, true},
        {"unmodified, No", false, {2}, true, false},
        {"Don't Save, then Delete", true, {2, 1}, true, true},
        {"Cancel asks nothing more", true, {3}, false, false},
    };
    const std::string recordingQuestion =
        "You have recorded new files since the last time you saved the project.\nDo you want to delete these?";
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.what);
        shownAlerts().clear();
        alertAnswers().assign(each.answers.begin(), each.answers.end());
        PArrangement* document = newProject("Song");
        givePath(document, temp.at("HOME/Documents/Quivra Projects/Song/Song.veltraxon-project"));
        // A second open project. Its pool gets a clip of the shared file below, which is all that
        // sets that file apart from the first take.
        PArrangement* other = newProject("Other");
        const std::string take = temp.at("HOME/Documents/Quivra Projects/Song/Audio/Take 1.wav");
        const std::string shared = temp.at("HOME/Documents/Quivra Projects/Song/Audio/Take 2.wav");
        for (const std::string& native : {take, shared})
        {
            QuivraTesting::writeFile(native, "take");
            auto* clip = new PAudioClip;
            auto* path = new FNPath(FNPath::fromNative(native, FPath::kFile));
            clip->setPath(path);
            // Marks the clip as recorded, which is what makes closing ask about it. The other
            // project's clip of the same file goes without the mark.
            clip->setMediaFlags(PMediaDescriptor::kMediaRecorded);
            ASSERT_NE(PPool::of(document->getRoot())->insertMedium(clip), nullptr);
            clip->releaseRef();
            // Both clips are given the same path object, so the path is released only after this
            // block.
            if (native == shared)
            {
                auto* theirs = new PAudioClip;
                theirs->setPath(path);
                PPool::of(other->getRoot())->insertMedium(theirs);
                theirs->releaseRef();
            }
            path->releaseRef();
        }
        // Taking the media in modified the pool.
        if (each.modified)
            document->setModified(true);
        else
            document->resetModified();
        PArrangeController* controller = newController(document);

        EXPECT_EQ(controller->canClose(), each.closes);
        // Builds the questions in the order they must appear. An unmodified project gets only the
        // recording question, Don't Save leads to both, and after Cancel the save question stands
        // alone.
        std::vector<std::string> expected;
        if (each.modified) expected.push_back("Do you want to save the project \"Song\"?");
        if (each.closes) expected.push_back(recordingQuestion);
        EXPECT_EQ(alertTexts(), expected);
        if (each.closes)
        {
            EXPECT_EQ(utf8(shownAlerts().back().button1.c_str()), "Delete");
            EXPECT_EQ(utf8(shownAlerts().back().button2.c_str()), "No");
        }
        // Exactly one of the two must be true: the file is there or the case says it goes.
        EXPECT_NE(fs::exists(take), each.takeGoes);
        EXPECT_TRUE(fs::exists(shared)) << "the other open project plays it";

        controller->releaseRef();
        document->releaseRef();
        other->releaseRef();
        // The shared take survives every case, and the first take survives some of them. Removing
        // the folder lets the next case start with files of its own.
        fs::remove_all(temp.at("HOME/Documents/Quivra Projects/Song"));
    }
}

// The clean-up also runs when the window goes without closing (a quit).
TEST_F(ArrangeControllerTest, TheRecordingsOfANeverSavedProjectGoAlsoAtDestruction)
{
    RecordingTestDevice* device = addRecordingDevice();
    PArrangement* document = newProject("Untitled");
    const std::string recordings = temp.at("HOME/Documents/Quivra Projects/Untitled/Audio");
    QuivraTesting::writeFile(recordings + "/Take 1.wav", "take");
    auto* folder = new FNPath(folderPath(recordings));
    device->folder = folder;
    PArrangeController* controller = newController(document);
    // canClose is never called here, so the release alone has to remove the folder. The device
    // keeps naming it until the controller is gone.
    controller->releaseRef();
    EXPECT_FALSE(fs::exists(recordings));
    device->folder = nullptr;
    folder->releaseRef();
    document->releaseRef();
}

// Idle: without an active project the window asks once, on a later pass,
// to make its own the active one; the project takes the transport's rate.
TEST_F(ArrangeControllerTest, IdleAsksOnceForActivationAndTheProjectTakesTheTransportsRate)
{
    // The activation reaches the transport, which earlier tests of this process leave behind.
    inFreshArrangeControllerProcess([&] {
        PArrangement* document = newProject();
        PArrangeController* controller = newController(document);
        MProject* projects = MProject::instance();
        // The active project is process-wide, so it is remembered here and put back at the end.
        MRoot* activeBefore = projects->getActiveRoot();
        projects->setActiveRoot(nullptr);
        FMessenger* messenger = FMessenger::instance();
        ASSERT_NE(messenger, nullptr);
        // Clears whatever construction may have posted to the controller, so that a message found
        // below comes from the idle passes.
        messenger->cancelMessages(static_cast<CmObject*>(controller), nullptr);
        controller->onIdle();
        controller->onIdle();
        EXPECT_TRUE(messenger->hasMessages(static_cast<CmObject*>(controller)));
        // The pass right after the post delivers nothing; one message waits
        // (what it does on arrival is the activation below).
        messenger->deliverMessages();
        EXPECT_TRUE(messenger->hasMessages(static_cast<CmObject*>(controller)));
        FMessage activate("ActivateProject");
        // Cancels by name. Nothing else may be waiting afterwards, which shows that the idle
        // passes posted this request and no other message.
        messenger->cancelMessages(static_cast<CmObject*>(controller), &activate);
        EXPECT_FALSE(messenger->hasMessages(static_cast<CmObject*>(controller))) << "posted once";

        // With this project active: nothing is posted and the rate follows.
        projects->setActiveRoot(document->getRoot());
        PArrangeSetup* setup = document->getSetup();
        TGTransport* transport = TGTransport::getGlobal();
        ASSERT_NE(transport, nullptr);
        transport->setSampleRate(48000.0);
        // Set to differ from the transport's 48000, so the new rate must come from the idle pass.
        // Further down the same 44100 is expected to stay when the project is not the active one.
        setup->sampleRate = 44100.0f;
        setup->pullFactor = 1.0;
        controller->onIdle();
        EXPECT_FALSE(messenger->hasMessages(static_cast<CmObject*>(controller)));
        EXPECT_EQ(setup->sampleRate, 48000.0f);
        // A project that is not the active one keeps its rate.
        projects->setActiveRoot(nullptr);
        setup->sampleRate = 44100.0f;
        messenger->cancelMessages(static_cast<CmObject*>(controller), nullptr);
        controller->onIdle();
        EXPECT_EQ(setup->sampleRate, 44100.0f);
        // With no active project the last pass may have posted a request again. It is cancelled so
        // that it cannot arrive during the activation checks.
        messenger->cancelMessages(static_cast<CmObject*>(controller), nullptr);
        projects->setActiveRoot(activeBefore);

        // Coming back to the window makes its project the active one; what the
        // activation sets up counts as no change, and the user's changes stay.
        document->resetModified();
        controller->activateProject();
        EXPECT_EQ(projects->getActiveRoot(), document->getRoot());
        EXPECT_FALSE(document->isModified());
        // Makes another root the active one, so that the second activation has something to do.
        // The first one started with the flag clear and had to leave it clear; this one starts
        // with it set and must leave it set.
        projects->setActiveRoot(activeBefore);
        document->setModified();
        controller->activateProject();
        EXPECT_EQ(projects->getActiveRoot(), document->getRoot());
        EXPECT_TRUE(document->isModified()) << "the user's change is kept";
        controller->releaseRef();
        document->releaseRef();
        projects->setActiveRoot(activeBefore);
    });
}

// Switching to another project moves the collection to the new root, keeps
// the new document and takes its GUI state.
TEST_F(ArrangeControllerTest, SwitchingProjectsMovesTheTrackListsAndTheDocument)
{
    // The activation reaches the transport, which earlier tests of this process leave behind.
    inFreshArrangeControllerProcess([&] {
        PArrangement* first = newProject("First");
        PArrangement* second = newProject("Second");
        addArrangementTrack(second->getRoot(), {new ArrangementEvent(0.0, 1.0)});
        auto* state = new FAttributes;
        state->setInt("Playorder Track Visible", 1);
        // Placed on the second root before the switch, because setProject itself is expected to
        // take it.
        second->getRoot()->setObject(PArrangeController::kGuiStateId, state, 1);
        PArrangeController* controller = newController(first);
        PTrackListCollection* lists = controller->getTrackListCollection();
        EXPECT_TRUE(controller->getAdoptsTempo());
        // Set to 1 only to see the switch put it back to 0: this display state does not go along
        // to the new project.
        controller->getOwnValue("pilotDisplayLogo")->setValue(1);

        controller->setProject(nullptr);
        EXPECT_EQ(controller->getDocument(), first) << "nothing to switch to";
        controller->setProject(second);
        EXPECT_EQ(controller->getDocument(), second);
        EXPECT_EQ(second->getRoot()->getTrackListCollection(), lists);
        EXPECT_EQ(first->getRoot()->getTrackListCollection(), nullptr);
        EXPECT_EQ(controller->getTrackList(0)->getRoot(), second->getRoot());
        EXPECT_EQ(controller->getEditContext()->getRoot(), second->getRoot());
        EXPECT_TRUE(lists->isLayoutDue());
        // Taken after the switch, so the difference counts only the idle passes. The first finds a
        // layout due and adds one; the second finds none due and adds nothing.
        const int32 layoutsBefore = lists->getLayoutCount();
        FMessage idle("Idle");
        controller->notify(idle);
        EXPECT_FALSE(lists->isLayoutDue()) << "the next idle pass lays the lists out";
        EXPECT_EQ(lists->getLayoutCount(), layoutsBefore + 1);
        controller->notify(idle);
        EXPECT_EQ(lists->getLayoutCount(), layoutsBefore + 1) << "once";
        EXPECT_EQ(valueOf(*controller, "showPlayorderTrack"), 1);
        EXPECT_EQ(second->getRoot()->getObject(PArrangeController::kGuiStateId), nullptr);
        EXPECT_FALSE(controller->getAdoptsTempo()) << "the new project holds an event";
        EXPECT_EQ(valueOf(*controller, "pilotDisplayLogo"), 0);
        EXPECT_EQ(MProject::instance()->getActiveRoot(), second->getRoot());

        // The controller goes first, while the root that now holds its collection still exists. By
        // this time it no longer needs the first document, which only the test still holds.
        controller->releaseRef();
        first->releaseRef();
        second->releaseRef();
    });
}

// What the start-up leaves: the factory, the time editor's zoom factor only
// when absent and the channel page values; the enlarge-tracks option stays
// off until the user turns it on.
TEST_F(ArrangeControllerTest, TheStartUpInstallsTheFactoryTheDefaultsAndThePageValues)
{
    inFreshArrangeControllerProcess([&] {
        FDefaults* defaults = FDefaultPool::instance()->getDefaults(PArrangeController::kDefaultsGroup, 0, true);
        // Differs from the 0.02 that start-up stores for a missing key, so it is clear afterwards
        // whether the stored factor was overwritten.
        defaults->setFloat("Window Zoom Factor", 0.5);
        PTrackListCollection::setEnlargeSelectedTrack(false);

        PArrangeController::startUp();

        double factor = 0.0;
        EXPECT_TRUE(defaults->getFloat("Window Zoom Factor", factor));
        EXPECT_EQ(factor, 0.5) << "a stored factor stays";
        EXPECT_FALSE(PTrackListCollection::isEnlargeSelectedTrack());
        UValueContainer& pages = QebChannelPages::sharedValues();
        UValue* page = pages.findValue("channelPageSelect");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->getMin(), 0);
        EXPECT_EQ(page->getMax(), 20);
        EXPECT_EQ(page->getValue(), 3);
        // The pages are numbered from 0 to 7, so channelPage8 is the first name that must not
        // exist.
        for (int32 i = 0; i < 8; ++i)
            EXPECT_NE(pages.findValue(("channelPage" + std::to_string(i)).c_str()), nullptr) << i;
        EXPECT_EQ(pages.findValue("channelPage8"), nullptr);

        // The factory makes the project window.
        PArrangement* document = newProject();
        // Goes through the registry by name and not through createProjectWindow, so it works only
        // because startUp registered the factory.
        CmObject* made = FComponentRegistry::instance()->createView(document, nullptr, "ProjectWindow");
        auto* window = dynamic_cast<UWindow*>(made);
        ASSERT_NE(window, nullptr);
        EXPECT_NE(PArrangeController::fromWindow(window), nullptr);
        window->dispose();
        document->releaseRef();

        // A second start with the keys stored: the option is not switched again.
        PTrackListCollection::setEnlargeSelectedTrack(false);
        // Takes the key away so that the second start-up finds it missing and has to write 0.02,
        // where the first one left the 0.5 alone.
        defaults->removeValue("Window Zoom Factor");
        PArrangeController::startUp();
        EXPECT_FALSE(PTrackListCollection::isEnlargeSelectedTrack());
        EXPECT_TRUE(defaults->getFloat("Window Zoom Factor", factor));
        EXPECT_EQ(factor, 0.02) << "an absent factor is stored";
        // The same object as before and not merely an equal one, so controls that already point to
        // the page value keep working after another start-up.
        EXPECT_EQ(pages.findValue("channelPageSelect"), page) << "the page values are made once";
    });
}
