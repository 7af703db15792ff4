// The file and folder dialogs of the native file system: the layer above the
// file selector that picks the start folder, remembers the folder of each
// choice per file type in the defaults pool ("Default Paths") and keeps the
// program's default folder current.

#include "base/containers/cmarray.h"
#include "base/files/ffileselectorhost.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/notify/uhostlist.h"

#include <memory>
#include <string>

using Veltraxon::kInvalidArgument;
using Veltraxon::kResultFalse;
using Veltraxon::kResultOk;

namespace
{
using Selector = FFileSelectorHost;

// The chosen path at `index` of an answer, or null.
FPath* chosenPath(const Selector::Answer& answer, int32 index)
{
    CmObject* path = answer.paths.at(index);
    return path && path->isA("FPath") ? static_cast<FPath*>(path) : nullptr;
}

// The type index selected in the last file dialog that was not cancelled.
int32 lastChosenFileType = 0;

// The folder read from or written to the defaults pool for a file type; it
// lives for the whole program (it starts with a reference that is never given
// back, so the selector's reference comes and goes around it).
FNPath& rememberedFolder()
{
    static FNPath* folder = new FNPath(FPath::kFolder);
    return *folder;
}

// "Default Path for ".wav" Files" for the extension wav.
std::string rememberedFolderKey(const FFileType& type)
{
    Veltraxon::String extension(type.getDosType());
    std::string key = "Default Path for \".";
    if (!extension.isEmpty() && extension.toMultiByte()) key += extension.text8();
    key += "\" Files";
    return key;
}

FNPath* asNativePath(CmObject* object)
{
    return object && object->isA("FNPath") ? static_cast<FNPath*>(object) : nullptr;
}

// A new native path (one reference for the caller) naming what the selector
// chose; selectors of other file systems may answer plain paths.
FNPath* newNativeCopy(FPath* chosen)
{
    if (!chosen) return nullptr;
    if (FNPath* native = asNativePath(chosen)) return new FNPath(*native);
    Veltraxon::String full;
    chosen->getFullPath(full);
    full.toWideString();
    return new FNPath(full.text16(), chosen->getKind());
}

// `target` becomes the chosen path, by the assignment of its own class.
void assignPath(FPath& target, FPath& chosen)
{
    FNPath* nativeTarget = asNativePath(&target);
    FNPath* nativeChosen = asNativePath(&chosen);
    if (nativeTarget && nativeChosen)
        *nativeTarget = *nativeChosen;
    else
        target = chosen;
}

// The file type offered at `index`, or null.
FFileType* typeAt(CmContainer* types, int16 index)
{
    if (!types || index < 0) return nullptr;
    CmObject* element = types->at(index);
    return element && element->isA("FFileType") ? static_cast<FFileType*>(element) : nullptr;
}

// Runs a file dialog (kinds 0 to 2). The selector's chosen paths are handed
// to `chosen` while it still holds them; answers their number, 0 when
// cancelled.
template <typename Chosen>
int32 runFileDialog(int32 kind, const char16* prompt, CmContainer* types, int16 typeIndex, FPath* start,
                    CmObject* custom, int32 customValue, CmObject* window, Chosen chosen)
{
    FFileType* type = typeAt(types, typeIndex);
    std::string key;
    if (type) key = rememberedFolderKey(*type);

    FPath* startPath = start;
    if (!startPath && type && rememberedFolder().getDefaultPath(key.c_str())) startPath = &rememberedFolder();

    Selector::Request request;
    request.kind = kind;
    request.prompt = prompt;
    request.types = types;
    request.typeIndex = typeIndex;
    request.start = startPath;
    request.window = window;
    request.object = custom;
    request.number = custom ? customValue : 0;
    Selector::Answer answer;
    const int32 count = Selector::run(request, answer);
    if (count <= 0) return 0;
    FPath* first = chosenPath(answer, 0);
    if (!first) return 0;

    lastChosenFileType = answer.typeIndex;
    chosen(answer, count);

    if (start)
    {
        assignPath(*start, *first);
        start->ascend();
    }
    else if (type)
    {
        FNPath& folder = rememberedFolder();
        assignPath(folder, *first);
        folder.ascend();
        folder.setDefaultPath(key.c_str());
    }
    return count;
}

// Runs a folder dialog (kinds 3 and 4); the chosen folder as a new reference,
// or null.
FPath* runFolderDialog(FNFileSystem& system, int32 kind, const char16* prompt, FPath* start)
{
    FNPath* startPath = asNativePath(start);
    if (!startPath) startPath = system.getDefaultFolder();

    Selector::Request request;
    request.kind = kind;
    request.prompt = prompt;
    request.start = startPath;
    Selector::Answer answer;
    if (Selector::run(request, answer) <= 0) return nullptr;
    FNPath* folder = newNativeCopy(chosenPath(answer, 0));
    if (!folder) return nullptr;
    // What the user picked names the folder itself, not a file in it.
    folder->setKind(FPath::kFolder);
    const bool usable = kind == Selector::kNewFolder
                            ? system.folderExists(folder) || system.createFolder(folder)
                            : system.folderExists(folder);
    if (!usable)
    {
        folder->release();
        return nullptr;
    }
    if (startPath) *startPath = *folder;
    return folder;
}

// The interface part of a path, handed over with the caller's reference.
Veltraxon::IPath2* interfaceOf(FPath* path)
{
    return path ? path->getInterface() : nullptr;
}

} // namespace

int32 FNFileSystem::getLastChosenFileType()
{
    return lastChosenFileType;
}

FPath* FNFileSystem::askForNewFolder(const char16* prompt, FPath* start)
{
    return runFolderDialog(*this, Selector::kNewFolder, prompt, start);
}

FPath* FNFileSystem::askForFolder(const char16* prompt, FPath* start)
{
    return runFolderDialog(*this, Selector::kChooseFolder, prompt, start);
}

FPath* FNFileSystem::askForFileToOpen(const char16* prompt, FFileType* type, FPath* start, CmObject* custom,
                                      int32 customValue)
{
    CmArray types;
    if (type) types.add(type);
    return askForFileToOpenOfTypes(prompt, &types, 0, asNativePath(start), custom, customValue, nullptr);
}

FPath* FNFileSystem::askForFileToOpenOfTypes(const char16* prompt, CmContainer* types, int16 typeIndex,
                                             FPath* start, CmObject* custom, int32 customValue,
                                             CmObject* window)
{
    FPath* result = nullptr;
    runFileDialog(Selector::kOpenFile, prompt, types, typeIndex, start, custom, customValue, window,
                  [&result](const Selector::Answer& answer, int32)
                  { result = newNativeCopy(chosenPath(answer, 0)); });
    return result;
}

int32 FNFileSystem::askForFilesToOpen(const char16* prompt, CmContainer* result, CmContainer* types,
                                      int16 typeIndex, FPath* start, CmObject* custom, int32 customValue,
                                      CmObject* window)
{
    return runFileDialog(Selector::kOpenFiles, prompt, types, typeIndex, start, custom, customValue, window,
                         [result](const Selector::Answer& answer, int32 count)
                         {
                             if (!result) return;
                             result->ownership = 2;
                             for (int32 i = 0; i < count; i++)
                                 if (FPath* path = chosenPath(answer, i)) result->add(path);
                         });
}

FPath* FNFileSystem::askForFileToSave(const char16* prompt, FFileType* type, FPath* start, CmObject* custom,
                                      int32 customValue, CmObject* window)
{
    CmArray types;
    if (type) types.add(type);
    return askForFileToSaveOfTypes(prompt, &types, 0, asNativePath(start), custom, customValue, window);
}

FPath* FNFileSystem::askForFileToSaveOfTypes(const char16* prompt, CmContainer* types, int16 typeIndex,
                                             FPath* start, CmObject* custom, int32 customValue,
                                             CmObject* window)
{
    FPath* result = nullptr;
    runFileDialog(Selector::kSaveFile, prompt, types, typeIndex, start, custom, customValue, window,
                  [&result](const Selector::Answer& answer, int32)
                  { result = newNativeCopy(chosenPath(answer, 0)); });
    return result;
}

// ---------------------------------------------------------------------------
// The interface dialogs

tresult FNFileSystem::askForFile(bool save, const char16* prompt, FileTypeRecord* record,
                                 Veltraxon::IPath2** path)
{
    if (!path) return kInvalidArgument;
    *path = nullptr;
    std::unique_ptr<FFileType, void (*)(FFileType*)> type(nullptr, [](FFileType* t) { t->release(); });
    if (record)
    {
        type.reset(new FFileType);
        type->fromRecord(record);
    }
    FPath* chosen = save ? askForFileToSave(prompt, type.get(), nullptr, nullptr, 0, nullptr)
                         : askForFileToOpen(prompt, type.get(), nullptr, nullptr, 0);
    if (!chosen) return kResultFalse;
    *path = interfaceOf(chosen);
    return kResultOk;
}

tresult FNFileSystem::askForFolder(bool create, const char16* prompt, Veltraxon::IPath2* start,
                                   Veltraxon::IPath2** path)
{
    if (!path) return kInvalidArgument;
    *path = nullptr;
    auto* startPath = static_cast<FNPath*>(CmObject::castFromUnknown(start, "FNPath"));
    FPath* chosen = create ? askForNewFolder(prompt, startPath) : askForFolder(prompt, startPath);
    if (!chosen) return kResultFalse;
    *path = interfaceOf(chosen);
    return kResultOk;
}

tresult FNFileSystem::askForFiles(const char16* prompt, FileTypeRecord* records, int32 count, int16 typeIndex,
                                  Veltraxon::IPath2* start, int32 flags, Veltraxon::IList** paths)
{
    if (!paths) return kInvalidArgument;
    *paths = nullptr;
    if (!records) return kInvalidArgument;

    CmArray types;
    types.ownership = 1;
    for (int32 i = 0; i < count; i++)
    {
        auto* type = new FFileType;
        type->fromRecord(&records[i]);
        types.add(type);
    }
    FPath* startPath = static_cast<FPath*>(CmObject::castFromUnknown(start, "FPath"));

    // Holds the chosen paths until the list has its own references.
    CmArray chosen;
    chosen.ownership = 1;
    if (flags & 4)
    {
        if (FPath* path = askForFileToSaveOfTypes(prompt, &types, typeIndex, startPath, nullptr, 0, nullptr))
            chosen.add(path);
    }
    else if (flags & 2)
    {
        if (FPath* path = askForFileToOpenOfTypes(prompt, &types, typeIndex, startPath, nullptr, 0, nullptr))
            chosen.add(path);
    }
    else
    {
        askForFilesToOpen(prompt, &chosen, &types, typeIndex, startPath, nullptr, 0, nullptr);
    }
    if (chosen.count() == 0) return kResultFalse;

    Veltraxon::IList* list = UHostList::make();
    for (int32 i = 0; i < chosen.count(); i++)
        list->add(interfaceOf(static_cast<FPath*>(chosen.at(i))));
    *paths = list;
    return kResultOk;
}
