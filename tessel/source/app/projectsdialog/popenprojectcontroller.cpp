/*
 * Lists the existing project locations and shows the projects of the chosen one through a tree and
 * its informer, both held here. Value changes arrive in update(), which rebuilds the tree for a
 * new location and hands button presses to command(). That method resolves the selection to a path
 * of its own, passes it to the application or its project management, and rebuilds the tree when
 * the listing has changed. Confirming the form stores a copy of the selected project, which
 * runOpenForm() reads before it releases the controller.
 */
#include "app/projectsdialog/popenprojectcontroller.h"
#include "base/strings/utf8text.h"

#include "app/project/pprojectfile.h"
#include "app/project/pprojectmanagement.h"
#include "app/projectsdialog/pbrowseprojectsinformer.h"
#include "app/ptesselapplication.h"
#include "base/files/fnfilesystem.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeview.h"

#include <cstring>
#include <string>

namespace
{

const UTranslatedString kOpenProjectTitle(u"Open Project");
const UTranslatedString kOpenProjectManageTitle(u"Manage Projects");
const UTranslatedString kOpenProjectDemoProjects(u"Demo Projects");
const UTranslatedString kOpenProjectNoSelection(u"Please select a project first");
// Kept as written: the translations know it under this key.
const UTranslatedString kOpenProjectDeleted(u"Project successully deleted.");

// Without a file system a folder counts as missing, so its location is not offered.
bool openProjectFolderExists(const FNPath& path)
{
    FNPath probe(path);
    FNFileSystem* files = FNFileSystem::instance();
    return files && files->folderExists(&probe);
}

std::u16string openProjectBaseName(const FNPath& path)
{
    Veltraxon::String base;
    if (!path.getBaseName(base, false)) return utf16Of(Veltraxon::String(path.getName()));
    return utf16Of(base);
}

// The word among the node's "options".
bool openProjectHasOption(FViewNode* node, const char* word)
{
    const char* options = node ? node->getAttribute("options") : nullptr;
    if (!options) return false;
    const std::string text(options);
    const size_t length = std::strlen(word);
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    {
        // A hit counts only as a whole word between spaces, commas, bars or the ends of the text.
        // In "isOpenForm|isOpen" the hit at 0 is followed by 'F' and rejected; the search goes on
        // and accepts the one at 11.
        const bool startsWord = at == 0 || text[at - 1] == ' ' || text[at - 1] == ',' || text[at - 1] == '|';
        const size_t end = at + length;
        const bool endsWord = end == text.size() || text[end] == ' ' || text[end] == ',' || text[end] == '|';
        if (startsWord && endsWord) return true;
    }
    return false;
}

FDefaults* openProjectSettings(bool create)
{
    FDefaultPool* pool = FDefaultPool::instance();
    return pool ? pool->getDefaults(PTesselApplication::kApplicationGroup, 0, create) : nullptr;
}

} // namespace

POpenProjectController::POpenProjectController(PTesselApplication& owner, bool open)
    : application(owner), openForm(open)
{
    // The locations must be known before the list value is filled below. Each gets exactly one
    // item in the same order, so an item's index is also its index in `locations`, which
    // getLocation() relies on.
    collectLocations();
    addStringListValue(this, kLocation, "location");
    addBoolValue(this, kRename, "rename");
    addBoolValue(this, kDelete, "delete");
    addBoolValue(this, kPack, "pack");
    addBoolValue(this, kUnpack, "unpack");
    addBoolValue(this, kOpen, "open");
    UStringListValue* list = getLocationValue();
    const FNPath* programFolder = application.getProgramFolder();
    for (const FNPath& location : locations)
    {
        if (PProjectFile::isInsideFolder(location, programFolder))
        {
            list->appendString(kOpenProjectDemoProjects.getText());
            continue;
        }
        std::string native;
        location.toNative(native);
        Veltraxon::String text;
        text.fromUtf8(native.c_str());
        text.toWideString();
        list->appendString(text.text16());
    }
    if (openForm)
        if (FDefaults* settings = openProjectSettings(false))
        {
            // The stored index is checked against the present count because locations may have
            // disappeared since it was saved. With three locations 0 to 2 are accepted; a stored 3
            // is ignored and the list keeps its initial value.
            int32 index = 0;
            if (settings->getInt(PTesselApplication::kProjectLocationIndexKey, index) && index >= 0 &&
                index < countLocations())
                list->setValue(index);
        }
    // Null when no location exists; the tree then starts without a root object.
    const FNPath* shown = getLocation(list->getValue());
    FNPath* root = shown ? new FNPath(*shown) : nullptr;
    tree = new GTree(nullptr, root, GTree::kRetainData);
    if (root) root->releaseRef();
    informer = new PBrowseProjectsInformer(tree);
}

// The index is stored however the form was closed, confirmed or not. It counts the locations
// offered, not those known to the project management.
POpenProjectController::~POpenProjectController()
{
    if (openForm)
        if (FDefaults* settings = openProjectSettings(true))
            settings->setInt(PTesselApplication::kProjectLocationIndexKey, getLocationValue()->getValue());
    if (confirmed) confirmed->releaseRef();
    if (informer) informer->releaseRef();
    if (tree) tree->releaseRef();
}

int32 POpenProjectController::dispatchMessage(FMessage& message)
{
    if (message.isMessage("modal apply"))
    {
        if (confirmed) confirmed->releaseRef();
        // Passing false resolves a selected folder to the project named like it. If there is none,
        // `confirmed` becomes null and runOpenForm() returns null although the form was confirmed.
        confirmed = findProjectInFolder(false);
        return 1;
    }
    return UValueContainer::dispatchMessage(message);
}

void POpenProjectController::collectLocations()
{
    PProjectManagement& management = application.getProjectManagement();
    for (int32 index = openForm ? -1 : 0;; ++index)
    {
        FNPath location(FPath::kFolder);
        if (!management.getProjectLocation(index, location))
        {
            // The demo projects may be missing; the user locations end at
            // the first index without one.
            if (index < 0) continue;
            break;
        }
        // A missing folder is skipped without ending the walk, so an item can differ from the
        // management's index: if the folder of index 0 is gone, item 0 of the manage form is index
        // 1.
        if (openProjectFolderExists(location)) locations.push_back(location);
    }
}

int32 POpenProjectController::countLocations() const
{
    return static_cast<int32>(locations.size());
}

const FNPath* POpenProjectController::getLocation(int32 item) const
{
    return item >= 0 && item < countLocations() ? &locations[static_cast<size_t>(item)] : nullptr;
}

UStringListValue* POpenProjectController::getLocationValue() const
{
    return static_cast<UStringListValue*>(findValueByTag(kLocation));
}

UValue* POpenProjectController::findValue(const char8* name)
{
    return UValueContainer::findValue(name);
}

UView* POpenProjectController::createView(const char8* name, FViewNode* node)
{
    if (!name || std::strcmp(name, kProjectList) != 0) return UValueContainer::createView(name, node);
    const URect frame = node ? node->getRect() : URect(0, 0, 300, 200);
    // The tree's options follow the word in the skin's node, not `openForm`.
    const uint32 options = openProjectHasOption(node, "isOpen") ? kListOpenOptions : kListOptions;
    return new GTreeView(frame, informer, options, kListScrollStyle, kListScrollArgument);
}

void POpenProjectController::update(CmObject* sender, int32 code)
{
    // Only this container's own values are handled here; other senders go to the base class.
    auto* value = dynamic_cast<UValue*>(sender);
    if (!value || indexOfValue(value) < 0)
    {
        UValueContainer::update(sender, code);
        return;
    }
    const int32 tag = value->getTag();
    if (tag == kLocation)
    {
        locationChanged();
        return;
    }
    // The buttons: only a press.
    if (value->getValue() == 0) return;
    command(tag);
}

void POpenProjectController::locationChanged()
{
    const FNPath* location = getLocation(getLocationValue()->getValue());
    GTreeEntry* root = tree->getRootEntry();
    auto* current = root ? dynamic_cast<FNPath*>(root->getDataObject()) : nullptr;
    // A different location replaces the root object. Choosing the location already shown only
    // lists it again, which picks up changes on disk.
    if (location && !(current && *current == *location))
    {
        auto* copy = new FNPath(*location);
        informer->rebuild(copy);
        copy->releaseRef();
        return;
    }
    informer->rebuild();
}

void POpenProjectController::rebuildTree()
{
    informer->rebuild();
}

FNPath* POpenProjectController::findProjectInFolder(bool asIs) const
{
    FNPath* chosen = informer->getSelectedObject();
    if (!chosen) return nullptr;
    if (asIs || !chosen->isFolder()) return new FNPath(*chosen);
    // The folder's projects are its entries in the tree.
    GTreeEntry* entry = tree->findEntry(chosen);
    if (!entry) return nullptr;
    // The folder may never have been opened in the tree, so its entries are filled before they are
    // searched.
    tree->fillEntry(entry);
    const std::u16string folderName = utf16Of(Veltraxon::String(chosen->getName()));
    for (GTreeEntry* child = entry->firstSubEntry(); child; child = child->nextSibling())
    {
        auto* path = dynamic_cast<FNPath*>(child->getDataObject());
        // A folder "Song" with the projects "Song" and "Song 2" yields "Song". If no project bears
        // the folder's name, the result is null and command() reports a missing selection.
        if (path && !path->isFolder() && PProjectManagement::isProjectFile(*path) &&
            openProjectBaseName(*path) == folderName)
            return new FNPath(*path);
    }
    return nullptr;
}

void POpenProjectController::tellNoSelection()
{
    UAlert::showMessage(kOpenProjectNoSelection.getText());
}

void POpenProjectController::command(int32 tag)
{
    // Unpacking works on the location and needs no selected project, so it is handled before the
    // selection is looked up.
    if (tag == kUnpack)
    {
        const FNPath* location = getLocation(getLocationValue()->getValue());
        if (application.unpackProject(location)) rebuildTree();
        return;
    }
    if (tag != kRename && tag != kDelete && tag != kPack && tag != kOpen) return;
    // Deleting takes the selection as it is, so a selected folder is handed over whole; the other
    // commands need a single project file. The path is a copy and stays valid when rebuildTree()
    // clears the informer's selection.
    FNPath* project = findProjectInFolder(tag == kDelete);
    if (!project)
    {
        tellNoSelection();
        return;
    }
    switch (tag)
    {
    case kRename:
        if (application.getProjectManagement().renameProject(*project)) rebuildTree();
        break;
    case kDelete:
        if (application.getProjectManagement().deleteProject(*project))
        {
            // The tree is rebuilt before the message, so the deleted project is no longer listed
            // while the alert is open.
            rebuildTree();
            UAlert::showMessage(kOpenProjectDeleted.getText());
        }
        break;
    case kPack:
        application.packProject(*project);
        break;
    case kOpen:
        application.openDocument(*project, true);
        break;
    default:
        break;
    }
    project->releaseRef();
}

FNPath* POpenProjectController::runOpenForm(PTesselApplication& application)
{
    auto* controller = new POpenProjectController(application, true);
    FNPath* chosen = nullptr;
    // The confirmed path belongs to the controller, whose destructor releases it, so it is copied
    // before the controller goes.
    if (UStandardDialog::runModal(kOpenForm, controller, 0, kOpenProjectTitle.getText()) &&
        controller->getConfirmedProject())
        chosen = new FNPath(*controller->getConfirmedProject());
    controller->releaseRef();
    return chosen;
}

void POpenProjectController::runManageForm(PTesselApplication& application)
{
    auto* controller = new POpenProjectController(application, false);
    UStandardDialog::runModal(kManageForm, controller, 0, kOpenProjectManageTitle.getText());
    controller->releaseRef();
}
