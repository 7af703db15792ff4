/*
 * Decides for a search which file system objects to keep, either by a text in the leaf name or by
 * file type. For names, the settings live in value objects shared between the filter and its
 * controls, and prepare(view, false) turns text and case choice into one pattern that accept then
 * matches. The search folder takes another way: the switch's value reports to update, which asks
 * for a folder, keeps it in the filter, stores it as a default path and refreshes the label.
 * createView reads that default path back, so the choice carries over to the next view.
 */
#include "gui/files/cmobjectfilter.h"

#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/utextswitch.h"
#include "gui/files/ufileselector.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"

using Veltraxon::String;

namespace
{

const UTranslatedString filterFindFile(u"Find File");
const UTranslatedString filterNameTitle(u"Name");
const UTranslatedString filterCaseTitle(u"Case Sensitive");
const UTranslatedString filterFolderTitle(u"Search Folder");
const UTranslatedString filterAll(u"All");
const UTranslatedString filterSetFolderTitle(u"Set Search Folder");

constexpr int32 kFilterViewWidth = 400;
constexpr int32 kFilterViewHeight = 50;
constexpr int32 kFilterTextSwitchStyle = 4;
constexpr int32 kFilterNameEditStyle = 17;

// Two nulls count as the same folder, a null and a folder do not. Cancelling the chooser while no
// folder is set is therefore no change, while cancelling with a folder set is one.
bool filterSameFolder(const FNPath* a, const FNPath* b)
{
    if (!a || !b) return a == b;
    return *a == *b;
}

} // namespace

// ----- CmFileNameFilter -----

CmFileNameFilter::CmFileNameFilter(const char16* name)
    : nameValue(new UStringValue(name)), caseValue(new UValue)
{
}

// The switch may still hold folderValue after the filter has gone, so the value is cut off from
// its controller before the reference is dropped; otherwise a later click would report to a
// deleted filter.
CmFileNameFilter::~CmFileNameFilter()
{
    if (folderValue)
    {
        folderValue->setController(nullptr, 0, false);
        folderValue->releaseRef();
    }
    nameValue->releaseRef();
    caseValue->releaseRef();
    if (searchFolder) searchFolder->releaseRef();
}

const char16* CmFileNameFilter::getName()
{
    return filterFindFile.getText();
}

const String& CmFileNameFilter::getSearchText() const
{
    return nameValue->getString();
}

bool CmFileNameFilter::isCaseSensitive() const
{
    return caseValue->getValue() != 0;
}

// The old folder's reference is dropped before the new one is stored, so a caller that passes the
// folder already held must bring a reference of its own. The label is not touched; update and
// createView call showSearchFolder afterwards.
void CmFileNameFilter::setSearchFolder(FNPath* folder)
{
    if (searchFolder) searchFolder->releaseRef();
    searchFolder = folder;
}

void CmFileNameFilter::forgetView()
{
    folderButton = nullptr;
    folderLabel = nullptr;
}

bool CmFileNameFilter::accept(CmObject* object)
{
    // The class check has to come before the cast, since candidates arrive as plain CmObject
    // pointers.
    if (!object || !object->isA("FNPath")) return false;
    auto* path = static_cast<FNPath*>(object);
    // A link whose target is missing leads nowhere the user could open.
    if (path->getKind() == FPath::kLink) return false;
    String leaf(path->getName());
    leaf.toWideString();
    return pattern.matches(leaf.text16());
}

void CmFileNameFilter::prepare(UView* /*view*/, bool enable)
{
    nameValue->setEnabled(enable);
    caseValue->setEnabled(enable);
    if (folderValue) folderValue->setEnabled(enable);
    if (folderButton) folderButton->setEnabled(enable);
    // The end of a search only unlocks the controls. The pattern stays as it was built until the
    // next search begins.
    if (enable) return;
    String text(nameValue->getString());
    text.toWideString();
    String built;
    // The pattern must cover the whole leaf name, so the text is wrapped in wildcards to be found
    // anywhere in it: "kick" becomes "*kick*" and matches "my kick 2.wav". An empty text becomes a
    // single "*", which accepts any name.
    if (text.isEmpty())
        built.assign(u"*");
    else
    {
        built.assign(u"*");
        built.append(text.text16());
        built.append(u"*");
    }
    built.toWideString();
    pattern = CmRegularExpression(built.text16(), isCaseSensitive());
}

void CmFileNameFilter::showSearchFolder()
{
    // Without a label there is nothing to refresh, as before the first createView or after
    // forgetView.
    if (!folderLabel) return;
    if (!searchFolder)
    {
        folderLabel->setTitle(filterAll.getText());
        return;
    }
    String text;
    // The bare name stands in when the folder yields no full path, so that the label does not go
    // blank.
    if (!searchFolder->getFullPath(text) || text.isEmpty()) text.assign(searchFolder->getName());
    text.toWideString();
    folderLabel->setTitle(text.text16());
}

UView* CmFileNameFilter::createView()
{
    // The remembered folder, when it still exists.
    auto* remembered = new FNPath(FPath::kFolder);
    FNFileSystem* system = FNFileSystem::instance();
    String rememberedText;
    if (remembered->getDefaultPath(kBasePathKey) && remembered->getFullPath(rememberedText) &&
        !rememberedText.isEmpty() && system && system->folderExists(remembered))
    {
        // The reference made above passes to the filter here, while the other branch drops it. A
        // remembered folder that still exists replaces one set earlier through setSearchFolder;
        // otherwise the earlier one stays.
        remembered->setKind(FPath::kFolder);
        setSearchFolder(remembered);
    }
    else
        remembered->releaseRef();

    UScheme* scheme = UScheme::getDefault();
    const int32 m = scheme ? scheme->getMetric(UScheme::kMargin) : 8;
    const int32 row = scheme ? scheme->getMetric(UScheme::kDataFieldHeight) : 16;
    auto* view = new UView(Veltraxon::Rect(0, 0, kFilterViewWidth, kFilterViewHeight));
    const int32 inner = kFilterViewWidth - 2 * m;
    int32 y = m;

    auto* edit = new UTextEdit(Veltraxon::Rect(m, y, m + inner, y + row), kFilterNameEditStyle, nameValue,
                               filterNameTitle.getText(), inner - 50);
    edit->setAttachment(UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight);
    view->addView(edit);
    y += row + m;

    auto* check =
        new UCheckBox(Veltraxon::Rect(m, y, m + inner, y + row), caseValue, filterCaseTitle.getText());
    check->setAttachment(UView::kAttachLeft | UView::kAttachTop);
    view->addView(check);
    y += row + m;

    // On a second call the earlier view's switch may still hold the old value. It is detached
    // first, so that only the newest switch reaches update.
    if (folderValue)
    {
        folderValue->setController(nullptr, 0, false);
        folderValue->releaseRef();
    }
    folderValue = new UValue;
    folderValue->setController(this, kSearchFolderTag, false);
    folderButton = new UTextSwitch(Veltraxon::Rect(m, y, m + 100, y + row), nullptr,
                                   filterFolderTitle.getText(), kFilterTextSwitchStyle, folderValue);
    folderButton->setAttachment(UView::kAttachLeft | UView::kAttachTop);
    // The switch is fitted to its title before its right edge is read, because the label starts
    // one margin after that edge: a switch ending at 90 with a margin of 8 puts the label at 98.
    folderButton->sizeToFit(0, 0);
    view->addView(folderButton);
    const int32 labelLeft = folderButton->getFrameRect().right + m;
    folderLabel = new ULabel(URect(labelLeft, y, m + inner, y + row), nullptr, ULabel::kAlignLeft);
    folderLabel->setAttachment(UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight);
    view->addView(folderLabel);
    showSearchFolder();

    // The height given at construction is replaced by what the rows need. With the fallback
    // metrics (margin 8, row 16) the rows start at 8, 32 and 56, so the height becomes 56 + 16 + 8
    // = 80.
    URect frame = view->getFrameRect();
    frame.bottom = frame.top + y + row + m;
    view->setFrameRect(frame, false);
    return view;
}

void CmFileNameFilter::update(CmObject* sender, int32 /*message*/)
{
    if (!sender || sender != folderValue || folderValue->getTag() != kSearchFolderTag) return;
    // The switch reports its press and its release: the press chooses.
    if (folderValue->getValue() == 0) return;

    // Null stands for a cancelled chooser. The result is copied because the selector ends with the
    // inner block, and the copy's reference is the one setSearchFolder takes over.
    FNPath* chosen = nullptr;
    {
        UFileSelector selector(UFileSelector::kChooseFolder, filterSetFolderTitle.getText(), searchFolder);
        if (selector.run() > 0)
            if (FNPath* result = selector.getResult(0)) chosen = new FNPath(*result);
    }
    if (filterSameFolder(chosen, searchFolder))
    {
        if (chosen) chosen->releaseRef();
        return;
    }
    setSearchFolder(chosen);
    // Having no folder is stored too, as a path without a location; createView passes over a
    // remembered path whose text is empty, so the older folder does not come back.
    if (searchFolder)
        searchFolder->setDefaultPath(kBasePathKey);
    else
        FNPath(FPath::kFolder).setDefaultPath(kBasePathKey);
    showSearchFolder();
}

// ----- CmFileTypeFilter -----

CmFileTypeFilter::CmFileTypeFilter(CmContainer* list)
{
    // The list only refers to the types, so whoever made them must keep them alive as long as the
    // filter is used.
    types.ownership = 0;
    if (!list) return;
    CmIterator* it = list->newIterator();
    while (it && !it->done())
        if (CmObject* element = it->next()) types.append(element);
    delete it;
}

CmFileTypeFilter::CmFileTypeFilter(FFileType* type)
{
    types.ownership = 0;
    if (type) types.append(type);
}

const char16* CmFileTypeFilter::getName()
{
    return filterFindFile.getText();
}

bool CmFileTypeFilter::accept(CmObject* object)
{
    if (!object || !object->isA("FNPath")) return false;
    // One matching type is enough. With an empty list the loop does not run and every path is
    // refused.
    FFileType& type = static_cast<FNPath*>(object)->getFileType();
    for (int32 i = 0; i < types.count(); ++i)
    {
        CmObject* element = types.at(i);
        if (element && element->isA("FFileType") && static_cast<FFileType*>(element)->matches(type))
            return true;
    }
    return false;
}
