/*
 * Connects MIDI loop files to the media browser, the path converter and the track list. Start-up
 * records install a factory, a path filter, a UI handler and a track constructor, each of which
 * recognises a loop file in its own way and hands on a PMidiLoopFile or acts on one. Saving runs
 * the other way: a dialog picks a path and the loop file writes the part there. The manager object
 * itself holds no data; the folder functions are static and work from the user's content folder or
 * a default set from outside.
 */
#include "media/loops/pmidiloopmanager.h"

#include "audio/media/mediafilter.h"
#include "audio/media/pattributes.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "media/content/contentmanager.h"
#include "audio/pool/ppool.h"
#include "base/containers/cmlinkedlist.h"
#include "base/convert/uconverter.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/strings/variant.h"
#include "gui/menus/umenu.h"
#include "midi/loops/pmidiloopfile.h"
#include "model/root/mproject.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

using Veltraxon::kResultOk;

namespace
{

const UTranslatedString gMidiLoopInsertIntoProject(u"Insert into Project");
const UTranslatedString gMidiLoopAtCursor(u"At Cursor");
const UTranslatedString gMidiLoopAtLeftLocator(u"At Left Locator");
const UTranslatedString gMidiLoopSaveTitle(u"Save Midi Loop");

// These are the command names handleCommand compares as text, so they stay untranslated; the
// translated titles above are for display only.
constexpr const char8* kMidiLoopInsertAtCursor = "Insert into Project at Cursor";
constexpr const char8* kMidiLoopInsertAtLeftLocator = "Insert into Project at Left Locator";
constexpr const char8* kMidiLoopInsertOnNewTrack = "Insert on new track into Project at Left Locator";
constexpr const char8* kMidiLoopExtension = ".midiloop";

PMidiLoopManager* gMidiLoopManager = nullptr;

// A function-local static is built on first use, so the folder can be set during start-up whatever
// order the files' globals are initialised in.
std::string& midiLoopDefaultContentFolder()
{
    static std::string folder;
    return folder;
}

bool midiLoopProjectOpen()
{
    MProject* project = MProject::instance();
    return project && project->getRoot() != nullptr;
}

// Compares the text, not the pointers, as the name may come from any caller. It must not be null;
// handleCommand checks that first.
bool midiLoopIsInsertCommand(const char* name)
{
    for (const char* command : {kMidiLoopInsertAtCursor, kMidiLoopInsertAtLeftLocator, kMidiLoopInsertOnNewTrack})
        if (std::strcmp(name, command) == 0) return true;
    return false;
}

std::string midiLoopNative(const FNPath& path)
{
    std::string native;
    path.toNative(native);
    return native;
}

} // namespace

// ---------------------------------------------------------------------------
// The manager

PMidiLoopManager::PMidiLoopManager()
{
    // Called only for its effect of making the folder, so the returned reference is dropped at
    // once. Passing false keeps start-up from creating anything under the default content folder.
    if (FNPath* folder = getLoopFolder(false)) folder->releaseRef();
}

PMidiLoopManager& PMidiLoopManager::instance()
{
    if (!gMidiLoopManager) gMidiLoopManager = new PMidiLoopManager;
    return *gMidiLoopManager;
}

void PMidiLoopManager::destroy()
{
    if (gMidiLoopManager) gMidiLoopManager->releaseRef();
    // Cleared so that a second destroy does nothing and a later instance() makes a new manager
    // instead of returning the old pointer.
    gMidiLoopManager = nullptr;
}

void PMidiLoopManager::setDefaultContentFolder(const std::string& folder)
{
    midiLoopDefaultContentFolder() = folder;
}

FNPath* PMidiLoopManager::getLoopFolder(bool orDefault)
{
    const std::string& chosen = WzMedia::ContentManager::instance().getUserContentFolder();
    // The user's choice wins even when its folder turns out unusable; the default steps in only
    // for an empty choice.
    const std::string& content = chosen.empty() && orDefault ? midiLoopDefaultContentFolder() : chosen;
    // Only absolute paths are accepted. A relative one would create the folder wherever the
    // process happens to be running.
    if (content.empty() || content.front() != '/') return nullptr;
    const std::string folder = content + "/" + utf8Of(Veltraxon::String(kLoopFolderName));
    std::error_code error;
    // The return value is ignored because create_directories also reports false when the folder
    // already exists; the is_directory test decides. The error_code overloads report failures
    // without throwing, and a plain file of that name ends in null.
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) return nullptr;
    return new FNPath(FNPath::fromNative(folder, FPath::kFolder));
}

// ---------------------------------------------------------------------------
// Saving

bool saveMidiLoop(MMidiPartEvent* part, MContext* context, CmObject* loopFile)
{
    if (!part || !context) return false;
    // The cast gives null both for no object and for one of another class, and either case leads
    // to a new file.
    PMidiLoopFile* file = dynamic_cast<PMidiLoopFile*>(loopFile);
    // Both branches leave this function with one reference of its own, which the single releaseRef
    // at the end gives back, whether the dialog was cancelled or not.
    if (file)
        file->retain();
    else
        file = new PMidiLoopFile(PMidiLoopFile::kNew, nullptr);

    WzMedia::MediaBrowserConfiguration configuration("CreateMidiLoop");
    configuration.loadFromDefaults();
    {
        using WzMedia::CompoundFilter;
        using WzMedia::Condition;
        // Any of the two conditions is enough: loops are shown, and folders with them so that the
        // user can move about.
        auto* query = new CompoundFilter(CompoundFilter::kAnyOf);
        query->addCondition("MediaType", Variant(PMidiLoopFile::kMediaTypeValue), Condition::kEquals, false);
        query->addCondition("MediaType", Variant("Folder"), Condition::kEquals, false);
        configuration.setQuery(query);
        query->releaseRef();
    }
    // Taken from the very file written below, so an existing loop opens the dialog with its own
    // attributes.
    configuration.editedAttributes = file->getAttributes();
    configuration.columns = {"MusicalCategory",  "MusicalInstrument", "MusicalStyle",
                             "MusicalSubStyle",  "MusicalCharacter",  "FileType"};
    configuration.fixedMediaType = "CreateMidiLoop";
    configuration.windowTitle = gMidiLoopSaveTitle.getText();
    configuration.fileType = &PMidiLoopFile::fileType();
    // Here the default folder is allowed, so this is where it gets created. Without a folder the
    // location stays as loadFromDefaults left it.
    if (FNPath* folder = PMidiLoopManager::getLoopFolder())
    {
        configuration.location = configuration.folder = midiLoopNative(*folder);
        folder->releaseRef();
    }

    std::string chosen;
    bool written = false;
    if (WzMedia::CreateMediaDialog::run(configuration, chosen))
    {
        // A name typed without the extension still makes a loop file: a file
        // of another type is never read as one.
        if (!FNPath::fromNative(chosen, FPath::kFile).getFileType().matches(PMidiLoopFile::fileType()))
            chosen += kMidiLoopExtension;
        // By now the name has the loop extension: "Groove" has become "Groove.midiloop". The path
        // is set before write, which is given only the part and context.
        file->setPath(new FNPath(FNPath::fromNative(chosen, FPath::kFile)));
        written = file->write(part, context);
    }
    file->releaseRef();
    return written;
}

// ---------------------------------------------------------------------------
// The factory and the path filter

tresult PMidiLoopFileFactory::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, WzMedia::IMediumFactory::iid))
    {
        // The caller receives a reference of its own. The cast matters because the class has two
        // bases, and the interface part need not lie at the object's own address.
        addRef();
        *obj = static_cast<WzMedia::IMediumFactory*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

WzMedia::IMedium* PMidiLoopFileFactory::createMedium(Veltraxon::FUnknown* object)
{
    auto* path = dynamic_cast<FNPath*>(CmObject::castFromUnknown(object, "FNPath"));
    if (!path || !path->getFileType().matches(PMidiLoopFile::fileType())) return nullptr;
    // The file gets a copy of the path, leaving the caller's object independent of it.
    auto* file = new PMidiLoopFile(PMidiLoopFile::kExisting, static_cast<FPath*>(path->clone()));
    // A matching extension alone is not enough: a file whose metadata cannot be loaded yields no
    // medium, and the half-made object is released here.
    if (!file->loadMetadata())
    {
        file->releaseRef();
        return nullptr;
    }
    return static_cast<WzMedia::IMedium*>(file);
}

// The isA test must come first, since it is what makes the static_cast to FPath valid.
bool PathToMidiLoopFilter::canConvert(CmObject* object)
{
    return object && object->isA("FPath") && PMidiLoopFile::isMidiLoopFile(static_cast<FPath*>(object));
}

CmObject* PathToMidiLoopFilter::convert(CmObject* object)
{
    // Checked again so that a direct call with an unsuitable object returns null. Unlike
    // createMedium, this does not call loadMetadata itself.
    if (!canConvert(object)) return nullptr;
    return new PMidiLoopFile(PMidiLoopFile::kExisting, static_cast<FPath*>(object->clone()));
}

// ---------------------------------------------------------------------------
// The UI handler

tresult PMidiLoopUIHandler::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, WzMedia::IMediaUIHandler::iid))
    {
        addRef();
        *obj = static_cast<WzMedia::IMediaUIHandler*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

bool PMidiLoopUIHandler::canHandle(Veltraxon::FUnknown* medium)
{
    void* found = nullptr;
    // From here on a successful query has handed over a reference, so the rest of the method runs
    // to one exit where it is released.
    if (!medium || medium->queryInterface(WzMedia::IMedium::iid, &found) != kResultOk || !found) return false;
    auto* asMedium = static_cast<WzMedia::IMedium*>(found);
    bool handles = false;
    if (WzMedia::IAttributes* attributes = asMedium->getInfo())
    {
        Variant type;
        if (attributes->getAttribute("MediaType", type) == kResultOk)
        {
            // The attribute may arrive as an 8-bit or a 16-bit string; the latter is converted to
            // UTF-8 for comparison. Other kinds, and null strings, count as not handled.
            if (type.getKind() == Variant::kString8)
                handles = type.string8 && std::strcmp(type.string8, PMidiLoopFile::kMediaTypeValue) == 0;
            else if (type.getKind() == Variant::kString16)
                handles = type.string16 && utf8Of(Veltraxon::String(type.string16)) == PMidiLoopFile::kMediaTypeValue;
        }
    }
    asMedium->release();
    return handles;
}

void PMidiLoopUIHandler::appendContextMenu(Veltraxon::FUnknown* /*medium*/, UMenu* menu)
{
    if (!menu) return;
    auto* insert = new UMenu(gMidiLoopInsertIntoProject.getText());
    // Asked once for both entries. They are shown disabled without a project rather than left out,
    // and handleCommand refuses the commands again on its own.
    const bool open = midiLoopProjectOpen();
    struct Entry
    {
        const char* command;
        const UTranslatedString& title;
    };
    for (const Entry& entry :
         {Entry{kMidiLoopInsertAtCursor, gMidiLoopAtCursor}, Entry{kMidiLoopInsertAtLeftLocator, gMidiLoopAtLeftLocator}})
        if (UCommandMenuItem* item = insert->addCommand("Media", entry.command, -1))
        {
            item->setTitle(entry.title.getText());
            if (!open) item->setEnabled(false);
        }
    menu->addItem(insert);
}

tresult PMidiLoopUIHandler::handleCommand(WzMedia::PMediaSelection* selection, const char* category,
                                          const char* name, bool checkOnly)
{
    if (!category || !name || std::strcmp(category, "Media") != 0) return 1;
    // "Open" is rewritten before the command test, so it passes as an insert command. The
    // new-track command has no entry in the context menu above.
    if (std::strcmp(name, "Open") == 0) name = kMidiLoopInsertOnNewTrack;
    if (!midiLoopIsInsertCommand(name) || !midiLoopProjectOpen()) return 1;
    CmLinkedList loops;
    // Set before the first append, because the mode governs how the list treats the references it
    // is given.
    loops.ownership = 1;
    for (int32 i = 0; selection && i < selection->countItems(); ++i)
    {
        CmObject* object = selection->getItemObject(i);
        if (!object) continue;
        if (checkOnly) return 0;
        if (object->isA("PMidiLoopFile"))
        {
            // The list gets a reference of its own, separate from the selection's.
            object->retain();
            loops.append(object);
        }
    }
    // The registry reads 0 as handled: so is a loop the project window took.
    return PPool::insertIntoProject(nullptr, category, name, loops, checkOnly) ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Start-up

namespace MidiLoopFiles
{

void installFileType()
{
    // Called for its effect alone; the returned type is not needed here.
    PMidiLoopFile::fileType();
    PMidiLoopFile::setExporter(&saveMidiLoop);
}

void installFactory()
{
    static bool installed = false;
    if (installed) return;
    // Set before the work, so a second call returns early instead of adding the factory and filter
    // again.
    installed = true;
    auto* factory = new PMidiLoopFileFactory;
    WzMedia::PMediaRegistry::instance().addMediumFactory(factory);
    // Drops the reference from new; the factory lives on through the registry.
    factory->release();
    WzMedia::addMediumToPathFilter("PMidiLoopFile");
    if (UConverter* converter = UConverter::instance()) converter->addObjectFilter(new PathToMidiLoopFilter);
}

void installUIHandler()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto* handler = new PMidiLoopUIHandler;
    WzMedia::PMediaRegistry::instance().addMediaUIHandler(handler);
    handler->release();
}

void installTrackConstructor()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    MTrackEventConstructorArray::instance().registerConstructor(new PMidiLoopTrackConstructor);
}

} // namespace MidiLoopFiles

MTrackEvent* PMidiLoopTrackConstructor::create(CmObject* object, MRoot* /*root*/)
{
    // Goes by class name, as accepts does, before the static_cast. The root plays no part in the
    // decision.
    if (!accepts(object, nullptr)) return nullptr;
    CmObject* track = static_cast<PMidiLoopFile*>(object)->readTrackTemplate();
    // The reference from readTrackTemplate passes to the caller on success. A template that is not
    // a track event is released below, and no template gives null.
    if (auto* event = dynamic_cast<MTrackEvent*>(track)) return event;
    if (track) track->releaseRef();
    return nullptr;
}

bool PMidiLoopTrackConstructor::accepts(CmObject* object, MRoot* /*root*/)
{
    return object && object->isA("PMidiLoopFile");
}

namespace
{
FInitializer midiLoopFileRecord(&MidiLoopFiles::installFileType, "PMidiLoopFile");
// The last string names the record this one follows. The strings chain file type, factory, UI
// handler and track constructor, so renaming one means changing its successor too.
FInitializer midiLoopFactoryRecord(&MidiLoopFiles::installFactory, "PMidiLoopFileFactory", "PMidiLoopFile");
FInitializer midiLoopUIHandlerRecord(&MidiLoopFiles::installUIHandler, "PMidiLoopUIHandler", "PMidiLoopFileFactory");
FTerminator midiLoopManagerTerminator(&PMidiLoopManager::destroy, "PMidiLoopManager");
FInitializer midiLoopTrackConstructorRecord(&MidiLoopFiles::installTrackConstructor, "PMidiLoopTrackConstructor",
                                            "PMidiLoopUIHandler");
} // namespace
