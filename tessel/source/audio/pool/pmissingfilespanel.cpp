/*
 * Shows a modal list of missing paths and finds them again through a finder dialog, a file chooser
 * or a folder chooser. A button press arrives in valueChanged, which calls resolve for the
 * selected row; resolve obtains a candidate, checks that it opens, offers it to the pool and lets
 * matchFound try the remaining paths through a path mapper. The list definition reads the panel's
 * own list by reference, so a change to that list needs a refreshList before row count and drawing
 * agree again. Paths handed from one method to the next carry a reference that the receiver must
 * give back.
 */
#include "audio/pool/pmissingfilespanel.h"

#include "audio/pool/ppool.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/udialoghook.h"
#include "gui/files/fnpathmapper.h"
#include "gui/files/ufilefinder.h"
#include "gui/files/ufileselector.h"
#include "gui/files/ufinderwindow.h"
#include "gui/graphics/udrawport.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace
{

const UTranslatedString kResolveTitle(u"Resolve Missing Files");
const UTranslatedString kSearchTitle(u"Search for File");
const UTranslatedString kLocateTitle(u"Locate File: ");
const UTranslatedString kFolderTitle(u"Select folder with file: ");
const UTranslatedString kCannotOpen(u"Error: Can not open file!");
const UTranslatedString kRefused(u"Error: Invalid or unsupported file!");

constexpr int32 kRowInset = 3;

// Proves a path by opening it and closing it at once, so that a file that exists but cannot be
// read is refused before the pool is asked. A null path, a path that is no file and an absent file
// system count as not opening.
bool opensForReading(FNPath* path)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!path || !files || !path->isFile()) return false;
    FStream* stream = files->openFile(path, FNFileSystem::kModeRead | FNFileSystem::kModeReader, nullptr);
    if (!stream) return false;
    files->closeFile(stream);
    return true;
}

// Folds ASCII letters only: units from 0x80 up stay as they are, so "ÄB.WAV" becomes "Äb.wav".
// Both sides of a comparison must pass through here. Null text gives an empty string.
std::u16string lowerCase(const char16* text)
{
    std::u16string out = text ? text : u"";
    for (char16& c : out)
        if (c < 0x80) c = static_cast<char16>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

// A folder's file names, as listed once for a folder search.
struct FolderListing
{
    std::string folder;
    std::vector<std::pair<std::u16string, std::string>> files; // lower-case name, native path
};

// Lists the regular files directly in the folder, without descending. A folder that cannot be
// opened gives an empty listing, because the iterator then equals the end at once.
FolderListing listFolder(const FNPath& folder)
{
    FolderListing listing;
    if (!folder.toNative(listing.folder)) return listing;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(listing.folder, error))
    {
        if (!entry.is_regular_file(error)) continue;
        const std::string native = entry.path().string();
        const FNPath path = FNPath::fromNative(native, FPath::kFile);
        listing.files.emplace_back(lowerCase(path.getName().text16()), native);
    }
    return listing;
}

} // namespace

// ----- PMissingListDef -----

void PMissingListDef::setView(UMatrixView* newView)
{
    // The base must take the view first: refresh reads it back through getView.
    UMatrixDef::setView(newView);
    refresh();
}

// Without a view nothing happens; setView catches up later.
void PMissingListDef::refresh()
{
    if (UMatrixView* view = getView()) view->setRowCount(missing.count());
}

void PMissingListDef::rowText(CmObject* path, Veltraxon::String& text)
{
    // Emptied first, so that an object that is no FNPath gives an empty row and not the text the
    // caller passed in.
    text = Veltraxon::String();
    auto* native = dynamic_cast<FNPath*>(path);
    if (!native) return;
    std::string full;
    if (native->toNative(full) && !full.empty())
        text = Veltraxon::String(full.c_str());
    else
        text = native->getName();
}

bool PMissingListDef::getRowText(int32 row, Veltraxon::String& text)
{
    if (row < 0 || row >= missing.count()) return false;
    rowText(missing.at(row), text);
    return true;
}

bool PMissingListDef::drawCell(UDrawPort& port, const URect& cell, int32 /*column*/, int32 row)
{
    Veltraxon::String text;
    if (!getRowText(row, text)) return false;
    port.drawString(text.text16(), cell, UDrawDevice::kAlignLeft, kRowInset);
    return true;
}

// ----- PMissingFilesPanel -----

PMissingFilesPanel::PMissingFilesPanel(PPool* pool) : UDialogController(kTemplateName), pool(pool)
{
    missing.ownership = 2;
    // The order must match the Button enum, since valueChanged gets only the index: "close" is 0
    // and "search" is 3.
    for (const char8* name : {"close", "locate", "folder", "search"})
        addValue(new UValue, name);
}

PMissingFilesPanel::~PMissingFilesPanel()
{
    // Gives back the reference createView retained.
    if (listView) listView->releaseRef();
}

void PMissingFilesPanel::addMissing(FNPath* path)
{
    if (!path) return;
    missing.append(path);
    refreshList();
}

void PMissingFilesPanel::clear()
{
    missing.removeAll();
    refreshList();
}

FNPath* PMissingFilesPanel::getMissing(int32 index) const
{
    return index >= 0 && index < missing.count() ? static_cast<FNPath*>(missing.at(index)) : nullptr;
}

// Both pointers are null until createView has built the list, so paths may be added before the
// panel is on screen.
void PMissingFilesPanel::refreshList()
{
    if (listDef) listDef->refresh();
    if (listView) listView->invalidate();
}

UView* PMissingFilesPanel::createView(const char8* name, FViewNode* node)
{
    // The list is built once: a second request would overwrite listView and lose the reference
    // kept for the first view.
    if (!name || std::string(name) != "list" || !node || listView) return nullptr;
    listDef = new PMissingListDef(missing);
    listView = new UMatrixView(node->getRect(), UMatrixView::kRowSelection | UMatrixView::kSingleSelection, listDef,
                               nullptr, 0, 0);
    listView->setVerticalScrollBar(true);
    // Kept to follow the list; the dialog gets a reference of its own.
    listView->retain();
    return listView;
}

// With "folder" (index 2), the maximum sets pressedButton to 2 and runs the action, and the return
// to the minimum resets it to -1 and stops. If only the return is heard, pressedButton is still -1
// and the action runs then. The index is stored before the action starts, so a return that arrives
// while its dialog is open is recognised too.
void PMissingFilesPanel::valueChanged(int32 index, UValue* value)
{
    if (!value) return;
    // A push switch goes to its maximum and back, and only one of the two
    // notices may be heard: a press acts once, on the maximum or on a return
    // to the minimum that no maximum came before.
    if (value->getValue() != value->getMin())
        pressedButton = index;
    else if (pressedButton == index)
    {
        pressedButton = -1;
        return;
    }
    switch (index)
    {
    case kClose:
        close();
        break;
    case kLocate:
        resolve(kLocateMode);
        break;
    case kFolder:
        resolve(kFolderMode);
        break;
    case kSearch:
        resolve(kSearchMode);
        break;
    default:
        break;
    }
}

void PMissingFilesPanel::run()
{
    runModal(0, kResolveTitle.getText());
}

void PMissingFilesPanel::closeWhenDone()
{
    if (missing.count() == 0) close();
}

// Returns a clone the caller must release, or null when the dialog is cancelled or gives no
// result.
FNPath* PMissingFilesPanel::chooseFile(FNPath* target, bool folder)
{
    Veltraxon::String title(folder ? kFolderTitle.getText() : kLocateTitle.getText());
    title.append(target->getName().text16());
    auto* start = new FNPath;
    if (!start->getDefaultPath(kSearchDefaultPathKey))
    {
        start->releaseRef();
        start = nullptr;
    }
    // The remembered text reads back as a file: a folder that is there is
    // marked as one, so that the chooser starts inside it, not above it.
    else if (FNFileSystem* files = FNFileSystem::instance())
        files->folderExists(start);
    auto* selector = new UFileSelector(folder ? UFileSelector::kChooseFolder : UFileSelector::kOpenFile,
                                       title.text16(), start);
    if (start) start->releaseRef();
    FNPath* chosen = nullptr;
    if (selector->run() > 0 && selector->getResult(0))
    {
        // Cloned, since the selector that gave the result is released below.
        chosen = static_cast<FNPath*>(selector->getResult(0)->clone());
        // The chooser starts where the last file was found.
        auto* place = static_cast<FNPath*>(chosen->clone());
        // For /takes/kick.wav the folder /takes is remembered; a chosen folder is remembered as it
        // is.
        if (!folder) place->ascend();
        place->setDefaultPath(kSearchDefaultPathKey);
        place->releaseRef();
    }
    selector->releaseRef();
    return chosen;
}

bool PMissingFilesPanel::relink(FNPath* target, FNPath* candidate)
{
    // Only the result 2 counts as a refusal; a panel without a pool refuses everything.
    return pool && pool->relinkFile(target, candidate) != 2;
}

void PMissingFilesPanel::resolve(Mode mode)
{
    if (missing.count() == 0) return;
    int32 row = listView ? listView->firstSelectedRow() : -1;
    // The list is not empty here, so row 0 exists and getMissing finds a path.
    if (row < 0 || row >= missing.count()) row = 0;
    FNPath* target = getMissing(row);
    // Held because the list may drop its reference in remove below, while the mapper still needs
    // the old path.
    target->retain();

    FNPath* candidate = nullptr;
    if (mode == kSearchMode)
    {
        auto* finder = new UFileFinder(target->getName().text16());
        if (CmObject* found = UFinderDialog::run(finder, kSearchTitle.getText(), 0))
            if (auto* path = dynamic_cast<FNPath*>(found)) candidate = static_cast<FNPath*>(path->clone());
        finder->releaseRef();
    }
    else if (mode == kLocateMode)
        candidate = chooseFile(target, false);
    else if (FNPath* folder = chooseFile(target, true))
    {
        // Folder mode yields no candidate: the mapper knows only the folder, and matchFound tries
        // every missing path, the selected one included.
        FNPathMapper mapper(*folder);
        folder->releaseRef();
        matchFound(mapper);
        closeWhenDone();
    }

    if (candidate)
    {
        // On either failure the target stays in the list and can be tried again.
        if (!opensForReading(candidate))
            UAlert::showMessage(kCannotOpen.getText());
        else if (!relink(target, candidate))
            UAlert::showMessage(kRefused.getText());
        else
        {
            // Taken out before matchFound runs, which would otherwise look for the target once
            // more.
            missing.remove(target);
            FNPathMapper mapper(*target, *candidate);
            matchFound(mapper);
            // Needed even after matchFound, which refreshes only when it resolved a further path.
            refreshList();
            closeWhenDone();
        }
        candidate->releaseRef();
    }
    target->releaseRef();
}

bool PMissingFilesPanel::matchFound(const FNPathMapper& mapper)
{
    const int32 count = missing.count();
    if (count == 0) return false;
    UDialogHook progress(kResolveTitle.getText());
    // 30 paths are handled quietly, 31 show the progress.
    const bool shown = count > kQuietMatchCount;
    if (shown)
    {
        progress.begin();
        progress.setMinimum(0);
        progress.setMaximum(count);
    }
    FolderListing listing;
    bool listed = false;
    bool resolved = false;
    // Backwards, so that removeAt(i) does not shift the indices still to come: removing 2 leaves 0
    // and 1 in place.
    for (int32 i = count - 1; i >= 0; --i)
    {
        auto* path = static_cast<FNPath*>(missing.at(i));
        FNPath* found = mapper.find(*path, true);
        if (!found && mapper.getSearchFolders().count() > 0)
        {
            // The folder is read at the first path the mapper misses and then reused; the flag
            // keeps an empty folder from being read again.
            if (!listed)
            {
                listing = listFolder(*static_cast<FNPath*>(mapper.getSearchFolders().at(0)));
                listed = true;
            }
            const std::u16string name = lowerCase(path->getName().text16());
            for (const auto& file : listing.files)
                if (file.first == name)
                {
                    // The first match wins; for names that differ only in case, that depends on
                    // the order in which the directory was listed.
                    found = new FNPath(FNPath::fromNative(file.second, FPath::kFile));
                    break;
                }
        }
        if (found)
        {
            path->retain();
            // The pool is asked only about files that open. A path that fails either test stays in
            // the list without an alert, unlike in resolve.
            if (opensForReading(found) && relink(path, found))
            {
                missing.removeAt(i);
                resolved = true;
            }
            path->releaseRef();
            found->releaseRef();
        }
        if (shown) progress.advance(1);
    }
    if (shown) progress.end();
    if (resolved)
    {
        refreshList();
        UController::instance().idle();
    }
    return resolved;
}
