// The project document: its class records, the "Project" object and the
// binary form (also old and damaged ones), new projects and their titles and
// folders, the audio set-up it gives the root, the path it leaves on the
// root, and activation with the window manager.

#include "tessel/tests/app/project/arrangementtesting.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "base/values/fattributevalue.h"
#include "gui/windows/uwindowmanager.h"
#include "model/nodes/mdatanode.h"
#include "audio/pool/ppool.h"
#include "storage/xml/fxmlarchive.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace ArrangementTesting;

namespace
{

// The entries' keys in order.
std::vector<std::string> arrangementKeys(const FAttributes& list)
{
    std::vector<std::string> keys;
    for (int32 i = 0; i < list.countEntries(); ++i)
        keys.emplace_back(list.entryAt(i)->getKey().text8());
    return keys;
}

// Serialises the object with its class header. The inner scope ends the archive before the
// stream's data is copied. The write is checked with EXPECT because an ASSERT cannot be used in a
// function that returns a value.
std::vector<uint8> arrangementBytes(CmObject* object)
{
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        EXPECT_TRUE(writer.writeObject(object, false));
    }
    const auto* data = static_cast<const uint8*>(stream.getData());
    return std::vector<uint8>(data, data + stream.getSize());
}

// The document the bytes hold (a new reference), or null.
PArrangement* arrangementFromBytes(const std::vector<uint8>& bytes)
{
    FMemoryStream stream;
    if (!bytes.empty()) stream.write(bytes.data(), static_cast<int64>(bytes.size()));
    // Writing leaves the position at the end, so without going back the reader would find nothing.
    // Empty input skips the write and gives the reader an empty stream.
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* object = reader.readObject("PArrangement", false);
    // Guards the cast below. An object of another class is released here, because the reader
    // handed over a reference that nobody else would drop.
    if (object && !object->isA("PArrangement"))
    {
        object->releaseRef();
        return nullptr;
    }
    return static_cast<PArrangement*>(object);
}

// Replaces the first occurrence of `from` by `to` (same length).
bool arrangementPatch(std::vector<uint8>& bytes, const std::string& from, const std::string& to)
{
    auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    // Returns false with the bytes untouched if the text is missing or the lengths differ. A
    // different length would move the data behind it and break the counts stored in the stream.
    if (at == bytes.end() || from.size() != to.size()) return false;
    std::copy(to.begin(), to.end(), at);
    return true;
}

// Writes the document as files of older versions did: version 0 without the
// texts, version 2 with the texts and a window layout. Written under a class
// name of the same length as "Project", which the test then patches in.
FClass gArrangementLegacy0("ProjekA", &GDocument::classRecord, nullptr, sizeof(PArrangement), 0);
// The last argument is the version that goes into the stream, and by it the reader decides which
// parts of the body to expect.
FClass gArrangementLegacy2("ProjekB", &GDocument::classRecord, nullptr, sizeof(PArrangement), 2);

// Overrides the two things that shape the stream: the class record, which gives name and version,
// and the body. The root and the setup themselves are written by the present code. Only 0 and 2
// are meant as versions; any other value would get the record of version 2.
class ArrangementLegacyWriter : public PArrangement
{
    CM_DECLARE_CLASS_IDENTITY(ArrangementLegacyWriter, PArrangement)

public:
    explicit ArrangementLegacyWriter(int32 version) : PArrangement(nullptr), version(version) {}
    FClass* classInfo() const override { return version == 0 ? &gArrangementLegacy0 : &gArrangementLegacy2; }
    bool writeBinary(FArchive& archive) override
    {
        // Root and setup come first in both old forms. The order matters, since the binary form
        // has no keys by which a reader could find a part.
        if (!archive.writeObject(getRoot()) || !archive.writeObject(getSetup())) return false;
        if (version > 0)
            for (const char8* text : {"Ann", "Works", "Demo"})
                if (!FString(text).writeBinary(archive)) return false;
        if (version == 2)
        {
            // The list holds plain pointers, so the layout is released by hand. The result is kept
            // in a variable first, so the release also happens when writing fails.
            std::vector<UWindowLayout*> layouts{new UWindowLayout(u"Mixing", 0, 7)};
            const bool written =
                UWindowManager::writeLayoutList(archive, layouts) && archive.getStream()->writeInt32(0);
            layouts[0]->releaseRef();
            return written;
        }
        return true;
    }

private:
    int32 version;
};

std::vector<uint8> legacyBytes(int32 version)
{
    ArrangementLegacyWriter legacy(version);
    std::vector<uint8> bytes = arrangementBytes(&legacy);
    EXPECT_TRUE(arrangementPatch(bytes, version == 0 ? "ProjekA" : "ProjekB", "Project"));
    return bytes;
}

// Adds nothing to the shared fixture; its name gives these tests a suite of their own.
class PArrangementTest : public ArrangementTest
{
};

TEST_F(PArrangementTest, TheClassIsKnownUnderBothNamesAndMakesAnEmptyDocument)
{
    FClass* record = FClassRegistry::instance()->find("PArrangement");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getVersion(), 3);
    EXPECT_EQ(record->getParent(), &GDocument::classRecord);
    // The persistent name is the one that goes into files, so changing it would make stored
    // projects unreadable.
    EXPECT_STREQ(record->getPersistentName(), "Project");
    for (const char* name : {"PArrangement", "Project"})
    {
        SCOPED_TRACE(name);
        CmObject* made = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->isA("PArrangement"));
        EXPECT_TRUE(made->isA("GDocument"));
        auto* document = static_cast<PArrangement*>(made);
        // Creation by name gives a document without root or setup, which reading fills later.
        // Until then the getters must not touch the missing setup and fall back to 44100 and 16.
        EXPECT_EQ(document->getRoot(), nullptr);
        EXPECT_EQ(document->getSetup(), nullptr);
        EXPECT_FALSE(document->isValid());
        EXPECT_EQ(document->getSampleRate(), 44100.0);
        EXPECT_EQ(document->getNominalSampleRate(), 44100.0);
        EXPECT_EQ(document->getSampleSize(), 16);
        EXPECT_FALSE(document->applySetup());
        made->releaseRef();
    }
}

TEST_F(PArrangementTest, TheProjectObjectWritesItsKeysInOrderAndLeavesEmptyTextsOut)
{
    PArrangement document(nullptr);
    FAttributes plain;
    ASSERT_TRUE(document.storeAttributes(plain));
    // "Data Root" and "Setup" are always written, whereas a text gets a key only when it is not
    // empty.
    EXPECT_EQ(arrangementKeys(plain), (std::vector<std::string>{"Data Root", "Setup"}));

    document.setAuthor(u"Ann");
    document.setCompany(u"Works");
    document.setDefaultTitle(u"Demo");
    // Marked as modified on purpose, so the last check shows that storing clears the mark.
    document.setModified();
    FAttributes full;
    ASSERT_TRUE(document.storeAttributes(full));
    EXPECT_EQ(arrangementKeys(full),
              (std::vector<std::string>{"Data Root", "Setup", "Author", "Company", "Def-Title"}));
    EXPECT_FALSE(document.isModified()) << "a stored project is no longer modified";
}

TEST_F(PArrangementTest, AnXmlProjectCarriesThePersistentNameAndReadsBack)
{
    // The project goes through a real file because the external checker needs one; the same text
    // is then read back from memory.
    const std::string file = temp.at("project.xml");
    {
        PArrangement document(nullptr);
        document.getSetup()->sampleRate = 48000.0f;
        document.getSetup()->barOffset = 3;
        document.setAuthor(u"Ann");
        FMemoryStream stream;
        {
            FXmlArchive writer(&stream, true);
            ASSERT_TRUE(writer.addRoot("Project", &document));
            ASSERT_TRUE(writer.write("QuivraProject"));
        }
        std::ofstream(file, std::ios::binary)
            .write(static_cast<const char*>(stream.getData()),
                   static_cast<std::streamsize>(stream.getSize()));
    }
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Files carry the persistent name and not the name of the C++ class.
    EXPECT_NE(text.find("class=\"Project\""), std::string::npos);
    EXPECT_EQ(text.find("class=\"PArrangement\""), std::string::npos);
    // The quotes keep a path with spaces in one piece, and --nonet stops the tool from fetching
    // anything. An exit status of 0 means well-formed XML; it says nothing about the content.
    const std::string check = "xmllint --noout --nonet '" + file + "' 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << "xmllint (./dev deps installs it) rejects the project";

    FMemoryStream stream;
    stream.write(text.data(), static_cast<int64>(text.size()));
    stream.rewind();
    FXmlArchive reader(&stream, false);
    ASSERT_TRUE(reader.read("QuivraProject"));
    CmObject* read = reader.getRoot("Project", "PArrangement");
    ASSERT_NE(read, nullptr);
    auto* document = static_cast<PArrangement*>(read);
    EXPECT_TRUE(document->isValid());
    // Reading must also restore the links that are not stored: the root's document, its audio
    // set-up and its entry in the project list.
    EXPECT_EQ(document->getRoot()->getDocument(), document);
    EXPECT_EQ(document->getRoot()->getAudioSetup(), static_cast<IAudioSetup*>(document));
    EXPECT_TRUE(MProject::instance()->containsRoot(document->getRoot()));
    EXPECT_EQ(document->getSetup()->sampleRate, 48000.0f);
    EXPECT_EQ(document->getSetup()->barOffset, 0) << "the attribute form has no bar offset";
    EXPECT_EQ(utf8(document->getAuthor().text16()), "Ann");
    EXPECT_TRUE(document->getCompany().isEmpty());
    EXPECT_FALSE(document->isModified());
    // getRoot handed over a reference, so the document outlives the archive's use of it and has to
    // be released here.
    read->releaseRef();
}

TEST_F(PArrangementTest, AProjectObjectWithoutDataRootIsRefusedAndWithoutSetupGetsTheInitialOne)
{
    PArrangement source(nullptr);
    source.getSetup()->sampleRate = 96000.0f;
    FAttributes stored;
    ASSERT_TRUE(source.storeAttributes(stored));

    // Holds a setup and an author but no "Data Root". The refusal must come before either is taken
    // over, so the document stays as empty as it was made.
    FAttributes noRoot;
    PArrangeSetup setup;
    noRoot.storeObject("Setup", &setup);
    noRoot.setString16("Author", u"Ann");
    PArrangement refused;
    EXPECT_FALSE(refused.restoreAttributes(noRoot));
    EXPECT_FALSE(refused.isValid());
    EXPECT_EQ(refused.getSetup(), nullptr);
    EXPECT_TRUE(refused.getAuthor().isEmpty());
    EXPECT_EQ(MProject::instance()->getRootCount(), rootsBefore + 1) << "only the source is registered";

    // The source's setup had 96000. Finding 44100 afterwards shows that a missing setup is
    // replaced by the initial values.
    stored.removeAttribute("Setup");
    PArrangement read;
    ASSERT_TRUE(read.restoreAttributes(stored));
    ASSERT_NE(read.getSetup(), nullptr);
    EXPECT_EQ(read.getSetup()->sampleRate, 44100.0f);
    EXPECT_EQ(read.getSetup()->length.value, 1800.0);
}

TEST_F(PArrangementTest, TheBinaryFormOfEachVersionReadsWhatItHolds)
{
    PArrangement current(nullptr);
    current.setAuthor(u"Ann");
    current.setCompany(u"Works");
    current.setDefaultTitle(u"Demo");
    current.getSetup()->frameType = 3;
    // Version 0 has neither texts nor layout, version 2 has both, and version 3 has the texts but
    // no layout in this place.
    const struct
    {
        const char* name;
        std::vector<uint8> bytes;
        const char* author;
        bool layout;
    } cases[] = {
        {"version 0", legacyBytes(0), "", false},
        {"version 2", legacyBytes(2), "Ann", true},
        {"version 3", arrangementBytes(&current), "Ann", false},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        PArrangement* read = arrangementFromBytes(entry.bytes);
        ASSERT_NE(read, nullptr);
        ASSERT_TRUE(read->isValid());
        MRoot* root = read->getRoot();
        // Set on the root whichever version was read, as it is for a new project.
        EXPECT_EQ(root->IDList::getIntOrZero(PArrangement::kTrackColorsId), 1);
        EXPECT_EQ(root->getDocument(), read);
        EXPECT_TRUE(MProject::instance()->containsRoot(root));
        EXPECT_EQ(utf8(read->getAuthor().text16()), entry.author);
        // The layout from version 2 is kept on the root under kLayoutId, where the other versions
        // leave nothing.
        CmObject* layout = root->IDList::getObject(PArrangement::kLayoutId, "UWindowLayout");
        EXPECT_EQ(layout != nullptr, entry.layout);
        if (layout)
        {
            EXPECT_EQ(utf8(static_cast<UWindowLayout*>(layout)->getName().text16()), "Mixing");
        }
        read->releaseRef();
    }
    // The loop compares only what the versions have in common. The remaining texts and the changed
    // frame type are checked on the current form alone.
    PArrangement* read = arrangementFromBytes(cases[2].bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(utf8(read->getCompany().text16()), "Works");
    EXPECT_EQ(utf8(read->getDefaultTitle().text16()), "Demo");
    EXPECT_EQ(read->getSetup()->frameType, 3);
    read->releaseRef();
}

TEST_F(PArrangementTest, ADamagedBinaryDocumentKeepsNothingAndRegistersNothing)
{
    PArrangement source(nullptr);
    source.setAuthor(u"AUTHOR");
    const std::vector<uint8> whole = arrangementBytes(&source);
    // Taken after the source is made, so it includes the source's root. Any increase later means
    // that a failed read left a root behind.
    const int32 registered = MProject::instance()->getRootCount();
    std::vector<std::vector<uint8>> damaged;
    // Cuts the stream at 0, 16, 32 and so on, always short of the full size, so each piece lacks
    // at least its last byte.
    for (std::size_t length = 0; length < whole.size(); length += 16)
        damaged.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    // The author's count (its 7 bytes with the terminator) raised beyond the
    // stream, below the string reader's own limit.
    std::vector<uint8> longText = whole;
    const std::string author("AUTHOR");
    auto at = std::search(longText.begin(), longText.end(), author.begin(), author.end());
    ASSERT_NE(at, longText.end());
    // The count before the text covers the terminator and the UTF-8 mark
    // that 16-bit text carries after it.
    uint32 count = 0;
    // Copied byte by byte because the count may lie at any address, where a direct 32-bit read
    // would not be allowed.
    std::memcpy(&count, &*(at - 4), 4);
    // Six letters, one terminator and three bytes for the mark make 10. Finding exactly this value
    // proves that the four bytes before the text really are its count.
    const uint32 expected = static_cast<uint32>(author.size()) + 1 + 3;
    ASSERT_TRUE(count == expected || __builtin_bswap32(count) == expected) << count;
    // The new count is written in the byte order the old one was found in. Otherwise the reader
    // would see a different number from the intended 40000.
    const uint32 huge = count == expected ? 40000u : __builtin_bswap32(40000u);
    std::memcpy(&*(at - 4), &huge, 4);
    damaged.push_back(longText);

    for (const std::vector<uint8>& bytes : damaged)
    {
        SCOPED_TRACE(bytes.size());
        PArrangement* read = arrangementFromBytes(bytes);
        // A failed read gives back null, not a half-filled document. The release below only
        // prevents a leak when this check fails.
        EXPECT_EQ(read, nullptr);
        if (read) read->releaseRef();
        EXPECT_EQ(MProject::instance()->getRootCount(), registered);
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp.get())) << "reading writes nothing";

    // Read directly into a document, a half-read one stays empty.
    PArrangement target;
    FMemoryStream stream;
    stream.write(longText.data(), static_cast<int64>(longText.size()));
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* header = reader.readObject("PArrangement", false);
    EXPECT_EQ(header, nullptr);
    EXPECT_FALSE(target.isValid());
}

TEST_F(PArrangementTest, NewProjectsAreNumberedAmongTheUnsavedOnes)
{
    auto* first = new PArrangement(nullptr);
    auto* second = new PArrangement(nullptr);
    EXPECT_EQ(utf8(first->getTitle().text16()), "Untitled1");
    EXPECT_EQ(utf8(second->getTitle().text16()), "Untitled2");
    // A new project gets the same track colour mark that reading sets.
    EXPECT_EQ(first->getRoot()->IDList::getIntOrZero(PArrangement::kTrackColorsId), 1);
    EXPECT_EQ(first->getRoot()->getLength(), 1800.0);
    // Gives "Untitled2" free again, so the next number depends only on the first document.
    second->releaseRef();

    auto* saved = new FNPath(FNPath::fromNative(temp.at("first.qpr"), FPath::kFile));
    // With a path the first document no longer counts as unsaved. Its number 1 becomes free
    // although the document still exists.
    first->setPath(saved);
    saved->releaseRef();
    auto* third = new PArrangement(nullptr);
    EXPECT_EQ(utf8(third->getTitle().text16()), "Untitled1") << "a saved project blocks no title";
    third->releaseRef();
    first->releaseRef();
}

TEST_F(PArrangementTest, ANewProjectsFolderIsMadeWhenMissingAndReportedWhenItCannotBe)
{
    const struct
    {
        const char* name;
        std::string folder;
        bool alert;
    } cases[] = {
        {"existing", temp.get().string(), false},
        {"missing", temp.at("Song"), false},
        {"below a file", temp.at("plain.txt/Song"), true},
    };
    // Must exist as a plain file before the loop starts: a directory cannot be made below a file,
    // which forces the third case to fail on any system.
    std::ofstream(temp.at("plain.txt")) << "x";
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        shownAlerts().clear();
        auto* folder = new FNPath(folderPath(entry.folder));
        {
            // The root gets its working directory in all three cases. A failed creation is
            // reported but does not stop the project from being made.
            PArrangement document(folder);
            ASSERT_NE(document.getRoot()->getWorkingDirectory(), nullptr);
            EXPECT_TRUE(*document.getRoot()->getWorkingDirectory() == *folder);
        }
        folder->releaseRef();
        EXPECT_EQ(std::filesystem::is_directory(entry.folder), !entry.alert);
        // An ASSERT, because the access to the first alert below needs the list to have that
        // length.
        ASSERT_EQ(shownAlerts().size(), entry.alert ? 1u : 0u);
        if (entry.alert)
        {
            EXPECT_EQ(utf8(shownAlerts()[0].text.c_str()), "Could not create project directory!");
        }
    }
}

TEST_F(PArrangementTest, ANewProjectsRateFollowsTheAudioDevice)
{
    {
        // Made before the device is added, so the initial 44100 without pull comes from the
        // document itself.
        PArrangement none(nullptr);
        EXPECT_EQ(none.getSetup()->sampleRate, 44100.0f);
        EXPECT_EQ(none.getSetup()->pullFactor, 1.0);
    }
    TestAudioDevice* device = addAudioDevice();
    device->rate = 96000.0;
    device->pull = 1.001;
    auto* folder = new FNPath(folderPath(temp.get().string()));
    // Without a folder, 44100 is preferred if the device supports it, and the device's pull is
    // then not taken over. If it is not supported, or if there is a folder, both rate and pull
    // come from the device.
    const struct
    {
        const char* name;
        FNPath* folder;
        std::set<double> supported;
        float rate;
        double pull;
    } cases[] = {
        {"no folder, 44100 supported", nullptr, {44100.0}, 44100.0f, 1.0},
        {"no folder, 44100 not supported", nullptr, {96000.0}, 96000.0f, 1.001},
        {"with a folder", folder, {44100.0}, 96000.0f, 1.001},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        // Set before the document is made, since the constructor is what chooses the rate.
        device->supported = entry.supported;
        PArrangement document(entry.folder);
        EXPECT_EQ(document.getSetup()->sampleRate, entry.rate);
        EXPECT_EQ(document.getSetup()->pullFactor, entry.pull);
    }
    folder->releaseRef();
}

TEST_F(PArrangementTest, TheRootHearsTheRatesFromTheSetup)
{
    PArrangement document(nullptr);
    // The fields are changed without applySetup, so the getters must read the setup at each call
    // and not a copy.
    document.getSetup()->sampleRate = 48000.0f;
    document.getSetup()->pullFactor = 1.001;
    document.getSetup()->sampleSize = 24;
    EXPECT_EQ(document.getSampleRate(), 48000.0 * 1.001);
    EXPECT_EQ(document.getNominalSampleRate(), 48000.0);
    MRoot* root = document.getRoot();
    // The root asks the document and gets the effective rate, 48000 * 1.001 = 48048, while
    // getSampleRateFloat gives the nominal 48000.
    EXPECT_EQ(root->getSampleRate(), 48000.0 * 1.001);
    EXPECT_EQ(root->getSampleRateFloat(), 48000.0f);
    EXPECT_EQ(root->getSampleFormat(), 24);

    root->setLength(600.0);
    EXPECT_EQ(document.getSetup()->length.seconds(), 600.0) << "the root's length goes into the setup";
}

TEST_F(PArrangementTest, TheDocumentPathIsTheFolderOrTheTitleInsideIt)
{
    auto* folder = new FNPath(folderPath(temp.get().string()));
    PArrangement document(folder);
    // An automatic title such as "Untitled3" adds nothing to the path, so the folder itself is the
    // result. A title of one's own is appended, giving "Song" inside the folder.
    const struct
    {
        const char* title;
        std::string expected;
    } cases[] = {
        {"Untitled3", temp.get().string()},
        {"Song", temp.at("Song")},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.title);
        Veltraxon::String title(entry.title);
        // The title is set as 16-bit text, so the 8-bit literal is converted first.
        title.toWideString();
        document.setTitle(title.text16());
        FNPath path;
        ASSERT_TRUE(document.getDocumentPath(path));
        std::string native;
        ASSERT_TRUE(path.toNative(native));
        // Both sides are normalised so that differences in spelling, such as doubled separators,
        // do not count.
        EXPECT_EQ(std::filesystem::path(native).lexically_normal(),
                  std::filesystem::path(entry.expected).lexically_normal());
    }
    folder->releaseRef();
    EXPECT_FALSE(document.isModified());
    EXPECT_TRUE(document.canSave()) << "an unmodified project can be saved too";
    PArrangement empty;
    FNPath none;
    EXPECT_FALSE(empty.getDocumentPath(none));
}

TEST_F(PArrangementTest, ADocumentThatGoesLeavesItsPathOnTheRoot)
{
    auto* document = new PArrangement(nullptr);
    MRoot* root = document->getRoot();
    // An extra reference keeps the root alive after the document is gone, as another owner might.
    root->retain();
    auto* path = new FNPath(FNPath::fromNative(temp.at("song.qpr"), FPath::kFile));
    document->setPath(path);
    ASSERT_NE(PPool::of(root), nullptr);
    // The pool gets the very same path object as the document, not an equal one.
    EXPECT_EQ(PPool::of(root)->getProjectPath(), path);
    document->releaseRef();

    // The root outlives its document here, so both back pointers must be cleared; otherwise they
    // would name a destroyed object.
    EXPECT_EQ(root->getDocument(), nullptr);
    EXPECT_EQ(root->getAudioSetup(), nullptr);
    EXPECT_FALSE(MProject::instance()->containsRoot(root));
    // The path moves onto the root as an attribute. The root can therefore still answer
    // getProjectPath without the document that supplied it before.
    EXPECT_EQ(root->IDList::getObject(MRoot::kPathId, "FNPath"), path);
    Veltraxon::IPath2* projectPath = root->getProjectPath();
    EXPECT_EQ(projectPath, path->getInterface());
    path->releaseRef();
    root->releaseRef();
}

TEST_F(PArrangementTest, ActivationMovesTheArrangementThroughTheWindowManager)
{
    UWindowManager* windows = UWindowManager::instance();
    PArrangement document(nullptr);
    MRoot* root = document.getRoot();
    EXPECT_TRUE(document.activate());
    EXPECT_EQ(windows->getContext(), root);
    // Showing the arrangement must not count as a change to the layout.
    EXPECT_FALSE(windows->isModified());
    // activate informs the window manager only; being the active project is set here as a separate
    // step, and the layout check below relies on it.
    MProject::instance()->setActiveRoot(root);

    document.resetModified();
    EXPECT_FALSE(document.isModified());
    windows->setModified();
    EXPECT_TRUE(document.isModified()) << "the active project counts the layout";
    // Must run while the changed layout is still in the window manager: it is stored in the
    // document here, and the context is cleared.
    EXPECT_TRUE(document.deactivate());
    EXPECT_EQ(windows->getContext(), nullptr);
    ASSERT_NE(document.getWindowLayout(), nullptr);
    EXPECT_TRUE(document.getWindowLayout()->hasAttribute("Workspaces"));
    MProject::instance()->setActiveRoot(nullptr);
    // The root is no longer active, so the window manager is not asked any more. The change has to
    // be remembered by the document itself.
    EXPECT_TRUE(document.isModified()) << "a changed layout made it modified as it left";

    document.resetModified();
    EXPECT_FALSE(windows->isModified());
    windows->setModified();
    EXPECT_FALSE(document.isModified()) << "an inactive project ignores the layout";
    // A change in the root counts whether or not the project is active, and resetModified clears
    // it on the root as well.
    root->setModified();
    EXPECT_TRUE(document.isModified());
    document.resetModified();
    EXPECT_FALSE(root->isModified());

    EXPECT_TRUE(document.activate());
    EXPECT_EQ(windows->getContext(), root);
    // The window manager outlives this document, so the context is taken back before the document
    // and its root go out of scope.
    windows->setContext(nullptr);
}

} // namespace
