/*
 * Builds the views that show a channel's slots: rows made from templates, a window stacking those
 * rows, drag handles that move plug-ins between slots, and a control listing a folder's effects in
 * a menu. The createSubView factories turn named template nodes into views, with the slot acting
 * as controller and as the object the views listen to. Slot change codes drive the refresh: a row
 * rebuilds its content, the window restacks its rows, and a view lets go of its slot when told it
 * is gone. A drop moves nothing itself but posts a message to the channel that owns the target
 * folder. Each add of a dependent needs its matching remove, or a slot would go on notifying a
 * destroyed view.
 */
#include "audio/channels/aslotview.h"

#include "audio/channels/aslot.h"
#include "audio/patchers/qeboppatcher.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/menus/aslotdragmodifiercallback.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalueproxy.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ubitmapdisplay.h"
#include "gui/controls/ulabel.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/uscreen.h"
#include "gui/layout/urowcolumn.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/udependentcontentview.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/udragpack.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <memory>

using namespace Veltraxon;

namespace
{

// Slot change codes the views follow.
constexpr int32 kSlotViewGone = 2;
constexpr int32 kSlotViewRouting = ASlot::kRoutingRebuilt;
constexpr int32 kSlotViewPluginSet = ASlot::kPluginSet;
constexpr int32 kSlotViewPluginRemoved = ASlot::kPluginRemoved;

// Rows and the folder window both ask here, so that a code which rebuilds a row, and may change
// its height, also makes the window restack. A new code of that sort belongs in this test rather
// than in one of the callers.
bool slotViewRebuildCode(int32 code)
{
    return code == kSlotViewRouting || code == kSlotViewPluginSet || code == kSlotViewPluginRemoved;
}

const UTranslatedString gSlotListBypassed(u"Bypassed");
const UTranslatedString gSlotListDisable(u"Disable");
const UTranslatedString gSlotListPreFader(u"PreFader");
const UTranslatedString gSlotListNoEffects(u"No Effects");

// A missing slot or an unknown path reads as 0, the same as a stored 0, so callers need no null
// checks.
int32 slotValueOf(ASlot* slot, const char8* name)
{
    UValue* value = slot ? slot->findValueByPath(name) : nullptr;
    return value ? value->getValue() : 0;
}

// The drag picture: the plug-in's name centred on a plain plate.
constexpr int32 kSlotDragFontSize = 10;
constexpr int32 kSlotDragTextMargin = 20;
constexpr int32 kSlotDragLineMargin = 10;
constexpr int32 kSlotDragCentred = 5;

// Works in two passes, because the bitmap's size depends on text that can only be measured through
// a draw port. The caller receives a reference and must release it.
UDIBitmap* slotDragPicture(const String& name)
{
    const char16* text = name.text16() ? name.text16() : u"";
    const UFont font(0, kSlotDragFontSize);
    int32 width = 0;
    int32 height = 0;
    {
        // A one-pixel bitmap is enough for measuring, as nothing is drawn on it. The inner block
        // ends the port before the canvas and bitmap it works on are released.
        auto* probe = new UDIBitmap(UPoint(1, 1), 32);
        auto* canvas = new UView(Rect(0, 0, 1, 1), nullptr);
        {
            UDrawPort port(canvas, new UOffscreen(probe), nullptr, 0);
            port.setFont(font);
            TextMetrics metrics;
            port.getFontMetrics(metrics);
            // The margins are totals for both sides: text 60 wide with a line height of 12 gives a
            // picture of 80 by 22.
            width = port.getStringWidth(text) + kSlotDragTextMargin;
            height = metrics.height + kSlotDragLineMargin;
        }
        canvas->releaseRef();
        probe->releaseRef();
    }
    // Keeps the bitmap at least one pixel each way, whatever the measurement returned.
    width = std::max(1, width);
    height = std::max(1, height);
    auto* picture = new UDIBitmap(UPoint(width, height), 32);
    const Rect area(0, 0, width, height);
    auto* canvas = new UView(area, nullptr);
    {
        UDrawPort port(canvas, new UOffscreen(picture), &area, 0);
        port.setClipRect(area);
        port.setFillColor(0);
        port.fillRect(area);
        port.setFont(font);
        port.setPenColor(1);
        port.drawString(text, area, kSlotDragCentred, 0);
    }
    canvas->releaseRef();
    return picture;
}

// The key that makes a drop a copy: "Copy" of "Drag & Drop", the option key
// when the group names none.
uint32 slotDragCopyKeys()
{
    const ASlotDragModifierCallback keys;
    return keys.getCopyMask() != 0 ? keys.getCopyMask() : uint32(UController::kOption);
}

// The node's name selects the controller's value, and through that value the control later finds
// its folder. If the controller has no such value the control is still made, and getFolder() then
// returns null.
UView* makeFolderListControl(FViewNode* node, IController* controller)
{
    if (!node || !controller) return nullptr;
    UValue* value = controller->getValue(node->getName().c_str());
    return new AFolderListControl(node->getRect(), value);
}

bool folderListControlInstall()
{
    AFolderListControl::registerViewClass();
    return true;
}

// A static object passes on the install function, so no code here has to register the class by an
// explicit call.
FInitializer gFolderListControlRecord(&folderListControlInstall, "AFolderListControl");

} // namespace

// ---------------------------------------------------------------------------
// The slots' view factories

namespace
{

UView* slotContentView(ASlot& slot, FViewNode& node)
{
    const char* name = node.getAttribute("template");
    return new UDependentContentView(node.getRect(), &slot, name ? name : "", nullptr, nullptr);
}

} // namespace

// The order of the tests matters. The names tested before the base call take precedence over
// PDeviceNode, while the later ones are reached only if the base made no view and the node is a
// plain view.
UView* ASlot::createSubView(FViewNode* node)
{
    if (!node) return nullptr;
    const std::string& name = node->getName();
    if (name == "index")
    {
        String number;
        // Slots count from 0 inside but from 1 on screen, so index 0 shows as "1".
        number.printf(u"%d", getIndex() + 1);
        number.toWideString();
        return new ULabel(node->getRect(), number.text16());
    }
    if (name == "InternalEditor") return slotContentView(*this, *node);
    // The patcher view of the slot's routing, built anew when the patcher
    // changes; the template's views reach the slot as their controller.
    if (name == "SlotRoutingView")
    {
        if (!routing) return nullptr;
        const char* routingTemplate = node->getOption("template");
        // The view depends on the routing object and not on the slot, hence the slot is handed
        // over separately as the controller.
        return new UDependentContentView(node->getRect(), routing, routingTemplate ? routingTemplate : "",
                                         nullptr, nullptr, static_cast<IController*>(this));
    }
    if (UView* own = PDeviceNode::createSubView(node)) return own;
    if (node->getKind() != FViewNode::kView) return nullptr;
    if (name == "PresetSelection") return slotContentView(*this, *node);
    // Not for a plug-in that is leaving: the row built now outlives it.
    if (name == "programName")
        if (PDevice* plugin = getDevice(); plugin && !isRemoving() && plugin->isA("QebCtrlInternalEffect"))
            return static_cast<QebCtrlInternalEffect*>(plugin)->createSubView(node);
    return nullptr;
}

UView* APluginSlot::createSubView(FViewNode* node)
{
    if (!node) return nullptr;
    const std::string& name = node->getName();
    // An empty slot has no device to ask, so the node falls through to the tests below and then to
    // ASlot.
    if (name == "Presets")
        if (PDevice* plugin = getDevice()) return plugin->createSubView(node);
    if (name == "QebFxPresetView")
    {
        // A wider place may show the row through a template of its own.
        const char* rowTemplate = node->getOption("template");
        return new ASlotView(node->getRect(), this, rowTemplate && *rowTemplate ? rowTemplate : "QebFxPresetView");
    }
    return ASlot::createSubView(node);
}

// ---------------------------------------------------------------------------
// ASlotView

ASlotView::ASlotView(const Rect& frame, ASlot* slot, const char8* name)
    : UView(frame), slot(slot), templateName(name ? name : "")
{
    if (slot) slot->addDependent(this);
    // Must come after the members are set, since the content is made from both the slot and the
    // template name. It also sizes the view, so a creator can read the height at once.
    rebuild();
}

// A copy shares the slot but not the content: it registers itself and builds its own subviews from
// the same template.
ASlotView::ASlotView(const ASlotView& other) : UView(other.getFrameRect()), slot(other.slot), templateName(other.templateName)
{
    if (slot) slot->addDependent(this);
    rebuild();
}

ASlotView::~ASlotView()
{
    if (slot) slot->removeDependent(this);
}

void ASlotView::setTemplateName(const char8* name)
{
    templateName = name ? name : "";
    rebuild();
}

// Only codes from this view's own slot are acted on, but the call goes on to UView in every case.
void ASlotView::update(CmObject* sender, int32 code)
{
    if (slot && sender == slot)
    {
        if (code == kSlotViewGone)
        {
            // Deregistering has to happen here, before the pointer is cleared, because the
            // destructor skips a null slot. The rebuild that follows then just empties the view.
            slot->removeDependent(this);
            slot = nullptr;
            rebuild();
        }
        else if (slotViewRebuildCode(code))
        {
            rebuild();
        }
    }
    UView::update(sender, code);
}

// The old content goes first, so a missing slot or a template that yields no view leaves the row
// empty instead of stale.
void ASlotView::rebuild()
{
    removeAllViews();
    if (!slot) return;
    UView* content = UGuiDescription::createView(templateName.c_str(), static_cast<IController*>(slot));
    if (!content) return;
    addView(content);
    // Takes the size from the content. The folder window creates its rows with an empty frame and
    // relies on this for their heights.
    sizeToFit(0, 0);
}

// ---------------------------------------------------------------------------
// ASlotDragView

ASlotDragView::ASlotDragView(const Rect& frame, ASlotFolder* folder, ASlot* slot)
    : UView(frame), folder(folder), slot(slot), frameValue(0, kFrameCount - 1)
{
    // Heard for its going only: a row that outlives its slot drags nothing.
    if (slot) slot->addDependent(this);
    // The display must exist before the first setFrame(), which is what hides it while idle.
    buildFeedback();
    setFrame(kIdle);
}

ASlotDragView::ASlotDragView(const ASlotDragView& other)
    : UView(other.getFrameRect()), folder(other.folder), slot(other.slot), frameValue(other.frameValue)
{
    if (slot) slot->addDependent(this);
    buildFeedback();
    // Copying the value alone would not set whether the copy's own display is shown; going through
    // setFrame() brings the two into line.
    setFrame(other.getFrame());
}

ASlotDragView::~ASlotDragView()
{
    if (slot) slot->removeDependent(this);
}

void ASlotDragView::update(CmObject* sender, int32 code)
{
    if (slot && sender == slot && code == kSlotViewGone)
    {
        slot->removeDependent(this);
        slot = nullptr;
        // Clearing the folder as well makes onDragEnter() refuse this row, both as a target and as
        // the source of a drag.
        folder = nullptr;
        setFrame(kIdle);
    }
    UView::update(sender, code);
}

void ASlotDragView::buildFeedback()
{
    UBitmap* strip = UGuiDescription::getBitmap(kFeedbackBitmap);
    if (!strip) return;
    const int32 width = strip->getWidth();
    // The strip holds its kFrameCount pictures one below another, so one picture is that fraction
    // of its height. It sits at the right edge: in a row 100 wide, a strip 16 wide starts at 84.
    const int32 height = strip->getHeight() / kFrameCount;
    const int32 left = getWidth() - width;
    // The display is bound to frameValue, so changing that number is what selects the picture.
    feedback = new UBitmapDisplay(Rect(left, 0, left + width, height), &frameValue, strip, 0);
    addView(feedback);
}

// The frame is more than a picture: it is the state that onDragEnter() sets, onDragOver() adjusts
// and onDrop() reads.
void ASlotDragView::setFrame(int32 frame)
{
    // Kept without the film strip too: the drop reads it for a replace.
    frameValue.setValue(frame);
    if (!feedback) return;
    if (frame == kIdle)
        feedback->hide();
    else
        feedback->show();
}

// Returns the row a drag started from, or null if that is this row or the pack holds no such view.
// Only the first matching item counts, so a pack is treated as carrying one slot.
ASlotDragView* ASlotDragView::draggedFrom(UDragPack* drag) const
{
    if (!drag || drag->isSource(const_cast<ASlotDragView*>(this))) return nullptr;
    for (int32 i = 0; i < drag->count(); ++i)
        if (CmObject* item = drag->at(i, "ASlotDragView"))
            return item == this ? nullptr : static_cast<ASlotDragView*>(item);
    return nullptr;
}

bool ASlotDragView::onMouseDown(const Point& /*where*/)
{
    // A drag runs a loop of its own, in which the row may be rebuilt.
    retain();
    bool dragged = false;
    PDevice* device = slot ? slot->getDevice() : nullptr;
    // The freeze lock is asked only of plug-in slots; other kinds are never held back by it here.
    const bool frozen = slot && slot->isA("APluginSlot") && slot->isFreezeLocked();
    // The gesture is tested last, so a press on an empty or locked slot does not get as far as
    // asking for it.
    if (device && !frozen && UPlatformController::isDragGesture())
    {
        dragged = true;
        auto* pack = new UDragPack(this, this, 0);
        auto keys = std::make_shared<ASlotDragModifierCallback>();
        // With neither key configured the pack keeps its own reading of the modifiers. The lambdas
        // capture the shared pointer, which keeps the key settings alive for as long as the pack
        // holds them.
        if (keys->getCopyMask() != 0 || keys->getConstrainMask() != 0)
            pack->setModifierInterpreter([keys](int32 modifiers) { return keys->isCopy(uint32(modifiers)); },
                                         [keys](int32 modifiers)
                                         { return keys->isConstrained(uint32(modifiers)); });
        String name(device->getTitleString());
        name.toWideString();
        UDIBitmap* picture = slotDragPicture(name);
        // Places the picture centred across and two thirds of its height up: 80 by 22 gives an
        // offset of -40, -14 in integer arithmetic.
        const UPoint offset(-picture->getWidth() / 2, -(2 * picture->getHeight() / 3));
        pack->setDragImage(picture, &offset);
        picture->releaseRef();
        // Set by hand, because draggedFrom() returns null for the row's own drag and onDragEnter()
        // therefore never marks the source.
        setFrame(kSameSlot);
        pack->doDrag();
        // The slot may have gone during the loop, but this view is still held by the retain()
        // above, so its frame can be reset.
        setFrame(kIdle);
        pack->releaseRef();
    }
    release();
    return dragged;
}

// Decides whether this row may take the plug-in, and picks the picture that tells the user what a
// drop would do. Refusing leaves the frame untouched.
bool ASlotDragView::onDragEnter(const Point& /*where*/, UDragPack* drag)
{
    ASlotDragView* source = draggedFrom(drag);
    if (!source || !source->folder || !folder || !slot) return false;
    // Inserts only onto inserts, sends onto sends.
    if (std::string(source->folder->getName()) != folder->getName()) return false;
    const int32 target = folder->indexOf(slot);
    // Unless the folder's kResetTag value is enabled, slots before the fader take no drops: with a
    // pre-fader count of 6, target 5 is refused and target 6 accepted.
    if (!folder->getRackValue(ASlotFolder::kResetTag).isEnabled() && target < folder->getPreFaderCount())
        return false;
    int32 frame = kInsertPushingOn;
    // A different row can show the same slot, which draggedFrom() does not catch since it compares
    // views.
    if (source->slot == slot)
        frame = kSameSlot;
    else if (slot->isEmpty())
        frame = kIntoEmpty;
    else if (target >= source->folder->indexOf(source->slot))
    {
        // Reached when the target is at or beyond the source's index. An empty slot further down
        // leaves room to push on; without one the frame says pushing back. With eight slots,
        // source 2 and target 5, slots 6 and 7 both filled means back, while either one empty
        // means on.
        bool emptyAfter = false;
        for (int32 i = target + 1; i < folder->countSlots() && !emptyAfter; ++i)
            emptyAfter = folder->slotAt(i) && folder->slotAt(i)->isEmpty();
        if (!emptyAfter) frame = kInsertPushingBack;
    }
    setFrame(frame);
    return true;
}

bool ASlotDragView::onDragOver(const Point& /*where*/, UDragPack* drag)
{
    // Modifiers are read afresh on each call, since the user can press or release a key while
    // hovering. Only the two insert frames turn into a replace; an empty slot or the same slot has
    // nothing to replace.
    const int32 modifiers = UController::instance().getModifiers();
    const bool constrained = drag && drag->isCommandDrag(modifiers);
    const int32 frame = getFrame();
    if (constrained && (frame == kInsertPushingOn || frame == kInsertPushingBack))
        setFrame(kReplace);
    else if (!constrained && frame == kReplace)
        setFrame(kInsertPushingOn);
    return true;
}

bool ASlotDragView::onDragLeave(const Point& /*where*/, UDragPack* /*drag*/)
{
    setFrame(kIdle);
    return false;
}

// Returns 0 when there is nothing to do: no foreign source row, or a source row showing this same
// slot of this same folder.
int32 ASlotDragView::onDrop(const Point& /*where*/, UDragPack* drag)
{
    ASlotDragView* source = draggedFrom(drag);
    if (!source || (source->folder == folder && source->slot == slot)) return 0;
    // Must be read before the frame goes back to idle on the next line, which would erase the
    // choice.
    const bool replace = getFrame() == kReplace;
    setFrame(kIdle);
    const uint32 copyKeys = slotDragCopyKeys();
    const uint32 modifiers = uint32(UController::instance().getModifiers());
    auto* message = new FMessage("ASlotDragging");
    // The folders and slots may go before the message is delivered: it
    // holds them until then.
    message->setObject("sourceFolder", source->folder, 2);
    message->setObject("sourceSlot", source->slot, 2);
    message->setObject("targetFolder", folder, 2);
    message->setObject("targetSlot", slot, 2);
    // All the copy keys have to be down: if the mask has two bits and only one is held, the drop
    // is a move.
    message->setInt("sourceCopy", (modifiers & copyKeys) == copyKeys ? 1 : 0);
    message->setInt("targetReplace", replace ? 1 : 0);
    message->setString8("kind", source->folder ? source->folder->getName() : "");
    // After the drag's own loop: the channel moves the plug-ins then.
    CmObject* channel = folder ? folder->getOwner() : nullptr;
    FMessenger* messenger = FMessenger::instance();
    if (channel && messenger)
        messenger->postMessage(channel, message, false);
    else
        message->release();
    return 2;
}

// ---------------------------------------------------------------------------
// ASlotFolderWindow

ASlotFolderWindow::ASlotFolderWindow(ASlotFolder* folder, const char16* title)
    : UBaseView(Rect(0, 0, kInitialSize, kInitialSize)), folder(folder)
{
    build(title);
}

// The copy builds rows of its own from the same folder and title. The initial size is only a
// start, as build() works out the real one.
ASlotFolderWindow::ASlotFolderWindow(const ASlotFolderWindow& other)
    : UBaseView(Rect(0, 0, kInitialSize, kInitialSize)), folder(other.folder)
{
    build(other.getTitle().text16());
}

ASlotFolderWindow::~ASlotFolderWindow()
{
    follow(false);
}

// Kinds without a case of their own, and a folder with no slots, end up with the insert template.
const char8* ASlotFolderWindow::slotTemplateFor(int32 kind)
{
    switch (kind)
    {
    case ASlot::kRackInstrumentSlot:
        return "QEBInstrumentSlot";
    case ASlot::kInstrumentTrackSlot:
        return "QEBInstrument2Slot";
    case ASlot::kSendSlot:
        return "QEBSendSlot";
    default:
        return "QEBInsertSlot";
    }
}

// Registers the window itself with the slots, apart from the rows, which do so on their own.
// build() turns it on and the destructor turns it off, so the calls balance.
void ASlotFolderWindow::follow(bool on)
{
    if (!folder) return;
    for (int32 i = 0; i < folder->countSlots(); ++i)
        if (ASlot* each = folder->slotAt(i)) on ? each->addDependent(this) : each->removeDependent(this);
}

void ASlotFolderWindow::build(const char16* title)
{
    setTitle(title);
    const int32 count = folder ? folder->countSlots() : 0;
    ASlot* first = count > 0 ? folder->slotAt(0) : nullptr;
    // The first slot's kind decides the template for all rows, so a folder is shown as if its
    // slots were of one kind.
    const char8* slotTemplate = slotTemplateFor(first ? first->getKind() : ASlot::kInsertSlot);
    if (count > kMostUnscrolled)
    {
        container = new URowColumn(Rect(0, 0, 0, 0), UViewLayouter::kVertical);
        // Tracks the lowest row, which becomes the scroll step and the minimum window height. The
        // starting value also acts as a ceiling, so taller rows count as 1000.
        int32 smallest = 1000;
        for (int32 i = 0; i < count; ++i)
        {
            auto* row = new ASlotView(Rect(0, 0, 0, 0), folder->slotAt(i), slotTemplate);
            smallest = std::min(smallest, row->getHeight());
            container->addView(row);
        }
        container->sizeToFit(0, 0);
        smallest = std::max(1, smallest);
        // The bar's width is added to that of the rows so that it does not cover them; without a
        // current scheme nothing is added.
        const int32 scrollBar = UScheme::current() ? UScheme::current()->getMetric(UScheme::kScrollBarWidth) : 0;
        const int32 width = container->getWidth() + scrollBar;
        setFrameRect(Rect(0, 0, width, getHeight()), false);
        auto* scroller = new UScrollView(Rect(0, 0, width, getHeight()), container, UScrollView::kVerticalBar);
        scroller->setSteps(0, smallest);
        scroller->setAttachment(UView::kAttachAll);
        addView(scroller);
        // Minimum and maximum width are equal, so only the height can change. If 20 rows of 24
        // take this path, the height ranges from 24 to 480.
        setSizeLimits(Rect(width, smallest, width, count * smallest));
    }
    else
    {
        int32 top = 0;
        for (int32 i = 0; i < count; ++i)
        {
            auto* row = new ASlotView(Rect(0, top, 0, top), folder->slotAt(i), slotTemplate);
            // A row knows its height only once its template is built, so each position follows
            // from the rows made before it.
            top += row->getHeight();
            addView(row);
        }
        sizeToFit(0, 0);
    }
    follow(true);
    setBackgroundBrush(UBrush(UColor("deviceWindowBack", 0)));
    layout();
}

// Restacks the rows without gaps after one has changed height, keeping each row's left edge and
// width. Heights of 24, 40 and 24 give tops of 0, 24 and 64, and a total of 88.
void ASlotFolderWindow::layout()
{
    // In the scrolled form the rows are children of the container, while the window's own child is
    // the scroller, which must not be moved.
    UView* parent = container ? static_cast<UView*>(container) : static_cast<UView*>(this);
    int32 top = 0;
    int32 right = 0;
    for (int32 i = 0; i < parent->countSubViews(); ++i)
    {
        UView* child = parent->getSubView(i);
        if (!child) continue;
        const URect& was = child->getFrameRect();
        child->setFrameRect(Rect(was.left, top, was.left + was.getWidth(), top + was.getHeight()), true);
        top += was.getHeight();
        right = child->getFrameRect().right;
    }
    if (container)
        container->sizeToFit(0, 0);
    else if (parent->countSubViews() > 0)
        setFrameRect(Rect(getFrameRect().left, getFrameRect().top, getFrameRect().left + right,
                          getFrameRect().top + top),
                     true);
}

void ASlotFolderWindow::update(CmObject* sender, int32 code)
{
    // Any sender will do, as the layout covers every row whichever slot changed. These codes stop
    // here and do not reach the base class.
    if (sender && slotViewRebuildCode(code))
    {
        layout();
        return;
    }
    UBaseView::update(sender, code);
}

bool ASlotFolderWindow::notify(FMessage& message)
{
    if (message.isMessage("ContextMenu"))
    {
        // The base still gets the message, but its answer is dropped and the menu request always
        // counts as handled.
        UBaseView::notify(message);
        return true;
    }
    return UBaseView::notify(message);
}

// ---------------------------------------------------------------------------
// AFolderListControl

AFolderListControl::AFolderListControl(const Rect& frame, UValue* value) : UControl(frame, nullptr, value) {}

void AFolderListControl::registerViewClass()
{
    UIWizard::registerControlClass(kViewClass, &makeFolderListControl);
}

// Reaches the folder through the value's controller, first unwrapping one proxy level, because the
// folder belongs to the proxy's target. The class checks guard the casts, and null means no folder
// is attached.
ASlotFolder* AFolderListControl::getFolder() const
{
    UValue* value = getValue();
    if (value && value->isA("UValueProxy")) value = static_cast<UValueProxy*>(value)->getTarget();
    CmObject* owner = value ? value->getController() : nullptr;
    return owner && owner->isA("ASlotFolder") ? static_cast<ASlotFolder*>(owner) : nullptr;
}

bool AFolderListControl::isVisible()
{
    return getButtonState() != 0 && UControl::isVisible();
}

bool AFolderListControl::notify(FMessage& message)
{
    if (message.isMessage("ContextMenu")) return fillMenu(message);
    if (message.isMessage("MenuSelect")) return choose(message);
    return UControl::notify(message);
}

// Lists occupied slots only, but numbers them by position: devices in slots 1 and 4, counted from
// 0, appear as "i2" and "i5".
bool AFolderListControl::fillMenu(FMessage& message)
{
    CmObject* object = message.getObject("Menu");
    ASlotFolder* folder = getFolder();
    if (!object || !object->isA("UMenu") || !folder) return UControl::notify(message);
    auto* menu = static_cast<UMenu*>(object);
    bool added = false;
    bool separated = false;
    String item;
    for (int32 i = 0; i < folder->countSlots(); ++i)
    {
        ASlot* each = folder->slotAt(i);
        if (!each) continue;
        if (each->getKind() == ASlot::kInsertSlot)
        {
            PDevice* device = each->getDevice();
            if (!device) continue;
            // The post-fader inserts after a separator.
            if (!separated && i >= folder->getPreFaderCount())
            {
                menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
                separated = true;
            }
            String name(device->getTitleString());
            name.toWideString();
            item.printf(u"i%d: %s", i + 1, name.text16() ? name.text16() : u"");
            item.toWideString();
            // Bypass takes precedence, so an insert that is both bypassed and off carries one
            // remark. The send branch below can add two.
            if (slotValueOf(each, "bypass") >= 1)
                item.append(u" (").append(gSlotListBypassed.getText()).append(u")");
            else if (slotValueOf(each, "on") == 0)
                item.append(u" (").append(gSlotListDisable.getText()).append(u")");
        }
        else if (each->getKind() == ASlot::kSendSlot)
        {
            UValue* bus = each->findValueByPath("outputBus");
            // A send without a bus, or with a bus value below 1, is treated as unused and left
            // out.
            if (!bus || bus->getValue() < 1) continue;
            String busText;
            bus->getDisplayString(busText);
            busText.toWideString();
            item.printf(u"s%d: %s", i + 1, busText.text16() ? busText.text16() : u"");
            item.toWideString();
            if (slotValueOf(each, "on") == 0) item.append(u" (").append(gSlotListDisable.getText()).append(u")");
            if (slotValueOf(each, "prePost") == 1)
                item.append(u" (").append(gSlotListPreFader.getText()).append(u")");
        }
        else
        {
            continue;
        }
        // The tag is the slot index and not the position in the menu, as skipped slots would shift
        // the latter. choose() uses it to find the slot again.
        menu->addCommandItem(item.text16(), i, this);
        added = true;
    }
    // The placeholder gets no receiver, unlike the slot items, where tag 0 stands for the first
    // slot.
    if (!added) menu->addCommandItem(gSlotListNoEffects.getText(), 0, nullptr);
    return GCommandManager::answer(message, 1);
}

bool AFolderListControl::choose(FMessage& message)
{
    ASlotFolder* folder = getFolder();
    ASlot* chosen = folder ? folder->slotAt(static_cast<int32>(message.getInt("Tag"))) : nullptr;
    // The message is answered even when no slot is found, so the selection does not travel
    // further.
    if (!chosen) return GCommandManager::answer(message, 1);
    // An exact comparison: command together with any other modifier counts as a plain choice and
    // opens the editor.
    const bool commandOnly = UController::instance().getModifiers() == UController::kCommand;
    const int32 kind = chosen->getKind();
    if (!commandOnly)
    {
        if (kind == ASlot::kInsertSlot || kind == ASlot::kSendSlot)
            if (UValue* edit = chosen->findValueByPath("edit")) edit->editValue(1);
    }
    else if (kind == ASlot::kInsertSlot)
    {
        // Inserts toggle their bypass while sends toggle "on", so the same gesture writes opposite
        // values: silencing an insert sets 1, silencing a send sets 0.
        if (UValue* bypass = chosen->findValueByPath("bypass")) bypass->editValue(bypass->getValue() ? 0 : 1);
    }
    else if (kind == ASlot::kSendSlot)
    {
        if (UValue* on = chosen->findValueByPath("on")) on->editValue(on->getValue() ? 0 : 1);
    }
    return GCommandManager::answer(message, 1);
}
