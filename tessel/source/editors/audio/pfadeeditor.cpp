/*
 * Runs the dialog that edits the curve of an event's fade-in or fade-out. The factory turns an
 * MFadeEditorTarget into a call of open, which reuses an editor of that kind or makes one. The
 * editor works on a clone of the fade's curve, so the model changes only through applyFadeCurve.
 * Button values and the event's node both report to update, which applies, restores, stores
 * defaults or closes. takeEvent and leaveEvent come in pairs and manage the references and the
 * dependency on the node that belong to the shown event.
 */
#include "editors/audio/pfadeeditor.h"

#include "audio/editing/mfadeeditortarget.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/mfade.h"
#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "editors/audio/paudioviewtexts.h"
#include "editors/audio/pfadeeditview.h"
#include "gui/controller/ucontroller.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uframe.h"
#include "model/commands/mcommand.h"
#include "model/contexts/mcontext.h"
#include "model/curves/minterpolator.h"
#include "model/editing/meditvalues.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"

#include <algorithm>
#include <string>

using Veltraxon::Rect;

namespace
{

const UTranslatedString& fadeEditorFadeInTitle = AudioViewTexts::fadeInTitle;
const UTranslatedString& fadeEditorFadeOutTitle = AudioViewTexts::fadeOutTitle;
const UTranslatedString& fadeEditorSetCurve = AudioViewTexts::fadeSetFadeCurve;
const UTranslatedString fadeEditorOk(u"OK");
const UTranslatedString fadeEditorCancel(u"Cancel");
const UTranslatedString fadeEditorApply(u"Apply");

// Any kind other than kFadeIn gives the fade-out, and no event gives null, so callers test only
// the result.
MFade* fadeOf(MAudioEvent* event, int32 kind)
{
    if (!event) return nullptr;
    return kind == PFadeEditor::kFadeIn ? static_cast<MFade*>(event->getFadeIn())
                                        : static_cast<MFade*>(event->getFadeOut());
}

// May still return null when neither scheme exists, which is why the constructor has fallback
// sizes and checks the scheme before it makes controls.
UScheme* dialogScheme()
{
    if (UScheme* scheme = UScheme::getDialogScheme()) return scheme;
    return UScheme::getDefault();
}

// Called for its side effect: the first instance() constructs the factory.
void installFadeEditors()
{
    PFadeEditorFactory::instance();
}

FInitializer fadeEditorsInitializer(&installFadeEditors, "PFadeEditor");

} // namespace

// ---------------------------------------------------------------------------
// PFadeEditor

PFadeEditor::PFadeEditor(MAudioEvent* shown, MContext* shownContext, int32 kind)
    : UDialog(URect(200, 200, 350, 400), kStyle, nullptr), fadeKind(kind)
{
    // The editor's views are made with the dialog scheme, as the dialog was.
    UCurrentSchemeScope dialogLook(dialogScheme());
    // One editor of a kind at a time.
    CmLinkedList others;
    others.ownership = 0;
    UDesktop::collectWindows("PFadeEditor", others);
    for (int32 i = 0; i < others.count(); ++i)
    {
        auto* other = static_cast<PFadeEditor*>(others.at(i));
        // open looks for an editor to reuse before it makes one, so this matters when an editor is
        // constructed directly. The new window skips itself in case the desktop already lists it.
        if (other != this && other->fadeKind == fadeKind) other->close();
    }
    // Without an event the dialog stays empty. The view, values and curves then remain null, and
    // the methods below test for that.
    if (!shown) return;
    takeEvent(shown, shownContext);
    updateTitle();
    // The length counts forward from the event's start for a fade-in, back
    // from its end for a fade-out.
    lengthValue = new MRelativeTimeValue(
        event, context, fadeKind == kFadeIn ? MRelativeTimeValue::kLength : MRelativeTimeValue::kFadeOut,
        true);
    lengthValue->setFollowTransport(true);
    applyLengthValue = new UValue;
    MFade* fade = fadeOf(event, fadeKind);
    // An event whose fade has no curve gets a title and a length value, but no curve view and no
    // buttons.
    if (!fade || !fade->getCurve()) return;
    // Has to run before the view is made, since the view is handed the curve that this puts into
    // editCurve.
    loadCurve();

    UScheme* scheme = dialogScheme();
    const int32 m = scheme ? scheme->getMetric(0) : 0;
    view = new PFadeEditView(event->getAudioClip(), editCurve.get(), fadeKind == kFadeIn, true);
    view->setMinimumPoints(2);
    view->setShowDry(true);
    view->addRestoreButton(this, kRestoreTag);
    view->addDefaultButton(this, kDefaultTag);
    view->addLengthField(lengthValue, applyLengthValue);
    view->sizeToFit(m, m);
    const int32 viewWidth = view->getFrameRect().getWidth();
    const int32 viewHeight = view->getFrameRect().getHeight();
    // The frame sits m inside the dialog and leaves m around the view. With m 8 and a view of 300
    // by 200, the frame runs from 8,8 to 324,224, and the view from 8,8 to 308,208 within it.
    frame = new UFrame(URect(m, m, m + viewWidth + 2 * m, m + viewHeight + 2 * m), 2, nullptr);
    view->setFrameRect(Rect(m, m, m + viewWidth, m + viewHeight), false);
    frame->addView(view);
    addView(frame);
    // Needs both the view and lengthValue, so it waits until they exist.
    updateLengths();

    // OK, Cancel, Apply from the right, on one row below the frame; the
    // help button at the left when there is online help.
    const URect& panel = frame->getFrameRect();
    const int32 buttonWidth = scheme ? scheme->getMetric(2) : 80;
    const int32 buttonHeight = scheme ? scheme->getMetric(1) : 20;
    if (scheme && UController::hasHelp())
    {
        const char16* topic = fadeKind == kFadeIn ? u"audio/fade in" : u"audio/fade out";
        const URect place(m, panel.bottom + m, m + buttonWidth, panel.bottom + m + buttonHeight);
        if (UView* help = scheme->createControl(UScheme::kHelpButton, place, topic, 0, nullptr))
        {
            help->setAttachment(kAttachBottom);
            addView(help);
            setHelpTopic(topic);
        }
    }
    const struct
    {
        const UTranslatedString& title;
        int32 tag;
    } buttons[] = {{fadeEditorOk, kOkTag}, {fadeEditorCancel, kCancelTag}, {fadeEditorApply, kApplyTag}};
    int32 right = panel.right;
    int32 bottom = panel.bottom + m;
    // Each button is placed leftward from the one before. The position comes from the control's
    // real rectangle, so a control that sized itself differently still keeps the gap m, and one
    // that wasn't created takes up no room.
    for (const auto& button : buttons)
    {
        auto* value = new UValue;
        // The tag is how update tells the buttons apart when the value reports to this controller.
        value->setController(this, button.tag, false);
        const URect place(right - buttonWidth, panel.bottom + m, right, panel.bottom + m + buttonHeight);
        UView* control = scheme ? scheme->createControl(0, place, button.title.getText(), 0, value) : nullptr;
        value->releaseRef();
        if (!control) continue;
        control->setAttachment(kAttachRight | kAttachBottom);
        addView(control);
        right = control->getFrameRect().left - m;
        bottom = std::max(bottom, control->getFrameRect().bottom);
    }
    setSize(Veltraxon::Point(panel.right + m, bottom + m));
}

PFadeEditor::PFadeEditor(const PFadeEditor& other)
    : UDialog(other), editCurve(other.editCurve), fadeKind(other.fadeKind)
{
    editCurve.setOwner(this);
    // The copy registers with the node and takes its own references, so either editor can leave
    // the event without the other noticing.
    if (other.event) takeEvent(other.event, other.context);
    // Never changed in place (a restore clones it), so the two share it.
    originalCurve = other.originalCurve;
    if (originalCurve) originalCurve->retain();
}

PFadeEditor::~PFadeEditor()
{
    // A "Close" posted by update may still be waiting for this object; it must not arrive after
    // the editor is gone.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    leaveEvent();
    if (lengthValue)
    {
        // Detached before the release, because someone else may hold the value longer than this
        // editor lives.
        lengthValue->detach();
        lengthValue->releaseRef();
        lengthValue = nullptr;
    }
    if (applyLengthValue) applyLengthValue->releaseRef();
    applyLengthValue = nullptr;
    editCurve.set(nullptr, nullptr);
}

// Overwrites the members without releasing what they held, so leaveEvent has to come first when an
// event is already shown. Besides the context it retains the context's owner event, and it becomes
// a dependent of the node so that changes there reach update.
void PFadeEditor::takeEvent(MAudioEvent* newEvent, MContext* newContext)
{
    event = newEvent;
    context = newContext;
    if (context) context->retain();
    node = audioEventNodeOf(context);
    root = context ? context->getRoot() : nullptr;
    if (node) node->addDependent(this);
    if (MEvent* owner = context ? context->getOwner() : nullptr) owner->retain();
}

void PFadeEditor::leaveEvent()
{
    if (node) node->removeDependent(this);
    // The owner is found through the context, so it has to be released before the context is.
    if (MEvent* owner = context ? context->getOwner() : nullptr) owner->releaseRef();
    if (context) context->releaseRef();
    node = nullptr;
    root = nullptr;
    event = nullptr;
    context = nullptr;
    // The restore point belongs to the event being left; loadCurve makes a new one for the next
    // event.
    if (originalCurve) originalCurve->releaseRef();
    originalCurve = nullptr;
}

// Makes two clones of the fade's curve: one to edit, one kept as the restore point. The model's
// curve isn't touched.
void PFadeEditor::loadCurve()
{
    MFade* fade = fadeOf(event, fadeKind);
    if (!fade || !fade->getCurve()) return;
    auto* edited = static_cast<MInterpolator*>(fade->getCurve()->clone());
    // The editor works in 0 to 100 on both axes whatever the model's range is; applyFadeCurve goes
    // back to the model's range.
    edited->setRange(0.0, 100.0, 0.0, 100.0);
    edited->recalculate();
    if (originalCurve) originalCurve->releaseRef();
    // Cloned after the range change, so a restored curve fits the editor's axes without further
    // conversion.
    originalCurve = static_cast<MInterpolator*>(edited->clone());
    if (editCurve.get())
        editCurve.replaceObject(edited, this);
    else
        editCurve.set(edited, this);
    edited->releaseRef();
}

void PFadeEditor::updateTitle()
{
    std::u16string title = (fadeKind == kFadeIn ? fadeEditorFadeInTitle : fadeEditorFadeOutTitle).getText();
    if (event && event->getDisplayName()) title += event->getDisplayName();
    setTitle(title.c_str());
}

void PFadeEditor::updateLengths()
{
    if (!view || !event || !context) return;
    // Audio events count in seconds; the clip view in samples of the project.
    const double rate = root ? root->getSampleRate() : MRoot::kDefaultSampleRate;
    const double offset = event->getOffset();
    const double length = fadeLength();
    // A fade-out begins its own length before the event's end. With offset 2 s, length 10 s, a
    // fade of 1.5 s and a rate of 48000, it starts at 10.5 s, so the view gets start 504000 and
    // length 72000.
    const double start = fadeKind == kFadeOut ? offset + event->getLength() - length : offset;
    view->setClipStart(static_cast<int64>(start * rate));
    view->setClipLength(static_cast<int64>(length * rate));
    // Audio events count their fades in their own domain, as the value does.
    if (lengthValue) lengthValue->setSpan(length);
}

double PFadeEditor::fadeLength() const
{
    if (!event) return 0.0;
    return fadeKind == kFadeIn ? event->getFadeInLength() : event->getFadeOutLength();
}

// Compares pointers, so an equal event that has taken this one's place in the node doesn't count.
bool PFadeEditor::eventIsInNode() const
{
    if (!node || !event) return false;
    for (int32 i = 0; i < node->count(); ++i)
        if (node->eventAt(i) == event) return true;
    return false;
}

void PFadeEditor::setEvent(MAudioEvent* newEvent, MContext* newContext)
{
    if (!newEvent || !newContext || newEvent == event) return;
    // Held across the switch: the new context may be the one leaveEvent is about to release, and
    // that could be its last reference. takeEvent then takes its own, and this extra one is
    // dropped.
    newContext->retain();
    leaveEvent();
    takeEvent(newEvent, newContext);
    newContext->releaseRef();
    updateTitle();
    loadCurve();
    if (view && view->getCurveEditor() && view->getCurveEditor()->getClipView())
        view->getCurveEditor()->getClipView()->setClip(event->getAudioClip());
    // The value has to know the new event and context before updateLengths sets its span.
    if (lengthValue) lengthValue->setEventAndContext(event, context);
    updateLengths();
}

// Tries the parent window first, as an "Interpret" message with an action that carries the curve
// and the event. If the parent reports it as done, nothing more happens here; otherwise a command
// changes the fade of the shown event alone.
void PFadeEditor::applyFadeCurve()
{
    MInterpolator* edited = editCurve.get();
    if (!event || !edited) return;
    if (UWindow* owner = getParentWindow())
    {
        auto* action = new GAction("Audio", "Apply Fade Curve");
        action->setDescription(fadeEditorSetCurve.getText());
        // The name of the flag, not its value, tells the receiver which fade is meant.
        action->setInt(fadeKind == kFadeIn ? "Fade In" : "Fade Out", 1);
        action->setObject("Curve", edited, false);
        action->setObject("Event", event, false);
        // The owner sets every fade it applies to to this length, so only
        // when the user asks for it.
        if (lengthValue && applyLengthValue && applyLengthValue->getValue() != 0 && context)
            action->setObject("Length", new TTime(context->getEventDomain(event), lengthValue->getSpan()),
                              true);
        FMessage interpret("Interpret");
        interpret.setObject("Action", action, 0);
        const bool done = owner->notify(interpret);
        action->releaseRef();
        if (done) return;
    }
    MFade* fade = fadeOf(event, fadeKind);
    MInterpolator* model = fade ? fade->getCurve() : nullptr;
    if (!model) return;
    auto* copy = static_cast<MInterpolator*>(edited->clone());
    // The copy has to be in the model's range before the two are compared, as the edited curve
    // counts in 0 to 100. An unchanged curve ends here, so pressing Apply twice runs no second
    // command.
    if (copy->setRangeFrom(*model) && model->isEqual(copy))
    {
        copy->releaseRef();
        return;
    }
    copy->recalculate();
    MCommand* command = fadeKind == kFadeIn
                            ? static_cast<MCommand*>(new MFadeInCurveCommand(event, node, copy))
                            : static_cast<MCommand*>(new MFadeOutCurveCommand(event, node, copy));
    MCommand::execute(command, fadeEditorSetCurve.getText(), root);
    command->releaseRef();
}

// Serves two kinds of sender: the node, when the events in it change, and the values of the
// buttons, told apart by their tags.
void PFadeEditor::update(CmObject* sender, int32 message)
{
    if (!sender) return;
    if (sender == node)
    {
        if (!event) return;
        // A drag can pull the fade to zero and out again, so a length of 0 closes the editor only
        // when no drag is going on.
        const bool dragging = root && (root->getRootState() & kFadeDragState) != 0;
        if (!eventIsInNode() || (fadeLength() == 0.0 && !dragging))
        {
            // Posted instead of closing at once, so the editor isn't taken down while the node is
            // still telling its dependents. notify receives the message and closes.
            if (FMessenger* messenger = FMessenger::instance())
                messenger->postMessage(static_cast<CmObject*>(this), new FMessage("Close"), false);
        }
        else
        {
            updateLengths();
            invalidate();
        }
        return;
    }
    if (!sender->isA("UValue")) return;
    switch (static_cast<UValue*>(sender)->getTag())
    {
    case kApplyTag:
        applyFadeCurve();
        break;
    case kOkTag:
        // Applies first, because closing may release the editor along with the curve it would
        // apply.
        applyFadeCurve();
        close();
        break;
    case kCancelTag:
        close();
        break;
    case kRestoreTag:
        if (originalCurve && editCurve.get())
        {
            // A clone goes into the editor, so later edits leave originalCurve as it was and it
            // can be restored again. The model follows only on OK or Apply.
            auto* restored = static_cast<MInterpolator*>(originalCurve->clone());
            editCurve.replaceObject(restored, this);
            restored->releaseRef();
        }
        break;
    case kDefaultTag:
        if (editCurve.get())
        {
            // Stores the edited curve as the default for this kind of fade; the shown event keeps
            // its own until OK or Apply.
            MFade::setDefaultCurve(fadeKind == kFadeIn, editCurve.get());
            // The field's length, which the user may have typed, in seconds.
            if (lengthValue && context && event)
                MFade::setDefaultLength(
                    fadeKind == kFadeIn,
                    TTime(context->getEventDomain(event), lengthValue->getSpan()).seconds());
        }
        break;
    default:
        break;
    }
    (void)message;
}

bool PFadeEditor::notify(FMessage& message)
{
    if (message.isMessage("Close"))
    {
        close();
        return true;
    }
    return UDialog::notify(message);
}

PFadeEditor* PFadeEditor::findOpen(int32 kind)
{
    CmLinkedList windows;
    windows.ownership = 0;
    UDesktop::collectWindows("PFadeEditor", windows);
    for (int32 i = 0; i < windows.count(); ++i)
        if (auto* editor = static_cast<PFadeEditor*>(windows.at(i)); editor->fadeKind == kind) return editor;
    return nullptr;
}

// Takes the first desktop window that isn't a dialog, popup or panel. With none it returns null,
// and open then attaches the editor to the desktop.
UWindow* PFadeEditor::findOpenerWindow()
{
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
    {
        UWindow* window = UDesktop::getWindow(i);
        if (window && !window->isA("UDialog") && !window->isA("UPopupWindow") && !window->isA("UPanel"))
            return window;
    }
    return nullptr;
}

PFadeEditor* PFadeEditor::open(MAudioEvent* shown, MContext* shownContext, int32 kind, UWindow* opener)
{
    // An open editor of this kind is switched to the new event and shown again, so a second
    // request makes no second window. Curve edits not yet applied are replaced by the new event's
    // curve.
    if (PFadeEditor* editor = findOpen(kind))
    {
        if (editor->event && editor->event != shown) editor->setEvent(shown, shownContext);
        editor->show();
        return editor;
    }
    auto* editor = new PFadeEditor(shown, shownContext, kind);
    // The opener (or the desktop) holds it from here on; closing it lets it
    // go. As a child it is offered the opener's edits first on "Apply".
    if (opener)
        opener->addChildWindow(editor);
    else
    {
        editor->attachToDesktop();
        editor->releaseRef();
    }
    editor->show();
    return editor;
}

// ---------------------------------------------------------------------------
// PFadeEditorFactory

PFadeEditorFactory& PFadeEditorFactory::instance()
{
    // The window manager's list holds it from here on.
    static PFadeEditorFactory* factory = new PFadeEditorFactory;
    return *factory;
}

bool PFadeEditorFactory::ownsWindow(UWindow* window)
{
    return window && window->isA("PFadeEditor");
}

// Without a fade target as context, any fade editor matches. With one, both the kind and the event
// must agree, so an editor showing another event isn't taken for this target's.
bool PFadeEditorFactory::ownsWindowForContext(UWindow* window, CmObject* context)
{
    if (!ownsWindow(window)) return false;
    if (!context || !context->isA("MFadeEditorTarget")) return true;
    auto* target = static_cast<MFadeEditorTarget*>(context);
    auto* editor = static_cast<PFadeEditor*>(window);
    return editor->getFadeKind() == target->getKind() && editor->getEvent() == target->getEvent();
}

UWindow* PFadeEditorFactory::createWindow(CmObject* context)
{
    if (!context || !context->isA("MFadeEditorTarget")) return nullptr;
    auto* target = static_cast<MFadeEditorTarget*>(context);
    // Kind 1 is the fade-out and every other number falls back to the fade-in.
    const int32 kind = target->getKind() == 1 ? PFadeEditor::kFadeOut : PFadeEditor::kFadeIn;
    // Checked before open, so a target without an event or without that fade gives null instead of
    // an empty dialog.
    if (!fadeOf(target->getEvent(), kind)) return nullptr;
    return PFadeEditor::open(target->getEvent(), target->getContext(), kind, PFadeEditor::findOpenerWindow());
}

UWindow* PFadeEditorFactory::openWindow(FAttributes* /*state*/, CmObject* context)
{
    // The saved state isn't used; the context alone decides what is opened, and without a fade
    // target the result is null.
    return createWindow(context);
}
