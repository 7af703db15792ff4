/*
 * Brings audio files into the media library and the project. Start-up code registers a factory
 * that turns a path into a medium, a handler for menus and commands, and two drag filters, from
 * file to path and from path to clip. The menu carries plain command names; when one reaches
 * handleCommand, the selected files are wrapped in clips and the list goes to
 * PPool::insertIntoProject. Objects are counted by reference, so it matters throughout who drops
 * the creating reference.
 */
#include "audio/media/audiofilefactory.h"

#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "audio/media/pattributes.h"
#include "base/convert/uconverter.h"
#include "base/convert/uobjectfilter.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "gui/menus/umenu.h"
#include "model/root/mproject.h"
#include "audio/pool/ppool.h"

#include <cstring>

using namespace Veltraxon;

namespace
{

const UTranslatedString gInsertIntoProject(u"Insert into Project");
const UTranslatedString gAtTimecodePosition(u"At Timecode Position");
const UTranslatedString gAtCursor(u"At Cursor");
const UTranslatedString gAtLeftLocator(u"At Left Locator");
const UTranslatedString gAtOrigin(u"At Origin");
const UTranslatedString gCheckTempo(u"Check Tempo");

// Matched whole and with case. The context menu offers the first, second and fourth; "Open" is
// carried out as the last.
const char* const kCommands[] = {
    "Insert into Project at Cursor",
    "Insert into Project at Origin",
    "Insert into Project at Timecode Position",
    "Insert into Project at Left Locator",
    "Insert on new track into Project at Left Locator",
};

bool isInsertCommand(const char* name)
{
    for (const char* command : kCommands)
        if (std::strcmp(command, name) == 0) return true;
    return false;
}

// Dragging an audio file hands over its path.
class AudioFileDragFilter : public UObjectFilter
{
public:
    AudioFileDragFilter() : UObjectFilter("AudioFile", "FNPath") {}
    bool canConvert(CmObject* object) override
    {
        // The class test guards the cast. A file without a path is refused here, and convert
        // answers null for it.
        return object && object->isA("AudioFile") && static_cast<AudioFile*>(object)->getPath();
    }
    CmObject* convert(CmObject* object) override
    {
        if (!object || !object->isA("AudioFile")) return nullptr;
        FPath* path = static_cast<AudioFile*>(object)->getPath();
        // The receiver gets a copy, so the path object the file itself uses is not handed out.
        return path ? path->clone() : nullptr;
    }
};

// A file dropped from outside opens as a clip through the audio file readers;
// a file none of them can read gives no clip.
class AudioPathToClipFilter : public UObjectFilter
{
public:
    AudioPathToClipFilter() : UObjectFilter("FNPath", "PAudioClip") {}
    bool canConvert(CmObject* object) override
    {
        return object && object->isA("FPath") && AudioFile::canHandle(static_cast<FPath*>(object), true);
    }
    CmObject* convert(CmObject* object) override
    {
        if (!canConvert(object)) return nullptr;
        auto* file = new AudioFile(static_cast<FPath*>(object));
        // The count is dropped; the call is made for what it does to the file, so keep it ahead of
        // the handler and validity tests.
        file->getFrameCount();
        PAudioClip* clip = file->getHandler() && file->isValid() ? new PAudioClip(file) : nullptr;
        // Drops the creating reference on both ways out: without a clip the file goes away here,
        // with one it lives on through the clip.
        file->releaseRef();
        return clip;
    }
};

void registerAudioFileMedia()
{
    auto* factory = new WzMedia::AudioFileFactory;
    auto* handler = new WzMedia::AudioFileUIHandler;
    WzMedia::PMediaRegistry::instance().addMediumFactory(factory);
    WzMedia::PMediaRegistry::instance().addMediaUIHandler(handler);
    // The registry keeps its own references, so the creating ones are given back. The two filters
    // below are handed over without a release.
    factory->release();
    handler->release();
    WzMedia::addMediumToPathFilter("AudioFile");
    UConverter::instance()->addObjectFilter(new AudioFileDragFilter);
    UConverter::instance()->addObjectFilter(new AudioPathToClipFilter);
}

FInitializer gAudioFileMedia(&registerAudioFileMedia, "AudioFileFactory", "WaveFileHandler");

} // namespace

namespace WzMedia
{

tresult AudioFileFactory::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IMediumFactory::iid))
    {
        // The caller receives a counted reference. The cast matters because the class has two
        // bases and a void pointer would not adjust the address.
        addRef();
        *obj = static_cast<IMediumFactory*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

IMedium* AudioFileFactory::createMedium(FUnknown* object)
{
    auto* path = static_cast<FNPath*>(CmObject::castFromUnknown(object, "FNPath"));
    if (!path || !AudioFile::canHandle(path, true)) return nullptr;
    // The file gets a path of its own, independent of the caller's object; the local reference is
    // dropped once the file has it.
    auto* copy = static_cast<FPath*>(path->clone());
    auto* file = new AudioFile(copy, false);
    copy->release();
    // Only a file whose header was read and whose frames can be read.
    const int32 status = file->getStatus();
    // The status is tested first, so the frame count is not asked of an unreadable file. A medium
    // returned carries the creating reference to the caller.
    const bool readable = status == AudioFile::kStatusOk || status == AudioFile::kStatusSequential;
    if (readable && file->getFrameCount() > 0) return static_cast<IMedium*>(file);
    file->release();
    return nullptr;
}

tresult AudioFileUIHandler::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IMediaUIHandler::iid))
    {
        addRef();
        *obj = static_cast<IMediaUIHandler*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

bool AudioFileUIHandler::canHandle(FUnknown* medium)
{
    return CmObject::castFromUnknown(medium, "AudioFile") != nullptr;
}

void AudioFileUIHandler::appendContextMenu(FUnknown*, UMenu* menu)
{
    if (!menu) return;
    auto* insert = new UMenu(gInsertIntoProject.getText());
    // Without an open project the insert entries still appear, but greyed out; handleCommand
    // refuses them then as well.
    const bool projectOpen = MProject::instance()->getRoot() != nullptr;
    struct Entry
    {
        const char* command;
        const UTranslatedString& title;
    };
    for (const Entry& entry : {Entry{"Insert into Project at Cursor", gAtCursor},
                               Entry{"Insert into Project at Left Locator", gAtLeftLocator},
                               Entry{"Insert into Project at Origin", gAtOrigin}})
        if (UCommandMenuItem* item = insert->addCommand("Media", entry.command, -1))
        {
            item->setTitle(entry.title.getText());
            if (!projectOpen) item->setEnabled(false);
        }
    menu->addItem(insert);
    if (UCommandMenuItem* item = menu->addCommand("Media", "Check Tempo", -1))
        item->setTitle(gCheckTempo.getText());
}

// Answers 0 for done (or possible, with checkOnly) and 1 for refused or not ours.
tresult AudioFileUIHandler::handleCommand(PMediaSelection* selection, const char* category, const char* name,
                                          bool checkOnly)
{
    if (!category || !name || std::strcmp(category, "Media") != 0) return 1;
    // Must come before the insert test, since "Open" is not in kCommands. The call repeats once at
    // most, as the name passed on is not "Open".
    if (std::strcmp(name, "Open") == 0)
        return handleCommand(selection, "Media", "Insert on new track into Project at Left Locator",
                             checkOnly);
    if (!isInsertCommand(name) || !MProject::instance()->getRoot()) return 1;

    bool playInContext = false;
    // The first item's flag decides for all clips made below; a missing, non-integer or zero value
    // means off.
    if (selection && selection->countItems() > 0)
        if (PAttributes* first = selection->getItemAttributes(0))
        {
            Variant value;
            playInContext = first->getAttribute("TempPlayInContext", value) == 0 &&
                            value.getKind() == Variant::kInteger && value.intValue > 0;
        }

    CmLinkedList inserted;
    // The list releases its elements when it goes. New clips are therefore appended with their
    // creating reference, while objects of the selection are retained first.
    inserted.ownership = 1;
    for (int32 i = 0; selection && i < selection->countItems(); ++i)
    {
        CmObject* object = selection->getItemObject(i);
        if (!object) continue;
        // One object is enough to say yes, and leaving here means that a check creates no clips.
        if (checkOnly) return 0;
        if (object->isA("AudioFile"))
        {
            auto* clip = new PAudioClip(static_cast<AudioFile*>(object));
            if (playInContext) clip->setCheckMusicalMode(true);
            inserted.append(clip);
        }
        else
        {
            object->retain();
            inserted.append(object);
        }
    }
    // A check gets this far when the selection is null or holds no object; the pool then decides
    // on an empty list.
    return PPool::insertIntoProject(nullptr, category, name, inserted, checkOnly) ? 0 : 1;
}

} // namespace WzMedia
