/*
 * Builds the key editor's views and opens its windows. At start-up one constructor and one opener
 * are registered; the opener turns contexts of MIDI parts into edit contexts and passes them to
 * the constructor, which makes a single controller over them. The controller makes the note grid
 * before the key column, since the column is built on the grid and takes its zoom and vertical
 * scroll value from it. The controllers share one transpose value: on a change, each applies it to
 * its own viewer and writes it to the defaults.
 */
#include "editors/midi/mkeyeditcontroller.h"

#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/vstring.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/midi/pkeyeditviewer.h"
#include "editors/midi/pmidiscaleview.h"
#include "editors/timeedit/ptimeeditframe.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/tools/gtool.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"
#include "midi/functions/mmidiactioninterpreter.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"

#include <algorithm>
#include <cstring>

using namespace Veltraxon;

namespace
{

// The MIDI functions open the key editor by its menu title.
const GCommandEntry kOpenKeyEditorCommand[] = {
    {"Edit", MKeyEditorOpener::kMenuTitle, 0, 0, 0, 0},
};

FInitializer gKeyEditControllerStartUp(&MKeyEditController::startUp, "MKeyEditController",
                                       "MEditorConstructor");

// Returns a reference to the slot so that startUp() can fill it. The static inside the function
// exists from its first use, so the order in which the program's start-up functions run does not
// matter; the slot stays null until startUp() has run.
MKeyEditorConstructor*& registeredConstructor()
{
    static MKeyEditorConstructor* constructor = nullptr;
    return constructor;
}

// An edit context for the event through the first owner at every level up to
// the root; null when the chain does not reach one.
MEditContext* keyEditorContextFor(MEvent* event)
{
    std::vector<MEvent*> owners;
    // Set in the first pass of the loop and used after it, so the event must be non-null and must
    // not be the root itself. The one caller passes a part it has checked.
    MDataNode* node = nullptr;
    // The root owns the top node; the chain ends below it.
    for (MEvent* owner = event; owner && !owner->isA("MRoot"); owner = node->getFirstOwner())
    {
        owners.push_back(owner);
        node = owner->getParentNode();
        if (!node) return nullptr;
    }
    MRoot* root = node->getRoot();
    if (!root) return nullptr;
    // Contexts are nested from the root inward, the reverse of the order collected: for a part in
    // a track, owners holds part, track, and the loop makes root, then track, then part. The local
    // reference to each outer context is dropped once the inner one is made from it, so the caller
    // gets one reference, to the innermost.
    auto* context = new MEditContext(root);
    for (auto owner = owners.rbegin(); owner != owners.rend(); ++owner)
    {
        auto* inner = new MEditContext(*context, *owner);
        context->releaseRef();
        context = inner;
    }
    return context;
}

// The bare slot lets update() compare a sender with the switch without creating it;
// getDisplayTransposeValue() is the place that fills it.
UValue*& displayTransposeSlot()
{
    static UValue* value = nullptr;
    return value;
}

} // namespace

UValue* MKeyEditController::getDisplayTransposeValue()
{
    UValue*& value = displayTransposeSlot();
    // Made at the first request and not released in this code, so controllers can add and remove
    // themselves as dependents without holding a reference.
    if (!value) value = new UIntValue(0, 1);
    return value;
}

void MKeyEditController::startUp()
{
    static MKeyEditorOpener opener;
    // A second call skips the registrations but still reads the defaults again. The opener above
    // is static because its address is handed to the editor list, which uses it after this
    // function returns.
    if (!MKeyEditorConstructor::getRegistered())
    {
        auto* constructor = new MKeyEditorConstructor;
        MEditorConstructor::registerConstructor(constructor);
        registeredConstructor() = constructor;
        MMidiEditorContructor::registerEditor(&opener, MKeyEditorOpener::kMenuTitle, true);
        GCommandManager::instance().registerCommands(kOpenKeyEditorCommand, 1);
    }
    FDefaultPool* pool = FDefaultPool::instance();
    // Stays 0 when the key is absent, and that 0 is then written so the key exists from now on. A
    // stored number is reduced to a switch: 5 gives 1, while 0 and -1 give 0.
    int32 on = 0;
    if (pool && !pool->getInt(kTransposeGroup, kTransposeKey, on)) pool->setInt(kTransposeGroup, kTransposeKey, 0);
    getDisplayTransposeValue()->setValue(on > 0 ? 1 : 0);
}

void MKeyEditController::saveDisplayTranspose()
{
    if (FDefaultPool* pool = FDefaultPool::instance())
        pool->setInt(kTransposeGroup, kTransposeKey, getDisplayTransposeValue()->getValue() > 0 ? 1 : 0);
}

MKeyEditController::MKeyEditController()
{
    construct();
}

MKeyEditController::MKeyEditController(const CmContainer& contexts) : MMidiEditController(contexts)
{
    construct();
}

void MKeyEditController::construct()
{
    // The unit takes over the tool: with it a click selects and an
    // Option-click writes a note; the draw tool writes a note at every press,
    // as long as the mouse drags it.
    addTool(new GSelectTool);
    addTool(new GDrawTool(nullptr));
    getDisplayTransposeValue()->addDependent(this);
}

MKeyEditController::~MKeyEditController()
{
    // Pairs with construct(): the shared value outlives this controller and would otherwise go on
    // notifying a destroyed object.
    getDisplayTransposeValue()->removeDependent(this);
}

UValue* MKeyEditController::findValue(const char8* name)
{
    // Each key editor answers this name with the same value, so a control bound to it in one
    // window switches all of them.
    if (name && std::strcmp(name, "displayTranspose") == 0) return getDisplayTransposeValue();
    return MMidiEditController::findValue(name);
}

void MKeyEditController::applyDisplayTranspose()
{
    PMidiViewer* shown = getViewer();
    if (!shown) return;
    shown->setViewerFlag(MTimeView::kTransposedValues, getDisplayTransposeValue()->getValue() > 0);
    shown->invalidate();
}

void MKeyEditController::update(CmObject* sender, int32 code)
{
    if (sender && sender == displayTransposeSlot())
    {
        applyDisplayTranspose();
        // Every editor hears the change; storing it once more is harmless.
        saveDisplayTranspose();
        return;
    }
    MMidiEditController::update(sender, code);
}

bool MKeyEditController::notify(FMessage& message)
{
    // The switch may have been turned on before this editor had a viewer, when
    // applyDisplayTranspose() had nothing to set. No further change notice comes for that, so the
    // flag is applied as the window opens.
    if (message.isMessage("Before Open") && getDisplayTransposeValue()->getValue() > 0) applyDisplayTranspose();
    return MMidiEditController::notify(message);
}

bool MKeyEditController::getTitle(String& title)
{
    String parts;
    buildTitle(parts);
    const char16* prefix = u"Key Editor: ";
    // Without a translator, or when it answers null, the English prefix stays.
    if (UTranslator* translator = UTranslator::global())
        if (const char16* translated = translator->translate(prefix)) prefix = translated;
    title = String(prefix);
    title.append(parts);
    return true;
}

bool MKeyEditController::getWindowTag(String& tag)
{
    tag = u"keyeditor";
    return true;
}

PKeyEditViewer* MKeyEditController::makeGrid(int32 width)
{
    double zoom = 1.0;
    if (FDefaultPool* pool = FDefaultPool::instance()) pool->getFloat(kDefaultsGroup, "Vertical Zoom", zoom);
    auto* scale = new UScale(zoom, 0.8, 5.0);
    auto* made = new PKeyEditViewer(URect(0, 0, std::max(width, 1), PKeyEditViewer::kGridHeight), getContexts());
    made->setValueScale(scale);
    // The viewer was given the scale just above, so the creation reference is dropped; callers
    // reach the scale through getValueScale(). After setViewer() the grid is what getViewer()
    // returns, which createViewFromNode() tests for.
    scale->releaseRef();
    setViewer(made);
    return made;
}

UView* MKeyEditController::createWorkView(const Rect& rect, int32 insetLeft, int32 rightX)
{
    auto* controller = dynamic_cast<PTimeEditController*>(getController());
    if (!controller) return MMidiEditController::createWorkView(rect, insetLeft, rightX);
    auto* frame = new PTimeEditFrame(rect, this);
    const int32 height = rect.bottom - rect.top;
    // Keeps room for the whole key column and at least one pixel for the notes. With insetLeft 30
    // and rightX 40, left becomes 50 and right 51; with insetLeft 80 the column runs from 30 to
    // 80.
    const int32 left = std::max(insetLeft, kKeyColumnWidth);
    const int32 right = std::max(rightX, left + 1);
    PKeyEditViewer* made = makeGrid(right - left);
    UScale* scale = made->getValueScale();
    keyColumn = new PMidiScaleView(URect(left - kKeyColumnWidth, 0, left, height), scale->getZoom(), made, false);
    keyColumn->setAttachment(UView::kAttachLeft | UView::kAttachTop | UView::kAttachBottom);
    keyColumn->setMouseNoteValue(findValue("mouseNoteValue"));
    frame->addView(keyColumn);
    made->setPianoKeyColumn(keyColumn);
    gridScroll = controller->embedTimeView(this, frame, made, URect(left, 0, right, height), 0);
    if (gridScroll)
    {
        // The note grid keeps its full height at its zoom, which a view
        // taller than the grid raises; the column scrolls with it.
        made->setFrameRect(URect(0, 0, made->getFrameRect().getWidth(), made->getGridHeight()), false);
        gridScroll->adjustScrollRanges();
        gridScroll->setAttachment(UView::kAttachAll);
        keyColumn->setScrollValues(nullptr, gridScroll->getScrollValue(true));
    }
    made->update(made->getValueScale(), 1);
    return frame;
}

UView* MKeyEditController::createViewFromNode(FViewNode* node)
{
    if (node && node->getName() == "MidiViewer") return makeDescribedGrid(*node);
    // The column needs an existing grid, so a description has to name "MidiViewer" before
    // "KeyboardView". In the other order this test fails and the node goes to the base class.
    if (node && node->getName() == "KeyboardView" && dynamic_cast<PKeyEditViewer*>(getViewer()))
        return makeDescribedKeyColumn(*node);
    return MMidiEditController::createViewFromNode(node);
}

UView* MKeyEditController::makeDescribedGrid(FViewNode& node)
{
    auto* controller = dynamic_cast<PTimeEditController*>(getController());
    // Unlike createWorkView(), which falls back to the base layout, this gives no view at all
    // without a time edit controller, and does so before any state is changed.
    if (!controller) return nullptr;
    // The description places the lanes; none are made here.
    setStateFlag(kFixedLanes, true);
    const URect rect = node.getRect();
    auto* container = new UView(rect);
    const URect local(0, 0, rect.getWidth(), rect.getHeight());
    PKeyEditViewer* made = makeGrid(local.getWidth());
    // The small zoom controls with "small-scaler".
    const int32 options = node.getBoolAttribute("small-scaler", false) ? 7 : 3;
    gridScroll = controller->embedTimeView(this, container, made, local, options);
    if (gridScroll)
    {
        made->setFrameRect(URect(0, 0, made->getFrameRect().getWidth(), made->getGridHeight()), false);
        gridScroll->adjustScrollRanges();
        gridScroll->setAttachment(UView::kAttachAll);
    }
    made->update(made->getValueScale(), 1);
    container->setAttachment(UView::kAttachAll);
    return container;
}

UView* MKeyEditController::makeDescribedKeyColumn(FViewNode& node)
{
    auto* shown = static_cast<PKeyEditViewer*>(getViewer());
    UScale* scale = shown->getValueScale();
    // The description's height gives way to that of the grid's scroll view so that both show the
    // same rows: with top 10 and a scroll view 200 high, bottom becomes 210. The cast above relies
    // on the viewer test in createViewFromNode().
    URect rect = node.getRect();
    if (gridScroll) rect.bottom = rect.top + gridScroll->getFrameRect().getHeight();
    keyColumn = new PMidiScaleView(rect, scale ? scale->getZoom() : 1.0, shown, true);
    keyColumn->setAttachment(UView::kAttachLeft | UView::kAttachTop | UView::kAttachBottom);
    keyColumn->setMouseNoteValue(findValue("mouseNoteValue"));
    shown->setPianoKeyColumn(keyColumn);
    if (gridScroll) keyColumn->setScrollValues(nullptr, gridScroll->getScrollValue(true));
    return keyColumn;
}

UView* MKeyEditController::createToolbar(CmObject* /*context*/)
{
    MTimeEditController* owner = getTimeEditOwner();
    return owner ? UGuiDescription::createView("KeyEditToolBar", static_cast<IController*>(owner)) : nullptr;
}

// ----- Opening key editors -----

MKeyEditorConstructor::MKeyEditorConstructor()
    : MTimeEditorConstructor("MMidiPartEvent", &MKeyEditorConstructor::createKeyEditors, "MKeyEditController", "midi")
{
}

bool MKeyEditorConstructor::canEdit(CmObject* object)
{
    return object && object->isA("MMidiPartEvent");
}

MKeyEditorConstructor* MKeyEditorConstructor::getRegistered()
{
    return registeredConstructor();
}

bool MKeyEditorConstructor::createKeyEditors(const CmContainer& contexts, CmContainer& out)
{
    CmArray own;
    CmIterator* iterator = contexts.newIterator();
    while (!iterator->done())
        if (CmObject* object = iterator->next(); object && object->isA("MEditContext"))
            if (MEvent* owner = static_cast<MContext*>(object)->getOwner(); owner && owner->isA("MMidiPartEvent"))
                own.add(object);
    delete iterator;
    // Contexts of other events are skipped, not refused: three MIDI parts and an audio part give
    // one editor over the three. Just a list without any MIDI part fails, and then nothing is
    // added to the output.
    if (own.count() == 0) return false;
    out.add(new MKeyEditController(own));
    return true;
}

int32 MKeyEditorOpener::openEditors(const std::vector<CmObject*>& contexts, int32 /*flags*/)
{
    MKeyEditorConstructor* constructor = MKeyEditorConstructor::getRegistered();
    if (!constructor) return 0;
    CmArray editContexts;
    // With this setting the list takes over the references put into it. Contexts that belong to
    // the caller are therefore retained before they are added, while those from
    // keyEditorContextFor() go in with their creation reference.
    editContexts.ownership = 1;
    for (CmObject* object : contexts)
    {
        if (!object || !object->isA("MContext")) continue;
        MEvent* owner = static_cast<MContext*>(object)->getOwner();
        if (!owner || !owner->isA("MMidiPartEvent")) continue;
        if (object->isA("MEditContext"))
        {
            object->retain();
            editContexts.add(object);
        }
        else if (MEditContext* made = keyEditorContextFor(owner))
            editContexts.add(made);
    }
    if (editContexts.count() == 0) return 0;
    // The desktop holds each window from here on; closing it lets it go. The
    // made reference goes with the list.
    CmArray windows;
    windows.ownership = 1;
    if (!constructor->openEditors(editContexts, windows)) return 0;
    int32 opened = 0;
    for (int32 i = 0; i < windows.count(); ++i)
        if (CmObject* object = windows.at(i); object && object->isA("UWindow"))
        {
            auto* window = static_cast<UWindow*>(object);
            window->attachToDesktop();
            window->show();
            ++opened;
        }
    return opened;
}
