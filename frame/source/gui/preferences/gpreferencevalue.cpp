/*
 * Connects a preference's live value, its default and the edit copy an open editor page works on,
 * and carries the live value to and from the defaults store. createView clones the live value for
 * the control to edit, apply copies the edit copy back, revert refills it from the default, and
 * closeView drops it. Live values with an owner, defaults and edit copies report to update, which
 * tells them apart by sender. A callback links the live value to program state; GPrefBoolValue can
 * use a plain bool instead, and GPathPreference follows the same scheme with a path and the
 * selector's own copy.
 */
#include "gui/preferences/gpreferencevalue.h"

#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "gui/application/utranslationloader.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/controls/uvaluebox.h"
#include "gui/files/upathselectorview.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextdisplay.h"
#include "gui/text/utextedit.h"
#include "gui/windows/uframe.h"

#include <atomic>
#include <cstring>

CM_IMPLEMENT_CLASS(GPreferenceValue, GPreference, 0);
CM_IMPLEMENT_CLASS(GPrefBoolValue, GPreferenceValue, 0);
CM_IMPLEMENT_CLASS(GPathPreference, GPreference, 0);

namespace
{
std::atomic<int32> gPrefValueLabelWidth{80};

const UTranslatedString kPrefValueMin(u"min");
const UTranslatedString kPrefValueMax(u"max");
const UTranslatedString kPrefValueBrowse(u"Browse...");

// Compares the exact class name. Whatever is neither text nor float goes through the integer calls
// when it is stored or loaded.
bool prefValueIsText(const UValue* value)
{
    return value && std::strcmp(value->className(), "UStringValue") == 0;
}

bool prefValueIsFloat(const UValue* value)
{
    return value && value->isA("UFloatValue");
}

// The caller gets a reference of its own and has to release it; null gives null.
UValue* prefCloneValue(const UValue* value)
{
    return value ? static_cast<UValue*>(value->clone()) : nullptr;
}

// A copy that the owner does not hear: the owner is detached meanwhile.
void prefCopyQuietly(UValue& into, const UValue& from)
{
    // Owner and tag are read before detaching because both are needed to reattach. Heard by its
    // owner, a default copied into the live value would come back through update and run the
    // callback with kWriteState.
    CmObject* owner = into.getOwner();
    const int32 tag = into.getTag();
    if (owner) into.setController(nullptr, tag, false);
    into.copyValueFrom(from);
    if (owner) into.setFormatter(owner, tag, false);
}

bool runPreferenceValueInitializer()
{
    // Without a global translator the language index counts as 0, which gives a width of 80.
    const UTranslator* translator = UTranslator::global();
    GPreferenceValue::setLabelWidth(
        GPreferenceValue::labelWidthForLanguage(translator ? UTranslationLoader::getCurrentLanguageIndex(*translator) : 0));
    return true;
}

FInitializer gPreferenceValueInitializer(&runPreferenceValueInitializer, "GPreferenceValue");

} // namespace

// ===========================================================================
// GPreferenceValue

GPreferenceValue::GPreferenceValue() = default;

// The preference takes over the caller's reference and releases it in the destructor. It does not
// make itself the owner here, so a value made by createValue does not report its changes until
// setCallback is used.
GPreferenceValue::GPreferenceValue(int32 kind, const char16* title, UValue* given)
    : GPreference(title), value(given ? given : createValue(kind, title)), kind(kind)
{
    value->setImmediateNotify(true);
    makeDefault();
}

GPreferenceValue::GPreferenceValue(int32 kind, const char16* title, Callback function, int32 tag, UValue* given)
    : GPreference(title), value(given ? given : createValue(kind, title)), kind(kind), callback(function)
{
    value->setImmediateNotify(true);
    if (callback)
    {
        value->setFormatter(this, tag, false);
        readState();
    }
    // Has to come after readState: the default is a clone of the value, so it records the
    // program's state at registration and not what createValue started with.
    makeDefault();
}

// The copy gets its own live value and default but no edit copy, so it starts as if no page were
// open. Its live value reports to it only if the original's reported to the original.
GPreferenceValue::GPreferenceValue(const GPreferenceValue& other)
    : GPreference(other), value(prefCloneValue(other.value)), kind(other.kind), callback(other.callback),
      unitText(other.unitText), commandName(other.commandName), category(other.category)
{
    if (value && value->getOwner() == &other) value->setFormatter(this, value->getTag(), false);
    defaultValue = prefCloneValue(other.defaultValue);
    if (defaultValue) defaultValue->setFormatter(this, kDefaultTag, false);
}

GPreferenceValue::~GPreferenceValue()
{
    for (UValue* owned : {editValue, defaultValue, value})
        if (owned)
        {
            // A control may still hold a reference to one of these values. Detaching keeps such a
            // survivor from reporting to a destroyed preference; a value owned by someone else
            // keeps its owner.
            if (owned->getOwner() == this) owned->setController(nullptr, owned->getTag(), false);
            owned->releaseRef();
        }
}

// No kind yields a float value here, so the float branches of save and load serve values passed in
// by the caller. On/off, button and unknown kinds get a plain UValue.
UValue* GPreferenceValue::createValue(int32 kind, const char16* title)
{
    switch (kind)
    {
    case kText:
    case kPassword: return new UStringValue(title);
    case kChoice:
    case kNumber:
    case kSlider:
    case kFramedSlider: return new UIntValue(0, 1000);
    default: return new UValue;
    }
}

// Meant to run once for each object, from a constructor with the value already set: the pointer is
// overwritten without releasing an earlier default.
void GPreferenceValue::makeDefault()
{
    defaultValue = prefCloneValue(value);
    defaultValue->setImmediateNotify(true);
    defaultValue->setFormatter(this, kDefaultTag, false);
}

void GPreferenceValue::readState()
{
    if (!callback || !value) return;
    // The callback's changes to the value arrive in update while it runs; without the flag each
    // would be written straight back to the program. The flag covers just what is told before the
    // call returns.
    readingState = true;
    callback(value, kReadState);
    readingState = false;
}

// Null removes the callback but leaves the value's owner as it is. The state read here does not
// enter the default, which stays as the constructor made it.
void GPreferenceValue::setCallback(Callback function, int32 tag)
{
    callback = function;
    if (!callback || !value) return;
    value->setFormatter(this, tag, false);
    readState();
}

// Takes effect when createView next builds the control.
void GPreferenceValue::setUnitText(const char16* text)
{
    unitText.assign(text ? text : u"");
}

void GPreferenceValue::setCommandName(const char8* text)
{
    commandName.assign(text ? text : "");
}

int32 GPreferenceValue::step()
{
    // Refused while an edit copy exists, since a later apply would overwrite the stepped value
    // with that copy.
    if (editValue || !value || (kind != kOnOff && kind != kChoice)) return -1;
    const int32 current = value->getValue();
    // This is the value's own editValue method, not the member of that name. With a range of 0 to
    // 2, a current value of 1 becomes 2, and 2 wraps to 0.
    value->editValue(current >= value->getMax() ? value->getMin() : current + 1);
    return value->getValue();
}

// A changed default goes into the live value without running the callback. A changed live value is
// written to the program unless it is just being read from there. An edit copy is ignored until
// apply, except for a button, whose edits pass directly to the live value.
void GPreferenceValue::update(CmObject* sender, int32 message)
{
    if (message != UValue::kChanged || !sender) return;
    if (sender == defaultValue && value)
        prefCopyQuietly(*value, *defaultValue);
    else if (sender == value && callback && !readingState)
        callback(value, kWriteState);
    else if (sender == editValue && kind == kButton && value)
        value->copyValueFrom(*editValue);
}

bool GPreferenceValue::storeAttributes(FAttributes& attributes)
{
    // With a page open the pending edits are stored, not the live value. Otherwise the program is
    // asked first, so that a state it changed by itself is not missed.
    if (editValue)
        editValue->storeAttributes(attributes);
    else if (value)
    {
        readState();
        value->storeAttributes(attributes);
    }
    return true;
}

bool GPreferenceValue::restoreAttributes(FAttributes& attributes)
{
    // With a page open the restored value stays in the edit copy and still needs apply. Without
    // one it becomes live at once and is handed to the program explicitly.
    if (editValue)
        editValue->restoreAttributes(attributes);
    else if (value)
    {
        value->restoreAttributes(attributes);
        if (callback) callback(value, kWriteState);
    }
    return true;
}

void GPreferenceValue::revert()
{
    // The live value keeps its state until apply. A button is left out because update would
    // forward the change of its edit copy to the live value.
    if (editValue && defaultValue && kind != kButton) editValue->copyValueFrom(*defaultValue);
}

void GPreferenceValue::apply()
{
    // The live value's owner hears this copy, and that is how the callback gets to write an
    // applied edit into the program.
    if (editValue && value && kind != kButton) value->copyValueFrom(*editValue);
}

void GPreferenceValue::closeView()
{
    if (!editValue) return;
    // Detached before the release, because a control that still holds the copy could otherwise go
    // on reporting to this preference. Once the pointer is null, step, storeAttributes and
    // restoreAttributes work on the live value again.
    editValue->setController(nullptr, kEditTag, false);
    editValue->releaseRef();
    editValue = nullptr;
}

int32 GPreferenceValue::getLabelWidth()
{
    return gPrefValueLabelWidth.load();
}

void GPreferenceValue::setLabelWidth(int32 width)
{
    gPrefValueLabelWidth.store(width);
}

int32 GPreferenceValue::labelWidthForLanguage(int32 languageIndex)
{
    // The whole chain of comparisons is the condition: index 9 gives 120, index 4 gives 80.
    return languageIndex == 3 || languageIndex == 9 || languageIndex == 17 ? 120 : 80;
}

UView* GPreferenceValue::createView(const URect& frame)
{
    if (!value) return nullptr;
    // A second call without closeView reuses the edit copy, and the copying below replaces edits
    // not yet applied.
    if (!editValue)
    {
        editValue = prefCloneValue(value);
        editValue->setImmediateNotify(true);
        editValue->setFormatter(this, kEditTag, false);
    }
    readState();
    // An ordinary copy into a button's edit copy would reach update as if the button had been used
    // and be passed on to the live value.
    if (kind == kButton)
        prefCopyQuietly(*editValue, *value);
    else
        editValue->copyValueFrom(*value);

    const int32 L = getLabelWidth();
    UScheme* scheme = UScheme::current();
    const char16* title = name.text16();
    auto withUnit = [this](UTextDisplay* display) -> UView*
    {
        if (!unitText.isEmpty()) display->setUnitText(unitText);
        return display;
    };
    switch (kind)
    {
    case kOnOff:
    {
        URect rect(frame);
        rect.bottom = rect.top + scheme->getMetric(9);
        return new UCheckBox(rect, editValue, title);
    }
    case kText: return withUnit(new UTextEdit(frame, 1, editValue, title, 2 * L));
    case kPassword: return withUnit(new UPasswordDisplay(frame, 1, editValue, title, 2 * L));
    case kChoice:
    {
        auto* menu = new UOptionMenu(frame, editValue, 0x10001, title);
        // The menu fitted its frame to the title beside its first field,
        // which would clip the wider field and push the title out ("Wave
        // Image Style"): the field is set on the whole row, then fitted.
        menu->setFrameRect(frame, false);
        menu->setFieldWidth(2 * L);
        menu->sizeToFit(0, 0);
        return menu;
    }
    case kNumber:
    {
        // The box fits itself to its field and title: given the whole row it
        // would add the title beyond it and widen the page past the editor.
        auto* box = new UValueBox(URect(frame.left, frame.top, frame.left + L, frame.bottom), editValue, 1, title);
        box->setFieldWidth(L);
        return withUnit(box);
    }
    case kSlider:
    {
        const int32 height = frame.getHeight();
        auto* holder = new UView(URect(0, 0, frame.getWidth(), height));
        holder->setFrameRect(frame, false);
        // With L at 80 the slider runs from 20 to 134, the "max" label from 137 to 157, and the
        // title starts at 167. The title is left out when the row is no wider than that.
        const int32 sliderRight = 20 + 2 * L - 46;
        const int32 maxLeft = sliderRight + 3;
        const int32 maxRight = maxLeft + 20;
        auto addLabel = [&](const URect& at, const char16* text, int32 alignment)
        {
            auto* label = new ULabel(at, text, alignment);
            label->setFont(scheme->getFont(3));
            holder->addView(label);
        };
        addLabel(URect(0, 0, 20, height), kPrefValueMin.getText(), ULabel::kAlignRight);
        // The scheme may return no control; the row then shows its labels alone.
        if (UView* slider = scheme->createControl(5, URect(20, 0, sliderRight, height), nullptr, 1032, editValue))
            holder->addView(slider);
        addLabel(URect(maxLeft, 0, maxRight, height), kPrefValueMax.getText(), ULabel::kAlignLeft);
        if (frame.getWidth() > maxRight + 10)
            addLabel(URect(maxRight + 10, 0, frame.getWidth(), height), title, ULabel::kAlignLeft);
        holder->sizeToFit(0, 0);
        return holder;
    }
    case kFramedSlider:
    {
        const int32 m = scheme->getMetric(0);
        auto* box = new UFrame(URect(0, 0, 2 * L + 2 * m, frame.getHeight()), 3, title);
        const int32 sliderBottom = m + scheme->getMetric(3);
        if (UView* slider = scheme->createControl(5, URect(m, m, m + 2 * L, sliderBottom), nullptr, 1032, editValue))
            box->addView(slider);
        // Slider and display share the edit copy, so the number shown belongs to the value being
        // dragged. The display sits directly below the slider at the same height.
        box->addView(new UTextDisplay(URect(m, sliderBottom, m + 2 * L, sliderBottom + scheme->getMetric(3)), 514,
                                      editValue, nullptr, -1));
        box->sizeToFit(m, m);
        // The row takes its height from the fitted box, so this has to follow the box's sizeToFit.
        auto* holder = new UView(URect(frame.left, frame.top, frame.right, frame.top + box->getFrameRect().getHeight()));
        holder->addView(box);
        holder->sizeToFit(0, 0);
        return holder;
    }
    case kButton:
    {
        URect rect(frame.left, frame.top, frame.left + scheme->getMetric(2), frame.top + scheme->getMetric(1));
        UView* button = scheme->createControl(0, rect, title, 0, editValue);
        if (button)
        {
            button->setAttachment(0x100);
            button->sizeToFit(0, 0);
        }
        return button;
    }
    // A kind not listed gets no view, but its edit copy exists by now and stays until closeView or
    // the destructor.
    default: return nullptr;
    }
}

void GPreferenceValue::setDefaultsLocation(const char8* group, const char8* key)
{
    // The base class goes first; group and key are then read from the members, not from the
    // arguments.
    GPreference::setDefaultsLocation(group, key);
    FDefaults* store = FDefaultPool::instance()->getDefaults(defaultsGroup.text8(), 0, true);
    if (!store || !value || defaultsKey.isEmpty()) return;
    readState();
    // The choice of text, float or integer has to be the same here, in save and in load, because a
    // key is read back with the call for its type.
    if (prefValueIsText(value))
        store->initWideString(defaultsKey.text8(), static_cast<UStringValue*>(value)->getString().text16());
    else if (prefValueIsFloat(value))
        store->initFloat(defaultsKey.text8(), static_cast<UFloatValue*>(value)->getFloat());
    else
        store->initInt(defaultsKey.text8(), value->getValue());
}

void GPreferenceValue::save()
{
    if (defaultsGroup.isEmpty() || defaultsKey.isEmpty() || !value) return;
    // Stores what the program uses at this moment; edits still waiting in an open page are not
    // saved.
    readState();
    FDefaults* store = FDefaultPool::instance()->getDefaults(defaultsGroup.text8(), 0, true);
    if (!store) return;
    if (prefValueIsText(value))
        store->setWideString(defaultsKey.text8(), static_cast<UStringValue*>(value)->getString().text16());
    else if (prefValueIsFloat(value))
        store->setFloat(defaultsKey.text8(), static_cast<UFloatValue*>(value)->getFloat());
    else
        store->setInt(defaultsKey.text8(), value->getValue());
}

void GPreferenceValue::load()
{
    if (defaultsGroup.isEmpty() || defaultsKey.isEmpty() || !value) return;
    FDefaults* store = FDefaultPool::instance()->getDefaults(defaultsGroup.text8(), 0, true);
    if (!store) return;
    const char8* key = defaultsKey.text8();
    // A settings file from before the preference existed lacks the key: the
    // live value stays.
    UValue* carrier = nullptr;
    // Without a callback the stored value is set directly. With one it travels in a separate
    // carrier, so the live value changes only when the program's resulting state is read back at
    // the end.
    if (prefValueIsText(value))
    {
        const char16* text = store->getWideString(key);
        if (!text) return;
        if (!callback)
        {
            static_cast<UStringValue*>(value)->setString(text);
            return;
        }
        carrier = new UStringValue(text);
    }
    else if (prefValueIsFloat(value))
    {
        double number = 0.0;
        if (!store->getFloat(key, number)) return;
        if (!callback)
        {
            static_cast<UFloatValue*>(value)->setFloat(static_cast<float>(number));
            return;
        }
        // Cloning keeps the class and limits of the live value. The clone is detached before it is
        // set, so that no owner hears of the change and runs the callback early.
        carrier = prefCloneValue(value);
        carrier->setController(nullptr, value->getTag(), false);
        static_cast<UFloatValue*>(carrier)->setFloat(static_cast<float>(number));
    }
    else
    {
        int32 number = 0;
        if (!store->getInt(key, number)) return;
        if (!callback)
        {
            value->setValue(number);
            return;
        }
        carrier = prefCloneValue(value);
        carrier->setController(nullptr, value->getTag(), false);
        carrier->setValue(number);
    }
    // The callback receives just a value and a direction, so a function shared by several
    // preferences needs the tag to tell them apart.
    carrier->setTag(value->getTag());
    callback(carrier, kWriteState);
    carrier->releaseRef();
    // The program may not take the value as stored: if it limits a stored 150 to 100, the live
    // value becomes 100 as well.
    readState();
}

// ===========================================================================
// GPrefBoolValue

GPrefBoolValue::GPrefBoolValue(const char16* title, bool* state)
    : GPreferenceValue(kOnOff, title, nullptr), variable(state)
{
    // The base constructor made the default before the variable was looked at, so value and
    // default are both set here. A null variable counts as off.
    const int32 now = variable && *variable ? 1 : 0;
    value->setValue(now);
    defaultValue->setValue(now);
    // The base constructor used here sets no owner; without this line a change of the value would
    // not reach the variable.
    value->setFormatter(this, 0, false);
}

void GPrefBoolValue::setState(bool state)
{
    // The variable is written first, so it already holds the new state if the value's change leads
    // update to run a callback.
    if (variable) *variable = state;
    if (value) value->setValue(state ? 1 : 0);
}

void GPrefBoolValue::update(CmObject* sender, int32 message)
{
    if (sender == value && message == UValue::kChanged)
    {
        // A callback takes precedence, and the variable is then not written here. Changes of the
        // default and the edit copy go on to the base class.
        if (callback)
            callback(value, kWriteState);
        else if (variable)
            *variable = value->getValue() != 0;
        return;
    }
    GPreferenceValue::update(sender, message);
}

bool GPrefBoolValue::storeAttributes(FAttributes& attributes)
{
    // Without an open page the variable itself is read, since the live value may lag behind it.
    const bool state = editValue ? editValue->getValue() != 0 : getState();
    attributes.setInt("State", state ? 1 : 0);
    return true;
}

bool GPrefBoolValue::restoreAttributes(FAttributes& attributes)
{
    bool state = false;
    // A missing or unreadable "State" still returns true, so it does not count as a failure.
    if (!attributes.hasAttribute("State") || !attributes.getBool("State", state)) return true;
    if (editValue)
        editValue->setValue(state ? 1 : 0);
    else
        setState(state);
    return true;
}

UView* GPrefBoolValue::createView(const URect& frame)
{
    // The program can change the variable without telling the value, so the value is brought up to
    // date before the base class copies it for editing.
    if (value) value->setValue(getState() ? 1 : 0);
    return GPreferenceValue::createView(frame);
}

void GPrefBoolValue::setDefaultsLocation(const char8* group, const char8* key)
{
    // Passes over GPreferenceValue's version on purpose of the source: the variable is registered
    // here, not the live value, which may be out of date.
    GPreference::setDefaultsLocation(group, key);
    if (defaultsKey.isEmpty()) return;
    if (FDefaults* store = FDefaultPool::instance()->getDefaults(defaultsGroup.text8(), 0, true))
        store->initInt(defaultsKey.text8(), getState() ? 1 : 0);
}

void GPrefBoolValue::save()
{
    if (defaultsGroup.isEmpty() || defaultsKey.isEmpty()) return;
    FDefaultPool::instance()->setInt(defaultsGroup.text8(), defaultsKey.text8(), getState() ? 1 : 0);
}

void GPrefBoolValue::load()
{
    if (defaultsGroup.isEmpty() || defaultsKey.isEmpty()) return;
    int32 stored = 0;
    // A missing key keeps the live state: a switch that is on by default
    // stays on with a settings file from before it existed.
    if (FDefaultPool::instance()->getInt(defaultsGroup.text8(), defaultsKey.text8(), stored) != 1) return;
    // Any stored number but 0 means on. Going through setState keeps the variable and the live
    // value equal.
    setState(stored != 0);
}

// ===========================================================================
// GPathPreference

GPathPreference::GPathPreference(const char16* title, FNPath* livePath) : GPreference(title), path(livePath)
{
    // With a null path both pointers stay null, and the other methods check for that. The clone is
    // a snapshot from registration and is what revert returns to.
    if (!path) return;
    path->retain();
    savedPath = static_cast<FNPath*>(path->clone());
}

// Both preferences share the live path, each with its own reference, but have separate snapshots.
// An open selector stays with the original.
GPathPreference::GPathPreference(const GPathPreference& other)
    : GPreference(other), path(other.path), savedPath(other.savedPath ? static_cast<FNPath*>(other.savedPath->clone()) : nullptr)
{
    if (path) path->retain();
}

GPathPreference::~GPathPreference()
{
    if (path) path->releaseRef();
    if (savedPath) savedPath->releaseRef();
}

bool GPathPreference::storeAttributes(FAttributes& attributes)
{
    // An open selector's path comes before the live one, so pending edits are what gets stored.
    if (view && view->getPath())
        view->getPath()->storeAttributes(attributes);
    else if (path)
        path->storeAttributes(attributes);
    return true;
}

bool GPathPreference::restoreAttributes(FAttributes& attributes)
{
    if (view && view->getPath())
    {
        view->getPath()->restoreAttributes(attributes);
        // The path was changed behind the selector's back, so its text has to be refreshed
        // explicitly.
        view->refreshText();
    }
    else if (path)
        path->restoreAttributes(attributes);
    return true;
}

void GPathPreference::revert()
{
    // The live path takes the snapshot at once, with or without an open view; an open selector is
    // then brought into line.
    if (!path || !savedPath) return;
    *path = *savedPath;
    if (view && view->getPath())
    {
        *view->getPath() = *savedPath;
        view->refreshText();
    }
}

void GPathPreference::apply()
{
    // The contents are assigned and the object stays the same, so other holders of the live path
    // see the new folder.
    if (view && path && view->getPath()) *path = *view->getPath();
}

UView* GPathPreference::createView(const URect& frame)
{
    UScheme* scheme = UScheme::current();
    URect rect(frame);
    rect.bottom = rect.top + 2 * scheme->getMetric(1);
    // The selector's own path is the edit state: a copy of the live path.
    FNPath* edited = path ? static_cast<FNPath*>(path->clone()) : nullptr;
    auto* selector = new UPathSelectorView(rect, 0x21, edited, name.text16(), kPrefValueBrowse.getText(), nullptr);
    // Drops the reference that came with the clone; the selector keeps the path it was given.
    if (edited) edited->releaseRef();
    selector->refreshText();
    // A plain pointer without a reference, so closeView has to clear it before the selector goes
    // away.
    view = selector;
    return selector;
}

void GPathPreference::setDefaultsLocation(const char8* group, const char8* key)
{
    GPreference::setDefaultsLocation(group, key);
    if (!path || defaultsKey.isEmpty()) return;
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool->getDefaults(defaultsGroup.text8(), 0, true)) return;
    // A path already in the store is left alone, so registering does not overwrite the user's
    // saved setting.
    if (!pool->getObject(defaultsGroup.text8(), defaultsKey.text8(), "FNPath"))
        pool->setObject(defaultsGroup.text8(), defaultsKey.text8(), path->clone());
}

void GPathPreference::save()
{
    if (defaultsGroup.isEmpty() || defaultsKey.isEmpty() || !path) return;
    // The store gets a clone, so later changes to the live path do not reach it before the next
    // save.
    FDefaultPool::instance()->setObject(defaultsGroup.text8(), defaultsKey.text8(), path->clone());
}

void GPathPreference::load()
{
    if (defaultsGroup.isEmpty() || defaultsKey.isEmpty() || !path) return;
    // With nothing stored the live path stays as it is. The snapshot is not updated, so revert
    // still returns to the path from registration.
    if (auto* stored = static_cast<FNPath*>(
            FDefaultPool::instance()->getObject(defaultsGroup.text8(), defaultsKey.text8(), "FNPath")))
        *path = *stored;
}
