/*
 * Connects a text viewer to the stream it shows and to the user's open and save commands. The
 * controller keeps a counted reference to the stream; opening a file goes through setStream, which
 * passes the new stream to the viewer and renames the window. Saving copies the stream into a
 * temporary file and renames that over the target. The commands arrive in update as value changes,
 * told apart by tag.
 */
#include "gui/dialogs/utexteditcontroller.h"

#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/falerthost.h"
#include "base/object/finitializer.h"
#include "base/streams/ffilestream.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/description/fviewnode.h"
#include "gui/text/utextstreamviewer.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/files/fileops.h"

#include <string>

namespace
{

// The file type is made once and registered by a start-up record, so that
// the open and save dialogs and the type detection know it.
const FInitializer
    textFileTypeRecord([] { FFileType::registerFileType(&UTextEditController::getTextFileType()); },
                       "UTextEditController");

FNFileSystem* textEditFiles()
{
    return FNFileSystem::instance();
}

} // namespace

FFileType& UTextEditController::getTextFileType()
{
    // Made on the first call, so the start-up record above can use it whatever the order in which
    // statics are initialized.
    static FFileType type(u"Text File", u"TXT ", u"txt", u"txt");
    return type;
}

UTextEditController::UTextEditController(FStream* given) : stream(given)
{
    if (stream) stream->retain();
    // The list does not own its entries: the shared type is a static object and has to outlive
    // each controller that lists it.
    fileTypes.ownership = 0;
    fileTypes.add(&getTextFileType());
    addBoolValue(this, kOpenFileTag, "openFile");
    addBoolValue(this, kSaveFileTag, "saveFile");
}

UTextEditController::UTextEditController(const UTextEditController& other)
    : UValueContainer(other), stream(other.stream), viewer(other.viewer)
{
    // The copy shares the stream and takes its own reference, which its destructor gives back. The
    // viewer pointer and the file types are shared as well.
    if (stream) stream->retain();
    fileTypes.ownership = 0;
    CmIterator* walk = other.fileTypes.newIterator();
    while (CmObject* type = walk->next())
        fileTypes.add(type);
    delete walk;
}

UTextEditController::~UTextEditController()
{
    if (stream) stream->releaseRef();
}

void UTextEditController::addFileType(FFileType* type)
{
    if (type) fileTypes.add(type);
}

void UTextEditController::setStream(FStream* newStream)
{
    // Retained before the old one is released, so that setting the stream already held does not
    // destroy it: its count goes from 1 to 2 and back to 1.
    if (newStream) newStream->retain();
    if (stream) stream->releaseRef();
    stream = newStream;
    if (viewer) viewer->setStream(stream);
    updateTitle(nullptr);
}

void UTextEditController::updateTitle(const char16* text)
{
    UWindow* window = UDesktop::findWindowForController(this);
    if (!window) return;
    if (text)
    {
        window->setTitle(text);
        return;
    }
    // A stream that is no file, or a file stream without a path, falls through to "Untitled".
    if (stream && stream->isTypeOf("FFileStream"))
        if (FNPath* path = static_cast<FFileStream*>(stream)->getPath())
        {
            window->setTitle(path->getName().text16());
            return;
        }
    static const UTranslatedString untitled(u"Untitled");
    window->setTitle(untitled.getText());
}

UView* UTextEditController::createView(const char8* name, FViewNode* node)
{
    if (!name || std::string(name) != "editView" || !node) return nullptr;
    const URect rect = node->getRect();
    // The viewer's frame is relative to the scroll view: a node at (10, 20, 210, 120) gives an
    // inner rectangle of (0, 0, 200, 100).
    URect inner(rect);
    inner.offset(-rect.left, -rect.top);
    auto* made = new UTextStreamViewer(inner, stream);
    viewer = made;
    // Both bars, a frame and a client that draws its own background.
    return new UScrollView(rect, made, 0x93);
}

bool UTextEditController::notify(FMessage& message)
{
    if (message.isMessage("Before Open"))
    {
        updateTitle(nullptr);
        return true;
    }
    return false;
}

void UTextEditController::update(CmObject* subject, int32 message)
{
    if (subject && subject->isA("UValue"))
    {
        auto* value = static_cast<UValue*>(subject);
        // A value that is on ends here whatever its tag; zero or less goes on to the container.
        if (value->getValue() >= 1)
        {
            if (value->getTag() == kOpenFileTag) openFile();
            if (value->getTag() == kSaveFileTag) saveFile();
            return;
        }
    }
    UValueContainer::update(subject, message);
}

void UTextEditController::openFile()
{
    FNFileSystem* files = textEditFiles();
    if (!files) return;
    static const UTranslatedString prompt(u"Open File");
    FPath* chosen =
        files->askForFileToOpenOfTypes(prompt.getText(), fileTypes.count() ? &fileTypes : nullptr, 0, nullptr,
                                       nullptr, 0, UDesktop::findWindowForController(this));
    // With no file chosen, or one that fails to open, the current stream and title stay as they
    // are.
    if (!chosen) return;
    int error = 0;
    FStream* opened = files->openFile(chosen, 5, &error);
    chosen->releaseRef();
    if (!opened) return;
    setStream(opened);
    // setStream took its own reference, so the one from openFile is given back.
    opened->releaseRef();
}

bool UTextEditController::saveTo(FPath* target)
{
    FNFileSystem* files = textEditFiles();
    // Only an FNPath can be turned into the native name that the rename needs.
    if (!files || !stream || !target || !target->isA("FNPath")) return false;
    auto* path = static_cast<FNPath*>(target);
    std::string to;
    if (!path->toNative(to)) return false;
    // The copy goes to a file of its own beside the target: the target may
    // be the very file being read.
    // On the heap: the stream made on it keeps a reference.
    auto* pending = new FNPath(FNPath::fromNative(to + ".saving", FNPath::kFile));
    // Clears away what an interrupted save may have left: saving to notes.txt works through
    // notes.txt.saving.
    files->removeFile(pending);
    int error = 0;
    FStream* written = files->createFile(pending, 7, &error);
    if (!written)
    {
        pending->releaseRef();
        return false;
    }
    // The viewer reads this same stream, so the position is put back after copying from the start.
    const int64 position = stream->tell();
    stream->seek(0, 0);
    bool result = written->copyFrom(*stream);
    stream->seek(position, 0);
    if (written->isTypeOf("FFileStream"))
    {
        auto* file = static_cast<FFileStream*>(written);
        // The call stands before "&& result" so that it runs even after a failed copy; one failure
        // still keeps the result false.
        result = file->sync() && result;
        result = file->close() && result;
    }
    result = files->closeFile(written) && result;
    std::string from;
    // The rename comes only after the copy is written, synced and closed, so an incomplete file
    // never takes the target's name.
    if (result)
        result = pending->toNative(from) && Platform::renameEntry(from.c_str(), to.c_str(), true, nullptr);
    // The folder is synced as well, since the new name is recorded there and not in the file.
    if (result) result = Platform::syncParentFolder(to.c_str(), nullptr);
    if (!result) files->removeFile(pending);
    pending->releaseRef();
    return result;
}

void UTextEditController::saveFile()
{
    if (!stream) return;
    FNFileSystem* files = textEditFiles();
    if (!files) return;
    static const UTranslatedString prompt(u"Save File");
    FPath* chosen =
        files->askForFileToSaveOfTypes(prompt.getText(), fileTypes.count() ? &fileTypes : nullptr, 0, nullptr,
                                       nullptr, 0, UDesktop::findWindowForController(this));
    if (!chosen) return;
    if (saveTo(chosen))
        updateTitle(chosen->getName().text16());
    else
    {
        static const UTranslatedString failed(u"The file could not be saved: ");
        Veltraxon::String text(failed.getText());
        text.append(chosen->getName());
        FAlertHost::showMessage(text.text16(), nullptr, nullptr);
    }
    chosen->releaseRef();
}
