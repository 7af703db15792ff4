// The project file: what a save writes (checked with xmllint), what reading
// makes of it, the files a failed, refused or killed save leaves, and the
// files that are no project.

#include "tessel/tests/app/project/arrangementtesting.h"

#include "app/project/pprojectfile.h"
#include "app/project/pprojectmanagement.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiocommand.h"
#include "audio/files/audiofile.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiocluster.h"
#include "audio/tracks/maudiotrackevent.h"
#include "model/access/maccessor.h"
#include "audio/pool/ppool.h"
#include "base/actions/gactionprocessor.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmlinkedlist.h"
#include "base/object/finitializer.h"
#include "base/files/fnfilesystem.h"
#include "base/containers/cmarray.h"
#include "testsupport/testsupport.h"
#include "base/strings/variant.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "model/access/maccessor.h"
#include "model/devices/nodes/pdevicenode.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "testsupport/killwhilesaving.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/resource.h>

using namespace ArrangementTesting;

namespace
{

// Reads the bytes as they are, line breaks included, which the tests that edit the text depend on.
// A file that cannot be opened gives an empty string.
std::string projectFileText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole content. The stream is a temporary and closes at the end of the statement, so
// the bytes are in the file when the function returns.
void projectFileSetText(const std::string& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
}

// What xmllint's --xpath prints for the expression (stderr dropped).
std::string projectFileXPath(const std::string& file, const std::string& expression)
{
    // Both arguments are put between single quotes for the shell, so neither may contain one. That
    // is why the expressions in the tests quote their strings with double quotes.
    const std::string command = "xmllint --xpath '" + expression + "' '" + file + "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[512];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        ::pclose(pipe);
    }
    // xmllint ends its output with a line break, which would spoil every comparison with a plain
    // string. An expression without a result, or a command that could not be started, leaves an
    // empty string.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Every entry of the folder with its size and modification time.
std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>>
projectFileListing(const std::string& folder)
{
    // The map sorts by name, so two listings can be compared directly whatever order the folder
    // was walked in. The modification time also shows a file that was rewritten with the same
    // bytes. Folders are listed with size 0.
    std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> listing;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        listing[entry.path().filename().string()] = {entry.is_regular_file() ? entry.file_size() : 0,
                                                     entry.last_write_time()};
    return listing;
}

// The names come out sorted, since they are taken from the map.
std::vector<std::string> projectFileLeaves(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : projectFileListing(folder))
        names.push_back(entry.first);
    return names;
}

// Counts all arranger tracks but returns the first one, or null if there is none. Callers check
// the count as well, because a second track would not show in the result.
MEvent* projectFileArrangerTrack(MRoot& root, int32& count)
{
    CmLinkedList tracks;
    // The list only borrows the tracks; they stay with the root when it goes out of scope.
    tracks.ownership = 0;
    root.collectTracks(tracks, false, false);
    MEvent* found = nullptr;
    count = 0;
    for (int32 i = 0; i < tracks.count(); ++i)
        if (tracks.at(i)->isA("MPlayRangeTrackEvent"))
        {
            ++count;
            if (!found) found = static_cast<MEvent*>(tracks.at(i));
        }
    return found;
}

// Holds one reference to each document made or read through its helpers and releases them in
// TearDown. A test that closes its documents itself has to empty the list too, or they would be
// released twice.
class ProjectFileTest : public ArrangementTest
{
protected:
    void SetUp() override
    {
        ArrangementTest::SetUp();
        // The start-up records register the track classes (the arranger
        // track's among them); an application torn down by an earlier test
        // may have taken the registry's entries with it.
        FInitializer::runAll();
        FComponentRegistry* registry = FComponentRegistry::instance();
        ASSERT_NE(registry, nullptr);
        if (!registry->findDescription("Track Class", MPlayRangeTrackEvent::kTrackClassName))
            registry->registerComponent("Track Class", MPlayRangeTrackEvent::kTrackClassName, 1,
                                        &projectFileMakeArranger);
    }

    // Matches the signature the registry calls for. The context has to be the root the new track
    // belongs to; anything else gives null rather than a track without a root.
    static CmObject* projectFileMakeArranger(Veltraxon::FUnknown* context, FComponentDescription*)
    {
        CmObject* object = CmObject::castFromUnknown(context, "MRoot");
        return object ? new MPlayRangeTrackEvent(static_cast<MRoot*>(object), u"Arranger") : nullptr;
    }

    // The documents go before the base class takes down what it set up for them.
    void TearDown() override
    {
        for (PArrangement* document : documents)
            document->releaseRef();
        documents.clear();
        ArrangementTest::TearDown();
    }

    // A new project in a folder of its own below the temporary folder.
    PArrangement* makeProject(const std::string& folderName = "Song")
    {
        std::filesystem::create_directories(temp.at(folderName));
        auto* folder = new FNPath(folderPath(temp.at(folderName)));
        auto* document = new PArrangement(folder);
        folder->releaseRef();
        documents.push_back(document);
        return document;
    }

    // A failed read returns null and is not recorded, so tests can check for it directly. A
    // document that did open belongs to the fixture.
    PArrangement* readProject(const std::string& file, const FNPath* programFolder = nullptr)
    {
        PArrangement* document = PProjectFile::read(FNPath::fromNative(file, FPath::kFile), programFolder);
        if (document) documents.push_back(document);
        return document;
    }

    // With replace set to false, a file that already exists makes the write fail instead of being
    // overwritten.
    bool writeProject(PArrangement& document, const std::string& file,
                      const PProjectFile::SaveContent& content = {}, bool replace = true)
    {
        return PProjectFile::write(document, FNPath::fromNative(file, FPath::kFile), content, replace);
    }

    std::vector<PArrangement*> documents;
};

TEST_F(ProjectFileTest, TheFileHoldsItsObjectsInOrderAndReadsBackIntoTheRoot)
{
    struct Case
    {
        // The two switches decide which optional parts are handed to the save; roots lists the
        // names the file should then have, in their order in the file and separated by blanks.
        bool devices;
        bool guiState;
        std::string roots;
    };
    const Case cases[] = {
        {false, false, "Version Project"},
        {true, false, "Version Project Devices"},
        {false, true, "Version Project GuiState"},
        {true, true, "Version Project Devices GuiState"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.roots);
        PArrangement* document = makeProject();
        auto* devices = new FAttributes;
        devices->setInt("Device Count", 7);
        auto* gui = new FAttributes;
        gui->setInt("Zoom", 3);
        PProjectFile::SaveContent content;
        // A part that is not handed over stays unset in the content, and its root should then be
        // missing from the file.
        if (c.devices) content.devices = devices;
        if (c.guiState) content.guiState = gui;
        const std::string file = temp.at("Song/Take Two.veltraxon-project");
        ASSERT_TRUE(writeProject(*document, file, content));
        // The content just points at the two attribute lists, so the test's references are given
        // up after the write and not before.
        devices->releaseRef();
        gui->releaseRef();

        EXPECT_EQ(projectFileXPath(file, "name(/*)"), "VeltraxonProject");
        std::string roots;
        // XPath counts positions from 1, hence the loop from 1 to count. With devices alone the
        // count is 3 and the names join to "Version Project Devices".
        const int count = std::stoi(projectFileXPath(file, "count(/VeltraxonProject/rootObjects/root)"));
        for (int i = 1; i <= count; ++i)
            roots +=
                (i > 1 ? " " : "") + projectFileXPath(file, "string(/VeltraxonProject/rootObjects/root[" +
                                                                std::to_string(i) + "]/@name)");
        EXPECT_EQ(roots, c.roots);
        // Nothing but the project is left in the folder, so the save has cleared away any
        // temporary file.
        EXPECT_EQ(projectFileLeaves(temp.at("Song")), std::vector<std::string>{"Take Two.veltraxon-project"});

        PArrangement* read = readProject(file);
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(shownAlerts().empty());
        MRoot& root = *read->getRoot();
        // The title comes from the file's name without its extension.
        EXPECT_EQ(utf8(read->getTitle().text16()), "Take Two");
        ASSERT_NE(read->getPath(), nullptr);
        std::string native;
        ASSERT_TRUE(read->getPath()->toNative(native));
        EXPECT_EQ(native, file);
        EXPECT_FALSE(read->isModified());
        int64 value = 0;
        int32 stored = 0;
        FAttributes* keptDevices = root.getStudioAttributes();
        // Checked in both directions: a part that was saved has to come back, and one that was not
        // must not turn up as an empty list.
        EXPECT_EQ(keptDevices != nullptr, c.devices);
        if (keptDevices)
        {
            EXPECT_TRUE(keptDevices->getInt("Device Count", stored) && stored == 7);
        }
        auto* keptGui = static_cast<FAttributes*>(root.getObject(PProjectFile::kGuiStateId, "FAttributes"));
        EXPECT_EQ(keptGui != nullptr, c.guiState);
        if (keptGui)
        {
            EXPECT_TRUE(keptGui->getInt("Zoom", stored) && stored == 3);
        }
        EXPECT_EQ(PProjectFile::kGuiStateId, 0x53697547u);
        ::Variant locked;
        EXPECT_NE(root.getObjectPart()->getAttribute("editLock", locked), Veltraxon::kResultOk)
            << "only demo projects are locked";
        int32 arrangers = 0;
        MEvent* arranger = projectFileArrangerTrack(root, arrangers);
        // Reading gives the root exactly one arranger track, with -1 as its "TLID" value.
        EXPECT_EQ(arrangers, 1);
        ASSERT_NE(arranger, nullptr);
        EXPECT_TRUE(arranger->getInt(fourCharId("TLID"), value) && value == -1);
        // The documents are closed inside the loop and the list emptied, so TearDown does not
        // release them again. Removing the folder lets the next case start with an empty one,
        // which its check of the folder's files needs.
        for (PArrangement* open : documents)
            open->releaseRef();
        documents.clear();
        std::filesystem::remove_all(temp.at("Song"));
    }
}

TEST_F(ProjectFileTest, DevicesAndGuiStateNamingOneObjectOpenAndCloseOwningItOnce)
{
    // A small hand-made project whose "Devices" and "GuiState" roots name
    // the same list by one ID: the root keeps it for both uses, and closing
    // the project frees it once.
    const std::string text =
        R"(<?xml version="1.0" encoding="utf-8"?><VeltraxonProject><rootObjects>)"
        R"(<root name="Project" ID="1"/><root name="Devices" ID="3"/><root name="GuiState" ID="3"/>)"
        R"(</rootObjects><obj class="Project" ID="1"><obj class="Root of Engine" name="Data Root" ID="2"/>)"
        R"(</obj><obj class="Attributes" ID="3"><int name="Zoom" value="3"/></obj></VeltraxonProject>)"
        "\n\n\n";
    ASSERT_EQ(text.size(), 345u);
    std::filesystem::create_directories(temp.at("Shared"));
    const std::string file = temp.at("Shared/Shared.veltraxon-project");
    projectFileSetText(file, text);
    PArrangement* read = readProject(file);
    ASSERT_NE(read, nullptr);
    MRoot& root = *read->getRoot();
    FAttributes* devices = root.getStudioAttributes();
    ASSERT_NE(devices, nullptr);
    // Compares addresses: both uses lead to one object, not to two with equal content.
    EXPECT_EQ(root.getObject(PProjectFile::kGuiStateId, "FAttributes"), devices);
    int32 zoom = 0;
    EXPECT_TRUE(devices->getInt("Zoom", zoom) && zoom == 3);
    // Both holders remain: the root's snapshot and the gui state entry.
    devices->retain();
    // Three references: the two holders in the root and the one the test has just taken, which
    // keeps the object alive past the closing of the project.
    EXPECT_EQ(devices->getRefCount(), 3);
    // The test closes the project itself in the next line, so the fixture must forget it first.
    documents.clear();
    read->releaseRef();
    // Closing gives back two of the three references. A count of 2 would mean that a holder kept
    // its own, and one release too many would already have freed the object.
    EXPECT_EQ(devices->getRefCount(), 1);
    devices->releaseRef();
}

// The pool works in the project's folder: a new project's working folder,
// then the folder of the file it is saved as or opened from (a project moved
// to another folder works in the new one). Offline processes make their
// "Edits" folder there.
TEST_F(ProjectFileTest, ThePoolWorksInTheFolderOfTheProject)
{
    // Folder paths may come with a slash at the end or without. "/tmp/Song/" and "/tmp/Song" both
    // become "/tmp/Song", while a lone "/" stays as it is.
    auto normal = [](std::string text)
    {
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        return text;
    };
    // A pool without a folder, or with one that is no file system path, gives an empty string,
    // which fails the comparison with a readable message.
    auto poolFolder = [&](PArrangement& document)
    {
        std::string native;
        if (FPath* folder = PPool::of(document.getRoot())->getFolder())
            if (auto* path = dynamic_cast<FNPath*>(folder)) path->toNative(native);
        return normal(native);
    };

    PArrangement* made = makeProject("Song");
    EXPECT_EQ(poolFolder(*made), normal(temp.at("Song"))) << "a new project";
    const std::string saved = temp.at("Song/Song.veltraxon-project");
    ASSERT_TRUE(writeProject(*made, saved));

    // The file is copied, not saved there, so its content still comes from the old place. Where it
    // is opened from is the one thing that can tell the pool its new folder.
    std::filesystem::create_directories(temp.at("Moved"));
    std::filesystem::copy_file(saved, temp.at("Moved/Song.veltraxon-project"));
    PArrangement* opened = readProject(temp.at("Moved/Song.veltraxon-project"));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(poolFolder(*opened), normal(temp.at("Moved")))
        << "opened: the folder of the file, not the one it was saved in";
    // Asking for the path also makes the folder on disk, which the check after it looks for. The
    // caller gets a reference and has to release it.
    FPath* audio = PPool::of(opened->getRoot())->getAudioFolderPath();
    ASSERT_NE(audio, nullptr) << "the pool's folders are made inside it";
    EXPECT_TRUE(std::filesystem::is_directory(temp.at("Moved/Audio")));
    audio->releaseRef();

    // The test never creates this folder or file: setting the document's path alone has to move
    // the pool's folder.
    auto* elsewhere = new FNPath(FNPath::fromNative(temp.at("Else/Copy.veltraxon-project"), FPath::kFile));
    opened->setPath(elsewhere);
    elsewhere->releaseRef();
    EXPECT_EQ(poolFolder(*opened), normal(temp.at("Else"))) << "saved under another path";
}

// The 16-bit samples of a clip's audio as it plays now.
std::vector<int32> projectFileClipSamples(PAudioClip& clip)
{
    // A clip without a stream gives an empty result, which fails the size checks of the callers.
    AudioStream* stream = clip.getClusterObject();
    std::vector<int32> out;
    if (!stream) return out;
    // The block holds one value per frame, so this reads mono audio only.
    AudioAccessor reader(stream, AudioCoding::kRead, 1);
    reader.setSampleFormat(AudioCoding::kFloat);
    reader.setSampleSize(32);
    std::vector<float> block(4096);
    reader.setPosition(0);
    for (int64 done = 0; done < stream->getFrameCount();)
    {
        // The last block is shorter: 44100 frames are ten blocks of 4096 and one of 3140.
        const auto want = static_cast<int32>(std::min<int64>(4096, stream->getFrameCount() - done));
        const int32 got = reader.readFrames(want, block.data());
        // A read that brings nothing ends the loop, which would otherwise never reach the frame
        // count. The result is then too short, and the comparison shows it.
        if (got <= 0) break;
        // Samples are read as floating point and scaled back to 16-bit steps: 0.5 becomes 16384.
        // Rounding makes the comparison one of whole numbers.
        for (int32 i = 0; i < got; ++i)
            out.push_back(static_cast<int32>(std::lround(block[static_cast<size_t>(i)] * 32768.0)));
        done += got;
    }
    return out;
}

// The clip of the first event of the first track.
PAudioClip* projectFileFirstClip(MRoot& root)
{
    // Takes the first child of a node and releases the accessor again on the way out. The event
    // stays the property of the tree, so the caller must not release it.
    auto first = [](MDataNode* node) -> MEvent*
    {
        MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
        MEvent* event = accessor ? accessor->next() : nullptr;
        if (accessor) accessor->release();
        return event;
    };
    MEvent* track = first(root.getChildNode());
    // Any missing link, be it no track, no event or an event that is not audio, ends in null
    // instead of a crash.
    auto* event = dynamic_cast<MAudioEvent*>(track ? first(track->getChildNode()) : nullptr);
    return event ? event->getAudioClip() : nullptr;
}

// A clip's edit stays in its history while it is done and is saved with the
// project; the project read again offers it to undo, which brings back the
// samples the edit took out.
TEST_F(ProjectFileTest, AClipsEditIsUndoneAfterTheProjectWasSavedAndReadAgain)
{
    PArrangement* document = makeProject("Song");
    MRoot* root = document->getRoot();
    std::filesystem::create_directories(temp.at("Song/Audio"));
    const std::string wav = temp.at("Song/Audio/tone.wav");
    // One second of a tone at 44100 Hz, mono and 16 bit, which gives the 44100 samples checked
    // further down.
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 -b 16 '" + wav + "' synth 1 sine 440").c_str()), 0)
        << "sox (./dev deps installs it)";
    // The node takes over the caller's reference.
    auto insertInto = [](MDataNode* node, MEvent* event)
    {
        MAccessor* accessor = node ? node->createAccessor(MAccessor::kWrite) : nullptr;
        const bool inserted = accessor && accessor->insert(event);
        if (accessor) accessor->release();
        return inserted;
    };
    auto* track = new MAudioTrackEvent(root, PConnectionInfo(), u"Tone");
    ASSERT_TRUE(insertInto(root->getChildNode(), track));
    auto* path = new FNPath(FNPath::fromNative(wav, FPath::kFile));
    auto* file = new AudioFile(path, false);
    path->releaseRef();
    auto* clip = new PAudioClip(file);
    file->releaseRef();
    clip->setRoot(root);
    clip->setPool(PPool::of(root));
    PPool::of(root)->insertMedium(clip);
    auto* event = new MAudioEvent(clip);
    event->setStart(1.0);
    event->setLength(1.0);
    ASSERT_TRUE(insertInto(track->getChildNode(), event));
    // The untouched samples are the yardstick twice: for the undo in this project and for the one
    // after it has been read again.
    const std::vector<int32> original = projectFileClipSamples(*clip);
    ASSERT_EQ(original.size(), 44100u);

    // The sample editor's Delete: the second quarter and the third become
    // the silence of a file beside the clip's.
    const std::string quiet = temp.at("Song/Audio/silence.wav");
    // Half a second is 22050 frames, the length of the part to be replaced. The -D switch turns
    // dithering off; with it on, the silence might not be exact zeros.
    ASSERT_EQ(std::system(("sox -D -n -r 44100 -c 1 -b 16 '" + quiet + "' trim 0 0.5").c_str()), 0);
    auto* quietPath = new FNPath(FNPath::fromNative(quiet, FPath::kFile));
    auto* silence = new AudioFile(quietPath, false);
    quietPath->releaseRef();
    // The command takes over the file's reference.
    auto* cut = new PAudioReplaceCommand(clip, 11025, 22050, 22050, silence);
    cut->setName(u"Delete");
    // Executed against the root, so that the edit lands in the root's action history, where undo
    // and redo look for it below.
    ASSERT_TRUE(MCommand::execute(cut, u"Delete", root));
    cut->releaseRef();
    // The expected result is built by hand: a quarter of 44100 is 11025, and 11025 + 22050 =
    // 33075, so samples 11025 to 33074 become zero and the outer quarters keep the tone.
    std::vector<int32> deleted = original;
    std::fill(deleted.begin() + 11025, deleted.begin() + 33075, 0);
    EXPECT_EQ(projectFileClipSamples(*clip), deleted);
    EXPECT_EQ(clip->getHistory().count(), 1);
    GActionProcessor* history = root->getActionHistory();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(clip->getHistory().count(), 0) << "an undone edit leaves the history";
    EXPECT_EQ(projectFileClipSamples(*clip), original);
    // The edit is done again before saving. Saved in its undone state, the project would have no
    // edit in the clip's history to bring back.
    ASSERT_TRUE(history->redo());
    EXPECT_EQ(clip->getHistory().count(), 1);

    const std::string song = temp.at("Song/Song.veltraxon-project");
    ASSERT_TRUE(writeProject(*document, song));
    // Gives up the reference the test got from creating the clip; the event goes on using it.
    clip->releaseRef();
    PArrangement* read = readProject(song);
    ASSERT_NE(read, nullptr);
    PAudioClip* again = projectFileFirstClip(*read->getRoot());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(projectFileClipSamples(*again), deleted) << "the edit is saved";
    ASSERT_EQ(again->getHistory().count(), 1) << "with its history";
    GActionProcessor* readHistory = read->getRoot()->getActionHistory();
    ASSERT_NE(readHistory, nullptr);
    // The read project has its own action history, in which nothing has been executed. The one
    // step it offers has to come from the clip's saved history.
    ASSERT_EQ(readHistory->countUndo(), 1) << "the read project offers the edit to undo";
    ASSERT_TRUE(readHistory->undo());
    EXPECT_EQ(again->getHistory().count(), 0);
    EXPECT_EQ(projectFileClipSamples(*again), original) << "the samples are back";
}

TEST_F(ProjectFileTest, TheVersionRecordAndTheSetupLeaveOutWhatIsAtItsDefault)
{
    PArrangement* document = makeProject();
    const std::string file = temp.at("Song/Song.veltraxon-project");
    ASSERT_TRUE(writeProject(*document, file));
    // The common start of the expressions: the version object, wherever it is in the file.
    const std::string version = "//obj[@class=\"Application Version\"]/";
    EXPECT_EQ(projectFileXPath(file, "string(" + version + "string[@name=\"Application\"]/@value)"),
              "Quivra");
    EXPECT_EQ(projectFileXPath(file, "string(" + version + "string[@name=\"Version\"]/@value)"),
              "Version 2.0.0");
    EXPECT_EQ(projectFileXPath(file, "string(" + version + "string[@name=\"BuildDate\"]/@value)"),
              "Sep 17 2008");
    EXPECT_EQ(projectFileXPath(file, "string(" + version + "int[@name=\"InternalNumber\"]/@value)"), "300");
    EXPECT_EQ(projectFileXPath(file, "string(" + version + "string[@name=\"Encoding\"]/@value)"), "UTF-8");
    // Absence is checked by counting, because string() gives the same empty text for a missing
    // element as for an empty value.
    EXPECT_EQ(projectFileXPath(file, "count(" + version + "string[@name=\"Flavour\"])"), "0");
    EXPECT_EQ(projectFileXPath(file, "count(" + version + "string[@name=\"Language\"])"), "1");
    for (const char* omitted : {"Start", "DisplayOffset", "PullFactor", "RecordFile"})
        EXPECT_EQ(
            projectFileXPath(file, std::string("count(//*[@name=\"Setup\"]//*[@name=\"") + omitted + "\"])"),
            "0")
            << omitted;
    // The length is the counterpart to the values left out above; it also shows that the
    // expression finds the setup at all.
    EXPECT_EQ(projectFileXPath(file, "count(//*[@name=\"Setup\"]//*[@name=\"Length\"])"), "1");

    PArrangement* read = readProject(file);
    ASSERT_NE(read, nullptr);
    // A value that is not in the file has to come back as its default, which is 1.0 for the pull
    // factor and not zero.
    EXPECT_EQ(read->getSetup()->start.seconds(), 0.0);
    EXPECT_EQ(read->getSetup()->displayOffset.seconds(), 0.0);
    EXPECT_EQ(read->getSetup()->pullFactor, 1.0);
    EXPECT_EQ(read->getSetup()->recordFileType, 0);
}

TEST_F(ProjectFileTest, OnlyThisProgramsFilesOpenAndThoseInTheProgramFolderAreLocked)
{
    PArrangement* document = makeProject();
    const std::string file = temp.at("Song/Song.veltraxon-project");
    ASSERT_TRUE(writeProject(*document, file));
    const std::string written = projectFileText(file);

    // Another program's file opens nothing, with the one alert.
    std::string other = written;
    const std::string name = "value=\"Quivra\"";
    ASSERT_NE(other.find(name), std::string::npos);
    // The new name begins with the program's own, so a check of the beginning alone would let the
    // file through.
    other.replace(other.find(name), name.size(), "value=\"Quivra Lite\"");
    const std::string otherFile = temp.at("Song/Other.veltraxon-project");
    projectFileSetText(otherFile, other);
    EXPECT_EQ(readProject(otherFile), nullptr);
    ASSERT_EQ(shownAlerts().size(), 1u);
    EXPECT_EQ(shownAlerts()[0].text, u"The project could not be opened: Other.veltraxon-project");
    shownAlerts().clear();

    // A file without version record opens.
    std::string noVersion = written;
    const size_t rootLine = noVersion.find("<root name=\"Version\"");
    ASSERT_NE(rootLine, std::string::npos);
    // Lines in the file end in a carriage return, and the erased length includes it: its position
    // plus 1, minus the start of the line. Only the entry in the list of roots goes; the version
    // object itself stays in the file.
    noVersion.erase(rootLine, noVersion.find('\r', rootLine) + 1 - rootLine);
    const std::string bareFile = temp.at("Song/Bare.veltraxon-project");
    projectFileSetText(bareFile, noVersion);
    EXPECT_NE(readProject(bareFile), nullptr);
    EXPECT_TRUE(shownAlerts().empty());

    // Below the program's folder: edit-locked.
    FNPath program = folderPath(temp.at("Song"));
    // The program's folder is passed as the one the project lies in, which is what makes this a
    // demo project.
    PArrangement* demo = readProject(file, &program);
    ASSERT_NE(demo, nullptr);
    ::Variant locked;
    ASSERT_EQ(demo->getRoot()->getObjectPart()->getAttribute("editLock", locked), Veltraxon::kResultOk);
    const int64 lockedValue = locked.intValue;
    EXPECT_EQ(lockedValue, 1);
    // A demo project is not saved over.
    const std::string before = projectFileText(file);
    // Gives the document something new to save, so that the unchanged file below shows the refusal
    // and not a save with equal content.
    demo->setAuthor(u"Changed");
    shownAlerts().clear();
    EXPECT_FALSE(PProjectFile::save(*demo, &program, {}));
    ASSERT_EQ(shownAlerts().size(), 1u);
    EXPECT_EQ(shownAlerts()[0].text, u"Demo projects can not be saved.");
    EXPECT_EQ(projectFileText(file), before);
    shownAlerts().clear();

    FNPath elsewhere = folderPath(temp.at("Songs"));
    PArrangement* plain = readProject(file, &elsewhere);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(plain->getRoot()->getObjectPart()->getAttribute("editLock", locked), Veltraxon::kResultOk)
        << "a folder whose name only begins like the program's is another folder";
    plain->setAuthor(u"Changed");
    // The same file as before, now read with a different program folder: it is not locked, and the
    // changed author reaches the file.
    EXPECT_TRUE(PProjectFile::save(*plain, &elsewhere, {}));
    EXPECT_NE(projectFileText(file).find("Changed"), std::string::npos);
    EXPECT_TRUE(shownAlerts().empty());
}

TEST_F(ProjectFileTest, ADamagedFileOpensNothingShowsOneAlertAndChangesNothingOnDisk)
{
    PArrangement* document = makeProject();
    const std::string file = temp.at("Song/Song.veltraxon-project");
    ASSERT_TRUE(writeProject(*document, file));
    // An unrelated file next to the project. It is part of the listings compared below, so
    // touching it would fail the test.
    projectFileSetText(temp.at("Song/Song.pch"), "cache");
    const std::string written = projectFileText(file);

    std::vector<std::pair<std::string, std::string>> damaged;
    // One file for every 64 bytes, starting with an empty one. The cut stays below the full size,
    // so the whole and valid file is not among them.
    for (size_t cut = 0; cut < written.size(); cut += 64)
        damaged.emplace_back("cut at " + std::to_string(cut), written.substr(0, cut));
    std::string wrongRoot = written;
    // The lengths 18 and 19 are those of the opening and the closing tag with their brackets. The
    // closing tag is searched for from the end.
    wrongRoot.replace(wrongRoot.find("<VeltraxonProject>"), 18, "<QuivraProject>");
    wrongRoot.replace(wrongRoot.rfind("</VeltraxonProject>"), 19, "</QuivraProject>");
    damaged.emplace_back("wrong root", wrongRoot);
    std::string noise;
    // Looks random but is the same in every run: the first bytes are 13 and 252. A failure can
    // therefore be repeated.
    for (int i = 0; i < 4096; ++i)
        noise.push_back(static_cast<char>((i * 7919 + 13) % 256));
    damaged.emplace_back("binary noise", noise);

    const std::string damagedFile = temp.at("Song/Damaged.veltraxon-project");
    for (const auto& [label, bytes] : damaged)
    {
        SCOPED_TRACE(label);
        projectFileSetText(damagedFile, bytes);
        // Taken after the damaged file was written, so its own size and time are part of the
        // comparison.
        const auto before = projectFileListing(temp.at("Song"));
        shownAlerts().clear();
        EXPECT_EQ(readProject(damagedFile), nullptr);
        // Exactly one: neither a silent failure nor a second alert on top of the first would pass.
        ASSERT_EQ(shownAlerts().size(), 1u);
        EXPECT_EQ(shownAlerts()[0].text, u"The project could not be opened: Damaged.veltraxon-project");
        EXPECT_EQ(projectFileListing(temp.at("Song")), before);
        EXPECT_EQ(projectFileText(damagedFile), bytes);
    }
    shownAlerts().clear();
    EXPECT_EQ(readProject(temp.at("Song/Missing.veltraxon-project")), nullptr);
    EXPECT_EQ(shownAlerts().size(), 1u);
}

TEST_F(ProjectFileTest, AFailedOrRefusedWriteKeepsTheOldFileAndLeavesNothingBesideIt)
{
    PArrangement* document = makeProject();
    const std::string file = temp.at("Song/Song.veltraxon-project");
    ASSERT_TRUE(writeProject(*document, file));
    const std::string before = projectFileText(file);
    // The limit set below is 128 bytes. Being well above it, a save of this project is sure to run
    // into it.
    ASSERT_GT(before.size(), 256u);
    // The next save would now write something else, so an unchanged file proves that it did not
    // get through.
    document->setAuthor(u"Someone Else Entirely");

    // The disk looks full beyond the first bytes of the new file.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    // Only the soft limit is lowered. The hard one stays, so the old value can be set again
    // afterwards.
    limited.rlim_cur = 128;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The result is kept and checked later, because the limit holds for the whole process and
    // would also cut short what the test itself writes to files.
    const bool saved = writeProject(*document, file);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);
    EXPECT_FALSE(saved);
    EXPECT_EQ(projectFileText(file), before);
    EXPECT_EQ(projectFileLeaves(temp.at("Song")), std::vector<std::string>{"Song.veltraxon-project"});

    // Saving as a file that exists is refused.
    EXPECT_FALSE(writeProject(*document, file, {}, false));
    EXPECT_EQ(projectFileText(file), before);
    EXPECT_EQ(projectFileLeaves(temp.at("Song")), std::vector<std::string>{"Song.veltraxon-project"});

    // A left-over temporary is no project and goes with the next save.
    projectFileSetText(file + "_new", "half a proj");
    EXPECT_FALSE(PProjectFile::isProjectFile(FNPath::fromNative(file + "_new", FPath::kFile)));
    // Only the real project counts, although the left-over lies in the same folder.
    EXPECT_EQ(PProjectFile::countProjectFiles(folderPath(temp.at("Song"))), 1);
    EXPECT_TRUE(writeProject(*document, file));
    // The author changed above has finally reached the file, and the temporary has been used up or
    // removed on the way.
    EXPECT_NE(projectFileText(file), before);
    EXPECT_EQ(projectFileLeaves(temp.at("Song")), std::vector<std::string>{"Song.veltraxon-project"});
}

// The pool keeps the path the project was last written to, so that opened
// from elsewhere it can tell where its folder moved from: a write that fails
// leaves the path of the last one that did not.
TEST_F(ProjectFileTest, ThePoolKeepsThePathOfTheLastWriteThatSucceeded)
{
    PArrangement* document = makeProject();
    PPool* pool = PPool::of(document->getRoot());
    ASSERT_NE(pool, nullptr);
    // A pool that has no path yet gives false, not a crash.
    const auto poolPathIs = [&](const std::string& file)
    {
        const FPath* kept = pool->getDocumentPath();
        const FNPath wanted = FNPath::fromNative(file, FPath::kFile);
        return kept && kept->isEqual(&wanted);
    };
    const std::string first = temp.at("Song/Song.veltraxon-project");
    const std::string copy = temp.at("Song/Copy.veltraxon-project");
    ASSERT_TRUE(writeProject(*document, first));
    EXPECT_TRUE(poolPathIs(first));
    ASSERT_TRUE(writeProject(*document, copy));
    // The second file becomes the kept path, although the first one still exists beside it.
    EXPECT_TRUE(poolPathIs(copy));

    // The disk looks full beyond the first bytes of a third file.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 128;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Fails at 128 bytes as in the test before. The kept path must then be neither this third file
    // nor the first one, but the copy.
    const bool saved = writeProject(*document, temp.at("Song/Third.veltraxon-project"));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(poolPathIs(copy));
}

TEST_F(ProjectFileTest, SavesKilledHalfwayLeaveTheOldOrTheNewProject)
{
    // The two documents live in folders of their own but are saved to the same file, so each save
    // replaces the other document.
    PArrangement* projects[2] = {makeProject("A"), makeProject("B")};
    projects[0]->setAuthor(u"First");
    projects[1]->setAuthor(u"Second");
    const std::string file = temp.at("Song/Song.veltraxon-project");
    std::filesystem::create_directories(temp.at("Song"));
    // Both are written once before the killing starts, so a project file is there from the first
    // inspection on.
    for (PArrangement* project : projects)
        ASSERT_TRUE(writeProject(*project, file));

    // The file's identifiers are the objects' addresses, so two saves of one
    // document differ in bytes: a sound file is one that opens whole and
    // holds one of the two documents.
    int found[2] = {0, 0};
    int withTemporary = 0;
    QuivraTesting::KillWhileSaving killing;
    killing.kills = 60;
    // Even runs save the first document and odd runs the second, so the content changes from one
    // save to the next.
    killing.save = [&](int n) { return writeProject(*projects[n % 2], file); };
    // Returns an empty string if all is well and otherwise says what is wrong. A temporary left by
    // a killed save is allowed and counted; any other additional file is an error.
    killing.inspect = [&]() -> std::string
    {
        for (const std::string& leaf : projectFileLeaves(temp.at("Song")))
            if (leaf == "Song.veltraxon-project_new")
                ++withTemporary;
            else if (leaf != "Song.veltraxon-project")
                return "a stray file " + leaf;
        shownAlerts().clear();
        // Read without the fixture's helper, which would keep the document of every run until the
        // end of the test. The author is copied out before the document is released.
        PArrangement* read = PProjectFile::read(FNPath::fromNative(file, FPath::kFile), nullptr);
        if (!read) return "the project file does not open";
        const std::string author = utf8(read->getAuthor().text16());
        read->releaseRef();
        if (author == "First")
            ++found[0];
        else if (author == "Second")
            ++found[1];
        else
            return "the project file holds neither document";
        return "";
    };
    const auto report = killing.run();
    EXPECT_EQ(report.broken, "");
    EXPECT_EQ(report.killed, killing.kills);
    EXPECT_EQ(report.faults, std::vector<std::string>{});
    // These last counts guard the test itself: both documents must have turned up, and at least
    // one kill must have left a temporary file. Otherwise the kills missed the moment the test is
    // about.
    EXPECT_GT(found[0], 0);
    EXPECT_GT(found[1], 0);
    EXPECT_GT(withTemporary, 0) << "no kill fell inside a write";
}

TEST_F(ProjectFileTest, ProjectFilesAndTheNamesOfNewVersions)
{
    std::filesystem::create_directories(temp.at("Songs"));
    // Each file holds a single letter, so the count has to go by the names and not by what is
    // inside. The third name differs from a project's only by the ending of a temporary file.
    for (const char* name : {"Song 1.veltraxon-project", "Song 2.VELTRAXON-PROJECT", "Old.spr", "Song.csh",
                             "Notes.txt", "Song 3.veltraxon-project_new"})
        projectFileSetText(temp.at(std::string("Songs/") + name), "x");
    // A folder can carry the extension too.
    std::filesystem::create_directories(temp.at("Songs/Folder.veltraxon-project"));
    EXPECT_EQ(PProjectFile::countProjectFiles(folderPath(temp.at("Songs"))), 3);

    struct Case
    {
        const char16* name;
        const char* suggested;
    };
    // All are asked for with 3 versions, so the new number is 4. It replaces a last number that
    // stands after a blank: "Song 12 3" becomes "Song 12 4", and the two blanks of "Song  7" stay.
    // Without such a number it is appended, as for "Song3" and "123".
    const Case cases[] = {
        {u"Song 3", "Song 4"},
        {u"Song3", "Song3 4"},
        {u"Song A", "Song A 4"},
        {u"Song 12 3", "Song 12 4"},
        {u"123", "123 4"},
        {u"Song  7", "Song  4"},
        {u"", " 4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8(PProjectFile::suggestVersionName(c.name, 3).text16()), c.suggested) << utf8(c.name);

    struct Major
    {
        const char16* version;
        bool first;
    };
    // The first number in the text counts as a whole: "v10" is version 10 and not 1. A text
    // without a number is not a first version.
    const Major majors[] = {
        {u"Version 1.0.2", true}, {u"Version 2.0.0", false}, {u"v10", false}, {u"1", true}, {u"", false},
        {u"Version", false}};
    for (const Major& m : majors)
        EXPECT_EQ(PProjectFile::isFirstMajorVersion(m.version), m.first) << utf8(m.version);
}

TEST_F(ProjectFileTest, AnArrangerTrackThatIsThereKeepsItsPlace)
{
    PArrangement* document = makeProject();
    const std::string file = temp.at("Song/Song.veltraxon-project");
    ASSERT_TRUE(writeProject(*document, file));
    PArrangement* first = readProject(file);
    ASSERT_NE(first, nullptr);
    // With a second track in the root, the arranger track is no longer the only one when the
    // project is saved.
    addArrangementTrack(first->getRoot(), {});
    int32 count = 0;
    MEvent* arranger = projectFileArrangerTrack(*first->getRoot(), count);
    ASSERT_NE(arranger, nullptr);
    // Any value other than -1 would do. It is written to the file, and the check at the end shows
    // that reading sets it back.
    arranger->setInt(fourCharId("TLID"), 5);
    ASSERT_TRUE(writeProject(*first, file));

    PArrangement* second = readProject(file);
    ASSERT_NE(second, nullptr);
    arranger = projectFileArrangerTrack(*second->getRoot(), count);
    EXPECT_EQ(count, 1) << "no second arranger track";
    ASSERT_NE(arranger, nullptr);
    int64 value = 0;
    EXPECT_TRUE(arranger->getInt(fourCharId("TLID"), value) && value == -1);
}

} // namespace

namespace
{

TEST_F(ProjectFileTest, LaterTracksOnTheSameDeviceGoOutsideTheHistory)
{
    PArrangement* document = makeProject();
    MRoot* root = document->getRoot();
    struct Made
    {
        const char* device;
        uint16 type;
        bool kept;
    };
    // A track stays if its device and type have not come up before. Entries 2 and 4 repeat entry 0
    // and go; entry 3 has the same device but another type, and entry 5 differs from "A" in case,
    // so both stay.
    const Made made[] = {
        {"A", PConnectionInfo::kDevice, true},  {"B", PConnectionInfo::kDevice, true},
        {"A", PConnectionInfo::kDevice, false}, {"A", PConnectionInfo::kDeviceChannel, true},
        {"A", PConnectionInfo::kDevice, false}, {"a", PConnectionInfo::kDevice, true},
    };
    std::vector<ArrangementTrack*> tracks;
    for (const Made& m : made)
    {
        ArrangementTrack* track = addArrangementTrack(root, {});
        PConnectionInfo info(m.device);
        info.type = m.type;
        auto* data = new MTrack(track, info);
        track->setTrack(data);
        // An extra reference for the test: a removed track could otherwise be gone by the time its
        // parent is asked for.
        track->retain();
        tracks.push_back(track);
    }
    PProjectFile::removeDuplicateTracks(*root);
    // A track that was taken out has no parent node any more.
    for (size_t i = 0; i < tracks.size(); ++i)
        EXPECT_EQ(tracks[i]->getParentNode() != nullptr, made[i].kept) << i;
    // The removal must not be offered to the user as a step to undo.
    if (GActionProcessor* history = root->getActionHistory())
    {
        EXPECT_EQ(history->getUndoAction(), nullptr);
    }
    for (ArrangementTrack* track : tracks)
        track->releaseRef();
}

} // namespace

TEST_F(ProjectFileTest, ANewProjectOfTheProgramGetsItsArrangerTrack)
{
    // The start-up records (run by the fixture) hand project management the
    // project file's rules: a new project starts with its arranger track.
    QuivraTesting::ScopedEnvironment environment;
    const std::string home = temp.at("home");
    std::filesystem::create_directories(home);
    // The home and configuration folders are moved below the temporary folder before project
    // management starts, so the test cannot read or change those of the user running it.
    environment.set("HOME", home.c_str());
    environment.set("XDG_CONFIG_HOME", (home + "/.config").c_str());
    environment.set("XDG_DATA_HOME", (home + "/.local/share").c_str());
    // Null if there already is a file system, so the release at the end concerns only one made
    // here.
    FNFileSystem* files = FNFileSystem::instance() ? nullptr : new FNFileSystem;
    CmArray oldPaths;
    oldPaths.ownership = 1;
    {
        // The inner block ends project management before the file system is released and before
        // the list of paths it was given goes away.
        PProjectManagement management(oldPaths, [] { return static_cast<const FNPath*>(nullptr); });
        PArrangement* document = management.newDocument();
        ASSERT_NE(document, nullptr);
        ASSERT_NE(document->getRoot(), nullptr);
        int32 arrangers = 0;
        MEvent* arranger = projectFileArrangerTrack(*document->getRoot(), arrangers);
        EXPECT_EQ(arrangers, 1);
        ASSERT_NE(arranger, nullptr);
        int64 value = 0;
        EXPECT_TRUE(arranger->getInt(fourCharId("TLID"), value) && value == -1);
        // The new document is the caller's to release; it is not in the fixture's list.
        document->releaseRef();
    }
    if (files) files->releaseRef();
}

namespace
{

// Every audio event below the node, depth first.
void projectFileAudioEvents(MDataNode* node, std::vector<MAudioEvent*>& events)
{
    // A null node or one without an accessor ends the descent, so leaves need no check of their
    // own.
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return;
    while (MEvent* event = accessor->next())
    {
        // An event is recorded before what lies below it, and siblings keep their order. The
        // caller relies on this when it takes the first two events for the pair and the third for
        // the single one.
        if (event->isA("MAudioEvent")) events.push_back(static_cast<MAudioEvent*>(event));
        projectFileAudioEvents(event->getChildNode(), events);
    }
    accessor->release();
}

// The pool element of a project file as projects were saved before the pool
// kept its folder tree: its ID and nothing else (the media came from the
// events).
std::string projectFileWithPoolBeforeTheTree(const std::string& text, int64 id)
{
    // Finds the pool by its class name and goes back to the end of the line before it. If a part
    // cannot be found, the text is returned unchanged, which the caller notices because the media
    // tree is still there.
    const std::size_t at = text.find("class=\"PPool\"");
    const std::size_t lineEnd = at == std::string::npos ? at : text.find_last_of("\r\n", at);
    if (lineEnd == std::string::npos) return text;
    // The file's own line break, and the pool element's indentation.
    const std::string lineBreak(1, text[lineEnd]);
    const std::size_t lineStart = lineEnd + 1;
    const std::size_t indent = text.find_first_not_of(" \t", lineStart);
    // The blanks in front of the pool's opening tag.
    const std::string margin = text.substr(lineStart, indent - lineStart);
    const std::size_t open = text.find('>', at);
    // The closing tag is recognised by having the same indentation as the opening one. Objects
    // inside the pool are indented further, so their closing tags do not match.
    const std::size_t close = text.find(lineBreak + margin + "</obj>", open);
    if (open == std::string::npos || close == std::string::npos) return text;
    // Keeps everything up to the end of the opening tag, puts in one line with the ID, indented by
    // three more blanks, and goes on with the line break before the closing tag. All that was in
    // between is dropped.
    return text.substr(0, open + 1) + lineBreak + margin + "   <int name=\"ID\" value=\"" + std::to_string(id) +
           "\"/>" + text.substr(close);
}

TEST_F(ProjectFileTest, TheClipsOfTheEventsReadBackAreThePoolsOwnOncePerClip)
{
    // Two tracks: the first with two events sharing one clip, the second
    // with an event of a clip of its own. Offline processes ask the clip for
    // its pool and fail without one. A project saved before the pool kept
    // its tree opens the same, with its pool ID.
    for (bool beforeTheTree : {false, true})
    {
        SCOPED_TRACE(beforeTheTree ? "saved before the tree" : "saved now");
        const std::string folder = beforeTheTree ? "Old" : "Song";
        PArrangement* document = makeProject(folder);
        MRoot* root = document->getRoot();
        // The test does not create these audio files, so sample rate and length are set by hand:
        // 44100 frames at 44100 Hz, one second. The caller gets a reference to the clip.
        auto makeClip = [&](const char* name)
        {
            auto* path = new FNPath(FNPath::fromNative(temp.at(folder + "/Audio/" + name), FPath::kFile));
            auto* file = new AudioFile(path, false);
            path->releaseRef();
            file->setSampleRate(44100.0f);
            file->setFrameCount(44100);
            auto* clip = new PAudioClip(file);
            file->releaseRef();
            clip->setRoot(root);
            return clip;
        };
        PAudioClip* shared = makeClip("shared.wav");
        PAudioClip* single = makeClip("single.wav");
        const std::pair<const char16*, std::vector<PAudioClip*>> made[] = {{u"Pair", {shared, shared}},
                                                                           {u"One", {single}}};
        for (const auto& [name, clips] : made)
        {
            auto* track = new MAudioTrackEvent(root, PConnectionInfo(), name);
            double start = 0.0;
            for (PAudioClip* clip : clips)
            {
                auto* event = new MAudioEvent(clip);
                // Events start a second apart and last half a second, so the two of the pair do
                // not overlap.
                event->setStart(start);
                event->setLength(0.5);
                start += 1.0;
                ASSERT_TRUE(track->getChildNode()->insertEvent(event));
            }
            ASSERT_TRUE(root->getChildNode()->insertEvent(track));
        }
        // The events are in place by now, so the test can give up its own references to the clips.
        shared->releaseRef();
        single->releaseRef();
        const std::string file = temp.at(folder + "/" + folder + ".veltraxon-project");
        ASSERT_TRUE(writeProject(*document, file));
        if (beforeTheTree)
        {
            const std::string text = projectFileText(file);
            // A save that wrote no media tree would leave nothing to take out and make the older
            // case meaningless.
            ASSERT_NE(text.find("name=\"Media Tree\""), std::string::npos);
            // The ID is chosen by the test, so finding it in the pool at the end shows that it was
            // read from the file and not given out anew.
            const std::string old = projectFileWithPoolBeforeTheTree(text, 4711);
            ASSERT_EQ(old.find("name=\"Media Tree\""), std::string::npos) << "the pool element was rewritten";
            projectFileSetText(file, old);
        }

        PArrangement* read = readProject(file);
        ASSERT_NE(read, nullptr);
        PPool* pool = PPool::of(read->getRoot());
        ASSERT_NE(pool, nullptr);
        std::vector<MAudioEvent*> events;
        projectFileAudioEvents(read->getRoot()->getChildNode(), events);
        ASSERT_EQ(events.size(), 3u);
        for (MAudioEvent* event : events)
        {
            PAudioClip* clip = event->getAudioClip();
            ASSERT_NE(clip, nullptr);
            // The clip has to know its pool and the pool has to list the clip. Either link alone
            // would not be enough for what is done with the clip later.
            EXPECT_EQ(clip->getPool(), pool);
            EXPECT_TRUE(pool->containsItem(clip));
        }
        EXPECT_EQ(events[0]->getAudioClip(), events[1]->getAudioClip()) << "the pair still shares its clip";
        // Three events but two clips: the shared one must not be taken in a second time for its
        // second event.
        EXPECT_EQ(pool->countMedia(), 2) << "each clip once";
        EXPECT_FALSE(read->isModified()) << "taking the clips in is no change of the user's";
        if (beforeTheTree) EXPECT_EQ(pool->getPoolID(), 4711u);
        // In both cases the clip lies in the pool's audio folder, whether the saved tree says so
        // or the pool had to sort it in while reading.
        EXPECT_EQ(pool->getMediumFolder(events[2]->getAudioClip()), pool->getAudioFolderEntry());
    }
}

} // namespace
