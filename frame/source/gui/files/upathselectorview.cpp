/*
 * Ties a path object to an editable text and a browse command, once as a composite view and once
 * as a controller, and keeps a list of paths in step with a list of strings. Text changes and
 * button presses arrive in update(), which passes them to acceptText() or runs a file selector.
 * The helpers at the top turn text into a path and back, so view and controller judge typed input
 * alike. Each class owns a reference to its path or list and gives it up in its destructor, after
 * detaching the values that may outlive it.
 */
#include "gui/files/upathselectorview.h"

#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/uhostlist.h"
#include "base/object/finitializer.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/controls/ulabel.h"
#include "gui/files/ufileselector.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiconstructiontable.h"
#include "gui/text/utextedit.h"
#include "gui/windows/udesktop.h"

using Veltraxon::String;

namespace
{

constexpr int32 kPathFieldStyle = 129;
constexpr int32 kPathFieldHiddenStyle = 137;

int32 pathSelectorMetric(int32 index, int32 fallback)
{
    // Without a default scheme the layout still works, on the fallback numbers passed by the
    // caller.
    UScheme* scheme = UScheme::getDefault();
    return scheme ? scheme->getMetric(index) : fallback;
}

// A path with neither name nor folder.
FNPath* pathSelectorEmpty(int16 kind)
{
    // The caller owns the one reference and has to release it.
    return new FNPath(kind);
}

// The path typed: empty text is the empty path.
FNPath pathSelectorBuilt(const String& text, bool folder)
{
    const int16 kind = folder ? FPath::kFolder : FPath::kFile;
    if (text.isEmpty())
    {
        // The result is returned by value, so the counted object serves only as the source of the
        // copy and is released at once.
        FNPath* empty = pathSelectorEmpty(kind);
        FNPath result(*empty);
        empty->releaseRef();
        return result;
    }
    FNPath built(text.text16(), kind);
    // Whatever the constructor made of the text, the path leaves here with the kind asked for.
    built.setKind(kind);
    return built;
}

// An empty path (no name, no folder) shows no text, whatever its kind.
String pathSelectorText(const FNPath& path)
{
    String text;
    // Both parts have to be empty: a path with a folder but no name still shows its text.
    if (path.getName().isEmpty() && path.getFolderPath().isEmpty()) return text;
    path.getFullPath(text);
    text.toWideString();
    return text;
}

// Whether `built` may replace the current path; with the must-exist flag a
// path to nothing may not.
bool pathSelectorAcceptable(FNPath& built, bool mustExist, bool folder)
{
    if (!mustExist) return true;
    FNFileSystem* system = FNFileSystem::instance();
    if (!system) return false;
    // In file mode existence alone is not enough: a typed path that leads to a folder is refused.
    // Without a file system nothing can be confirmed, so the must-exist check fails.
    return folder ? system->folderExists(&built) : system->exists(&built) && !system->folderExists(&built);
}

// The current path takes over the new one's name, kind, type and folder
// (assigned whole: an empty folder stays empty).
void pathSelectorTakeOver(FNPath& current, const FNPath& built)
{
    // Only the FPath part is assigned. The object stays at its address with its references, so
    // pointers handed out by getPath() remain valid and show the new path.
    static_cast<FPath&>(current) = static_cast<const FPath&>(built);
}

// The start-up record; every program that links the GUI has the view, so the
// row is served as soon as the GUI's objects initialise as well (tools and
// test programs run no start-up).
FInitializer pathSelectorRecord(&UPathSelectorView::initialize, "UPathSelectorView");
// The comma expression calls initialize() for its effect and yields true, so initialising this
// constant does the registering.
const bool pathSelectorMakerInstalled = (UPathSelectorView::initialize(), true);

} // namespace

// ----- UPathSelectorView -----

UPathSelectorView::UPathSelectorView(const URect& frame, int32 selectorStyle, FNPath* givenPath,
                                     const char16* labelText, const char16* buttonTitle, UStringValue* value)
    : UView(frame), style(selectorStyle), textValue(value ? value : new UStringValue)
{
    fileTypes.ownership = 0;
    // A new value already carries the view's reference, a given one needs an extra one. Either way
    // the destructor releases exactly one.
    if (value) value->retain();
    const int16 kind = isFileKind() ? FPath::kFile : FPath::kFolder;
    if (value)
    {
        String text(value->getString());
        text.toWideString();
        path = new FNPath(text.text16() ? text.text16() : u"", kind);
        path->setKind(kind);
    }
    else if (givenPath)
    {
        path = givenPath;
        // Like the two branches that create a path, this one leaves the view with one reference of
        // its own.
        path->retain();
    }
    else
        path = pathSelectorEmpty(kind);
    // The path has to exist by now, because a change of the value can from here on lead to
    // acceptText(), which works on it.
    textValue->addDependent(this);

    const int32 m = pathSelectorMetric(UScheme::kMargin, 8);
    const int32 fh = pathSelectorMetric(UScheme::kDataFieldHeight, 16);
    const int32 bh = pathSelectorMetric(UScheme::kButtonHeight, 20);
    const int32 w = getWidth();
    int32 fieldLeft = 0, fieldTop = 0, fieldRight = w;
    if (labelText)
    {
        // Fitted to its text at once (its width; the height stays a field's).
        label = new ULabel(URect(0, 0, 10, fh), labelText, ULabel::kAlignLeft, ULabel::kFitWidth);
        addView(label);
        const URect& placed = label->getFrameRect();
        // With a margin of 8 and a label 50 wide and 16 high, a label above puts the field's top
        // at 8 / 2 + 16 = 20 and leaves its left at 0; a label beside it puts the left at 8 + 50 =
        // 58 and the top at 0.
        if (style & kLabelAbove)
            fieldTop = m / 2 + placed.bottom;
        else
            fieldLeft = m + placed.right;
    }
    if (buttonTitle)
    {
        buttonValue = new UValue;
        // The tag is what update() looks for when the button is pressed.
        buttonValue->setController(this, kBrowseTag, false);
        UScheme* scheme = UScheme::getDefault();
        button = scheme ? scheme->createControl(UScheme::kTextButton, URect(0, 0, 10, bh), buttonTitle, 0,
                                                buttonValue)
                        : nullptr;
        if (button)
        {
            // The title decides the width, so the button is measured first and then moved to the
            // right edge. In a view 300 wide a button of 60 spans 240 to 300, and with a margin of
            // 8 the field ends at 232.
            button->sizeToFit(0, 0);
            const int32 width = button->getFrameRect().getWidth();
            button->setFrameRect(
                Veltraxon::Rect(w - width, fieldTop, w, fieldTop + button->getFrameRect().getHeight()),
                false);
            button->setAttachment(kAttachRight | kAttachTop);
            addView(button);
            buttonValue->setEnabled(textValue->isEnabled());
            button->setEnabled(textValue->isEnabled());
            fieldRight = button->getFrameRect().left - m;
        }
    }
    int32 top = fieldTop;
    // Centres the lower field on the button's height: 20 against 16 moves it down by 2. Only the
    // two metrics count here, not whether a button was made.
    if (bh > fh) top += (bh - fh) / 2;
    field = new UTextEdit(Veltraxon::Rect(fieldLeft, top, fieldRight, top + fh),
                          (style & kHideInactive) ? kPathFieldHiddenStyle : kPathFieldStyle, textValue,
                          nullptr, fieldRight - fieldLeft);
    field->setAttachment(kAttachLeft | kAttachRight | kAttachTop);
    addView(field);
    // Puts the path's own rendering into the value, also when the path was built from that value's
    // text.
    refreshText();
}

UPathSelectorView::~UPathSelectorView()
{
    // The text value may be shared and live on, so it must stop reporting to this view before
    // anything is torn down. The button value loses its controller for the same reason.
    textValue->removeDependent(this);
    if (buttonValue)
    {
        buttonValue->setController(nullptr, 0, false);
        buttonValue->releaseRef();
    }
    textValue->releaseRef();
    path->releaseRef();
    fileTypes.removeAll();
}

void UPathSelectorView::setPath(FNPath* newPath)
{
    // Null and the current path leave the object alone. Passing the current path is still useful
    // after altering it in place, since the text is then written again.
    if (newPath && newPath != path)
    {
        newPath->retain();
        path->releaseRef();
        path = newPath;
    }
    refreshText();
}

void UPathSelectorView::refreshText()
{
    const String text = pathSelectorText(*path);
    // An empty string may answer null from text16(), so an empty literal stands in for it.
    textValue->setString(text.text16() ? text.text16() : u"");
    changed(1);
}

bool UPathSelectorView::hasPath() const
{
    // Judged by the accepted path, not by the text value, so text not yet taken over by
    // acceptText() does not count.
    return !pathSelectorText(*path).isEmpty();
}

void UPathSelectorView::addFileType(FFileType* type)
{
    // Only the pointer is kept, so the type has to live as long as the view can browse.
    if (type) fileTypes.append(type);
}

bool UPathSelectorView::setEnabled(bool enable)
{
    textValue->setEnabled(enable);
    // update() makes the same two calls, so the button also follows when the text value is enabled
    // or disabled from elsewhere.
    if (buttonValue) buttonValue->setEnabled(enable);
    if (button) button->setEnabled(enable);
    return UView::setEnabled(enable);
}

void UPathSelectorView::sizeToFit(int32 horizontalMargin, int32 verticalMargin)
{
    // The flag is saved and put back, so a caller that had already switched child layout off finds
    // it still off.
    const bool before = (getFlags() & kNoChildLayout) != 0;
    setNoChildLayout(true);
    UView::sizeToFit(horizontalMargin, verticalMargin);
    setNoChildLayout(before);
}

int32 UPathSelectorView::getBrowseMode() const
{
    const bool mustExist = (style & kMustExist) != 0;
    // Style 0x14 (file, must exist) opens a file and 0x10 saves one; 0x4 chooses an existing
    // folder and 0 allows a new one.
    if (style & kKindFile) return mustExist ? UFileSelector::kOpenFile : UFileSelector::kSaveFile;
    return mustExist ? UFileSelector::kChooseFolder : UFileSelector::kNewFolder;
}

void UPathSelectorView::acceptText()
{
    String text(textValue->getString());
    text.toWideString();
    const bool folder = !isFileKind();
    FNPath built = pathSelectorBuilt(text, folder);
    // A refused text is replaced by that of the unchanged path. An accepted one alters the path in
    // place and stays as typed. The view's own change signal is left to update().
    if (!pathSelectorAcceptable(built, (style & kMustExist) != 0, folder))
    {
        const String old = pathSelectorText(*path);
        textValue->setString(old.text16() ? old.text16() : u"");
        return;
    }
    pathSelectorTakeOver(*path, built);
}

void UPathSelectorView::browse()
{
    // Text typed but not yet accepted is taken over first, so the selector starts from what the
    // field shows.
    acceptText();
    UFileSelector selector(getBrowseMode(), nullptr, &fileTypes, 0, path);
    selector.allowPackages = (style & kAllowPackages) != 0;
    if (UWindow* window = getWindow()) selector.setParentWindow(window);
    if (selector.run() <= 0) return;
    if (FNPath* result = selector.getResult(0))
    {
        // The selector ends with this function, so its result is copied. After setPath() has taken
        // its reference the local one is dropped. Unlike typed text, browsing replaces the path
        // object, so holders have to ask getPath() again.
        auto* chosen = new FNPath(*result);
        setPath(chosen);
        chosen->releaseRef();
    }
}

void UPathSelectorView::update(CmObject* sender, int32 message)
{
    // Other messages from the text value go on to the base class.
    if (sender == textValue && message == 1)
    {
        if (buttonValue) buttonValue->setEnabled(textValue->isEnabled());
        if (button) button->setEnabled(textValue->isEnabled());
        acceptText();
        // Dependents are told whether the text was accepted or put back.
        changed(1);
        return;
    }
    if (sender && sender == buttonValue && buttonValue->getTag() == kBrowseTag)
    {
        // A value of 0 is not a press; it is swallowed without any action.
        if (buttonValue->getValue() != 0) browse();
        return;
    }
    UView::update(sender, message);
}

UView* UPathSelectorView::create(const UIClassArguments& arguments)
{
    const std::string* buttonText = arguments.text("button");
    String buttonTitle;
    if (buttonText) buttonTitle.fromUtf8(buttonText->c_str());
    buttonTitle.toWideString();
    // A value of another class is ignored, since the cast would be invalid; the view then creates
    // its own.
    UStringValue* value = arguments.value && arguments.value->isA("UStringValue")
                              ? static_cast<UStringValue*>(arguments.value)
                              : nullptr;
    String title(arguments.title);
    title.toWideString();
    // An empty title becomes null, which means no label. No path is passed, so without a value the
    // view starts empty.
    return new UPathSelectorView(arguments.rect, arguments.style, nullptr,
                                 title.isEmpty() ? nullptr : title.text16(),
                                 buttonText ? buttonTitle.text16() : nullptr, value);
}

void UPathSelectorView::initialize()
{
    UIConstructionTable::setClassMaker("UPathSelectorView", &UPathSelectorView::create);
}

// ----- UPathController -----

UPathController::UPathController(bool folder)
    : path(pathSelectorEmpty(folder ? FPath::kFolder : FPath::kFile)), folderMode(folder)
{
    pathString = static_cast<UStringValue*>(addStringValue(this, kPathStringTag, "pathString"));
    addBoolValue(this, kBrowseTag, "browse");
}

UPathController::UPathController(FNPath* given)
    : path(given ? given : pathSelectorEmpty(FPath::kFolder)), folderMode(given ? given->isFolder() : true)
{
    // Only a given path needs a reference; the empty folder path made for null already has one.
    if (given) given->retain();
    pathString = static_cast<UStringValue*>(addStringValue(this, kPathStringTag, "pathString"));
    addBoolValue(this, kBrowseTag, "browse");
    refreshText();
}

UPathController::~UPathController()
{
    // The values can be held by others beyond this controller's life, so each is detached lest it
    // report to a destroyed object.
    for (int32 i = 0; i < countValues(); ++i)
        if (UValue* value = getValueAt(i)) value->setController(nullptr, 0, false);
    path->releaseRef();
}

void UPathController::setPath(FNPath* newPath)
{
    if (!newPath) return;
    // Retaining before releasing matters when the current path is passed again: a count of 1 goes
    // to 2 and back to 1 instead of reaching 0.
    newPath->retain();
    path->releaseRef();
    path = newPath;
    folderMode = path->isFolder();
    refreshText();
}

void UPathController::refreshText()
{
    const String text = pathSelectorText(*path);
    String current(pathString->getString());
    current.toWideString();
    // Writing an equal text could send a needless change back through update() and acceptText().
    if (current == (text.text16() ? text.text16() : u"")) return;
    pathString->setString(text.text16() ? text.text16() : u"");
}

void UPathController::acceptText()
{
    String text(pathString->getString());
    text.toWideString();
    FNPath built = pathSelectorBuilt(text, folderMode);
    if (!pathSelectorAcceptable(built, (flags & kMustExist) != 0, folderMode))
    {
        const String old = pathSelectorText(*path);
        pathString->setString(old.text16() ? old.text16() : u"");
        return;
    }
    pathSelectorTakeOver(*path, built);
}

void UPathController::update(CmObject* sender, int32 message)
{
    // The check has to come before the cast, because any object may be the sender.
    if (!sender || !sender->isA("UValue")) return UValueContainer::update(sender, message);
    auto* value = static_cast<UValue*>(sender);
    if (value->getTag() == kPathStringTag && value == pathString)
    {
        acceptText();
        // The signal comes from the path object, so it reaches whoever depends on the path rather
        // than on this controller.
        path->changed(1);
        return;
    }
    if (value->getTag() == kBrowseTag && value->getValue() != 0)
    {
        acceptText();
        UFileSelector selector(folderMode ? UFileSelector::kChooseFolder : UFileSelector::kOpenFile, nullptr,
                               path);
        if (UWindow* window = UDesktop::findWindowForController(this)) selector.setParentWindow(window);
        if (selector.run() <= 0) return;
        FNPath* result = selector.getResult(0);
        if (!result) return;
        FNPath chosen(*result);
        // A choice that fails the must-exist check is dropped and the path stays as it was.
        if ((flags & kMustExist) && !pathSelectorAcceptable(chosen, true, folderMode)) return;
        // Assigned in place, so pointers from getPath() stay current. The text is refreshed before
        // the path signals, so its dependents find both in agreement.
        pathSelectorTakeOver(*path, chosen);
        refreshText();
        path->changed(1);
        return;
    }
    UValueContainer::update(sender, message);
}

// ----- UPathListController -----

UPathListController::UPathListController()
{
    addBoolValue(this, kAddTag, "addPath");
    addBoolValue(this, kRemoveTag, "removePath");
    listValue = addStringListValue(this, kListTag, "pathList");
}

UPathListController::~UPathListController()
{
    for (int32 i = 0; i < countValues(); ++i)
        if (UValue* value = getValueAt(i)) value->setController(nullptr, 0, false);
    if (pathList) pathList->release();
}

int32 UPathListController::getSelectedIndex() const
{
    return listValue->getValue();
}

void UPathListController::setPathList(Veltraxon::IList* list)
{
    // Taking the new reference first keeps the list alive when the same one is set again.
    if (list) list->addRef();
    if (pathList) pathList->release();
    pathList = list;
    auto* strings = static_cast<UStringListValue*>(listValue);
    // Notification is off during the rebuild: for three paths, one clearing and three appends end
    // in the single changed(1) below.
    strings->enableNotify(false);
    strings->removeAll();
    const int32 count = pathList ? pathList->getCount() : 0;
    for (int32 i = 0; i < count; ++i)
    {
        CmObject* element = CmObject::castFromUnknown(pathList->getAt(i), "FNPath");
        // An element that is not an FNPath still gets an empty row. Row i must stand for element
        // i, because removeSelected() uses one index for both.
        const String text = element ? pathSelectorText(*static_cast<FNPath*>(element)) : String();
        strings->appendString(text.text16() ? text.text16() : u"");
    }
    strings->enableNotify(true);
    strings->changed(1);
}

void UPathListController::addChosenFolder()
{
    UFileSelector selector(UFileSelector::kChooseFolder, u"", nullptr);
    if (selector.run() <= 0) return;
    FNPath* result = selector.getResult(0);
    if (!result || !pathList) return;
    const int32 count = pathList->getCount();
    for (int32 i = 0; i < count; ++i)
    {
        CmObject* element = CmObject::castFromUnknown(pathList->getAt(i), "FNPath");
        // A folder already listed, by path comparison and not by text, is not added twice.
        if (element && *static_cast<FNPath*>(element) == *result) return;
    }
    auto* chosen = new FNPath(*result);
    // Path and text are both appended at the end, which keeps the indices parallel. Releasing the
    // local reference afterwards relies on the list holding its own.
    pathList->add(static_cast<Veltraxon::FUnknown*>(chosen));
    const String text = pathSelectorText(*chosen);
    static_cast<UStringListValue*>(listValue)->appendString(text.text16() ? text.text16() : u"");
    chosen->releaseRef();
}

void UPathListController::removeSelected()
{
    auto* strings = static_cast<UStringListValue*>(listValue);
    // The index is read before the row goes, as the removal may change the selection. With three
    // rows 0 to 2 are valid; -1 does nothing.
    const int32 index = strings->getValue();
    if (index < 0 || index >= strings->count()) return;
    strings->removeAt(index);
    if (pathList && index < pathList->getCount())
        if (Veltraxon::FUnknown* element = pathList->getAt(index)) pathList->remove(element);
}

void UPathListController::update(CmObject* sender, int32 message)
{
    if (!sender || !sender->isA("UValue")) return UValueContainer::update(sender, message);
    auto* value = static_cast<UValue*>(sender);
    // A change of selection needs no action and is not passed on to the base class.
    if (value == listValue) return;
    if (value->getTag() == kAddTag && value->getValue() != 0)
    {
        addChosenFolder();
        return;
    }
    if (value->getTag() == kRemoveTag && value->getValue() != 0)
    {
        removeSelected();
        return;
    }
    UValueContainer::update(sender, message);
}
