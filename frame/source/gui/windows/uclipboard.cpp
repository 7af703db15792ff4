#include "gui/windows/uclipboard.h"

#include "base/convert/uconverter.h"
#include "base/convert/utextfilter.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "base/strings/utf8text.h"
#include "gui/graphics/uplatformdisplay.h"
#include "platform/display/display.h"
#include "platform/display/dropdata.h"

#include <memory>
#include <string>
#include <vector>

namespace
{

struct ClipboardHolder
{
    UClipboard* clipboard = nullptr;
    ~ClipboardHolder()
    {
        // Only the items go at exit: the display may be gone by now.
        if (!clipboard) return;
        clipboard->dropItems();
        clipboard->releaseRef();
    }
};

ClipboardHolder& clipboardHolder()
{
    static ClipboardHolder holder;
    return holder;
}

bool isTextKind(int32 kind)
{
    return kind == UClipboard::kText || kind == UClipboard::kUnicodeText;
}

// The text a converter writes of the object as "Text File": its bytes as
// UTF-8, up to a terminator, invalid sequences replaced.
std::string textFormOf(CmObject* object)
{
    if (object->isA("CmString")) return utf8Of(*static_cast<CmString*>(object));
    UConverter* converter = UConverter::instance();
    const FFileType& textType = UTextFilter::textFileType();
    if (!converter->canExport(object, &textType)) return std::string();
    auto* stream = new FMemoryStream;
    stream->setFileType(textType);
    std::string text;
    if (converter->exportObject(object, stream))
        text = Platform::DropData::readText(static_cast<const uint8_t*>(stream->getData()),
                                            size_t(stream->getSize()));
    stream->releaseRef();
    return text;
}

// A path, or an object the converter turns into one (a medium), but never
// a text: a text that names a file is still a text.
bool isFileItem(CmObject* object)
{
    if (object->isA("CmString")) return false;
    return object->isA("FPath") || UConverter::instance()->canConvert(object, "FPath");
}

// The native paths of the package's file items, in order.
std::vector<std::string> filesOf(const UDataPackage& package)
{
    std::vector<std::string> paths;
    for (int32 i = 0; i < package.count(); ++i)
    {
        CmObject* item = package.at(i);
        if (!item || !isFileItem(item)) continue;
        CmObject* path = package.getAs(i, "FPath");
        std::string native;
        if (path && path->isA("FNPath") && static_cast<FNPath*>(path)->toNative(native) && !native.empty())
            paths.push_back(native);
        if (path) path->releaseRef();
    }
    return paths;
}

} // namespace

UClipboard* UClipboard::getInstance()
{
    ClipboardHolder& holder = clipboardHolder();
    if (!holder.clipboard) holder.clipboard = new UClipboard;
    return holder.clipboard;
}

void UClipboard::removeAll()
{
    UPlatformDisplay::get().clearClipboard();
    UDataPackage::removeAll();
}

bool UClipboard::add(CmObject* object)
{
    if (object && isFileItem(object))
    {
        const bool added = UDataPackage::add(object);
        const std::vector<std::string> paths = filesOf(*this);
        if (!paths.empty()) UPlatformDisplay::get().setClipboardFiles(paths);
        return added;
    }
    if (object)
    {
        const std::string text = textFormOf(object);
        if (!text.empty()) UPlatformDisplay::get().setClipboardText(text);
    }
    return UDataPackage::add(object);
}

bool UClipboard::hasData(int32 kind)
{
    if (!isTextKind(kind) && kind != kPicture) return false;
    return UPlatformDisplay::get().clipboardOffers(kind == kPicture ? Platform::Display::kClipboardPngType
                                                                    : Platform::Display::kClipboardTextType,
                                                   kWaitMillis);
}

CmObject* UClipboard::getData(int32 kind)
{
    // A picture can be seen but not taken: there is nothing to make of it.
    if (!isTextKind(kind)) return nullptr;
    std::string bytes;
    if (!UPlatformDisplay::get().getClipboardText(bytes, kWaitMillis)) return nullptr;
    auto* string = new CmString;
    if (!bytes.empty() && !string->fromUtf8(bytes.c_str()))
    {
        string->releaseRef();
        return nullptr;
    }
    string->toWideString();
    return string;
}

bool UClipboard::setData(CmObject* object, int32 kind)
{
    if (!object || !isTextKind(kind) || !object->isA("CmString")) return false;
    std::string bytes;
    if (!toUtf8(*static_cast<CmString*>(object), bytes)) return false;
    return UPlatformDisplay::get().setClipboardText(bytes);
}
