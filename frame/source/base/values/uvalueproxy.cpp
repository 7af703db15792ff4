/*
 * Lets one value object stand in for another, which it observes as a dependent and to which it
 * forwards value operations. Retargeting swaps the link and, depending on the kind, the reference,
 * controller and tag; notices from the target come in through update and go on to the proxy's own
 * dependents. The alias, guard and selector reuse this forwarding and differ in how they attach,
 * what they hold and whom they tell. The link is cleared before the old target is let go, and a
 * dying target is only forgotten, never released.
 */
#include "base/values/uvalueproxy.h"

#include "base/controller/fguihost.h"
#include "base/notify/fhostclasses.h"
#include "base/object/iids.h"

// With constinit the id is a compile-time constant, so it is ready before any static initialiser
// runs, including the class registration below.
constinit const Veltraxon::FUID Veltraxon::IValueProxy::iid = Veltraxon::kIValueProxyIid;

CM_IMPLEMENT_CLASS(UValueProxy, UValue, 1);
CM_IMPLEMENT_CLASS(UAliasValue, UValueProxy, 1);
CM_IMPLEMENT_CLASS(UValueGuard, UValueProxy, 1);

using Veltraxon::String;
using Veltraxon::tresult;

namespace
{

// Plug-in-side code has proxies made without target; it receives the
// value interface with the only reference.
Veltraxon::FUnknown* newHostProxy()
{
    // asInterface adds no reference, so the creation reference itself passes to the caller and,
    // unlike for the other host classes, nothing is released here.
    return (new UValueProxy)->asInterface();
}

const bool proxyHostClassRegistered =
    (FHostClasses::addRegistrar(
         [] { FHostClasses::registerClass(Veltraxon::kUValueProxyClassId, &newHostProxy); }),
     true);

} // namespace

// ---------------------------------------------------------------------------
// UValueProxy

UValueProxy::UValueProxy(UValue* initialTarget)
{
    UValue::setTag(-1);
    if (initialTarget) setTarget(initialTarget);
}

// Starts from a default UValue instead of copying the base, so the dependents and state of the
// other proxy are not taken along; setTarget then attaches this one with its own reference.
UValueProxy::UValueProxy(const UValueProxy& other) : UValue()
{
    if (other.target) setTarget(other.target);
}

UValueProxy::~UValueProxy()
{
    // In a destructor this resolves to the version of this class, so an alias is detached and its
    // reference released here too. A guard has already cleared its target, so the call returns
    // early and releases nothing.
    setTarget(nullptr);
}

tresult UValueProxy::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::kIValueProxyIid == queried)
    {
        // The face is a member of the proxy and shares its count, so the reference goes on the
        // proxy itself.
        addRef();
        *obj = static_cast<Veltraxon::IValueProxy*>(&proxyFace);
        return Veltraxon::kResultOk;
    }
    return UValue::queryInterface(queried, obj);
}

bool UValueProxy::takeOverFromTarget()
{
    CmObject* targetController = target->getController();
    const int32 targetTag = target->getTag();
    if (getController() == targetController && getTag() == targetTag) return false;
    // The base version is named so that only the proxy's own copy changes. The result tells
    // setTarget whether setting the same target again is worth a notice.
    UValue::setController(targetController, targetTag, false);
    return true;
}

void UValueProxy::setTarget(UValue* newTarget)
{
    if (newTarget == target)
    {
        // Setting the same target again still picks up a controller or tag that changed since;
        // only if both already match, or the target is null, does it end without a notice.
        if (!newTarget || !takeOverFromTarget()) return;
    }
    else
    {
        if (target)
        {
            UValue* old = target;
            // Cleared first, so that a notice arriving while the old target is being dropped fails
            // the test in update and is ignored.
            target = nullptr;
            old->removeDependent(this);
            UValue::setController(nullptr, 0, false);
            // Released last, because this may destroy the old target.
            old->releaseRef();
        }
        target = newTarget;
        if (target)
        {
            // The reference is taken before registering, so the target is held for as long as the
            // proxy is its dependent.
            target->retain();
            target->addDependent(this);
            takeOverFromTarget();
        }
    }
    // On the GUI thread every dependent hears it at once; elsewhere the
    // value's own bits decide, so no view is touched off its thread.
    if (FGuiHost::isMainThread())
        tellDependents(kChanged);
    else
        changed(kChanged);
}

void UValueProxy::setTargetOnly(UValue* newTarget)
{
    // Setting the same target again does nothing here, since neither controller nor tag is copied.
    if (newTarget == target) return;
    if (target)
    {
        UValue* old = target;
        target = nullptr;
        old->removeDependent(this);
        old->releaseRef();
    }
    target = newTarget;
    if (target)
    {
        target->retain();
        target->addDependent(this);
    }
}

void UValueProxy::followUnheld(UValue* newTarget)
{
    if (newTarget == target) return;
    if (target)
    {
        // The same detaching order as in setTarget, but without a release: no reference was ever
        // taken, and releasing here would take away one that belongs to someone else.
        UValue* old = target;
        target = nullptr;
        old->removeDependent(this);
        UValue::setController(nullptr, 0, false);
    }
    target = newTarget;
    if (target)
    {
        target->addDependent(this);
        takeOverFromTarget();
    }
}

UValueGuard::UValueGuard(UValue* initialTarget)
{
    if (initialTarget) followUnheld(initialTarget);
}

UValueGuard::UValueGuard(const UValueGuard& other) : UValueProxy()
{
    if (other.getTarget()) followUnheld(other.getTarget());
}

UValueGuard::~UValueGuard()
{
    // Must run before the base destructor, whose setTarget would otherwise release a reference the
    // guard never took.
    followUnheld(nullptr);
}

void UValueGuard::setTarget(UValue* newTarget)
{
    followUnheld(newTarget);
}

void UValueProxy::update(CmObject* sender, int32 code)
{
    // Messages from any other sender, or arriving after detaching, are dropped.
    if (!target || sender != target) return;
    if (code == kDestroyed)
    {
        // Detached as setTarget(null) does, except that the dying target is
        // not released.
        forgetDyingTarget();
        UValue::setController(nullptr, 0, false);
        if (FGuiHost::isMainThread())
            tellDependents(kChanged);
        else
            changed(kChanged);
        return;
    }
    // The target's controller or tag may have changed along with the value, so both are matched
    // again before the dependents hear the code and ask the proxy for them.
    takeOverFromTarget();
    tellDependents(code);
}

void UValueProxy::setControllerBoth(CmObject* newController, int32 newTag)
{
    UValue::setController(newController, newTag, false);
    if (target) target->setController(newController, newTag, false);
    tellDependents(kChanged);
}

UValue* UValueProxy::getFinalTarget() const
{
    // Recurses while the target is itself a proxy: for proxy A on proxy B on value V, A answers V,
    // and null if B is detached.
    if (target && target->isA("UValueProxy")) return static_cast<UValueProxy*>(target)->getFinalTarget();
    return target;
}

void UValueProxy::setTargetFromUnknown(Veltraxon::FUnknown* unknown)
{
    CmObject* object = unknown ? CmObject::castFromUnknown(unknown, "UValue") : nullptr;
    // Null, a foreign object or an object that is not a value all lead to setTarget(nullptr), so a
    // bad pointer detaches the proxy instead of leaving the old target in place.
    setTarget(object && object->isA("UValue") ? static_cast<UValue*>(object) : nullptr);
}

Veltraxon::IValue2* UValueProxy::getTargetInterface() const
{
    return target ? target->asInterface() : nullptr;
}

Veltraxon::IValue2* UValueProxy::getFinalTargetInterface() const
{
    UValue* last = getFinalTarget();
    return last ? last->asInterface() : nullptr;
}

// The forwarded operations.

void UValueProxy::setTag(int32 newTag)
{
    // The proxy's copy changes along with the target's, so the next takeOverFromTarget finds the
    // tags equal.
    UValue::setTag(newTag);
    if (target) target->setTag(newTag);
}

void UValueProxy::setValue(int32 value)
{
    if (target) target->setValue(value);
}

int32 UValueProxy::getValue() const
{
    return target ? target->getValue() : UValue::getValue();
}

int32 UValueProxy::getMin() const
{
    return target ? target->getMin() : UValue::getMin();
}

int32 UValueProxy::getMax() const
{
    return target ? target->getMax() : UValue::getMax();
}

void UValueProxy::setMin(int32 value)
{
    if (target) target->setMin(value);
}

void UValueProxy::setMax(int32 value)
{
    if (target) target->setMax(value);
}

int32 UValueProxy::bound(int32 value) const
{
    // Detached, the argument is not passed through: bound(5) answers 0.
    return target ? target->bound(value) : 0;
}

float UValueProxy::getNormalized() const
{
    return target ? target->getNormalized() : 0.0f;
}

void UValueProxy::setNormalized(float normalized)
{
    if (target) target->setNormalized(normalized);
}

void UValueProxy::setEnabled(bool state)
{
    if (target) target->setEnabled(state);
}

bool UValueProxy::isEnabled() const
{
    return target ? target->isEnabled() : false;
}

void UValueProxy::enableNotify(bool on)
{
    if (target) target->enableNotify(on);
    // The proxy keeps its own notification bits as well, since changed() on the proxy goes by them
    // when it is retargeted off the GUI thread.
    UValue::enableNotify(on);
}

void UValueProxy::setImmediateNotify(bool state)
{
    if (target) target->setImmediateNotify(state);
    UValue::setImmediateNotify(state);
}

void UValueProxy::decrement()
{
    if (target) target->decrement();
}

void UValueProxy::increment()
{
    if (target) target->increment();
}

void UValueProxy::copyValueFrom(const UValue& other)
{
    if (target) target->copyValueFrom(other);
}

bool UValueProxy::resetToDefault()
{
    return target ? target->resetToDefault() : false;
}

bool UValueProxy::getDefault(int32& out) const
{
    // Detached, `out` is left as the caller set it, so it may be read only when the answer is
    // true.
    return target ? target->getDefault(out) : false;
}

bool UValueProxy::setDefault(int32 value)
{
    return target ? target->setDefault(value) : false;
}

void UValueProxy::editValue(int32 value)
{
    if (!target) return;
    target->editValue(value);
    // The proxy's own controller hears it only where the target's would not.
    if (!target->getController() && getController()) UValue::signalEdit();
}

void UValueProxy::signalEdit()
{
    if (target) target->signalEdit();
}

void UValueProxy::beginEdit()
{
    if (target) target->beginEdit();
}

void UValueProxy::endEdit()
{
    if (target) target->endEdit();
}

void UValueProxy::setEditBracketing(bool state)
{
    if (target) target->setEditBracketing(state);
}

bool UValueProxy::hasEditBracketing() const
{
    return target ? target->hasEditBracketing() : false;
}

void UValueProxy::setUnitSteps(bool state)
{
    if (target) target->setUnitSteps(state);
}

bool UValueProxy::hasUnitSteps() const
{
    return target ? target->hasUnitSteps() : true;
}

bool UValueProxy::isEditing() const
{
    return target ? target->isEditing() : false;
}

void UValueProxy::setEditingFlag(bool state)
{
    if (target) target->setEditingFlag(state);
}

void UValueProxy::toString(String& out) const
{
    // Detached, the string is not cleared and keeps what the caller had in it.
    if (target) target->toString(out);
}

void UValueProxy::getDisplayString(String& out)
{
    if (target) target->getDisplayString(out);
}

void UValueProxy::fromString(const char16* text)
{
    if (target) target->fromString(text);
}

void UValueProxy::setKind(int32 kind)
{
    if (target) target->setKind(kind);
}

int32 UValueProxy::getKind() const
{
    return target ? target->getKind() : 0;
}

void UValueProxy::setFloatValue(float value, bool signal)
{
    if (target) target->setFloatValue(value, signal);
}

float UValueProxy::getFloatValue() const
{
    return target ? target->getFloatValue() : 0.0f;
}

float UValueProxy::getFloatMin() const
{
    return target ? target->getFloatMin() : 0.0f;
}

float UValueProxy::getFloatMax() const
{
    return target ? target->getFloatMax() : 0.0f;
}

void UValueProxy::setFloatMin(float value)
{
    if (target) target->setFloatMin(value);
}

void UValueProxy::setFloatMax(float value)
{
    if (target) target->setFloatMax(value);
}

int32 UValueProxy::getValueType() const
{
    return target ? target->getValueType() : 0;
}

void UValueProxy::setNormalizedValue(float normalized, bool signal)
{
    if (target) target->setNormalized(normalized);
    // Signals from the proxy itself, bypassing the forwarding override, and does so even when
    // detached.
    if (signal) UValue::signalEdit();
}

// The plug-in face.

tresult UValueProxy::ProxyFace::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    return owner.queryInterface(iid, obj);
}

uint32 UValueProxy::ProxyFace::addRef()
{
    // Counting goes to the owner: the face has no lifetime of its own, and a reference on it keeps
    // the whole proxy alive.
    return owner.addRef();
}

uint32 UValueProxy::ProxyFace::release()
{
    return owner.release();
}

tresult UValueProxy::ProxyFace::setTargetFromUnknown(Veltraxon::FUnknown* newTarget)
{
    owner.setTargetFromUnknown(newTarget);
    return Veltraxon::kResultOk;
}

Veltraxon::IValue2* UValueProxy::ProxyFace::getTargetInterface()
{
    return owner.getTargetInterface();
}

Veltraxon::IValue2* UValueProxy::ProxyFace::getFinalTargetInterface()
{
    return owner.getFinalTargetInterface();
}

// ---------------------------------------------------------------------------
// UAliasValue

UAliasValue::UAliasValue(UValue* initialTarget) : UValueProxy(nullptr)
{
    // The base gets null and the target is attached here, because a call from the base constructor
    // would reach the base setTarget and copy the target's controller and tag.
    if (initialTarget) setTarget(initialTarget);
}

UAliasValue::UAliasValue(const UAliasValue& other) : UValueProxy(nullptr)
{
    if (other.getTarget()) setTarget(other.getTarget());
}

void UAliasValue::setTarget(UValue* newTarget)
{
    if (newTarget == getTarget()) return;
    // Swaps link and reference without touching controller or tag, which is what keeps the alias's
    // own.
    setTargetOnly(newTarget);
    changed(kChanged);
}

void UAliasValue::setControllerBoth(CmObject* newController, int32 newTag)
{
    // The alias's own controller and tag are left out, and no notice is sent from here.
    if (UValue* aliased = getTarget()) aliased->setController(newController, newTag, false);
}

void UAliasValue::update(CmObject* sender, int32 code)
{
    if (!getTarget() || sender != getTarget()) return;
    if (code == kDestroyed)
    {
        // Forgotten, not released: the target is in its destructor.
        forgetDyingTarget();
        changed(kChanged);
        return;
    }
    // Unlike the base version, nothing is taken over from the target before the code is passed on.
    tellDependents(code);
}

// ---------------------------------------------------------------------------
// UValueSelector

UValueSelector::UValueSelector() : selector(new UIntValue(0, 1))
{
    // No retain here: the creation reference of the selector value is the one the destructor
    // releases. The copy constructor shares an existing selector value and so has to take its own.
    selector->addDependent(this);
}

UValueSelector::UValueSelector(const UValueSelector& other)
    : UValueProxy(other), selector(other.selector), candidates(other.candidates)
{
    if (selector)
    {
        selector->retain();
        selector->addDependent(this);
    }
    for (UValue* candidate : candidates)
        candidate->retain();
}

UValueSelector::~UValueSelector()
{
    if (selector)
    {
        // Unregistered before the release, after which the selector value may be gone.
        selector->removeDependent(this);
        selector->releaseRef();
        selector = nullptr;
    }
    // The current target survives this, as the base part holds a separate reference to it until
    // its own destructor runs.
    for (UValue* candidate : candidates)
        candidate->releaseRef();
    candidates.clear();
}

void UValueSelector::addValue(UValue* value)
{
    if (!value) return;
    value->retain();
    candidates.push_back(value);
    // Keeps the highest index in step with the list: after the third candidate the maximum is 2.
    if (selector) selector->setMax(countValues() - 1);
}

void UValueSelector::update(CmObject* sender, int32 code)
{
    // Notices from the chosen target, as from anyone but the selector value, take the normal proxy
    // path.
    if (!selector || sender != selector) return UValueProxy::update(sender, code);
    if (code == kDestroyed)
    {
        // Forgotten without a release, as it is being destroyed. The present target stays, but can
        // no longer be switched by index, and the other methods test for null.
        selector = nullptr;
        return;
    }
    const int32 index = selector->getValue();
    // With three candidates, index 2 attaches the last one, while 3 or -1 detaches the proxy. The
    // base setTarget takes its own reference and the candidate's controller and tag.
    UValueProxy::setTarget(index >= 0 && index < countValues() ? candidates[static_cast<size_t>(index)]
                                                               : nullptr);
}
