/*
 * Carries one file dialog request from its caller to a replaceable runner and brings the answer
 * back. The constructor and setObject fill the request and take references that the destructor
 * gives back. After that, run passes request and answer to the runner installed for the whole
 * program, and getPath reads the result.
 */
#include "base/guistubs/ufileselector.h"

#include "base/messages/fmessage.h"

#include <cstring>

#include "base/files/fpath.h"

#include <atomic>

namespace
{
std::atomic<UFileSelector::Runner> installedSelectorRunner{nullptr};
}

UFileSelector::UFileSelector(int32 kind, const char16* promptText, CmContainer* types, int32 typeIndex,
                             FPath* start)
    : prompt(promptText ? promptText : u"")
{
    request.kind = kind;
    // Points into the selector's own copy of the text, so the caller's buffer may go away after
    // construction.
    request.prompt = prompt.text16();
    request.types = types;
    request.typeIndex = typeIndex;
    request.start = start;
    if (types) types->retain();
    if (start) start->retain();
    answer.typeIndex = typeIndex;
}

UFileSelector::UFileSelector(int32 kind, const char16* promptText, FPath* start)
    : UFileSelector(kind, promptText, nullptr, 0, start)
{
}

UFileSelector::~UFileSelector()
{
    if (request.types) request.types->releaseRef();
    if (request.start) request.start->releaseRef();
    if (request.object) request.object->releaseRef();
}

void UFileSelector::setObject(CmObject* object, int32 number)
{
    // Retaining before releasing keeps the object alive when the same one is set again.
    if (object) object->retain();
    if (request.object) request.object->releaseRef();
    request.object = object;
    request.number = number;
}

int32 UFileSelector::run()
{
    // Clearing first lets a selector run again without old paths; with no runner the count stays
    // 0.
    answer.paths.removeAll();
    answer.typeIndex = request.typeIndex;
    Runner runner = installedSelectorRunner.load();
    if (runner) runner(request, answer);
    return answer.paths.count();
}

FPath* UFileSelector::getPath(int32 index) const
{
    CmObject* path = answer.paths.at(index);
    return path && path->isA("FPath") ? static_cast<FPath*>(path) : nullptr;
}

UFileSelector::Runner UFileSelector::setRunner(Runner runner)
{
    return installedSelectorRunner.exchange(runner);
}

int32 UFileSelector::notifyAccessory(const Request& request, const char* type, CmObject* object)
{
    if (!request.accessory || !type) return -1;
    FMessage message("FileSelector");
    message.setString8("Type", type);
    if (object)
    {
        // Only "NewFileType" files the object under "FileType"; "OkClicked", for example, uses
        // "SelectedPath".
        const bool fileType = std::strcmp(type, "NewFileType") == 0;
        message.setObject(fileType ? "FileType" : "SelectedPath", object, 0);
    }
    return request.accessory->notify(message) ? 1 : 0;
}
