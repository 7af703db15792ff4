/*
 * Keeps the stored picture settings of a track, the controls of the picture editor and the drawn
 * track picture in step through a container of values whose signals come back to update().
 * Choosing a picture by drop, browser or button ends in setName(); its signal runs
 * choosePicture(), which finds the file and sets placement and path, and a section view then
 * renders the part that renderTrackPicture() tints. Reactions run nested inside the calls that set
 * values, so member flags mark the changes that must not be taken as the user's. The project
 * folder, the name map and the last browser source are shared by the controllers, so the project
 * folder is set again before a track's own project is used.
 */
#include "model/tracks/mtrackiconcontroller.h"

#include "base/files/ffilesystem.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/files/fpath.h"
#include "base/files/furl.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/udibitmap.h"
#include "gui/values/ucolorvalue.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uscrollbar.h"
#include "gui/views/uscrollview.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtrackeventcolorcontroller.h"
#include "model/tracks/ptrackicondata.h"
#include "model/tracks/ptrackiconviews.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

namespace
{
namespace fs = std::filesystem;

// Shared by the controllers of one run. Only the latest compared folder is remembered: opening
// projects A, B and then A again compares A twice, while further tracks of the same project skip
// the comparison.
struct TrackIconControllerStatics
{
    std::string lastComparedFolder;
    int32 lastSource = 0;
};

TrackIconControllerStatics& iconControllerStatics()
{
    static TrackIconControllerStatics statics;
    return statics;
}

std::u16string iconText(const std::string& utf8)
{
    return utf16Of(Veltraxon::ConstString(utf8.c_str()));
}

std::string iconUtf8(const std::u16string& text)
{
    return utf8Of(Veltraxon::ConstString(text.c_str()));
}

// "No picture" is a name of its own, not an empty text, so tests for a missing picture compare
// with this.
std::u16string iconNoPicture()
{
    return utf16Of(PTrackIconData::noPictureName());
}

// A native path as the URL text the views take.
std::u16string iconUrlOf(const std::string& path)
{
    if (path.empty()) return {};
    // Factory pictures are archive URLs already.
    if (path.rfind("qkz:", 0) == 0) return iconText(path);
    // The path is escaped before the scheme is put in front, so the scheme's own characters are
    // left as they are.
    Veltraxon::String escaped(iconText(path).c_str());
    FUrl::escape(escaped);
    return u"file://" + utf16Of(escaped);
}

// The folder of the project file of a root; empty without one.
std::string iconProjectFolderOf(MRoot* root)
{
    if (!root) return {};
    Veltraxon::IPath2* path = root->getProjectPath();
    if (!path) return {};
    char16 buffer[1024] = {};
    // A project that gives no path, or an empty one, counts as having no folder, the same as a
    // missing root.
    if (path->getPath(buffer) != Veltraxon::kResultOk || !buffer[0]) return {};
    // Only the folder part is kept: "/work/song/mix.file" gives "/work/song".
    return fs::path(iconUtf8(buffer)).parent_path().string();
}

// A track with a child root uses that one; otherwise the root of its parent node counts. A track
// outside a tree gives null, and the controller then works without a project.
MRoot* iconRootOf(MTrackEvent* track)
{
    if (!track) return nullptr;
    if (MRoot* root = track->getChildRoot()) return root;
    MDataNode* node = track->getParentNode();
    return node ? node->getRoot() : nullptr;
}
} // namespace

int32 MTrackIconController::getLastSource()
{
    return iconControllerStatics().lastSource;
}

// The order matters: the values exist before the data, so that signals from setting them up are
// ignored by update(); the project folder is set and compared before the track's picture name is
// mapped; and the stored settings are put into the values last.
MTrackIconController::MTrackIconController(MTrackEvent* track, CmObject* colorController, UValue* colorValue)
    : colorValue(colorValue), colorController(colorController), track(track)
{
    // 1.
    if (colorController) colorController->retain();
    // Heard as well as held: a change of the track's colour tints the picture again at the end of
    // update().
    if (colorValue)
    {
        colorValue->retain();
        colorValue->addDependent(this);
    }
    root = iconRootOf(track);

    // 2. The values, in this order.
    values = new UValueContainer;
    // Registers one value under its tag, which update() switches on, and its name, by which views
    // find it.
    const auto add = [&](UValue* value, int32 tag, const char8* name)
    {
        values->addValue(value, nullptr, tag, name);
        // Immediate signals make the reactions run inside setValue(). Flags raised around a single
        // call, such as clearingBypass, rely on that.
        value->setImmediateNotify(true);
        value->addDependent(this);
    };
    add(new UStringValue, kDropPathTag, "trackDropPathValue");
    add(new UStringValue, kImagePathTag, "trackImagePathValue");
    add(new UStringListValue, kThumbnailsTag, "thumbnailPathsValue");
    add(new UStringListValue, kSelectedTag, "selectedPicturePathsValue");
    add(new UIntValue(0, 1), kSourceTag, "activeThumbnailDirValue");
    add(new UIntValue(0, 1), kDeleteTag, "deleteButtonValue");
    add(new UIntValue(0, 1), kBypassTag, "bypassButtonValue");
    add(new UIntValue(0, 1), kMagnifyResetTag, "magnifyResetButtonValue");
    add(new UIntValue(0, 1), kDeselectTag, "deselectButtonValue");
    auto* scroll = new UScrollValue;
    scroll->setMax(10);
    add(scroll, kScrollTag, "iconscrollbar");
    add(new UBitmapValue, kSectionTag, "rawIconValueTag");
    add(new UBitmapValue, kPictureTag, "processedIconValueTag");
    add(new UStringValue, kImageNameTag, "trackImageNameValue");
    add(new UIntDefValue(0, 100, 50), kTintTag, "tintingValue");
    add(new UIntValue(0, 3), kRotationTag, "rotateValue");
    add(new UIntValue(0, 10000), kCentreXTag, "visualCoordX");
    add(new UIntValue(0, 10000), kCentreYTag, "visualCoordY");
    add(new UIntDefValue(0, 100, 0), kMagnifyTag, "magnifyValue");
    findValueByTag(kTintTag)->setValue(50);
    // Nothing is selected yet; the reaction to the selection value enables the button later.
    findValueByTag(kDeleteTag)->setEnabled(false);

    // 3. A project folder met for the first time in this run is compared
    // with the library.
    rects = PTrackIconXMLRectStore::instance();
    rects->retain();
    // Only an open project's root is sure to outlive the registration: it
    // leaves the project list before it goes.
    storageRoot = root && MProject::instance()->containsRoot(root) ? root : nullptr;
    if (storageRoot) storageRoot->addStorageParticipant(this);
    // The folder of this track's own project; an unsaved project has none,
    // and then nothing is copied (the static folder may be another project's).
    std::string ownFolder;
    if (root)
    {
        const std::string folder = iconProjectFolderOf(root);
        ownFolder = folder;
        if (!folder.empty())
        {
            setProjectFolder(folder);
            TrackIconControllerStatics& statics = iconControllerStatics();
            if (folder != statics.lastComparedFolder)
            {
                // Noted before the comparison starts, so that it is not started again for the same
                // folder by the project's other tracks.
                statics.lastComparedFolder = folder;
                // The map still holds names from the project compared before.
                // checkProjectPictures() skips mapped names, so a leftover entry would hide a new
                // picture of the same name.
                clearNameMap();
                checkProjectPictures();
            }
        }
    }

    // 4.
    if (track)
    {
        // The data hangs on the track as an attribute, so a later controller of the same track
        // finds the earlier settings instead of starting with defaults.
        CmObject* stored = track->IDList::getObject(PTrackIconData::kAttributeId, "PTrackIconData");
        if (stored)
            data = static_cast<PTrackIconData*>(stored);
        else
        {
            data = new PTrackIconData;
            track->IDList::setObject(PTrackIconData::kAttributeId, data, 1);
        }
        // Held: the channel may keep this controller after the track is gone.
        data->retain();
    }
    else
        data = new PTrackIconData;

    // 5. and 6.
    const std::string imageName = utf8Of(data->imageName);
    // The comparison above may have given the picture another library name and renamed its file,
    // so the stored name is looked up in the map before use.
    std::string name;
    if (!mapName(imageName, name)) nextLibraryName(imageName);
    // Copies only for a saved project, a real picture and a name the project folder does not hold
    // yet. The project then carries its own copy of a library picture.
    if (!ownFolder.empty() && iconText(name) != iconNoPicture() && findProjectPicture(name).empty())
    {
        const std::string library = findLibraryPicture(name);
        if (!library.empty()) copyToProject(library, name);
    }

    // 7. The stored placement stays: the first choice applies no default.
    applyDefaultPlacement = false;
    rememberedName = iconText(name);
    // Read before setting: each value's reaction writes the data back, the
    // centre's both coordinates at once.
    const PTrackIconData stored(*data);
    // Set before the name: choosePicture() reads rotation, magnification and centre back from
    // these values into the data, so they must hold the stored settings by then.
    findValueByTag(kTintTag)->setValue(stored.tint);
    findValueByTag(kRotationTag)->setValue(stored.rotation);
    findValueByTag(kCentreXTag)->setValue(stored.centreX);
    findValueByTag(kCentreYTag)->setValue(stored.centreY);
    findValueByTag(kMagnifyTag)->setValue(stored.magnify);
    setName(iconText(name));
    // choosePicture() turns the flag on again itself when it finds a picture, but returns earlier
    // when there is none. Without this line the first picture chosen for an empty track would get
    // no default placement.
    applyDefaultPlacement = true;
}

// Takes back each registration before dropping the reference that goes with it, since the colour
// value and the value container may have other holders that go on signalling.
MTrackIconController::~MTrackIconController()
{
    // The posted question about project pictures names this object as its receiver and must not be
    // delivered once it is gone.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    if (colorController) colorController->releaseRef();
    if (colorValue)
    {
        colorValue->removeDependent(this);
        colorValue->releaseRef();
    }
    // The project list is asked first, by pointer only; a root that has already left the list is
    // not touched.
    if (storageRoot && MProject::instance()->containsRoot(storageRoot))
        storageRoot->removeStorageParticipant(this);
    if (values)
    {
        for (int32 i = 0; i < values->countValues(); ++i)
            values->getValueAt(i)->removeDependent(this);
        values->releaseRef();
    }
    if (rects) rects->releaseRef();
    if (data) data->releaseRef();
}

tresult MTrackIconController::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IProjectStorageNotification::iid))
    {
        // The caller gets a reference of its own. The cast is needed because the interface is a
        // second base, whose address differs from that of the object.
        addRef();
        *obj = static_cast<Veltraxon::IProjectStorageNotification*>(this);
        return Veltraxon::kResultOk;
    }
    return FController::queryInterface(iid, obj);
}

UValue* MTrackIconController::findValue(const char8* name)
{
    return values ? values->findValue(name) : nullptr;
}

UValue* MTrackIconController::findValueByTag(int32 tag) const
{
    return values ? values->findValueByTag(tag) : nullptr;
}

std::u16string MTrackIconController::nameText() const
{
    auto* name = static_cast<UStringValue*>(findValueByTag(kImageNameTag));
    return name ? utf16Of(name->getString()) : std::u16string();
}

// The common way to choose a picture or none: the signal reaches update(), which runs
// choosePicture(). The text is set silently and signalled by hand, so one call gives one reaction
// even if the name stays the same.
void MTrackIconController::setName(const std::u16string& name)
{
    auto* value = static_cast<UStringValue*>(findValueByTag(kImageNameTag));
    if (!value) return;
    // With notification, also when it is the same name.
    value->enableNotify(false);
    value->setString(name.c_str());
    value->enableNotify(true);
    value->changed(UValue::kChanged);
}

// Switches the bypass button off without its usual effect. Unflagged, the reaction in update()
// would bring back the remembered picture and replace the one just chosen.
void MTrackIconController::clearBypass()
{
    UValue* bypass = findValueByTag(kBypassTag);
    if (!bypass || bypass->getValue() == 0) return;
    clearingBypass = true;
    bypass->setValue(0);
    clearingBypass = false;
}

// A factory picture wins over a library picture of the same name, and that over the project's
// copy. The flag tells choosePicture() whether the stored factory sections may apply.
std::string MTrackIconController::locatePicture(const std::string& name, bool& factory) const
{
    factory = false;
    // A track without a picture looks nowhere (and makes no project folder).
    if (iconText(name) == iconNoPicture()) return {};
    std::string found = findFactoryPicture(name);
    if (!found.empty())
    {
        factory = true;
        return found;
    }
    found = findLibraryPicture(name);
    if (!found.empty()) return found;
    return findProjectPicture(name);
}

// The view is needed only while it is being made: it is bound to the section value, whose change
// makes update() tint the track picture, and is released at once.
void MTrackIconController::renderSection()
{
    auto* view = new PIconSectionSelectorView(
        static_cast<UStringValue*>(findValueByTag(kImagePathTag)),
        static_cast<UBitmapValue*>(findValueByTag(kSectionTag)), findValueByTag(kMagnifyTag),
        findValueByTag(kRotationTag), findValueByTag(kCentreXTag), findValueByTag(kCentreYTag),
        URect(0, 0, PIconSectionSelectorView::kSize, PIconSectionSelectorView::kSize));
    view->releaseRef();
}

// Reaction to the picture name. It settles the placement first, then writes the data, and only
// then sets the path, so that views listening to the path find the new section values in place.
void MTrackIconController::choosePicture()
{
    const std::string name = iconUtf8(nameText());
    auto* path = static_cast<UStringValue*>(findValueByTag(kImagePathTag));
    bool factory = false;
    const std::string found = locatePicture(name, factory);
    // With no picture found, the name in the data is reset but the placement stays. Returning
    // before clearBypass() also keeps the bypass button pressed when bypassing is what took the
    // picture away.
    if (found.empty())
    {
        data->imageName = PTrackIconData::noPictureName();
        path->setString(iconNoPicture().c_str());
        return;
    }
    UPoint centre;
    int32 sectionMagnify = 0;
    bool placed = false;
    // Factory pictures can have a prepared section. It is used only for a fresh choice, not while
    // the constructor restores a stored placement.
    if (factory && applyDefaultPlacement && rects->findSection(FString(name.c_str()), centre, sectionMagnify))
    {
        findValueByTag(kCentreXTag)->setValue(centre.x);
        findValueByTag(kCentreYTag)->setValue(centre.y);
        findValueByTag(kMagnifyTag)->setValue(sectionMagnify);
        findValueByTag(kRotationTag)->setValue(0);
        // Lowering the flag leads to the else branch below, which raises it again for the next
        // choice, so the prepared section is not replaced by the picture's middle.
        applyDefaultPlacement = false;
        placed = true;
    }
    data->imageName = FString(name.c_str());
    if (applyDefaultPlacement && !placed)
    {
        // Default placement of other pictures: unrotated, not magnified, centred. A picture of 401
        // x 300 pixels gives the centre 200, 150, as the halves are cut to whole numbers. If it
        // cannot be loaded, the values stay as they were.
        if (UDIBitmap* picture = loadPicture(found))
        {
            findValueByTag(kRotationTag)->setValue(0);
            findValueByTag(kMagnifyTag)->setValue(0);
            findValueByTag(kCentreXTag)->setValue(picture->getWidth() / 2);
            findValueByTag(kCentreYTag)->setValue(picture->getHeight() / 2);
            picture->releaseRef();
        }
    }
    else
        applyDefaultPlacement = true;
    // Read back from the values instead of relying on their reactions, since a value that was
    // already right need not signal.
    data->rotation = findValueByTag(kRotationTag)->getValue();
    data->magnify = findValueByTag(kMagnifyTag)->getValue();
    data->centreX = findValueByTag(kCentreXTag)->getValue();
    data->centreY = findValueByTag(kCentreYTag)->getValue();
    path->setString(iconUrlOf(found).c_str());
    // Once the editor's section view has been made, it is bound to the same values, and no
    // temporary one is used.
    if (!editorOpen) renderSection();
    clearBypass();
}

// Tints the current section with the track's colour and publishes the result. Called when the
// section, the tint strength or the colour changes.
void MTrackIconController::renderTrackPicture()
{
    auto* section = static_cast<UBitmapValue*>(findValueByTag(kSectionTag));
    UBitmap* shown = section ? section->getBitmap() : nullptr;
    // The cast below needs a bitmap of this kind; without one the last track picture stays.
    if (!shown || !shown->isA("UDIBitmap")) return;
    // Works on a copy: the section must stay untinted, or each change of colour or strength would
    // tint the already tinted pixels again.
    auto* copy = new UDIBitmap(*static_cast<UDIBitmap*>(shown));
    UColor colour;
    if (colorController && colorController->isA("MTrackEventColorController"))
        colour = static_cast<MTrackEventColorController*>(colorController)->getColor();
    copy->colorize(colour, findValueByTag(kTintTag)->getValue());
    copy->pixelsModified();
    static_cast<UBitmapValue*>(findValueByTag(kPictureTag))->setBitmap(copy);
    copy->releaseRef();
}

// Fills the browser list from the user's thumbnails or the factory's, depending on the source
// value, and signals once at the end, when the list is complete.
void MTrackIconController::refreshThumbnails()
{
    auto* list = static_cast<UStringListValue*>(findValueByTag(kThumbnailsTag));
    list->removeAll();
    std::vector<std::u16string> entries;
    if (findValueByTag(kSourceTag)->getValue() != 0)
    {
        const std::string folder = getUserThumbnailFolder();
        std::vector<std::string> files;
        // A missing or unreadable folder sets the error and ends the loop without an exception;
        // what was found so far is still listed.
        std::error_code error;
        if (!folder.empty())
            for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
                if (it->is_regular_file(error) && isPictureFile(it->path().string()))
                    files.push_back(it->path().string());
        // Directory iteration has no defined order, so the names are sorted to keep the browser
        // stable between refreshes.
        std::sort(files.begin(), files.end());
        for (const std::string& file : files)
            entries.push_back(iconUrlOf(file));
    }
    else if (FNFileSystem* files = FNFileSystem::instance())
    {
        // The factory thumbnails' texts are archive URLs, used as they are.
        const std::string folder = getFactoryThumbnailFolder();
        FUrl url(iconText(folder).c_str());
        FFileIterator* items = folder.empty() ? nullptr : files->newIterator(&url, true);
        while (FPath* item = items ? items->next() : nullptr)
        {
            Veltraxon::String text;
            item->getFullPath(text);
            if (!item->isFolder() && isPictureFile(utf8Of(text))) entries.push_back(utf16Of(text));
        }
        // The iterator is ours to release; it is null when there is no factory folder, and the
        // list then stays empty.
        if (items) items->releaseRef();
        std::sort(entries.begin(), entries.end());
    }
    for (const std::u16string& entry : entries)
        list->appendString(entry.c_str());
    list->changed(UValue::kChanged);
}

void MTrackIconController::deleteSelectedPictures()
{
    auto* selected = static_cast<UStringListValue*>(findValueByTag(kSelectedTag));
    if (!selected || selected->count() == 0) return;
    for (int32 i = 0; i < selected->count(); ++i)
    {
        const std::string entry = iconUtf8(selected->getString(i) ? selected->getString(i) : u"");
        const std::string name = fs::path(entry).filename().string();
        // A track showing the picture lets go of it before the file disappears.
        if (iconText(name) == nameText()) setName(iconNoPicture());
        std::error_code error;
        // Library and project copies go to the trash: the project's copy may
        // be the only one the saved project has.
        for (const std::string& picture : {findLibraryPicture(name), findProjectPicture(name)})
            if (!picture.empty())
            {
                FNPath* path = new FNPath(iconText(picture).c_str(), FPath::kFile);
                if (FNFileSystem* files = FNFileSystem::instance()) files->moveToTrash(path);
                path->releaseRef();
            }
        const std::string thumbnail = findUserThumbnail(name);
        // The thumbnail is deleted outright, as it is only derived from the picture.
        if (!thumbnail.empty()) fs::remove(thumbnail, error);
    }
    selected->removeAll();
    // The signal makes update() disable the delete button, as the selection is now empty.
    selected->changed(UValue::kChanged);
}

// Goes through the project's pictures that the name map does not know yet. One that
// importPicture() does not accept counts as new to the library: its file takes the mapped name,
// and the user is later offered to add it.
void MTrackIconController::checkProjectPictures()
{
    const std::string project = getProjectFolder();
    if (project.empty()) return;
    const fs::path folder = fs::path(project) / kPictureFolderName;
    std::error_code error;
    // The files are collected before any is renamed, because changing a directory while iterating
    // over it may or may not show up in the iteration. Sorting makes the names given independent
    // of the directory's order.
    std::vector<fs::path> pictures;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && isPictureFile(it->path().string())) pictures.push_back(it->path());
    std::sort(pictures.begin(), pictures.end());
    bool foundNew = false;
    for (const fs::path& file : pictures)
    {
        const std::string name = file.filename().string();
        std::string mapped;
        if (mapName(name, mapped)) continue;
        UDIBitmap* picture = loadPicture(file.string());
        if (!picture) continue;
        nextLibraryName(name);
        if (!importPicture(picture, name))
        {
            // Read after the import attempt, so that the file gets the name the map holds at the
            // end.
            mapName(name, mapped);
            if (mapped != name) fs::rename(file, folder / mapped, error);
            foundNew = true;
        }
        picture->releaseRef();
    }
    if (!foundNew) return;
    // The check runs while the project is being opened (its tracks make
    // their controllers then): a question there would run a modal loop in
    // the middle of the opening, before the project's window shows. It waits
    // for the messenger's next delivery after the project is open.
    offeredFolder = folder.string();
    FMessenger* messenger = FMessenger::instance();
    if (messenger)
        messenger->postMessage(static_cast<CmObject*>(this), new FMessage(kOfferPicturesMessage), true);
    else
        offerProjectPictures();
}

// The folder is taken and cleared before the question. The question runs a modal loop, and a
// second call arriving meanwhile finds no folder and returns.
void MTrackIconController::offerProjectPictures()
{
    const std::string folder = offeredFolder;
    offeredFolder.clear();
    if (folder.empty()) return;
    UTranslator* translator = UTranslator::global();
    const int32 answer = UAlert::ask(
        translator->translate(u"This project contains pictures which are not part of your library. \n"
                              u"Do you want to add them to the library to make them available in "
                              u"other projects?"),
        translator->translate(u"Add"), translator->translate(u"Cancel"));
    // Answer 1 is the first button, "Add"; any other answer leaves the library as it is.
    if (answer != 1) return;
    importFolder(folder);
    refreshThumbnails();
}

bool MTrackIconController::notify(FMessage& message)
{
    // Messages other than the posted question go to the base class.
    if (!message.isMessage(kOfferPicturesMessage)) return FController::notify(message);
    MProject* projects = MProject::instance();
    FMessenger* messenger = FMessenger::instance();
    // Delivered while a project is still being opened or closed: later.
    if (projects && projects->isBusy() && messenger)
        messenger->postMessage(static_cast<CmObject*>(this), new FMessage(kOfferPicturesMessage), true);
    else
        offerProjectPictures();
    return true;
}

void MTrackIconController::projectWillSave(Veltraxon::IProject2* project)
{
    // The notice can concern another open project; only the one this track belongs to gets a copy.
    if (!root || project != static_cast<Veltraxon::IProject2*>(root)) return;
    const std::string folder = iconProjectFolderOf(root);
    if (folder.empty()) return;
    // The path is read anew, since a project without a file when the controller was made may have
    // one now. The shared folder may also still be that of another project.
    setProjectFolder(folder);
    const std::string name = iconUtf8(nameText());
    const std::string library = findLibraryPicture(name);
    // Only a picture found in a content folder is copied, and copyToProject() leaves a name
    // already in the project folder alone.
    if (!library.empty()) copyToProject(library, name);
}

UView* MTrackIconController::createView(const char8* name, FViewNode* node)
{
    if (!name) return nullptr;
    const URect frame = node ? node->getRect() : URect();
    const auto is = [name](const char* other) { return std::strcmp(name, other) == 0; };
    auto* dropPath = static_cast<UStringValue*>(findValueByTag(kDropPathTag));
    if (is("icontitle"))
        return new PIconTitleView(frame, node ? node->getAttribute("fontName") : nullptr,
                                  static_cast<UStringValue*>(findValueByTag(kImageNameTag)));
    if (is("trackicon"))
        return new PTrackIconView(frame, static_cast<UBitmapValue*>(findValueByTag(kPictureTag)), dropPath);
    if (is("dropview")) return new PTrackIconView(frame, nullptr, dropPath);
    if (is("iconsizer"))
    {
        // From here on choosePicture() leaves rendering the section to this view.
        editorOpen = true;
        return new PIconSectionSelectorView(static_cast<UStringValue*>(findValueByTag(kImagePathTag)),
                                            static_cast<UBitmapValue*>(findValueByTag(kSectionTag)),
                                            findValueByTag(kMagnifyTag), findValueByTag(kRotationTag),
                                            findValueByTag(kCentreXTag), findValueByTag(kCentreYTag), frame);
    }
    if (is("iconscrollbrowser"))
    {
        // Opens with the source last chosen in any track's browser during this run.
        findValueByTag(kSourceTag)->setValue(iconControllerStatics().lastSource ? 1 : 0);
        auto* browser =
            new PTrackIconBrowserView(URect(0, 0, frame.getWidth(), frame.getHeight()),
                                      static_cast<UStringListValue*>(findValueByTag(kThumbnailsTag)),
                                      static_cast<UStringListValue*>(findValueByTag(kSelectedTag)));
        auto* scroll = new UScrollView(frame, browser, 128);
        scroll->setScrollValues(nullptr, findValueByTag(kScrollTag));
        // Filled here in any case, as setting the source to the value it already had need not
        // cause a refresh.
        refreshThumbnails();
        return scroll;
    }
    return nullptr;
}

// Central reaction to the controller's values. Many cases set further values and so come back in
// here before they end; the order of lines within a case takes that into account.
void MTrackIconController::update(CmObject* changed, int32 message)
{
    // Values set while the controller is being made are not reactions.
    if (!data) return;
    auto* value = dynamic_cast<UValue*>(changed);
    // Tags are unique only within the controller's own container. Without this test a value from
    // elsewhere, such as the track colour, could be taken for one of ours by its tag.
    const bool own = value && values && values->indexOfValue(value) >= 0;
    if (own && message == UValue::kChanged) switch (value->getTag())
        {
        case kDropPathTag:
        {
            const std::string path = iconUtf8(utf16Of(static_cast<UStringValue*>(value)->getString()));
            UDIBitmap* picture = loadPicture(path);
            if (!picture) break;
            // Names mapped earlier are dropped, so that a new picture with a known file name is
            // not taken for the earlier one.
            clearNameMap();
            const std::string leaf = fs::path(path).filename().string();
            nextLibraryName(leaf);
            std::string libraryName;
            // Only a picture the import does not accept is written to the library, under the name
            // the map gives it. The track is then set to that library name, not to the name of the
            // dropped file.
            if (!importPicture(picture, leaf))
            {
                mapName(leaf, libraryName);
                addToLibrary(picture, libraryName);
            }
            mapName(leaf, libraryName);
            picture->releaseRef();
            refreshThumbnails();
            setName(iconText(libraryName));
            break;
        }
        case kImageNameTag:
            choosePicture();
            break;
        case kTintTag:
            // Moving this control ends the bypass, so the button does not stay pressed while the
            // settings are being changed.
            clearBypass();
            data->tint = value->getValue();
            renderTrackPicture();
            break;
        case kMagnifyTag:
            clearBypass();
            data->magnify = value->getValue();
            break;
        case kMagnifyResetTag:
            clearBypass();
            findValueByTag(kMagnifyTag)->setValue(0);
            data->magnify = 0;
            data->rotation = findValueByTag(kRotationTag)->getValue();
            break;
        case kCentreXTag:
        case kCentreYTag:
            data->centreX = findValueByTag(kCentreXTag)->getValue();
            data->centreY = findValueByTag(kCentreYTag)->getValue();
            break;
        case kRotationTag:
            clearBypass();
            data->rotation = value->getValue();
            break;
        case kThumbnailsTag:
        {
            auto* list = static_cast<UStringListValue*>(value);
            const int32 index = list->getValue();
            // Refilling the list signals too, and its value need not point at an entry then.
            if (index < 0 || index >= list->count()) break;
            Veltraxon::String text(list->getString(index));
            // Entries are URL texts, so the escapes are undone before the file name is taken as
            // the picture's name.
            FUrl::unescape(text);
            setName(iconText(fs::path(utf8Of(text)).filename().string()));
            break;
        }
        case kSourceTag:
        {
            iconControllerStatics().lastSource = value->getValue() != 0 ? 1 : 0;
            // The selection belongs to the source just left. Clearing it also switches off the
            // delete button.
            auto* selected = static_cast<UStringListValue*>(findValueByTag(kSelectedTag));
            selected->removeAll();
            selected->changed(UValue::kChanged);
            refreshThumbnails();
            break;
        }
        case kSelectedTag:
            // Only the user's own pictures can be deleted: factory entries can be selected, but
            // the button stays disabled for them.
            findValueByTag(kDeleteTag)
                ->setEnabled(findValueByTag(kSourceTag)->getValue() == 1 &&
                             static_cast<UStringListValue*>(value)->count() > 0);
            break;
        case kDeleteTag:
        {
            // Disabling the button signals it again: one question per press.
            if (value->getValue() == 0 || askingDelete) break;
            askingDelete = true;
            UTranslator* translator = UTranslator::global();
            const int32 answer =
                UAlert::ask(translator->translate(u"Do you really want to delete this picture?"),
                            translator->translate(u"Delete"), translator->translate(u"Cancel"));
            // Answer 1 is "Delete" and 2 is "Cancel". Cancelling leaves the button enabled and the
            // selection as it was; any other answer disables the button.
            if (answer == 1)
            {
                value->setEnabled(false);
                deleteSelectedPictures();
                refreshThumbnails();
            }
            else if (answer != 2)
                value->setEnabled(false);
            askingDelete = false;
            break;
        }
        case kBypassTag:
            // The button was switched off by clearBypass(), not by the user, so the remembered
            // picture is not brought back.
            if (clearingBypass) break;
            if (value->getValue() != 0)
            {
                // Remembered before the name is replaced, so that releasing the button can choose
                // the same picture again.
                rememberedName = nameText();
                setName(iconNoPicture());
            }
            else
                setName(rememberedName);
            break;
        case kSectionTag:
            renderTrackPicture();
            break;
        case kDeselectTag:
            setName(iconNoPicture());
            break;
        default:
            break;
        }
    // The colour value is not in the container, so it is compared directly, and any message from
    // it tints the picture again.
    if (changed == colorValue) renderTrackPicture();
}
