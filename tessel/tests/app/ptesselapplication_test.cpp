// The program's start-up on a headless display, with every library of the
// program linked (their records all register): what the start-up records
// set up, and the first window.

#include "app/ptesselapplication.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "audio/plugins/presets/qebpresetconverterhelper.h"
#include "base/actions/gactionprocessor.h"
#include "base/containers/cmarray.h"
#include "base/files/ffileselectorhost.h"
#include "gui/editing/gactionstackdialog.h"
#include "gui/editing/ucrosshairpreference.h"
#include "gui/files/ufileselector.h"
#include "gui/files/ufileselectordialog.h"
#include "gui/files/upathselectorview.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/mediadefaults.h"
#include "gui/skin/uiconstructiontable.h"

#include "audio/events/paudioclip.h"
#include "base/convert/uconverter.h"
#include "base/convert/utextfilter.h"
#include "base/files/fnpath.h"
#include "base/files/furl.h"
#include "base/files/furlhandler.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/strings/utf8text.h"
#include "gui/application/gopendocumentoptions.h"
#include "gui/application/grecentdocumentpaths.h"
#include "gui/application/uaboutdialog.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/ulinkhelper.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenubar.h"
#include "gui/preferences/gpreference.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtree.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/ustringlist.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "midi/devices/mididevicemanager.h"
#include "model/devices/studio/pstudio.h"
#include "model/editing/meditmethods.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/files/standardfolders.h"
#include "platform/modules/resourcemap.h"
#include "storage/net/nstream.h"

#include "platform/graphics/surface.h"
#include "platform/imageio/image.h"
#include "testsupport/childprocess.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

namespace
{

// What the first pass of the loop finds; the pass then quits.
struct Seen
{
    // What the user meets at start: the open-options dialog (the stored
    // start-up action's default) with the recent projects, and the recent
    // projects below Open in the File menu.
    int32 dialogs = 0;
    // Starts at -1 so that a list shown with no entries, which would give 0, can be told from a
    // list that was not looked at.
    int32 listed = -1;
    std::u16string recentItem;
    bool linkOpener = false;
    bool offsetView = false;
    bool window = false;
    bool titled = false;
    // -1 also stands for a start-up that left no first window, so the check at the end fails
    // without dereferencing a null window.
    int32 plane = -1;
    bool urlClass = false;
    bool desktopClass = false;
    bool midiDeviceManager = false;
    bool usageSaved = false;
    // The application path in UTF-8, as the file hooks report it; it keeps its initial value when
    // no hooks are installed or the call fails.
    std::string contents;
    std::u16string aboutName;
    int32 midiMenuItems = 0;
    // The splash while the first step runs and when the second begins, and
    // whether it was gone once the second ended.
    bool splashInFirstStep = false;
    std::u16string splashStatus;
    std::u16string splashVersion;
    bool splashUpAtSecondStep = false;
    bool splashGoneAfter = false;
    // The schemes the start-up installed.
    std::string currentScheme;
    std::string dialogScheme;
};
// Shared by the overrides of ProbingApplication, the capture-less dialog runners and the checks in
// programStartUpBody. What the probes see is copied into it as plain values, because the windows,
// menus and schemes are gone by the time most of it is checked.
Seen gSeen;

// The splash's two lines: the status line and the other one.
void probeSplash(CmObject* splash, std::u16string& status, std::u16string& version)
{
    // Null or an object of another class yields null here, and both strings then keep what they
    // held.
    auto* dialog = dynamic_cast<UAboutDialog*>(splash);
    if (!dialog) return;
    if (ULabel* label = dialog->getStatusLabel()) status = label->getText().text16();
    // The loop does not stop at a match: with several labels besides the status label, the last
    // one in child order gives the text.
    for (UView* child : dialog->subViews())
        if (auto* label = dynamic_cast<ULabel*>(child); label && label != dialog->getStatusLabel())
            version = label->getText().text16();
}

// The real application with probes around three of its steps. Each override calls the base method
// and leaves its result unchanged, so the start-up takes its normal course; whether a probe stands
// before or after the base call decides which state it records.
class ProbingApplication : public PTesselApplication
{
public:
    UMenuBar* createMenuBar() override
    {
        UMenuBar* bar = PTesselApplication::createMenuBar();
        // A null bar ends the loop before countMenus is called, and is still returned to the
        // caller as it came.
        for (int32 i = 0; bar && i < bar->countMenus(); ++i)
            if (UMenu* menu = bar->getMenuAt(i); menu && menu->getTitle() == "MIDI")
                gSeen.midiMenuItems = menu->getItemCount();
        return bar;
    }
    bool initialize() override
    {
        // Probed before the base call: this is the state in which the first step begins, and the
        // base method may change the status line.
        auto* splash = dynamic_cast<UAboutDialog*>(getSplash());
        // The null test comes first in the chain, so a missing splash records false and the calls
        // behind it are skipped.
        gSeen.splashInFirstStep = splash && splash->isSplash() && splash->isVisible() &&
                                  splash->getNativeKind() == UWindow::NativeKind::kSplash;
        probeSplash(splash, gSeen.splashStatus, gSeen.splashVersion);
        return PTesselApplication::initialize();
    }
    void startUp() override
    {
        // Has to be read before the base method, which is expected to close the splash; the same
        // question is asked again right after it.
        gSeen.splashUpAtSecondStep = getSplash() != nullptr;
        PTesselApplication::startUp();
        gSeen.splashGoneAfter = getSplash() == nullptr;
        // The class name is taken now, while the scheme exists; the condition keeps a missing
        // scheme from being dereferenced.
        gSeen.currentScheme = UScheme::getDefault() ? UScheme::getDefault()->className() : "";
        gSeen.dialogScheme = UScheme::getDialogScheme() ? UScheme::getDialogScheme()->className() : "";
        // Recent projects are recognised by position, not by title: the first item of a submenu
        // that has items. A later submenu with items would overwrite an earlier one, and an item
        // whose submenu is the File menu itself is passed over.
        if (UMenu* file = getFileMenu())
            for (int32 i = 0; i < file->getItemCount(); ++i)
                if (UMenu* sub = file->getItem(i)->getSubMenu();
                    sub && sub != file && sub->getItemCount() > 0)
                    gSeen.recentItem = sub->getItem(0)->getTitle().text16();
        UWindow* window = getFirstWindow();
        gSeen.window = window != nullptr;
        gSeen.titled = window && window->hasTitle(u"Untitled");
        gSeen.plane = window ? UDesktop::getPlane(window) : -1;
        if (Veltraxon::FUnknown* url = FHostClasses::getInstance(Veltraxon::IUrl::iid))
        {
            gSeen.urlClass = true;
            // Being able to get an instance is all that is tested, so the reference is given back
            // at once.
            url->release();
        }
        gSeen.desktopClass = FHostClasses::getInstance(Veltraxon::IDesktop2::iid) != nullptr;
        // Links open on the desktop, and skins can name the offset views.
        ULinkHelper::Opener opener = ULinkHelper::setOpener(nullptr);
        // setOpener hands back the opener it replaces, which is how the current one is read.
        // Between the two calls no opener is installed, so nothing that opens links may be put
        // here; the next line restores it.
        gSeen.linkOpener = opener != nullptr;
        ULinkHelper::setOpener(opener);
        // A description node built by hand, as if a skin had named the view. The creator is looked
        // up by "uoffsetview", while the check below asks the made view for its class, so a
        // creator that makes some other view is noticed too.
        FViewNode node(FViewNode::kControl, "o", "uoffsetview", URect(0, 0, 10, 10));
        if (UView* view = UControlClass::createControl("uoffsetview", &node, nullptr))
        {
            gSeen.offsetView = view->isA("UOffsetView");
            view->releaseRef();
        }
        Veltraxon::String folder;
        if (FApplicationHooks* hooks = FApplicationHooks::current();
            hooks && hooks->getApplicationPath(folder))
            gSeen.contents = utf8Of(folder);
        // The MIDI device definitions live in a studio device of their own.
        if (PStudio* studio = PStudio::instance())
            gSeen.midiDeviceManager =
                Midi::Device::Manager::getGlobal() &&
                studio->findDeviceOfClass("Midi::Device::Manager") == Midi::Device::Manager::getGlobal();
        // The usage profile counts what the program reports and saves it.
        {
            // The order matters: profiling has to be on before the event is reported, the profile
            // is saved before the old state returns, and the file is read after the save. The old
            // state is restored so that the probe does not leave counting switched on.
            const bool before = isUsageProfiling();
            setUsageProfiling(true);
            usage("Edit", "StartUpProbe");
            saveUsageProfile();
            setUsageProfiling(before);
            std::string settings;
            // The settings folder was redirected to the temporary folder by the test body, so the
            // profile read here is the one this process wrote, not the user's.
            if (Platform::getStandardFolder(Platform::kSettingsFolder, settings))
                gSeen.usageSaved =
                    QuivraTesting::readFile(settings + "/Usage Profile").find("StartUpProbe") !=
                    std::string::npos;
        }
        // About opens the about box with the program's name.
        UModalDialog::Runner previous = UModalDialog::setRunner(
            [](UModalDialog& dialog)
            {
                // Any other dialog is answered with 0 without being shown. The about box gets the
                // same answer after its labels are read, so no modal loop starts and the test
                // cannot hang on it.
                if (!dialog.isA("UAboutDialog")) return 0;
                for (UView* child : dialog.subViews())
                    if (auto* label = dynamic_cast<ULabel*>(child); label && gSeen.aboutName.empty())
                        gSeen.aboutName = label->getText().text16();
                return 0;
            });
        // The message a choice from the menu would send, with the about tag as the chosen item.
        // The recording runner is taken out directly after notify, so the about box must open
        // within that call to be seen.
        FMessage about("MenuSelect");
        about.setInt("Tag", UApplication::kAboutTag);
        notify(about);
        UModalDialog::setRunner(previous);
        // Asked for last, once every probe has run; it is what lets run() return to the test body.
        UController::instance().setQuitRequested(true);
    }
};

// The program's start-up runs its records once per process: the body runs in a
// child of its own, so that the test is the same in every run of the program.
void programStartUpBody()
{
    // Declared first and therefore destroyed last: the environment and folder overrides below are
    // undone before the folder they point into goes away.
    QuivraTesting::TempFolder temp("programstart");
    QuivraTesting::ScopedEnvironment home("HOME", temp.at("home").c_str());
    std::filesystem::create_directories(temp.at("home"));
    QuivraTesting::ScopedStandardFolders folders;
    // Redirected before the application is made, so that settings and user data are already looked
    // up in the temporary folder when the start-up records run.
    folders.set(Platform::kSettingsFolder, temp.at("settings"));
    folders.set(Platform::kUserDataFolder, temp.at("data"));
    const std::string song = temp.at("Song.qproj");
    // A file without contents will do, since the test uses its name alone: "Song.qproj" has to
    // appear in the menu as "Song".
    std::FILE* made = std::fopen(song.c_str(), "w");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    FNPath songPath = FNPath::fromNative(song, FPath::kFile);
    // Emptied first so that the song is the sole entry, and thereby the first item the probe reads
    // from the submenu.
    GRecentDocumentPaths::instance().clear();
    GRecentDocumentPaths::instance().add(&songPath);
    // Replaces modal loops for the whole run, as no user is there to end one. startUp puts its own
    // runner in for the about box and then restores this one.
    UModalDialog::Runner previous = UModalDialog::setRunner(
        [](UModalDialog& dialog)
        {
            if (auto* options = dynamic_cast<GOpenDocumentOptions*>(&dialog))
            {
                ++gSeen.dialogs;
                gSeen.listed = options->getList()->getCount();
            }
            return 0;
        });
    // Lives outside the block that holds the event loop, so the loop, which keeps a pointer to the
    // display, is destroyed first.
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    {
        Platform::EventLoop loop(&display);
        UCarbonEventHandler::instance().setEventLoop(&loop);
        auto* application = new ProbingApplication;
        // Returns after startUp has asked to quit. The checks from here to releaseRef look at live
        // registries and managers, so they must stay between the two calls.
        application->run();
        EXPECT_FALSE(application->isStartFailed());
        EXPECT_TRUE(NStream::isNetworkAvailable()) << "\"NStream\" ran";
        EXPECT_NE(FUrlHandler::findProtocol(Veltraxon::String("wzmp")), nullptr);
        // "FUrl" waits for "UConverter", whose converter it adds filters to.
        FNPath path = FNPath::fromNative("/tmp/a.wav", FPath::kFile);
        EXPECT_TRUE(UConverter::instance()->canConvert(&path, "FUrl"));
        // Audio material leaves the program as region XML.
        PAudioClip clip;
        // Looks the filter up by source object and target file type, then tests its class; a null
        // result fails the check without being dereferenced.
        UFileFilter* regions = UConverter::instance()->findFileFilter(&clip, &UTextFilter::textFileType());
        EXPECT_TRUE(regions && regions->isA("PClipToXMLFilter"));
        EXPECT_NE(MAudioEditMethods::getOperations(), nullptr)
            << "the audio layer serves the audio edit methods";
        EXPECT_NE(MMidiEditMethods::getOperations(), nullptr)
            << "the MIDI layer serves the MIDI edit methods";
        EXPECT_NE(GCommandManager::instance().findCommand("MIDI", "Quantize"), nullptr)
            << "the MIDI menu's commands are registered";
        EXPECT_GT(MProjectActionInterpreter::countInterpreters(), 0)
            << "the MIDI action interpreter is registered";
        EXPECT_NE(QebPresetConverterHelper::getInstrumentTracks(), nullptr)
            << "instrument presets can make instrument tracks";
        {
            // The channel is built directly, without a project. applyAllocData is the step under
            // test: the MIDI channel is expected after it, so the check must follow it and come
            // before the two releases.
            auto* channel = new QebInstrumentChannel(u"", nullptr, nullptr);
            auto* data = new QebInstrumentChannelAllocData;
            channel->applyAllocData(data, false);
            EXPECT_NE(channel->getMidiChannel(), nullptr)
                << "the MIDI side makes instrument channels' MIDI channels";
            data->releaseRef();
            channel->releaseRef();
        }
        EXPECT_FALSE(Platform::mainBundle().empty());
        // Every file choice runs in the file selector's own dialog.
        EXPECT_EQ(FFileSelectorHost::getPresenter(), &UFileSelector::presentForHost);
        // The setter returns the previous presenter, so this check reads it by replacing it with
        // null. It is not put back: file dialogs cannot be expected to open in the rest of this
        // body.
        EXPECT_EQ(UFileSelector::setDialogPresenter(nullptr), &UFileSelectorDialog::present);
        // The GUI description's "pathselector" makes the real path selector.
        EXPECT_EQ(UIConstructionTable::setClassMaker("UPathSelectorView", &UPathSelectorView::create),
                  &UPathSelectorView::create);
        EXPECT_EQ(GActionProcessor::getHistoryDialog(), &GActionStackDialog::run)
            << "the Edit menu's \"History\" opens the history dialog";
        EXPECT_NE(GCommandManager::instance().findCommand("Preferences", "Tools - Use Cross Hair Cursor"),
                  nullptr)
            << "the cross-hair cursor's key command is registered";
        {
            // The path to a preference page, from the outer name to the inner one, ended by a null
            // pointer as the array carries no length.
            const char16* page[] = {u"Editing", u"Cross Hair Cursor", nullptr};
            CmArray pages(0, 2);
            GPreferenceManager* preferences = GPreferenceManager::instance();
            EXPECT_NE(preferences, nullptr);
            EXPECT_TRUE(preferences && preferences->collectPreferences(page, pages));
            // The count is tested before at(0), so an empty result fails without reading a missing
            // element.
            EXPECT_TRUE(pages.count() == 1 && pages.at(0)->isA("UCrossHairPreference"))
                << "and its page filed";
            if (pages.count() == 1 && pages.at(0)->isA("UCrossHairPreference"))
            {
                // This name hides the path array above. The static cast relies on the isA test in
                // the enclosing condition.
                auto* page = static_cast<UCrossHairPreference*>(pages.at(0));
                UView* view = page->createView(URect(0, 0, 300, 200));
                EXPECT_NE(view, nullptr) << "the program's skin has the page's template";
                // The peeks follow createView and precede the release of the view: the controls
                // they return belong to the view that was just built from the template.
                EXPECT_TRUE(page->peekEnabled() && page->peekMaskWidth() && page->peekMaskColor() &&
                            page->peekLineColor() && page->peekLineStyle())
                    << "its controls are bound to the five values";
                if (view) view->releaseRef();
            }
        }
        {
            // The media attributes: the registry's start-up made the standard
            // attributes, took the lower layers' declarations in and filed
            // "Show File Extensions" on the "Karnbox" page.
            WzMedia::AttributeRegistry& registry = WzMedia::AttributeRegistry::instance();
            // A lower bound, so that new attributes can be added without touching the test; one
            // that disappears from a registry at the limit is still noticed.
            EXPECT_GE(registry.handlers().size(), 85u);
            EXPECT_NE(registry.findHandler("url", true), nullptr);
            WzMedia::AttributeHandler* eq = registry.findHandler("TrackTemplateHasEQ", false);
            EXPECT_TRUE(eq && eq->hidden && eq->valueType() == 2) << "a declared flag is a hidden yes/no";
            const char16* page[] = {u"Karnbox", nullptr};
            CmArray pages(0, 2);
            GPreferenceManager* preferences = GPreferenceManager::instance();
            EXPECT_TRUE(preferences && preferences->collectPreferences(page, pages));
            bool extensions = false;
            // Every preference on the page is looked at, since others may be filed there too. The
            // match is made by the value that the file name handler hands out, not by a title, so
            // renaming the preference does not break it.
            for (int32 i = 0; i < pages.count(); ++i)
                if (pages.at(i)->isA("GPreferenceValue") &&
                    static_cast<GPreferenceValue*>(pages.at(i))->getValue() ==
                        WzMedia::FileNameAttributeHandler::getShowExtensions())
                    extensions = true;
            EXPECT_TRUE(extensions) << "\"Show File Extensions\" is on the \"Karnbox\" page";
            WzMedia::MediaDefaults& lists = WzMedia::MediaDefaults::instance();
            EXPECT_GE(lists.countSpecifics(true), 15) << "the media list settings have their entries";
            EXPECT_NE(lists.findSpecific("MediaNameOnly", false), nullptr);
        }
        // The first start-up step made the preference manager, among the
        // command receivers, presets and key commands off; the start-up
        // records filed their preferences in it.
        GPreferenceManager* preferences = GPreferenceManager::instance();
        EXPECT_NE(preferences, nullptr);
        // The expectation above reports a missing manager but lets the body go on, so the calls
        // below need this guard.
        if (preferences)
        {
            EXPECT_TRUE(GCommandManager::instance().isHandler(preferences));
            EXPECT_FALSE(preferences->isCommandsEnabled());
            EXPECT_FALSE(preferences->isPresetsEnabled());
            const int32 objects =
                GTreeIterator::kChildren | GTreeIterator::kDeep | GTreeIterator::kObjectsOnly;
            EXPECT_GT(preferences->getTree()->countEntries(objects), 0);
        }
        // Gives up the reference that came with new. The application must end here, with the event
        // loop and display still installed, and the check below shows that it took the preference
        // manager along.
        application->releaseRef();
        EXPECT_EQ(GPreferenceManager::instance(), nullptr) << "the application released it";
        // The handler holds a bare pointer to the loop, which is destroyed at the end of this
        // block; without this line the pointer would dangle. The display pointer is cleared below
        // for the same reason.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
    }
    UPlatformDisplay::set(nullptr);
    UModalDialog::setRunner(previous);
    GRecentDocumentPaths::instance().clear();
    // The second step opens a project before the framework's own start-up,
    // so the open options leave the user alone.
    EXPECT_EQ(gSeen.dialogs, 0);
    EXPECT_EQ(gSeen.listed, -1);
    EXPECT_EQ(gSeen.recentItem, u"Song") << "recent projects are named without their extension";
    EXPECT_TRUE(gSeen.window) << "the new project opens in its window";
    EXPECT_TRUE(gSeen.titled);
    EXPECT_EQ(gSeen.aboutName, u"Quivra");
    EXPECT_GE(gSeen.midiMenuItems, 20) << "the menu bar shows the MIDI functions";
    EXPECT_TRUE(gSeen.splashInFirstStep) << "the splash is up while the first step runs";
    EXPECT_EQ(gSeen.splashStatus, u"Initializing Quivra...");
    // probeSplash keeps the last label that is not the status label, so this also expects the
    // version line to come after any other such label in the splash.
    EXPECT_EQ(gSeen.splashVersion, u"Version 2.0.0 - Built on Sep 17 2008");
    EXPECT_TRUE(gSeen.splashUpAtSecondStep) << "and the run did not close it before the second";
    EXPECT_TRUE(gSeen.splashGoneAfter) << "the second step closes it before the user is asked anything";
    EXPECT_EQ(gSeen.currentScheme, "PTesselScheme");
    EXPECT_EQ(gSeen.dialogScheme, "USystemScheme");
    EXPECT_EQ(gSeen.plane, 4);
    EXPECT_TRUE(gSeen.urlClass) << "the host-class registrations ran";
    EXPECT_TRUE(gSeen.desktopClass);
    EXPECT_TRUE(gSeen.midiDeviceManager) << "the start-up makes the MIDI device manager a studio device";
    EXPECT_TRUE(gSeen.usageSaved) << "the start-up installs the usage profile";
    // Belongs after the release of the application: the manager was seen alive in startUp, and
    // here it must be gone.
    EXPECT_EQ(Midi::Device::Manager::getGlobal(), nullptr) << "and it went with the studio";
    EXPECT_TRUE(gSeen.linkOpener) << "the start-up installs the desktop's opener";
    EXPECT_TRUE(gSeen.offsetView) << "the start-up registers the offset view's creator";
    std::string contents;
    // This folder was not redirected in this test, so the platform's own answer is compared with
    // what the application's hooks reported.
    ASSERT_TRUE(Platform::getStandardFolder(Platform::kContentsFolder, contents));
    // The two forms differ by the closing slash: a folder "/a/Contents" has to be reported by the
    // hooks as "/a/Contents/".
    EXPECT_EQ(gSeen.contents, contents + "/");
    EXPECT_EQ(UPlatformController::get(), nullptr) << "the globals went with the application";
    EXPECT_EQ(UDesktop::countWindows(), 0);
}

TEST(ProgramStartUp, TheStartUpRecordsRunAndTheFirstWindowOpens)
{
    // The probes fill the child's copy of gSeen and the parent's stays at its initial values,
    // which is why all expectations stand in the body and none here.
    QuivraTesting::inChildProcess(programStartUpBody);
}

#ifdef QUIVRA_SPLASH_PICTURE
// The picture drawn at build time, beside the program in its Resources: the
// splash takes its size, and its lines stand on its light strip. The
// application is made and ended in a child of its own: its end runs the
// terminators that empty the registries the later tests of this program use.
void programSplashBody()
{
    // Read before anything global is changed. A fatal assertion returns from the body, so a
    // missing picture stops the test before the display and loop are installed.
    Platform::Image art;
    ASSERT_TRUE(QuivraTesting::readPng(QUIVRA_SPLASH_PICTURE, art)) << QUIVRA_SPLASH_PICTURE;
    QuivraTesting::TempFolder temp("programsplash");
    QuivraTesting::ScopedEnvironment home("HOME", temp.at("home").c_str());
    QuivraTesting::ScopedStandardFolders folders;
    folders.set(Platform::kSettingsFolder, temp.at("settings"));
    folders.set(Platform::kUserDataFolder, temp.at("data"));
    // Points the program's contents at the temporary folder, so that the splash picture is looked
    // for in the Resources folder made below. The picture has to be in place before showSplash is
    // called.
    folders.set(Platform::kContentsFolder, temp.at("Contents"));
    std::filesystem::create_directories(temp.at("Contents/Resources"));
    ASSERT_TRUE(QuivraTesting::writePng(temp.at("Contents/Resources") + "/bmp01000.png", art));
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    {
        Platform::EventLoop loop(&display);
        UCarbonEventHandler::instance().setEventLoop(&loop);
        // A run before this one in the process ended by asking to quit.
        UController::instance().setQuitRequested(false);
        // run() is not called in this test: the splash is shown, updated and closed by direct
        // calls, so no start-up step can change its status line in between.
        auto* application = new PTesselApplication;
        ASSERT_FALSE(application->isStartFailed());
        application->showSplash(true);
        auto* splash = dynamic_cast<UAboutDialog*>(application->getSplash());
        ASSERT_NE(splash, nullptr);
        application->showSplash(true); // one splash at a time
        // Compares the pointers: the second call must keep the existing dialog, not merely show an
        // equal one.
        EXPECT_EQ(application->getSplash(), splash);
        // Width and height are compared with the picture that was read, not with fixed numbers, so
        // the picture may be redrawn at another size; the stored reference image must then be
        // renewed as well.
        EXPECT_EQ(splash->getFrameRect().getWidth(), int32(art.getWidth()));
        EXPECT_EQ(splash->getFrameRect().getHeight(), int32(art.getHeight()));
        ASSERT_NE(splash->getStatusLabel(), nullptr);
        const URect status = splash->getStatusLabel()->getFrameRect();
        EXPECT_EQ(status.left, 18);
        EXPECT_EQ(status.top, PTesselApplication::kStatusLineTop);
        EXPECT_LE(status.bottom, int32(art.getHeight())) << "the status line lies on the picture";
        application->showStartStatus(u"Devices");
        // The caller passes the bare name of the step and showStartStatus puts the prefix before
        // it: "Devices" becomes "Initializing: Devices".
        EXPECT_EQ(std::u16string(splash->getStatusLabel()->getText().text16()), u"Initializing: Devices");
        // Draws the splash now, without waiting for the event loop. It has to follow
        // showStartStatus, because the back buffer read below, and so the reference image,
        // contains that status text.
        ASSERT_TRUE(splash->updateNow(true));
        Platform::Image shown;
        ASSERT_NE(splash->getBackBuffer(), nullptr);
        ASSERT_TRUE(splash->getBackBuffer()->toImage(shown));
        // The comparison returns text rather than a flag, so a failing check prints what it
        // reported.
        EXPECT_EQ(QuivraTesting::compareWithReference(shown, QUIVRA_APP_TEST_DATA, "program-splash"), "");
        application->closeSplash();
        // Checked while the application is still alive, so it is closeSplash that is tested and
        // not the clean-up at the application's end.
        EXPECT_EQ(application->getSplash(), nullptr);
        application->releaseRef();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
    }
    UPlatformDisplay::set(nullptr);
}

TEST(ProgramStartUp, TheSplashShowsThePictureBesideTheProgram)
{
    QuivraTesting::inChildProcess(programSplashBody);
}
#endif

TEST(ProgramStartUp, WithoutADisplayTheProgramEndsWithAnError)
{
    // The X display is found through this variable; the test counts on no server answering under
    // that number. The old value returns at the end of the scope.
    QuivraTesting::ScopedEnvironment environment("DISPLAY", ":9999");
    // A writable array, since argv holds pointers to non-const char and a string literal does not
    // convert to one. The list ends with a null pointer that the count of 1 leaves out, as for a
    // real main.
    char name[] = "quivra";
    char* argv[] = {name, nullptr};
    sigset_t before;
    // With a null new set, this call changes nothing and just stores the thread's current signal
    // mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    EXPECT_EQ(quivraMain(1, argv), 1);
    // This test runs in the test program's own process, so a signal mask changed by quivraMain
    // would otherwise stay in force for the tests after it.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

} // namespace
