/*
 * Runs incoming MIDI events through a chain of up to four logical presets, each of which can drop
 * or change an event, and provides the values, window and storage for editing them. The editing
 * side works on the values and presets; transformInput uses only activeMask, the published forms
 * in live and the two note maps. An edit therefore reaches the input only after publish, and an
 * on/off switch only after updateActiveMask. Value changes arrive in update, which does both, but
 * it ignores them while showing is set, so code that raises that flag must make these calls
 * itself.
 */
#include "midi/logical/inputtransformer.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/presets/fpresetpool.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upanel.h"
#include "midi/logical/letokens.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "midi/logical/views/plogicaleditlistviews.h"
#include "midi/pmidievent.h"

#include <cstring>
#include <string>

CM_IMPLEMENT_CLASS(InputTransformer, CmObject, 0);

namespace
{

const UTranslatedString gInputTransformerName("Input Transformer");
const UTranslatedString gInputTransformerTitle("Input Transformer: ");
const UTranslatedString gInputTransformerFilter("Filter");
const UTranslatedString gInputTransformerTransform("Transform");

// One entry for each key of each channel, at channel * 128 + key.
constexpr int32 kMapSize = 16 * 128;
constexpr int32 kNoteOn = 0x90;
constexpr int32 kNoteOff = 0x80;
constexpr int32 kDefaultOffVelocity = 64;
constexpr const char8* kKeyCount = "NumberOfTransformers";
constexpr const char8* kKeySelectedIndex = "ActivePreset";

// "Active", "Selected" and the character 0x40 + the transformer.
std::string transformerKey(const char8* stem, int32 index)
{
    std::string key(stem);
    // Index 0 gives "Active@" and index 3 gives "ActiveC". Stored data is found by these keys, so
    // the scheme has to stay as it is.
    key.push_back(static_cast<char>(0x40 + index));
    return key;
}

// Turns a control's name into its value tag, or -1 for a name that is not one of the module's.
// Names count from 1 and tags from 0, so "InputTransformerActive3" gives kActiveTag + 2.
int32 transformerTagOfName(const char8* path)
{
    if (!path) return -1;
    static const struct
    {
        const char8* stem;
        int32 tag;
    } kNamed[] = {{"InputTransformerSelected", InputTransformer::kSelectedTag},
                  {"InputTransformerActive", InputTransformer::kActiveTag}};
    for (const auto& named : kNamed)
    {
        const size_t length = std::strlen(named.stem);
        // Exactly one digit may follow the stem: "InputTransformerActive12" has a valid '1' but
        // fails the test for the end of the string.
        if (std::strncmp(path, named.stem, length) == 0 && path[length] >= '1' && path[length] <= '4' &&
            path[length + 1] == 0)
            return named.tag + (path[length] - '1');
    }
    if (std::strcmp(path, "InputTransformerInit") == 0) return InputTransformer::kInitTag;
    if (std::strcmp(path, "InputTransformerActionType") == 0) return InputTransformer::kActionTypeTag;
    if (std::strcmp(path, "InputTransformerInfoDisplay") == 0) return InputTransformer::kInfoTag;
    return -1;
}

// A transformer's empty preset: no line, Transform, the MIDI domain, live
// input.
logicalPreset* transformerPreset()
{
    auto* preset = new logicalPreset;
    preset->setFunction(logicalPreset::kTransform);
    preset->setRealTime(true);
    preset->resetHistory();
    return preset;
}

// Takes the pointer by reference so that the member itself becomes null. The dependency goes
// before the reference, since the value may live on in a control that still holds it.
void transformerRelease(UValue*& value, CmObject* owner)
{
    if (!value) return;
    value->removeDependent(owner);
    value->releaseRef();
    value = nullptr;
}

// The two maps start as "every note left as it came".
void transformerResetMaps(uint8* pitches, uint8* channels)
{
    for (int32 i = 0; i < kMapSize; ++i)
    {
        // Entry 316 is channel 2, key 60: 316 & 0x7F is 60 and 316 >> 7 is 2.
        pitches[i] = static_cast<uint8>(i & 0x7F);
        channels[i] = static_cast<uint8>(i >> 7);
    }
}

} // namespace

InputTransformer::InputTransformer()
    : PMidiEffectBase(Veltraxon::FUID(), gInputTransformerName.getText(), nullptr, 0, true, false)
{
    // The values come first, because the presets' notifications and the setValue calls below lead
    // into update, which compares and reads them.
    makeValues();
    for (auto& preset : presets)
    {
        preset = transformerPreset();
        preset->addDependent(this);
    }
    selected[0]->setValue(1);
    actionType->setValue(kTransform);
    publishAll();
}

InputTransformer::InputTransformer(const InputTransformer& other)
    : PMidiEffectBase(other.getClassId(), other.getTitleString().text16(), nullptr, 0, true, false),
      Veltraxon::IPresetStorage(), IMidiInputTransformer()
{
    makeValues();
    // Blocks update while the values are copied; otherwise setting a selected value would run
    // selectTransformer in the half-built copy. The mask and the published presets are therefore
    // brought up to date by hand at the end.
    showing = true;
    for (int32 i = 0; i < kTransformers; ++i)
    {
        // Each transformer gets a preset of its own, so editing the copy leaves the source alone.
        // Window, list views and preset menu value are not copied.
        presets[i] = new logicalPreset(*other.presets[i]);
        presets[i]->addDependent(this);
        active[i]->setValue(other.active[i]->getValue());
        selected[i]->setValue(other.selected[i]->getValue());
    }
    selection = other.selection;
    actionType->setValue(other.actionType->getValue());
    infoDisplay->setString(other.infoDisplay->getString().text16());
    showing = false;
    updateActiveMask();
    publishAll();
}

InputTransformer::~InputTransformer()
{
    // The window goes first, while the values and presets that its views show still exist.
    closeWindow();
    if (presetValue)
    {
        presetValue->removeDependent(this);
        presetValue->releaseRef();
    }
    for (int32 i = 0; i < kTransformers; ++i)
    {
        transformerRelease(active[i], this);
        transformerRelease(selected[i], this);
    }
    transformerRelease(init, this);
    // transformerRelease needs a reference to a UValue pointer, and members of a derived pointer
    // type can't bind to one. Hence the locals, with the members cleared beforehand.
    UValue* type = actionType;
    UValue* info = infoDisplay;
    actionType = nullptr;
    infoDisplay = nullptr;
    transformerRelease(type, this);
    transformerRelease(info, this);
    for (auto& preset : presets)
        if (preset)
        {
            preset->removeDependent(this);
            preset->releaseRef();
        }
}

void InputTransformer::makeValues()
{
    const auto made = [this](UValue* value, int32 tag)
    {
        value->setTag(tag);
        // The showing flag depends on this: a change has to reach update during the setValue call,
        // while the flag is still up.
        value->setImmediateNotify(true);
        value->addDependent(this);
        return value;
    };
    for (int32 i = 0; i < kTransformers; ++i)
    {
        selected[i] = made(new UIntValue(0, 1), kSelectedTag + i);
        active[i] = made(new UIntValue(0, 1), kActiveTag + i);
    }
    init = made(new UIntValue(0, 1), kInitTag);
    const char16* const types[] = {gInputTransformerFilter.getText(), gInputTransformerTransform.getText(), nullptr};
    actionType = new UStringListValue(types);
    made(actionType, kActionTypeTag);
    infoDisplay = new UStringValue;
    made(infoDisplay, kInfoTag);
    pitchMap = std::make_unique<uint8[]>(kMapSize);
    channelMap = std::make_unique<uint8[]>(kMapSize);
    transformerResetMaps(pitchMap.get(), channelMap.get());
}

UValue* InputTransformer::getActiveValue(int32 index) const
{
    return index >= 0 && index < kTransformers ? active[index] : nullptr;
}

UValue* InputTransformer::getSelectedValue(int32 index) const
{
    return index >= 0 && index < kTransformers ? selected[index] : nullptr;
}

logicalPreset* InputTransformer::getPreset(int32 index) const
{
    return index >= 0 && index < kTransformers ? presets[index] : nullptr;
}

UValue* InputTransformer::getValueByTag(int32 tag)
{
    UValue* value = nullptr;
    if (tag >= kSelectedTag && tag < kSelectedTag + kTransformers)
        value = selected[tag - kSelectedTag];
    else if (tag >= kActiveTag && tag < kActiveTag + kTransformers)
        value = active[tag - kActiveTag];
    else if (tag == kInitTag)
        value = init;
    else if (tag == kActionTypeTag)
        value = actionType;
    else if (tag == kInfoTag)
        value = infoDisplay;
    // Set on each lookup, so whichever control asks for the value gets this object as the
    // formatter for its tag.
    if (value) value->setFormatter(this, tag, false);
    return value;
}

bool InputTransformer::isActive(int32 index) const
{
    return index >= 0 && index < kTransformers && active[index]->getValue() != 0;
}

bool InputTransformer::anyActive() const
{
    for (int32 i = 0; i < kTransformers; ++i)
        if (isActive(i)) return true;
    return false;
}

// Makes the selection exclusive: one selected value is 1, the others 0. The flag keeps update from
// taking each of these changes for a new selection and coming back here. The views are refreshed
// last because they show the preset that selection names.
void InputTransformer::selectTransformer(int32 index)
{
    if (index < 0 || index >= kTransformers) return;
    showing = true;
    for (int32 i = 0; i < kTransformers; ++i)
        selected[i]->setValue(i == index ? 1 : 0);
    showing = false;
    selection = index;
    refreshListViews();
}

// For callers that changed a preset obtained from getPreset: the change has no effect on live
// input until it is published.
void InputTransformer::presetChanged(int32 index)
{
    publish(index);
}

// Hands the edited preset to the live side. An index out of range or an empty slot is ignored, so
// callers may pass selection unchecked.
void InputTransformer::publish(int32 index)
{
    if (index < 0 || index >= kTransformers || !presets[index]) return;
    live[index].publish(*presets[index]);
}

void InputTransformer::publishAll()
{
    for (int32 i = 0; i < kTransformers; ++i)
        publish(i);
}

void InputTransformer::requestHistoryResets()
{
    for (auto& each : live)
        each.requestHistoryReset();
}

// Packs the on/off values into one word, bit i for transformer i: with the first and third on, the
// mask is 5. transformInput can then read all the switches in one atomic load without touching the
// value objects.
void InputTransformer::updateActiveMask()
{
    uint32 mask = 0;
    for (int32 i = 0; i < kTransformers; ++i)
        if (active[i]->getValue() != 0) mask |= 1u << i;
    activeMask.store(mask, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Live input

int32 InputTransformer::transformInput(PMidiEvent* event)
{
    if (!event) return kKeep;
    const uint32 mask = activeMask.load(std::memory_order_acquire);
    if (mask == 0) return kKeep;
    // Channel and key are taken before any transformer runs, because they index the note maps
    // below. Read afterwards, they would name the changed note and its note-off would miss the
    // entry.
    const int32 status = event->getStatus();
    const int32 channel = event->getChannel();
    const int32 key = event->getData1() & 0x7F;
    const bool cameAsNoteOff = status == kNoteOff;
    const bool zeroNoteOn = status == kNoteOn && event->getData2() == 0;
    const bool noteOn = status == kNoteOn && !zeroNoteOn;
    // Note-offs are judged in their note-on form, with the velocity kept.
    if (cameAsNoteOff)
    {
        // The velocity is put aside because data2 becomes 0 in the note-on form; the last step of
        // this method puts it back.
        event->setReleaseVelocity(event->getData2());
        event->setStatusByte(static_cast<uint8>(kNoteOn | channel));
        event->setData2(0);
    }
    else if (zeroNoteOn)
        event->setReleaseVelocity(kDefaultOffVelocity);
    const bool noteOff = cameAsNoteOff || zeroNoteOn;

    int32 answer = kKeep;
    const leEventRef item = leEventRef::ofMessage(event);
    // The transformers form a chain: item refers to the event itself, so the second one judges
    // what the first made of it. The first drop ends the loop.
    for (int32 i = 0; i < kTransformers && answer == kKeep; ++i)
    {
        if ((mask & (1u << i)) == 0) continue;
        logicalPreset* preset = live[i].acquire();
        if (!preset) continue;
        // Other events enter the history before they are tested, a note-off only afterwards, so
        // its conditions still see the history as it was before the key was released.
        if (!noteOff) preset->updateHistory(item);
        const bool passed = preset->passes(item);
        if (noteOff) preset->updateHistory(item);
        if (!passed) continue;
        preset->countMatch();
        // A match with any other function is counted but leaves the event as it is.
        const int32 function = preset->getFunction();
        if (function == logicalPreset::kDelete)
            answer = kDrop;
        else if (function == logicalPreset::kTransform && (preset->applyActions(item) & logicalPreset::kDropResult) != 0)
            answer = kDrop;
    }

    // The note-off of a transformed note goes where its note-on went.
    const int32 index = (channel & 0x0F) * 128 + key;
    if (noteOn)
    {
        // Written for each note-on that gets here, matched or not, so an entry from an earlier
        // note on the same key can't misdirect this one's note-off. If key 60 on channel 0 became
        // 72, entry 60 now holds 72.
        pitchMap[index] = static_cast<uint8>(event->getData1() & 0x7F);
        channelMap[index] = static_cast<uint8>(event->getChannel() & 0x0F);
    }
    else if (noteOff)
    {
        // The maps override what the transformers did to the note-off itself. In the example
        // above, the release of key 60 leaves as key 72 even if the preset was edited while the
        // key was down.
        event->setData1(pitchMap[index]);
        event->setChannel(channelMap[index]);
    }
    // A condition may have turned it into a note-off already; either way it
    // leaves with the velocity it came with (64 for a note-on of 0).
    const int32 now = event->getStatus();
    // If a transformer turned the note-off into another type of event, status and data2 stay as
    // the transformer left them.
    if (noteOff && (now == kNoteOn || now == kNoteOff))
    {
        event->setStatusByte(static_cast<uint8>(kNoteOff | event->getChannel()));
        event->setData2(event->getReleaseVelocity());
    }
    return answer;
}

// ---------------------------------------------------------------------------
// Values and the window

void InputTransformer::update(CmObject* sender, int32 message)
{
    // While showing is up the module itself is setting values, so nothing is written back to the
    // presets and the base class gets the message.
    if (!sender || message != UValue::kChanged || showing)
    {
        PMidiEffectBase::update(sender, message);
        return;
    }
    bool ours = false;
    for (int32 i = 0; i < kTransformers; ++i)
    {
        if (sender == selected[i])
        {
            ours = true;
            // The second test keeps one transformer selected: clicking the selected one sets its
            // value to 0, and selectTransformer puts it back to 1. A 0 on any other one changes
            // nothing.
            if (selected[i]->getValue() != 0 || selection == i) selectTransformer(i);
        }
        else if (sender == active[i])
        {
            ours = true;
            updateActiveMask();
            // Passes the switch on to this object's own dependents, which do not listen to the
            // single values.
            changed(UValue::kChanged);
        }
        else if (sender == presets[i])
        {
            ours = true;
            publish(i);
        }
    }
    // Fetched after the loop, since selectTransformer may just have moved the selection.
    logicalPreset* edited = getPreset(selection);
    if (sender == init)
    {
        ours = true;
        if (init->getValue() != 0 && edited)
        {
            // Only the condition and action lines go; function and comment stay. validate runs
            // before publish so that the live side receives the preset in its checked state.
            edited->getConditions().removeAll();
            edited->getActions().removeAll();
            edited->validate();
            publish(selection);
            refreshListViews();
        }
    }
    else if (sender == actionType)
    {
        ours = true;
        if (edited)
        {
            edited->setFunction(actionType->getValue() == kFilter ? logicalPreset::kDelete
                                                                  : logicalPreset::kTransform);
            publish(selection);
        }
    }
    else if (sender == infoDisplay)
    {
        ours = true;
        // Not published, because live processing makes no use of the comment.
        if (edited) edited->setComment(infoDisplay->getString().text16());
    }
    else if (sender == presetValue)
    {
        ours = true;
        refreshListViews();
    }
    else if (sender == filterView || sender == actionView)
    {
        // A line edited in the window.
        ours = true;
        publish(selection);
    }
    if (ours)
        requestHistoryResets();
    else
        PMidiEffectBase::update(sender, message);
}

// Copies the selected preset's function and comment into the values. The flag matters: everything
// but kDelete is shown as Transform, and without it update would write that back, turning a preset
// with some other function into a transforming one merely by showing it.
void InputTransformer::showSelected()
{
    logicalPreset* edited = getPreset(selection);
    if (!edited) return;
    showing = true;
    actionType->setValue(edited->getFunction() == logicalPreset::kDelete ? kFilter : kTransform);
    infoDisplay->setString(edited->getComment().text16());
    showing = false;
}

// Either view may be missing, as when no window is open. Calls have to pair up, which is why
// refreshListViews switches listening off before it replaces the views.
void InputTransformer::listenToViews(bool on)
{
    for (UView* view : {static_cast<UView*>(filterView), static_cast<UView*>(actionView)})
        if (view)
        {
            if (on)
                view->addDependent(this);
            else
                view->removeDependent(this);
        }
}

// A list view is tied to the preset given to its constructor, so a new selection, or a preset
// object that was replaced, needs new views. Without a window only the two values are updated.
void InputTransformer::refreshListViews()
{
    showSelected();
    logicalPreset* edited = getPreset(selection);
    if (!edited) return;
    listenToViews(false);
    // Each list in the window is replaced by one of the selected preset in
    // the same place; the module holds a reference of its own on each.
    const auto replace = [edited](UView* old, bool filter) -> UView*
    {
        UView* parent = old ? old->getParent() : nullptr;
        // A view outside any parent has no place to put a successor, so it stays.
        if (!parent) return old;
        UView* made = filter ? static_cast<UView*>(new PLogicalEditFilterListView(edited))
                             : static_cast<UView*>(new PLogicalEditActionListView(edited));
        made->setFrameRect(old->getFrameRect(), false);
        made->retain();
        parent->removeView(old);
        // One release is for the module's own reference, the other for the one the parent held
        // before removeView.
        old->releaseRef();
        old->releaseRef();
        parent->addView(made);
        return made;
    };
    filterView = static_cast<PLogicalEditFilterListView*>(replace(filterView, true));
    actionView = static_cast<PLogicalEditActionListView*>(replace(actionView, false));
    listenToViews(true);
}

UValue* InputTransformer::findValueByPath(const char8* path)
{
    const int32 tag = transformerTagOfName(path);
    // Tags of 0 and above are the module's own; any other name goes to the base class.
    if (tag >= 0) return getValueByTag(tag);
    return PMidiEffectBase::findValueByPath(path);
}

UView* InputTransformer::createSubView(FViewNode* node)
{
    if (!node) return nullptr;
    const std::string& name = node->getName();
    const URect frame = node->getRect();
    logicalPreset* edited = getPreset(selection);
    if (name == "FilterView" || name == "ActionView")
    {
        if (!edited) return nullptr;
        const bool filter = name == "FilterView";
        UView* made = filter ? static_cast<UView*>(new PLogicalEditFilterListView(edited))
                             : static_cast<UView*>(new PLogicalEditActionListView(edited));
        if (!frame.isEmpty()) made->setFrameRect(frame, false);
        // The window holds the view; the module keeps a reference of its own
        // for as long as it knows the view.
        made->retain();
        made->addDependent(this);
        UView* old = filter ? static_cast<UView*>(filterView) : static_cast<UView*>(actionView);
        // A second list of the same kind takes the place of the first, whose dependency and module
        // reference end here. The old view's window keeps its own hold on it.
        if (old)
        {
            old->removeDependent(this);
            old->releaseRef();
        }
        if (filter)
            filterView = static_cast<PLogicalEditFilterListView*>(made);
        else
            actionView = static_cast<PLogicalEditActionListView*>(made);
        return made;
    }
    if (name == "PresetView")
    {
        // Made once and kept until the destructor, so a window opened again shows the same value.
        if (!presetValue)
        {
            FPresetList* list = FPresetPool::instance().findList(kPresetList, FPresetPool::kCreate);
            presetValue = new UPresetListValue(this, list, static_cast<Veltraxon::IPresetStorage*>(this));
            presetValue->setTag(kPresetTag);
            presetValue->addDependent(this);
        }
        return new UOptionMenu(frame.isEmpty() ? URect(0, 0, 200, 20) : frame, presetValue, 0);
    }
    return PMidiEffectBase::createSubView(node);
}

// Shows the one window of this module, bringing an open one to the front. It returns null when the
// description has no such view. With the name "Piano" the title becomes "Piano - Input
// Transformer: ".
UWindow* InputTransformer::openWindow(const char16* name)
{
    // A window the user closed is let go and a new one made.
    if (window && window->isDisposed()) closeWindow();
    if (window)
    {
        window->bringToFront();
        return window;
    }
    UView* content = UGuiDescription::createView(kTemplate, static_cast<IController*>(this));
    if (!content) return nullptr;
    content->setTitle(u"Input Transformer");
    Veltraxon::String title;
    if (name && name[0])
    {
        title.assign(name);
        title.append(u" - ");
    }
    title.append(gInputTransformerTitle.getText());
    const URect& size = content->getFrameRect();
    // The panel takes its size from the content: a view 400 by 300 gives the rectangle 100, 100,
    // 500, 400. The content then moves to the panel's origin.
    auto* panel = new UPanel(URect(100, 100, 100 + size.getWidth(), 100 + size.getHeight()), kWindowStyle,
                             title.text16());
    content->setFrameRect(Veltraxon::Rect(0, 0, size.getWidth(), size.getHeight()), false);
    panel->addView(content);
    panel->setModel(this);
    window = panel;
    // The module's own reference, next to the one that goes to the desktop. It lets openWindow ask
    // isDisposed after the user has closed the window.
    window->retain();
    UDesktop::addWindow(panel, UPanel::kPanelPlane);
    panel->show();
    refreshListViews();
    return window;
}

// Also works with no window open. Listening ends before the views are released, as listenToViews
// goes through the same two pointers.
void InputTransformer::closeWindow()
{
    listenToViews(false);
    if (filterView) filterView->releaseRef();
    if (actionView) actionView->releaseRef();
    filterView = nullptr;
    actionView = nullptr;
    if (!window) return;
    UWindow* open = window;
    // Cleared before the calls below, so that anything they set off finds no window here.
    window = nullptr;
    open->setModel(nullptr);
    // A window the user closed has left the desktop already.
    if (!open->isDisposed() && !UDesktop::removeWindow(open)) open->releaseRef();
    open->releaseRef();
}

// ---------------------------------------------------------------------------
// Presets and storage

CmObject* InputTransformer::createPresetObject(CmObject* /*context*/)
{
    // Presets are saved and loaded for the selected transformer alone. The caller gets the stream
    // with its one reference.
    logicalPreset* edited = getPreset(selection);
    if (!edited) return nullptr;
    auto* stream = new FMemoryStream;
    if (!edited->savePreset(*stream))
    {
        stream->releaseRef();
        return nullptr;
    }
    return stream;
}

bool InputTransformer::applyPresetObject(CmObject* /*context*/, CmObject* presetObject)
{
    logicalPreset* edited = getPreset(selection);
    if (!edited || !presetObject || !presetObject->isA("FMemoryStream")) return false;
    // The read goes into fresh lists, so a failed one leaves the preset.
    if (!edited->loadPreset(*static_cast<FMemoryStream*>(presetObject))) return false;
    // A loaded preset may have been saved for other uses, so it is put back into live mode. All
    // three calls come before publish, because the live side works with what is handed over there.
    edited->setRealTime(true);
    edited->bindTokens();
    edited->updateEventKindMask();
    publish(selection);
    requestHistoryResets();
    refreshListViews();
    return true;
}

tresult InputTransformer::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPresetStorage::iid))
    {
        // The caller receives a reference of its own. The cast is needed because the interface is
        // a separate base, whose address can differ from that of the object.
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return PMidiEffectBase::queryInterface(iid, obj);
}

// Puts fresh, switched-off presets in all slots. With showing up, neither the mask nor the live
// side hears of it, and open list views still belong to the old presets, so the caller has to
// update the mask, publish and refresh the views.
void InputTransformer::resetPresets()
{
    showing = true;
    for (int32 i = 0; i < kTransformers; ++i)
    {
        presets[i]->removeDependent(this);
        presets[i]->releaseRef();
        presets[i] = transformerPreset();
        presets[i]->addDependent(this);
        active[i]->setValue(0);
        selected[i]->setValue(0);
    }
    selection = 0;
    showing = false;
}

// Writes the count, then for each transformer its preset, its active and selected values and the
// common selection. The selection is thus stored once per transformer, and readBinary has to read
// it just as often.
bool InputTransformer::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32(kTransformers)) return false;
    for (int32 i = 0; i < kTransformers; ++i)
        if (!presets[i]->savePreset(archive) || !stream->writeInt32(active[i]->getValue()) ||
            !stream->writeInt32(selected[i]->getValue()) || !stream->writeInt32(selection))
            return false;
    return archive.getError() == 0;
}

bool InputTransformer::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 count = 0;
    bool ok = stream->readInt32(count);
    // Each pass overwrites this, so the last transformer's copy counts. With a count of 0 the
    // present selection stays.
    int32 stored = selection;
    // More than four: the extra transformers are read and dropped, so the
    // stream stays in step.
    for (int32 i = 0; ok && i < count; ++i)
    {
        // Presets past the last slot are temporary and released at the end of the pass.
        auto* read = i < kTransformers ? presets[i] : transformerPreset();
        int32 on = 0;
        int32 chosen = 0;
        ok = read->loadPreset(archive) && stream->readInt32(on) && stream->readInt32(chosen) &&
             stream->readInt32(stored);
        if (i < kTransformers)
        {
            showing = true;
            active[i]->setValue(on != 0 ? 1 : 0);
            selected[i]->setValue(chosen != 0 ? 1 : 0);
            showing = false;
            read->setRealTime(true);
        }
        else
            read->releaseRef();
    }
    const bool read = ok && archive.getError() == 0;
    // A partial read is not kept: all transformers go back to empty. The archive's error is
    // cleared, and the caller learns of the failure from the return value.
    if (!read)
    {
        resetPresets();
        archive.clearError();
    }
    else
        selection = stored >= 0 && stored < kTransformers ? stored : 0;
    // Needed after success and failure alike, because the values were set while showing was up.
    updateActiveMask();
    publishAll();
    requestHistoryResets();
    refreshListViews();
    return read;
}

bool InputTransformer::storeAttributes(FAttributes& attributes)
{
    LogicalSettings* settings = LogicalSettings::instance();
    attributes.setInt(kKeyCount, kTransformers);
    for (int32 i = 0; i < kTransformers; ++i)
    {
        attributes.setInt(transformerKey("Active", i).c_str(), active[i]->getValue());
        attributes.setInt(transformerKey("Selected", i).c_str(), selected[i]->getValue());
        // The settings object is shared, and its key index tells one transformer's preset
        // attributes from the next. It has to be set before each preset is stored and returned to
        // 0 afterwards, so that later users don't inherit the last index.
        settings->setKeyIndex(i);
        presets[i]->storeAttributes(attributes);
    }
    settings->setKeyIndex(0);
    attributes.setInt(kKeySelectedIndex, selection);
    return true;
}

bool InputTransformer::restoreAttributes(FAttributes& attributes)
{
    int32 count = 0;
    // Attributes without a count hold no transformer data; that is no error, and the current state
    // stays.
    if (!attributes.getInt(kKeyCount, count)) return true;
    LogicalSettings* settings = LogicalSettings::instance();
    int32 on = 0;
    int32 chosen = 0;
    showing = true;
    // Entries beyond the last slot are ignored, and slots beyond a smaller count keep their
    // presets and values.
    for (int32 i = 0; i < count && i < kTransformers; ++i)
    {
        settings->setKeyIndex(i);
        presets[i]->restoreAttributes(attributes);
        presets[i]->setRealTime(true);
        // A missing key takes the value read last.
        attributes.getInt(transformerKey("Active", i).c_str(), on);
        attributes.getInt(transformerKey("Selected", i).c_str(), chosen);
        active[i]->setValue(on != 0 ? 1 : 0);
        selected[i]->setValue(chosen != 0 ? 1 : 0);
    }
    showing = false;
    settings->setKeyIndex(0);
    int32 stored = selection;
    // A stored selection out of range is ignored and the present one stays, whereas readBinary
    // falls back to 0.
    if (attributes.getInt(kKeySelectedIndex, stored) && stored >= 0 && stored < kTransformers) selection = stored;
    updateActiveMask();
    publishAll();
    requestHistoryResets();
    refreshListViews();
    return true;
}
