// UDIBitmap's pictures on disk and in streams: reading and writing through the
// graphic file handlers, the file dialogs with the handlers' types, and the
// filter that turns a dropped or chosen path into a picture.

#include "base/containers/cmarray.h"
#include "base/convert/uconverter.h"
#include "base/convert/uobjectfilter.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/files/ffileselectorhost.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/streams/fstream.h"
#include "gui/graphics/ubitmapfilehandler.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/ugraphicfilehandler.h"
#include "platform/files/fileops.h"
#include "storage/resources/uresource.h"

#include <atomic>
#include <string>
#include <utility>

namespace
{

// The native file system, or one made for this call when the program has
// none yet (tools and tests).
class FileSystemScope
{
public:
    FileSystemScope() : files(FNFileSystem::instance())
    {
        if (!files) files = own = new FNFileSystem;
    }
    ~FileSystemScope()
    {
        if (own) own->release();
    }
    FileSystemScope(const FileSystemScope&) = delete;
    FileSystemScope& operator=(const FileSystemScope&) = delete;
    FNFileSystem* operator->() const { return files; }

private:
    FNFileSystem* files;
    FNFileSystem* own = nullptr;
};

UGraphicFileHandler* handlerFor(const FFileType& type)
{
    UGraphicFileHandler* handler = UGraphicFileHandler::findHandler(type);
    return handler ? handler : UGraphicFileHandler::findHandler(UGraphicFileHandler::getDefaultFileType());
}

// Reads the picture at the stream's position with the handler of the type
// its first bytes show (the catch-all type when none), leaving the stream
// marked with that type.
void loadByContent(UBitmap* bitmap, FStream* stream)
{
    UBitmapFileHandler::registerBitmapHandler();
    const int64 position = stream->tell();
    FFileType* detected = FFileType::detect(stream);
    stream->seek(position, 0);
    const FFileType& type = detected ? *detected : UGraphicFileHandler::getDefaultFileType();
    stream->setFileType(type);
    if (UGraphicFileHandler* handler = handlerFor(type)) handler->load(bitmap, stream);
}

std::atomic<int32> saveTypeIndex{0};

constinit UDIBitmap::UserQuestions bitmapUserQuestions;
constinit std::atomic<UDIBitmap::PreviewMaker> bitmapPreviewMaker{nullptr};

// The types of the dialog as a container of copies the selector can hold.
CmArray* typeList(bool writableOnly)
{
    std::vector<const FFileType*> types;
    UGraphicFileHandler::collectFileTypes(types, writableOnly);
    auto* list = new CmArray;
    list->ownership = 1;
    for (const FFileType* type : types)
        list->add(new FFileType(*type));
    return list;
}

} // namespace

QUIVRA_SEAM(bitmapUserQuestionsSeam, "UDIBitmap::setUserQuestions", "frame_gui");
QUIVRA_SEAM(bitmapPreviewMakerSeam, "UDIBitmap::setPreviewMaker", "frame_gui");

UDIBitmap::UDIBitmap(FPath* path, int) : UBitmap(UPoint(1, 1))
{
    if (!path) return;
    setSource(path);
    UBitmapFileHandler::registerBitmapHandler();
    UGraphicFileHandler* handler = handlerFor(path->getFileType());
    if (!handler) return;
    FileSystemScope files;
    int error = 0;
    FStream* stream = files->openFile(path, FNFileSystem::kModeRead | FNFileSystem::kModeReader, &error);
    if (!stream) return;
    handler->load(this, stream);
    files->closeFile(stream);
}

UDIBitmap::UDIBitmap(FStream* stream, int) : UBitmap(UPoint(1, 1))
{
    if (!stream) return;
    loadByContent(this, stream);
}

UDIBitmap::UDIBitmap(int32 resourceId, int32 resourceFile, int) : UBitmap(UPoint(1, 1))
{
    UResource resource(UResource::kData, resourceId, uint32(resourceFile));
    FStream* stream = resource.openStream();
    if (!stream) return;
    loadByContent(this, stream);
    stream->release();
}

bool UDIBitmap::save(UBitmap* bitmap, FStream* stream, bool showOptions, int32)
{
    if (!bitmap || !stream) return false;
    UBitmapFileHandler::registerBitmapHandler();
    UGraphicFileHandler* handler = UGraphicFileHandler::findHandler(stream->getFileType());
    if (!handler || !handler->canSave())
        handler = UGraphicFileHandler::findHandler(UBitmapFileHandler::getBitmapFileType());
    if (!handler) return false;

    // Without the options dialog the handler's settings are taken as they are,
    // so its settings view is not made at all.
    if (showOptions && bitmapUserQuestions.askOptions)
        if (UView* options = handler->createSettingsView())
            if (!bitmapUserQuestions.askOptions(options)) return false;

    const bool ok = handler->save(bitmap, stream);
    if (!ok && showOptions && bitmapUserQuestions.showError)
        if (const char16* text = handler->getErrorText(); text && *text) bitmapUserQuestions.showError(text);
    return ok;
}

bool UDIBitmap::saveToFile(UBitmap* bitmap, FPath* path, bool showOptions, int32 userArg)
{
    if (!bitmap || !path || !path->isA("FNPath")) return false;
    std::string target;
    if (!static_cast<FNPath*>(path)->toNative(target) || target.empty()) return false;

    // Written beside the target under a temporary name, then renamed over it.
    const std::string temporary = target + ".saving";
    Veltraxon::String temporaryText(temporary.c_str());
    FNPath temporaryPath(temporaryText.text16(), FPath::kFile);
    temporaryPath.setFileType(path->getFileType());
    FileSystemScope files;
    int error = 0;
    FStream* stream = files->createFile(&temporaryPath, 0, &error);
    if (!stream) return false;
    stream->setFileType(path->getFileType());
    bool ok = save(bitmap, stream, showOptions, userArg);
    ok = files->closeFile(stream) && ok;
    if (ok) ok = Platform::renameEntry(temporary.c_str(), target.c_str(), true, &error);
    if (!ok) Platform::removeFile(temporary.c_str(), &error);
    return ok;
}

FNPath* UDIBitmap::chooseOpenFile(const char16* title, bool withPreview)
{
    CmArray* types = typeList(false);
    // The index one past the last type preselects all of them.
    // Through the file selector's seam: the selector sits on a higher floor.
    FFileSelectorHost::Request request;
    request.kind = FFileSelectorHost::kOpenFile;
    request.prompt = title;
    request.types = types;
    request.typeIndex = types->count();
    const PreviewMaker maker = bitmapPreviewMaker.load();
    CmObject* preview = withPreview && maker ? maker(URect(0, 0, 200, 150)) : nullptr;
    request.accessory = preview;
    FFileSelectorHost::Answer answer;
    FNPath* result = nullptr;
    if (FFileSelectorHost::run(request, answer) > 0)
        if (CmObject* chosen = answer.paths.at(0); chosen && chosen->isA("FNPath"))
            result = static_cast<FNPath*>(static_cast<FNPath*>(chosen)->clone());
    types->release();
    if (preview) preview->release();
    return result;
}

FNPath* UDIBitmap::chooseSaveFile(const char16* title, CmObject* initial, CmObject* accessory)
{
    CmArray* types = typeList(true);
    FPath* start = initial && initial->isA("FNPath") ? static_cast<FPath*>(initial) : nullptr;
    FFileSelectorHost::Request request;
    request.kind = FFileSelectorHost::kSaveFile;
    request.prompt = title;
    request.types = types;
    request.typeIndex = saveTypeIndex.load();
    request.start = start;
    request.accessory = accessory;
    FFileSelectorHost::Answer answer;
    FNPath* result = nullptr;
    if (FFileSelectorHost::run(request, answer) > 0)
        if (CmObject* chosen = answer.paths.at(0); chosen && chosen->isA("FNPath"))
        {
            result = static_cast<FNPath*>(chosen->clone());
            int32 index = -1;
            for (int32 i = 0; i < types->count(); ++i)
                if (static_cast<FFileType*>(types->at(i))->matches(result->getFileType()))
                {
                    index = i;
                    break;
                }
            saveTypeIndex = index;
        }
    types->release();
    return result;
}

UDIBitmap::UserQuestions UDIBitmap::setUserQuestions(const UserQuestions& questions)
{
    bitmapUserQuestionsSeam.setInstalled(questions.askOptions != nullptr);
    return std::exchange(bitmapUserQuestions, questions);
}

UDIBitmap::PreviewMaker UDIBitmap::setPreviewMaker(PreviewMaker maker)
{
    bitmapPreviewMakerSeam.setInstalled(maker != nullptr);
    return bitmapPreviewMaker.exchange(maker);
}

int32 UDIBitmap::getSaveTypeIndex()
{
    return saveTypeIndex.load();
}

void UDIBitmap::setSaveTypeIndex(int32 index)
{
    saveTypeIndex = index;
}

// ---------------------------------------------------------------------------
// PPathToUDIBitmapFilter

PPathToUDIBitmapFilter::PPathToUDIBitmapFilter() : UObjectFilter("FNPath", "UDIBitmap") {}

bool PPathToUDIBitmapFilter::canConvert(CmObject* object)
{
    if (!object || !object->isA("FNPath")) return false;
    auto* path = static_cast<FNPath*>(object);
    Veltraxon::String extension;
    path->getExtension(extension);
    const std::u16string text(extension.text16());
    std::u16string lower;
    for (char16_t c : text)
        lower.push_back(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    if (lower == u"jpg")
        if (FFileType* jpeg = FFileType::findRegistered(u"jpeg")) path->setFileType(*jpeg);
    // Photoshop files carry no picture the readers take, only the lower-case
    // extension is caught as written.
    if (text == u"psd") return false;
    // The BMP handler must be there whatever was read before.
    UBitmapFileHandler::registerBitmapHandler();
    return UGraphicFileHandler::findHandler(path->getFileType()) != nullptr;
}

CmObject* PPathToUDIBitmapFilter::convert(CmObject* object)
{
    if (!object || !object->isA("FNPath")) return nullptr;
    return new UDIBitmap(static_cast<FNPath*>(object), 32);
}

namespace
{
FInitializer filterStartup([]() { UConverter::instance()->addObjectFilter(new PPathToUDIBitmapFilter); },
                           "PPathToUDIBitmapFilter");
} // namespace
