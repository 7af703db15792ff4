/*
 * Runs the logical editor window: it shows one preset as a function menu, a condition list, an
 * action list and a comment field, and writes changes back into that preset. User edits arrive as
 * value notices in update(), which sorts them by sender. Filling the controls raises the same
 * notices, so the code sets the showing flag around it and update() then leaves the preset alone.
 * Loading preset data goes through applyPresetData(), which ends by building the content anew,
 * because the list views are tied to the preset they were made with. A standalone window swaps in
 * a new preset object and makes it the settings' current one, while an embedded dialog loads into
 * the object it was given.
 */
#include "midi/logical/views/plogicaleditdialog.h"

#include "base/actions/gaction.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/controls/utextbutton.h"
#include "gui/presets/fpresetpool.h"
#include "gui/text/utextedit.h"
#include "gui/windows/udesktop.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "midi/logical/views/plogicaleditlistviews.h"

#include <algorithm>

namespace
{

constexpr int32 kDialogRowHeight = 20;
constexpr int32 kDialogGap = 4;
// How much lower the lists stand without the bracket switch.
constexpr int32 kDialogPlainOffset = 40;
constexpr int32 kDialogButtonWidth = 90;
constexpr int32 kDialogPresetWidth = 200;

// The standalone window, or null. Only openEditor() sets it, so an embedded dialog is never found
// through it; the destructor clears it if it still points at the dying window.
PLogicalEditDialog* gLogicalEditorOpen = nullptr;

// Falls back to the untranslated key when there is no translator, so callers get a usable text in
// either case.
const char16* dialogText(const char16* key)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(key) : key;
}

// Domain value 1 means the project editor. A null preset or one without a domain value counts as
// MIDI.
bool dialogProjectDomain(const logicalPreset* preset)
{
    return preset && preset->getDomainValue() && preset->getDomainValue()->getValue() == 1;
}

// Indexed by function code 0 to 6, in step with kDialogDescriptions. A real-time MIDI preset
// offers only the first four, and the project editor offers 0, 1 and 6.
const char16* const kDialogFunctionNames[] = {u"Delete", u"Transform", u"Insert", u"Insert Exclusive",
                                              u"Copy",   u"Extract",   u"Select"};

// One text per function code. The array has no bounds check of its own, so both readers clamp the
// code to 0 to 6 first.
const char16* const kDialogDescriptions[] = {
    u"All Events matching the filter conditions",
    u"All Events matching Filter Condition using the action list",
    u"Events matching Filter Condition using the action list",
    u"Transform events and delete all events not matching the filter",
    u"All Events matching Filter Condition and perform Actions",
    u"All Events matching Filter Condition and perform Actions",
    u"Select Events matching Filter Condition",
};

// Returns the value it was given, so that creation and set-up fit in one expression. The owner
// must later undo the dependency, which dialogRelease() does together with the release.
UValue* dialogTagged(UValue* value, int32 tag, CmObject* owner)
{
    value->setTag(tag);
    value->setImmediateNotify(true);
    value->addDependent(owner);
    return value;
}

// The dependency goes before the reference: a value that others still hold would otherwise keep
// notifying an owner that is gone. The pointer is passed by reference so that it ends up null.
void dialogRelease(UValue*& value, CmObject* owner)
{
    if (!value) return;
    value->removeDependent(owner);
    value->releaseRef();
    value = nullptr;
}

// The stored preset menu of the domain (the MIDI functions' or the project
// editor's).
LogPresetMenu* dialogPresetMenu(bool project)
{
    return LogPresetMenu::find(project ? u"Process Project Logical Editor" : u"Process Logical Preset");
}

// A fixed key for the preset pool, not translated, so the list stays the same in every language.
const char16* dialogPresetListName(bool project)
{
    return project ? u"Project Logical Editor" : u"Logical Edit";
}

void dialogOpenMidiEditor()
{
    PLogicalEditDialog::openEditor(false);
}

// False when no standalone window is open or when the window refuses the data.
bool dialogLoadIntoOpenEditor(CmObject* data)
{
    PLogicalEditDialog* open = PLogicalEditDialog::findOpen();
    return open && open->applyPresetData(data);
}

// The settings' start-up hooks with the window's own entries added.
LogicalSettings::EditorHooks gLogicalDialogHooks;

FInitializer gLogicalDialogStartup(&PLogicalEditDialog::installEditorHooks, "PLogicalEditDialog",
                                   "LogicalSettings");

} // namespace

// The title is chosen from the argument because the preset member is not set yet. The order in the
// body matters: the values must exist before the controls that show them, and rebuildContent()
// comes last because it also places the button and the preset menu, which start with provisional
// frames.
PLogicalEditDialog::PLogicalEditDialog(logicalPreset* shown, bool isEmbedded)
    : UPanel(URect(0, 0, kFrameWidth, kFrameHeight), kWindowStyle,
             dialogText(dialogProjectDomain(shown) ? u"Project Logical Editor" : u"Logical Editor")),
      embedded(isEmbedded)
{
    functionValue = new UStringListValue;
    dialogTagged(functionValue, kFunctionTag, this);
    commentValue = new UStringValue;
    dialogTagged(commentValue, kCommentTag, this);
    setPreset(shown);
    // A real-time preset gets no button, so doItValue and doItButton may stay null and later code
    // has to test for that.
    if (!preset || !preset->isRealTime())
    {
        doItValue = dialogTagged(new UIntValue(0, 1), kDoItTag, this);
        doItButton = new UTextButton(Veltraxon::Rect(0, 0, kDialogButtonWidth, kDialogRowHeight), 0, doItValue,
                                     dialogText(u"Do It"));
        addView(doItButton);
    }
    const bool project = dialogProjectDomain(preset);
    FPresetList* list = FPresetPool::instance().findList(dialogPresetListName(project), FPresetPool::kCreate);
    presetController = new UPresetListValue(this, list, static_cast<Veltraxon::IPresetStorage*>(this));
    dialogTagged(presetController, kPresetTag, this);
    if (LogPresetMenu* menu = dialogPresetMenu(project)) presetController->addDependent(menu);
    presetView = new UOptionMenu(URect(0, 0, kDialogPresetWidth, kDialogRowHeight), presetController, 0);
    addView(presetView);
    rebuildContent();
}

// Works from contentBottom and contentRight, so rebuildContent() must have set them. The bottom
// row is placed from the right edge: with a width of 600, right is 590, the button spans 500 to
// 590 and the preset menu 296 to 496. The top left corner of the window stays where it is.
void PLogicalEditDialog::layOutWindow()
{
    // At least the content size, and as large as what the window holds, so
    // that no list or button is cut off.
    const int32 width = std::max(kContentWidth, contentRight + 10);
    const int32 row = contentBottom + kDialogGap;
    const int32 height = std::max(kContentHeight, row + kDialogRowHeight + kDialogGap);
    const int32 bottom = height - kDialogGap;
    const int32 right = width - kDialogGap - 6;
    if (doItButton)
        doItButton->setFrameRect(
            Veltraxon::Rect(right - kDialogButtonWidth, bottom - kDialogRowHeight, right, bottom), false);
    const int32 presetRight = right - kDialogButtonWidth - kDialogGap;
    if (presetView)
        presetView->setFrameRect(
            Veltraxon::Rect(presetRight - kDialogPresetWidth, bottom - kDialogRowHeight, presetRight, bottom), false);
    const URect placed = getFrameRect();
    setFrameRect(URect(placed.left, placed.top, placed.left + width, placed.top + height), false);
}

PLogicalEditDialog::~PLogicalEditDialog()
{
    if (gLogicalEditorOpen == this) gLogicalEditorOpen = nullptr;
    if (presetController)
    {
        // The menu is looked up through the preset's domain, which is why the preset is released
        // only at the end.
        if (LogPresetMenu* menu = dialogPresetMenu(dialogProjectDomain(preset)))
            presetController->removeDependent(menu);
        presetController->removeDependent(this);
        presetController->releaseRef();
        presetController = nullptr;
    }
    dialogRelease(doItValue, this);
    // dialogRelease() takes a reference to a UValue pointer, to which these members of derived
    // types cannot bind, hence the local copies. The members are null before the values are let
    // go.
    UValue* function = functionValue;
    UValue* comment = commentValue;
    functionValue = nullptr;
    commentValue = nullptr;
    dialogRelease(function, this);
    dialogRelease(comment, this);
    if (previousPreset) previousPreset->releaseRef();
    if (preset) preset->releaseRef();
}

void PLogicalEditDialog::installEditorHooks()
{
    // Takes over the hooks already installed, so that replacing the pointer below does not lose
    // their other entries. The inner test skips copying the structure onto itself if this runs
    // again.
    if (const LogicalSettings::EditorHooks* installed = LogicalSettings::getEditorHooks())
        if (installed != &gLogicalDialogHooks) gLogicalDialogHooks = *installed;
    gLogicalDialogHooks.openMidiEditor = &dialogOpenMidiEditor;
    gLogicalDialogHooks.loadIntoOpenEditor = &dialogLoadIntoOpenEditor;
    LogicalSettings::setEditorHooks(&gLogicalDialogHooks);
}

PLogicalEditDialog* PLogicalEditDialog::createEmbedded(logicalPreset* shown)
{
    return new PLogicalEditDialog(shown, true);
}

PLogicalEditDialog* PLogicalEditDialog::findOpen()
{
    return gLogicalEditorOpen;
}

// Reuses the open window only if both it and the settings' current preset belong to the wanted
// domain. Otherwise the window is closed, a current preset of the wrong domain is replaced by a
// default one, and a new window is opened.
PLogicalEditDialog* PLogicalEditDialog::openEditor(bool projectMode)
{
    LogicalSettings* settings = LogicalSettings::instance();
    logicalPreset* current = settings->getCurrentPreset(true);
    if (gLogicalEditorOpen)
    {
        if (dialogProjectDomain(gLogicalEditorOpen->getPreset()) == projectMode &&
            dialogProjectDomain(current) == projectMode)
        {
            gLogicalEditorOpen->bringToFront();
            return gLogicalEditorOpen;
        }
        PLogicalEditDialog* other = gLogicalEditorOpen;
        // Cleared before the window is removed, so findOpen() cannot return a window that is going
        // away.
        gLogicalEditorOpen = nullptr;
        // When the desktop does not remove the window, its reference is dropped here instead.
        if (!UDesktop::removeWindow(other)) other->releaseRef();
    }
    if (dialogProjectDomain(current) != projectMode)
    {
        settings->setCurrentPreset(logicalPreset::makeDefault(projectMode));
        // Fetched again because the earlier pointer refers to the preset that has just been
        // replaced.
        current = settings->getCurrentPreset(true);
    }
    auto* dialog = new PLogicalEditDialog(current, false);
    gLogicalEditorOpen = dialog;
    UDesktop::addWindow(dialog, UPanel::kPanelPlane);
    dialog->show();
    return dialog;
}

// The new preset is retained before the old one is released. Null is allowed and leaves the dialog
// without a preset.
void PLogicalEditDialog::setPreset(logicalPreset* shown)
{
    if (shown == preset) return;
    if (shown) shown->retain();
    if (preset) preset->releaseRef();
    preset = shown;
}

const char16* PLogicalEditDialog::getDescription() const
{
    return descriptionDisplay ? descriptionDisplay->getText().text16() : u"";
}

// Removes the content views and builds them from the current preset. The button and the preset
// menu are kept and only moved. Without a preset it stops after the removal, with the view
// pointers null and the frame unchanged.
void PLogicalEditDialog::rebuildContent()
{
    for (UView* view : {static_cast<UView*>(filterView), static_cast<UView*>(actionView),
                        static_cast<UView*>(functionMenu), static_cast<UView*>(commentEdit),
                        static_cast<UView*>(commentLabel), static_cast<UView*>(descriptionDisplay)})
        if (view)
        {
            removeView(view);
            view->releaseRef();
        }
    filterView = nullptr;
    actionView = nullptr;
    functionMenu = nullptr;
    commentEdit = nullptr;
    commentLabel = nullptr;
    descriptionDisplay = nullptr;
    if (!preset) return;
    const bool expert = preset->getExpertValue() && preset->getExpertValue()->getValue() != 0;
    const bool project = dialogProjectDomain(preset);
    // Emptying and refilling the menu may notify this dialog; unguarded, takeFunction() could then
    // store a passing item as the preset's function.
    showing = true;
    functionValue->removeAll();
    // Menu items are numbered by position, so in the project editor item 2 stands for function 6.
    // showFunction() and takeFunction() convert between the two.
    if (project)
        for (int32 function : {0, 1, 6})
            functionValue->appendString(dialogText(kDialogFunctionNames[function]));
    else
        for (int32 function = 0; function < (preset->isRealTime() ? 4 : 7); ++function)
            functionValue->appendString(dialogText(kDialogFunctionNames[function]));
    showing = false;

    int32 top = kDialogGap;
    functionMenu = new UOptionMenu(URect(10, top, 10 + kFunctionWidth, top + kDialogRowHeight), functionValue, 0);
    addView(functionMenu);
    descriptionDisplay = new ULabel(URect(10 + kFunctionWidth + 10, top, 10 + kFunctionWidth + 10 +
                                                                           kDescriptionWidth,
                                          top + kDialogRowHeight),
                                    u"");
    addView(descriptionDisplay);
    // Needs the filled menu and the new label, since it selects the item and sets the description.
    showFunction();
    // The filter list starts at 28 in expert mode (4 + 20 + 4) and at 68 otherwise. The gap
    // between the two lists grows by the same 40, from 4 to 44.
    top += kDialogRowHeight + kDialogGap + (expert ? 0 : kDialogPlainOffset);

    filterView = new PLogicalEditFilterListView(preset);
    filterView->setFrameRect(Veltraxon::Rect(10, top, PLogicalEditFilterListView::kWidth,
                                             top + filterView->getFrameRect().getHeight()),
                             false);
    addView(filterView);
    top = filterView->getFrameRect().bottom + kDialogGap + (expert ? 0 : kDialogPlainOffset);
    actionView = new PLogicalEditActionListView(preset);
    actionView->setFrameRect(Veltraxon::Rect(10, top, PLogicalEditActionListView::kWidth,
                                             top + actionView->getFrameRect().getHeight()),
                             false);
    addView(actionView);
    top = actionView->getFrameRect().bottom + kDialogGap;

    commentLabel = new ULabel(URect(10, top, 10 + kCommentLabelWidth, top + kDialogRowHeight),
                              dialogText(u" Comment"));
    addView(commentLabel);
    top += kDialogRowHeight;
    // Guarded so that showing the preset's comment does not count as an edit and get written back.
    showing = true;
    commentValue->setString(preset->getComment().text16());
    showing = false;
    commentEdit = new UTextEdit(Veltraxon::Rect(10, top, 10 + kCommentLabelWidth, top + kDialogRowHeight), 0,
                                commentValue, nullptr, kCommentLabelWidth);
    addView(commentEdit);
    contentBottom = top + kDialogRowHeight;
    contentRight = std::max(filterView->getFrameRect().right, actionView->getFrameRect().right);
    layOutWindow();
}

// Brings menu and description in line with the preset. In the project editor function 6 becomes
// item 2, while the description is still looked up by the function code, not the item. Without a
// preset, function 0 is shown.
void PLogicalEditDialog::showFunction()
{
    const int32 function = std::clamp(preset ? preset->getFunction() : 0, 0, 6);
    const int32 item = dialogProjectDomain(preset) ? std::min(function, 2) : function;
    showing = true;
    functionValue->setValue(item);
    showing = false;
    if (descriptionDisplay) descriptionDisplay->setTitle(dialogText(kDialogDescriptions[function]));
}

// The reverse of showFunction(): in the project editor items 0 and 1 are the function codes
// themselves and a later item means select; in the MIDI editor item and code are equal.
void PLogicalEditDialog::takeFunction(int32 item)
{
    if (!preset) return;
    const int32 function = dialogProjectDomain(preset) && item > 1 ? logicalPreset::kSelect : item;
    preset->setFunction(function);
    if (descriptionDisplay)
        descriptionDisplay->setTitle(dialogText(kDialogDescriptions[std::clamp(function, 0, 6)]));
}

LogPresetMenu* PLogicalEditDialog::presetMenu() const
{
    return dialogPresetMenu(dialogProjectDomain(preset));
}

// Returns a new stream whose reference passes to the caller, or null when there is no preset or
// saving fails.
FMemoryStream* PLogicalEditDialog::createPresetData()
{
    if (!preset) return nullptr;
    auto* stream = new FMemoryStream;
    if (!preset->savePreset(*stream))
    {
        stream->releaseRef();
        return nullptr;
    }
    return stream;
}

// Accepts only a memory stream; the type test has to come before the cast. False means that the
// data was refused and, in a standalone window, that the shown preset is still in place.
bool PLogicalEditDialog::applyPresetData(CmObject* data)
{
    if (!preset || !data || !data->isA("FMemoryStream")) return false;
    auto* stream = static_cast<FMemoryStream*>(data);
    if (embedded)
    {
        // The owner keeps its preset object; only its lines change.
        if (!preset->loadPreset(*stream)) return false;
    }
    else
    {
        // Loads into a separate object first, so a failed load leaves the window's preset
        // untouched.
        auto* loaded = new logicalPreset;
        if (!loaded->loadPreset(*stream))
        {
            loaded->releaseRef();
            return false;
        }
        // Live input and the other run fields stay as the window had them.
        loaded->getContext() = preset->getContext();
        loaded->setRealTime(preset->isRealTime());
        // The old preset is kept, not released, because the list views still on screen were made
        // with it and do not hold it. It can go only after rebuildContent() has removed them. The
        // dialog takes its own reference to the new preset before handing it to the settings.
        previousPreset = preset;
        preset = loaded;
        preset->retain();
        LogicalSettings::instance()->setCurrentPreset(loaded);
    }
    // Done for both kinds of dialog, and before the rebuild, so that the new lists start from a
    // fully prepared preset.
    preset->bindTokens();
    preset->updateEventKindMask();
    rebuildContent();
    if (previousPreset)
    {
        previousPreset->releaseRef();
        previousPreset = nullptr;
    }
    return true;
}

CmObject* PLogicalEditDialog::createPresetObject(CmObject* /*context*/)
{
    return createPresetData();
}

bool PLogicalEditDialog::applyPresetObject(CmObject* /*context*/, CmObject* presetObject)
{
    return applyPresetData(presetObject);
}

// Adds a reference on success, which the caller must release. The cast is needed because the
// interface is a separate base, whose address may differ from that of the panel.
tresult PLogicalEditDialog::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPresetStorage::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return UPanel::queryInterface(iid, obj);
}

// Handled notices return early; other messages, unknown senders and notices raised while showing
// is set go on to the panel.
void PLogicalEditDialog::update(CmObject* sender, int32 message)
{
    if (!showing && message == UValue::kChanged && sender)
    {
        if (sender == functionValue)
        {
            takeFunction(functionValue->getValue());
            return;
        }
        if (sender == doItValue)
        {
            // The button goes back to 0 when released: that is no second press.
            if (doItValue->getValue() == 0) return;
            // The button does not run the preset itself: it sends the command for the domain
            // through the command manager.
            const bool project = dialogProjectDomain(preset);
            GAction action(project ? "Edit" : "MIDI", project ? "Process Project Logical Editor" : "Logical Preset");
            GCommandManager::instance().interpret(&action);
            return;
        }
        if (sender == presetController)
        {
            // A change in the preset list may have replaced the preset or its lines, so the views
            // are built again.
            rebuildContent();
            if (previousPreset)
            {
                previousPreset->releaseRef();
                previousPreset = nullptr;
            }
            return;
        }
        if (sender == commentValue)
        {
            if (preset) preset->setComment(commentValue->getString().text16());
            return;
        }
    }
    UPanel::update(sender, message);
}
