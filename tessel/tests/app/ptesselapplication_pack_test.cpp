// Packing a project folder into one file and unpacking it into a project
// location, on an application that is made but not run: the choosers, alerts
// and progress windows answered and watched by the test, packs crafted byte
// by byte, and packs killed while they are written.

#include "app/ptesselapplication.h"

#include "app/project/parrangement.h"
#include "base/files/ffileselectorhost.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/falerthost.h"
#include "base/notify/fdependencies.h"
#include "base/streams/fstream.h"
#include "base/strings/utf8text.h"
#include "frame/tests/storage/archives/resourcetesting.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/udesktop.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "storage/archives/fresourcearchive.h"
#include "storage/compression/pzlibengine.h"
#include "testsupport/killwhilesaving.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using ResourceTesting::endMarker;
using ResourceTesting::kHeader;
using ResourceTesting::le32;
using ResourceTesting::record;

constexpr const char* kPackExtension = ".veltraxon-project-pack";

// ---- What the user answers and sees, recorded program-wide (the choosers,
// alerts and progress passes are plain function hooks).

struct PackRequest
{
    int32 kind;
    std::string prompt;
    std::string start;
};
std::deque<std::string> gPackChoices; // empty text: cancelled
std::vector<PackRequest> gPackRequests;

void packPresentChooser(const FFileSelectorHost::Request& request, FFileSelectorHost::Answer& answer)
{
    std::string start;
    if (auto* native = dynamic_cast<FNPath*>(request.start)) native->toNative(start);
    gPackRequests.push_back({request.kind, utf8Of(Veltraxon::String(request.prompt)), start});
    if (gPackChoices.empty()) return;
    const std::string choice = gPackChoices.front();
    gPackChoices.pop_front();
    if (choice.empty()) return;
    const bool folder = request.kind == FFileSelectorHost::kChooseFolder;
    answer.paths.add(new FNPath(FNPath::fromNative(choice, folder ? FPath::kFolder : FPath::kFile)));
}

std::vector<std::string> gPackAlerts;
std::deque<int32> gPackAlertAnswers; // 1 once used up

int32 packAnswerAlert(const FAlertRequest& request)
{
    gPackAlerts.push_back(utf8Of(Veltraxon::String(request.text)));
    if (gPackAlertAnswers.empty()) return 1;
    const int32 answer = gPackAlertAnswers.front();
    gPackAlertAnswers.pop_front();
    return answer;
}

struct PackWindow
{
    std::string title;
    std::string info;
    int32 style;
};
std::vector<PackWindow> gPackWindows; // each progress window once
int32 gPackPasses = 0;
int32 gPackCancelAtPass = 0; // 0: never
std::vector<float> gPackLevels; // the archives' compression level at each report
int64 gPackNow = 0;

// Every progress report is a full pass of the GUI.
int64 packClock()
{
    return gPackNow += 1000;
}

UProgressDialog* packShownProgress()
{
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
        if (auto* dialog = dynamic_cast<UProgressDialog*>(UDesktop::getWindow(i))) return dialog;
    return nullptr;
}

void packGuiPass(bool)
{
    UProgressDialog* dialog = packShownProgress();
    if (!dialog) return;
    Veltraxon::String title;
    Veltraxon::String info;
    dialog->getDialogController()->toStringOf(UProcessDialogController::kTitleTag, title);
    dialog->getDialogController()->toStringOf(UProcessDialogController::kInfoTag, info);
    if (gPackWindows.empty() || gPackWindows.back().title != utf8Of(title))
        gPackWindows.push_back({utf8Of(title), utf8Of(info), dialog->getStyleFlags()});
    gPackLevels.push_back(FResourceArchive::getCompressionLevel());
    if (++gPackPasses != gPackCancelAtPass) return;
    // The user presses the abort button.
    dialog->getDialogController()->findValueByTag(UProcessDialogController::kAbortTag)->changed(1);
    FDependencies::instance()->flushDeferred(nullptr);
}

// The studio's audio device: what it is told about its record files, and
// whether the pack had been written by then.
class PackRecordDevice : public PAudioDevice
{
public:
    explicit PackRecordDevice(fs::path destination)
        : PAudioDevice("Pack Audio", u"Pack Audio"), destination(std::move(destination))
    {
    }
    void closeRecordFiles() override
    {
        events.push_back(packWritten() ? "closed after the writing" : "closed");
    }
    void reopenRecordFiles() override
    {
        events.push_back(packWritten() ? "reopened after the writing" : "reopened too early");
    }
    // The pack's temporary lies beside its place once it is written.
    bool packWritten() const
    {
        std::error_code error;
        for (const auto& item : fs::directory_iterator(destination, error))
            if (item.path().extension() == ".packing") return true;
        return false;
    }

    fs::path destination;
    std::vector<std::string> events;
};

// A file's bytes as a short text: short ones as they are.
std::string packDigest(const std::string& bytes)
{
    if (bytes.size() <= 32) return bytes;
    return std::to_string(bytes.size()) + " bytes #" + std::to_string(std::hash<std::string>{}(bytes));
}

// Every file and folder below `folder`, relative, with the files' bytes.
std::vector<std::string> packListing(const fs::path& folder)
{
    std::vector<std::string> out;
    std::error_code error;
    if (!fs::exists(folder, error)) return out;
    for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator();
         it.increment(error))
    {
        const std::string relative = it->path().lexically_relative(folder).string();
        if (it->is_symlink())
            out.push_back(relative + " -> link");
        else if (it->is_directory())
            out.push_back(relative + "/");
        else
            out.push_back(relative + " = " + packDigest(QuivraTesting::readFile(it->path())));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The names a folder holds, not below.
std::vector<std::string> packNames(const fs::path& folder)
{
    std::vector<std::string> out;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error))
        out.push_back(item.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string packStoredDefault(const char* key)
{
    FNPath path(FPath::kFolder);
    if (!path.getDefaultPath(key)) return "";
    std::string native;
    path.toNative(native);
    return native;
}

// A made application with the hooks above, in a folder of its own. A made
// application's end closes the defaults pool for the rest of the process, so
// each test body runs in a child process.
class PackRig
{
public:
    PackRig()
    {
        environment.redirect(temp.get().string(), {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"});
        fs::create_directories(temp.at("HOME"));
        UPlatformDisplay::set(&display);
        UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
        if (!UScheme::getDefault()) UScheme::createDefaultSchemes();
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        // As the start-up does.
        PZlibEngine::registerEngine();
        previousChooser = FFileSelectorHost::setPresenter(&packPresentChooser);
        previousAlert = UAlert::setPresenter(&packAnswerAlert);
        previousPass = UProgressDialog::setGuiPass(&packGuiPass);
        previousClock = UController::setClock(&packClock);
        gPackChoices.clear();
        gPackRequests.clear();
        gPackAlerts.clear();
        gPackAlertAnswers.clear();
        gPackWindows.clear();
        gPackPasses = 0;
        gPackCancelAtPass = 0;
        gPackLevels.clear();
        application = new PTesselApplication;
    }
    ~PackRig()
    {
        MProject::instance()->setActiveRoot(nullptr);
        for (PArrangement* document : documents)
            document->releaseRef();
        application->releaseRef();
        UController::setClock(previousClock);
        UProgressDialog::setGuiPass(previousPass);
        UAlert::setPresenter(previousAlert);
        FFileSelectorHost::setPresenter(previousChooser);
        if (files) files->releaseRef();
        UDesktop::closeAll();
        UPlatformDisplay::set(nullptr);
        FResourceArchive::setCompressionLevel(FResourceArchive::kCompressionLevel);
    }
    PackRig(const PackRig&) = delete;
    PackRig& operator=(const PackRig&) = delete;

    fs::path at(const std::string& relative) const { return temp.at(relative); }
    fs::path projects() const { return at("HOME/Documents/Quivra Projects"); }

    // A project folder "<name>" below `parent` with its project file, a
    // recording and a sub-folder; answers the project file.
    fs::path makeProject(const fs::path& parent, const std::string& name,
                         const std::string& take = "take") const
    {
        const fs::path folder = parent / name;
        std::string audio;
        while (audio.size() < 40000)
            audio += take + " " + std::to_string(audio.size()) + "\n";
        QuivraTesting::writeFile(folder / (name + ".veltraxon-project"), "<VeltraxonProject/>");
        QuivraTesting::writeFile(folder / "Audio" / "take.wav", audio);
        QuivraTesting::writeFile(folder / "Edits" / "Deeper" / "notes.txt", "notes of " + name);
        return folder / (name + ".veltraxon-project");
    }
    static FNPath native(const fs::path& path, int16 kind = FPath::kFile)
    {
        return FNPath::fromNative(path.string(), kind);
    }

    // The project of `file` becomes the open, active one.
    void open(const fs::path& file)
    {
        auto* working = new FNPath(native(file.parent_path().string() + "/", FPath::kFolder));
        auto* document = new PArrangement(working);
        working->releaseRef();
        auto* path = new FNPath(native(file));
        document->setPath(path);
        path->releaseRef();
        documents.push_back(document);
        MProject::instance()->setActiveRoot(document->getRoot());
    }

    bool pack(const fs::path& file) { return application->packProject(native(file)); }
    bool unpack(const fs::path& location)
    {
        FNPath folder = native(location, FPath::kFolder);
        return application->unpackProject(&folder);
    }

    PTesselApplication* application = nullptr;

private:
    QuivraTesting::TempFolder temp{"projectpack"};
    QuivraTesting::ScopedEnvironment environment;
    Platform::HeadlessDisplay display;
    FNFileSystem* files = nullptr;
    FFileSelectorHost::Presenter previousChooser = nullptr;
    UAlert::Presenter previousAlert = nullptr;
    UProgressDialog::GuiPass previousPass = nullptr;
    UController::Clock previousClock = nullptr;
    std::vector<PArrangement*> documents;
};

[[noreturn]] void packRunChild(const std::function<void()>& body)
{
    dup2(2, 1);
    UController::instance().setQuitRequested(false);
    body();
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const testing::TestResult* result = test ? test->result() : nullptr;
    for (int i = 0; result && i < result->total_part_count(); ++i)
        if (const testing::TestPartResult& part = result->GetTestPartResult(i); part.failed())
            std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(),
                         part.message());
    std::fflush(stdout);
    std::exit(testing::Test::HasFailure() ? 1 : 0);
}

void inPackChild(const std::function<void()>& body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(packRunChild(body), testing::ExitedWithCode(0), "");
}

// ---- Packing

TEST(ProjectPack, APackHoldsTheWholeFolderAndUnpacksIntoANewProjectFolder)
{
    inPackChild(
        []
        {
            PackRig rig;
            const fs::path file = rig.makeProject(rig.projects(), "Song");
            const fs::path destination = rig.at("Packs");
            fs::create_directories(destination);
            const std::vector<std::string> project = packListing(file.parent_path());

            gPackChoices = {destination.string()};
            // Another level in force: the pack compresses at the highest and
            // leaves the program's level as it found it.
            FResourceArchive::setCompressionLevel(0.25f);
            EXPECT_TRUE(rig.pack(file));
            EXPECT_FLOAT_EQ(FResourceArchive::getCompressionLevel(), 0.25f);
            ASSERT_FALSE(gPackLevels.empty());
            EXPECT_EQ(*std::min_element(gPackLevels.begin(), gPackLevels.end()), 1.0f);
            EXPECT_EQ(packNames(destination), std::vector<std::string>{std::string("Song") + kPackExtension})
                << "named after the project folder, and no temporary is left";
            EXPECT_TRUE(gPackAlerts.empty());
            ASSERT_EQ(gPackRequests.size(), 1u);
            EXPECT_EQ(gPackRequests[0].kind, FFileSelectorHost::kChooseFolder);
            EXPECT_EQ(gPackRequests[0].prompt, "Pack Project");
            EXPECT_EQ(fs::path(gPackRequests[0].start), rig.projects())
                << "without a pack folder the chooser starts in the user projects folder";
            EXPECT_EQ(fs::path(packStoredDefault(PTesselApplication::kPackFolderKey)), destination);
            ASSERT_FALSE(gPackWindows.empty());
            EXPECT_EQ(gPackWindows[0].title, std::string("Song") + kPackExtension);
            EXPECT_EQ(gPackWindows[0].style, 16);

            // The recording is stored as zlib makes it at its highest level.
            {
                FNPath packPath = PackRig::native(destination / (std::string("Song") + kPackExtension));
                auto* archive = new FResourceArchive(&packPath);
                ASSERT_TRUE(archive->open());
                FPath entry(u"/Audio/take.wav", FPath::kFile);
                FFileArchiveNode* node = archive->findNode(&entry);
                ASSERT_NE(node, nullptr);
                const std::string take = QuivraTesting::readFile(file.parent_path() / "Audio" / "take.wav");
                std::string expected(compressBound(static_cast<uLong>(take.size())), '\0');
                uLongf length = static_cast<uLongf>(expected.size());
                ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(expected.data()), &length,
                                    reinterpret_cast<const Bytef*>(take.data()),
                                    static_cast<uLong>(take.size()), 9),
                          Z_OK);
                expected.resize(length);
                const std::string bytes =
                    QuivraTesting::readFile(destination / (std::string("Song") + kPackExtension));
                EXPECT_EQ(bytes.substr(static_cast<size_t>(node->getOffset()),
                                       static_cast<size_t>(node->getStoredSize())),
                          expected);
                archive->close();
                archive->releaseRef();
            }

            // Packed again: a second pack beside the first, which stays.
            const std::string first =
                QuivraTesting::readFile(destination / (std::string("Song") + kPackExtension));
            gPackChoices = {destination.string()};
            gPackRequests.clear();
            EXPECT_TRUE(rig.pack(file));
            ASSERT_EQ(gPackRequests.size(), 1u);
            EXPECT_EQ(fs::path(gPackRequests[0].start), destination) << "the pack folder is the start";
            EXPECT_EQ(packNames(destination),
                      (std::vector<std::string>{std::string("Song-01") + kPackExtension,
                                                std::string("Song") + kPackExtension}));
            EXPECT_EQ(QuivraTesting::readFile(destination / (std::string("Song") + kPackExtension)), first);

            // Unpacked into another location: the same tree in "Song".
            const fs::path location = rig.at("Elsewhere");
            fs::create_directories(location);
            gPackChoices = {(destination / (std::string("Song") + kPackExtension)).string()};
            gPackRequests.clear();
            gPackWindows.clear();
            EXPECT_TRUE(rig.unpack(location));
            EXPECT_EQ(packListing(location / "Song"), project);
            EXPECT_TRUE(gPackAlerts.empty());
            ASSERT_EQ(gPackRequests.size(), 1u);
            EXPECT_EQ(gPackRequests[0].kind, FFileSelectorHost::kOpenFile);
            EXPECT_EQ(gPackRequests[0].prompt, "Unpack Project");
            EXPECT_EQ(fs::path(gPackRequests[0].start), destination);
            ASSERT_FALSE(gPackWindows.empty());
            EXPECT_EQ(gPackWindows[0].title, "Unpack Project");
            EXPECT_EQ(gPackWindows[0].info, std::string("Song") + kPackExtension);
            EXPECT_EQ(gPackWindows[0].style, 16);

            // The same pack again: refused, the first unpack untouched.
            QuivraTesting::writeFile(location / "Song" / "Audio" / "new.wav", "recorded since");
            const std::vector<std::string> unpacked = packListing(location);
            gPackChoices = {(destination / (std::string("Song") + kPackExtension)).string()};
            EXPECT_FALSE(rig.unpack(location));
            EXPECT_EQ(gPackAlerts, std::vector<std::string>{"Project already unpacked"});
            EXPECT_EQ(packListing(location), unpacked);

            // A pack from another folder: that folder is the next start.
            const fs::path mail = rig.at("Mail");
            fs::create_directories(mail);
            fs::copy_file(destination / (std::string("Song-01") + kPackExtension),
                          mail / (std::string("Received") + kPackExtension));
            gPackChoices = {(mail / (std::string("Received") + kPackExtension)).string()};
            gPackRequests.clear();
            EXPECT_TRUE(rig.unpack(location));
            EXPECT_EQ(packListing(location / "Received"), project);
            EXPECT_EQ(fs::path(packStoredDefault(PTesselApplication::kPackFolderKey)), mail);
            gPackChoices = {""};
            EXPECT_FALSE(rig.unpack(location));
            ASSERT_EQ(gPackRequests.size(), 2u);
            EXPECT_EQ(fs::path(gPackRequests[1].start), mail);
        });
}

// The destination is asked again while it lies inside the project folder.
TEST(ProjectPack, ADestinationInsideTheProjectIsAskedAgain)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> choices; // relative to the test folder; "" cancels
        std::deque<int32> alertAnswers;
        bool packed;
        std::vector<std::string> alerts;
    };
    const std::string inside = "The destination folder must not be inside the project folder!";
    const Case cases[] = {
        {"the project folder, then OK and a folder outside",
         {"HOME/Documents/Quivra Projects/Song", "Packs"},
         {1},
         true,
         {inside}},
        {"a sub-folder, then OK and a folder outside",
         {"HOME/Documents/Quivra Projects/Song/Audio", "Packs"},
         {1},
         true,
         {inside}},
        {"inside, then Cancel", {"HOME/Documents/Quivra Projects/Song/Edits"}, {2}, false, {inside}},
        {"inside, OK, then the chooser cancelled",
         {"HOME/Documents/Quivra Projects/Song", ""},
         {1},
         false,
         {inside}},
        {"the chooser cancelled", {""}, {}, false, {}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        inPackChild(
            [&]
            {
                PackRig rig;
                const fs::path file = rig.makeProject(rig.projects(), "Song");
                fs::create_directories(rig.at("Packs"));
                const std::vector<std::string> project = packListing(file.parent_path());
                for (const std::string& choice : each.choices)
                    gPackChoices.push_back(choice.empty() ? "" : rig.at(choice).string());
                gPackAlertAnswers = each.alertAnswers;
                EXPECT_EQ(rig.pack(file), each.packed);
                EXPECT_EQ(gPackAlerts, each.alerts);
                EXPECT_EQ(gPackRequests.size(), each.choices.size());
                EXPECT_EQ(packListing(file.parent_path()), project) << "nothing is left in the project";
                EXPECT_EQ(packNames(rig.at("Packs")),
                          each.packed ? std::vector<std::string>{std::string("Song") + kPackExtension}
                                      : std::vector<std::string>{});
                EXPECT_EQ(packStoredDefault(PTesselApplication::kPackFolderKey),
                          each.packed ? rig.at("Packs").string() : "");
            });
    }
}

// What leaves no pack: a project file that is missing, a file the pack cannot
// hold, the user's cancel in the progress window.
TEST(ProjectPack, AFailedOrCancelledPackLeavesNoFile)
{
    struct Case
    {
        const char* name;
        bool missingFile;
        bool unstorableFile;
        int32 cancelAtPass;
        bool asked;
        std::vector<std::string> alerts;
    };
    const Case cases[] = {
        {"no such project file", true, false, 0, false, {}},
        {"a file no pack can hold", false, true, 0, true, {"Pack Project Failed!"}},
        {"cancelled at the first report", false, false, 1, true, {}},
        {"cancelled later", false, false, 4, true, {}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        inPackChild(
            [&]
            {
                PackRig rig;
                fs::path file = rig.makeProject(rig.projects(), "Song");
                if (each.missingFile) file = file.parent_path() / "Other.veltraxon-project";
                // A name with a backslash is no name a pack entry may carry.
                if (each.unstorableFile) QuivraTesting::writeFile(file.parent_path() / "odd\\name.txt", "x");
                fs::create_directories(rig.at("Packs"));
                gPackChoices = {rig.at("Packs").string()};
                gPackCancelAtPass = each.cancelAtPass;
                FResourceArchive::setCompressionLevel(0.25f);
                EXPECT_FALSE(rig.pack(file));
                EXPECT_FLOAT_EQ(FResourceArchive::getCompressionLevel(), 0.25f)
                    << "also when the pack ends early";
                EXPECT_EQ(gPackAlerts, each.alerts);
                EXPECT_EQ(gPackRequests.size(), each.asked ? 1u : 0u);
                EXPECT_EQ(packNames(rig.at("Packs")), std::vector<std::string>{})
                    << "neither the pack nor its temporary";
                if (each.cancelAtPass)
                {
                    EXPECT_GE(gPackPasses, each.cancelAtPass);
                }
            });
    }
}

// The open project's record files are let go while its folder is written and
// taken up again afterwards; another project's are left alone.
TEST(ProjectPack, TheOpenProjectsRecordFilesAreReleasedWhilePacking)
{
    for (const bool packOpenProject : {true, false})
    {
        SCOPED_TRACE(packOpenProject ? "the open project" : "another project");
        inPackChild(
            [&]
            {
                PackRig rig;
                const fs::path file = rig.makeProject(rig.projects(), "Song");
                const fs::path other = rig.makeProject(rig.projects(), "Other");
                rig.open(packOpenProject ? file : other);
                fs::create_directories(rig.at("Packs"));
                auto* audio = new PackRecordDevice(rig.at("Packs"));
                PStudio::instance()->addDevice(audio, 0);
                gPackChoices = {rig.at("Packs").string()};
                EXPECT_TRUE(rig.pack(file));
                const std::vector<std::string> expected =
                    packOpenProject ? std::vector<std::string>{"closed", "reopened after the writing"}
                                    : std::vector<std::string>{};
                EXPECT_EQ(audio->events, expected);
                PStudio::instance()->removeDevice(audio);
            });
    }
}

// A symbolic link is packed only as far as it leads inside the project and
// not back to a folder that holds it.
TEST(ProjectPack, LinksLeadingOutOfTheProjectAreNotPacked)
{
    inPackChild(
        []
        {
            PackRig rig;
            const fs::path file = rig.makeProject(rig.projects(), "Song");
            const fs::path folder = file.parent_path();
            QuivraTesting::writeFile(rig.at("secret.txt"), "outside");
            fs::create_directory_symlink("/", folder / "disk");
            fs::create_symlink(rig.at("secret.txt"), folder / "secret.txt");
            fs::create_directory_symlink(rig.at("HOME"), folder / "home");
            fs::create_directory_symlink(folder, folder / "Edits" / "loop");
            fs::create_directory_symlink(folder / "Audio", folder / "Takes");
            fs::create_symlink(folder / "Edits" / "Deeper" / "notes.txt", folder / "notes.txt");
            fs::create_directories(rig.at("Packs"));
            gPackChoices = {rig.at("Packs").string()};
            EXPECT_TRUE(rig.pack(file));

            const fs::path location = rig.at("Unpacked");
            fs::create_directories(location);
            gPackChoices = {(rig.at("Packs") / (std::string("Song") + kPackExtension)).string()};
            ASSERT_TRUE(rig.unpack(location));
            std::vector<std::string> expected;
            for (const std::string& line : packListing(folder))
                if (line.rfind("disk", 0) != 0 && line.rfind("secret.txt", 0) != 0 &&
                    line.rfind("home", 0) != 0 && line.rfind("Edits/loop", 0) != 0 &&
                    line.rfind("Takes", 0) != 0 && line.rfind("notes.txt", 0) != 0)
                    expected.push_back(line);
            // The links inside the project come back as what they lead to.
            expected.push_back("Takes/");
            expected.push_back("Takes/take.wav = " +
                               packDigest(QuivraTesting::readFile(folder / "Audio" / "take.wav")));
            expected.push_back("notes.txt = notes of Song");
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(packListing(location / "Song"), expected);
        });
}

// ---- Unpacking

TEST(ProjectUnpack, WhatIsNotUnpackedLeavesNoFolder)
{
    struct Case
    {
        const char* name;
        bool withLocation;
        const char* choice; // relative to the test folder; "" cancels
        int32 cancelAtPass;
        std::vector<std::string> alerts;
    };
    const Case cases[] = {
        {"no location", false, "Packs/Song.veltraxon-project-pack", 0, {}},
        {"the chooser cancelled", true, "", 0, {}},
        {"no pack", true, "Packs/Not.veltraxon-project-pack", 0, {}},
        {"cancelled at the first report", true, "Packs/Song.veltraxon-project-pack", 1, {}},
        {"cancelled later", true, "Packs/Song.veltraxon-project-pack", 5, {}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        inPackChild(
            [&]
            {
                PackRig rig;
                const fs::path file = rig.makeProject(rig.at("Work"), "Song");
                fs::create_directories(rig.at("Packs"));
                gPackChoices = {rig.at("Packs").string()};
                ASSERT_TRUE(rig.pack(file));
                QuivraTesting::writeFile(rig.at("Packs/Not.veltraxon-project-pack"), "no pack at all");
                gPackRequests.clear();
                const fs::path location = rig.at("Location");
                fs::create_directories(location);
                gPackChoices = {*each.choice ? rig.at(each.choice).string() : ""};
                gPackCancelAtPass = each.cancelAtPass ? gPackPasses + each.cancelAtPass : 0;
                if (each.withLocation)
                    EXPECT_FALSE(rig.unpack(location));
                else
                    EXPECT_FALSE(rig.application->unpackProject(nullptr));
                EXPECT_EQ(gPackRequests.size(), each.withLocation ? 1u : 0u);
                EXPECT_EQ(gPackAlerts, each.alerts);
                EXPECT_EQ(packNames(location), std::vector<std::string>{});
                if (each.cancelAtPass)
                {
                    EXPECT_GE(gPackPasses, gPackCancelAtPass) << "the cancel came";
                }
            });
    }
}

// Packs made elsewhere: whatever their directory names, nothing lands outside
// the location's new folder, and a pack that cannot be unpacked whole or does
// not fit the disk is refused before anything is written.
TEST(ProjectUnpack, CraftedPacksWriteNothingOutsideTheirFolder)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        // Refused from its directory alone, before anything is written.
        bool refusedUnread = true;
    };
    const std::string data = "abcdefgh";
    // A recording that unpacks to far more than the size it names.
    const std::string flood(300000, 'f');
    std::string zipped(compressBound(static_cast<uLong>(flood.size())), '\0');
    uLongf zippedLength = static_cast<uLongf>(zipped.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(zipped.data()), &zippedLength,
                        reinterpret_cast<const Bytef*>(flood.data()), static_cast<uLong>(flood.size()), 9),
              Z_OK);
    zipped.resize(zippedLength);
    auto pack = [&](const std::vector<std::string>& records)
    {
        std::string directory;
        for (const std::string& one : records)
            directory += one;
        return kHeader + data + directory + le32(static_cast<int64>(directory.size())) +
               le32(static_cast<int64>(records.size())) + le32(16) + "QKZF";
    };
    const std::string escapeTarget = "../Escaped.txt";
    const std::vector<Case> cases = {
        {"a file named \"..\"", pack({record(10, 25, 1, "ok.txt"), record(10, 26, 1, "..")})},
        {"a folder named \"..\"",
         pack({record(10, 25, 1, "ok.txt"), record(9, 0, 0, ".."), record(10, 26, 1, "Escaped.txt")})},
        {"a name that climbs", pack({record(10, 25, 1, "ok.txt"), record(10, 26, 1, escapeTarget)})},
        {"an absolute name",
         pack({record(10, 25, 1, "ok.txt"), record(10, 26, 1, "/tmp/quivra-escaped.txt")})},
        {"a name with a slash", pack({record(10, 25, 1, "ok.txt"), record(10, 26, 1, "Audio/take.wav")})},
        // A zero character can only come in through the UTF-8 form: here
        // an overlong one after the UTF-8 marker.
        {"a name holding a zero character",
         pack({record(10, 25, 1, "ok.txt"), record(10, 26, 1, "\xEF\xBB\xBFx\xC0\x80y")})},
        {"a folder too large for the disk", kHeader + data + record(9, 0, 0, "Big", 3) +
                                                record(2, 25, int64(1) << 60, "huge.wav", 3) + endMarker(3) +
                                                ResourceTesting::trailerV2("", 0, 3, "QKZ3")},
        {"a recording longer than it says",
         ResourceTesting::archiveV1(zipped,
                                    {record(10, 25, 1, "ok.txt"),
                                     record(14, 25, static_cast<int64>(zipped.size()), "take.wav", 1, 1000)}),
         false},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        inPackChild(
            [&]
            {
                PackRig rig;
                std::string bytes = each.bytes;
                if (bytes.find("QKZ3") != std::string::npos)
                {
                    // The version 3 trailer's directory size, now that the records are known.
                    const size_t directory = bytes.size() - kHeader.size() - data.size() - 48;
                    const std::string size = le32(static_cast<int64>(directory));
                    bytes.replace(bytes.size() - 16, 4, size);
                }
                const fs::path packFile = rig.at(std::string("Packs/Crafted") + kPackExtension);
                QuivraTesting::writeFile(packFile, bytes);
                const fs::path location = rig.at("Base/Location");
                fs::create_directories(location / "Existing");
                QuivraTesting::writeFile(location / "Existing" / "keep.txt", "kept");
                const std::vector<std::string> before = packListing(rig.at("Base"));
                std::error_code ignored;
                fs::remove("/tmp/quivra-escaped.txt", ignored);

                gPackChoices = {packFile.string()};
                EXPECT_FALSE(rig.unpack(location));
                EXPECT_EQ(gPackAlerts, std::vector<std::string>{"Unpack Project Failed!"});
                EXPECT_EQ(packListing(rig.at("Base")), before) << "no target, nothing beside or above it";
                EXPECT_FALSE(fs::exists("/tmp/quivra-escaped.txt"));
                EXPECT_EQ(gPackWindows.empty(), each.refusedUnread) << "refused before anything is written";
            });
    }
}

// ---- A pack killed while it is written

TEST(ProjectPack, APackKilledAtAnyMomentLeavesNoPackThatDoesNotReadBackWhole)
{
    inPackChild(
        []
        {
            PackRig rig;
            const fs::path file = rig.makeProject(rig.at("Work"), "Song");
            const fs::path destination = rig.at("Packs");
            const fs::path packFile = destination / (std::string("Song") + kPackExtension);
            fs::create_directories(destination);
            // Two projects in turn in the same folder: the recording differs.
            const std::vector<std::string> takes = {"first take", "second take"};
            auto save = [&](int n)
            {
                std::error_code error;
                fs::remove(packFile, error);
                rig.makeProject(rig.at("Work"), "Song", takes[n % 2]);
                gPackChoices = {destination.string()};
                const bool packed = rig.pack(file);
                // The next save begins by removing the pack: a whole pack
                // lies under its name only in this pause. The first
                // project's is the longer one, as kills before a child's
                // first removal meet the second project's pack the child
                // before left, and a loaded machine's kills, whose saves
                // outlast the timing, would miss a short first one whole.
                std::this_thread::sleep_for(std::chrono::milliseconds(n % 2 == 0 ? 10 : 2));
                return packed;
            };
            std::vector<std::vector<std::string>> documents;
            for (int n : {0, 1})
            {
                ASSERT_TRUE(save(n));
                documents.push_back(packListing(file.parent_path()));
            }
            std::vector<int> found(2, 0);
            int withTemporary = 0;
            int unpacks = 0;
            QuivraTesting::KillWhileSaving killing;
            killing.save = save;
            killing.prepare = [&] { gPackChoices.clear(); };
            // Should the kills still miss a pack, more follow.
            killing.enough = [&] { return found[0] > 0 && found[1] > 0 && withTemporary > 0; };
            killing.inspect = [&]() -> std::string
            {
                for (const std::string& name : packNames(destination))
                {
                    if (name == packFile.filename().string()) continue;
                    if (name == packFile.filename().string() + ".packing")
                    {
                        ++withTemporary;
                        continue;
                    }
                    return "an unexpected file: " + name;
                }
                if (!fs::exists(packFile)) return "";
                // What lies under the pack's name unpacks whole.
                const fs::path location = rig.at("Check");
                std::error_code error;
                fs::remove_all(location, error);
                fs::create_directories(location);
                gPackChoices = {packFile.string()};
                gPackAlerts.clear();
                ++unpacks;
                if (!rig.unpack(location)) return "the pack does not unpack";
                const std::vector<std::string> unpacked = packListing(location / "Song");
                for (size_t i = 0; i < documents.size(); ++i)
                    if (unpacked == documents[i])
                    {
                        ++found[i];
                        return "";
                    }
                return "the pack unpacks into neither project";
            };
            const auto report = killing.run();
            EXPECT_EQ(report.broken, "");
            EXPECT_GE(report.killed, killing.kills);
            EXPECT_EQ(report.faults, std::vector<std::string>{});
            EXPECT_GT(found[0], 0);
            EXPECT_GT(found[1], 0);
            EXPECT_GT(withTemporary, 0) << "some kills fell inside the writing";
            EXPECT_GT(unpacks, 0);

            // The next pack takes the place of what a killed one left.
            ASSERT_TRUE(save(0));
            EXPECT_EQ(packNames(destination), std::vector<std::string>{packFile.filename().string()});
        });
}

} // namespace
