/*
 * Checks the application's fixed texts, the record sample size rows and the four file types
 * against expected values written out here. Each listed record is paired with its English key; a
 * test translation gives each key a marked text, and a record passes only when it answers with
 * that marked text. That check runs in a child process which reports through its exit code,
 * because the records remember their first translation. The file types are read through their
 * getters and compared field by field, with small helpers that turn strings and four-letter codes
 * into comparable values.
 */
#include "app/texts/appfiletypes.h"
#include "app/texts/apptexts.h"

#include "base/files/ffiletype.h"
#include "testsupport/translationtesting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// Pairs a text record with the key it has to be looked up by. The record is held by address, so
// the check reads the program's own object and not a copy.
struct AppTextRow
{
    const UTranslatedString* record;
    const char16* key;
};

// A key may occur twice: "Save Project" stands here for a record of AppTexts and for one of
// ArrangeTexts. Both rows add the same translation, so it does not matter which is added last.
// Keys have to agree to the last character, with line breaks, dots and format marks such as %s.
const AppTextRow kAppTextRows[] = {
    {&AppTexts::initializing, u"Initializing %s..."},
    {&AppTexts::couldNotLoadGuiResources, u"Could not load GUI Resources!\n"},
    {&AppTexts::loadingGuiResources, u"Loading GUI Resources ..."},
    {&AppTexts::copyingSettings, u"Copying settings from previous program version"},
    {&AppTexts::instrument, u"Instrument"},
    {&AppTexts::contentFolder, u"Quivra Content"},
    {&AppTexts::projectsFolder, u"Quivra Projects"},
    {&AppTexts::projects, u"Projects"},
    {&AppTexts::openProject, u"Open Project"},
    {&AppTexts::saveProject, u"Save Project"},
    {&AppTexts::projectName, u"Project Name"},
    {&AppTexts::projectExists, u"Project exists, new name needed"},
    {&AppTexts::demoCannotBeSaved, u"Demo projects can not be saved."},
    {&AppTexts::untitled, u"Untitled"},
    {&AppTexts::closeProject, u"Close Project"},
    {&AppTexts::manageProjects, u"Manage Projects"},
    {&AppTexts::selectProjectFirst, u"Please select a project first"},
    {&AppTexts::renameProject, u"Rename Project"},
    {&AppTexts::openCannotBeRenamed, u"The Project is open and can not be renamed."},
    {&AppTexts::openCannotBeDeleted, u"The Project is open and can not be deleted."},
    {&AppTexts::moveToTrash, u"Do you want to move this project to Trash?"},
    {&AppTexts::trashFailed,
     u"Error: Project could not be moved to Trash.\nDo you want delete the project permanently?"},
    {&AppTexts::deleteFailed, u"Error: Project could not be deleted."},
    {&AppTexts::deleted, u"Project successully deleted."},
    {&AppTexts::demoProjects, u"Demo Projects"},
    {&AppTexts::packProject, u"Pack Project"},
    {&AppTexts::packFailed, u"Pack Project Failed!"},
    {&AppTexts::packInsideProject, u"The destination folder must not be inside the project folder!"},
    {&AppTexts::unpackProject, u"Unpack Project"},
    {&AppTexts::alreadyUnpacked, u"Project already unpacked"},
    {&AppTexts::unpackFailed, u"Unpack Project Failed!"},
    {&AppTexts::missingAudioFiles,
     u"Some audio files used in this project can not be located.\nPlease check the library paths."},
    {&ArrangeTexts::saveNamedProject, u"Do you want to save the project \"%s\"?"},
    {&ArrangeTexts::saveThisProject, u"Do you want to save this project?"},
    {&ArrangeTexts::createNewProject, u"Do you want to create a new project?"},
    {&ArrangeTexts::create, u"Create"},
    {&ArrangeTexts::importMidi, u"Import MIDI"},
    {&ArrangeTexts::exportMidiFile, u"Export MIDI File"},
    {&ArrangeTexts::noMidiTrack, u"This project contains no MIDI track!"},
    {&ArrangeTexts::noTracksWhileRecording, u"Can not add tracks while recording."},
    {&ArrangeTexts::audioTrackLimit, u"Can not add more tracks. The audio track count is at the limit."},
    {&ArrangeTexts::addTrack, u"Add Track"},
    {&ArrangeTexts::removeSelectedTracks, u"Remove Selected Tracks"},
    {&ArrangeTexts::demoReadOnly,
     u"Demo projects are 'read only'. You can not record audio or save modifications."},
    {&ArrangeTexts::recordFormat, u"Rec: %s"},
    {&ArrangeTexts::recordTimeLeft, u"Max: %dh %02dmin"},
    {&ArrangeTexts::zoomFull, u"Zoom Full"},
    {&ArrangeTexts::zoomPart, u"Zoom Part"},
    {&ArrangeTexts::zoomLast, u"Zoom Last"},
    {&ArrangeTexts::allContent, u"All Content"},
    {&ArrangeTexts::userContent, u"User Content"},
    {&ArrangeTexts::factoryContent, u"Factory Content"},
    {&ArrangeTexts::operationManual, u"Operation_Manual"},
    {&ArrangeTexts::projectMenu, u"Project"},
    {&ArrangeTexts::newProject, u"New Project"},
    {&ArrangeTexts::openProjectEntry, u"Open Project..."},
    {&ArrangeTexts::saveProject, u"Save Project"},
    {&ArrangeTexts::saveAs, u"Save As..."},
    {&ArrangeTexts::manageProjectsEntry, u"Manage Projects..."},
    {&ArrangeTexts::recentProjects, u"Recent Projects"},
    {&ArrangeTexts::exportAudio, u"Export Project as Audio File..."},
    {&ArrangeTexts::exportMusicLibrary, u"Export Project to Music Library"},
    {&ArrangeTexts::addTrackEntry, u"Add Track..."},
    {&ArrangeTexts::resetInstruments, u"Reset Instruments"},
    {&ArrangeTexts::editMenu, u"Edit"},
    {&ArrangeTexts::undo, u"Undo"},
    {&ArrangeTexts::redo, u"Redo"},
    {&ArrangeTexts::cut, u"Cut"},
    {&ArrangeTexts::copy, u"Copy"},
    {&ArrangeTexts::paste, u"Paste"},
    {&ArrangeTexts::deleteEntry, u"Delete"},
    {&ArrangeTexts::selectAll, u"Select All"},
    {&ArrangeTexts::selectNone, u"Select None"},
    {&ArrangeTexts::duplicate, u"Duplicate"},
    {&ArrangeTexts::splitAtCursor, u"Split At Cursor"},
    {&ArrangeTexts::helpMenu, u"Help"},
    {&ArrangeTexts::about, u"About %s"},
    {&ArrangeTexts::credits, u"Credits and Copyrights"},
    {&SetupTexts::setProjectsFolder, u"Set Projects Directory"},
    {&SetupTexts::setContentFolder, u"Set Content Directory"},
    {&SetupTexts::switchDriver, u"Do you want to switch the audio driver to %s?"},
    {&SetupTexts::noDriver, u"No Driver"},
    {&SetupTexts::switchButton, u"Switch"},
    {&SetupTexts::keepButton, u"Keep"},
    {&SetupTexts::loadLastProject, u"Load Last Project"},
    {&SetupTexts::createNewProject, u"Create New Project"},
    {&SetupTexts::noOutput, u"No Output"},
};

// The texts as the records translate them in a fresh translation table that
// holds an entry for every expected key; answers how many found none.
int appTextsWithoutTranslation()
{
    QuivraTesting::ScopedTranslation translation("de");
    // The entries all go in before the first record is read, since a record read too early would
    // keep the answer it got without its entry.
    for (const AppTextRow& row : kAppTextRows)
        translation.add(row.key, (u"de: " + std::u16string(row.key)).c_str());
    int failures = 0;
    for (const AppTextRow& row : kAppTextRows)
    {
        // The prefix tells a translation from the bare key: for "Undo" the record has to answer
        // "de: Undo", while one that falls back to its English text gives "Undo" and is counted.
        if (std::u16string(row.record->getText()) == u"de: " + std::u16string(row.key)) continue;
        ++failures;
        // Narrowed character by character for stderr, which is enough as the keys in the table are
        // plain ASCII. The named copy keeps begin() and end() on one string.
        const std::u16string key(row.key);
        std::fprintf(stderr, "no translation for: %s\n", std::string(key.begin(), key.end()).c_str());
    }
    return failures;
}

// The records' keys are the English texts the translation files hold,
// spelling slips included: a record whose key differs finds no translation.
// Each record caches the first translation it meets, so a fresh process
// shows it.
TEST(AppTexts, EachTextFindsTheTranslationFilesEntryForItsText)
{
    // This style starts the test binary anew for the child instead of only forking, so the child
    // does not inherit translations that earlier tests of this process left in the records.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The count is reduced to 0 or 1 because an exit status may keep only its low 8 bits, where
    // 256 failures would read as success. The empty pattern accepts whatever the child prints, so
    // the exit code alone decides.
    EXPECT_EXIT(std::exit(appTextsWithoutTranslation() == 0 ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(AppTexts, TheRecordSampleSizeRowsArePlainTexts)
{
    // These rows go straight into a string without getText(), so this test sets up neither a
    // translation table nor a child process.
    EXPECT_EQ(std::u16string(SetupTexts::kRecordSampleSizeRows[0]), u"16 Bit");
    EXPECT_EQ(std::u16string(SetupTexts::kRecordSampleSizeRows[1]), u"24 Bit");
}

// A null text16() becomes the empty string, as building a std::u16string from null is undefined. A
// text that is null and one that is empty therefore compare equal here.
std::u16string appFileTypeText(const Veltraxon::String& text)
{
    return std::u16string(text.text16() ? text.text16() : u"");
}

// The parameter type takes exactly four characters and the terminating zero, so a code of another
// length does not compile.
constexpr uint32 appFileTypeCode(const char (&text)[5])
{
    // The first character lands in the highest byte: "QVPR" is 0x51, 0x56, 0x50, 0x52 and gives
    // 0x51565052. Each character passes through uint8 first, since a negative char widened
    // directly would set the bits above its own byte.
    return (uint32(uint8(text[0])) << 24) | (uint32(uint8(text[1])) << 16) | (uint32(uint8(text[2])) << 8) |
           uint32(uint8(text[3]));
}

TEST(AppFileTypes, TheFourFileTypesOfTheApplication)
{
    const struct
    {
        const char* what;
        const FFileType& type;
        const char16* name;
        uint32 code;
        // One value serves for two getters: the DOS type and the Unix type are both expected to be
        // this extension.
        const char16* extension;
        const char16* mime;
    } cases[] = {
        {"project", AppFileTypes::getProjectFileType(), u"Veltraxon Project Pack", appFileTypeCode("QVPR"),
         u"veltraxon-project", u"audio/x-vnd.veltraxon-project"},
        {"packed project", AppFileTypes::getPackedProjectFileType(), u"Veltraxon Project Pack",
         appFileTypeCode("QNPR"), u"veltraxon-project-pack", u"audio/x-vnd.veltraxon-packed-project"},
        {"spr", AppFileTypes::getSprFileType(), u"", 0, u"spr", u""},
        {"cache", AppFileTypes::getCacheFileType(), u"Cache File", appFileTypeCode("KCSH"), u"csh",
         u"application/x-vnd.veltraxon-brixol-cachefile"},
    };
    for (const auto& c : cases)
    {
        // Names the row in a failure message. The expectations do not end the loop, so one run
        // shows the mismatches of all four types.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(appFileTypeText(c.type.getName()), c.name);
        EXPECT_EQ(c.type.getMacType(), c.code);
        EXPECT_EQ(appFileTypeText(c.type.getDosType()), c.extension);
        EXPECT_EQ(appFileTypeText(c.type.getUnixType()), c.extension);
        EXPECT_EQ(appFileTypeText(c.type.getMimeType()), c.mime);
    }
    // The same objects for the program's life.
    EXPECT_EQ(&AppFileTypes::getProjectFileType(), &AppFileTypes::getProjectFileType());
    // A project file is told from a packed one by its extension.
    FFileType probe(nullptr, nullptr, u"veltraxon-project-pack", u"veltraxon-project-pack");
    // Both project types carry the same name, and the plain project's extension is the beginning
    // of the packed one. The probe therefore has to be told apart by the whole extension: a
    // comparison of beginnings would let the next check fail.
    EXPECT_TRUE(AppFileTypes::getPackedProjectFileType().matches(probe));
    EXPECT_FALSE(AppFileTypes::getProjectFileType().matches(probe));
}

} // namespace
