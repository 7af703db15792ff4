/*
 * Follows audio files from disk into the media layer: a factory makes media of readable files that
 * hold frames, converters turn files into paths and paths into clips, and a handler offers and
 * runs the insert commands. The tests write small files, open them and, where a command needs a
 * project, install an active root and a window that keeps what it is asked to insert. The commands
 * reach that window through the desktop, so both must be in place before an insertion can succeed.
 * The fixture takes them down again, since the active root and the desktop outlive a test.
 */
#include "audio/media/audiofilefactory.h"

#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "audio/media/pattributes.h"
#include "base/convert/uconverter.h"
#include "base/files/fnpath.h"
#include "gui/menus/umenu.h"
#include "audio/pool/ppool.h"
#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "gui/application/gdocument.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/transfer/mtransfermatrix.h"

#include "audiotesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// Works on a copy because toMultiByte changes the string in place. A null text8 becomes an empty
// string, which a comparison can take.
std::string utf8Text(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// The bytes of a 16-bit mono WAV file of `frames` zero frames.
std::string waveOf(uint32 frames)
{
    std::string bytes;
    // Appends the low `width` bytes, lowest first, as WAV files store numbers: put(44100, 4) gives
    // 44 AC 00 00 in hex.
    auto put = [&bytes](uint32 value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    bytes += "RIFF";
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk and 8 for
    // the data header make 36, plus 2 bytes per frame. Ten frames give 56.
    put(36 + frames * 2, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(44100, 4);
    // Bytes per second: 44100 frames of 2 bytes each. The 2 on the next line is that frame size,
    // so the three numbers have to change together.
    put(88200, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(frames * 2, 4);
    return bytes + std::string(frames * 2, '\0');
}

// The project window: keeps what it is asked to insert (the rows' objects
// with a reference each) and the track flags.
class FactoryInsertWindow : public UWindow
{
public:
    FactoryInsertWindow() : UWindow(URect(0, 0, 200, 100), u"Project") { objects.ownership = 1; }
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret")) return UWindow::notify(message);
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        // An "Interpret" message with another action, or with none, is left unanswered, so only
        // Edit/Insert counts as an insertion.
        if (!action || !action->isAction("Edit", "Insert")) return false;
        ++inserts;
        // Each insertion replaces the objects kept from the one before, while inserts goes on
        // counting.
        objects.removeAll();
        if (auto* matrix = dynamic_cast<MTransferMatrix*>(action->getObject("Transfer")))
            for (int32 i = 0; i < matrix->getTransferEvents().count(); ++i)
                if (CmObject* object = (*matrix->getTransferEvents().at(i))->getObject())
                {
                    // This reference keeps the object alive after the command has ended, which is
                    // when the tests look at it.
                    object->retain();
                    objects.append(object);
                }
        // Zeroed first, so that an insertion without "NewTracks" does not show the number of the
        // one before.
        newTracks = 0;
        action->getInt("NewTracks", newTracks);
        return GCommandManager::answer(message, 1);
    }
    int32 inserts = 0;
    CmLinkedList objects;
    int64 newTracks = 0;
};

// The open project for one test: the project list's active root, as the
// program has it, with its window, which the insertion reaches.
class MediaFactoryTest : public AudioTesting::AudioFileTest
{
protected:
    void TearDown() override
    {
        if (root)
        {
            // Only a test that called openProject has something to undo. The previous root becomes
            // active again before the test's root is released, so the project list is not left
            // pointing at a root that has been given up.
            UDesktop::removeWindow(window);
            MProject::instance()->setActiveRoot(before);
            root->releaseRef();
        }
        AudioFileTest::TearDown();
    }

    void openProject()
    {
        root = new MRoot(&document);
        // Read before the new root is set, since TearDown needs the old one to put back.
        before = MProject::instance()->getActiveRoot();
        MProject::instance()->setActiveRoot(root);
        window = new FactoryInsertWindow;
        window->setModel(&document);
        UDesktop::addWindow(window);
    }

    // A selection of audio files (and a plain object when asked), the first
    // item carrying "TempPlayInContext".
    WzMedia::PMediaSelection* selectionOf(int64 playInContext, bool withOther)
    {
        auto* selection = new WzMedia::PMediaSelection;
        for (int32 i = 0; i < 2; ++i)
        {
            // The sound data fits the header: 4 frames of one 16-bit channel take 8 bytes.
            writeFile("sel" + std::to_string(i) + ".qraw",
                      AudioTesting::rawFile(1, 16, 1, 44100.0f, 4, std::string(8, '\1')));
            auto* attributes = new WzMedia::PAttributes;
            // The second item goes without the attribute, which lets a test see whether the first
            // item's value decides for the whole selection.
            if (i == 0) attributes->setAttribute("TempPlayInContext", Variant(playInContext), 0);
            selection->addItem(open("sel" + std::to_string(i) + ".qraw"), attributes);
            attributes->release();
        }
        selection->addItem(nullptr, nullptr); // no object: skipped
        if (withOther) selection->addItem(&other, nullptr);
        return selection;
    }

    CmObject other;
    WzMedia::AudioFileUIHandler handler;
    GDocument document;
    MRoot* root = nullptr;
    MRoot* before = nullptr;
    FactoryInsertWindow* window = nullptr;
};

} // namespace

TEST_F(MediaFactoryTest, MakesMediaOfReadableFilesWithFrames)
{
    writeFile("empty.wav", waveOf(0));
    writeFile("tone.wav", waveOf(10));
    writeFile("tone.qraw", AudioTesting::rawFile(1, 16, 1, 44100.0f, 3, std::string(6, '\1')));
    writeFile("zero.qraw", AudioTesting::rawFile(1, 16, 1, 44100.0f, 0, ""));
    writeFile("content.xyz", AudioTesting::rawFile(1, 16, 1, 44100.0f, 3, std::string(6, '\1')));
    writeFile("notes.txt", "no audio here");
    // The cases set name against content. empty.wav and zero.qraw are well formed but hold no
    // frames, so they give no medium. content.xyz holds the same bytes as tone.qraw under an
    // unknown ending and is still accepted, so the content decides there. missing.wav is never
    // written.
    struct Case
    {
        const char* name;
        bool medium;
    };
    WzMedia::AudioFileFactory factory;
    for (const Case& test :
         {Case{"empty.wav", false}, Case{"tone.wav", true}, Case{"tone.qraw", true}, Case{"zero.qraw", false},
          Case{"content.xyz", true}, Case{"notes.txt", false}, Case{"missing.wav", false}})
    {
        FNPath* where = path(test.name);
        WzMedia::IMedium* medium = factory.createMedium(where);
        EXPECT_EQ(medium != nullptr, test.medium) << test.name;
        if (!medium) continue;
        // The medium is known only by its interface, so the object behind it is found by class
        // name. The result is checked for null before it is used.
        auto* file = static_cast<AudioFile*>(CmObject::castFromUnknown(medium, "AudioFile"));
        ASSERT_NE(file, nullptr);
        EXPECT_NE(file->getPath(), where); // a copy of the path
        EXPECT_TRUE(file->getPath()->isEqual(where));
        EXPECT_TRUE(handler.canHandle(medium));
        // createMedium hands its caller a reference, which is given back here.
        medium->release();
    }
    EXPECT_EQ(factory.createMedium(&other), nullptr);
    EXPECT_FALSE(handler.canHandle(&other));
}

TEST_F(MediaFactoryTest, RegistersAtStartUpAndConvertsDraggedFilesToPaths)
{
    WzMedia::PMediaRegistry& registry = WzMedia::PMediaRegistry::instance();
    // Lower bounds, because other code in the program may register factories and handlers of its
    // own.
    ASSERT_GE(registry.countFactories(), 1);
    ASSERT_GE(registry.countHandlers(), 1);
    void* answer = nullptr;
    ASSERT_EQ(registry.getFactory(0)->queryInterface(WzMedia::IMediumFactory::iid, &answer),
              Veltraxon::kResultOk);
    // A successful query hands out a reference of its own. Only the result code matters here, so
    // it is given back at once.
    static_cast<Veltraxon::FUnknown*>(answer)->release();

    writeFile("drag.qraw", AudioTesting::rawFile(1, 16, 1, 44100.0f, 3, std::string(6, '\1')));
    AudioFile* file = open("drag.qraw");
    CmObject* converted = UConverter::instance()->convert(file, "FNPath");
    ASSERT_NE(converted, nullptr);
    EXPECT_TRUE(converted->isEqual(file->getPath()));
    converted->release();
}

TEST_F(MediaFactoryTest, PathsOfReadableAudioFilesConvertToNewClips)
{
    writeFile("tone.wav", waveOf(10));
    writeFile("tone.qraw", AudioTesting::rawFile(2, 16, 1, 48000.0f, 3, std::string(12, '\1')));
    writeFile("notes.txt", "no audio here");
    writeFile("fake.wav", "RIFF but nothing else");
    struct Case
    {
        const char* name;
        bool converts;
        double rate;
    };
    UConverter* converter = UConverter::instance();
    for (const Case& test :
         {Case{"tone.wav", true, 44100.0}, Case{"tone.qraw", true, 48000.0}, Case{"notes.txt", false, 0.0},
          Case{"fake.wav", false, 0.0}, Case{"missing.txt", false, 0.0}})
    {
        SCOPED_TRACE(test.name);
        FNPath* where = path(test.name);
        // A type that is not audio is refused before anything is opened.
        if (std::string(test.name).ends_with(".txt"))
        {
            // fake.wav is not asked about here: its ending is that of an audio file, and it is the
            // conversion below that has to fail on its content.
            EXPECT_FALSE(converter->canConvert(where, "PAudioClip"));
        }
        CmObject* converted = converter->convert(where, "PAudioClip");
        ASSERT_EQ(converted != nullptr, test.converts);
        if (!converted) continue;
        ASSERT_TRUE(converted->isA("PAudioClip"));
        auto* clip = static_cast<PAudioClip*>(converted);
        EXPECT_TRUE(clip->getPath()->isEqual(where));
        EXPECT_EQ(clip->getDomain().getType(), TTimeDomain::kSamples);
        // The period is the length of one sample in seconds, so it follows the file's own rate:
        // 1/44100 for tone.wav and 1/48000 for tone.qraw.
        EXPECT_DOUBLE_EQ(clip->getDomain().getPeriod(), 1.0 / test.rate);
        EXPECT_EQ(clip->getImage(), nullptr); // made when the clip joins a pool
        // Each conversion is a clip of its own.
        CmObject* again = converter->convert(where, "PAudioClip");
        // Both clips are held while they are compared. Were the first released earlier, the second
        // could be given the same address.
        EXPECT_NE(again, converted);
        again->release();
        converted->release();
    }

    // The types offered for choosing audio files: every registered one, the
    // read-only ones too, in registration order.
    CmLinkedList types;
    PAudioClip::addAudioFileTypes(types);
    // Where the test types stand depends on what was registered before them, so the raw type's
    // index is the base and the other two are checked relative to it.
    const int32 raw = types.indexOf(&AudioTesting::gRawType);
    const int32 readOnly = types.indexOf(&AudioTesting::gReadOnlyType);
    ASSERT_GE(raw, 0);
    EXPECT_EQ(readOnly, raw + 1);
    EXPECT_EQ(types.indexOf(&AudioTesting::gSequentialType), raw + 2);
}

TEST_F(MediaFactoryTest, OffersInsertEntriesEnabledOnlyWithAProject)
{
    // The round without a project has to come first, because an opened project stays until
    // TearDown.
    for (const bool project : {false, true})
    {
        if (project) openProject();
        UMenu menu;
        handler.appendContextMenu(nullptr, &menu);
        ASSERT_EQ(menu.getItemCount(), 2);
        UMenu* insert = menu.getItem(0)->getSubMenu();
        ASSERT_NE(insert, nullptr);
        EXPECT_EQ(utf8Text(insert->getTitle()), "Insert into Project");
        struct Entry
        {
            const char* command;
            const char* title;
        };
        // The first text is the name that handleCommand is given, the second the short title shown
        // inside the submenu, so the two are checked apart.
        const Entry entries[] = {{"Insert into Project at Cursor", "At Cursor"},
                                 {"Insert into Project at Left Locator", "At Left Locator"},
                                 {"Insert into Project at Origin", "At Origin"}};
        ASSERT_EQ(insert->getItemCount(), 3);
        for (int32 i = 0; i < 3; ++i)
        {
            UCommandMenuItem* item = insert->getItem(i);
            EXPECT_EQ(utf8Text(item->getCommandCategory()), "Media");
            EXPECT_EQ(utf8Text(item->getCommandName()), entries[i].command);
            EXPECT_EQ(utf8Text(item->getTitle()), entries[i].title);
            EXPECT_EQ(item->isEnabled(), project) << i;
        }
        EXPECT_EQ(utf8Text(menu.getItem(1)->getCommandName()), "Check Tempo");
        EXPECT_EQ(utf8Text(menu.getItem(1)->getTitle()), "Check Tempo");
    }
}

TEST_F(MediaFactoryTest, AnswersCommandsOnlyWithAProject)
{
    WzMedia::PMediaSelection* selection = selectionOf(0, false);
    // handleCommand answers 0 for a command it carried out and 1 for one it did not. The selection
    // is usable here, so the refusals come from the absent project.
    for (const char* name :
         {"Open", "Insert into Project at Cursor", "Insert into Project at Origin",
          "Insert into Project at Timecode Position", "Insert into Project at Left Locator",
          "Insert on new track into Project at Left Locator"})
        EXPECT_EQ(handler.handleCommand(selection, "Media", name, false), 1) << name;
    openProject();
    // An open project is not enough: "Check Tempo", the category "Edit" and an unknown name are
    // each still answered with 1.
    EXPECT_EQ(handler.handleCommand(selection, "Media", "Check Tempo", false), 1);
    EXPECT_EQ(handler.handleCommand(selection, "Edit", "Open", false), 1);
    EXPECT_EQ(handler.handleCommand(selection, "Media", "Insert somewhere else", false), 1);

    // "Open": on new tracks at the left locator, each file as a clip.
    EXPECT_EQ(handler.handleCommand(selection, "Media", "Open", false), 0);
    // One insertion carries the whole selection, so two files give one call with two objects. The
    // item without an object adds nothing.
    ASSERT_EQ(window->inserts, 1);
    EXPECT_EQ(window->newTracks, 1) << "on new tracks";
    ASSERT_EQ(window->objects.count(), 2);
    for (int32 i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(window->objects.at(i)->isA("PAudioClip"));
        EXPECT_FALSE(static_cast<PAudioClip*>(window->objects.at(i))->hasCheckMusicalMode());
    }
    // The clip refers to the very file object in the selection, not to a second one opened from
    // the same path.
    EXPECT_EQ(static_cast<PAudioClip*>(window->objects.at(1))->getAudioFile(), selection->getItemObject(1));

    // Only asked: the first usable item answers, nothing is inserted.
    EXPECT_EQ(handler.handleCommand(selection, "Media", "Insert into Project at Cursor", true), 0);
    EXPECT_EQ(window->inserts, 1);

    // Without the project's window nothing can be inserted.
    UDesktop::removeWindow(window);
    // The new window is put on the desktop only after the refused command, and window then names
    // it, so TearDown has a window to remove.
    window = new FactoryInsertWindow;
    EXPECT_EQ(handler.handleCommand(selection, "Media", "Insert into Project at Cursor", false), 1);
    UDesktop::addWindow(window);
    selection->release();
}

TEST_F(MediaFactoryTest, PlayInContextMarksEveryInsertedClip)
{
    openProject();
    WzMedia::PMediaSelection* selection = selectionOf(1, true);
    EXPECT_EQ(handler.handleCommand(selection, "Media", "Insert into Project at Cursor", false), 0);
    // Two files and the plain object make three; the item without an object was skipped.
    ASSERT_EQ(window->objects.count(), 3);
    EXPECT_EQ(window->newTracks, 0) << "on the selected track";
    EXPECT_TRUE(static_cast<PAudioClip*>(window->objects.at(0))->hasCheckMusicalMode());
    // The second file's item has no "TempPlayInContext" of its own; the 1 on the first item marks
    // this clip too.
    EXPECT_TRUE(static_cast<PAudioClip*>(window->objects.at(1))->hasCheckMusicalMode());
    EXPECT_EQ(window->objects.at(2), &other); // other objects as they are
    selection->release();
}
