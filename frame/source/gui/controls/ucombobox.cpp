/*
 * Keeps three parts in step: the box's own value, which the text view edits; the list value, which
 * supplies the choices; and the arrow, whose value reports presses. A press arrives in update()
 * and Down Arrow in onKeyDown(); both go to openChoices(), which runs a menu or a pop-up list and
 * blocks until it closes. A pick first moves the list value, then its text is copied into the
 * box's own value. The value constructors must bind the value before they build the text edit,
 * because the edit is handed getValue(). The pop-up routine sits behind a replaceable function
 * pointer.
 */
#include "gui/controls/ucombobox.h"

#include "base/controller/icontroller.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/utracking.h"
#include "gui/controls/uupdownbox.h"
#include "gui/description/fcontrolnodes.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/ufont.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextedit.h"
#include "gui/values/umenuvalue.h"
#include "gui/views/ustringlist.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupwindow.h"

#include <cstring>

CM_IMPLEMENT_CLASS(UComboBox, UControl, 0);

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Closes the pop-up once the list's selection changes.
class ChoiceCloser : public CmObject
{
public:
    explicit ChoiceCloser(UPopupWindow* window) : window(window) {}
    void update(CmObject*, int32 code) override
    {
        // Disposing the window ends the modal loop in showStringListPopup, so a single pick closes
        // the list.
        if (code == UValue::kChanged && window) window->dispose();
    }
    using CmObject::update;
    UPopupWindow* window;
};

// Blocks until the pop-up closes. Only a changed selection counts as a choice: with row 2
// preselected, picking row 0 answers 0, while picking row 2 again or dismissing the window answers
// -1.
int32 showStringListPopup(UComboBox*, const std::vector<Veltraxon::String>& texts, int32 selected,
                          const Rect& where)
{
    auto* window = new UPopupWindow(where, UPopupWindow::kCloseOnDeactivate, nullptr);
    auto* list = new UStringList(Rect(0, 0, where.getWidth(), where.getHeight()), 0, 0, nullptr);
    for (const Veltraxon::String& text : texts)
        list->addString(text.text16());
    if (selected >= 0 && selected < list->getCount())
    {
        list->setSelection(selected);
        list->scrollCellIntoView(0, selected);
    }
    window->addView(list);
    ChoiceCloser closer(window);
    // Attached after the preselection above, so setting the initial row cannot close the window
    // before it is shown.
    list->attachToSelection(&closer, 0);
    // The desktop holds the pop-up until it closes; the extra reference
    // keeps the list readable after that.
    UDesktop::addWindow(window, UPopupWindow::kPopupPlane);
    window->retain();
    window->show();
    window->runModal();
    // The list goes with the window; read the pick before releasing it.
    const int32 chosen = list->getSelection() != selected ? list->getSelection() : -1;
    // The closer lives on this stack frame, so the list has to forget it before the function
    // returns.
    list->attachToSelection(nullptr, 0);
    window->dispose();
    window->releaseRef();
    return chosen;
}

// Never null: setChoicePopup puts the default back for null, and openListChoices calls through it
// untested.
UComboBox::ChoicePopup choicePopup = &showStringListPopup;

UScheme& comboBoxScheme()
{
    return *UScheme::getDefault();
}

} // namespace

QUIVRA_OPTIONAL_SEAM(uComboBoxSetChoicePopupSeam, "UComboBox::setChoicePopup", "frame_gui");

// Null restores the built-in string list. The seam counts as installed only while a routine was
// explicitly given.
UComboBox::ChoicePopup UComboBox::setChoicePopup(ChoicePopup popup)
{
    uComboBoxSetChoicePopupSeam.setInstalled(popup != nullptr);
    ChoicePopup before = choicePopup;
    choicePopup = popup ? popup : &showStringListPopup;
    return before;
}

UComboBox::UComboBox(const Rect& frame, int32 style, UValue* value, UValue* list, const char16* title,
                     int32 fieldWidth)
    : UControl(frame, nullptr, value)
{
    // Has to precede the edit below, which would otherwise be built over the control's numeric
    // value.
    if (!value) bindOwnText();
    makeArrow();
    setListValue(list);
    // The edit and the arrow split the width without overlap: a box 120 wide gives the edit 0 to
    // 107 and the arrow 107 to 120.
    auto* edit = new UTextEdit(Rect(0, 0, getWidth() - kArrowWidth, getHeight()), style, getValue(), title,
                               fieldWidth);
    edit->setFrameRect(Rect(0, 0, getWidth() - kArrowWidth, getHeight()), true);
    edit->setAttachment(kAttachLeft | kAttachRight);
    textView = edit;
    addView(edit);
}

UComboBox::UComboBox(const Rect& frame, UValue* value, UValue* list, UView* view)
    : UControl(frame, nullptr, value)
{
    if (!value) bindOwnText();
    makeArrow();
    setListValue(list);
    setTextView(view);
}

UComboBox::UComboBox(const UComboBox& other)
    : UControl(other), listValue(other.listValue), textView(other.textView), listHeight(other.listHeight),
      comboFlags(other.comboFlags)
{
    if (listValue) listValue->retain();
}

UComboBox::~UComboBox()
{
    // The arrow's value still names this box as its controller; clearing that keeps it from
    // calling a destroyed object. The comparison leaves a controller set by someone else alone.
    // Copies and default-built boxes have no arrow.
    if (arrow && arrow->getValue() && arrow->getValue()->getController() == this)
        arrow->getValue()->setController(nullptr, kArrowTag, false);
    if (listValue) listValue->releaseRef();
}

void UComboBox::bindOwnText()
{
    // The control made a number for null; the box edits text.
    auto* text = new UStringValue;
    UControl::setValue(text);
    // setValue took a reference of its own, so the one from creation is given up here.
    text->releaseRef();
}

void UComboBox::makeArrow()
{
    // Set here so that both constructors taking a value start with it; a default-built box starts
    // with no flags.
    comboFlags |= kTargetUpdateOnSelect;
    arrow = new UUpDownBox(Rect(getWidth() - kArrowWidth, 0, getWidth(), getHeight() - 1),
                           UUpDownBox::kArrowDown, nullptr, nullptr);
    // update() recognises a press by this tag.
    arrow->getValue()->setController(this, kArrowTag, false);
    arrow->setAttachment(kAttachRight);
    addView(arrow);
}

void UComboBox::setTextView(UView* view)
{
    // The old view is removed and released only when it is a child of this box. In a copy the text
    // view still belongs to the original, so it stays untouched.
    if (textView && textView->getParent() == this && removeView(textView)) textView->releaseRef();
    textView = view;
    if (!view) return;
    view->setFrameRect(Rect(0, 0, getWidth() - kArrowWidth, getHeight()), true);
    addView(view);
}

void UComboBox::setListValue(UValue* value)
{
    // Retaining before releasing keeps the value alive when the same one is set again.
    if (value) value->retain();
    if (listValue) listValue->releaseRef();
    listValue = value;
}

void UComboBox::setFont(const UFont& font)
{
    // A text view of another class is left as it is.
    if (textView && textView->isA("UTextDisplay")) static_cast<UTextDisplay*>(textView)->setFont(font);
}

void UComboBox::setTextAlignment(uint8 flags)
{
    if (textView && textView->isA("UTextEdit")) static_cast<UTextDisplay*>(textView)->setAlignment(flags);
}

void UComboBox::update(CmObject* sender, int32 message)
{
    if (!sender || !sender->isA("UValue") || sender == getValue()) return;
    auto* v = static_cast<UValue*>(sender);
    // The arrow's value also changes when it falls back to 0 on release; the test for nonzero
    // ignores that, so one press opens the choices once.
    if (message == UValue::kChanged && v->getTag() == kArrowTag && v->getValue() != 0) openChoices();
}

bool UComboBox::onKeyDown(const UKeyCode& key)
{
    // The character must be 0, so a key that also carries a character goes on to the normal
    // handling.
    if (key.virtualKey == kDownArrowKey && key.character == 0)
    {
        openChoices();
        return true;
    }
    return UView::onKeyDown(key);
}

void UComboBox::onFocusIn()
{
    // The box itself takes no typing, so the focus is passed straight to the text view.
    if (textView) UController::instance().setFocusView(textView);
}

int32 UComboBox::openChoices()
{
    if (!listValue) return -1;
    // The pop-up's loop may close the window and release the box.
    ControlTracking::Hold holdSelf(this);
    ControlTracking::Hold holdList(listValue);
    // A menu value without a menu falls through to the text list, built from its range like that
    // of any other value.
    if (listValue->isA("UMenuValue") && static_cast<UMenuValue*>(listValue)->getMenu())
        return openMenuChoices();
    return openListChoices();
}

int32 UComboBox::openMenuChoices()
{
    auto* menuValue = static_cast<UMenuValue*>(listValue);
    // Pairs with menuClosed() below, which also runs when the menu is dismissed without a pick.
    menuValue->prepareMenu();
    Point below(0, getHeight());
    localToGlobal(below);
    int32 tag = -1;
    const int32 index = menuValue->getMenu()->popup(below, -1, &tag);
    if (index >= 0)
    {
        // The value stores the tag or the index, depending on its mode: item 2 with tag 40 stores
        // 40 in tag mode and 2 otherwise. The method answers the index, 2, in both cases.
        menuValue->setValue(menuValue->usesTags() ? tag : index);
        Veltraxon::String text;
        menuValue->toString(text);
        getValue()->fromString(text.text16());
        menuValue->update();
    }
    menuValue->menuClosed();
    return index;
}

int32 UComboBox::openListChoices()
{
    UValue* list = listValue;
    std::vector<Veltraxon::String> texts;
    const int32 current = list->getValue();
    const int32 min = list->getMin(), max = list->getMax();
    // The texts are gathered by stepping the list value itself through its range. Notification
    // stays off until the current state is restored, so dependents don't see the intermediate
    // states.
    list->enableNotify(false);
    // A 64-bit counter lets the loop end even when max is the largest int32.
    for (int64 state = min; state <= max; ++state)
    {
        list->setValue(static_cast<int32>(state));
        Veltraxon::String text;
        list->toString(text);
        texts.push_back(text);
    }
    list->setValue(current);
    list->enableNotify(true);

    Point below(0, getHeight());
    localToGlobal(below);
    const Rect where(below.x, below.y, below.x + getWidth() + comboBoxScheme().getMetric(6),
                     below.y + listHeight);
    // Rows count from 0, states from min. With min 1, max 3 and current 2, three texts are passed
    // with row 1 selected; choosing row 2 sets the list value to 3.
    const int32 chosen = choicePopup(this, texts, current - min, where);
    if (chosen >= 0 && chosen < static_cast<int32>(texts.size()))
    {
        list->editValue(min + chosen);
        Veltraxon::String text;
        list->toString(text);
        // Without the flag the value's target is detached for the write
        // (keeping its tag), so it is not told.
        getValue()->setText(text.text16(), (comboFlags & kTargetUpdateOnSelect) != 0);
    }
    // Runs after a dismissed pop-up too, so the user can go on typing.
    if (textView) UController::instance().setFocusView(textView);
    return chosen >= 0 && chosen < static_cast<int32>(texts.size()) ? chosen : -1;
}

// ------------------------------------------------------------------ creation

UView* UComboBox::createFromDescription(FViewNode* node, IController* controller)
{
    if (!node) return nullptr;
    UValue* value = controller ? controller->getValue(node->getName().c_str()) : nullptr;
    auto* control = dynamic_cast<FControlNode*>(node);
    const char* menuName = node->getAttribute("menu");
    UValue* list = menuName && controller ? controller->getValue(menuName) : nullptr;
    Rect frame = node->getRect();
    // A zero size in the description means the scheme's default width or height.
    if (frame.getWidth() == 0) frame.right = frame.left + comboBoxScheme().getMetric(4);
    if (frame.getHeight() == 0) frame.bottom = frame.top + comboBoxScheme().getMetric(3);
    int32 style = node->getStyle(), just = 0;
    const bool hasJust = control && control->getJustification(just);
    // Runs after the node's own style was read, so a control node can replace it.
    if (control) control->getStyle(style);
    auto* box = new UComboBox(frame, style, value, list, nullptr, 0);
    if (hasJust) box->setTextAlignment(static_cast<uint8>(just));
    UFont font;
    if (node->getFont(font)) box->setFont(font);
    const char* styleText = node->getAttribute("style");
    // A substring search, so the word may stand among other style words.
    if (styleText && std::strstr(styleText, "noTargetUpdateOnSelect"))
        box->setComboFlags(box->getComboFlags() & ~UComboBox::kTargetUpdateOnSelect);
    return box;
}

namespace
{

const FInitializer
    comboBoxCreator([] { UIWizard::replaceControlClass("combobox", &UComboBox::createFromDescription); },
                    "UComboBox");

} // namespace
