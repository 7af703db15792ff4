// MIDI loops in the media library: the loop folder in the user content
// folder, the save flow the MIDI functions' export runs (the create-media
// dialog played by the test), the factory and path filter, and the browser's
// commands on loops handed to the open project's window.

#include "media/loops/pmidiloopmanager.h"

#include "audio/media/mediafilter.h"
#include "audio/media/pattributes.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "media/content/contentmanager.h"
#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/convert/uconverter.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/strings/utf8text.h"
#include "base/strings/variant.h"
#include "gui/application/gdocument.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/menus/umenu.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/loops/pmidiloopfile.h"
#include "midi/functions/mmidieditfunctions.h"
#include "audio/media/fcategorytree.h"
#include "audio/tracks/mtracktemplates.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtrackeventcolorcontroller.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/nodes/mdatanode.h"
#include "model/transfer/mtransfermatrix.h"
#include "tessel/tests/midi/functions/importedprojecttesting.h"
#include "tessel/tests/midi/model/midiparttesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// What the save dialog was shown, and the name the user types (empty:
// cancel).
struct LoopDialogSeen
{
    int32 runs = 0;
    std::string title;
    std::string folder;
    std::string fixedMediaType;
    std::vector<std::string> columns;
    // Kept as an address, so that the test can tell that the loop file's own type object was
    // passed and not an equal one.
    const FFileType* fileType = nullptr;
    // A borrowed pointer. It is compared after the dialog but not followed, as the attributes may
    // have gone by then.
    WzMedia::IAttributes* edited = nullptr;
    std::string answer;
};
// The dialog takes its runner as a plain function, which can carry no state, so what it sees goes
// into this global. SetUp clears it for each test.
LoopDialogSeen gLoopDialog;

// Stands in for the user: it records the configuration, edits the attributes in place and answers
// with the prepared name.
bool loopDialogRunner(WzMedia::MediaBrowserConfiguration& configuration, std::string& chosen)
{
    ++gLoopDialog.runs;
    gLoopDialog.title = utf8Of(Veltraxon::String(configuration.windowTitle.c_str()));
    gLoopDialog.folder = configuration.folder;
    gLoopDialog.fixedMediaType = configuration.fixedMediaType;
    gLoopDialog.columns = configuration.columns;
    gLoopDialog.fileType = configuration.fileType;
    gLoopDialog.edited = configuration.editedAttributes;
    // The user fills in the category while the dialog is up.
    if (configuration.editedAttributes)
        configuration.editedAttributes->setAttribute("MusicalCategory", Variant("Drums"), 0);
    // Cancelling comes after the attributes were edited and leaves chosen untouched; the caller
    // has to go by the returned false.
    if (gLoopDialog.answer.empty()) return false;
    chosen = gLoopDialog.answer;
    return true;
}

class LoopFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both the folder and the runner are settings of the whole process. The old values are
        // kept here and put back in TearDown.
        keptFolder = WzMedia::ContentManager::instance().getUserContentFolder();
        WzMedia::ContentManager::instance().setUserContentFolder(temp.at("User Content"));
        keptRunner = WzMedia::CreateMediaDialog::setRunner(&loopDialogRunner);
        gLoopDialog = LoopDialogSeen();
        if (!FNFileSystem::instance()) files = new FNFileSystem;
    }
    void TearDown() override
    {
        // The manager makes its folder when it is created. Destroying it lets the next test create
        // a new one, which then works in that test's own folder.
        PMidiLoopManager::destroy();
        WzMedia::CreateMediaDialog::setRunner(keptRunner);
        WzMedia::ContentManager::instance().setUserContentFolder(keptFolder);
        if (files) files->releaseRef();
    }
    // Gives the path only; nothing is created by asking for it.
    std::string loopFolder() { return temp.at("User Content/MIDI Loops"); }

    QuivraTesting::TempFolder temp{"midiloops"};
    std::string keptFolder;
    WzMedia::CreateMediaDialog::Runner keptRunner = nullptr;
    FNFileSystem* files = nullptr;
};

TEST_F(LoopFolderTest, TheManagerMakesTheLoopFolderInTheUserContentFolderOnlyWhenThereIsOne)
{
    ASSERT_FALSE(fs::exists(loopFolder()));
    // Creating the manager is enough to make the folder; no path has been requested yet.
    PMidiLoopManager::instance();
    EXPECT_TRUE(fs::is_directory(loopFolder()));
    FNPath* folder = PMidiLoopManager::getLoopFolder();
    ASSERT_NE(folder, nullptr);
    std::string native;
    folder->toNative(native);
    EXPECT_EQ(fs::path(native), fs::path(loopFolder()));
    // The path comes with a reference for the caller, here and in the calls below.
    folder->releaseRef();

    // Gone meanwhile: made again on the next request.
    fs::remove_all(loopFolder());
    folder = PMidiLoopManager::getLoopFolder();
    ASSERT_NE(folder, nullptr);
    folder->releaseRef();
    EXPECT_TRUE(fs::is_directory(loopFolder()));

    // An empty setting and a relative path both count as no content folder.
    for (const char* none : {"", "relative/folder"})
    {
        WzMedia::ContentManager::instance().setUserContentFolder(none);
        EXPECT_EQ(PMidiLoopManager::getLoopFolder(), nullptr) << "'" << none << "'";
    }
    // Until the user chooses a content folder, the program's default takes
    // the loops; a chosen one wins over it.
    WzMedia::ContentManager::instance().setUserContentFolder({});
    PMidiLoopManager::setDefaultContentFolder(temp.at("Default Content"));
    // Passing false leaves the default out of the search, so with no user folder the answer is
    // null.
    EXPECT_EQ(PMidiLoopManager::getLoopFolder(false), nullptr) << "the user's folder only";
    // The manager is created anew while only the default is set, to tell its own start apart from
    // a later request for the folder.
    PMidiLoopManager::destroy();
    PMidiLoopManager::instance();
    EXPECT_FALSE(fs::exists(temp.at("Default Content"))) << "the manager makes no folder in the default";
    folder = PMidiLoopManager::getLoopFolder();
    ASSERT_NE(folder, nullptr);
    folder->toNative(native);
    EXPECT_EQ(fs::path(native), fs::path(temp.at("Default Content/MIDI Loops")));
    folder->releaseRef();
    WzMedia::ContentManager::instance().setUserContentFolder(temp.at("User Content"));
    folder = PMidiLoopManager::getLoopFolder();
    ASSERT_NE(folder, nullptr);
    folder->toNative(native);
    EXPECT_EQ(fs::path(native), fs::path(loopFolder()));
    folder->releaseRef();
    // The default is also shared by the process, so it is cleared for the tests that follow.
    PMidiLoopManager::setDefaultContentFolder({});
    // A file where the folder should be: no folder.
    WzMedia::ContentManager::instance().setUserContentFolder(temp.at("Blocked"));
    // The content folder itself is there; only the name of the loop folder is taken by a plain
    // file, which must be neither replaced nor returned.
    fs::create_directories(temp.at("Blocked"));
    ASSERT_TRUE(QuivraTesting::writeFile(temp.at("Blocked/MIDI Loops"), "x"));
    EXPECT_EQ(PMidiLoopManager::getLoopFolder(), nullptr);
}

// A project with a part on an instrument track, its context as the MIDI
// functions find it.
class LoopSaveTest : public LoopFolderTest
{
protected:
    void SetUp() override
    {
        LoopFolderTest::SetUp();
        // Has to run before the first instrument track is created.
        MInstrumentTrack::startUp();
        instrument = MInstrumentTrackEvent::create(project.project.root);
        ASSERT_NE(instrument, nullptr);
        MidiPartTesting::insert(project.project.root->getChildNode(), instrument);
        std::vector<MMidiPartEvent*> imported = project.parts(project.tracks()[0]);
        ASSERT_FALSE(imported.empty());
        // The instrument track gets a duplicate; the imported part stays on its own track, which
        // later serves as the one that is no instrument track.
        part = static_cast<MMidiPartEvent*>(static_cast<MEvent*>(imported[0])->duplicate(0));
        part->setStart(0);
        // This length is read back as 4 in "MusicalBeats" below, that is 480 to a beat.
        part->setLength(1920);
        MidiPartTesting::insert(instrument->getChildNode(), part);
        // The context is made of the node that holds the part, one level below the instrument
        // track. The save finds the track through it, and times are converted by it.
        lane = MContext::createContext(instrument->getChildNode());
    }
    void TearDown() override
    {
        // Null when SetUp stopped at an assertion before the context was made. The track and the
        // part belong to the project's tree and are not released here.
        if (lane) lane->releaseRef();
        LoopFolderTest::TearDown();
    }

    ImportedTesting::ImportedProject project{{"n:0:240:60:100:0"}};
    MInstrumentTrackEvent* instrument = nullptr;
    MMidiPartEvent* part = nullptr;
    MContext* lane = nullptr;
};

TEST_F(LoopSaveTest, TheExportAsksInTheLoopFolderAndWritesALoopFileWithTheUsersAttributes)
{
    gLoopDialog.answer = loopFolder() + "/Beat One";
    // Without a prepared loop file as third argument the save makes one itself.
    ASSERT_TRUE(saveMidiLoop(part, lane, nullptr));
    EXPECT_EQ(gLoopDialog.runs, 1);
    EXPECT_EQ(gLoopDialog.title, "Save Midi Loop");
    EXPECT_EQ(fs::path(gLoopDialog.folder), fs::path(loopFolder()));
    EXPECT_EQ(gLoopDialog.fixedMediaType, "CreateMidiLoop");
    EXPECT_EQ(gLoopDialog.columns, (std::vector<std::string>{"MusicalCategory", "MusicalInstrument", "MusicalStyle",
                                                             "MusicalSubStyle", "MusicalCharacter", "FileType"}));
    EXPECT_EQ(gLoopDialog.fileType, &PMidiLoopFile::fileType());
    ASSERT_NE(gLoopDialog.edited, nullptr);

    // The typed name gets the loop extension; the file reads as a loop with
    // what the user entered.
    const std::string written = loopFolder() + "/Beat One.midiloop";
    ASSERT_TRUE(fs::is_regular_file(written));
    // The loop is opened again from disk, so the attributes checked below come from the file and
    // not from the object that was saved.
    auto* loop = new PMidiLoopFile(PMidiLoopFile::kExisting, new FNPath(FNPath::fromNative(written, FPath::kFile)));
    Variant value;
    // The answer 0 means the attribute was found. "Drums" is what loopDialogRunner entered while
    // the dialog was up.
    ASSERT_EQ(loop->getAttributes()->getAttribute("MusicalCategory", value), 0);
    EXPECT_STREQ(value.string8, "Drums");
    ASSERT_EQ(loop->getAttributes()->getAttribute("MusicalBeats", value), 0);
    EXPECT_EQ(int64(+value.intValue), 4);
    loop->releaseRef();

    // A name with the extension keeps it.
    gLoopDialog.answer = loopFolder() + "/Second.midiloop";
    ASSERT_TRUE(saveMidiLoop(part, lane, nullptr));
    EXPECT_TRUE(fs::is_regular_file(loopFolder() + "/Second.midiloop"));
    // The extension must not be added a second time.
    EXPECT_FALSE(fs::exists(loopFolder() + "/Second.midiloop.midiloop"));
}

TEST_F(LoopSaveTest, ACancelledDialogOrAMissingPartWritesNothing)
{
    gLoopDialog.answer.clear();
    EXPECT_FALSE(saveMidiLoop(part, lane, nullptr));
    EXPECT_EQ(gLoopDialog.runs, 1);
    // A missing part or context is noticed before the user is asked, so the number of runs stays
    // at one.
    EXPECT_FALSE(saveMidiLoop(nullptr, lane, nullptr));
    EXPECT_FALSE(saveMidiLoop(part, nullptr, nullptr));
    EXPECT_EQ(gLoopDialog.runs, 1) << "nothing to save: no dialog";

    // Not an instrument track: the dialog runs, nothing is written.
    gLoopDialog.answer = loopFolder() + "/Plain";
    // The track here is the imported one. That it is unsuitable shows only after the dialog, which
    // is why a name is answered.
    MContext* plain = MContext::createContext(project.tracks()[0]->getChildNode());
    EXPECT_FALSE(saveMidiLoop(part, plain, nullptr));
    plain->releaseRef();
    // Covers the attempts above together: neither the cancelled dialog nor the wrong track may
    // leave a file, not even a partial one.
    EXPECT_TRUE(fs::is_empty(loopFolder()));

    // A prepared loop file is the one written, with its attributes.
    auto* prepared = new PMidiLoopFile;
    prepared->getAttributes()->setAttribute("MusicalStyle", Variant("Funk"), 0);
    gLoopDialog.answer = loopFolder() + "/Prepared";
    ASSERT_TRUE(saveMidiLoop(part, lane, prepared));
    // The dialog works on the attributes of the prepared file itself, not on a copy, so what the
    // user enters goes straight into the file to be written.
    EXPECT_EQ(gLoopDialog.edited, prepared->getAttributes());
    // After saving, the object knows the path it was written to.
    ASSERT_NE(prepared->getPath(), nullptr);
    prepared->releaseRef();
    // Read anew from disk to prove that the style set before the dialog reached the file.
    auto* back = new PMidiLoopFile(PMidiLoopFile::kExisting,
                                   new FNPath(FNPath::fromNative(loopFolder() + "/Prepared.midiloop", FPath::kFile)));
    Variant value;
    ASSERT_EQ(back->getAttributes()->getAttribute("MusicalStyle", value), 0);
    EXPECT_STREQ(value.string8, "Funk");
    back->releaseRef();
}

TEST_F(LoopSaveTest, TheFactoryAndThePathFilterTakeLoopFilesOnly)
{
    gLoopDialog.answer = loopFolder() + "/Medium";
    ASSERT_TRUE(saveMidiLoop(part, lane, nullptr));
    const std::string loop = loopFolder() + "/Medium.midiloop";
    const std::string other = loopFolder() + "/Other.midiloop";
    // The right extension around the wrong root element; the copy below is the opposite, a real
    // loop under the wrong extension.
    ASSERT_TRUE(QuivraTesting::writeFile(other, "<?xml version=\"1.0\"?>\n<trackpreset></trackpreset>\n"));
    const std::string renamed = loopFolder() + "/Medium.txt";
    fs::copy_file(loop, renamed);

    PMidiLoopFileFactory factory;
    PathToMidiLoopFilter filter;
    const struct
    {
        std::string path;
        bool taken;
    } cases[] = {{loop, true}, {other, false}, {renamed, false}, {loopFolder() + "/Missing.midiloop", false}};
    // Both extension and content must fit: only the saved loop passes. The missing file has the
    // right extension but nothing to read, and is refused without an error.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        FNPath path = FNPath::fromNative(c.path, FPath::kFile);
        WzMedia::IMedium* medium = factory.createMedium(static_cast<CmObject*>(&path));
        EXPECT_EQ(medium != nullptr, c.taken);
        if (medium)
        {
            Variant type;
            // The factory itself sets the media type, and this is what the handler goes by in
            // canHandle().
            ASSERT_EQ(medium->getInfo()->getAttribute("MediaType", type), 0);
            EXPECT_STREQ(type.string8, "MidiLoop");
            PMidiLoopUIHandler handler;
            EXPECT_TRUE(handler.canHandle(medium));
            medium->release();
        }
        // canConvert() and convert() have to agree for the same path, since callers may ask the
        // first and rely on the second.
        EXPECT_EQ(filter.canConvert(&path), c.taken);
        CmObject* converted = filter.convert(&path);
        EXPECT_EQ(converted != nullptr, c.taken);
        if (converted)
        {
            EXPECT_TRUE(converted->isA("PMidiLoopFile"));
            // The converted loop file is a new object that belongs to the caller.
            converted->releaseRef();
        }
    }
    EXPECT_EQ(factory.createMedium(nullptr), nullptr);
    EXPECT_FALSE(filter.canConvert(nullptr));
}

// A saved loop as the track list meets it: its own instrument track, named
// after the file while the option asks for it and coloured after the loop's
// category in the colour mode by category; a plain path is no loop.
TEST_F(LoopSaveTest, ALoopMakesItsInstrumentTrackNamedAfterTheFileAndColouredByItsCategory)
{
    gLoopDialog.answer = loopFolder() + "/Beat One";
    ASSERT_TRUE(saveMidiLoop(part, lane, nullptr));
    // Loop files must be registered with the constructor array before it is asked about them.
    MidiLoopFiles::installTrackConstructor();
    MTrackEventConstructorArray& constructors = MTrackEventConstructorArray::instance();
    const std::string written = loopFolder() + "/Beat One.midiloop";
    auto* loop = new PMidiLoopFile(PMidiLoopFile::kExisting, new FNPath(FNPath::fromNative(written, FPath::kFile)));
    MRoot* root = project.project.root;
    EXPECT_TRUE(constructors.accepts(loop, root));
    FNPath path = FNPath::fromNative(written, FPath::kFile);
    EXPECT_FALSE(constructors.accepts(&path, root)) << "the path itself brings no track";
    auto* unwritten = new PMidiLoopFile;
    // A loop without a file is refused with null and not with an empty track.
    EXPECT_EQ(constructors.create(unwritten, root), nullptr) << "a loop still to be written has none";
    unwritten->releaseRef();

    // The options, the colour mode and the category's colour are shared by the process, so they
    // are kept here and restored after the loop.
    const uint32 keptOptions = MTrackTemplatesManager::getPresetOptions();
    const int32 keptMode = MTrackEventColorController::getAutoColorMode();
    const int32 keptIndex = FCategoryTree::instance().getColorIndex("Drums");
    // "Drums" is the category that loopDialogRunner wrote into the saved loop, so this index is
    // the one the track has to take.
    FCategoryTree::instance().setColorIndex("Drums", 5);
    const std::string templateName = utf8Of(Veltraxon::String(instrument->getName()));
    // If the track already bore the file's name, the cases with and without naming could not be
    // told apart.
    ASSERT_NE(templateName, "Beat One");
    // Naming and colouring are independent, so the four combinations are tried. A colour of -1
    // means that the track has no colour index.
    const struct
    {
        bool naming;
        int32 colourMode;
        std::string name;
        int64 colour;
    } cases[] = {
        {false, MTrackEventColorController::kUseDefaultColor, templateName, -1},
        {true, MTrackEventColorController::kUseDefaultColor, "Beat One", -1},
        {false, MTrackEventColorController::kUseCategoryColor, templateName, 5},
        {true, MTrackEventColorController::kUseCategoryColor, "Beat One", 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.naming ? "named" : "unnamed") + ", mode " + std::to_string(c.colourMode));
        MTrackTemplatesManager::setPresetOptions(c.naming ? MTrackTemplatesManager::kNameTracksAfterFiles : 0u);
        MTrackEventColorController::setAutoColorMode(c.colourMode);
        MTrackEvent* track = constructors.create(loop, root);
        ASSERT_NE(track, nullptr);
        EXPECT_TRUE(track->isKindOf("instrument"));
        EXPECT_EQ(utf8Of(Veltraxon::String(track->getName())), c.name);
        int64 colour = -1;
        // Set again after a failed read, in case getInt() wrote to the variable before it gave up.
        if (!track->getInt(MEvent::kColorIndexId, colour)) colour = -1;
        EXPECT_EQ(colour, c.colour);
        // The created track was not put into the project, so the test holds the reference and
        // gives it back.
        track->releaseRef();
    }
    FCategoryTree::instance().setColorIndex("Drums", keptIndex);
    MTrackEventColorController::setAutoColorMode(keptMode);
    MTrackTemplatesManager::setPresetOptions(keptOptions);
    loop->releaseRef();
}

// A part counting in seconds is kept in the project's musical time: the
// loop's part reads back musical, its note as many ticks as the project's
// tempo gives its seconds; the project's own part is left as it was.
TEST_F(LoopSaveTest, APartInSecondsIsWrittenInTheProjectsMusicalTime)
{
    MDataNode* content = part->getChildNode();
    ASSERT_NE(content, nullptr);
    std::vector<MEvent*> notes = MidiPartTesting::eventsOf(content);
    ASSERT_FALSE(notes.empty());
    // Done before the length is read, so that the length of the first note is in seconds.
    content->setDomain(TTimeDomain::secondsDomain);
    const double seconds = notes[0]->getLength();
    ASSERT_GT(seconds, 0.0);

    gLoopDialog.answer = loopFolder() + "/Linear";
    ASSERT_TRUE(saveMidiLoop(part, lane, nullptr));
    // The conversion to musical time must work on a copy: neither the domain nor the note's length
    // in the project may change.
    EXPECT_FALSE(content->getDomain().isMusical()) << "the project's part is left alone";
    EXPECT_DOUBLE_EQ(MidiPartTesting::eventsOf(content)[0]->getLength(), seconds);

    auto* loop = new PMidiLoopFile(PMidiLoopFile::kExisting,
                                   new FNPath(FNPath::fromNative(loopFolder() + "/Linear.midiloop", FPath::kFile)));
    // readPart() makes a part of its own for the caller, which is released at the end.
    MMidiPartEvent* read = loop->readPart();
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->getChildNode(), nullptr);
    EXPECT_TRUE(read->getChildNode()->getDomain().isMusical());
    std::vector<MEvent*> readNotes = MidiPartTesting::eventsOf(read->getChildNode());
    ASSERT_EQ(readNotes.size(), notes.size());
    MTempoTrackEvent* tempo = project.project.root->getTempoTrackEvent();
    ASSERT_NE(tempo, nullptr);
    const double start = lane->getEventStart(part);
    // The number of ticks depends on where in the tempo track the note lies, so its end and its
    // start are converted and subtracted. At a steady 120 beats a minute, for example, half a
    // second is one beat, which is 480 ticks. The tolerance of one tick allows for rounding.
    EXPECT_NEAR(readNotes[0]->getLength(), tempo->secondsToPpq(start + seconds) - tempo->secondsToPpq(start), 1.0);
    read->releaseRef();
    loop->releaseRef();
}

// The MIDI functions place a loop as its part: the loop's events, named
// after the track it goes to (not the read part's own name), at the time
// given; a loop still to be written places nothing.
TEST_F(LoopSaveTest, ALoopIsPlacedAsItsPartNamedAfterTheTrack)
{
    gLoopDialog.answer = loopFolder() + "/Placed";
    ASSERT_TRUE(saveMidiLoop(part, lane, nullptr));
    auto* loop = new PMidiLoopFile(PMidiLoopFile::kExisting,
                                   new FNPath(FNPath::fromNative(loopFolder() + "/Placed.midiloop", FPath::kFile)));
    // The track is renamed after the save, so "Lead" can come only from the track at the time of
    // placing and not from the file.
    instrument->setName(u"Lead");
    MEvent* placed = MMidiEditFunctions::getInstance().placeObject(lane, loop, 2.0);
    ASSERT_NE(placed, nullptr);
    ASSERT_TRUE(placed->isA("MMidiPartEvent"));
    EXPECT_EQ(utf8Of(Veltraxon::String(placed->getName())), "Lead");
    // The time given is the project's; the part's start is in the time of the lane, hence the
    // conversion.
    EXPECT_DOUBLE_EQ(placed->getStart(), lane->toLocalTime(2.0));
    EXPECT_EQ(MidiPartTesting::eventsOf(placed->getChildNode()).size(),
              MidiPartTesting::eventsOf(part->getChildNode()).size());
    // Two empty parts would also have equal counts, so it is checked that there are events at all.
    EXPECT_FALSE(MidiPartTesting::eventsOf(placed->getChildNode()).empty());
    // placeObject() returns the part with a reference for the caller.
    placed->releaseRef();
    loop->releaseRef();

    auto* unwritten = new PMidiLoopFile;
    EXPECT_EQ(MMidiEditFunctions::getInstance().placeObject(lane, unwritten, 2.0), nullptr);
    unwritten->releaseRef();
}

TEST_F(LoopSaveTest, ATrackIsNamedAfterAFileWithoutFolderAndExtensionWhileTheOptionIsOn)
{
    const uint32 kept = MTrackTemplatesManager::getPresetOptions();
    // Only the last extension goes: "v1.2 Bass.midiloop" keeps the dot in "v1.2". A dot at the
    // start begins a name, not an extension. With the option off the track keeps "Before".
    const struct
    {
        const char* path;
        uint32 options;
        const char* name;
    } cases[] = {
        {"/loops/Beat One.midiloop", MTrackTemplatesManager::kNameTracksAfterFiles, "Beat One"},
        {"/loops/v1.2 Bass.midiloop", MTrackTemplatesManager::kNameTracksAfterFiles, "v1.2 Bass"},
        {"/loops/Plain", MTrackTemplatesManager::kNameTracksAfterFiles, "Plain"},
        {"/loops/.hidden", MTrackTemplatesManager::kNameTracksAfterFiles, ".hidden"},
        {"/loops/Beat One.midiloop", 0u, "Before"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        MTrackTemplatesManager::setPresetOptions(c.options);
        MInstrumentTrackEvent* track = MInstrumentTrackEvent::create(project.project.root);
        ASSERT_NE(track, nullptr);
        track->setName(u"Before");
        // None of these files is created; the name comes from the path alone.
        FNPath path = FNPath::fromNative(c.path, FPath::kFile);
        // The answer tells whether the track was renamed.
        EXPECT_EQ(MTrackTemplatesManager::nameTrackAfterFile(track, &path), c.options != 0);
        EXPECT_EQ(utf8Of(Veltraxon::String(track->getName())), c.name);
        track->releaseRef();
    }
    // The option is switched on again, so that the missing track is the reason for the refusal and
    // not the option.
    MTrackTemplatesManager::setPresetOptions(MTrackTemplatesManager::kNameTracksAfterFiles);
    EXPECT_FALSE(MTrackTemplatesManager::nameTrackAfterFile(nullptr, nullptr));
    MTrackTemplatesManager::setPresetOptions(kept);
}

TEST(LoopConverterTest, TheProgramsConverterMakesALoopOfALoopFilesPathOnly)
{
    QuivraTesting::TempFolder temp{"loopconverter"};
    FNFileSystem* files = FNFileSystem::instance() ? nullptr : new FNFileSystem;
    // Makes loop files known to the converter, which is then asked for them by class name.
    MidiLoopFiles::installFactory();
    const std::string loop = temp.at("Groove.midiloop");
    const std::string other = temp.at("Other.midiloop");
    // A bare root element is enough to be recognised; the loop needs no content for that.
    ASSERT_TRUE(QuivraTesting::writeFile(loop, "<?xml version=\"1.0\"?>\n<midiloop></midiloop>\n"));
    ASSERT_TRUE(QuivraTesting::writeFile(other, "<?xml version=\"1.0\"?>\n<trackpreset></trackpreset>\n"));
    UConverter* converter = UConverter::instance();
    ASSERT_NE(converter, nullptr);
    for (const auto& [file, converts] : {std::pair{loop, true}, std::pair{other, false}})
    {
        SCOPED_TRACE(file);
        FNPath path = FNPath::fromNative(file, FPath::kFile);
        // The question and the conversion itself are both tried, as they must give the same answer
        // for a path.
        EXPECT_EQ(converter->canConvert(&path, "PMidiLoopFile"), converts);
        CmObject* made = converter->convert(&path, "PMidiLoopFile");
        EXPECT_EQ(made != nullptr, converts);
        if (made) made->releaseRef();
    }
    if (files) files->releaseRef();
}

// The project window: keeps what it is asked to insert and the track flag.
class LoopInsertWindow : public UWindow
{
public:
    LoopInsertWindow() : UWindow(URect(0, 0, 200, 100), u"Project") { objects.ownership = 1; }
    // Handles the "Interpret" message with the action "Insert" of the category "Edit" and records
    // what it brings. Other messages go to the base class, other actions are left unanswered.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret")) return UWindow::notify(message);
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        if (!action || !action->isAction("Edit", "Insert")) return false;
        ++inserts;
        // The list holds the objects of the latest insertion only, while inserts goes on counting.
        objects.removeAll();
        if (auto* matrix = dynamic_cast<MTransferMatrix*>(action->getObject("Transfer")))
            for (int32 i = 0; i < matrix->getTransferEvents().count(); ++i)
                if (CmObject* object = (*matrix->getTransferEvents().at(i))->getObject())
                {
                    // The reference is taken before the object enters the list, so that the test
                    // can compare it after the action is gone.
                    object->retain();
                    objects.append(object);
                }
        // Cleared first, so that an action without the flag reads as 0 and not as the value of the
        // insertion before.
        newTracks = 0;
        action->getInt("NewTracks", newTracks);
        return GCommandManager::answer(message, 1);
    }
    int32 inserts = 0;
    CmLinkedList objects;
    int64 newTracks = 0;
};

class LoopHandlerTest : public ::testing::Test
{
protected:
    // root is null in tests that never opened a project; then there is neither a window nor an
    // active root to put back.
    void TearDown() override
    {
        if (root)
        {
            // The window leaves the desktop while the root and its document are still there.
            UDesktop::removeWindow(window);
            MProject::instance()->setActiveRoot(before);
            root->releaseRef();
        }
        selection->release();
    }
    void openProject()
    {
        root = new MRoot(&document);
        // Read before it is replaced, as TearDown restores it.
        before = MProject::instance()->getActiveRoot();
        MProject::instance()->setActiveRoot(root);
        window = new LoopInsertWindow;
        // The window shows the document the root was made with. This ties it to the active
        // project, so that the handler can find it.
        window->setModel(&document);
        UDesktop::addWindow(window);
    }
    // Two loops and an empty item, and a plain object when asked.
    void select(bool withOther)
    {
        for (int32 i = 0; i < 2; ++i)
        {
            auto* loop = new PMidiLoopFile;
            selection->addItem(loop, nullptr);
            // The selection keeps the loop; positions 0 and 1 are compared with the inserted
            // objects later.
            loop->releaseRef();
        }
        // An item without an object, which the handler must pass over.
        selection->addItem(nullptr, nullptr);
        if (withOther) selection->addItem(&other, nullptr);
    }

    PMidiLoopUIHandler handler;
    WzMedia::PMediaSelection* selection = new WzMedia::PMediaSelection;
    CmObject other;
    GDocument document;
    MRoot* root = nullptr;
    MRoot* before = nullptr;
    LoopInsertWindow* window = nullptr;
};

TEST_F(LoopHandlerTest, TheInsertMenuIsThereAndEnabledOnlyWithAProject)
{
    // The state without a project comes first, since a project once opened stays until TearDown.
    for (const bool project : {false, true})
    {
        SCOPED_TRACE(project ? "project" : "none");
        if (project) openProject();
        UMenu menu;
        // The menu is built anew in both rounds, so its items reflect whether there is a project
        // at that moment.
        handler.appendContextMenu(nullptr, &menu);
        ASSERT_EQ(menu.getItemCount(), 1);
        UMenu* insert = menu.getItem(0)->getSubMenu();
        ASSERT_NE(insert, nullptr);
        EXPECT_EQ(utf8Of(insert->getTitle()), "Insert into Project");
        // The command names are the ones handleCommand() is given in the next test; the titles are
        // what the user reads and leave out the part the menu above already says.
        const struct
        {
            const char* command;
            const char* title;
        } entries[] = {{"Insert into Project at Cursor", "At Cursor"},
                       {"Insert into Project at Left Locator", "At Left Locator"}};
        ASSERT_EQ(insert->getItemCount(), 2);
        for (int32 i = 0; i < 2; ++i)
        {
            UCommandMenuItem* item = insert->getItem(i);
            EXPECT_EQ(utf8Of(item->getCommandCategory()), "Media");
            EXPECT_EQ(utf8Of(item->getCommandName()), entries[i].command);
            EXPECT_EQ(utf8Of(item->getTitle()), entries[i].title);
            EXPECT_EQ(item->isEnabled(), project);
        }
    }
}

TEST_F(LoopHandlerTest, OpenInsertsTheLoopsOnNewTracksAndTheAnswersFollowTheProject)
{
    select(true);
    // The answer 1 means not handled and 0 means handled. Without a project even the known
    // commands give 1.
    for (const char* name : {"Open", "Insert into Project at Cursor", "Insert into Project at Left Locator",
                             "Insert on new track into Project at Left Locator"})
        EXPECT_EQ(handler.handleCommand(selection, "Media", name, false), 1) << "no project: " << name;
    openProject();
    // With a project open, a foreign category, an unknown command and a missing name are still not
    // handled.
    EXPECT_EQ(handler.handleCommand(selection, "Edit", "Open", false), 1);
    EXPECT_EQ(handler.handleCommand(selection, "Media", "Insert into Project at Origin", false), 1);
    EXPECT_EQ(handler.handleCommand(selection, "Media", nullptr, false), 1);

    EXPECT_EQ(handler.handleCommand(selection, "Media", "Open", false), 0) << "handled";
    ASSERT_EQ(window->inserts, 1);
    EXPECT_EQ(window->newTracks, 1) << "on a new track";
    // Four items are selected: two loops, an empty one and a plain object. The last two are
    // dropped without failing the command.
    ASSERT_EQ(window->objects.count(), 2) << "the loops only";
    EXPECT_EQ(window->objects.at(0), selection->getItemObject(0));
    EXPECT_EQ(window->objects.at(1), selection->getItemObject(1));

    // With true as the last argument the handler just tells whether it could carry out the
    // command, and the count of insertions stays at one.
    EXPECT_EQ(handler.handleCommand(selection, "Media", "Insert into Project at Cursor", true), 0);
    EXPECT_EQ(window->inserts, 1) << "only asked";
    EXPECT_EQ(handler.handleCommand(selection, "Media", "Insert into Project at Cursor", false), 0);
    EXPECT_EQ(window->newTracks, 0) << "on the selected track";

    // Without the project's window nothing is inserted: not handled.
    UDesktop::removeWindow(window);
    // This window gets no document and is not on the desktop, so the project is still active but
    // has no window to insert into.
    window = new LoopInsertWindow;
    EXPECT_EQ(handler.handleCommand(selection, "Media", "Open", false), 1);
    // Added so that TearDown finds a window on the desktop to remove, as in the other tests.
    UDesktop::addWindow(window);
}

TEST_F(LoopHandlerTest, OnlyMediaOfTheLoopTypeAreHandled)
{
    auto* fresh = new PMidiLoopFile;
    EXPECT_FALSE(handler.canHandle(static_cast<WzMedia::IMedium*>(fresh))) << "no media type yet";
    // The type must match in full and in case: "Midiloop" and "MidiLoopX" are refused.
    for (const auto& [type, handles] : std::vector<std::pair<const char*, bool>>{
             {"MidiLoop", true}, {"Midiloop", false}, {"MidiLoopX", false}, {"Audio", false}})
    {
        // Overwrites the type of the round before, so one loop file serves all cases.
        fresh->getAttributes()->setAttribute("MediaType", Variant(type), 0);
        EXPECT_EQ(handler.canHandle(static_cast<WzMedia::IMedium*>(fresh)), handles) << type;
    }
    fresh->getAttributes()->setAttribute("MediaType", Variant(u"MidiLoop"), 0);
    EXPECT_TRUE(handler.canHandle(static_cast<WzMedia::IMedium*>(fresh))) << "wide text too";
    fresh->releaseRef();
    EXPECT_FALSE(handler.canHandle(nullptr));
    // An object that is no medium at all is refused, although the parameter accepts it.
    EXPECT_FALSE(handler.canHandle(static_cast<Veltraxon::FUnknown*>(&other)));
}

} // namespace
