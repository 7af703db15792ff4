/*
 * Shows the modal dialog that a selector's request describes and writes the user's choice into the
 * answer. The constructor builds the views from top to bottom and shows the first usable start
 * folder. From then on, clicks, buttons, the type menu and keys arrive through clickEntry(),
 * update() and onKeyDown(), and moving to another folder goes through showFolder(), which rebuilds
 * `entries`. The list's rows are indexes into `entries`, so both change together. The selector is
 * told of each step and decides which files are listed. accept() and cancel() set `decided` before
 * closing, which is how close() and present() recognise a finished dialog.
 */
#include "gui/files/ufileselectordialog.h"

#include "base/files/ffilesystem.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/controls/utextbutton.h"
#include "gui/graphics/udrawdevice.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/text/utextview.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/umatrixview.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

using Veltraxon::String;

namespace
{

const char16* selectorDialogText(const char16* key)
{
    const char16* text = UTranslator::global() ? UTranslator::global()->translate(key) : nullptr;
    return text && *text ? text : key;
}

std::u16string selectorDialogWide(const Veltraxon::ConstString& text)
{
    // The text is widened in a copy because text16() is read from it; a null result becomes an
    // empty string.
    String copy(text);
    copy.toWideString();
    return copy.text16() ? std::u16string(copy.text16()) : std::u16string();
}

// The list's cells: name, size and date of the dialog's entries.
class UFileSelectorListDef : public UMatrixDef
{
public:
    explicit UFileSelectorListDef(UFileSelectorDialog* dialog) : dialog(dialog) {}
    CmObject* clone() const override { return nullptr; }

    bool getRowText(int32 row, String& out) override { return cellText(0, row, out); }

    bool cellText(int32 column, int32 row, String& out)
    {
        const auto& entries = dialog->getEntries();
        // The row is checked against the entries at each call, so a row that no longer exists is
        // simply not drawn.
        if (row < 0 || row >= int32(entries.size())) return false;
        const UFileSelectorDialog::Entry& entry = entries[std::size_t(row)];
        if (column == 0)
        {
            // The slash belongs to the display only. `Entry::name` stays without it, since paths
            // are built from it; type-ahead uses this text and sees the slash.
            out = entry.name;
            if (entry.folder) out.append(u"/");
            return true;
        }
        // Folders show no size, and an entry without a positive time shows no date. Sizes below
        // 1024 are given in bytes, larger ones in whole KB rounded down: 1023 gives "1023 B", 1536
        // gives "1 KB".
        std::string text;
        if (column == 1 && !entry.folder && entry.size >= 0)
            text = entry.size < 1024 ? std::to_string(entry.size) + " B"
                                     : std::to_string(entry.size / 1024) + " KB";
        else if (column == 2 && entry.modified > 0)
        {
            const std::time_t when = std::time_t(entry.modified);
            std::tm local{};
            localtime_r(&when, &local);
            char buffer[32];
            std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
            text = buffer;
        }
        out = String(text.c_str());
        return true;
    }

    bool drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row) override
    {
        String text;
        if (!cellText(column, row, text)) return false;
        text.toWideString();
        port.setFont(UScheme::getDefault()->getFont(UScheme::kListFont));
        URect inner = rect;
        inner.left += 4;
        inner.right -= 4;
        port.drawString(text.text16(), inner,
                        column == 1 ? UDrawDevice::kAlignRight : UDrawDevice::kAlignLeft, 0);
        return true;
    }

    bool cellClicked(const URect& /*rect*/, int32 /*column*/, int32 row, bool forced) override
    {
        const int64 now = UController::getSystemTime();
        // Two clicks count as a double click only on the same row and within the system's time.
        // After one, `lastRow` goes to -1: a folder has probably been opened, and a third click at
        // the same place must not count as the second click on whatever row is there now.
        const bool twice = row == lastRow && now - lastTime <= UCarbonEventHandler::getDoubleClickTime();
        lastRow = twice ? -1 : row;
        lastTime = now;
        dialog->clickEntry(row, forced || twice);
        return true;
    }

private:
    UFileSelectorDialog* dialog;
    int32 lastRow = -1;
    int64 lastTime = 0;
};

UFileSelectorDialog* selectorDialogFor(const UFileSelector::Request& request, UFileSelector::Answer& answer)
{
    return new UFileSelectorDialog(request, answer);
}

const char16* selectorDialogTitle(const UFileSelector::Request& request)
{
    // The caller's prompt wins; without one, the title follows the mode.
    if (request.prompt && *request.prompt) return request.prompt;
    switch (request.kind)
    {
    case UFileSelector::kSaveFile:
        return selectorDialogText(u"Save");
    case UFileSelector::kChooseFolder:
    case UFileSelector::kNewFolder:
        return selectorDialogText(u"Choose folder");
    default:
        return selectorDialogText(u"Open");
    }
}

} // namespace

UFileSelectorDialog::UFileSelectorDialog(const UFileSelector::Request& request, UFileSelector::Answer& answer)
    : UModalDialog(Veltraxon::Rect(0, 0, kWidth, 400), kDialogStyle, selectorDialogTitle(request)),
      request(request), answer(answer), folder(new FNPath(FPath::kFolder))
{
    UScheme* scheme = getScheme() ? getScheme() : UScheme::getDefault();
    const int32 m = scheme ? scheme->getMetric(UScheme::kMargin) : 10;
    const int32 s = scheme ? scheme->getMetric(UScheme::kButtonHeight) : 20;
    const int32 buttonWidth = 90;
    int32 y = m;
    // The views are placed for the dialog's final height, which is known only
    // at the end: the attachments of those below the list take effect once
    // the window has it, or they would move by the difference.
    std::vector<std::pair<UView*, uint16>> attachments;
    // Until the final height is set the view clings to the top left, so resizing the window does
    // not move it. The attachment it is meant to have is noted and applied after setFrameRect().
    auto attachLater = [&attachments](UView* view, uint32 bits)
    {
        view->setAttachment(UView::kAttachLeft | UView::kAttachTop);
        attachments.emplace_back(view, uint16(bits));
    };

    pathLine = new UTextView(URect(m, y, kWidth - 2 * m - buttonWidth, y + s), u"", 0, nullptr);
    pathLine->setAttachment(UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight);
    addView(pathLine);
    // The dialog keeps a pointer to the button's value, because update() tells the buttons apart
    // by comparing the sender with it. The destructor releases it.
    parentValue = new UValue;
    parentValue->setController(this, kParentTag, false);
    auto* parentButton = new UTextButton(URect(kWidth - m - buttonWidth, y, kWidth - m, y + s), 1,
                                         parentValue, selectorDialogText(u"Parent"));
    parentButton->setAttachment(UView::kAttachTop | UView::kAttachRight);
    addView(parentButton);
    y += s + m;

    auto* columns = new UColumnList(0);
    // The columns fill the list exactly: the size and date columns take 90 + 160 = 250, and the
    // name column gets the rest of the width between the margins.
    columns->addColumn(kWidth - 2 * m - 250, selectorDialogText(u"Name"), 80);
    columns->addColumn(90, selectorDialogText(u"Size"), 40);
    columns->addColumn(160, selectorDialogText(u"Date"), 60);
    // Only the mode for opening several files allows more than one selected row.
    const uint64 listStyle = 0x12 | UMatrixView::kRowSelection |
                             (request.kind == UFileSelector::kOpenFiles ? 0 : UMatrixView::kSingleSelection);
    list = new UMatrixView(URect(m, y, kWidth - m, y + kListHeight), listStyle,
                           new UFileSelectorListDef(this), columns, -1, 0);
    list->setRowHeight(18);
    list->setAttachment(UView::kAttachAll);
    // The frame is noted before the window changes its height, because the list is attached to all
    // sides and grows along with it. It is put back further down.
    const URect listFrame = list->getFrameRect();
    addView(list);
    y += kListHeight + m;

    // The added view, in the custom area below the list.
    if (request.accessory && request.accessory->isA("UView"))
    {
        auto* added = static_cast<UView*>(request.accessory);
        URect frame = added->getFrameRect();
        // The view keeps its size and is moved so that its top left corner lies at the margin,
        // directly below the list.
        frame.offset(m - frame.left, y - frame.top);
        added->setFrameRect(frame, false);
        // The list takes what the window grows by: the area below it keeps
        // to the bottom edge, or the list would run under the added view.
        attachLater(added, (added->getAttachment() & ~(UView::kAttachTop | UView::kAttachBottom)) |
                               UView::kAttachBottom);
        // The dialog gets a reference of its own to the view; present() gives it back after taking
        // the view out again.
        added->retain();
        addView(added);
        if (request.selector) request.selector->onAdjustRect(frame.left, frame.top);
        y = frame.bottom + m;
    }

    if (!request.popupEntries.empty())
    {
        typeValue = new UStringListValue;
        for (const String& entry : request.popupEntries)
            typeValue->appendString(selectorDialogWide(entry).c_str());
        // The value is set before the dialog becomes its controller, so the initial selection is
        // not taken for a pick by the user. A selection of -1 shows the first entry.
        typeValue->setValue(std::max(0, request.popupSelection));
        typeValue->setController(this, kTypeTag, false);
        typeMenu = new UOptionMenu(URect(m, y, m + 300, y + s), typeValue, UOptionMenu::kFramed);
        attachLater(typeMenu, UView::kAttachLeft | UView::kAttachBottom);
        addView(typeMenu);
        y += s + m;
    }
    if (request.kind == UFileSelector::kSaveFile)
    {
        // The title takes its width at the left, the field the rest. Escape
        // in the field cancels the dialog, as it does elsewhere in it.
        nameField =
            new UTextEdit(URect(m, y, kWidth - m, y + s),
                          UTextDisplay::kFramed | UTextDisplay::kTitleLeft | UTextDisplay::kTitleFieldWidth |
                              UTextEdit::kCloseWindow,
                          request.proposedName, selectorDialogText(u"Name:"), -1);
        attachLater(nameField, UView::kAttachLeft | UView::kAttachBottom | UView::kAttachRight);
        addView(nameField);
        y += s + m;
    }
    if (foldersOnly())
    {
        newFolderValue = new UValue;
        newFolderValue->setController(this, kNewFolderTag, false);
        newFolderButton = new UTextButton(URect(m, y, m + 120, y + s), 1, newFolderValue,
                                          selectorDialogText(u"New Folder"));
        attachLater(newFolderButton, UView::kAttachLeft | UView::kAttachBottom);
        addView(newFolderButton);
    }
    URect frame = getFrameRect();
    // `y` now lies below the last view, or at the row of the New Folder button when there is one.
    // The height adds one more row for the buttons and three margins.
    frame.bottom = frame.top + y + s + 3 * m;
    setFrameRect(frame, false);
    // The window has its final height now, so the attachments apply to later resizing by the user
    // only.
    for (const auto& [view, bits] : attachments)
        view->setAttachment(bits);
    // The list followed the window to its final height: back to its place
    // above the views below it (its scroll bar takes the size it has).
    list->setFrameRect(listFrame, false);
    addButtons();
    // Every kind stores its size under the same name: a smaller kind's size
    // must not squeeze the list, name field or added view of a taller one.
    setSizeLimits(URect(getWidth(), getHeight(), 0, 0));
    if (auto* parent = request.window && request.window->isA("UWindow")
                           ? static_cast<UWindow*>(request.window)
                           : nullptr)
    {
        // The parent's reference, given back when present() takes the dialog off it.
        retain();
        parent->addChildWindow(this);
    }

    // What the user types goes to the name, or moves in the list.
    setInitialFocus(nameField ? static_cast<UView*>(nameField) : list->getMatrixClient());

    // The candidates are tried in order: the folder the selector computed, the file system's
    // default folder if it is absolute, then the home folder. This comes last in the constructor
    // because showFolder() needs the list and the path line, and it already reports the location
    // to the selector.
    FNPath start(FPath::kFolder);
    if (request.startFolder)
        start = *request.startFolder;
    else if (FNFileSystem* system = FNFileSystem::instance();
             system && system->getDefaultFolder() && system->getDefaultFolder()->isAbsolute())
        start = *system->getDefaultFolder();
    else if (FNPath* home = UPlatformController::getFolder(5))
    {
        // Nothing asked for: the user's home, where the desktop's own file
        // dialogs start, rather than the root.
        start = *home;
        home->releaseRef();
    }
    // A start folder not made yet (a projects folder before the first
    // project): the nearest folder above it that exists, not the root.
    for (int32 depth = 0; !showFolder(start); ++depth)
    {
        // If /p/new/songs is asked for and only /p exists, songs and new fail in turn and /p is
        // shown. The loop gives up and shows the root when there is no folder above, when
        // ascending changes nothing, or after more than 256 steps.
        FNPath above(start);
        if (depth > 256 || !above.ascend() || above == start)
        {
            showFolder(FNPath(u"/", FPath::kFolder));
            break;
        }
        start = above;
    }
}

UFileSelectorDialog::~UFileSelectorDialog()
{
    for (UValue* value : {parentValue, newFolderValue, static_cast<UValue*>(typeValue)})
        if (value)
        {
            // Others may still hold the values, so they are detached from the dialog first;
            // otherwise a later change would call a dialog that is gone.
            value->setController(nullptr, 0, false);
            value->releaseRef();
        }
    folder->releaseRef();
}

void UFileSelectorDialog::present(const UFileSelector::Request& request, UFileSelector::Answer& answer)
{
    UFileSelectorDialog* dialog = selectorDialogFor(request, answer);
    // The call returns when the dialog has ended. The answer was filled by accept() or emptied by
    // cancel() by then, and the dialog object is still alive for the clean-up below.
    dialog->runModal();
    if (UWindow* parent = dialog->getHost()) parent->removeChildWindow(dialog);
    // The added view stays the caller's.
    if (request.accessory && request.accessory->isA("UView"))
    {
        auto* added = static_cast<UView*>(request.accessory);
        if (dialog->removeView(added)) added->release();
    }
    // If the dialog ended through neither accept() nor cancel(), the selector has not heard of it
    // yet.
    if (!dialog->decided && request.selector) request.selector->onCancel();
    dialog->release();
}

bool UFileSelectorDialog::foldersOnly() const
{
    return request.kind == UFileSelector::kChooseFolder || request.kind == UFileSelector::kNewFolder;
}

bool UFileSelectorDialog::listsAsFile(const FPath& entry) const
{
    if (!entry.isFolder()) return true;
    // A package: a folder that shows as one file when packages are allowed.
    const std::u16string name = selectorDialogWide(entry.getName());
    // The name must be longer than the suffix, and the comparison is case-sensitive: "a.bundle" is
    // a package, "a.BUNDLE" is not. When the request does not allow packages, or only folders are
    // chosen, a package is listed as a plain folder that can be entered.
    const std::u16string suffix = u".bundle";
    const bool package =
        name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    return package && request.allowPackages && !foldersOnly();
}

bool UFileSelectorDialog::showFolder(const FNPath& shown)
{
    FNFileSystem* system = FNFileSystem::instance();
    // The check is made on a copy, and `folder` changes only after it has succeeded. On failure
    // the list, the path line and the selector all stay with the folder shown before.
    FNPath candidate(shown);
    candidate.setKind(FPath::kFolder);
    if (!system || !system->folderExists(&candidate)) return false;
    *folder = candidate;
    refreshList();
    String text;
    folder->getFullPath(text);
    text.toWideString();
    pathLine->setText(text.text16());
    // The selector is told last, when the list and the path line already show the new folder.
    if (request.selector) request.selector->onNewLocation();
    return true;
}

void UFileSelectorDialog::refreshList()
{
    // Without a file system, or without an iterator for the folder, the list just ends up empty.
    entries.clear();
    FNFileSystem* system = FNFileSystem::instance();
    if (FFileIterator* iterator = system ? system->newIterator(folder, false) : nullptr)
    {
        while (FPath* item = iterator->next())
        {
            const std::u16string name = selectorDialogWide(item->getName());
            // Entries whose name starts with a dot are left out in every mode.
            if (name.empty() || name[0] == u'.') continue;
            const bool asFile = listsAsFile(*item);
            if (foldersOnly() && !item->isFolder()) continue;
            if (asFile && request.kind != UFileSelector::kSaveFile && request.selector && !foldersOnly())
            {
                FNPath probe(*static_cast<FNPath*>(item));
                // filterEntry() lets every folder through. A package is therefore tested as a
                // file, so that its extension counts against the current type. The save mode
                // filters nothing and lists all files.
                probe.setKind(FPath::kFile);
                if (!request.selector->filterEntry(probe)) continue;
            }
            Entry entry;
            entry.name = String(name.c_str());
            entry.folder = !asFile;
            if (item->isA("FNPath"))
            {
                std::string native;
                struct stat status
                {
                };
                // If the native path or the file's status cannot be had, the entry is listed all
                // the same, with the size and time it was created with.
                if (static_cast<FNPath*>(item)->toNative(native) && ::stat(native.c_str(), &status) == 0)
                {
                    entry.size = int64(status.st_size);
                    entry.modified = int64(status.st_mtime);
                }
            }
            entries.push_back(entry);
        }
        iterator->releaseRef();
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b)
              {
                  // Folders come before files, and names are compared only within each group.
                  // Packages shown as files sort among the files.
                  if (a.folder != b.folder) return a.folder;
                  return a.name.naturalCompare(b.name, true) < 0;
              });
    // The selection is kept by row number, and the same numbers now stand for other entries, so it
    // is cleared before the new count is set.
    list->deselectAll();
    list->setRowCount(int32(entries.size()));
    list->invalidate();
}

bool UFileSelectorDialog::goToParent()
{
    FNPath parent(*folder);
    // False when there is no folder above, or when showFolder() cannot show it; the present folder
    // stays in both cases.
    if (!parent.ascend()) return false;
    return showFolder(parent);
}

int32 UFileSelectorDialog::findEntry(const char16* name) const
{
    // The name is compared without the slash that the list draws after folders.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name) return int32(i);
    return -1;
}

void UFileSelectorDialog::clickEntry(int32 row, bool open)
{
    if (row < 0 || row >= int32(entries.size())) return;
    const Entry& entry = entries[std::size_t(row)];
    FNPath path(*folder);
    path.descend(selectorDialogWide(entry.name).c_str(), entry.folder ? FPath::kFolder : FPath::kFile);
    // A row that is already selected is left alone, so clicking one of several selected files
    // keeps the others selected.
    if (!list->isRowSelected(row))
    {
        list->deselectAll();
        list->selectRow(row);
    }
    if (request.selector) request.selector->onSelectEntry(&path);
    // In the save mode a click on a file only offers its name. The user can still change it, and
    // accept() reads the field rather than the list.
    if (!entry.folder && request.kind == UFileSelector::kSaveFile)
        setFileName(selectorDialogWide(entry.name).c_str());
    // Opening enters a folder and confirms a file. `entry` refers into the list that showFolder()
    // rebuilds, so it must not be used after that call.
    if (!open) return;
    if (entry.folder)
        showFolder(path);
    else
        accept();
}

void UFileSelectorDialog::chooseType(int32 entry)
{
    // When the choice came from the menu itself, the value equals `entry` already and is not set
    // again; a call from elsewhere brings the menu into line first.
    if (typeValue && typeValue->getValue() != entry) typeValue->setValue(entry);
    if (request.selector) request.selector->onPopupChoice(entry);
    // The selector must know the new type before the list is read again, since filterEntry() uses
    // it. The save mode does not filter, so its list stays as it is.
    if (request.kind != UFileSelector::kSaveFile) refreshList();
}

void UFileSelectorDialog::setFileName(const char16* name)
{
    if (nameField && nameField->getValue()) nameField->getValue()->fromString(name);
}

String UFileSelectorDialog::getFileName() const
{
    String text;
    // Only the save dialog has the field; in the other modes the result is empty.
    if (nameField && nameField->getValue()) nameField->getValue()->toString(text);
    return text;
}

bool UFileSelectorDialog::makeNewFolder(const char16* name)
{
    FNFileSystem* system = FNFileSystem::instance();
    if (!system) return false;
    FNPath made(*folder);
    made.descend(name, FPath::kFolder);
    // The name is made unique before the folder is created, so a second "New Folder" in the same
    // place does not collide with the first. On success the dialog moves into the new folder, on
    // failure the list stays.
    made.makeUnique();
    if (!system->createFolder(&made)) return false;
    return showFolder(made);
}

bool UFileSelectorDialog::accept()
{
    answer.paths.removeAll();
    if (request.kind == UFileSelector::kSaveFile)
    {
        String name = getFileName();
        // Without a name there is nothing to save to: the dialog stays open and the answer remains
        // empty.
        if (name.isEmpty()) return false;
        auto* path = new FNPath(*folder);
        path->descend(selectorDialogWide(name).c_str(), FPath::kFile);
        answer.paths.add(path);
    }
    else
    {
        for (int32 row = 0; row < int32(entries.size()); ++row)
        {
            if (!list->isRowSelected(row)) continue;
            const Entry& entry = entries[std::size_t(row)];
            // A selection may mix folders and files, and only the kind asked for counts. When
            // opening files, a selected folder is skipped; if nothing else is selected, the method
            // returns false and the dialog stays open.
            if (entry.folder != foldersOnly()) continue;
            auto* path = new FNPath(*folder);
            path->descend(selectorDialogWide(entry.name).c_str(),
                          entry.folder ? FPath::kFolder : FPath::kFile);
            answer.paths.add(path);
        }
        // A folder dialog without a selected folder chooses the one shown.
        if (foldersOnly() && answer.paths.count() == 0) answer.paths.add(new FNPath(*folder));
        if (answer.paths.count() == 0) return false;
    }
    // Set before closing, so that close() does not turn the confirmed choice into a cancel.
    decided = true;
    setModalAnswer(kOkTag);
    UModalDialog::close();
    return true;
}

void UFileSelectorDialog::cancel()
{
    answer.paths.removeAll();
    // The selector hears of the cancel only once, even if the dialog had been decided before.
    if (!decided && request.selector) request.selector->onCancel();
    decided = true;
    setModalAnswer(kCancelTag);
    UModalDialog::close();
}

bool UFileSelectorDialog::close()
{
    // The close box, Escape and the modal keys end the dialog as Cancel.
    if (!decided)
    {
        cancel();
        return true;
    }
    return UModalDialog::close();
}

void UFileSelectorDialog::update(CmObject* sender, int32 message)
{
    auto* value = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    if (!value) return UModalDialog::update(sender, message);
    // The menu is handled before the test for zero below, because 0 is a valid entry here. For the
    // buttons, 0 means not pressed.
    if (value == typeValue)
    {
        chooseType(value->getValue());
        return;
    }
    if (value->getValue() == 0) return UModalDialog::update(sender, message);
    if (value == parentValue)
    {
        // The value goes back to 0 so that the next press changes it again. The notification this
        // causes carries 0 and ends in the base class.
        value->setValue(0);
        goToParent();
    }
    else if (value == newFolderValue)
    {
        value->setValue(0);
        makeNewFolder(selectorDialogText(u"New Folder"));
    }
    else if (value->getTag() == kOkTag)
        accept();
    else if (value->getTag() == kCancelTag)
        cancel();
    else
        UModalDialog::update(sender, message);
}

bool UFileSelectorDialog::onKeyDown(const UKeyCode& key)
{
    if (key.virtualKey == UKeyCode::kReturn && !key.character)
    {
        // accept() comes first, so Return confirms whatever can be confirmed. In the save mode a
        // typed name wins over a selected folder, and a folder dialog takes the selected folder
        // instead of entering it. Only when accept() refuses is a selected folder opened.
        if (!accept())
        {
            // Return on a folder opens it.
            const int32 row = list->firstSelectedRow();
            if (row >= 0 && entries[std::size_t(row)].folder) clickEntry(row, true);
        }
        // Return counts as handled even if nothing could be confirmed or opened.
        return true;
    }
    if (key.virtualKey == UKeyCode::kEscape)
    {
        cancel();
        return true;
    }
    return UModalDialog::onKeyDown(key);
}
