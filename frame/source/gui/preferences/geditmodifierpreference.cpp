#include "gui/layout/useparatorview.h"
#include "gui/preferences/geditmodifierpreference.h"

#include "base/archive/fattributes.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextdisplay.h"
#include "gui/text/utextview.h"
#include "gui/views/geditmodifierpool.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/ustringlist.h"
#include "gui/views/uwindow.h"
#include "gui/windows/uframe.h"
#include "storage/xml/fxmlarchive.h"

#include <algorithm>

namespace
{
const UTranslatedString kModPageTitle(u"Tool Modifiers");
const UTranslatedString kModPageCategories(u"Categories");
const UTranslatedString kModPageAction(u"Action");
const UTranslatedString kModPageModifiers(u"Modifiers");
const UTranslatedString kModPageAssign(u"Assign");
const UTranslatedString kModPageNone(u"(none)");
const UTranslatedString kModPageHint(u"Press the 'Assign' Button while Holding Down Modifier Keys");
constexpr const char16* kModPageUsedSource = u"This modifier combination is used by %s.\nDo you want to overwrite it?";
const UTranslatedString kModPageUsed(kModPageUsedSource);
const UTranslatedString kModPageOverwrite(u"Overwrite");
const UTranslatedString kModPageCancel(u"Cancel");

// The keys in the translated text form; empty for none.
Veltraxon::String modPageKeysText(uint32 modifiers)
{
    Veltraxon::String text;
    if (modifiers) UKeyCode(0, 0, static_cast<uint8>(modifiers)).toString(text, true, true);
    return text;
}

const char16* modPageTranslated(const char8* name, Veltraxon::String& wide)
{
    wide.assign(name ? name : "");
    wide.toWideString();
    return UTranslator::global()->translate(wide.text16());
}

// One pool's assignments into another, through an attribute list.
void modPageCopyAssignments(GEditModifierPool& from, GEditModifierPool& into)
{
    FAttributes list;
    from.storeAttributes(list);
    into.restoreAttributes(list);
}

} // namespace

// ===========================================================================
// PToolActionDef

bool PToolActionDef::getCellText(int32 column, int32 row, Veltraxon::String& out) const
{
    if (!group || row < 0 || row >= group->countActions()) return false;
    if (column == 0)
    {
        Veltraxon::String wide;
        out.assign(modPageTranslated(group->getActionName(row), wide));
        return true;
    }
    if (column == 1)
    {
        const int32 keys = group->getModifiersAt(row);
        out = keys ? modPageKeysText(static_cast<uint32>(keys)) : Veltraxon::String(kModPageNone.getText());
        return true;
    }
    return false;
}

bool PToolActionDef::drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row)
{
    Veltraxon::String text;
    if (!getCellText(column, row, text)) return false;
    port.drawString(text.text16(), cell, 0x1, 2);
    return true;
}

// ===========================================================================
// GEditModifierView

GEditModifierView::GEditModifierView(const URect& frame, GEditModifierPool* edited)
    : UView(URect(0, 0, frame.getWidth(), frame.getHeight())), pool(edited)
{
    setFrameRect(frame, false);
    UScheme* scheme = UScheme::current();
    const int32 m = std::max<int32>(scheme->getMetric(0), 4);
    const int32 width = frame.getWidth();
    const int32 height = frame.getHeight();
    const int32 buttonHeight = std::max<int32>(scheme->getMetric(1), 20);
    const int32 hintHeight = 2 * buttonHeight;
    const int32 listBottom = height * 3 / 4;

    // The groups on the left.
    categoryList = new UStringList(URect(m, m, m + 150, listBottom), 0, 0, kModPageCategories.getText());
    categoryList->setAttachment(kAttachLeft | kAttachTop | kAttachBottom);
    if (pool)
        for (int32 i = 0; i < pool->countGroups(); ++i)
            categoryList->addString(pool->getGroup(i)->getName().text8());
    categoryList->attachToSelection(this, kCategoryTag);
    addView(categoryList);

    // The table of the shown group's actions to its right.
    auto* columns = new UColumnList;
    columns->addColumn(150, kModPageAction.getText());
    columns->addColumn(80, kModPageModifiers.getText());
    actionDef = new PToolActionDef;
    const int32 tableLeft = m + 150 + m;
    actionTable = new UMatrixView(URect(tableLeft, m, std::max(tableLeft + width / 4, width - m), listBottom), 0,
                                  actionDef, columns, -1, 0);
    actionTable->setAttachment(kAttachAll);
    addView(actionTable);
    // The list keeps at least a sixth of the width, the table a quarter.
    auto* separator = new USeparatorView(categoryList, actionTable, 0);
    separator->setMinBefore(width / 6);
    separator->setMinAfter(width / 4);
    addView(separator);

    // The held keys and the button under them.
    const int32 displayTop = listBottom + m;
    modifierDisplay = new UTextDisplay(URect(m, displayTop, width - m, displayTop + buttonHeight), 0, nullptr,
                                       nullptr, -1);
    modifierDisplay->setAttachment(kAttachLeft | kAttachRight | kAttachBottom);
    addView(modifierDisplay);
    assignValue = new UValue;
    assignValue->setController(this, kAssignTag, false);
    const int32 buttonTop = displayTop + buttonHeight + m;
    if (UView* button = scheme->createControl(0, URect(m, buttonTop, m + 100, buttonTop + buttonHeight),
                                              kModPageAssign.getText(), 0, assignValue))
    {
        button->setAttachment(kAttachLeft | kAttachBottom);
        addView(button);
    }

    // The hint at the bottom.
    const int32 hintTop = std::max(buttonTop + buttonHeight + m, height - hintHeight - m);
    auto* hintFrame = new UFrame(URect(m, hintTop, width - m, hintTop + hintHeight), 2, nullptr);
    hintFrame->setAttachment(kAttachLeft | kAttachRight | kAttachBottom);
    auto* hint = new UTextView(URect(m, 2, width - 3 * m, hintHeight - 2), kModPageHint.getText(),
                               UTextView::kLeft | UTextView::kWordWrap, nullptr);
    hintFrame->addView(hint);
    addView(hintFrame);

    if (pool && pool->countGroups() > 0) categoryList->setSelection(0);
    selectGroup(0);
}

GEditModifierView::~GEditModifierView()
{
    if (categoryList) categoryList->attachToSelection(nullptr, kCategoryTag);
    if (assignValue)
    {
        assignValue->setController(nullptr, kAssignTag, false);
        assignValue->releaseRef();
    }
}

void GEditModifierView::selectGroup(int32 index)
{
    if (index < 0 || !pool || !actionDef || !actionTable) return;
    GEditModifiers* group = index < pool->countGroups() ? pool->getGroup(index) : nullptr;
    UWindow* window = getWindow();
    const bool lock = window && !window->hasState(UWindow::kUpdateLocked);
    if (lock) window->setUpdateLocked(true);
    actionDef->group = group;
    actionTable->setRowCount(group ? group->countActions() : 0);
    actionTable->redrawRow(-1);
    if (lock) window->setUpdateLocked(false);
}

void GEditModifierView::update(CmObject* sender, int32 message)
{
    if (sender == pool)
    {
        if (actionTable) actionTable->redrawRow(-1);
        return;
    }
    auto* value = dynamic_cast<UValue*>(sender);
    if (!value) return;
    if (value->getTag() == kCategoryTag)
        selectGroup(value->getValue());
    else if (value->getTag() == kAssignTag && value->getValue() >= 0)
        assign();
    (void)message;
}

void GEditModifierView::setHeldModifiers(uint32 modifiers)
{
    if (modifiers == heldModifiers) return;
    heldModifiers = modifiers;
    if (modifierDisplay) modifierDisplay->setText(modPageKeysText(modifiers));
}

void GEditModifierView::onIdle(int64 /*now*/)
{
    setHeldModifiers(static_cast<uint32>(UController::instance().getModifiers()));
}

bool GEditModifierView::attached(UView* parent)
{
    UController::instance().addIdleView(this);
    return UView::attached(parent);
}

bool GEditModifierView::removed(UView* parent)
{
    UController::instance().removeIdleView(this);
    return UView::removed(parent);
}

void GEditModifierView::assign()
{
    GEditModifiers* group = actionDef ? actionDef->group : nullptr;
    if (!group || !actionTable) return;
    const int32 keys = static_cast<int32>(heldModifiers);
    const int32 row = actionTable->firstSelectedRow();
    // Without a selected action an overwrite would clear the other action and
    // assign nothing: stop before asking.
    if (row < 0 || row >= group->countActions()) return;
    if (keys != 0)
        for (int32 other = 0; other < group->countActions(); ++other)
        {
            if (other == row || group->getModifiersAt(other) != keys) continue;
            Veltraxon::String wide;
            const Veltraxon::String question =
                GPreferenceManager::formatMessage(kModPageUsed.getText(), kModPageUsedSource,
                                                  modPageTranslated(group->getActionName(other), wide));
            if (UAlert::ask(question.text16(), kModPageOverwrite.getText(), kModPageCancel.getText()) != 1) return;
            group->setModifiersAt(other, 0);
            actionTable->redrawRow(other);
            break;
        }
    group->setModifiersAt(row, keys);
    actionTable->redrawRow(row);
}

// ===========================================================================
// GEditModifierPreference

GEditModifierPreference::GEditModifierPreference() : GPreference(kModPageTitle.getText()) {}

GEditModifierPreference::~GEditModifierPreference()
{
    if (editCopy) editCopy->releaseRef();
    if (savedCopy) savedCopy->releaseRef();
}

bool GEditModifierPreference::storeAttributes(FAttributes& attributes)
{
    GEditModifierPool* pool = editCopy ? editCopy : &GEditModifierPool::global();
    return pool->storeAttributes(attributes);
}

bool GEditModifierPreference::restoreAttributes(FAttributes& attributes)
{
    if (!savedCopy) savedCopy = new GEditModifierPool(GEditModifierPool::global());
    GEditModifierPool* pool = editCopy ? editCopy : &GEditModifierPool::global();
    pool->restoreAttributes(attributes);
    if (view) view->update(pool, 0);
    return true;
}

void GEditModifierPreference::revert()
{
    if (!savedCopy || !editCopy) return;
    modPageCopyAssignments(*savedCopy, *editCopy);
    if (view) view->update(editCopy, 0);
}

void GEditModifierPreference::apply()
{
    if (editCopy) modPageCopyAssignments(*editCopy, GEditModifierPool::global());
}

UView* GEditModifierPreference::createView(const URect& frame)
{
    if (!editCopy) editCopy = new GEditModifierPool(GEditModifierPool::global());
    URect rect(frame);
    if (rect.getWidth() < kMinimumWidth) rect.right = rect.left + kMinimumWidth;
    view = new GEditModifierView(rect, editCopy);
    return view;
}

void GEditModifierPreference::closeView()
{
    if (editCopy) editCopy->releaseRef();
    editCopy = nullptr;
    view = nullptr;
}

bool GEditModifierPreference::getDefaultsPath(FString& out) const
{
    out.assign("Edit Modifiers");
    return true;
}

void GEditModifierPreference::save()
{
    FXmlArchive::writeObject(kDocumentName, kRootElement, this, false);
}

void GEditModifierPreference::load()
{
    // The registered combinations are kept for revert before anything is
    // read; a missing document changes nothing.
    if (!savedCopy) savedCopy = new GEditModifierPool(GEditModifierPool::global());
    if (!FXmlArchive::settingsFileExists(kDocumentName)) return;
    FXmlArchive::loadFile(kDocumentName, kRootElement, this);
}
