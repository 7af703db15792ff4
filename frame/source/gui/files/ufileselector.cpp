/*
 * Runs one choice of files or a folder from request to results. run() fills a Request and passes
 * it to the mode's routine, which sets the current type, derives a start folder, lets runDialog()
 * call the runner or the dialog presenter, and turns the answered paths into FNPath objects of the
 * selector's own. While the dialog is up it calls back into the same selector, so the type and
 * type code set beforehand are what filterEntry() and the pop-up callbacks work on. The runner,
 * the presenter, the running flag and the remembered folder are shared by the whole process.
 */
#include "gui/files/ufileselector.h"

#include "base/object/fseam.h"
#include "gui/files/ufileselectordialog.h"

#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/falerthost.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/urect.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include <atomic>
#include <cstring>

using Veltraxon::String;

bool UFileSelector::noReplaceQuestion = false;

namespace
{

// runDialog() looks at the runner first and at the dialog presenter only when there is no runner.
// Both start as null, and the setters use exchange() so that the previous value comes back in the
// same step.
std::atomic<UFileSelector::Runner> fileSelectorRunner{nullptr};
std::atomic<UFileSelector::Runner> fileSelectorDialog{nullptr};
std::atomic<bool> fileSelectorDialogRunning{false};

// The folder remembered for the start type across runs; it lives for the
// whole program.
FNPath& fileSelectorRememberedFolder()
{
    static FNPath* folder = new FNPath(FPath::kFolder);
    return *folder;
}

const char16* fileSelectorText(const char16* key)
{
    // A missing translator, a missing translation and an empty one all fall back to the key
    // itself, so a label is never blank because of them.
    const char16* text = UTranslator::global() ? UTranslator::global()->translate(key) : nullptr;
    return text && *text ? text : key;
}

FNPath* fileSelectorNative(FPath* path)
{
    // The result is a new object even when the path is an FNPath already: callers change its kind
    // or ascend in it without touching the path they were given. They must release it or hand it
    // to the results. Null gives null.
    if (!path) return nullptr;
    if (path->isA("FNPath")) return new FNPath(*static_cast<FNPath*>(path));
    String full;
    path->getFullPath(full);
    full.toWideString();
    return new FNPath(full.text16(), path->getKind());
}

// A location that names nothing (the remembered folder before its first use)
// is not handed to the dialog: the dialog's own start folder applies.
bool fileSelectorNamesSomething(const FPath* location)
{
    if (!location) return false;
    String text;
    location->getFullPath(text);
    return !text.isEmpty();
}

// Holds the process-wide flag for the time of one dialog.
struct FileSelectorRunningScope
{
    FileSelectorRunningScope() { fileSelectorDialogRunning.store(true); }
    // Clearing the flag in the destructor covers every way out of the scope, an exception from the
    // runner included.
    ~FileSelectorRunningScope() { fileSelectorDialogRunning.store(false); }
    FileSelectorRunningScope(const FileSelectorRunningScope&) = delete;
    FileSelectorRunningScope& operator=(const FileSelectorRunningScope&) = delete;
};

// The start-up record: the lower layers' choices run in the selector, and
// its preference group. Every program that links the GUI has the selector,
// so the seam is installed as soon as the GUI's objects initialise as well:
// test programs and tools that run no start-up get it too.
FInitializer fileSelectorRecord(&UFileSelector::initialize, "UFileSelector");
// The comma expression exists for its side effect during static initialisation. initialize() sets
// the same presenter once more when the start-up record runs.
const bool fileSelectorSeamInstalled =
    (FFileSelectorHost::setPresenter(&UFileSelector::presentForHost), true);

} // namespace

UFileSelector::UFileSelector()
{
    // The results own their paths: the run routines add objects from fileSelectorNative() without
    // releasing them. A pointer from getResult() is therefore good only until the next run() or
    // the end of the selector, unless the caller retains it.
    results.ownership = 1;
}

UFileSelector::UFileSelector(int32 mode, const char16* title, FPath* location)
    : UFileSelector(mode, title, static_cast<CmContainer*>(nullptr), 0, location)
{
}

UFileSelector::UFileSelector(int32 mode, const char16* title, const FileTypeRecord* type, FPath* location)
    : UFileSelector(mode, title, static_cast<CmContainer*>(nullptr), 0, location)
{
    // The list's creation reference passes straight to `types`, so it is not retained here, and
    // the destructor's release balances it. A null record leaves the list empty, which means no
    // current type and no pop-up.
    auto* list = new CmArray;
    list->ownership = 1;
    if (type)
    {
        auto* fileType = new FFileType;
        fileType->fromRecord(type);
        list->add(fileType);
    }
    types = list;
}

UFileSelector::UFileSelector(int32 newMode, const char16* newTitle, CmContainer* newTypes, int32 newTypeIndex,
                             FPath* newLocation)
    : UFileSelector()
{
    mode = newMode;
    title = String(newTitle ? newTitle : u"");
    typeIndex = newTypeIndex;
    types = newTypes;
    if (types) types->retain();
    location = newLocation;
    if (location) location->retain();
}

UFileSelector::~UFileSelector()
{
    // Only the counted references are given back. `currentType` points into `types` and
    // `parentWindow` is borrowed, so neither is released.
    if (types) types->releaseRef();
    if (location) location->releaseRef();
    if (addedView) addedView->releaseRef();
}

void UFileSelector::setParentWindow(UWindow* window)
{
    // Only the pointer is stored, without a reference: the window has to live until run() has
    // returned, because run() activates it at the end.
    parentWindow = window;
}

void UFileSelector::setAddedView(UView* view)
{
    // Retaining before releasing keeps the view alive when the same one is set again.
    if (view) view->retain();
    if (addedView) addedView->releaseRef();
    addedView = view;
}

FNPath* UFileSelector::getResult(int32 index) const
{
    CmObject* path = results.at(index);
    return path ? static_cast<FNPath*>(path) : nullptr;
}

int32 UFileSelector::countTypes() const
{
    return types ? types->count() : 0;
}

FFileType* UFileSelector::typeAt(int32 index) const
{
    // Any index is accepted: one outside the list, or an element of another class, gives null.
    // Callers rely on this, for example with typeAt(0) on an empty list.
    if (!types || index < 0 || index >= types->count()) return nullptr;
    CmObject* element = types->at(index);
    return element && element->isA("FFileType") ? static_cast<FFileType*>(element) : nullptr;
}

int32 UFileSelector::getCurrentTypeIndex() const
{
    // Types are compared by address, not by content. An object that is in the list twice is
    // reported at its first index.
    for (int32 i = 0; i < countTypes(); ++i)
        if (typeAt(i) == currentType && currentType) return i;
    return -1;
}

std::string UFileSelector::defaultPathKey(uint32 code)
{
    // The fifth byte stays zero and ends the string after four copied ones. A code of 0 gives an
    // empty key, which run() takes as nothing to look up or store.
    char bytes[5] = {};
    std::memcpy(bytes, &code, 4);
    return std::string(bytes);
}

bool UFileSelector::isDialogRunning()
{
    return fileSelectorDialogRunning.load();
}

QUIVRA_OPTIONAL_SEAM(uFileSelectorSetRunnerSeam, "UFileSelector::setRunner", "frame_gui");

UFileSelector::Runner UFileSelector::setRunner(Runner runner)
{
    uFileSelectorSetRunnerSeam.setInstalled(runner != nullptr);
    return fileSelectorRunner.exchange(runner);
}

QUIVRA_SEAM(uFileSelectorSetDialogPresenterSeam, "UFileSelector::setDialogPresenter", "frame_gui");

UFileSelector::Runner UFileSelector::setDialogPresenter(Runner presenter)
{
    uFileSelectorSetDialogPresenterSeam.setInstalled(presenter != nullptr);
    return fileSelectorDialog.exchange(presenter);
}

// ---------------------------------------------------------------------------
// Running

int32 UFileSelector::run()
{
    // A selector can run more than once; the paths of the run before are dropped first.
    results.removeAll();
    FFileType* startType = typeAt(typeIndex);
    bool remembered = false;
    std::string key;
    // The remembered folder applies only when the caller named no location and `typeIndex` hits a
    // type. With two types and index 5, for instance, no folder is looked up and none is stored
    // afterwards.
    if (!location && startType)
    {
        key = defaultPathKey(startType->getMacType());
        FNPath& folder = fileSelectorRememberedFolder();
        // Keeps its previous value when nothing is stored under the key.
        if (!key.empty()) folder.getDefaultPath(key.c_str());
        // The member borrows the shared folder with a reference of its own. It is released and set
        // back to null below, so that the next run looks the folder up again and the destructor
        // does not release it a second time.
        folder.retain();
        location = &folder;
        remembered = true;
    }

    Request request;
    request.kind = mode;
    request.prompt = title.text16();
    request.types = types;
    request.typeIndex = typeIndex;
    request.window = parentWindow;
    request.accessory = addedView;
    request.allowPackages = allowPackages;
    request.selector = this;
    if (hostRequest)
    {
        request.object = hostRequest->object;
        request.number = hostRequest->number;
    }
    if (mode == kOpenFile || mode == kOpenFiles)
        runOpen(request);
    else if (mode == kSaveFile)
        runSave(request);
    else
        runFolder(request);

    if (remembered)
    {
        // Only the open modes store a folder; saving and choosing a folder may start from it but
        // leave it as it was. The first result decides: /a/b.wav stores /a under the type's key.
        if ((mode == kOpenFile || mode == kOpenFiles) && results.count() > 0 && !key.empty())
        {
            FNPath folder(*getResult(0));
            folder.ascend();
            folder.setKind(FPath::kFolder);
            folder.setDefaultPath(key.c_str());
            fileSelectorRememberedFolder() = folder;
        }
        location->releaseRef();
        location = nullptr;
    }
    if (parentWindow) UDesktop::setActiveWindow(parentWindow);
    return results.count();
}

void UFileSelector::buildPopup(Request& request)
{
    popupTypes.clear();
    const int32 count = countTypes();
    // With fewer than two types there is nothing to choose. The empty `popupTypes` also tells
    // onPopupChoice() to read its entry as an index into the type list.
    if (count < 2) return;
    if (!saving)
    {
        request.popupEntries.push_back(String(fileSelectorText(u"All Readable Documents")));
        popupTypes.push_back(-1);
    }
    // Opening with three types of which the second has no text at all gives the entries "All
    // Readable Documents", first, third, and `popupTypes` -1, 0, 2. Picking entry 2 then selects
    // type 2, not type 1.
    for (int32 i = 0; i < count; ++i)
    {
        FFileType* type = typeAt(i);
        if (!type) continue;
        // The display name, else the Unix extension, else the DOS one; a
        // type with none of them gets no entry.
        const FString* text = &type->getName();
        // The extensions stand in for the name only when opening. While saving, a type keeps its
        // entry even with an empty name.
        if (text->isEmpty() && !saving) text = &type->getUnixType();
        if (text->isEmpty() && !saving) text = &type->getDosType();
        if (text->isEmpty() && !saving) continue;
        request.popupEntries.push_back(String(*text));
        popupTypes.push_back(i);
    }
    // The selection stays at -1 when the current type has no entry.
    const int32 current = getCurrentTypeIndex();
    for (std::size_t entry = 0; entry < popupTypes.size(); ++entry)
        if (popupTypes[entry] == current && current >= 0) request.popupSelection = int32(entry);
}

int32 UFileSelector::runDialog(Request& request, Answer& answer)
{
    answer.paths.removeAll();
    // The answer starts with the requested index, so a runner that leaves it alone does not
    // override a type picked through onPopupChoice(). Only a different index that hits a type is
    // applied after the dialog.
    answer.typeIndex = request.typeIndex;
    Runner runner = fileSelectorRunner.load();
    if (!runner) runner = fileSelectorDialog.load();
    // The answer is empty at this point, which the run routines treat like a cancelled dialog.
    if (!runner) return 0;
    {
        // The wait cursor would hide the dialog's own cursors.
        UController& controller = UController::instance();
        const bool waiting = controller.isWaitCursorShown();
        if (waiting) controller.setWaitCursorShown(false);
        FileSelectorRunningScope running;
        runner(request, answer);
        if (waiting) controller.setWaitCursorShown(true);
    }
    // The panels drew themselves inactive behind the dialog: their active
    // state is repainted.
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
        if (UWindow* window = UDesktop::getWindow(i);
            window && UDesktop::getPlane(window) == UDesktop::kPanelPlane)
            window->invalidate();
    // A type picked by index at the end counts as picked in the pop-up.
    if (answer.typeIndex != request.typeIndex && typeAt(answer.typeIndex))
        selectType(typeAt(answer.typeIndex));
    return answer.paths.count();
}

void UFileSelector::addResult(FNPath* path, bool sorted)
{
    // The path's reference passes to the results. Sorted insertion puts equal paths behind those
    // already there: with a and c present, b passes a, stops at c and goes in at index 1.
    if (!sorted)
    {
        results.add(path);
        return;
    }
    int32 at = 0;
    while (at < results.count() && results.at(at)->compare(path) <= 0)
        ++at;
    results.insertAt(at, path);
}

void UFileSelector::sendEndMessages()
{
    // The path travels with the message only when there is exactly one; for several the view just
    // learns that the choice was confirmed.
    if (results.count() == 0)
        sendToAddedView("CancelClicked");
    else if (results.count() == 1)
        sendToAddedView("OkClicked", "SelectedPath", getResult(0));
    else
        sendToAddedView("OkClicked");
}

void UFileSelector::startWithRequestedType(Request& request)
{
    // This has to happen before the dialog opens, since filterEntry() is asked while it fills its
    // list. An index outside the list falls back to the first type. `saving` must be set already,
    // because buildPopup() reads it.
    currentType = typeAt(typeIndex);
    if (!currentType) currentType = typeAt(0);
    typeCode = currentType ? currentType->getMacType() : 0;
    buildPopup(request);
}

void UFileSelector::runOpen(Request& request)
{
    saving = false;
    startWithRequestedType(request);
    FNPath* start = nullptr;
    if (fileSelectorNamesSomething(location))
    {
        // A file as location means its folder: /m/take.wav starts the dialog in /m. The work is
        // done on a copy, and `request.start` still carries the location as it was given.
        start = fileSelectorNative(location);
        if (!start->isFolder()) start->ascend();
        start->setKind(FPath::kFolder);
    }
    request.start = location;
    request.startFolder = start;
    Answer answer;
    runDialog(request, answer);
    for (int32 i = 0; i < answer.paths.count(); ++i)
    {
        auto* chosen = static_cast<FPath*>(answer.paths.at(i));
        if (!chosen || !chosen->isA("FPath")) break;
        FNPath* path = fileSelectorNative(chosen);
        // A package was picked as a file, so the result is marked as one whatever kind the answer
        // had.
        path->setKind(FPath::kFile);
        addResult(path, true);
        // Opening a single file takes the first path even if the runner answered with more.
        if (mode == kOpenFile) break;
    }
    if (start) start->releaseRef();
    sendEndMessages();
}

void UFileSelector::runSave(Request& request)
{
    saving = true;
    startWithRequestedType(request);
    FNPath* start = nullptr;
    if (fileSelectorNamesSomething(location))
    {
        start = fileSelectorNative(location);
        // Only a file supplies a proposed name. For /m/take.wav the field starts with take.wav and
        // the list with /m; a folder as location leaves the name empty.
        if (start->isFile())
        {
            request.proposedName = String(start->getName());
            start->ascend();
        }
        start->setKind(FPath::kFolder);
    }
    request.start = location;
    request.startFolder = start;
    Answer answer;
    runDialog(request, answer);
    if (start) start->releaseRef();

    auto* chosen = answer.paths.count() > 0 ? static_cast<FPath*>(answer.paths.at(0)) : nullptr;
    if (chosen && chosen->isA("FPath"))
    {
        FNPath* path = fileSelectorNative(chosen);
        path->setKind(FPath::kFile);
        // The type is applied before the existence check, so the question below is about the path
        // that will be returned.
        if (currentType) path->setFileType(*currentType);
        bool accepted = true;
        FNFileSystem* system = FNFileSystem::instance();
        // Only a file is replaced: a folder in the way is the caller's failure to report.
        FNPath asFolder(*path);
        asFolder.setKind(FPath::kFolder);
        if (!noReplaceQuestion && system && system->exists(path) && !system->folderExists(&asFolder))
        {
            String question(fileSelectorText(u"Do you want to replace "));
            question.append(path->getName());
            question.append(u"?");
            question.toWideString();
            // Only the answer 1, the Replace button, accepts. Any other answer releases the path
            // and leaves the results empty, so the caller sees a cancelled run.
            accepted = FAlertHost::ask(question.text16(), fileSelectorText(u"Replace"),
                                       fileSelectorText(u"Cancel")) == 1;
        }
        if (accepted)
        {
            results.add(path);
            sendToAddedView("OkClicked", "SelectedPath", path);
        }
        else
            path->releaseRef();
    }
    if (results.count() == 0) sendToAddedView("CancelClicked");
}

void UFileSelector::runFolder(Request& request)
{
    saving = false;
    // Choosing a folder involves no types. getCurrentTypeIndex() then gives -1, and
    // presentForHost() answers with the index it was asked with.
    currentType = nullptr;
    typeCode = 0;
    FNPath* start = fileSelectorNamesSomething(location) ? fileSelectorNative(location) : nullptr;
    if (start && !start->isFolder()) start->ascend();
    if (start) start->setKind(FPath::kFolder);
    request.start = location;
    request.startFolder = start;
    Answer answer;
    runDialog(request, answer);
    if (start) start->releaseRef();
    auto* chosen = answer.paths.count() > 0 ? static_cast<FPath*>(answer.paths.at(0)) : nullptr;
    if (chosen && chosen->isA("FPath"))
    {
        FNPath* folder = fileSelectorNative(chosen);
        folder->setKind(FPath::kFolder);
        results.add(folder);
    }
    sendEndMessages();
}

// ---------------------------------------------------------------------------
// Callback points

bool UFileSelector::sendToAddedView(const char* type, const char* key, CmObject* object)
{
    if (!addedView) return false;
    FMessage message("FileSelector");
    message.setString8("Type", type);
    // The object is attached only when both it and its key are there; otherwise the view gets the
    // bare message type.
    if (key && object) message.setObject(key, object, 0);
    addedView->notify(message);
    return true;
}

void UFileSelector::onNewLocation()
{
    sendToAddedView("NewSelectedFolder");
}

void UFileSelector::onSelectEntry(FPath* entry)
{
    if (!entry) return;
    // The view is sent a copy, and the selector's reference to it is dropped as soon as notify()
    // has returned.
    FNPath* path = fileSelectorNative(entry);
    sendToAddedView("NewSelectedPath", "SelectedPath", path);
    path->releaseRef();
}

void UFileSelector::selectType(FFileType* type)
{
    // Null is ignored, so an index that hits no type leaves the current one in place.
    if (!type) return;
    currentType = type;
    typeCode = type->getMacType();
}

void UFileSelector::onPopupChoice(int32 entry)
{
    // Picking "All Readable Documents" changes the type code alone. `currentType` keeps the type
    // chosen last, so the message below and getCurrentTypeIndex() still name that one.
    if (entry >= 0 && entry < int32(popupTypes.size()))
    {
        // Entry n is type n - 1 in the open dialog (after "All Readable
        // Documents") and type n in the save dialog, counted over the types
        // that have an entry.
        if (popupTypes[std::size_t(entry)] < 0)
            typeCode = kAllTypesOfTheList;
        else
            selectType(typeAt(popupTypes[std::size_t(entry)]));
    }
    else if (popupTypes.empty())
        selectType(typeAt(entry));
    sendToAddedView("NewFileType", "FileType", currentType);
}

void UFileSelector::onAdjustRect(int32 left, int32 top)
{
    addedViewLeft = left;
    addedViewTop = top;
}

void UFileSelector::onCancel()
{
    sendToAddedView("CancelClicked");
}

bool UFileSelector::filterEntry(const FPath& entry) const
{
    // Folders always pass so that the user can move through them. A package must be handed in with
    // the kind of a file to be filtered at all.
    if (entry.isFolder() || typeCode == kEverything) return true;
    // No type codes on this system: a file is known by its extension.
    String extension;
    // A file without an extension cannot be judged and is listed under every type.
    if (!entry.getExtension(extension)) return true;
    FFileType itemType;
    // The extension is set in both forms, so a type described by either one can match.
    itemType.setDosType(extension);
    itemType.setUnixType(extension);
    if (typeCode == kAllTypesOfTheList || typeCode == kAllTypesCode)
    {
        // One matching type is enough: with a wav and an aif type, x.aif is listed through the
        // second and x.txt is left out.
        for (int32 i = 0; i < countTypes(); ++i)
            if (FFileType* type = typeAt(i); type && type->matches(itemType)) return true;
        return false;
    }
    return !currentType || currentType->matches(itemType);
}

// ---------------------------------------------------------------------------
// The base seam and the start-up

void UFileSelector::presentForHost(const FFileSelectorHost::Request& request,
                                   FFileSelectorHost::Answer& answer)
{
    UFileSelector selector(request.kind, request.prompt, request.types, request.typeIndex, request.start);
    if (request.window && request.window->isA("UWindow"))
        selector.setParentWindow(static_cast<UWindow*>(request.window));
    // The accessory takes precedence over the request's object, and either is shown only if it is
    // a view.
    CmObject* shown = request.accessory ? request.accessory : request.object;
    if (shown && shown->isA("UView")) selector.setAddedView(static_cast<UView*>(shown));
    // The lower layers' own fields reach a runner as they were asked.
    selector.hostRequest = &request;
    const int32 count = selector.run();
    // The pointer refers to the caller's request and must not stay behind once the run is over.
    selector.hostRequest = nullptr;
    for (int32 i = 0; i < count; ++i)
        if (FNPath* path = selector.getResult(i))
        {
            // The selector and its results go at the end of this function, so each path needs a
            // reference of its own for the answer.
            path->retain();
            answer.paths.add(path);
        }
    const int32 current = selector.getCurrentTypeIndex();
    answer.typeIndex = current >= 0 ? current : request.typeIndex;
}

void UFileSelector::initialize()
{
    FFileSelectorHost::setPresenter(&UFileSelector::presentForHost);
    setDialogPresenter(&UFileSelectorDialog::present);
    FDefaults* group = FDefaultPool::instance()->getDefaults("UFileSelector", 0, true);
    if (group && group->isEmpty()) group->setObject("Location", new UPoint(300, 200));
}
