/*
 * Runs the pop-up viewer that shows and edits the remote control assigned to one item of the
 * overlay. Timers drive it: the open timer leads to openViewer(), the close timer polls the mouse
 * until it has left, and a sticky viewer stays. While the wizard builds the view tree it calls
 * back createView() and verifyView(), which fill the frame and list pointers that the later code
 * relies on. Edits arrive as value changes in update(), and keys go through handleKey() to the
 * open list first. The two list definitions hold the rows and report choices to the remote
 * context, and resizeSection() opens and closes the stacked sections.
 */
#include "remote/premoteitemgadgetcontroller.h"

#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/values/fattributevalue.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/ubitmapfont.h"
#include "gui/text/utextedit.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/uscrollbar.h"
#include "gui/views/uwindow.h"
#include "gui/windows/utimer.h"
#include "remote/icontextremote.h"
#include "remote/premotecontroldescription.h"
#include "remote/premoteitem.h"
#include "remote/premoteitemgadgetviewerscheme.h"
#include "remote/premoteoverlayview.h"
#include "remote/premoteviewscontroller.h"
#include "remote/remotetext.h"

#include <algorithm>
#include <cstring>

using RemoteText::translated;
using RemoteText::utf8Of;

namespace
{

// handleKey() treats this code like Backspace and Delete: it resets the assignment.
constexpr uint8 kGadgetClearKey = 3;

// Null text gives an empty string. The result is wide, so text16() can be handed on as long as the
// string lives.
Veltraxon::String gadgetWide(const char8* text)
{
    Veltraxon::String out;
    out.fromUtf8(text ? text : "");
    out.toWideString();
    return out;
}

// Null when there is no views controller or it has no remote context; answer() then skips its
// notification.
CmObject* gadgetContextRemote(PRemoteViewsController* views)
{
    IContextRemote* remote = views ? views->getContextRemote() : nullptr;
    return remote ? CmObject::castFromUnknown(remote, "CmObject") : nullptr;
}

void gadgetFitSubViews(UView* view)
{
    for (UView* child : view->subViews())
        child->sizeToFit(0, 0);
}

// Moves the selection of a list by one row; true when the key was an arrow.
bool gadgetStepSelection(UMatrixView* list, const UKeyCode& key)
{
    // False for other keys lets the caller's keyDown() go on to its own, such as Return.
    if (!list || (key.virtualKey != UKeyCode::kUp && key.virtualKey != UKeyCode::kDown)) return false;
    const int32 rows = list->getRowCount();
    // An arrow in an empty list is still used up, so it does not travel on to other handlers.
    if (rows <= 0) return true;
    int32 row = list->firstSelectedRow();
    // Without a selection Down starts at the first row and Up at the last. Otherwise the step
    // stops at the ends: with 5 rows, Down on row 4 gives 5, clamped back to 4.
    row = row < 0 ? (key.virtualKey == UKeyCode::kDown ? 0 : rows - 1)
                  : std::clamp(row + (key.virtualKey == UKeyCode::kDown ? 1 : -1), 0, rows - 1);
    list->setSelectedRow(row);
    list->scrollCellIntoView(0, row);
    return true;
}

// The list of remote controls gets or loses its bar with its rows: the bar
// is made by the gadget viewer's scheme.
void gadgetSetListRows(UMatrixView* list, int32 rows)
{
    UCurrentSchemeScope lite(PRemoteItemGadgetViewerScheme::instance());
    list->setRowCount(rows);
}

} // namespace

// The viewer's content: its panel look, and a click into it makes the viewer
// stay. The builder puts the content's elements into the wrapper itself.
class PRemoteGadgetViewerWrapper : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteGadgetViewerWrapper, UView)
public:
    CmObject* clone() const override { return nullptr; }
    // Takes frame, title and attachment from the view it stands in for, so it fills the same place
    // in the layout. verifyView() makes it.
    PRemoteGadgetViewerWrapper(PRemoteItemGadgetController* controller, UView* content)
        : UView(content->getFrameRect(), content->getTitle().text16()), controller(controller)
    {
        setAttachment(uint16(content->getAttachment()));
    }
    bool draw(const Veltraxon::Rect& update) override
    {
        {
            // The port lives in a block of its own, so it is gone before UView::draw() runs below.
            // The background has to come first, or it would cover the subviews.
            UDrawPort port(this);
            URect own;
            getLocalRect(own);
            port.setBrush(UBrush(UColor::fromRgb(0xF2F2EA)));
            port.fillRect(own);
            port.setPen(UPen(UColor("remoteGadgetLine", UColor::kBlack)));
            port.drawRect(own);
        }
        return UView::draw(update);
    }
    bool onMouseDown(const Veltraxon::Point& where) override
    {
        // Before the click is passed on, so the close timer is already stopped when a subview
        // handles it.
        controller->makeSticky();
        UView::onMouseDown(where);
        URect own;
        getLocalRect(own);
        // Reports whether the click lay inside, whatever the base class returned; the right and
        // bottom edges count as outside.
        return where.x >= own.left && where.x < own.right && where.y >= own.top && where.y < own.bottom;
    }

private:
    PRemoteItemGadgetController* controller;
};

// ----- Answers -----

PRemoteAnswersListMatrixDef::PRemoteAnswersListMatrixDef(PRemoteItemGadgetController* controller)
    : controller(controller)
{
}

PRemoteAnswersListMatrixDef::~PRemoteAnswersListMatrixDef() = default;

// Makes the definition ready for one question. The identifier and the attachment are not
// interpreted here, they go back with the answer; clearing answered allows exactly one new reply.
void PRemoteAnswersListMatrixDef::setQuestion(const std::string& id, void* attached,
                                              const std::vector<std::string>& texts)
{
    identifier = id;
    attachment = attached;
    answers = texts;
    answered = false;
}

void PRemoteAnswersListMatrixDef::answer(int32 choice)
{
    // One reply per question: the flag is set before the notification, so a call that comes back
    // here while it runs, or the list going away later, sends nothing more.
    if (answered) return;
    answered = true;
    if (CmObject* remote = gadgetContextRemote(controller->getViewsController()))
    {
        FMessage message("remoteQuestionAnswer");
        message.setString8("identifier", identifier.c_str());
        FAttributeValue pointer;
        pointer.setPointer(attachment);
        message.setValue("attachment", pointer);
        // The index into the given answers, or -1 when Return was pressed or the viewer closed
        // with no row selected.
        message.setInt("choice", choice);
        remote->notify(message);
    }
    // Not now: the list that answered is inside the section that goes.
    if (getView())
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(static_cast<CmObject*>(controller), new FMessage("HideQuestion"), true);
}

void PRemoteAnswersListMatrixDef::setView(UMatrixView* newView)
{
    // True only when an attached view goes away while a question with an identifier is still open;
    // other changes of view pass straight to the base class.
    if (!newView && getView() && !answered && !identifier.empty())
    {
        // The list goes unanswered (the viewer closed): its selection answers.
        const int32 selected = getView()->firstSelectedRow();
        // The selection was read above while the view was still there. Detaching before answer()
        // means that answer() finds no view and posts no HideQuestion for a section that is
        // already going.
        UMatrixDef::setView(nullptr);
        answer(selected);
        return;
    }
    UMatrixDef::setView(newView);
}

bool PRemoteAnswersListMatrixDef::drawCell(UDrawPort& port, const URect& cell, int32 /*column*/, int32 row)
{
    // Rows without a text are left blank; the row count of the view and the answers are set one
    // after the other.
    if (row < 0 || row >= int32(answers.size())) return true;
    const Veltraxon::String text = gadgetWide(answers[size_t(row)].c_str());
    look.drawText(port, text.text16(), cell, getView() && getView()->isRowSelected(row));
    return true;
}

bool PRemoteAnswersListMatrixDef::drawRowSelection(UDrawPort& port, const URect& rowRect, int32 /*row*/)
{
    // Without a view the row counts as enabled and gets the normal colour.
    return look.drawSelection(port, rowRect, !getView() || getView()->isEnabled());
}

bool PRemoteAnswersListMatrixDef::cellClicked(const URect& /*cell*/, int32 /*column*/, int32 row, bool byKeyboard)
{
    // A click from the keyboard does not answer; for the keyboard, Return and Enter do so in
    // keyDown().
    if (!byKeyboard && row >= 0 && row < int32(answers.size())) answer(row);
    return true;
}

bool PRemoteAnswersListMatrixDef::keyDown(const UKeyCode& key)
{
    if (gadgetStepSelection(getView(), key)) return true;
    if (key.virtualKey == UKeyCode::kReturn || key.virtualKey == UKeyCode::kEnter)
    {
        answer(getView() ? getView()->firstSelectedRow() : -1);
        return true;
    }
    // handleKey() then tries the key on the assignment list and the viewer's own commands.
    return false;
}

// ----- The lists' look -----

void PRemoteGadgetListLook::load(FViewNode* node)
{
    // Without a node or a description the look stays as it was, and the drawing methods fall back
    // to plain text and no selection colour.
    UIDescription* description = node ? node->getDescription() : nullptr;
    if (!description) return;
    // A missing or empty attribute gives a null font, which drawText() answers with the port's own
    // text drawing.
    auto font = [&](const char* property)
    {
        const char* name = node->getAttribute(property);
        return name && *name ? description->getBitmapFont(name) : nullptr;
    };
    normalFont = font("bmFontNormal");
    selectFont = font("bmFontSelect");
    // The result tells whether a colour was found, so that drawSelection() can tell an undefined
    // colour from a real one.
    auto colour = [&](const char* property, UColor& out)
    {
        const char* name = node->getAttribute(property);
        return name && *name && description->getColor(name, out);
    };
    hasSelectColor = colour("SelectColor", selectColor);
    hasDimSelectColor = colour("SelectColorDim", dimSelectColor);
    // These come by fixed names from the description, not through attributes of the node as the
    // fonts and colours do.
    encoderBlack = description->getBitmap("bmRCRotaryEncoderBlack", true);
    encoderWhite = description->getBitmap("bmRCRotaryEncoderWhite", true);
    undefinedControl = description->getBitmap("bmRCUndefinedControl", true);
}

void PRemoteGadgetListLook::drawText(UDrawPort& port, const char16* text, const URect& cell, bool selected) const
{
    if (UBitmapFont* font = fontFor(selected))
        font->drawText(text, port, cell, UDrawDevice::kAlignLeft, 3, 4);
    else
        port.drawString(text, cell, UDrawDevice::kAlignLeft, 3);
}

bool PRemoteGadgetListLook::drawSelection(UDrawPort& port, const URect& row, bool enabled) const
{
    // False tells that nothing was drawn, because the skin names no usable selection colour.
    if (!hasSelectColor) return false;
    // The dim colour needs both a disabled list and a dim colour that was found; a disabled list
    // without one keeps the normal colour.
    port.setBrush(UBrush(!enabled && hasDimSelectColor ? dimSelectColor : selectColor));
    port.fillRect(row);
    return true;
}

// ----- The list of remote controls -----

PRemoteAssignListMatrixDef::PRemoteAssignListMatrixDef(PRemoteItemGadgetController* controller)
    : controller(controller)
{
}

PRemoteAssignListMatrixDef::~PRemoteAssignListMatrixDef()
{
    clearObjects();
}

// Gives back the one reference that UpdateRemoteObjects took for each entry. Whoever adds to
// objects must retain, or this releases too much.
void PRemoteAssignListMatrixDef::clearObjects()
{
    for (PRemoteControlDescription* object : objects)
        object->releaseRef();
    objects.clear();
}

// The controller steers the list through messages: showList() sends the update or remove message,
// update() the ones for the info column.
bool PRemoteAssignListMatrixDef::notify(FMessage& message)
{
    if (message.isMessage("UpdateRemoteObjects"))
    {
        // Lets go of the former rows first, so a repeated update neither doubles the list nor
        // loses references.
        clearObjects();
        if (IContextRemote* remote = controller->getViewsController()->getContextRemote())
        {
            CmArray list;
            remote->collectRemoteObjects(list);
            for (int32 i = 0; i < list.count(); ++i)
                if (CmObject* object = list.at(i); object && object->isA("PRemoteControlDescription"))
                {
                    // The collected array is local and ends with this block; the reference keeps
                    // the object for as long as its row exists.
                    object->retain();
                    objects.push_back(static_cast<PRemoteControlDescription*>(object));
                }
        }
        if (UMatrixView* list = getView())
        {
            // The rows have to exist before one of them can be selected below.
            gadgetSetListRows(list, int32(objects.size()));
            PRemoteItem* item = controller->currentItem();
            // The assigned control is found by its name, not by its pointer. The first row with an
            // equal name wins; without a match the selection is left alone.
            if (PRemoteControlDescription* assigned = item ? item->getAssignment() : nullptr)
                for (size_t row = 0; row < objects.size(); ++row)
                    if (utf8Of(objects[row]->getName()) == utf8Of(assigned->getName()))
                    {
                        list->setSelectedRow(int32(row));
                        list->scrollCellIntoView(0, int32(row));
                        break;
                    }
        }
        return true;
    }
    if (message.isMessage("RemoveRemoteObjects"))
    {
        // Until the row count follows, the view may still ask for old rows; the range checks in
        // drawCell() and cellClicked() cover that.
        clearObjects();
        if (UMatrixView* list = getView()) gadgetSetListRows(list, 0);
        return true;
    }
    if (message.isMessage("ShowRemoteObjectsInfo") || message.isMessage("HideRemoteObjectsInfo"))
    {
        // Changes the state alone. The controller redraws the list after sending the message.
        showInfo = message.isMessage("ShowRemoteObjectsInfo");
        return true;
    }
    return UMatrixDef::notify(message);
}

bool PRemoteAssignListMatrixDef::drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row)
{
    if (row < 0 || row >= int32(objects.size())) return true;
    const bool selected = getView() && getView()->isRowSelected(row);
    // Column 1 holds the name and column 2 the mode, which appears while the info is switched on.
    // Column 0 stays empty.
    if (column == 1)
    {
        Veltraxon::String name = objects[size_t(row)]->getName();
        name.toWideString();
        look.drawText(port, name.text16(), cell, selected);
    }
    else if (column == 2 && showInfo)
    {
        // A skin without the bitmap gets the words "Rel" or "Abs" instead.
        if (UBitmap* picture = infoBitmap(row, selected))
            port.drawBitmap(picture, UPoint(cell.left, cell.top), 3);
        else
            port.drawString(objects[size_t(row)]->isRelative() ? u"Rel" : u"Abs", cell, UDrawDevice::kAlignLeft, 3);
    }
    return true;
}

bool PRemoteAssignListMatrixDef::drawRowSelection(UDrawPort& port, const URect& rowRect, int32 /*row*/)
{
    return look.drawSelection(port, rowRect, !getView() || getView()->isEnabled());
}

UBitmap* PRemoteAssignListMatrixDef::infoBitmap(int32 row, bool selected) const
{
    if (row < 0 || row >= int32(objects.size())) return nullptr;
    // A control that is not relative shows the same picture in selected and unselected rows; the
    // encoder picture has one for each.
    if (!objects[size_t(row)]->isRelative()) return look.undefinedControl;
    return selected ? look.encoderWhite : look.encoderBlack;
}

bool PRemoteAssignListMatrixDef::cellClicked(const URect& /*cell*/, int32 column, int32 row, bool byKeyboard)
{
    // Clicks do not assign a control; that takes Return or Enter, see keyDown().
    if (byKeyboard || row < 0 || row >= int32(objects.size())) return true;
    // While the info is hidden, a click into its column must not switch a mode that the user
    // cannot see.
    if (column == 2 && showInfo)
    {
        PRemoteControlDescription* object = objects[size_t(row)];
        // Flips the mode on the remote control's description itself, so one row has to be redrawn
        // and no copy kept in step.
        object->setRelative(object->isRelative() ? 0 : 1);
        if (getView()) getView()->redrawRow(row);
    }
    return true;
}

bool PRemoteAssignListMatrixDef::keyDown(const UKeyCode& key)
{
    if (gadgetStepSelection(getView(), key)) return true;
    if (key.virtualKey == UKeyCode::kReturn || key.virtualKey == UKeyCode::kEnter)
    {
        // Without a view or a selection this passes -1, which choose() ignores.
        choose(getView() ? getView()->firstSelectedRow() : -1);
        return true;
    }
    return false;
}

void PRemoteAssignListMatrixDef::choose(int32 row)
{
    if (row < 0 || row >= int32(objects.size())) return;
    PRemoteControlDescription* object = objects[size_t(row)];
    // Keeps the object alive through the assignment, even if objects is cleared in the meantime.
    object->retain();
    if (IContextRemote* remote = controller->getViewsController()->getContextRemote())
        if (PRemoteItem* item = controller->currentItem()) remote->assignRemoteObject(item, object);
    object->releaseRef();
    // Closes the list by way of the value: the edit reaches update(), then showList(), which sends
    // RemoveRemoteObjects back here and empties objects. So neither the row nor the object may be
    // used after this.
    if (UValue* shown = controller->findValue("showRemoteObjectsList")) shown->editValue(0);
}

// ----- The controller -----

PRemoteItemGadgetController::PRemoteItemGadgetController(PRemoteViewsController* views, PRemoteOverlayView* view)
    : controller(views), overlay(view)
{
    // In tag order of the table; the owner hears the edits of the marked ones.
    tagged.assign(size_t(kAnswer0 + 3 - kItemName), nullptr);
    // A value's place is its tag minus kItemName, so kItemName takes place 0 and kAnswer0 + 2 the
    // last one. A new tag must lie between these two, or the table has to be made larger.
    const auto keep = [this](int32 tag, UValue* value) { tagged[size_t(tag - kItemName)] = value; };
    // The values with a null owner are for display: the controller writes them and does not hear
    // about their edits.
    keep(kItemName, addStringValue(nullptr, kItemName, "remoteItemName"));
    keep(kObjectName, addStringValue(this, kObjectName, "remoteObjectName"));
    keep(kMessage, addStringValue(nullptr, kMessage, "message"));
    keep(kQuestion, addStringValue(nullptr, kQuestion, "question"));
    keep(kAnswer0, addStringValue(this, kAnswer0, "answer0"));
    keep(kAnswer0 + 1, addStringValue(this, kAnswer0 + 1, "answer1"));
    keep(kAnswer0 + 2, addStringValue(this, kAnswer0 + 2, "answer2"));
    keep(kAssignedRemote, addBoolValue(this, kAssignedRemote, "assignedRemote"));
    keep(kResetAssignment, addBoolValue(this, kResetAssignment, "resetAssignment"));
    keep(kStickyViewer, addBoolValue(this, kStickyViewer, "stickyViewer"));
    keep(kShowList, addBoolValue(this, kShowList, "showRemoteObjectsList"));
    keep(kShowInfo, addBoolValue(this, kShowInfo, "showRemoteObjectsInfo"));
    // Made before any view exists; createView() later joins it to the assignment list.
    auto* scroll = new UScrollValue;
    scroll->setTag(kScrollAssignments);
    keep(kScrollAssignments, addValue(scroll, "scrollAssignments"));
}

PRemoteItemGadgetController::~PRemoteItemGadgetController()
{
    // A HideQuestion that is still queued must not reach a destroyed controller.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    closeViewer();
    // closeViewer() does not touch the open timer and returns early when no viewer is open, so all
    // three are stopped here.
    for (Timer which : {kOpenTimer, kCloseTimer, kMessageTimer})
        stopTimer(which);
}

UValue* PRemoteItemGadgetController::valueOf(int32 tag)
{
    // A tag below kItemName turns into a huge unsigned number, so the one comparison rejects tags
    // on both sides of the table.
    const size_t at = size_t(tag - kItemName);
    return at < tagged.size() ? tagged[at] : nullptr;
}

// Unknown tags are ignored, and the number is narrowed to 32 bits.
void PRemoteItemGadgetController::setNumber(int32 tag, int64 value)
{
    if (UValue* v = valueOf(tag)) v->setValue(int32(value));
}

// An unknown tag reads as 0, the same as a switch that is off.
int64 PRemoteItemGadgetController::number(int32 tag)
{
    UValue* v = valueOf(tag);
    return v ? v->getValue() : 0;
}

void PRemoteItemGadgetController::setText(int32 tag, const char8* text)
{
    // The temporary string lives until the call returns, so its pointer holds for that long.
    setText16(tag, gadgetWide(text).text16());
}

void PRemoteItemGadgetController::setText16(int32 tag, const char16* text)
{
    if (UValue* v = valueOf(tag)) v->setText(text, false);
}

bool PRemoteItemGadgetController::isSticky()
{
    return number(kStickyViewer) != 0;
}

bool PRemoteItemGadgetController::isListShown()
{
    return number(kShowList) != 0;
}

// Asked from the overlay each time and not stored, so it follows the current gadget. Null without
// an overlay or a gadget; callers have to check.
PRemoteItem* PRemoteItemGadgetController::currentItem() const
{
    PRemoteItemGadget* gadget = overlay ? overlay->getCurrentGadget() : nullptr;
    return gadget ? gadget->getItem() : nullptr;
}

// Lets the view description ask on which side the gadget lies. openViewer() sets the flags before
// it has the views built.
bool PRemoteItemGadgetController::hasProperty(const char8* name)
{
    if (!name) return false;
    if (std::strcmp(name, "isGadgetLeft") == 0) return flags & kGadgetLeft;
    if (std::strcmp(name, "isGadgetTop") == 0) return flags & kGadgetTop;
    return false;
}

// Builds the two lists that the description names but cannot make itself; null for other names.
UView* PRemoteItemGadgetController::createView(const char8* name, FViewNode* node)
{
    if (!name || !node) return nullptr;
    if (std::strcmp(name, "assignListContent") == 0)
    {
        auto* definition = new PRemoteAssignListMatrixDef(this);
        definition->getLook().load(node);
        auto* columns = new UColumnList;
        // The order of the columns is the numbering that drawCell() and cellClicked() use: 1 is
        // the name, 2 the mode.
        columns->addColumn(40, u"", 0, UColumnList::notSortable);
        columns->addColumn(200, u"", 0, 0);
        columns->addColumn(40, u"", 0, UColumnList::notSortable);
        // A vertical bar comes when the rows do not fit, made by the viewer's scheme.
        UCurrentSchemeScope lite(PRemoteItemGadgetViewerScheme::instance());
        auto* list =
            new UMatrixView(node->getRect(), UScrollView::kAutoVerticalBar, definition, columns, 0, 0);
        list->setScrollValues(nullptr, valueOf(kScrollAssignments));
        list->setSteps(0, kListScrollStep);
        // Kept without a reference of its own; closeViewer() clears it before the view tree is
        // released.
        assignList = list;
        return list;
    }
    if (std::strcmp(name, "questionAnswersList") == 0)
    {
        auto* answers = new PRemoteAnswersListMatrixDef(this);
        answers->getLook().load(node);
        auto* list = new UMatrixView(node->getRect(), 0, answers, nullptr, 0, 0);
        list->setRowHeight(PRemoteAnswersListMatrixDef::kRowHeight);
        // askQuestion() picks this up right after its content has been built, to fill in the
        // answers.
        answersList = list;
        return list;
    }
    return nullptr;
}

// Called for views as they are built: notes the ones the controller needs by name and swaps the
// outer content for the wrapper. Other views go back unchanged.
UView* PRemoteItemGadgetController::verifyView(UView* view, FViewNode* node)
{
    if (!view || !node) return view;
    const std::string& name = node->getName();
    if (name == "RemoteItemGadgetViewerContent") return new PRemoteGadgetViewerWrapper(this, view);
    if (name == "remoteObjectName" && view->isA("UTextEdit"))
        nameField = static_cast<UTextEdit*>(view);
    else if (name == "assignListFrame")
        assignFrame = view;
    else if (name == "messageSectionFrame")
        messageFrame = view;
    else if (name == "questionSectionFrame")
        questionFrame = view;
    return view;
}

void PRemoteItemGadgetController::openViewer(PRemoteItemGadget* gadget)
{
    // One viewer at a time: an open one has to be closed first, as startOpenTimer() does.
    if (!gadget || !overlay || viewer) return;
    URect own;
    overlay->getLocalRect(own);
    const URect& g = gadget->getRect();
    // Compares the middle of the gadget with the middle of the overlay, both doubled to avoid the
    // division: a gadget from 100 to 120 in a width of 400 gives 220 < 400, so it is on the left.
    // Must precede createView(), where hasProperty() may be asked.
    setFlagBit(kGadgetLeft, g.left + g.right < own.getWidth());
    setFlagBit(kGadgetTop, g.top + g.bottom < own.getHeight());

    UIWizard* wizard = UIWizard::instance();
    // During this call the builder comes back to createView() and verifyView(), which set the list
    // and section pointers.
    UView* made = wizard ? wizard->createView("RemoteItemGadgetViewer", static_cast<IController*>(this)) : nullptr;
    if (!made) return;
    // Set before the sections are closed below, since resizeSection() does nothing without a
    // viewer.
    viewer = made;
    const int32 w = viewer->getWidth(), h = viewer->getHeight();
    const int32 c = (g.left + g.right) / 2;
    // The viewer extends toward the wider side, with its edge 6 past the gadget's middle. At c =
    // 110 on the left it starts at 104; at c = 310 on the right, with w = 200, it runs from 116 to
    // 316.
    const int32 left = (flags & kGadgetLeft) ? c - 6 : c - w + 6;
    // Below a gadget in the upper half, above one in the lower half. With a bottom of 70 the
    // viewer starts at 50; with a top of 300 and h = 150 it spans 170 to 320.
    const int32 top = (flags & kGadgetTop) ? g.bottom - 20 : g.top - h + 20;
    viewer->setFrameRect(URect(left, top, left + w, top + h), false);

    PRemoteItem* item = gadget->getItem();
    setText16(kItemName, item->getTitle().text16());
    PRemoteControlDescription* assigned = item->getAssignment();
    if (assigned)
    {
        Veltraxon::String name = assigned->getName();
        name.toWideString();
        setText16(kObjectName, name.text16());
    }
    else
        setText16(kObjectName, translated(u"Unassigned"));
    setNumber(kAssignedRemote, assigned ? 1 : 0);
    setNumber(kStickyViewer, 0);
    setNumber(kShowList, 0);
    setNumber(kShowInfo, 0);
    // The info switch has no meaning while the list is closed; showList() enables it.
    if (UValue* info = valueOf(kShowInfo)) info->setEnabled(false);

    // The sections start closed.
    for (UView* section : {assignFrame, messageFrame, questionFrame})
        if (section) resizeSection(section, 0);
    // Added once the sections are closed, so the viewer first appears at its short height.
    overlay->addView(viewer);
    overlay->invalidRect(viewer->getFrameRect());
    if (IContextRemote* remote = controller->getContextRemote()) remote->remoteItemSelected(item);
    // Fires once; notify() starts it again for as long as the mouse stays inside.
    startTimer(kCloseTimer, kCloseTick);
}

void PRemoteItemGadgetController::closeViewer()
{
    if (!viewer) return;
    UView* going = viewer;
    if (IContextRemote* remote = controller->getContextRemote()) remote->remoteItemDeselected();
    // Both go while viewer is still set, because resizeSection() needs it.
    hideMessage();
    hideQuestion();
    // The answers list hears that it goes while the question may be open.
    if (overlay) overlay->removeView(going);
    viewer = nullptr;
    stopTimer(kCloseTimer);
    flags &= ~(kKeyboardNavigation | kMessageShown | kQuestionShown);
    // These point into the view tree that the release below may destroy, so they are cleared
    // first.
    assignFrame = messageFrame = questionFrame = nullptr;
    assignList = answersList = nullptr;
    // Removing the view from the overlay handed its reference back; this drops it, after the
    // members have stopped pointing there.
    going->releaseRef();
}

void PRemoteItemGadgetController::startOpenTimer()
{
    // An open viewer belongs to an earlier gadget and would make openViewer() refuse the new one.
    closeViewer();
    startTimer(kOpenTimer, kOpenDelay);
}

// Returns the member itself by reference, so that starting and stopping can replace the pointer.
UMessageTimer*& PRemoteItemGadgetController::timerSlot(Timer which)
{
    return which == kOpenTimer ? openTimer : (which == kCloseTimer ? closeTimer : messageTimer);
}

void PRemoteItemGadgetController::startTimer(Timer which, int32 milliseconds)
{
    // Starting again means restarting: the former timer goes first, so each slot holds at most
    // one.
    stopTimer(which);
    auto* message = new FMessage("Timer");
    // Tells notify() which of the three timers has fired, since they share one message name.
    message->setInt("Which", which);
    timerSlot(which) = new UMessageTimer(this, milliseconds, message);
}

void PRemoteItemGadgetController::stopTimer(Timer which)
{
    UMessageTimer*& slot = timerSlot(which);
    if (UMessageTimer* timer = slot)
    {
        // Emptied before the release, so the slot never points at a timer that is gone.
        slot = nullptr;
        timer->releaseRef(); // a pending timer is cancelled with its last reference
    }
}

bool PRemoteItemGadgetController::isOpenTimerPending() const
{
    return openTimer && openTimer->isPending();
}

bool PRemoteItemGadgetController::isCloseTimerPending() const
{
    return closeTimer && closeTimer->isPending();
}

bool PRemoteItemGadgetController::isMessageTimerPending() const
{
    return messageTimer && messageTimer->isPending();
}

bool PRemoteItemGadgetController::notify(FMessage& message)
{
    if (message.isMessage("HideQuestion"))
    {
        // Posted by the answers list after a reply, and handled here once that list has returned
        // from its own code.
        hideQuestion();
        return true;
    }
    if (!message.isMessage("Timer")) return UValueContainer::notify(message);
    const auto which = Timer(message.getInt("Which"));
    // The timer that fired is done: let go of it first.
    stopTimer(which);
    switch (which)
    {
    case kOpenTimer:
        // Opens for the gadget that is current now, which may differ from the one at the start of
        // the delay; if there is none, nothing opens.
        if (overlay && overlay->getCurrentGadget() && !viewer) openViewer(overlay->getCurrentGadget());
        break;
    case kCloseTimer:
        // A sticky viewer is left alone and the timer not started again; switching the sticky
        // value off revives it in update().
        if (viewer && !isSticky())
        {
            Veltraxon::Point mouse;
            viewer->getMousePosition(mouse);
            URect own;
            viewer->getLocalRect(own);
            // The mouse is tested in the viewer's own coordinates. Inside means another tick, so
            // closing follows at the first tick that finds it outside.
            if (mouse.x >= own.left && mouse.x < own.right && mouse.y >= own.top && mouse.y < own.bottom)
                startTimer(kCloseTimer, kCloseTick);
            else
            {
                // Held for the whole closing, which resizes sections and removes views in several
                // steps.
                UWindowUpdateLock lock(overlay);
                closeViewer();
            }
        }
        break;
    case kMessageTimer: hideMessage(); break;
    }
    return true;
}

void PRemoteItemGadgetController::makeSticky()
{
    // The value is set for the display and for isSticky(); stopping the timer ends the polling of
    // the mouse.
    setNumber(kStickyViewer, 1);
    stopTimer(kCloseTimer);
}

void PRemoteItemGadgetController::showAssignment(PRemoteItem* item)
{
    // Nothing to refresh while the viewer is closed: openViewer() reads the assignment afresh.
    if (!viewer || !item) return;
    if (PRemoteControlDescription* assigned = item->getAssignment())
    {
        Veltraxon::String name = assigned->getName();
        name.toWideString();
        setText16(kObjectName, name.text16());
        setNumber(kAssignedRemote, 1);
        // A new assignment keeps the viewer open; a lost one leaves the sticky state as it is.
        makeSticky();
    }
    else
    {
        setText16(kObjectName, translated(u"Unassigned"));
        setNumber(kAssignedRemote, 0);
    }
}

void PRemoteItemGadgetController::update(CmObject* sender, int32 code)
{
    auto* value = static_cast<UValue*>(CmObject::castFromUnknown(sender, "UValue"));
    // Other senders and other codes are left to the base class.
    if (!value || code != UValue::kChanged) return UValueContainer::update(sender, code);
    switch (value->getTag())
    {
    case kObjectName:
    {
        PRemoteItem* item = currentItem();
        PRemoteControlDescription* assigned = item ? item->getAssignment() : nullptr;
        // Without an assigned control there is nothing to rename.
        if (!assigned) break;
        char16 typed16[128] = {};
        value->getText(typed16);
        const std::string typed = utf8Of(Veltraxon::String(typed16));
        const std::string own = utf8Of(assigned->getName());
        // Confirming the unchanged name is taken as a wish to choose another control, so the list
        // opens.
        if (typed == own)
        {
            if (UValue* list = valueOf(kShowList)) list->editValue(1);
            break;
        }
        IContextRemote* remote = controller->getContextRemote();
        // A result of 1 is treated as a name already in use; every other result clears the
        // message.
        if (remote && remote->renameRemoteObject(assigned, typed.c_str()) == 1)
        {
            // The field goes back to the name that the control still has.
            setText(kObjectName, own.c_str());
            std::string text =
                utf8Of(Veltraxon::String(translated(u"Duplicate Name: The name \"%s\" is already used by another item.")));
            // Puts the typed name in place of the first marker: with "Knob" the text reads: The
            // name "Knob" is already used. A translation without the marker is shown as it is.
            if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, typed);
            // showMessage() refuses while a message is up, so the old one has to go first.
            hideMessage();
            showMessage(text.c_str(), 5);
        }
        else
            hideMessage();
        if (assignList) assignList->redrawRow(-1);
        // The item is given the object it already holds; the extra reference keeps it alive should
        // the item drop the old assignment before taking the new one.
        assigned->retain();
        item->setAssignment(assigned);
        assigned->releaseRef();
        break;
    }
    case kResetAssignment:
        // Acts on the 1 and ignores the return to 0 that handleKey() sends right after it.
        if (value->getValue() != 0)
            if (IContextRemote* remote = controller->getContextRemote()) remote->resetAssignment(currentItem());
        break;
    case kStickyViewer:
        // makeSticky() stopped the close timer, so it has to be started again for the viewer to
        // close by itself.
        if (value->getValue() == 0 && viewer) startTimer(kCloseTimer, 50);
        break;
    case kShowList: showList(value->getValue() != 0); break;
    case kShowInfo:
        if (assignList)
        {
            FMessage message(value->getValue() ? "ShowRemoteObjectsInfo" : "HideRemoteObjectsInfo");
            if (UMatrixDef* definition = assignList->getDefinition()) definition->notify(message);
            assignList->redrawRow(-1);
        }
        break;
    default: break;
    }
}

// Fills or empties the rows before the section changes its height, so an opening list already has
// its content.
void PRemoteItemGadgetController::showList(bool on)
{
    if (assignList)
        if (UMatrixDef* definition = assignList->getDefinition())
        {
            FMessage message(on ? "UpdateRemoteObjects" : "RemoveRemoteObjects");
            definition->notify(message);
        }
    if (UValue* info = valueOf(kShowInfo)) info->setEnabled(on);
    if (assignFrame) resizeSection(assignFrame, on ? kListHeight : 0);
}

void PRemoteItemGadgetController::resizeSection(UView* frame, int32 height)
{
    // The frame's height alone is not enough: siblings, parents and the viewer all have to follow.
    // For a frame from 100 to 100 and a height of 120, the change is 120: siblings starting at 100
    // or below move down by it, and the parents and the viewer grow by it.
    if (!frame || !viewer) return;
    URect r = frame->getFrameRect();
    const int32 change = height - r.getHeight();
    if (change == 0) return;
    // Kept from before the change, as the siblings still stand where the old edge was.
    const int32 oldBottom = r.bottom;
    r.bottom = r.top + height;
    frame->setFrameRect(r, true);
    // The sections are stacked: what lies below the frame moves with its edge.
    if (UView* parent = frame->getParent())
        for (UView* sibling : parent->subViews())
            if (sibling != frame && sibling->getFrameRect().top >= oldBottom)
            {
                URect moved = sibling->getFrameRect();
                moved.offset(0, change);
                sibling->setFrameRect(moved, true);
            }
    // The views between the frame and the viewer grow with it.
    for (UView* up = frame->getParent(); up && up != viewer; up = up->getParent())
    {
        URect grown = up->getFrameRect();
        grown.bottom += change;
        up->setFrameRect(grown, false);
    }
    URect v = viewer->getFrameRect();
    // The edge next to the gadget stays in place: a viewer below it grows at the bottom, one above
    // it grows at the top.
    if (flags & kGadgetTop)
        v.bottom += change;
    else
        v.top -= change;
    // Marks the old area before the frame changes, so the part given up by a shrinking viewer is
    // drawn again.
    if (overlay) overlay->invalidRect(viewer->getFrameRect());
    viewer->setFrameRect(v, true);
}

void PRemoteItemGadgetController::removeSectionContent(UView* frame)
{
    // The children are noted first, because removing them changes the list that would otherwise be
    // walked.
    std::vector<UView*> children;
    for (UView* child : frame->subViews())
        children.push_back(child);
    // Starts at 1: the first child belongs to the frame and stays. A removed view comes with its
    // reference, which is released here.
    for (size_t i = 1; i < children.size(); ++i)
        if (frame->removeView(children[i])) children[i]->releaseRef();
}

void PRemoteItemGadgetController::enableViewerControls(bool on)
{
    if (viewer) viewer->enableSubViews(on);
    // After the viewer as a whole, so an open question stays usable while everything around it is
    // disabled.
    if (questionFrame) questionFrame->enableSubViews(true);
    if (assignList) assignList->setEnabled(on);
}

bool PRemoteItemGadgetController::handleKey(const UKeyCode& key)
{
    // Any key dismisses the message, whoever handles the key afterwards.
    hideMessage();
    // The question comes before the assignment list, and both before the viewer's own keys; a key
    // that a list does not take falls through to the next.
    if ((flags & kQuestionShown) && answersList)
        if (UMatrixDef* definition = answersList->getDefinition(); definition && definition->keyDown(key)) return true;
    if (isListShown() && assignList)
        if (UMatrixDef* definition = assignList->getDefinition(); definition && definition->keyDown(key)) return true;
    const uint8 code = key.virtualKey;
    if (code > UKeyCode::kDelete) return false;
    switch (code)
    {
    case UKeyCode::kBackspace:
    case kGadgetClearKey:
    case UKeyCode::kDelete:
        // Without an assignment the key is used up but has no effect.
        if (number(kAssignedRemote))
            if (UValue* reset = valueOf(kResetAssignment))
            {
                // The value works as a push button: 1 triggers the reset in update(), and 0 makes
                // it ready for the next press.
                reset->editValue(1);
                reset->editValue(0);
            }
        return true;
    case UKeyCode::kReturn:
    case UKeyCode::kEnter:
        if (!viewer) return false;
        // Return works in steps: the first press makes the viewer stay, a later one goes to the
        // name field if a control is assigned, or else opens the list.
        if (!isSticky())
        {
            makeSticky();
            return true;
        }
        if (!nameField) return true;
        if (number(kAssignedRemote))
        {
            if (UWindow* window = nameField->getWindow()) window->setFocus(nameField);
            return true;
        }
        if (isListShown()) return true;
        if (UValue* list = valueOf(kShowList)) list->editValue(1);
        return true;
    case UKeyCode::kEscape:
        // Escape closes the list first; with no list open it is left to the caller.
        if (isListShown())
        {
            if (UValue* list = valueOf(kShowList)) list->editValue(0);
            return true;
        }
        return false;
    default: return false;
    }
}

void PRemoteItemGadgetController::showMessage(const char8* text, int32 seconds)
{
    // A message that is up is not replaced; callers hide it first.
    if (!viewer || !messageFrame || (flags & kMessageShown)) return;
    UIWizard* wizard = UIWizard::instance();
    UView* content =
        wizard ? wizard->createView("RemoteItemGadgetMessageContent", static_cast<IController*>(this)) : nullptr;
    if (!content) return;
    makeSticky();
    setText(kMessage, text);
    // After the text is set, since the fitted size depends on it, and before the height is read
    // for the section.
    gadgetFitSubViews(content);
    // Clears what an earlier message left, so the new content is not laid over it.
    removeSectionContent(messageFrame);
    messageFrame->addView(content); // the frame takes the view over
    resizeSection(messageFrame, content->getHeight() + 4);
    if (seconds > 0) startTimer(kMessageTimer, kMessageTime);
    flags |= kMessageShown;
}

void PRemoteItemGadgetController::hideMessage()
{
    // Stopped first, so an old timer cannot hide a message shown later.
    stopTimer(kMessageTimer);
    if (!messageFrame) return;
    removeSectionContent(messageFrame);
    resizeSection(messageFrame, 0);
    flags &= ~kMessageShown;
}

bool PRemoteItemGadgetController::askQuestion(const char8* identifier, void* attachment, const char8* question,
                                              const char8* answer0, const char8* answer1, const char8* answer2)
{
    // False means that the question was not shown and no answer will come; this includes a
    // question that is still open.
    if (!viewer || !questionFrame || (flags & kQuestionShown)) return false;
    UIWizard* wizard = UIWizard::instance();
    UView* content =
        wizard ? wizard->createView("RemoteItemGadgetQuestionContent", static_cast<IController*>(this)) : nullptr;
    if (!content) return false;
    // createView() set answersList while the content was being built, and its definition receives
    // the answers.
    UMatrixDef* made = answersList ? answersList->getDefinition() : nullptr;
    auto* definition =
        made && made->isA("PRemoteAnswersListMatrixDef") ? static_cast<PRemoteAnswersListMatrixDef*>(made) : nullptr;
    if (!definition)
    {
        // Not yet in any frame, so nothing else would release it.
        content->releaseRef();
        return false;
    }
    makeSticky();
    enableViewerControls(false);
    flags |= kQuestionShown;
    setText(kQuestion, question);
    std::vector<std::string> answers;
    // Null answers are left out and the rest move up: with answer0 and answer2 given, choice 1
    // means answer2.
    for (const char8* answer : {answer0, answer1, answer2})
        if (answer) answers.emplace_back(answer);
    definition->setQuestion(identifier ? identifier : "", attachment, answers);
    answersList->setRowCount(int32(answers.size()));
    URect r = answersList->getFrameRect();
    // Exactly as high as its rows: three answers take three row heights.
    r.bottom = r.top + int32(answers.size()) * answersList->getRowHeight();
    answersList->setFrameRect(r, false);
    // Follows the change of the list's height, because the section takes its height from the
    // fitted content.
    content->sizeToFit(0, 0);
    removeSectionContent(questionFrame);
    questionFrame->addView(content); // the frame takes the view over
    // A second time, now that the new content is in the frame: this enables its views while the
    // rest stays disabled.
    enableViewerControls(false);
    resizeSection(questionFrame, content->getHeight() + 4);
    return true;
}

void PRemoteItemGadgetController::hideQuestion()
{
    if (!questionFrame) return;
    // If the question is still unanswered, the list going away here sends its selection as the
    // answer, see setView().
    removeSectionContent(questionFrame);
    // The list belonged to the content just removed, so handleKey() must not find it any more.
    answersList = nullptr;
    resizeSection(questionFrame, 0);
    // Gives back the controls that askQuestion() had disabled.
    enableViewerControls(true);
    flags &= ~kQuestionShown;
}
