// The program's start-up over folders of the test's own: its name and
// settings folder, the settings of the version before, the first project,
// the missing skin, and the application messages of the project window.

#include "app/markers/pmarkertrackaccessor.h"
#include "app/project/parrangement.h"
#include "app/project/pprojectactivation.h"
#include "app/project/pprojectfile.h"
#include "app/project/pprojectmanagement.h"
#include "app/projectwindow/parrangecontroller.h"
#include "app/ptesselapplication.h"
#include "app/scheme/ptesseleventimagescheme.h"
#include "app/texts/appfiletypes.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/engine/qeboperator.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiocommand.h"
#include "audio/events/paudioimage.h"
#include "audio/media/imedialist.h"
#include "audio/media/ppreviewcontrollerbase.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/operators/qeboptrack.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "media/content/contentmanager.h"
#include "audio/streams/audiomemorystream.h"
#include "audio/tracks/mtracktemplates.h"
#include "editors/tracklist/mtracktemplatescontroller.h"
#include "editors/tracklist/ptracktemplateuihandler.h"
#include "audio/process/paudioprocess.h"
#include "audio/process/paudioprocessdialog.h"
#include "audio/warp/pstretchparameterdialog.h"
#include "audio/warp/pstretchsetup.h"
#include "base/actions/gactionprocessor.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/ffileselectorhost.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/streams/fmemorystream.h"
#include "editors/audio/paudioeventimage.h"
#include "editors/playorder/mplayorderlist.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "editors/sampleeditor/pgriddefinitiontool.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "editors/tracklist/mtracktemplatesflows.h"
#include "gui/application/grecentdocumentpaths.h"
#include "gui/controls/uvaluebox.h"
#include "gui/editing/ucrosshaircursor.h"
#include "gui/preferences/gpreference.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/tools/gtool.h"
#include "gui/views/geditmodifierpool.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowfactory.h"
#include "gui/windows/uwindowmanager.h"
#include "media/browser/foldermedium.h"
#include "media/lists/medialist.h"
#include "media/scanner/filesysobserver.h"
#include "media/scanner/scanstates.h"
#include "midi/setup/pmidisetup.h"
#include "editors/midi/pmidipartimage.h"
#include "model/access/maccessor.h"
#include "model/commands/mcommand.h"
#include "model/commands/minserttrackcommand.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/nodes/pinstrumentcategories.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "model/devices/studio/pstudio.h"
#include "model/editing/meditmethods.h"
#include "model/editing/meditunit.h"
#include "model/nodes/mdatanode.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtrackeventcolorcontroller.h"
#include "model/tracks/mtrackiconcontroller.h"
#include "platform/audiodriver/nulldevice.h"
#include "tessel/tests/audio/plugins/plugintesting.h"
#include "transportdevices/transportdevice.h"

#include "audio/preview/iaudiopreviewer.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/falerthost.h"
#include "base/notify/fhostclasses.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "gui/application/gdocument.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/uicondict.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ucarboneventhandler.h"
#include "media/database/mediabase.h"
#include "model/root/mproject.h"
#include "orlin/tests/media/database/databasetesting.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/files/settingsfolder.h"
#include "platform/files/standardfolders.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Turns the program's UTF-16 strings into UTF-8 std::string values, so that the expectations below
// can compare them with plain literals and print them readably when they fail.
std::string startupText(const Veltraxon::String& text)
{
    return utf8Of(text);
}

// Pins the naming rule the settings folder depends on: a version above 1 is appended after a
// space, while versions 1 and 0 give the bare name. A null name stands for the program's own, so
// version 2 with null gives "Quivra 2", the same text as version 2 with "Quivra".
TEST(ApplicationName, VersionsAndNames)
{
    struct Case
    {
        int32 version;
        const char16* name;
        const char* expected;
    };
    const Case cases[] = {
        {2, nullptr, "Quivra 2"},   {1, nullptr, "Quivra"},   {0, nullptr, "Quivra"},
        {2, u"Quivra", "Quivra 2"}, {3, u"Other", "Other 3"}, {1, u"Other", "Other"},
    };
    for (const Case& each : cases)
    {
        // The string starts with text in it, so a function that appended to its output would give
        // "left overQuivra 2" and fail the comparison.
        Veltraxon::String text(u"left over");
        makeApplicationName(text, each.version, each.name);
        EXPECT_EQ(startupText(text), each.expected) << each.version;
    }
}

// A project file as the program writes it, of a new project with the author.
void startupWriteProject(const std::string& file, const char16* author = u"Ann")
{
    // The arrangement gets no working folder, because it is written straight to a stream and
    // released again. It is reference counted, so the creating reference is dropped with
    // releaseRef and not with delete.
    auto* document = new PArrangement(nullptr);
    document->setAuthor(author);
    FMemoryStream stream;
    ASSERT_TRUE(PProjectFile::writeTo(stream, *document, {}));
    document->releaseRef();
    // After the write the stream stands at its end, so tell gives the number of bytes written. The
    // size has to be taken before the rewind, which moves the position back to the start for
    // reading.
    int64 size = 0;
    stream.tell(&size);
    std::string bytes(static_cast<size_t>(size), '\0');
    stream.rewind();
    int32 got = 0;
    stream.read(bytes.data(), static_cast<int32>(size), &got);
    // An ASSERT in this helper returns from the helper alone. The calling test goes on with the
    // failure recorded, which a start-up child later turns into its exit status.
    ASSERT_TRUE(QuivraTesting::writeFile(file, bytes));
}

// What a run of the program did, as its recording subclass saw it.
struct StartupSeen
{
    // Holds the status lines in the order they were shown, empty ones included, since the order
    // test expects an empty line between two named ones.
    std::vector<std::string> statuses;
    std::vector<std::string> opened;
    int32 created = 0;
    // The quit request as the program's own start left it. It is read before the recorder asks for
    // the quit itself, so true means the start-up gave up on its own.
    bool quitAsked = false;
};
// Filled by the overrides below and read by the checks. No test resets it, because each run
// happens in a freshly started child process where it begins empty.
StartupSeen gStartupSeen;

// Records the status lines, the projects it is asked to open and the new
// ones; opens what `opens` allows (by default everything) and then quits.
class RecordingApplication : public PTesselApplication
{
public:
    // The line is recorded first and then handed on, so the real start-up screen code still runs
    // in these tests.
    void showStartStatus(const char16* text) override
    {
        gStartupSeen.statuses.push_back(startupText(Veltraxon::String(text)));
        PTesselApplication::showStartStatus(text);
    }
    // The request is recorded even when `opens` is false, so a test can tell a project that was
    // asked for and refused from one that was not asked for. Returning null looks to the start-up
    // like a project that could not be opened.
    GDocument* openDocument(const FNPath& path, bool setProject) override
    {
        std::string native;
        path.toNative(native);
        gStartupSeen.opened.push_back(native);
        if (opens) return PTesselApplication::openDocument(path, setProject);
        return nullptr;
    }
    // Counts the attempt before deciding whether to allow it, so `created` can be 1 although no
    // project exists afterwards, as in the test where the program quits.
    GDocument* newDocument(int32 flags) override
    {
        ++gStartupSeen.created;
        if (opens) return PTesselApplication::newDocument(flags);
        return nullptr;
    }
    // Lets the whole start happen and then requests the quit, so that run() comes back and the
    // check can look at the started program. The order matters: saving the flag after setting it
    // would make quitAsked true in every run.
    void startUp() override
    {
        PTesselApplication::startUp();
        gStartupSeen.quitAsked = UController::instance().isQuitRequested();
        UController::instance().setQuitRequested(true);
    }
    // Set to false in `prepare`, this makes both opening and creating projects answer null. It has
    // to be changed before run(), since the start-up asks for its project there.
    bool opens = true;
};

// The temporary folder of one test. A test whose runs must find each other's
// files shares it with its death tests' children through the environment
// variable `shareAs` (each child would make the test's folders anew).
class StartupTemp
{
public:
    // With a null `shareAs` each process makes a folder of its own. With a name, the first process
    // makes the folder and publishes its path in the environment, and a death test's child, which
    // inherits that environment, finds the path and takes it over without making a folder.
    StartupTemp(const char* stem, const char* shareAs)
    {
        if (const char* shared = shareAs ? std::getenv(shareAs) : nullptr)
            path = shared;
        else
        {
            own = std::make_unique<QuivraTesting::TempFolder>(stem);
            path = own->path;
            if (shareAs) environment.set(shareAs, path.c_str());
        }
    }
    // An empty argument gives the folder itself without a trailing slash. Callers that need the
    // slash, such as the ones writing a path's parent into XML, add it themselves.
    std::string at(const std::string& relative) const
    {
        return relative.empty() ? path : path + "/" + relative;
    }

private:
    // Empty in a child that took its path from the environment. The folder's owner is then the
    // parent's object, which keeps the files there for the runs that follow.
    std::unique_ptr<QuivraTesting::TempFolder> own;
    QuivraTesting::ScopedEnvironment environment;

public:
    std::string path;
};

// A user's folders below one temporary folder: the configuration base
// ($XDG_CONFIG_HOME), the data folder and the program's Contents folder
// holding the program's skin and the demo projects (deep enough that the
// skin manager's climb for "skins" folders stays inside the temporary one).
class StartupFolders
{
public:
    // The members are built in their declared order, so `temp` has its path before `environment`
    // is redirected to it. With threadsafe death tests this constructor runs in the parent and
    // again in each child, so what it does has to work on a folder that is already filled, which
    // happens when `shareAs` is given.
    explicit StartupFolders(const char* name, bool withSkin = true, const char* shareAs = nullptr)
        : temp(name, shareAs), environment(temp.path)
    {
        // New projects go to Documents/"Quivra Projects" below the home.
        home.redirect(temp.path, {"HOME"});
        fs::create_directories(temp.at("HOME"));
        // The program's own settings folder, also for what the test writes
        // before the program runs.
        Veltraxon::String folder;
        // The null name and the program's version give "Quivra 2", which must stay the same as the
        // folder name written out in settings(). If the two differed, the tests would prepare and
        // read files in a folder the program does not use.
        makeApplicationName(folder, PTesselApplication::kProgramVersion, nullptr);
        Platform::setSettingsFolderName(utf8Of(folder));
        // The Contents folder is where the program looks for its skin, its demo projects and its
        // presets, so this redirection keeps a run away from an installed copy. It is set before
        // any test code can start the program.
        folders.set(Platform::kContentsFolder, temp.at("install/quivra/Contents"));
        fs::create_directories(temp.at("install/quivra/Contents/Projects"));
        // Without the copy there is no Resources folder at all, which is how one test brings about
        // a start that fails for want of a skin.
        if (withSkin)
        {
            fs::create_directories(temp.at("install/quivra/Contents/Resources"));
            // In a shared folder a child runs this again over the skin its parent already copied.
            // Without overwrite_existing, copy_file reports an existing target as an error and
            // throws.
            fs::copy_file(QuivraTesting::besideProgram("Resources/skin.xml"),
                          temp.at("install/quivra/Contents/Resources/skin.xml"),
                          fs::copy_options::overwrite_existing);
        }
    }
    // The two folder names follow the naming rule for versions: version 2 has its number in the
    // name, and version 1, the source of the settings migration, has none.
    std::string settings() const { return temp.at("XDG_CONFIG_HOME/Quivra 2"); }
    std::string previous() const { return temp.at("XDG_CONFIG_HOME/Quivra"); }
    std::string at(const std::string& relative) const { return temp.at(relative); }
    std::string touch(const std::string& relative) const
    {
        QuivraTesting::writeFile(temp.at(relative), "<x/>");
        return temp.at(relative);
    }

    // "Defaults.xml" in the settings folder, as the program writes it.
    bool writeDefaults(const std::function<void(FDefaults&)>& fill) const
    {
        // The folder has to exist before the save function writes into it, as the program that
        // would otherwise make it has not run yet.
        fs::create_directories(settings());
        // A pool of its own, not the shared instance: the values go to disk through it and reach
        // the program by being read at start, as in a real later start. The same save function the
        // program uses gives the file its real form.
        FDefaultPool pool;
        FDefaults* group = pool.getDefaults(PTesselApplication::kApplicationGroup);
        if (!group) return false;
        // The caller fills the program's own group. What it leaves out is missing from the file,
        // which is how the tests tell a value that is not stored from a stored zero.
        fill(*group);
        FDefaultPool::SaveFunction save = FDefaultPool::getSaveFunction();
        return save && save(FDefaultPool::kFileName, FDefaultPool::kRootElement, &pool);
    }
    // The settings file "DefProject" with one text under `key`.
    bool writeDefaultProject(const char* key, const char* text) const
    {
        // The save function takes an object and asks it for its attributes, so this small class
        // exists to hand over one text under a key chosen at run time. Its clone answers null
        // because it is made to be stored, not copied.
        struct File : CmObject
        {
            CmObject* clone() const override { return nullptr; }
            bool storeAttributes(FAttributes& attributes) override { return attributes.setString(key, text); }
            const char* key = nullptr;
            const char* text = nullptr;
        };
        fs::create_directories(settings());
        auto* file = new File;
        file->key = key;
        file->text = text;
        FDefaultPool::SaveFunction save = FDefaultPool::getSaveFunction();
        // The result is true just when a save function is installed and it reports success. The
        // object is kept until the call is over and then released, whichever way the call went.
        const bool saved = save && save(PTesselApplication::kDefaultProjectFile,
                                        PTesselApplication::kDefaultProjectRoot, file);
        file->releaseRef();
        return saved;
    }
    std::string defaults() const { return QuivraTesting::readFile(settings() + "/Defaults.xml"); }

private:
    // The order of these members is a rule: `environment` is initialised from temp.path, so `temp`
    // must come first. Destruction goes the other way round, so the redirections are taken back
    // while the folder still exists.
    StartupTemp temp;
    QuivraTesting::ScopedXdgFolders environment;
    QuivraTesting::ScopedEnvironment home;
    QuivraTesting::ScopedStandardFolders folders;
};

// Runs the program once on a headless display; `check` looks at what it did.
// A run consumes the start-up lists and closes the defaults pool, so each
// runs in a child process of its own; its failures make the exit status.
// `after` looks at what the program's end left on disk, in the child too:
// a death test's child makes the test's folders anew.
// A death test's child reports no results of its own: its failures are
// written to its standard error, which the parent shows.
void startupReportChildFailures()
{
    // Outside a running test there is no result to read, so the function returns quietly. Within
    // one, it reads the results gathered so far, including failures from the part of the test body
    // that ran before the child's own statement.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (!test) return;
    const testing::TestResult* result = test->result();
    // A result also holds parts that did not fail, so each is asked for failed(). A part without a
    // file name is shown as "?", because passing null for %s is undefined.
    for (int i = 0; result && i < result->total_part_count(); ++i)
        if (const testing::TestPartResult& part = result->GetTestPartResult(i); part.failed())
            std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(),
                         part.message());
}

// One whole program life: display and event loop up, application made, prepared, run, checked and
// released, then loop and display down, then the look at the disk. It must end in std::exit,
// because a death test statement that returns counts as a failure to die.
[[noreturn]] void runStartupChild(const std::function<void(RecordingApplication&)>& prepare,
                                  const std::function<void(RecordingApplication&)>& check,
                                  const std::function<void()>& after)
{
    // The parent shows the child's standard error: its failures go there.
    dup2(2, 1);
    // The display is made outside the inner block and so outlives the loop and the application
    // that use it. It is taken out of UPlatformDisplay once both are gone.
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    {
        Platform::EventLoop loop(&display);
        UCarbonEventHandler::instance().setEventLoop(&loop);
        // The quit flag belongs to the process-wide controller, so it is cleared here. A flag left
        // set by earlier code would make the program look as if it had asked to quit at its start.
        UController::instance().setQuitRequested(false);
        auto* application = new RecordingApplication;
        // `prepare` works between construction and run(). It sees what the constructor set, and
        // what it changes or registers is in place before the first start-up step.
        if (prepare) prepare(*application);
        application->run();
        // The check runs after the loop has ended but before the release, so the application, its
        // windows and its projects can still be looked at. What the end of the program writes is
        // not on disk yet.
        check(*application);
        // Releasing the application is the program's end, the point where settings are stored.
        // That is why `after` is called further down and not together with `check`.
        application->releaseRef();
        // The event handler holds a plain pointer to the loop, a local of this block, so it is
        // cleared before the loop goes out of scope.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
    }
    UPlatformDisplay::set(nullptr);
    if (after) after();
    startupReportChildFailures();
    std::fflush(stdout);
    // Failures are turned into exit status 1, which the parent sees as an unmet expectation of
    // status 0. std::exit does not unwind the stack, so locals of the test body are not destroyed
    // in the child; output is flushed before it.
    std::exit(testing::Test::HasFailure() ? 1 : 0);
}

// The one entry for tests that run the whole program. `prepare` and `after` may be null, `check`
// may not, as it is called without a test. All three run in the child, so what they write to
// variables does not reach the parent; results have to travel by exit status or through files.
void runStartup(const std::function<void(RecordingApplication&)>& prepare,
                const std::function<void(RecordingApplication&)>& check,
                const std::function<void()>& after = nullptr)
{
    // In the threadsafe style the child is a new process that runs the test body from its
    // beginning up to its own death test, passing over earlier ones. Code before a runStartup call
    // is thus executed in the parent and in the child, and the lambdas see the child's own
    // objects.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runStartupChild(prepare, check, after), testing::ExitedWithCode(0), "");
}

// A made application's end closes the defaults pool for the rest of the
// process: such cases run in a child of their own.
[[noreturn]] void runStartupBodyChild(const std::function<void()>& body)
{
    // Standard output is joined to standard error for the same reason as in the full run: the
    // parent shows the latter.
    dup2(2, 1);
    UController::instance().setQuitRequested(false);
    body();
    startupReportChildFailures();
    std::fflush(stdout);
    std::exit(testing::Test::HasFailure() ? 1 : 0);
}

// Like runStartup but with no display, event loop or application: the body makes what it needs and
// must release it itself. It suits tests that call single methods of an application that is not
// run.
void inStartupChild(const std::function<void()>& body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runStartupBodyChild(body), testing::ExitedWithCode(0), "");
}

// Checks the visible course of a first start with an empty settings folder, then what the end of
// the program left on disk. The lambdas keep references to `folders`, which the child has built
// for itself.
TEST(ProgramStartUpSteps, TheStatusLinesFollowInOrderAndTheFirstStartIsRemembered)
{
    StartupFolders folders("startupstatus");
    runStartup(
        nullptr,
        [&](RecordingApplication& application)
        {
            EXPECT_FALSE(application.isStartFailed());
            const std::vector<std::string> expected = {"Loading GUI Resources ...",
                                                       "Global Settings",
                                                       "Devices",
                                                       "Ubra Inputs",
                                                       "",
                                                       "Content",
                                                       "Loading Project"};
            // The devices and start-up records write lines of their own in between.
            size_t next = 0;
            // Looks for the expected lines as a subsequence: `next` moves on when the line it
            // waits for appears and stays put for others. With "Global Settings", a foreign line
            // and then "Devices", it goes from 1 to 2, stays at 2 and goes to 3. A line that comes
            // too early is not counted, so a wrong order leaves `next` short.
            for (const std::string& status : gStartupSeen.statuses)
                if (next < expected.size() && status == expected[next]) ++next;
            // On failure `next` is the index of the first line that did not come. The minimum
            // keeps the index valid inside the message.
            EXPECT_EQ(next, expected.size())
                << "missing or out of order: " << expected[std::min(next, expected.size() - 1)];
            // The search above would accept foreign lines before the first and after the last
            // expected one, so both ends are compared exactly.
            EXPECT_EQ(gStartupSeen.statuses.front(), expected.front());
            EXPECT_EQ(gStartupSeen.statuses.back(), expected.back());
            EXPECT_TRUE(gStartupSeen.opened.empty());
            EXPECT_EQ(gStartupSeen.created, 1) << "nothing to open: a new project";
            // The recorder itself sets a quit request after the start, so the saved flag is asked
            // here and not the controller.
            EXPECT_FALSE(gStartupSeen.quitAsked);
            EXPECT_NE(application.getFirstWindow(), nullptr);
            EXPECT_EQ(FFileType::findRegistered(u"veltraxon-project"), &AppFileTypes::getProjectFileType())
                << "the first step registers the project file type";
            EXPECT_EQ(PInstrumentCategories::findCategory(u"Axentrum"), u"Instrument");
            EXPECT_EQ(PInstrumentCategories::findCategory(u"TemrixOne"), u"Instrument");
            EXPECT_EQ(PInstrumentCategories::countInstruments(u"Instrument"), 2);
            // These values are set by the start-up's first step and are process-wide, so they can
            // still be read after the loop has ended.
            EXPECT_EQ(GTool::getCopyModifiers(), 4u) << "the drag tools' modifiers";
            EXPECT_EQ(GTool::getSharedCopyModifiers(), 0u);
            EXPECT_EQ(GTool::getConstraintModifiers(), 0u);
        },
        [&]
        {
            // Read after the application was released, because the defaults are written at its
            // end. The stored "Was Running" is what makes the next start a later one, as the test
            // on the first project shows.
            const std::string defaults = folders.defaults();
            EXPECT_NE(defaults.find("Was Running"), std::string::npos) << defaults;
            EXPECT_NE(defaults.find("Show Tips"), std::string::npos);
            EXPECT_EQ(defaults.find("Old Project Paths"), std::string::npos) << "an empty list is not stored";
            EXPECT_TRUE(
                fs::is_directory(folders.at("XDG_DATA_HOME/Veltraxon/Cache/Track Picture Thumbnails")));
            EXPECT_TRUE(fs::is_directory(folders.at("install/quivra/Contents/Qeb3 Presets")));
            EXPECT_FALSE(fs::exists(folders.previous()))
                << "the settings folder of this version is \"Quivra 2\"";
        });
}

// The service start-up starts first, while the program runs, and ends with it.
int32 gStartupServicesAlive = 0;

// Counts its living objects, so one number tells whether the service was made, whether it is still
// held, and whether the program's end let it go. It is registered through a factory that makes a
// new object each time.
struct StartupTestService : CmObject
{
    StartupTestService() { ++gStartupServicesAlive; }
    ~StartupTestService() override { --gStartupServicesAlive; }
    CmObject* clone() const override { return nullptr; }
};

// The second step's content folders: the track presets' categories, the
// program's presets folder and the installed "Quivra Content" folders become
// content folders and are scanned; the thumbnails' folder goes to the track
// pictures; the MIDI setup's and the mixer's start-up options are on; a
// service registered under the first identifier runs from the start to the end.
TEST(ProgramStartUpSteps, TheSecondStepHandsOnItsFoldersAndStartsTheServices)
{
    StartupFolders folders("startupcontent");
    // The folder is made before the run because the start-up takes in content folders it finds on
    // disk. Made later, it would not be among the folders checked below.
    fs::create_directories(folders.at("XDG_DATA_HOME/Quivra Content"));
    runStartup(
        [&](RecordingApplication&)
        {
            // Registered in `prepare`, since the services are made while the program starts. The
            // last argument ties the component to the first service identifier; nothing is
            // registered under the second, so exactly one service is expected.
            FComponentRegistry::instance()->registerComponent(
                "Service", "StartupTestService", 1,
                [](Veltraxon::FUnknown*, FComponentDescription*) -> CmObject*
                { return new StartupTestService; },
                PTesselApplication::kFirstServiceId.toTUID());
        },
        [&](RecordingApplication& application)
        {
            // An ASSERT, because the next line takes element 0. Inside a lambda it returns from
            // the lambda alone, and the child still releases the application and reports the
            // failure.
            ASSERT_EQ(application.getServiceComponents().size(), 1u) << "the second identifier has none";
            EXPECT_NE(dynamic_cast<StartupTestService*>(application.getServiceComponents()[0]), nullptr);
            EXPECT_EQ(gStartupServicesAlive, 1);
            EXPECT_EQ(MTrackTemplatesManager::instance().getCategories(),
                      (std::vector<std::string>{"instrument", "audio"}));
            // Track preset files reach the media library as media.
            bool presetFactory = false;
            // The factories are searched by their type, as their place in the registry depends on
            // the order in which they were registered. The same search is used for the handlers
            // and the folder media below.
            for (int32 i = 0; i < WzMedia::PMediaRegistry::instance().countFactories(); ++i)
                presetFactory = presetFactory || dynamic_cast<PTrackTemplateFileFactory*>(
                                                     WzMedia::PMediaRegistry::instance().getFactory(i));
            EXPECT_TRUE(presetFactory);
            // ... and "Create Track" makes tracks of them.
            bool presetHandler = false;
            for (int32 i = 0; i < WzMedia::PMediaRegistry::instance().countHandlers(); ++i)
                presetHandler = presetHandler || dynamic_cast<PTrackTemplateUIHandler*>(
                                                     WzMedia::PMediaRegistry::instance().getHandler(i));
            EXPECT_TRUE(presetHandler);
            // Folders reach the media list as folder media, which go inside.
            bool folderFactory = false;
            for (int32 i = 0; i < WzMedia::PMediaRegistry::instance().countFactories(); ++i)
                folderFactory = folderFactory || dynamic_cast<WzMedia::FolderMediumFactory*>(
                                                     WzMedia::PMediaRegistry::instance().getFactory(i));
            EXPECT_TRUE(folderFactory);
            bool folderHandler = false;
            for (int32 i = 0; i < WzMedia::PMediaRegistry::instance().countHandlers(); ++i)
                folderHandler = folderHandler || dynamic_cast<WzMedia::FolderMediumUIHandler*>(
                                                     WzMedia::PMediaRegistry::instance().getHandler(i));
            EXPECT_TRUE(folderHandler);
            // The plug-in editors' preset menus hold result lists of the media layer.
            WzMedia::IMediaList* results = WzMedia::createMediaResultList();
            EXPECT_NE(dynamic_cast<WzMedia::MediaList*>(results), nullptr);
            // The list comes with a reference for the caller, so the test gives it back once its
            // type has been checked.
            if (results) results->release();
            EXPECT_TRUE(MTrackTemplatesManager::instance().hasPresetFlows()) << "the header's preset commands";
            // The media browser's preview pane, made through the maker the
            // media layer's start-up installs, previews track presets and Qeb
            // presets, then audio files and MIDI loops (their records' order
            // is the link's).
            {
                // The pane is made by the installed maker and belongs to the test, which releases
                // it at the end of the block. Null would mean that the media layer's start-up did
                // not install the maker.
                WzMedia::PreviewPane* pane = WzMedia::PreviewPane::make();
                ASSERT_NE(pane, nullptr);
                EXPECT_STREQ(pane->className(), "WzMedia::PPreviewContainer");
                std::vector<std::string> previews;
                for (int32 i = 0; i < pane->countControllers(); ++i)
                    previews.push_back(pane->getControllerAt(i)->mediaType());
                // The first three previews have a fixed order and are compared as they come; the
                // rest are sorted, so "MidiLoop", "Audio" is accepted like "Audio", "MidiLoop".
                // The size test keeps begin() + 3 within the list when fewer were made.
                if (previews.size() > 3) std::sort(previews.begin() + 3, previews.end());
                EXPECT_EQ(previews, (std::vector<std::string>{"TrackPreset|Instrument", "TrackPreset|Midi",
                                                              "QebPreset", "Audio", "MidiLoop"}));
                pane->releaseRef();
            }
            // No content folder chosen yet: saved presets go to the program's
            // content folder in the user's data folder.
            if (FNPath* presets = TrackPresetFlows::presetFolder("Audio"))
            {
                std::string native;
                presets->toNative(native);
                presets->releaseRef();
                // A folder's native path may end in a slash, while the paths built by the tests do
                // not. The loop makes "/a/b/" into "/a/b", and the length test leaves a lone "/"
                // as it is.
                while (native.size() > 1 && native.back() == '/')
                    native.pop_back();
                EXPECT_EQ(native, folders.at("XDG_DATA_HOME/Quivra Content/Track Presets/Audio"));
            }
            else
                ADD_FAILURE() << "no folder for saved presets";
            const WzMedia::ContentManager& content = WzMedia::ContentManager::instance();
            for (const std::string& folder : {folders.at("install/quivra/Contents/Qeb3 Presets"),
                                              folders.at("XDG_DATA_HOME/Quivra Content")})
            {
                // Membership is checked, not the whole list, since the start-up may take in
                // further folders. The folder is added to the message because the loop checks two
                // of them.
                EXPECT_NE(std::find(content.contentFolders.begin(), content.contentFolders.end(), folder),
                          content.contentFolders.end())
                    << folder;
                ASSERT_NE(WzMedia::ScanStates::getInstance(), nullptr);
                EXPECT_EQ(WzMedia::ScanStates::getInstance()->getState(folder), WzMedia::kScanNone) << folder;
                // Changes other programs make there reach the database.
                const WzMedia::FileSysObserver* observer = WzMedia::FileSysObserver::getInstance();
                // The observer is asked watch by watch, with the trailing slash taken off, as it
                // has no lookup by path in use here. Finding the folder once is enough.
                bool watched = false;
                for (int32 i = 0; i < observer->countWatches(); ++i)
                {
                    std::string native;
                    observer->watchAt(i)->toNative(native);
                    while (native.size() > 1 && native.back() == '/')
                        native.pop_back();
                    watched = watched || native == folder;
                }
                EXPECT_TRUE(watched) << folder;
            }
            EXPECT_EQ(content.startupCompletion, 1);
            // The user's library folder is made; there is no library in it.
            EXPECT_TRUE(std::filesystem::is_directory(folders.at("XDG_DATA_HOME/Veltraxon/Content/QEB Sound")));
            EXPECT_TRUE(content.getLibraries().empty());
            EXPECT_EQ(MTrackIconController::getThumbnailFolder(),
                      folders.at("XDG_DATA_HOME/Veltraxon/Cache/Track Picture Thumbnails"));
            // The picture library sees the content manager's folders.
            EXPECT_EQ(MTrackIconController::getContentFolders().all, content.contentFolders);
            // No content folder chosen yet: new pictures go to the program's
            // content folder in the user's data folder.
            ASSERT_TRUE(content.userContentFolder.empty());
            // With no folder chosen by the user the picture library falls back to the program's
            // content folder. The assertion before it makes sure that this is the case being
            // looked at.
            EXPECT_EQ(MTrackIconController::getContentFolders().user,
                      folders.at("XDG_DATA_HOME/Quivra Content"));
            EXPECT_FALSE(
                std::filesystem::exists(folders.at("XDG_DATA_HOME/Quivra Content") + "/Track Pictures"))
                << "the cache pass makes no picture folder; the first picture the user adds does";
            EXPECT_TRUE(PMidiSetup::instance()->hasStartupOption());
            EXPECT_TRUE(QEBMixerDevice::hasStartupOption());
        },
        [&] { EXPECT_EQ(gStartupServicesAlive, 0) << "released with the program"; });
}

// The content manager's settings file of an older program: its folders are
// this run's; what the run's end writes holds them under the current keys
// and none of the older ones.
TEST(ProgramStartUpSteps, TheContentFoldersOfTheLastRunAreReadAndWrittenAtTheEnd)
{
    StartupFolders folders("startupcontentsettings");
    fs::create_directories(folders.at("mine"));
    fs::create_directories(folders.settings());
    // Builds the stored form of one folder path: "Path" is the parent with a closing slash and
    // "Name" the last part, so "mine" stands for the folder of that name below the test's folder.
    // A null key gives a nameless list item with ID 1; a key gives a named object with ID 2, so
    // the two IDs in the file differ.
    auto folderObject = [&](const char* name, const char* key)
    {
        return std::string("<obj class=\"FNPath\"") + (key ? std::string(" name=\"") + key + "\"" : "") +
               " ID=\"" + (key ? "2" : "1") + "\"><string name=\"Name\" value=\"" + name +
               "\" wide=\"true\"/><string name=\"Path\" value=\"" + folders.at("") +
               "/\" wide=\"true\"/><int name=\"Type\" value=\"1\"/><int name=\"PathType\" "
               "value=\"2\"/></obj>";
    };
    // The list is stored under the older key and the active folder under the current one. The
    // program has to understand both, as the checks expect "mine" as user content and as the
    // active folder.
    ASSERT_TRUE(QuivraTesting::writeFile(
        folders.settings() + "/ContentManager.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><ContentManager><list name=\"Tonvale User Content\" "
        "type=\"obj\">" +
            folderObject("mine", nullptr) + "</list>" + folderObject("mine", "Active User Content") +
            "</ContentManager>"));
    runStartup(
        nullptr,
        [&](RecordingApplication&)
        {
            const WzMedia::ContentManager& content = WzMedia::ContentManager::instance();
            EXPECT_EQ(content.userContent, (std::vector<std::string>{folders.at("mine")}));
            EXPECT_EQ(content.getUserContentFolder(), folders.at("mine"));
            // The scan roots are checked as well as the lists, because a folder that was read but
            // not handed to the scanner would leave the user's media unfound.
            const std::vector<std::string> roots = content.getScanRoots();
            EXPECT_NE(std::find(roots.begin(), roots.end(), folders.at("mine")), roots.end());
            EXPECT_EQ(MTrackIconController::getContentFolders().user, folders.at("mine"));
        },
        [&]
        {
            // Read in `after`, once the manager has written its settings at the program's end. The
            // file is then the program's own text, so a remaining older key could come from
            // nowhere but the rewriting.
            const std::string written = QuivraTesting::readFile(folders.settings() + "/ContentManager.xml");
            EXPECT_EQ(written.find("Tonvale"), std::string::npos) << written;
            const size_t user = written.find("\"QEB Sound User Content\"");
            const size_t active = written.find("\"Active User Content\"");
            EXPECT_NE(user, std::string::npos) << written;
            EXPECT_NE(active, std::string::npos) << written;
            // The order in the file is part of what is expected: the list of user folders comes
            // before the active one.
            EXPECT_LT(user, active) << written;
            EXPECT_NE(written.find("value=\"mine\""), std::string::npos) << written;
        });
}

// The content folders of the user's library folder join the content
// folders (its "User Content" does not), a deleted user content folder that
// was active gives way to "User Content", which is made, the plug-in preset
// folders that are there are handed in, and the user content is watched.
TEST(ProgramStartUpSteps, TheLibraryFoldersContentThePresetFoldersAndTheUserContentReachTheManager)
{
    StartupFolders folders("startuplibraryfolders");
    const std::string library = folders.at("XDG_DATA_HOME/Veltraxon/Content/QEB Sound");
    // "gone" is left out of this list on purpose: it is named in the settings file below but does
    // not exist on disk, which makes it the deleted folder of this test.
    for (const std::string& folder :
         {library + "/Drums", folders.at("mine"), folders.at("XDG_DATA_HOME/QEB3 Presets"),
          folders.at("install/quivra/Contents/QEB3 Presets")})
        fs::create_directories(folder);
    fs::create_directories(folders.settings());
    // Here the caller gives the ID, as three objects go into the file and each needs its own. The
    // folder "gone" is written twice, once in the list with ID 2 and once as the active folder
    // with ID 3.
    auto folderObject = [&](const char* name, const char* key, const char* id)
    {
        return std::string("<obj class=\"FNPath\"") + (key ? std::string(" name=\"") + key + "\"" : "") +
               " ID=\"" + id + "\"><string name=\"Name\" value=\"" + name +
               "\" wide=\"true\"/><string name=\"Path\" value=\"" + folders.at("") +
               "/\" wide=\"true\"/><int name=\"Type\" value=\"1\"/><int name=\"PathType\" "
               "value=\"2\"/></obj>";
    };
    ASSERT_TRUE(QuivraTesting::writeFile(
        folders.settings() + "/ContentManager.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><ContentManager><list name=\"QEB Sound User Content\" "
        "type=\"obj\">" +
            folderObject("mine", nullptr, "1") + folderObject("gone", nullptr, "2") + "</list>" +
            folderObject("gone", "Active User Content", "3") + "</ContentManager>"));
    runStartup(
        nullptr,
        [&](RecordingApplication&)
        {
            const WzMedia::ContentManager& content = WzMedia::ContentManager::instance();
            // A plain lookup by full path, used for several of the manager's lists, where the
            // place of a folder does not matter to the test.
            auto listed = [](const std::vector<std::string>& list, const std::string& folder)
            { return std::find(list.begin(), list.end(), folder) != list.end(); };
            EXPECT_TRUE(listed(content.contentFolders, library + "/Drums"));
            EXPECT_FALSE(listed(content.contentFolders, library + "/User Content"));
            // The whole list is compared to show both effects at once: "gone" has been dropped,
            // and "User Content" has been added after the folder that was kept.
            EXPECT_EQ(content.userContent,
                      (std::vector<std::string>{folders.at("mine"), library + "/User Content"}));
            // The stored active folder no longer exists, so the library's "User Content" takes its
            // place. Since the test did not create it, its presence on disk shows that the
            // start-up made it.
            EXPECT_EQ(content.getUserContentFolder(), library + "/User Content");
            EXPECT_TRUE(fs::is_directory(library + "/User Content"));
            EXPECT_TRUE(listed(content.presetFolders, folders.at("XDG_DATA_HOME/QEB3 Presets")));
            EXPECT_TRUE(listed(content.presetFolders, folders.at("install/quivra/Contents/QEB3 Presets")));
            ASSERT_NE(WzMedia::ScanStates::getInstance(), nullptr);
            EXPECT_NE(WzMedia::ScanStates::getInstance()->getState(library + "/Drums"), WzMedia::kScanExcluded);
            EXPECT_TRUE(content.isObservingUserContent());
            const WzMedia::FileSysObserver* observer = WzMedia::FileSysObserver::getInstance();
            bool watched = false;
            // The active folder is now "User Content", so a watch on "mine" shows that the
            // observer covers the other user folders as well.
            for (int32 i = 0; i < observer->countWatches(); ++i)
            {
                std::string native;
                observer->watchAt(i)->toNative(native);
                while (native.size() > 1 && native.back() == '/')
                    native.pop_back();
                watched = watched || native == folders.at("mine");
            }
            EXPECT_TRUE(watched) << "a user content folder that is not the active one";
        },
        nullptr);
}

// The first start makes the media database in the program's settings
// folder; what the outside tool finds there is the whole schema.
TEST(ProgramStartUpSteps, AFreshSettingsFolderGetsTheMediaDatabase)
{
    StartupFolders folders("startupmediabase");
    runStartup(nullptr,
               [&](RecordingApplication&)
               {
                   // The instance must have been created by this run, not opened, as the child
                   // began with an empty settings folder. That is what wasCreated tells.
                   WzMedia::MediaBase* base = WzMedia::MediaBase::instance();
                   ASSERT_NE(base, nullptr);
                   EXPECT_TRUE(base->wasCreated());
                   std::vector<FNPath> own;
                   base->collectOwnFiles(own);
                   // Two files belong to the database; the first is the database file itself, and
                   // its place in the settings folder is what the test pins.
                   ASSERT_EQ(own.size(), 2u);
                   std::string native;
                   own[0].toNative(native);
                   EXPECT_EQ(native, folders.settings() + "/karnbox.db");
               },
               [&]
               {
                   // The database is queried after the program's end with a separate tool, so the
                   // check covers what reached the disk and not what the program held in memory.
                   // The tool answers rows as a JSON array, which is compared as text.
                   const std::string file = folders.settings() + "/karnbox.db";
                   EXPECT_EQ(DatabaseTesting::cli(file, "SELECT name FROM sqlite_master WHERE type = 'table' "
                                                        "ORDER BY name"),
                             R"([{"name":"attribs"},{"name":"dbinfo"},{"name":"media"},{"name":"volumes"}])");
                   EXPECT_EQ(DatabaseTesting::cli(file, "SELECT value FROM dbinfo WHERE key = 'dbversion'"),
                             R"([{"value":"2.1.0"}])");
                   EXPECT_EQ(DatabaseTesting::cli(file, "SELECT value FROM dbinfo WHERE key = 'creatorApp'"),
                             R"([{"value":"Quivra"}])");
                   // The comparison is done in SQL and gives 1 when it holds, so new attributes
                   // can be added without changing this test as long as there are more than fifty.
                   EXPECT_EQ(DatabaseTesting::cli(file, "SELECT count(*) > 50 AS many FROM attribs"),
                             R"([{"many":1}])");
                   // The word unique is a keyword in SQL, so the column name is quoted and renamed
                   // to u in the answer.
                   EXPECT_EQ(DatabaseTesting::cli(file, "SELECT name, \"unique\" AS u FROM pragma_index_list('media')"),
                             R"([{"name":"f1","u":1}])");
               });
}

// A skin with the trees' folder bitmaps gives the icon dictionary its folder
// icons; the program's own skin has none and leaves the built-in ones.
TEST(ProgramStartUpSteps, TheSkinsFolderBitmapsBecomeTheFolderIcons)
{
    // Both cases run in one test with folders and a child of their own. The second case is the
    // counterpart that shows the icons come from the skin and are not simply there.
    for (const bool withBitmaps : {true, false})
    {
        SCOPED_TRACE(withBitmaps);
        StartupFolders folders("startupicons");
        // A skin of the test's own either way: the program's own has both.
        ASSERT_TRUE(QuivraTesting::writeFile(
            folders.at("install/quivra/Contents/Resources/skin.xml"),
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin><header><info name=\"Skin-Name\" "
                        "value=\"Icons\"/></header><resources>") +
                (withBitmaps ? "<bitmap name='bmTreeFolderClosed' path='closed.png'/>"
                               "<bitmap name='bmTreeFolderOpened' path='open.png'/>"
                             : "") +
                "</resources><templates><template name='Quivra' size='0,0,10,10'/></templates></skin>\n"));
        runStartup(nullptr,
                   [&](RecordingApplication& application)
                   {
                       ASSERT_FALSE(application.isStartFailed());
                       UIconDict* icons = UIconDict::getCurrent();
                       ASSERT_NE(icons, nullptr);
                       // The comparison is expected to equal the case's flag: true with the
                       // bitmaps, false without them. As a null icon would also differ from a
                       // bitmap, the folder icon is checked for null separately.
                       EXPECT_EQ(icons->getFolderIcon() == UBitmap::getBitmap("bmTreeFolderClosed"),
                                 withBitmaps);
                       EXPECT_EQ(icons->getOpenFolderIcon() == UBitmap::getBitmap("bmTreeFolderOpened"),
                                 withBitmaps);
                       EXPECT_NE(icons->getFolderIcon(), nullptr);
                   });
    }
}

// The cross-hair's page comes after the settings were read: the stored
// settings still reach the cursor at start-up.
TEST(ProgramStartUpSteps, TheStoredCrossHairSettingsAreReadAtStart)
{
    StartupFolders folders("startupcrosshair");
    fs::create_directories(folders.settings());
    {
        // The values belong to the cursor's own preference group, not to the application's group,
        // so the file is written here and not through writeDefaults. The block ends the pool
        // before the program starts.
        FDefaultPool pool;
        FDefaults* group = pool.getDefaults(UCrossHairCursor::kPreferenceGroup);
        ASSERT_NE(group, nullptr);
        group->setInt(UCrossHairCursor::kShowKey, 1);
        group->setInt(UCrossHairCursor::kMaskWidthKey, 3);
        FDefaultPool::SaveFunction save = FDefaultPool::getSaveFunction();
        ASSERT_TRUE(save && save(FDefaultPool::kFileName, FDefaultPool::kRootElement, &pool));
    }
    // The cursor's state is process-wide, so it is switched off first. The child executes this
    // line too, and therefore an enabled cursor after the start can be put down to the stored
    // setting.
    UCrossHairCursor::setEnabled(false);
    runStartup(nullptr,
               [&](RecordingApplication& application)
               {
                   ASSERT_FALSE(application.isStartFailed());
                   EXPECT_TRUE(UCrossHairCursor::isEnabled()) << "\"Show Cursor\" as stored";
                   EXPECT_EQ(UCrossHairCursor::settings().maskWidth, 3);
               });
    // Puts the cursor back in the parent process, where later tests of the same program may
    // follow.
    UCrossHairCursor::setEnabled(false);
}

// Which project the second step opens, from the stored start and the files.
TEST(ProgramStartUpSteps, TheFirstProjectComesFromTheDefaultTheLastPathOrANewOne)
{
    // Names the project each case should end with. kNothing means that no file is opened, in which
    // case the start-up makes a new project.
    enum Expect
    {
        kDemo,
        kLast,
        kNamed,
        kNothing
    };
    // One start described by what is on disk before it and what must follow. `wasRunning` false
    // leaves the key out and so makes a first start; `lastKept` tells whether the stored last path
    // is still there while the project is open.
    struct Case
    {
        const char* name;
        bool wasRunning;
        const char* defKey; // null: no file
        const char* defProject;
        int32 startupOption; // -1: not stored
        bool lastExists;
        Expect opened;
        bool lastKept;
        bool named = false; // a project on the command line
    };
    // Read together, the rows give the order of choice. A named project comes before everything,
    // and the default project counts on a first start alone. Then comes the last path, unless
    // option 1 is stored, and a new project is the last resort. The last path is taken out of the
    // settings once it is used or found missing, but it stays when another source decided.
    const Case cases[] = {
        {"first start opens the default project", false, "project", "Demo/Demo.qproj", -1, true, kDemo, true},
        {"a default without project falls through", false, "other", "Demo/Demo.qproj", -1, true, kLast,
         false},
        {"a default naming no file falls through", false, "project", "Gone.qproj", 0, true, kLast, false},
        {"later starts never read the default", true, "project", "Demo/Demo.qproj", 0, true, kLast, false},
        {"option 1 neither opens nor clears", true, nullptr, nullptr, 1, true, kNothing, true},
        {"a missing last project is cleared", true, nullptr, nullptr, 0, false, kNothing, false},
        {"a named project opens alone, the last one kept", true, nullptr, nullptr, 0, true, kNamed, true, true},
        {"a named project on the first start opens alone", false, "project", "Demo/Demo.qproj", -1, true, kNamed,
         true, true},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        StartupFolders folders("startupproject");
        const std::string demo = folders.at("install/quivra/Contents/Projects/Demo/Demo.qproj");
        // All the projects are real files written by the program's own writer, since the start-up
        // does open them. The default project's name is relative to the Projects folder:
        // "Demo/Demo.qproj" leads to this file.
        startupWriteProject(demo);
        const std::string last = folders.at("Projects/Last/Last.qproj");
        // A last path is stored in each case, but its file is written just when the case wants it,
        // which gives the row with a missing last project.
        if (each.lastExists) startupWriteProject(last);
        const std::string named = folders.at("Projects/Named/Named.veltraxon-project");
        startupWriteProject(named);
        ASSERT_TRUE(folders.writeDefaults(
            [&](FDefaults& group)
            {
                // The value is written for later starts alone. A first start must have no such
                // key, not a zero under it.
                if (each.wasRunning) group.setInt(PTesselApplication::kWasRunningKey, 1);
                if (each.startupOption >= 0)
                    group.setInt(PTesselApplication::kStartupOptionKey, each.startupOption);
                // The path is made with new and handed to the group, which stores it with the
                // other values. It names the file whether or not that file exists.
                group.setObject(PTesselApplication::kLastPathKey,
                                new FNPath(FNPath::fromNative(last, FPath::kFile)));
            }));
        if (each.defKey)
        {
            ASSERT_TRUE(folders.writeDefaultProject(each.defKey, each.defProject));
        }
        runStartup(
            [&](RecordingApplication&)
            {
                // A project named on the command line reaches the program as a pending document.
                // It is added before run(), so that the start-up finds it when it chooses its
                // project.
                if (each.named) UPlatformController::get()->addPendingDocument(named);
            },
            [&](RecordingApplication& application)
            {
                // At most one entry is expected, so comparing whole lists also shows that no
                // second project was tried along the way. In the row with a missing last project
                // the list must stay empty, meaning the file is not even asked for.
                std::vector<std::string> expected;
                if (each.opened == kDemo) expected.push_back(demo);
                if (each.opened == kLast) expected.push_back(last);
                if (each.opened == kNamed) expected.push_back(named);
                EXPECT_EQ(application.countDocuments(), 1) << "one project, new or opened";
                EXPECT_EQ(gStartupSeen.opened, expected);
                EXPECT_EQ(gStartupSeen.created, each.opened == kNothing ? 1 : 0);
                // While the project is open, before its window remembers it.
                FDefaults* group =
                    FDefaultPool::instance()->getDefaults(PTesselApplication::kApplicationGroup);
                // The live pool is read here, not the file: at this moment the key reflects the
                // choice at start, and closing the project later writes it anew.
                ASSERT_NE(group, nullptr);
                EXPECT_EQ(group->getObject(PTesselApplication::kLastPathKey) != nullptr, each.lastKept);
            },
            [&]
            {
                // The project open at the end is the next start's last one;
                // a new, untitled one leaves none.
                const std::string defaults = folders.defaults();
                // At the program's end the open project becomes the last one, so the file names
                // exactly the project the case opened. With "Demo" opened, "Last.qproj" must be
                // gone from the file although the key was still held during the run.
                EXPECT_EQ(defaults.find("Demo.qproj") != std::string::npos, each.opened == kDemo) << defaults;
                EXPECT_EQ(defaults.find("Last.qproj") != std::string::npos, each.opened == kLast) << defaults;
                EXPECT_EQ(defaults.find("Named.veltraxon-project") != std::string::npos, each.opened == kNamed) << defaults;
                EXPECT_NE(defaults.find("Was Running"), std::string::npos);
            });
    }
}

// The project window's play-order page offers the project's arranger track
// to the transport device: next marker finds the track's ranges.
TEST(ProgramStartUpSteps, TheTransportsMarkersComeFromTheProjectsArrangerTrack)
{
    StartupFolders folders("startupmarkers");
    runStartup(nullptr,
               [](RecordingApplication&)
               {
                   // The new project made by the start is used, as the child has no stored project
                   // to open.
                   PArrangement* project = PProjectManagement::getActiveArrangement();
                   ASSERT_NE(project, nullptr);
                   CmLinkedList tracks;
                   // The list borrows the tracks, which belong to the project. Ownership 0 keeps
                   // the list from releasing them when it goes out of scope.
                   tracks.ownership = 0;
                   project->getRoot()->collectTracks(tracks, false, false);
                   MPlayRangeTrackEvent* arranger = nullptr;
                   for (int32 i = 0; i < tracks.count(); ++i)
                       if (tracks.at(i)->isA("MPlayRangeTrackEvent"))
                           arranger = static_cast<MPlayRangeTrackEvent*>(tracks.at(i));
                   ASSERT_NE(arranger, nullptr);
                   TransportDevice* transport = TransportDevice::getInstance();
                   ASSERT_NE(transport, nullptr);
                   // The transport knows its marker track through an interface, so the cast goes
                   // through the object's class name to reach the accessor behind it. Null would
                   // mean another kind of marker track or none.
                   auto* accessor = static_cast<PMarkerTrackAccessor*>(
                       CmObject::castFromUnknown(transport->getMarkerTrack(), "PMarkerTrackAccessor"));
                   ASSERT_NE(accessor, nullptr) << "the start-up installs no marker track";
                   EXPECT_EQ(accessor->getPlayRangeTrack(), arranger);

                   auto* range = new MPlayRangeEvent;
                   // In the track's units; the accessor reads seconds.
                   range->setStart(3000.0);
                   range->setLength(1000.0);
                   // Events are inserted through a write accessor of the track's node, which is
                   // released again at once so that the change is complete before the markers are
                   // read.
                   MAccessor* write = arranger->getChildNode()->createAccessor(MAccessor::kWrite);
                   write->insert(range);
                   write->release();
                   const double start = arranger->getEventStart(0);
                   ASSERT_GT(start, 0.0);
                   // The search starts half a second before the range, and findMarker changes
                   // `position` in place. It must answer 1 and leave exactly the range's start
                   // there, which also shows that the accessor and the track agree on the
                   // conversion to seconds.
                   double position = start - 0.5;
                   EXPECT_EQ(transport->getMarkerTrack()->findMarker(0, position), 1);
                   EXPECT_DOUBLE_EQ(position, start);
               });
}

TEST(ProgramStartUpSteps, WithoutAnyProjectTheProgramQuits)
{
    StartupFolders folders("startupnoproject");
    // Switching off `opens` makes the attempt at a new project fail. With nothing stored to open,
    // the start ends without any document, the case in which the program must ask for its own
    // quit.
    runStartup([](RecordingApplication& application) { application.opens = false; },
               [](RecordingApplication& application)
               {
                   // The attempt is counted although it gave nothing, which shows that the
                   // start-up did try a new project before giving up.
                   EXPECT_EQ(gStartupSeen.created, 1);
                   EXPECT_TRUE(gStartupSeen.quitAsked) << "no project at the end of the start: quit";
                   EXPECT_EQ(application.getFirstWindow(), nullptr);
               });
}

// The switches other parts own take this product's values: those of the
// construction before the run, those of the first step once it ran. The
// command manager keeps its options: loading and storing the user's keys.
TEST(ProgramStartUpSteps, TheProgramWideSwitchesAndDisplayDefaultsTakeTheProductsValues)
{
    StartupFolders folders("startupswitches");
    runStartup(
        [](RecordingApplication&)
        {
            // These checks run in `prepare`, after the constructor and before run(). They separate
            // values set by construction from those of the first step, which the lines further
            // down expect to be still absent.
            EXPECT_FALSE(UAlert::usesSystemAlerts());
            EXPECT_EQ(GCommandManager::instance().getOptions(), GCommandManager::kPersist)
                << "the user's key commands load and store; nothing is locked";
            EXPECT_TRUE(PAudioDevice::hasProgramOption());
            EXPECT_TRUE(QebOperator::hasProgramOption());
            EXPECT_TRUE(MTrackEvent::hasProgramOption());
            EXPECT_TRUE(UIconDict::hasProgramOption());
            // The first step's values are not there before it runs.
            EXPECT_NE(UValueBox::getMouseMode(), 2);
            EXPECT_FALSE(PAudioEventImage::isHandleLayerHidden());
            EXPECT_FALSE(MEditMethods::hasOptionFlag());
            EXPECT_FALSE(MEditUnit::isGlobalDisplayTransposed());
            EXPECT_FALSE(PTesselEventImageScheme::isInstalled());
        },
        [](RecordingApplication& application)
        {
            EXPECT_FALSE(application.isStartFailed());
            GCommandManager& commands = GCommandManager::instance();
            // The mask limits the comparison to the two options of interest: persisting must be on
            // and locking off, whatever other bits are set after the start.
            EXPECT_EQ(commands.getOptions() & (GCommandManager::kPersist | GCommandManager::kLocked),
                      GCommandManager::kPersist)
                << "key commands are stored; registering is open";
            EXPECT_NE(commands.findCommand("File", "New"), nullptr)
                << "the program's commands are registered";
            EXPECT_FALSE(UAlert::usesSystemAlerts());
            EXPECT_TRUE(PAudioDevice::hasProgramOption());
            EXPECT_TRUE(QebOperator::hasProgramOption());
            EXPECT_TRUE(MTrackEvent::hasProgramOption());
            EXPECT_TRUE(UIconDict::hasProgramOption());
            EXPECT_EQ(UValueBox::getMouseMode(), 2);
            EXPECT_TRUE(PAudioEventImage::isHandleLayerHidden());
            EXPECT_EQ(MTrackEventColorController::getAutoColorMode(),
                      MTrackEventColorController::kUseCategoryColor);
            EXPECT_TRUE(MEditMethods::hasOptionFlag());
            EXPECT_TRUE(MEditUnit::isGlobalDisplayTransposed())
                << "the MIDI editors show pitches with the transposition at their time";
            EXPECT_TRUE(PAudioImage::hasProgramOption());
            // Just the lowest bit is looked at, so other options may be set beside it without
            // failing the test.
            EXPECT_EQ(MTrackTemplatesController::getPresetOptions() & 1u, 1u);
            EXPECT_EQ(PMidiPartImage::getOptions() & 1u, 1u);
            EXPECT_TRUE(PTesselEventImageScheme::isInstalled())
                << "the time views draw through the program's scheme";
            // What the preferences store at the end is the mode itself.
            if (GPreferenceManager* preferences = GPreferenceManager::instance()) preferences->saveAll();
            // Starts with a value no mode has, so a read that leaves it untouched cannot pass as a
            // stored mode. The preferences are saved first, because the group is read for what
            // they wrote.
            int32 stored = -1;
            FDefaults* track = FDefaultPool::instance()->getDefaults("Track", 0, false);
            EXPECT_TRUE(track && track->getInt("Auto Color Mode", stored));
            EXPECT_EQ(stored, MTrackEventColorController::kUseCategoryColor);
        },
        []
        { EXPECT_FALSE(PTesselEventImageScheme::isInstalled()) << "the end removes the program's scheme"; });
}

// The automatic colour modes: the preference's five and the program's own
// sixth; anything else falls back to the default colour.
TEST(ProgramStartUpSteps, TheCategoryColourModeIsKeptAndUnknownModesFallBack)
{
    // The mode is a static setting and this test runs in the parent process, without a child. It
    // is therefore saved here and put back at the end, so that later tests find it unchanged.
    const int32 kept = MTrackEventColorController::getAutoColorMode();
    // Modes 0, 4 and 5 come back as they were set. 6 lies just above the last known mode and -1
    // just below the first, and both must give 0.
    for (const auto& [mode, expected] :
         std::vector<std::pair<int32, int32>>{{0, 0}, {4, 4}, {5, 5}, {6, 0}, {-1, 0}})
    {
        MTrackEventColorController::setAutoColorMode(mode);
        EXPECT_EQ(MTrackEventColorController::getAutoColorMode(), expected) << mode;
    }
    MTrackEventColorController::setAutoColorMode(kept);
}

// The demo projects folder, "Projects" in the program's folder, is made on
// the first request when the program's folder has none.
TEST(ProgramStartUpSteps, TheDemoProjectsFolderIsMadeWhenMissing)
{
    StartupFolders folders("startupdemo");
    const std::string projects = folders.at("install/quivra/Contents/Projects");
    // The folder was made by StartupFolders, so it has to be removed again to bring about the
    // missing case. The child repeats both steps before its run.
    fs::remove_all(projects);
    ASSERT_FALSE(fs::exists(projects));
    runStartup([](RecordingApplication&) {},
               [&](RecordingApplication& application)
               {
                   std::string native;
                   // getDemoFolder is the request that makes the folder, so the check for it on
                   // disk has to come after this call.
                   ASSERT_TRUE(application.getDemoFolder().toNative(native));
                   while (native.size() > 1 && native.back() == '/')
                       native.pop_back();
                   EXPECT_EQ(native, projects);
                   EXPECT_TRUE(fs::is_directory(projects));
               },
               [] {});
}

// The presenters below capture nothing, so they pass what they see through this list. Each child
// process starts with it empty.
std::vector<std::string> gStartupAlerts;

TEST(ProgramStartUpSteps, WithoutASkinTheStartFailsAndStoresNothing)
{
    StartupFolders folders("startupnoskin", false);
    ASSERT_TRUE(
        folders.writeDefaults([](FDefaults& group) { group.setInt(PTesselApplication::kWasRunningKey, 1); }));
    // A copy of the file before the run. The check at the end compares the full text, so even a
    // rewrite with other contents or a new key would be noticed.
    const std::string before = folders.defaults();
    ASSERT_FALSE(before.empty());
    runStartup(
        [](RecordingApplication&)
        {
            // The presenter takes the place of the alert window and answers 1 at once, so the run
            // does not wait for a user. It is installed before run(), as the alert comes in the
            // first step.
            UAlert::setPresenter(
                [](const FAlertRequest& request)
                {
                    gStartupAlerts.push_back(startupText(Veltraxon::String(request.text)));
                    return 1;
                });
        },
        [&](RecordingApplication& application)
        {
            EXPECT_TRUE(application.isStartFailed());
            // The alert names the file the program looked for.
            EXPECT_EQ(gStartupAlerts,
                      std::vector<std::string>{"Could not load GUI Resources!\n" +
                                               folders.at("install/quivra/Contents/Resources/skin.xml")});
            EXPECT_TRUE(UController::instance().isQuitRequested());
            EXPECT_TRUE(gStartupSeen.opened.empty());
            EXPECT_EQ(gStartupSeen.created, 0) << "the second step never ran";
        },
        [&] { EXPECT_EQ(folders.defaults(), before) << "nothing is stored after a failed start"; });
}

// The projects of the program's start and its saves, end to end: the first
// start makes "Untitled" in the user projects folder and shows it in its
// window as the active project; saving it asks for a name, writes the file
// into the working folder and renames the folder to the name; quitting
// remembers it, and the next start opens it again with what it held.
struct ProjectRunSeen
{
    // Title of the program's first window, to be compared with `documentTitle`: the two come from
    // different objects and must agree.
    std::string windowTitle;
    std::string documentTitle;
    bool active = false;
    // How often the window's controller was told that it is complete. More than one would mean
    // repeated set-up, zero that the message was missed.
    int32 initialized = 0;
    int32 windows = 0;
    bool saved = false;
    std::vector<std::string> prompts;
    std::string author;
    bool modified = true;
    bool recent = false;
};

// Gives an empty text for a missing window, so that the comparison fails readably and does not end
// the child by reading through null.
std::string projectRunWindowTitle(UWindow* window)
{
    return window ? utf8Of(window->getTitle()) : "";
}

// Goes from the first window to its controller and from there to the document. Each step may be
// missing, and then the values depending on it stay empty, zero or false, so a start without a
// project can be looked at too.
void projectRunLook(PTesselApplication& application, ProjectRunSeen& seen)
{
    UWindow* window = application.getFirstWindow();
    seen.windowTitle = projectRunWindowTitle(window);
    PArrangeController* shown = PArrangeController::fromWindow(window);
    PArrangement* document = shown ? shown->getDocument() : nullptr;
    seen.initialized = shown ? shown->countInitializations() : 0;
    seen.documentTitle = document ? utf8Of(document->getTitle()) : "";
    seen.active = document && document == PProjectManagement::getActiveArrangement();
    seen.author = document ? utf8Of(document->getAuthor()) : "";
    seen.modified = document && document->isModified();
    // Counts the windows on the desktop that belong to a project controller, leaving out other
    // kinds.
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
        if (PArrangeController::fromWindow(UDesktop::getWindow(i))) ++seen.windows;
    // The recent list is compared by path value, as it holds path objects of its own. A project
    // without a path cannot be in the list and is passed over.
    if (document && document->getPath())
        for (int32 i = 0; i < GRecentDocumentPaths::instance().count(); ++i)
            if (FNPath* path = GRecentDocumentPaths::instance().at(i); path && *path == *document->getPath())
                seen.recent = true;
}

TEST(ProgramProjects, ANewProjectSavedUnderItsNameOpensAgainAtTheNextStart)
{
    // The second start opens what the first saved.
    StartupFolders folders("startupsaved", true, "QUIVRA_STARTUP_SAVED_FOLDER");
    // Made from the shared folder, so both starts and the parent work with the same files. With
    // separate folders the second start would have nothing to open.
    const std::string projects = folders.at("HOME/Documents/Quivra Projects");
    runStartup(
        nullptr,
        [&](RecordingApplication& application)
        {
            ProjectRunSeen seen;
            projectRunLook(application, seen);
            EXPECT_EQ(seen.windowTitle, "Untitled") << "the window is titled with the project's name";
            EXPECT_EQ(seen.documentTitle, "Untitled");
            EXPECT_TRUE(seen.active) << "the new project is the active one";
            EXPECT_EQ(seen.initialized, 1) << "its window hears \"Initialization Complete\" once";
            EXPECT_EQ(seen.windows, 1);
            EXPECT_TRUE(fs::is_directory(projects + "/Untitled"));

            PArrangement* document = PProjectManagement::getActiveArrangement();
            ASSERT_NE(document, nullptr);
            document->setAuthor(u"Ann");
            std::vector<std::string> prompts;
            // The runner answers in place of the name dialog and the earlier one is kept. It
            // refers to the local `prompts`, so it has to be taken out again before this check
            // returns.
            UCommonDialog::TextRunner previous = UCommonDialog::setTextRunner(
                [&](const char16* title, const char16*, const char16* initial, Veltraxon::String& out)
                {
                    prompts.push_back(startupText(Veltraxon::String(title)) + "|" +
                                      startupText(Veltraxon::String(initial)));
                    // The slash cannot be part of a file name, so the answer tests the conversion
                    // as well: "Song/1" must turn up as "Song_1" in the folder, the file and the
                    // title.
                    out = Veltraxon::String(u"Song/1");
                    return true;
                });
            FMessage save("Interpret");
            save.setObject("Action", new GAction("File", "Save"), 1);
            // The save goes through the command path, as from the File menu. The answer 1 says
            // that the application took the command.
            EXPECT_EQ(GCommandManager::ask(&application, save), 1);
            UCommonDialog::setTextRunner(previous);
            // Each entry holds the dialog's title and the suggested name, joined by a bar. One
            // entry means the user was asked a single time.
            EXPECT_EQ(prompts, std::vector<std::string>{"Save Project|Untitled"});
            ASSERT_NE(document->getPath(), nullptr);
            std::string native;
            document->getPath()->toNative(native);
            EXPECT_EQ(native, projects + "/Song_1/Song_1.veltraxon-project")
                << "the typed name made legal names the folder and the file";
            EXPECT_EQ(utf8Of(document->getTitle()), "Song_1");
            EXPECT_EQ(projectRunWindowTitle(application.getFirstWindow()), "Song_1") << "the window follows";
            EXPECT_FALSE(fs::exists(projects + "/Untitled")) << "the working folder took the name";
            EXPECT_FALSE(fs::exists(projects + "/Song_1/Song_1.csh")) << "no cache file without content";
            EXPECT_FALSE(document->isModified());
            ASSERT_NE(document->getRoot()->getWorkingDirectory(), nullptr);
            document->getRoot()->getWorkingDirectory()->toNative(native);
            // The path from the program may or may not end in a slash. Adding one and normalising
            // both sides makes "Song_1/" and "Song_1//" equal.
            EXPECT_EQ(fs::path(native + "/").lexically_normal(),
                      fs::path(projects + "/Song_1/").lexically_normal());

            // The user closes the window: the project goes with it and is
            // remembered as the last one.
            const int32 roots = MProject::instance()->getRootCount();
            UWindow* window = application.getFirstWindow();
            ASSERT_NE(window, nullptr);
            // Closing the window has to undo everything at once: the window, the project's place
            // in the root list, the active arrangement and the open document. The lines below
            // check each of these while the application still runs.
            EXPECT_TRUE(window->close());
            EXPECT_EQ(application.getFirstWindow(), nullptr);
            EXPECT_EQ(MProject::instance()->getRootCount(), roots - 1);
            EXPECT_EQ(PProjectManagement::getActiveArrangement(), nullptr);
            EXPECT_FALSE(application.hasOpenDocument());
            FDefaults* group = FDefaultPool::instance()->getDefaults(PTesselApplication::kApplicationGroup);
            ASSERT_NE(group, nullptr);
            // The last path is read from the live settings, which shows that closing the window
            // stored it and not the later end of the program.
            auto* last = dynamic_cast<FNPath*>(group->getObject(PTesselApplication::kLastPathKey));
            ASSERT_NE(last, nullptr);
            last->toNative(native);
            EXPECT_EQ(native, projects + "/Song_1/Song_1.veltraxon-project");
        },
        [&]
        {
            EXPECT_NE(folders.defaults().find("Song_1.veltraxon-project"), std::string::npos)
                << "the closed project is the last one: " << folders.defaults();
        });
    // Reached by the parent after the first run, and again by the second run's child, which passes
    // over the first death test. Both find the file because the folder is shared.
    ASSERT_TRUE(fs::is_regular_file(projects + "/Song_1/Song_1.veltraxon-project"));
    runStartup(nullptr,
               [&](RecordingApplication& application)
               {
                   ProjectRunSeen seen;
                   projectRunLook(application, seen);
                   // Zero new projects shows that the stored path was enough to open the saved
                   // file, without falling back to "Untitled".
                   EXPECT_EQ(gStartupSeen.created, 0);
                   EXPECT_EQ(seen.windowTitle, "Song_1");
                   EXPECT_EQ(seen.author, "Ann") << "what the project held is there again";
                   EXPECT_TRUE(seen.active);
                   EXPECT_EQ(seen.initialized, 1);
                   // Merely opening a project must not mark it as changed, or the user would be
                   // asked to save one that was not touched.
                   EXPECT_FALSE(seen.modified);
                   EXPECT_TRUE(seen.recent) << "the opened file is among the recent documents";
               });
}

// Saves the active project in place (File > Save) and answers what it wrote.
std::string startupSavedProject(RecordingApplication& application)
{
    // Without a path the save would ask for a name, so such a project gives an empty text, as does
    // a save that was not answered with 1. The caller treats an empty text as a failure.
    PArrangement* document = PProjectManagement::getActiveArrangement();
    if (!document || !document->getPath()) return {};
    FMessage save("Interpret");
    save.setObject("Action", new GAction("File", "Save"), 1);
    if (GCommandManager::ask(&application, save) != 1) return {};
    std::string native;
    document->getPath()->toNative(native);
    return QuivraTesting::readFile(native);
}

// The texts a pattern's first group matches in a saved project, in order.
std::vector<std::string> startupMatches(const std::string& text, const char* pattern)
{
    // The pattern needs at least one group, whose text is collected. Repeated matches stay in the
    // list, so two equal lists mean the same items the same number of times in the same order.
    std::vector<std::string> found;
    // The expression is a named local because the regex iterator keeps a pointer to it. A
    // temporary would be gone while the loop still uses it.
    const std::regex expression(pattern);
    for (auto at = std::sregex_iterator(text.begin(), text.end(), expression); at != std::sregex_iterator();
         ++at)
        found.push_back((*at)[1].str());
    return found;
}

// A new project with the tracks of `trackClasses` (an audio track first) is
// saved, then reopened and saved at two further starts: each save holds
// what the first one held, the same tracks, effect channels, buses and send
// targets, and the mixer of each reopened project has its two effect
// channels and one instrument channel per instrument track. The folder is
// shared with the death tests' children, which run the test's body again:
// one project per test.
void startupCheckReopenedProject(const std::vector<const char*>& trackClasses, int instruments)
{
    // The patterns read the saved XML as text. Each captures one thing: a track's class, the name
    // of a channel starting with "FX ", a bus number, and the number an output points to. The last
    // two can be compared with each other, since a send names its target by the bus number.
    const char* tracks = "<obj class=\"(M[A-Za-z]*TrackEvent)\"";
    const char* names = "<member name=\"Name\">\\s*<string name=\"String\" value=\"(FX [^\"]*)\"";
    const char* buses = "<int name=\"Bus UID\" value=\"([0-9]+)\"";
    const char* sends = "<member name=\"Output\">\\s*<int name=\"Value\" value=\"([0-9]+)\"";
    // Counts the tracks of one class by exact name, so "MDeviceTrackEvent" does not also count
    // other classes that end the same way.
    const auto countTracks = [&](const std::string& text, const char* type)
    {
        const std::vector<std::string> found = startupMatches(text, tracks);
        return std::count(found.begin(), found.end(), type);
    };
    StartupFolders folders("startupfxreopen", true, "QUIVRA_STARTUP_FX_FOLDER");
    // The folder and file are both named "Fx", as the answer given to the name dialog in the first
    // start names them both.
    const std::string file = folders.at("HOME/Documents/Quivra Projects/Fx/Fx.veltraxon-project");
    // The first start: a new project with its two effect channel tracks
    // and the case's tracks; the audio channel's sends feed them.
    runStartup(nullptr,
               [&](RecordingApplication& application)
               {
                   MRoot* root = PProjectManagement::getActiveArrangement()->getRoot();
                   FComponentRegistry* registry = FComponentRegistry::instance();
                   ASSERT_NE(registry, nullptr);
                   for (const char* trackClass : trackClasses)
                   {
                       // The track is made through the registry by its class name, with the
                       // project's root as its context, so the test can take any track class as a
                       // plain text.
                       auto* track = static_cast<MEvent*>(registry->createComponent(
                           static_cast<CmObject*>(root), "Track Class", trackClass));
                       ASSERT_NE(track, nullptr) << trackClass;
                       // The command takes a reference of its own.
                       track->retain();
                       MCommand* insert = new MInsertTrackCommand(track, root->getChildNode(), 0x7FFFFFFF);
                       // The command is performed and then released by its maker. The track was
                       // retained before it was given to the command, and the test's own reference
                       // is dropped on the line after.
                       MCommand::perform(insert);
                       insert->releaseRef();
                       track->releaseRef();
                   }
                   UCommonDialog::TextRunner previous = UCommonDialog::setTextRunner(
                       [&](const char16*, const char16*, const char16*, Veltraxon::String& out)
                       {
                           out = Veltraxon::String(u"Fx");
                           return true;
                       });
                   FMessage save("Interpret");
                   save.setObject("Action", new GAction("File", "Save"), 1);
                   EXPECT_EQ(GCommandManager::ask(&application, save), 1);
                   UCommonDialog::setTextRunner(previous);
               });
    // Index 0 is the first save and the reopened ones are appended behind it. It is read from disk
    // because the child that wrote it has ended, and a later child reads the files again on its
    // way to its own run.
    std::vector<std::string> saved{QuivraTesting::readFile(file)};
    ASSERT_EQ(countTracks(saved[0], "MDeviceTrackEvent"), 2) << "the new project's effect channel tracks";
    // Checked before reopening, so that a count that is already wrong in the new project is not
    // taken for a fault of the reopening.
    ASSERT_EQ(countTracks(saved[0], "MInstrumentTrackEvent"), instruments);
    // Two further starts, each saving what it opened.
    for (int start = 0; start < 2; ++start)
    {
        runStartup(nullptr,
                   [&](RecordingApplication& application)
                   {
                       QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
                       ASSERT_NE(mixer, nullptr);
                       // The mixer is counted as well as the file: a doubled channel may exist in
                       // the running program before it shows in a save.
                       EXPECT_EQ(mixer->countChannelsOfKind(PMixerChannel::kFxMixer), 2);
                       EXPECT_EQ(mixer->countChannelsOfKind(PMixerChannel::kInstrument), instruments);
                       // The child cannot return the text to the parent, so it goes through a file
                       // in the shared folder. It is written even when the save gave nothing,
                       // which replaces the text of the start before and makes the check after the
                       // run fail.
                       QuivraTesting::writeFile(folders.at("saved.xml"), startupSavedProject(application));
                   });
        saved.push_back(QuivraTesting::readFile(folders.at("saved.xml")));
        // Start 1 was the one that made the project, so loop index 0 is reported as start 2.
        ASSERT_FALSE(saved.back().empty()) << "start " << start + 2;
    }
    const std::vector<std::string> reopenedBuses = startupMatches(saved[1], buses);
    // Guards the two elements read below. The same is done for the sends.
    ASSERT_GE(reopenedBuses.size(), 2u);
    EXPECT_EQ(countTracks(saved[1], "MDeviceTrackEvent"), 2);
    EXPECT_EQ(startupMatches(saved[1], names), (std::vector<std::string>{"FX 1", "FX 2"}));
    // The audio channel's two sends feed the effect channels' own buses.
    const std::vector<std::string> reopenedSends = startupMatches(saved[1], sends);
    ASSERT_GE(reopenedSends.size(), 2u);
    // The first two output numbers belong to the audio channel's sends and the first two bus
    // numbers to the effect channels, so they must be the same pair in the same order.
    EXPECT_EQ((std::vector<std::string>{reopenedSends[0], reopenedSends[1]}),
              (std::vector<std::string>{reopenedBuses[0], reopenedBuses[1]}));
    // Each save holds what the one before it held.
    for (std::size_t i = 1; i < saved.size(); ++i)
    {
        // Each save is compared with its direct predecessor. Index 1 is reported as save 2, and
        // since the chain starts at 0, equality along it means the last save equals the first.
        SCOPED_TRACE("save " + std::to_string(i + 1));
        EXPECT_EQ(startupMatches(saved[i], tracks), startupMatches(saved[i - 1], tracks))
            << "the reopened project keeps its tracks";
        EXPECT_EQ(startupMatches(saved[i], names), startupMatches(saved[i - 1], names));
        EXPECT_EQ(startupMatches(saved[i], buses), startupMatches(saved[i - 1], buses))
            << "the channels keep their buses";
        EXPECT_EQ(startupMatches(saved[i], sends), startupMatches(saved[i - 1], sends))
            << "the sends keep their effect channels";
    }
}

// The effect channel tracks' records name the mixer's device in another
// spelling than the device's own: a reopened project must find their
// channels, not make a second pair of effect channels beside them.
TEST(ProgramProjects, AReopenedProjectSavesTheSameEffectChannelTracksAndSends)
{
    // One audio track is enough here: its channel has the two sends whose targets are followed
    // through the saves, and no instrument channel may appear.
    startupCheckReopenedProject({"Audio"}, 0);
}

// An instrument track's record spells the device as the effect channel
// tracks' do; its channel still comes from the instrument track alone.
TEST(ProgramProjects, AReopenedProjectKeepsOneChannelPerInstrumentTrack)
{
    // The instrument track is added after the audio track, which has to stay first because the
    // check reads the first two sends as the audio channel's. One instrument channel is expected
    // in the mixer for it.
    startupCheckReopenedProject({"Audio", "Instrument"}, 1);
}

// What the file selector is asked and answers in the tests below.
std::vector<std::string> gStartupSelectorPrompts;
// The path the selector gives back. Left empty, no path is added to the answer, which is how a
// cancelled dialog looks to the program.
std::string gStartupSelectorAnswer;

// The folder the last dialog started in ("" for none).
std::string gStartupSelectorStart;
void startupSelector(const FFileSelectorHost::Request& request, FFileSelectorHost::Answer& answer)
{
    // The dialog's title and the kind of request are kept together, so a test can tell an open
    // dialog from a save dialog in one comparison.
    gStartupSelectorPrompts.push_back(startupText(Veltraxon::String(request.prompt)) + "|" +
                                      std::to_string(request.kind));
    // Emptied first, so that a dialog without a start folder does not show the one of the dialog
    // before it.
    gStartupSelectorStart.clear();
    if (auto* start = dynamic_cast<FNPath*>(request.start)) start->toNative(gStartupSelectorStart);
    if (!gStartupSelectorAnswer.empty())
        answer.paths.add(new FNPath(FNPath::fromNative(gStartupSelectorAnswer, FPath::kFile)));
}

int32 startupProjectWindows()
{
    // Windows that are already disposed but still listed by the desktop are left out, so the
    // number is right directly after a window was closed.
    int32 count = 0;
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
        if (UWindow* window = UDesktop::getWindow(i);
            PArrangeController::fromWindow(window) && !window->isDisposed())
            ++count;
    return count;
}

// Opening while a project is open: the open dialog's file, a file given by
// path (the recent menus, the command line), the same file again, a damaged
// one; then Save As, which never replaces a file.
TEST(ProgramProjects, OpeningAnotherProjectShowsItAndSaveAsNeverReplacesAFile)
{
    StartupFolders folders("startupopenmore");
    const std::string other = folders.at("Elsewhere/Other/Other.veltraxon-project");
    // The author "Bob" marks this project, so the test can recognise it after opening and again in
    // the copy that Save As writes.
    startupWriteProject(other, u"Bob");
    const std::string broken = folders.at("Elsewhere/Broken.veltraxon-project");
    ASSERT_TRUE(QuivraTesting::writeFile(broken, "noise"));
    runStartup(
        [](RecordingApplication&)
        {
            UAlert::setPresenter(
                [](const FAlertRequest& request)
                {
                    gStartupAlerts.push_back(startupText(Veltraxon::String(request.text)));
                    return 1;
                });
        },
        [&](RecordingApplication& application)
        {
            // The start-up installs the file selector's dialog; the test answers instead.
            FFileSelectorHost::setPresenter(&startupSelector);
            ASSERT_EQ(startupProjectWindows(), 1);
            gStartupSelectorAnswer = other;
            // Without a path the program has to ask, so this call goes through the file selector.
            // The later calls with a path must not, as the list of prompts is expected to keep its
            // single entry until Save As.
            GDocument* opened = application.openDocumentFile(nullptr, false);
            ASSERT_NE(opened, nullptr);
            EXPECT_EQ(gStartupSelectorPrompts, std::vector<std::string>{"Open Project|0"});
            EXPECT_EQ(gStartupSelectorStart, folders.at("HOME/Documents/Quivra Projects"))
                << "the dialog starts in the projects folder";
            EXPECT_EQ(startupProjectWindows(), 2) << "the plain window does not switch: a second one opens";
            EXPECT_EQ(PProjectManagement::getActiveArrangement(), opened)
                << "the opened project is the active one";
            EXPECT_EQ(utf8Of(static_cast<PArrangement*>(opened)->getAuthor()), "Bob");

            const FNPath otherPath = FNPath::fromNative(other, FPath::kFile);
            // The same object is returned for a file that is open, so no second project can write
            // to the same file. The call with true as its second argument answers null for such a
            // file.
            EXPECT_EQ(application.openDocumentFile(&otherPath, false), opened)
                << "open already: the same project";
            EXPECT_EQ(application.openDocumentFile(&otherPath, true), nullptr) << "no second copy";
            EXPECT_EQ(startupProjectWindows(), 2);

            const FNPath brokenPath = FNPath::fromNative(broken, FPath::kFile);
            // A file that cannot be read gives null and an alert with the file's name alone. The
            // project that was active stays active, and no empty window is left behind.
            EXPECT_EQ(application.openDocumentFile(&brokenPath, false), nullptr);
            EXPECT_EQ(gStartupAlerts,
                      std::vector<std::string>{"The project could not be opened: Broken.veltraxon-project"});
            EXPECT_EQ(startupProjectWindows(), 2);
            EXPECT_EQ(PProjectManagement::getActiveArrangement(), opened);

            // Save As over the file of another project is refused and leaves it.
            const std::string before = QuivraTesting::readFile(broken);
            gStartupSelectorAnswer = broken;
            auto* project = static_cast<PArrangement*>(opened);
            // The answer is the damaged file, which exists. The save must be refused whatever the
            // file holds, and both the file's bytes and the project's own path are checked to be
            // unchanged.
            EXPECT_FALSE(application.saveProjectAs(*project));
            EXPECT_EQ(QuivraTesting::readFile(broken), before);
            std::string native;
            project->getPath()->toNative(native);
            EXPECT_EQ(native, other);
            const std::string copy = folders.at("Elsewhere/Other/Copy.veltraxon-project");
            gStartupSelectorAnswer = copy;
            EXPECT_TRUE(application.saveProjectAs(*project));
            // After a successful Save As the project belongs to the new file: path and title
            // change together, and a later plain save would go there.
            project->getPath()->toNative(native);
            EXPECT_EQ(native, copy);
            EXPECT_EQ(utf8Of(project->getTitle()), "Copy");
            EXPECT_NE(QuivraTesting::readFile(copy).find("Bob"), std::string::npos);
            EXPECT_EQ(gStartupSelectorPrompts.back(), "Save Project As|2");

            // A quit closes the desktop's windows without asking them: the
            // projects go with them and the front one's is kept as the last.
            FDefaults* group = FDefaultPool::instance()->getDefaults(PTesselApplication::kApplicationGroup);
            ASSERT_NE(group, nullptr);
            // The key is removed so that its presence after closeAll can come from the closing
            // alone, and not from something stored earlier.
            group->removeValue(PTesselApplication::kLastPathKey);
            const int32 roots = MProject::instance()->getRootCount();
            UDesktop::closeAll();
            // Two projects are open at this point, the one from the start and "Other", so two
            // roots have to go.
            EXPECT_EQ(MProject::instance()->getRootCount(), roots - 2);
            EXPECT_FALSE(application.hasOpenDocument());
            EXPECT_NE(group->getObject(PTesselApplication::kLastPathKey), nullptr)
                << "the project of a window that went is remembered";
        });
}

// A file that cannot be read at the start: one alert naming it, and the
// program starts into a new project instead.
TEST(ProgramProjects, AnUnreadableLastProjectGivesOneAlertAndANewProject)
{
    StartupFolders folders("startupbroken");
    // The start also prunes the projects folder's empty sub-folders.
    const std::string projects = folders.at("HOME/Documents/Quivra Projects");
    // The folder holds another empty folder and no file, so the whole branch counts as empty.
    // "Kept" has a file at the same depth and must survive.
    fs::create_directories(projects + "/Empty/Audio");
    ASSERT_TRUE(QuivraTesting::writeFile(projects + "/Kept/Audio/take.wav", "take"));
    const std::string last = folders.at("Projects/Broken/Broken.veltraxon-project");
    // The text begins like a project and breaks off, so the failure comes from reading the
    // contents and not from a missing file.
    ASSERT_TRUE(QuivraTesting::writeFile(last, "<VeltraxonProject><obj"));
    ASSERT_TRUE(folders.writeDefaults(
        [&](FDefaults& group)
        {
            // Without this key the start would be a first one, and the last path would come into
            // play by another route. Storing it makes this a plain later start.
            group.setInt(PTesselApplication::kWasRunningKey, 1);
            group.setObject(PTesselApplication::kLastPathKey,
                            new FNPath(FNPath::fromNative(last, FPath::kFile)));
        }));
    runStartup(
        [](RecordingApplication&)
        {
            UAlert::setPresenter(
                [](const FAlertRequest& request)
                {
                    gStartupAlerts.push_back(startupText(Veltraxon::String(request.text)));
                    return 1;
                });
        },
        [&](RecordingApplication& application)
        {
            EXPECT_EQ(gStartupAlerts,
                      std::vector<std::string>{"The project could not be opened: Broken.veltraxon-project"});
            // The file was asked for once, and the new project followed as the replacement.
            // Together with the single alert this shows that the start-up does not try again.
            EXPECT_EQ(gStartupSeen.opened, std::vector<std::string>{last});
            EXPECT_EQ(gStartupSeen.created, 1);
            EXPECT_EQ(projectRunWindowTitle(application.getFirstWindow()), "Untitled");
            EXPECT_FALSE(fs::exists(projects + "/Empty")) << "an empty sub-folder goes";
            EXPECT_EQ(QuivraTesting::readFile(projects + "/Kept/Audio/take.wav"), "take");
        });
    EXPECT_EQ(QuivraTesting::readFile(last), "<VeltraxonProject><obj") << "the broken file is left as it was";
}

// The input buses follow the driver device's hardware inputs, at the start
// and when the driver changes; the project gets its two effect channels.
std::vector<std::string> startupBusNames(QEBMixerDevice& mixer)
{
    // The names come in the order of the mixer's input array, which is the order in which the
    // expected names are built.
    std::vector<std::string> names;
    const CmArray& inputs = mixer.channelArray(QEBMixerDevice::kInputArray);
    for (int32 i = 0; i < inputs.count(); ++i)
        names.push_back(utf8Of(static_cast<QEBChannel*>(inputs.at(i))->getName()));
    return names;
}

// Works out the names for a device from its ports: first one bus for each pair, then one for each
// port. Eight ports give 8 / 2 + 8 = 12 names and two ports give 1 + 2 = 3. The names themselves
// come from the program's own naming function, so the tests also compare single names with
// literals.
std::vector<std::string> startupExpectedBuses(PDevice& device)
{
    std::vector<FString> ports;
    for (int32 i = 0; i < device.countInputPorts("audio"); ++i)
        ports.push_back(device.getInputPort(i, "audio")->getName());
    std::vector<std::string> names;
    for (int32 i = 0; i < static_cast<int32>(ports.size() / 2 + ports.size()); ++i)
        names.push_back(utf8Of(PProjectActivation::inputBusName(i, ports)));
    return names;
}

// Whether every pin of the index-th input bus is connected to its port only.
bool startupBusRouted(QEBMixerDevice& mixer, PDevice& device, int32 index)
{
    // Stereo buses come first in the array, followed by the mono ones. With 8 ports, index 3 is
    // the last stereo bus and starts at port 6, index 4 is the first mono bus at port 0, and index
    // 11 is the mono bus at port 7.
    const CmArray& inputs = mixer.channelArray(QEBMixerDevice::kInputArray);
    const int32 count = device.countInputPorts("audio");
    const int32 stereo = count / 2;
    auto* bus = static_cast<QebOpDroskBus*>(static_cast<QEBChannel*>(inputs.at(index))->getInputBus());
    const int32 first = index < stereo ? index * 2 : index - stereo;
    for (int32 pin = 0; pin < bus->pinCount(); ++pin)
    {
        // A pin must have exactly one connection and it must go to its own port. A connection left
        // over from an earlier device would make the count 2 and fail here.
        QebDroskBusPin* each = bus->pinAt(pin);
        if (each->getConnectionCount() != 1 ||
            !each->isConnectedTo(device.getInputPort(first + pin, "audio")))
            return false;
    }
    // The number of pins is checked last, because a bus without pins would pass the loop without a
    // single test.
    return bus->pinCount() == (index < stereo ? 2 : 1);
}

// Set in `prepare`, which captures nothing, and used while the program runs. The backends are
// taken out again in `after`, once the application has been released.
Platform::Audio::NullBackend* gStartupBackend = nullptr;

TEST(ProjectActivation, InputBusesFollowTheHardwareInputsAndTheProjectHasTwoEffectChannels)
{
    StartupFolders folders("startupbuses");
    runStartup(
        [](RecordingApplication&)
        {
            // The backend and its devices are installed before run(), so the start-up finds the
            // 8-input device as its driver. The second device is there to be switched to later.
            gStartupBackend = new Platform::Audio::NullBackend;
            Platform::Audio::NullDeviceSettings eight;
            eight.inputs = 8;
            gStartupBackend->findDevice("Null Device")->configure(eight);
            Platform::Audio::NullDeviceSettings two;
            two.name = "Small Device";
            two.inputs = 2;
            gStartupBackend->addDevice(two);
            Platform::Audio::installBackends({gStartupBackend});
        },
        [&](RecordingApplication& application)
        {
            QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
            PDroskManager* drivers = PDroskManager::instance();
            ASSERT_NE(mixer, nullptr);
            ASSERT_NE(drivers, nullptr);
            PDroskDevice* device = drivers->getCurrentDevice();
            ASSERT_NE(device, nullptr);
            ASSERT_EQ(device->countInputPorts("audio"), 8);
            const std::vector<std::string> expected = startupExpectedBuses(*device);
            // Written out as a number to check the helper as well: 4 stereo and 8 mono buses for 8
            // inputs.
            ASSERT_EQ(expected.size(), 12u);
            EXPECT_EQ(expected[0].rfind("Stereo In 1 (", 0), 0u) << expected[0];
            EXPECT_EQ(startupBusNames(*mixer), expected) << "4 stereo and 8 mono buses at the start";
            // Names alone would not show a wrong connection, so each bus is also followed to its
            // ports.
            for (int32 i = 0; i < 12; ++i)
                EXPECT_TRUE(startupBusRouted(*mixer, *device, i)) << i;
            const CmArray& outputs = mixer->channelArray(QEBMixerDevice::kOutputArray);
            ASSERT_GT(outputs.count(), 0);
            EXPECT_EQ(utf8Of(static_cast<QEBChannel*>(outputs.at(0))->getName()), "Master");

            // The project's effect channels, made by tracks outside the history.
            EXPECT_EQ(mixer->countChannelsOfKind(PMixerChannel::kFxMixer), 2);
            PArrangement* project = PProjectManagement::getActiveArrangement();
            ASSERT_NE(project, nullptr);
            MRoot* root = project->getRoot();
            CmLinkedList tracks;
            tracks.ownership = 0;
            // Collects the project's tracks into the borrowing list, among them the hidden ones
            // that are looked for below.
            root->collectTracks(tracks, false, false);
            int32 effectTracks = 0;
            for (int32 i = 0; i < tracks.count(); ++i)
                if (auto* track = dynamic_cast<MEvent*>(tracks.at(i)))
                {
                    // The track answers its properties by four-character codes. A track counts as
                    // an effect track when "THid" is 1 and its list, "TLID", is not 2; hidden
                    // tracks of list 2 are passed over.
                    Veltraxon::int64 hidden = 0;
                    Veltraxon::int64 list = 0;
                    if (!track->getInt(fourCharId("THid"), hidden) || hidden != 1) continue;
                    // The global tracks (list 2) the project window hides are no effect tracks.
                    if (track->getInt(fourCharId("TLID"), list) && list == 2) continue;
                    // Raised before the channel is compared, so the first effect track belongs to
                    // effect channel index 0 and the second to index 1.
                    ++effectTracks;
                    EXPECT_TRUE(track->getInt(fourCharId("TLID"), list));
                    EXPECT_EQ(list, 1);
                    EXPECT_TRUE(static_cast<MTrackEvent*>(track)->getTrack() &&
                                static_cast<MTrackEvent*>(track)->getTrack()->getChannel() ==
                                    mixer->channelOfKind(PMixerChannel::kFxMixer, effectTracks - 1))
                        << "the track shows the effect channel";
                }
            EXPECT_EQ(effectTracks, 2);
            // The start makes the tracks without recording them, so the user's first undo cannot
            // take them away. A project without a history is accepted as well.
            GActionProcessor* history = root->getActionHistory();
            EXPECT_TRUE(!history || history->countUndo() == 0) << "nothing to undo";

            // A third effect channel goes when the channels are set up again.
            mixer->createChannel(nullptr, PMixerChannel::kFxMixer);
            EXPECT_EQ(mixer->countChannelsOfKind(PMixerChannel::kFxMixer), 3);
            // Setting up the channels again must remove a surplus one and leave exactly two, which
            // shows that the call can be repeated without adding channels.
            application.setUpEffectChannels();
            EXPECT_EQ(mixer->countChannelsOfKind(PMixerChannel::kFxMixer), 2);

            // Fewer inputs: the surplus goes, the first stereo bus stays itself.
            auto* first = static_cast<QEBChannel*>(mixer->channelArray(QEBMixerDevice::kInputArray).at(0));
            Veltraxon::String error;
            PDroskDevice* small = drivers->openDevice(u"Small Device", true, &error);
            ASSERT_NE(small, nullptr) << utf8Of(error);
            // The application learns of the new driver through this message and then rebuilds its
            // input buses. Opening the device by itself is not what the test relies on.
            FMessage changed("NewUbraDriver");
            EXPECT_TRUE(application.notify(changed));
            // The current device is asked for again after the message, so the expectations below
            // are made for the device that is in use by then.
            small = drivers->getCurrentDevice();
            ASSERT_EQ(small->countInputPorts("audio"), 2);
            const std::vector<std::string> fewer = startupExpectedBuses(*small);
            ASSERT_EQ(fewer.size(), 3u);
            // With one stereo pair the name has no number or port text, unlike "Stereo In 1 (" on
            // the larger device.
            EXPECT_EQ(fewer[0], "Stereo In");
            EXPECT_EQ(startupBusNames(*mixer), fewer);
            // The same object must still be there, so that whatever refers to the first bus keeps
            // its input through the change.
            EXPECT_EQ(mixer->channelArray(QEBMixerDevice::kInputArray).at(0), first)
                << "a bus whose pins still fit keeps its identity";
            for (int32 i = 0; i < 3; ++i)
                EXPECT_TRUE(startupBusRouted(*mixer, *small, i)) << i;
        },
        [] { Platform::Audio::installBackends({}); });
}

// The effect channels the start makes by tracks, and the master, get the
// default effects installed under the configured classes.
TEST(ProjectActivation, TheStartsEffectChannelsAndTheMasterGetTheInstalledDefaultEffects)
{
    StartupFolders folders("startupeffects");
    // Installed in the child, kept until it ends.
    static std::optional<plugintesting::InstalledPlugin> first;
    // The three plug-ins are static because they must outlive the lambda that installs them, and
    // because a lambda without captures can still reach them. They are filled in the child, in
    // `prepare`.
    static std::optional<plugintesting::InstalledPlugin> second;
    static std::optional<plugintesting::InstalledPlugin> tail;
    runStartup(
        [](RecordingApplication&)
        {
            first.emplace("QvGain");
            second.emplace("QvGain");
            tail.emplace("QvGain");
            // The places in the list have fixed meanings: the two effect channels, then the
            // master's first, fourth and fifth insert. The third keeps the program's own default,
            // and the others get identifiers that can be told apart in the check.
            PProjectActivation::defaultEffects() = {
                first->component(), second->component(),
                PProjectActivation::programDefaultEffects().masterFirstInsert, tail->component(),
                tail->component()};
        },
        [](RecordingApplication&)
        {
            QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
            ASSERT_NE(mixer, nullptr);
            ASSERT_EQ(mixer->countChannelsOfKind(PMixerChannel::kFxMixer), 2);
            // Goes from the channel through its insert folder and slot to the loaded plug-in and
            // answers its class identifier. When any step is missing, the identifier stays as
            // constructed, which the check on the master's first insert treats as not valid.
            auto classIn = [](QEBChannel* channel, int32 index)
            {
                ASlotFolder* inserts = channel ? channel->getInserts() : nullptr;
                ASlot* slot = inserts ? inserts->slotAt(index) : nullptr;
                QebCtrlEffect* effect = slot && slot->isA("APluginSlot")
                                            ? static_cast<APluginSlot*>(slot)->getPluginDevice()
                                            : nullptr;
                Veltraxon::FUID held;
                if (effect) effect->getClassId(held);
                return held;
            };
            // The two channels have different plug-ins, so a mix-up of the order would be noticed
            // as well as a missing effect.
            EXPECT_EQ(classIn(mixer->channelOfKind(PMixerChannel::kFxMixer, 0), 0), first->component());
            EXPECT_EQ(classIn(mixer->channelOfKind(PMixerChannel::kFxMixer, 1), 0), second->component());
            QEBChannel* master = mixer->channelOfKind(PMixerChannel::kOutput, 0);
            EXPECT_FALSE(classIn(master, 0).isValid()) << "the master's first insert is never loaded";
            EXPECT_EQ(classIn(master, PProjectActivation::kMasterFourthInsert), tail->component());
            EXPECT_EQ(classIn(master, PProjectActivation::kMasterFifthInsert), tail->component());
        });
}

// The saves of a project on an application that is made but not run: the
// name prompts answered from a script, the audio device one of the test's.
class StartupRecordDevice : public PAudioDevice
{
public:
    // Stands in for the device with the record channels and writes down the calls it gets, so that
    // a test can compare their order. Nothing is recorded to disk by it.
    StartupRecordDevice() : PAudioDevice("Save Audio", u"Save Audio") {}
    // Answers the flag the test sets, so the case of a save during a recording needs no running
    // audio.
    bool isRecording() override { return recording; }
    void closeRecordFiles() override { events.push_back("closed"); }
    void setRecordFolder(CmObject*) override { events.push_back("folder"); }
    void reopenRecordFiles() override { events.push_back("reopened"); }
    // Both folders go into the log line, so the test also sees that the old and the new place were
    // not swapped.
    void relocatePaths(const FNPath& oldFolder, const FNPath& newFolder) override
    {
        std::string from, to;
        oldFolder.toNative(from);
        newFolder.toNative(to);
        events.push_back("relocated " + from + " -> " + to);
    }
    bool recording = false;
    std::vector<std::string> events;
};

struct StartupSaveRig
{
    // Puts in place what a save needs from a program that was not run: a file system, an audio
    // device in the studio and an answer for the name dialog. It has to be made after the
    // application and be gone before the application is released, which is why the tests keep it
    // in an inner block.
    explicit StartupSaveRig(const std::string& projects) : projects(projects)
    {
        // The rig makes a file system just when none exists, and `files` remembers that it did.
        // With null there, the destructor leaves the existing one alone.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        audio = new StartupRecordDevice;
        PStudio::instance()->addDevice(audio, 0);
        // The runner holds a pointer to this rig, so the rig must not be copied or moved while it
        // is installed, and the destructor has to put the earlier runner back.
        previous = UCommonDialog::setTextRunner(
            [this](const char16* title, const char16*, const char16* initial, Veltraxon::String& out)
            {
                prompts.push_back(startupText(Veltraxon::String(title)) + "|" +
                                  startupText(Veltraxon::String(initial)));
                // The prompt is recorded before this test, so a cancelled dialog is in the list
                // too. Running out of answers means that the user cancels; otherwise the answers
                // are used up from the front, one for each dialog.
                if (answers.empty()) return false;
                out = Veltraxon::String(answers.front().c_str());
                answers.erase(answers.begin());
                return true;
            });
    }
    // The earlier runner comes back first, as the installed one refers to this object. Then the
    // documents are released, and last the file system, if the rig made it.
    ~StartupSaveRig()
    {
        UCommonDialog::setTextRunner(previous);
        for (PArrangement* document : documents)
            document->releaseRef();
        if (files) files->releaseRef();
    }
    // A new project in the folder below the projects folder.
    PArrangement* project(const std::string& folder)
    {
        // The folder is made on disk because a save under a new name renames it. The arrangement
        // gets it as its working folder, the local reference is dropped, and the document stays in
        // the list until the rig ends.
        fs::create_directories(projects + "/" + folder);
        auto* working = new FNPath(FNPath::fromNative(projects + "/" + folder + "/", FPath::kFolder));
        auto* document = new PArrangement(working);
        working->releaseRef();
        documents.push_back(document);
        return document;
    }
    // Gives an empty text for a document that has no file yet, so it can be compared without a
    // separate test for null.
    static std::string pathOf(PArrangement* document)
    {
        std::string native;
        if (document->getPath()) document->getPath()->toNative(native);
        return native;
    }

    std::string projects;
    FNFileSystem* files = nullptr;
    StartupRecordDevice* audio = nullptr;
    UCommonDialog::TextRunner previous;
    std::vector<std::string> answers;
    std::vector<std::string> prompts;
    std::vector<PArrangement*> documents;
};

TEST(ProjectSaving, TheFirstSaveOfAnUntitledProjectNamesItsFolder)
{
    // `answers` is the script for the name dialogs and `prompts` what they must have shown. A null
    // `savedFolder` means that the save has to answer false and leave everything in place.
    struct Case
    {
        const char* name;
        const char* existing; // a folder beside "Untitled" before the save: "" none
        bool existingHoldsFile;
        std::vector<std::string> answers;
        bool recording;
        const char* savedFolder; // null: nothing saved
        std::vector<std::string> prompts;
    };
    // In the third row "Song" holds a file, so the program asks again and offers "Song-01". In the
    // fourth the folder of that name is empty and is taken without a second question. In the last
    // row a recording is running, so the save is refused before any dialog and the scripted answer
    // stays unused.
    const Case cases[] = {
        {"a free name", "", false, {"Song"}, false, "Song", {"Save Project|Untitled"}},
        {"the typed name made legal", "", false, {"A/B"}, false, "A_B", {"Save Project|Untitled"}},
        {"a folder holding files gives the numbered name",
         "Song",
         true,
         {"Song", "Song-01"},
         false,
         "Song-01",
         {"Save Project|Untitled", "Project exists, new name needed|Song-01"}},
        {"an empty folder of the name is taken",
         "Song",
         false,
         {"Song"},
         false,
         "Song",
         {"Save Project|Untitled"}},
        {"the working folder's own name",
         "",
         false,
         {"Untitled"},
         false,
         "Untitled",
         {"Save Project|Untitled"}},
        {"cancelling saves nothing", "", false, {}, false, nullptr, {"Save Project|Untitled"}},
        {"while recording nothing is asked", "", false, {"Song"}, true, nullptr, {}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        StartupFolders folders("startupuntitled");
        const std::string projects = folders.at("HOME/Documents/Quivra Projects");
        inStartupChild(
            [&]
            {
                auto* application = new PTesselApplication;
                {
                    // The inner block ends the rig, and with it the documents and the dialog
                    // runner, before the application is released further down.
                    StartupSaveRig rig(projects);
                    if (*each.existing)
                    {
                        fs::create_directories(projects + "/" + each.existing);
                        if (each.existingHoldsFile)
                            QuivraTesting::writeFile(projects + "/" + each.existing + "/take.wav", "take");
                    }
                    PArrangement* document = rig.project("Untitled");
                    document->setTitle(u"Untitled");
                    // A recording in the working folder shows whether the rename took the contents
                    // along, or left them where they were when nothing was saved.
                    QuivraTesting::writeFile(projects + "/Untitled/Audio/rec.wav", "recorded");
                    rig.audio->recording = each.recording;
                    rig.answers = each.answers;
                    // The arrangement has no path yet, so although no new version is asked for,
                    // the program has to ask for a name.
                    const bool saved = application->saveDocument(document, false);
                    EXPECT_EQ(saved, each.savedFolder != nullptr);
                    EXPECT_EQ(rig.prompts, each.prompts);
                    if (each.savedFolder)
                    {
                        const std::string folder = projects + "/" + each.savedFolder;
                        const std::string file = folder + "/" + each.savedFolder + ".veltraxon-project";
                        EXPECT_EQ(rig.pathOf(document), file);
                        EXPECT_TRUE(fs::is_regular_file(file));
                        EXPECT_FALSE(fs::exists(folder + "/" + each.savedFolder + ".csh"));
                        EXPECT_EQ(QuivraTesting::readFile(folder + "/Audio/rec.wav"), "recorded")
                            << "the recordings moved with the folder";
                        EXPECT_EQ(utf8Of(document->getTitle()), each.savedFolder);
                        // Saving under the name the folder already has needs no rename, so there
                        // is no old folder to disappear and no sequence of calls to expect.
                        if (std::string(each.savedFolder) != "Untitled")
                        {
                            EXPECT_FALSE(fs::exists(projects + "/Untitled"));
                            // The channels' own record folders follow the rename.
                            const std::string relocated = "relocated " + projects + "/Untitled -> " + folder;
                            // The order protects the recordings: the files are closed before the
                            // folder moves, the paths and the record folder are then set to the
                            // new place, and just then are the files opened again. Another order
                            // could leave open files behind at the old path.
                            EXPECT_EQ(rig.audio->events,
                                      (std::vector<std::string>{"closed", relocated, "folder", "reopened"}))
                                << "the record files are let go around the rename";
                        }
                        // The pool has to hear of the save exactly once, also in the case where
                        // the name was asked for twice.
                        EXPECT_EQ(PPool::of(document->getRoot())->countSaves(), 1);
                    }
                    else
                    {
                        EXPECT_EQ(document->getPath(), nullptr);
                        EXPECT_EQ(QuivraTesting::readFile(projects + "/Untitled/Audio/rec.wav"), "recorded");
                        // A refused or cancelled save must not touch the record files, so not even
                        // the closing may have happened.
                        EXPECT_TRUE(rig.audio->events.empty());
                    }
                    if (each.existingHoldsFile)
                    {
                        EXPECT_EQ(QuivraTesting::readFile(projects + "/Song/take.wav"), "take")
                            << "a folder of the name keeps what it holds";
                    }
                }
                application->releaseRef();
            });
    }
}

TEST(ProjectSaving, ANewVersionIsSuggestedTheNextNumberAndNeverReplacesAFile)
{
    // Each case starts from a project that has a file already. `current` is that file's name and
    // `savedName` the one the new version must get.
    struct Case
    {
        const char* name;
        const char* current;
        std::vector<std::string> answers;
        const char* savedName; // null: cancelled
        std::vector<std::string> prompts;
    };
    // Three project files lie in the folder, and the number offered is 4 in each case. "Song 3"
    // loses its number and becomes "Song 4", while "Song3" has no space before the digit and keeps
    // it, giving "Song3 4". When "Other" is typed and exists, the dialog comes again with the
    // typed name in it.
    const Case cases[] = {
        {"a trailing number goes", "Song 3", {"Song 4"}, "Song 4", {"Save Project|Song 4"}},
        {"digits without a space stay", "Song3", {"Song3 4"}, "Song3 4", {"Save Project|Song3 4"}},
        {"a name ending in a letter", "Song A", {"Song A 4"}, "Song A 4", {"Save Project|Song A 4"}},
        {"a name taken asks again",
         "Song 3",
         {"Other", "Other 2"},
         "Other 2",
         {"Save Project|Song 4", "Project exists, new name needed|Other"}},
        {"cancelling cancels", "Song 3", {}, nullptr, {"Save Project|Song 4"}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        StartupFolders folders("startupversion");
        const std::string projects = folders.at("HOME/Documents/Quivra Projects");
        inStartupChild(
            [&]
            {
                auto* application = new PTesselApplication;
                {
                    StartupSaveRig rig(projects);
                    PArrangement* document = rig.project("Song");
                    const std::string current = projects + "/Song/" + each.current + ".veltraxon-project";
                    // Each file holds "old " and its own name, so a file that was overwritten or
                    // swapped with another can be told by its contents.
                    for (const std::string& name :
                         {std::string(each.current), std::string("Other"), std::string("X")})
                        QuivraTesting::writeFile(projects + "/Song/" + name + ".veltraxon-project",
                                                 "old " + name);
                    auto* path = new FNPath(FNPath::fromNative(current, FPath::kFile));
                    document->setPath(path);
                    path->releaseRef();
                    rig.answers = each.answers;
                    // The second argument asks for a new version, so the dialog comes although the
                    // project has a file.
                    EXPECT_EQ(application->saveDocument(document, true), each.savedName != nullptr);
                    EXPECT_EQ(rig.prompts, each.prompts);
                    EXPECT_EQ(QuivraTesting::readFile(projects + "/Song/Other.veltraxon-project"),
                              "old Other");
                    EXPECT_EQ(QuivraTesting::readFile(current), std::string("old ") + each.current)
                        << "the version before stays as it was";
                    if (each.savedName)
                    {
                        const std::string saved = projects + "/Song/" + each.savedName + ".veltraxon-project";
                        EXPECT_EQ(rig.pathOf(document), saved);
                        // The root element's name shows that a project was written, since the
                        // files prepared above hold plain text without it.
                        EXPECT_NE(QuivraTesting::readFile(saved).find("VeltraxonProject"), std::string::npos);
                        EXPECT_EQ(utf8Of(document->getTitle()), each.savedName);
                    }
                    else
                    {
                        // A cancelled save leaves the document with its former file, so the next
                        // plain save goes to the same place as before.
                        EXPECT_EQ(rig.pathOf(document), current);
                    }
                }
                application->releaseRef();
            });
    }
}

// A plain save replaces the file once the new one is complete; a demo
// project (in the program's folder) is refused with the alert.
TEST(ProjectSaving, APlainSaveReplacesTheFileAndADemoProjectIsRefused)
{
    StartupFolders folders("startupplain");
    const std::string projects = folders.at("HOME/Documents/Quivra Projects");
    inStartupChild(
        [&]
        {
            auto* application = new PTesselApplication;
            {
                StartupSaveRig rig(projects);
                std::vector<std::string>& alerts = gStartupAlerts;
                // The former presenter is kept and put back before the rig ends, and the alerts
                // are read through the global list because the presenter captures nothing.
                const UAlert::Presenter before = UAlert::setPresenter(
                    [](const FAlertRequest& request)
                    {
                        gStartupAlerts.push_back(startupText(Veltraxon::String(request.text)));
                        return 1;
                    });
                PArrangement* document = rig.project("Song");
                const std::string file = projects + "/Song/Song.veltraxon-project";
                // Holds plain text at first, so finding the author in it afterwards shows that the
                // file was really replaced.
                QuivraTesting::writeFile(file, "old");
                auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
                document->setPath(path);
                path->releaseRef();
                document->setAuthor(u"Ann");
                EXPECT_TRUE(application->saveDocument(document, false));
                EXPECT_TRUE(rig.prompts.empty()) << "a titled project is saved without asking";
                EXPECT_NE(QuivraTesting::readFile(file).find("Ann"), std::string::npos);
                EXPECT_FALSE(fs::exists(projects + "/Song/Song.csh")) << "no cache file without content";
                // The new contents are written beside the file under this name and then take its
                // place. None may be left over after a save that succeeded.
                EXPECT_FALSE(fs::exists(file + "_new"));
                EXPECT_TRUE(alerts.empty());

                const std::string demo =
                    folders.at("install/quivra/Contents/Projects/Demo/Demo.veltraxon-project");
                QuivraTesting::writeFile(demo, "demo");
                auto* demoPath = new FNPath(FNPath::fromNative(demo, FPath::kFile));
                // The same document is given a path inside the program's folder. The refusal
                // therefore depends on where the file is and not on what the project holds.
                document->setPath(demoPath);
                demoPath->releaseRef();
                EXPECT_FALSE(application->saveDocument(document, false));
                EXPECT_EQ(alerts, std::vector<std::string>{"Demo projects can not be saved."});
                EXPECT_EQ(QuivraTesting::readFile(demo), "demo");
                UAlert::setPresenter(before);
            }
            application->releaseRef();
        });
}

// Saving under a new name, as a new version or through the file selector,
// empties the trash first: its files go without an alert, and the saved
// project lists none of them. A save cancelled in its dialog keeps the trash.
TEST(ProjectSaving, SavingUnderANewNameEmptiesTheTrashQuietly)
{
    struct Case
    {
        const char* name;
        bool selector;
        bool cancelled;
    };
    // Both ways of getting a new name are tested with and without a cancel, since the trash may be
    // emptied just when the user has confirmed the name.
    const Case cases[] = {
        {"a new version", false, false},
        {"a new version cancelled", false, true},
        {"save as", true, false},
        {"save as cancelled", true, true},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        StartupFolders folders("startuptrash");
        const std::string projects = folders.at("HOME/Documents/Quivra Projects");
        inStartupChild(
            [&]
            {
                auto* application = new PTesselApplication;
                {
                    StartupSaveRig rig(projects);
                    gStartupAlerts.clear();
                    const UAlert::Presenter before = UAlert::setPresenter(
                        [](const FAlertRequest& request)
                        {
                            gStartupAlerts.push_back(startupText(Veltraxon::String(request.text)));
                            return 1;
                        });
                    // Replaces the file dialog in all four cases, although the new version asks
                    // through the text dialog that the rig answers.
                    FFileSelectorHost::setPresenter(&startupSelector);
                    PArrangement* document = rig.project("Song");
                    const std::string file = projects + "/Song/Song.veltraxon-project";
                    QuivraTesting::writeFile(file, "old");
                    auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
                    document->setPath(path);
                    path->releaseRef();
                    PPool* pool = PPool::of(document->getRoot());
                    ASSERT_NE(pool, nullptr);
                    const std::string thrown = projects + "/Song/Audio/ThrownAway.wav";
                    const std::string kept = projects + "/Song/Audio/KeptTake.wav";
                    PAudioClip* inTrash = nullptr;
                    // Makes one clip for each file and puts it into the pool. `inTrash` stays
                    // usable after the release because the pool holds the clip it was given.
                    for (const std::string& native : {thrown, kept})
                    {
                        QuivraTesting::writeFile(native, "frames");
                        auto* clip = new PAudioClip;
                        auto* clipPath = new FNPath(FNPath::fromNative(native, FPath::kFile));
                        clip->setPath(clipPath);
                        clipPath->releaseRef();
                        pool->insertMedium(clip);
                        if (native == thrown) inTrash = clip;
                        clip->releaseRef();
                    }
                    // Moving an entry to the trash leaves its file on disk. That is why the file's
                    // absence later shows that the trash was emptied.
                    ASSERT_TRUE(pool->moveEntryToTrash(inTrash));
                    const std::string target = projects + "/Song/Song 2.veltraxon-project";
                    if (each.selector)
                    {
                        // An empty answer cancels the file selector; for the new version below,
                        // leaving the rig's answers empty does the same for the name dialog.
                        gStartupSelectorAnswer = each.cancelled ? "" : target;
                        EXPECT_EQ(application->saveProjectAs(*document), !each.cancelled);
                    }
                    else
                    {
                        if (!each.cancelled) rig.answers = {"Song 2"};
                        EXPECT_EQ(application->saveDocument(document, true), !each.cancelled);
                    }
                    // The file thrown away exists exactly when the save was cancelled.
                    EXPECT_EQ(fs::exists(thrown), each.cancelled);
                    EXPECT_TRUE(fs::exists(kept));
                    // The count includes the trash: both clips after a cancel, and the kept one
                    // alone once the trash was emptied.
                    EXPECT_EQ(pool->countMedia(), each.cancelled ? 2 : 1);
                    EXPECT_TRUE(gStartupAlerts.empty());
                    if (!each.cancelled)
                    {
                        const std::string saved = QuivraTesting::readFile(target);
                        EXPECT_NE(saved.find("KeptTake"), std::string::npos);
                        // The project is written after the trash was emptied, so the file must not
                        // mention the clip that no longer has a file.
                        EXPECT_EQ(saved.find("ThrownAway"), std::string::npos);
                    }
                    gStartupSelectorAnswer.clear();
                    UAlert::setPresenter(before);
                }
                application->releaseRef();
            });
    }
}

// The first step's copy of the previous version's settings, on an
// application that is made but not run.
class SettingsMigration : public testing::Test
{
protected:
    // Records the status lines and does not hand them on, as no start-up screen exists for an
    // application that is not run.
    struct Application : public PTesselApplication
    {
        void showStartStatus(const char16* text) override
        {
            statuses.push_back(startupText(Veltraxon::String(text)));
        }
        std::vector<std::string> statuses;
    };

    // Runs in the child as well, because the child executes the whole test with its fixture. The
    // fourth file, "Other.xml", is there to show that the migration copies by name and not
    // everything it finds.
    void SetUp() override
    {
        UController::instance().setQuitRequested(false);
        fs::create_directories(folders.previous());
        for (const char* name : {"Defaults.xml", "karnbox.db", "ContentManager.xml", "Other.xml"})
            QuivraTesting::writeFile(folders.previous() + "/" + name, std::string("old ") + name);
    }
    // Sorted, because a directory is listed in no particular order and the tests compare complete
    // lists.
    std::vector<std::string> settingsFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folders.settings()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    StartupFolders folders{"startupmigration"};
};

TEST_F(SettingsMigration, ANewSettingsFolderTakesTheThreeFilesOnce)
{
    inStartupChild(
        [&]
        {
            auto* application = new Application;
            ASSERT_FALSE(application->isStartFailed());
            // The settings folder exists but is empty, which is the state the migration takes for
            // a new one.
            fs::create_directories(folders.settings());
            application->migrateSettings();
            EXPECT_EQ(settingsFiles(),
                      (std::vector<std::string>{"ContentManager.xml", "Defaults.xml", "karnbox.db"}));
            EXPECT_EQ(QuivraTesting::readFile(folders.settings() + "/karnbox.db"), "old karnbox.db");
            EXPECT_EQ(application->statuses,
                      std::vector<std::string>{"Copying settings from previous program version"});
            // The second start finds the folder in use: nothing is copied again.
            QuivraTesting::writeFile(folders.previous() + "/Defaults.xml", "newer");
            // One file is removed before the second call. It must not come back, which shows that
            // the folder as a whole decides and that missing files are not filled in one by one.
            fs::remove(folders.settings() + "/karnbox.db");
            application->statuses.clear();
            application->migrateSettings();
            EXPECT_EQ(settingsFiles(), (std::vector<std::string>{"ContentManager.xml", "Defaults.xml"}));
            // The source was changed to "newer" in between, so the old text here shows that the
            // file was not copied a second time.
            EXPECT_EQ(QuivraTesting::readFile(folders.settings() + "/Defaults.xml"), "old Defaults.xml");
            EXPECT_TRUE(application->statuses.empty());
            application->releaseRef();
        });
}

TEST_F(SettingsMigration, WhatCannotBeCopiedIsPassedOverAndNoSourceCopiesNothing)
{
    inStartupChild(
        [&]
        {
            auto* application = new Application;
            ASSERT_FALSE(application->isStartFailed());
            fs::create_directories(folders.settings());
            // A folder where a file should be cannot be copied as one.
            fs::remove(folders.previous() + "/karnbox.db");
            fs::create_directories(folders.previous() + "/karnbox.db");
            // Any alert during the migration is a failure in itself, so the presenter reports one
            // as soon as it is called. A file that cannot be copied is passed over in silence.
            const UAlert::Presenter previous = UAlert::setPresenter(
                [](const FAlertRequest&) -> int32
                {
                    ADD_FAILURE() << "no message";
                    return 1;
                });
            application->migrateSettings();
            UAlert::setPresenter(previous);
            // The entry that could not be copied did not stop the ones after it.
            EXPECT_EQ(settingsFiles(), (std::vector<std::string>{"ContentManager.xml", "Defaults.xml"}));
            // Without a folder of the version before, the new one stays empty.
            fs::remove_all(folders.settings());
            fs::remove_all(folders.previous());
            fs::create_directories(folders.settings());
            application->statuses.clear();
            application->migrateSettings();
            // Both folders were removed and just the new one was made again. The migration then
            // has no source, so it copies nothing and shows no status line either.
            EXPECT_TRUE(settingsFiles().empty());
            EXPECT_TRUE(application->statuses.empty());
            application->releaseRef();
        });
}

// The application messages of the project window and its place among the
// project list's listeners, on an application that is made but not run.
TEST(ProgramMessages, FreezeParametersAutomationManageProjectsAndTheLastProject)
{
    inStartupChild(
        [&]
        {
            // The folders are made inside the child's body here, so the parent does not set any up
            // for this test.
            StartupFolders folders("startupmessages");
            UController::instance().setQuitRequested(false);
            // Taken before the application is made, so the test needs no fixed number. The
            // constructor must add one listener, and the release at the end must take it away
            // again.
            const int32 listenersBefore = MProject::instance()->countListeners();
            auto* application = new PTesselApplication;
            ASSERT_FALSE(application->isStartFailed());
            EXPECT_EQ(MProject::instance()->countListeners(), listenersBefore + 1)
                << "the application listens";

            FMessage freeze("GetFreezeParams");
            // The answer -1 means that the message was not handled. There is no project at this
            // point for the application to pass it on to.
            EXPECT_EQ(GCommandManager::ask(application, freeze), -1) << "no active project";
            // A device's wish for automation goes to the active project too.
            FMessage automation("CreateAutomation");
            EXPECT_EQ(GCommandManager::ask(application, automation), -1) << "no active project";

            struct Case
            {
                const char* message;
                const char* category; // null: no action
                const char* name;
                int32 expected;
            };
            // The first two rows carry the action and are answered with 1. The last two send the
            // same messages without an action, which must be answered as not handled and must not
            // fail on the missing object.
            const Case cases[] = {
                {"CanInterpret", "File", "Manage Projects", 1},
                {"Interpret", "File", "Manage Projects", 1},
                {"CanInterpret", nullptr, nullptr, -1},
                {"Interpret", nullptr, nullptr, -1},
            };
            for (const Case& each : cases)
            {
                FMessage message(each.message);
                if (each.category) message.setObject("Action", new GAction(each.category, each.name), 1);
                EXPECT_EQ(GCommandManager::ask(application, message), each.expected) << each.message;
            }

            // A project window that closes with an untitled project clears "LastPath".
            FDefaults* group = FDefaultPool::instance()->getDefaults(PTesselApplication::kApplicationGroup);
            ASSERT_NE(group, nullptr);
            // A path is stored first, so the null after the message shows a removal and not a key
            // that was empty from the start.
            group->setObject(PTesselApplication::kLastPathKey,
                             new FNPath(FNPath::fromNative("/x/A.qproj", FPath::kFile)));
            // The message has no "Project" object, which the application treats like an untitled
            // project: there is no file to remember.
            FMessage closing("OnCloseProjectWindow");
            EXPECT_TRUE(application->notify(closing));
            EXPECT_EQ(group->getObject(PTesselApplication::kLastPathKey), nullptr);
            // One with a file is remembered by a copy of its path.
            auto* document = new GDocument;
            auto* path = new FNPath(FNPath::fromNative("/x/B.qproj", FPath::kFile));
            document->setPath(path);
            FMessage titled("OnCloseProjectWindow");
            // The document goes in with 0 as the last argument and is released by the test itself
            // further down, while the new actions elsewhere go in with 1 and are not released by
            // their makers.
            titled.setObject("Project", document, 0);
            EXPECT_TRUE(application->notify(titled));
            auto* last = dynamic_cast<FNPath*>(group->getObject(PTesselApplication::kLastPathKey));
            ASSERT_NE(last, nullptr);
            // The object must be another one and its value the same. Holding the document's own
            // path would let a later change of the document alter the remembered project.
            EXPECT_NE(last, path) << "a copy, not the document's own path";
            EXPECT_TRUE(last->isEqual(path));
            path->releaseRef();
            document->releaseRef();
            std::string native;
            // The document and its path have been released by now, so the text can still be read
            // because the settings hold an object of their own.
            ASSERT_TRUE(last->toNative(native));
            EXPECT_EQ(native, "/x/B.qproj") << "the copy outlives the document";
            application->releaseRef();
            EXPECT_EQ(MProject::instance()->countListeners(), listenersBefore)
                << "and leaves the list at its end";
        });
}

// The transpose track's row, image and info line come with the start: the
// start-up's registrations, not a test's.
TEST(ProgramStartUpSteps, TheTransposeTracksRowImageAndInfoLineAreRegistered)
{
    StartupFolders folders("startuptranspose");
    runStartup(nullptr,
               [&](RecordingApplication&)
               {
                   const struct
                   {
                       const char* category;
                       const char* name;
                   } components[] = {{"EditUnit Factory", "MTransposeTrackEvent"},
                                     {"EventController", "MTransposeTrackEvent"},
                                     {"MEventImage", "PTransposeEventImage"},
                                     {"EventController", "MTransposeEvent"},
                                     {"MultiEventController", "MTransposeEvent"}};
                   // The registry is asked for the description alone, so no component is made. The
                   // message names the missing pair, as the rows share one expectation.
                   for (const auto& c : components)
                       EXPECT_NE(FComponentRegistry::instance()->findDescription(c.category, c.name), nullptr)
                           << c.category << " " << c.name;
               });
}

// The crossfade editor opens through the window manager too, and its
// previews play through the host's audio previewer.
TEST(ProgramStartUpSteps, TheCrossfadeEditorsFactoryAndTheAudioPreviewerAreInstalled)
{
    StartupFolders folders("startupcrossfades");
    runStartup(nullptr,
               [&](RecordingApplication&)
               {
                   // Factories are found by the window's class name. A missing one would mean that
                   // the window could not be opened through the manager.
                   UWindowFactory* factory = UWindowManager::instance()->findFactory("PCrossfadeEditor");
                   ASSERT_NE(factory, nullptr);
                   EXPECT_TRUE(factory->isA("PCrossfadeEditorFactory"));
                   Veltraxon::FUnknown* previewer =
                       FHostClasses::getInstance(Veltraxon::IAudioPreviewer::iid);
                   ASSERT_NE(previewer, nullptr);
                   EXPECT_NE(CmObject::castFromUnknown(previewer, "PAudioPreviewer"), nullptr)
                       << "the program's own previewer plays through the preview channel";
                   // The interface comes back with a reference of its own, which is released at
                   // the end of the block; the reference from getInstance is released separately
                   // at the end of the test.
                   void* face = nullptr;
                   EXPECT_EQ(previewer->queryInterface(Veltraxon::IAudioPreviewer::iid, &face),
                             Veltraxon::kResultOk);
                   // A preview starts on the mixer's "Preview" channel: its
                   // player is what that channel's track plays until it stops.
                   QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
                   ASSERT_NE(mixer, nullptr);
                   ASSERT_NE(mixer->getPreviewChannel(), nullptr);
                   QebOpTrack* track = mixer->getPreviewChannel()->getTrack();
                   ASSERT_NE(track, nullptr) << "the preview channel lends a track of the graph";
                   // The stream is made in memory with two channels and is used by both previews
                   // below, so it is released when the second one has stopped.
                   auto* tone = new AudioMemoryStream;
                   tone->setChannels(2);
                   tone->setFrameCount(441000);
                   if (auto* audio = static_cast<Veltraxon::IAudioPreviewer*>(face))
                   {
                       EXPECT_TRUE(audio->play(tone, 0, 441000, -1));
                       // The stream on the channel's track is the visible sign of a running
                       // preview. It must be gone again directly after stop, so that the track is
                       // free for the next one.
                       EXPECT_NE(track->getPlaybackStream(), nullptr);
                       audio->stop();
                       EXPECT_EQ(track->getPlaybackStream(), nullptr);
                       audio->release();
                   }
                   // The media previews' identifier answers the same one,
                   // and its previews take the same channel.
                   Veltraxon::FUnknown* second = FHostClasses::getInstance(Veltraxon::IAudioPreviewer2::iid);
                   // Two interface pointers may differ although they belong to one object, so both
                   // are cast to the class behind them and compared there.
                   EXPECT_EQ(CmObject::castFromUnknown(second, "PAudioPreviewer"),
                             CmObject::castFromUnknown(previewer, "PAudioPreviewer"));
                   void* media = nullptr;
                   const Veltraxon::FUID& mediaId = Veltraxon::IAudioPreviewer2::iid;
                   if (second && second->queryInterface(mediaId, &media) == Veltraxon::kResultOk)
                   {
                       auto* audio = static_cast<Veltraxon::IAudioPreviewer2*>(media);
                       EXPECT_TRUE(audio->play(static_cast<CmObject*>(tone), 0, 441000, false));
                       // The length is that of the range given to play, counted in frames from 0.
                       EXPECT_EQ(audio->getLength(), 441000);
                       EXPECT_NE(track->getPlaybackStream(), nullptr);
                       audio->stop();
                       EXPECT_EQ(track->getPlaybackStream(), nullptr);
                       EXPECT_EQ(audio->getState(), 0);
                       audio->release();
                   }
                   // Each reference taken from the host or by a query is given back once. The
                   // second may be null, which the test before the call allows for.
                   if (second) second->release();
                   tone->releaseRef();
                   previewer->release();
               });
}

// With an audio device running, the engine pulls a program preview through
// the "Preview" channel: the preview's played frames count only what the
// channel's track took from it.
TEST(ProgramStartUpSteps, TheRunningEngineHearsAPreviewThroughThePreviewChannel)
{
    StartupFolders folders("startuppreviewsound");
    runStartup(
        [](RecordingApplication&)
        {
            // A null backend gives the program a device without sound hardware whose engine still
            // runs, which the preview needs to be played at all.
            gStartupBackend = new Platform::Audio::NullBackend;
            Platform::Audio::installBackends({gStartupBackend});
        },
        [&](RecordingApplication&)
        {
            PDroskManager* drivers = PDroskManager::instance();
            ASSERT_NE(drivers, nullptr);
            ASSERT_NE(drivers->getCurrentDevice(), nullptr);
            Veltraxon::IAudioPreviewer* previewer = findAudioPreviewer();
            ASSERT_NE(previewer, nullptr);
            auto* tone = new AudioMemoryStream;
            tone->setChannels(2);
            tone->setFrameCount(441000);
            // Playing starts here but takes effect in the engine, so the played frames cannot be
            // expected at once.
            EXPECT_TRUE(previewer->play(tone, 0, 441000, -1));
            // Idle passes carry out the engine's deferred resumes.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // Waits for the first played frame with a limit of sixty seconds, so a silent engine
            // fails the test and does not hang it. The steady clock is used because it does not
            // jump with the system time, and the short sleeps leave time to the engine.
            while (previewer->getSamplesPlayed() == 0 && std::chrono::steady_clock::now() < deadline)
            {
                UController::instance().idle();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_GT(previewer->getSamplesPlayed(), 0);
            // The preview is stopped before the references are dropped, so the engine no longer
            // plays from the stream when it goes.
            previewer->stop();
            previewer->release();
            tone->releaseRef();
        },
        [] { Platform::Audio::installBackends({}); });
}

// Plug-in editor windows go into the project's workspaces and come back
// with them.
TEST(ProgramStartUpSteps, ThePlugInEditorsWindowFactoryIsInstalled)
{
    // The project stores its open windows by class name and needs the factory to make them again.
    // The test finds it by the same name.
    StartupFolders folders("startupfxeditors");
    runStartup(nullptr,
               [&](RecordingApplication&)
               {
                   UWindowFactory* factory = UWindowManager::instance()->findFactory("QEBFXEditor");
                   ASSERT_NE(factory, nullptr);
                   EXPECT_TRUE(factory->isA("QEBFXEditorFactory"));
               });
}

// The mixer strips' insert rows list their plug-ins through the slot
// folder's list control, which the skin names by its view class.
TEST(ProgramStartUpSteps, TheSlotFoldersListControlIsRegistered)
{
    StartupFolders folders("startupslotlist");
    // The skin can use just those view classes the wizard knows, so asking the wizard covers what
    // a skin with this control needs.
    runStartup(nullptr, [&](RecordingApplication&) { EXPECT_TRUE(UIWizard::isControlClass("QebSlotFolderInfo")); });
}

// The fade editors open through the window manager, as the audio edit
// methods ask for them.
TEST(ProgramStartUpSteps, TheFadeEditorsWindowFactoryIsInstalled)
{
    StartupFolders folders("startupfades");
    runStartup(nullptr,
               [&](RecordingApplication&)
               {
                   // Looked up after a complete start with nothing registered by the test, so the
                   // factory must have come from the start-up itself.
                   UWindowFactory* factory = UWindowManager::instance()->findFactory("PFadeEditor");
                   ASSERT_NE(factory, nullptr);
                   EXPECT_TRUE(factory->isA("PFadeEditorFactory"));
               });
}

// The offline works show their editor views in the process dialog, the
// presets' "Advanced" asks the warp settings dialog, and the sample editor's
// grid tool has its edit-modifier group.
TEST(ProgramStartUpSteps, TheProcessAndWarpDialogsAndTheGridToolsKeysAreInstalled)
{
    StartupFolders folders("startupwarpdialogs");
    runStartup(nullptr,
               [&](RecordingApplication&)
               {
                   // The setter is the way to read the installed runner: it returns the one before
                   // and leaves null in its place. It therefore has to be put back straight after
                   // the comparison, and the same goes for the warp dialog below.
                   PAudioWork::DialogRunner runner = PAudioWork::setDialogRunner(nullptr);
                   EXPECT_EQ(runner, &PAudioProcessDialog::run);
                   PAudioWork::setDialogRunner(runner);
                   PStretchSetup::ParameterDialog dialog = PStretchSetup::setParameterDialog(nullptr);
                   EXPECT_EQ(dialog, &PStretchParameterDialog::run);
                   PStretchSetup::setParameterDialog(dialog);
                   // The group is looked up in the pool, where the start-up has to have added it.
                   // An ASSERT guards the read of its modifiers on the next line.
                   GEditModifiers* keys = GEditModifierPool::find(PGridDefinitionTool::kModifierGroup);
                   ASSERT_NE(keys, nullptr);
                   EXPECT_EQ(keys->getModifiers(PGridDefinitionTool::kAdjustLastBar), 2);
               });
}

// An offline process on a new project the program saved under its name:
// the file imported from outside went into the project's Audio folder, and
// the process's edit file goes into the Edits folder of the renamed folder.
TEST(ProgramProjects, AnOfflineProcessOnANewProjectSavedUnderItsNameWritesIntoItsFolder)
{
    StartupFolders folders("startupprocess", true);
    const std::string projects = folders.at("HOME/Documents/Quivra Projects");
    // A tenth of a second of a constant 16-bit mono tone.
    std::string wave = "RIFF";
    // Appends a number with its lowest byte first, as WAVE files need it. For example 8856 with
    // width 4 gives the bytes 98 22 00 00 in hexadecimal, and 8000 with width 2 gives 40 1F.
    auto put = [&wave](uint32_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            wave.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const uint32_t frames = 4410;
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk and 8 for
    // the head of the data chunk, together 36, plus the samples. With 4410 frames of 2 bytes that
    // is 8856.
    put(36 + frames * 2, 4);
    wave += "WAVEfmt ";
    // The fields of the format chunk in order: its size 16, PCM as format 1, one channel, 44100
    // frames a second, 88200 bytes a second, 2 bytes a frame and 16 bits a sample. The byte rate
    // has to be frames times bytes a frame.
    for (auto [value, width] : {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {44100u, 4}, {88200u, 4}, {2u, 2}, {16u, 2}})
        put(value, width);
    wave += "data";
    put(frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i)
        put(8000, 2);
    fs::create_directories(folders.at("outside"));
    // Written ahead of the run and outside the project, so that the import has to copy it. The
    // child executes this too and has the file in its own folder.
    ASSERT_TRUE(QuivraTesting::writeFile(folders.at("outside/vox.wav"), wave));
    runStartup(
        nullptr,
        [&](RecordingApplication& application)
        {
            PArrangement* document = PProjectManagement::getActiveArrangement();
            ASSERT_NE(document, nullptr);
            UCommonDialog::TextRunner previous = UCommonDialog::setTextRunner(
                [](const char16*, const char16*, const char16*, Veltraxon::String& out)
                {
                    out = Veltraxon::String(u"Song");
                    return true;
                });
            FMessage save("Interpret");
            save.setObject("Action", new GAction("File", "Save"), 1);
            EXPECT_EQ(GCommandManager::ask(&application, save), 1);
            UCommonDialog::setTextRunner(previous);
            // Asserted before the import, because what follows is about the renamed folder and
            // would mean nothing if the save had failed.
            ASSERT_TRUE(fs::is_directory(projects + "/Song"));

            PPool* pool = PPool::of(document->getRoot());
            ASSERT_NE(pool, nullptr);
            CmArray chosen;
            // The path in this list is made here and belongs to it, so the list owns its entries,
            // unlike the lists of tracks in other tests.
            chosen.ownership = 1;
            chosen.add(new FNPath(FNPath::fromNative(folders.at("outside/vox.wav"), FPath::kFile)));
            CmLinkedList imported;
            ASSERT_TRUE(pool->importMedia(chosen, false, imported, "PAudioClip"));
            auto* clip = dynamic_cast<PAudioClip*>(imported.at(0));
            ASSERT_NE(clip, nullptr);
            std::string native;
            static_cast<FNPath*>(clip->getPath())->toNative(native);
            EXPECT_EQ(native, projects + "/Song/Audio/vox.wav") << "copied into the saved project";

            auto* gain = new PGainProcess(0.5);
            // The process covers the first 2205 of the 4410 frames, so the clip consists of the
            // edited part and the rest of the original afterwards.
            gain->setTarget(clip, 0, 2205);
            auto* command = new PAudioProcessCommand(gain);
            // The command was given the process and the test drops its own reference before
            // performing it. The command itself is released after it has run.
            gain->releaseRef();
            MCommand::perform(command);
            command->releaseRef();
            std::vector<std::string> edits;
            std::error_code error;
            // The variant with an error code gives an empty listing when the folder is missing and
            // does not throw. The count below then fails with its own message.
            for (const auto& entry : fs::directory_iterator(projects + "/Song/Edits", error))
                edits.push_back(entry.path().filename().string());
            EXPECT_EQ(edits.size(), 1u) << "one edit file in the project's own Edits folder";
            EXPECT_FALSE(fs::exists(projects + "/Untitled")) << "nothing written under the old name";
            // The original file and the edit file are both in use, so at least two are expected;
            // one would mean that the process left the clip as it was.
            ASSERT_GE(clip->getFileCount(), 2) << "the clip plays the edit file";

            // The project has a path by now, so this save asks for nothing and the test's dialog
            // runner is no longer needed. It writes the project with the edited clip in it.
            EXPECT_EQ(GCommandManager::ask(&application, save), 1);
            UWindow* window = application.getFirstWindow();
            ASSERT_NE(window, nullptr);
            // Closing must work with the processed clip in the project, and it takes the project
            // away before the program ends.
            EXPECT_TRUE(window->close());
        });
}

} // namespace
