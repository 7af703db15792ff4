#pragma once
// Values that stand for another value, their target, and pass almost every
// value operation on to it. A control bound to a proxy once can be switched
// to other values by retargeting the proxy; the proxy's dependents are told
// whenever the target changes or the proxy is retargeted.
//
// - `UValueProxy` takes over the target's controller and tag on every
//   retargeting, so edits made through it reach the target's controller.
// - `UAliasValue` keeps its own tag and controller: a second name for a value.
// - `UValueSelector` chooses its target among candidate values by the index
//   held in its selector value.
//
// A proxy holds one reference to its target and is its dependent; when the
// target dies (code 2) the proxy forgets it without touching it again.
// Detached, setters do nothing and queries answer fixed defaults. Plug-ins
// reach proxies through `Veltraxon::IValueProxy`.

#include "base/values/uvalue.h"

#include <vector>

namespace Veltraxon
{

// Slot order is fixed: plug-ins call by position.
class IValueProxy : public FUnknown
{
public:
    // The object behind the pointer when it is a value, else detaches.
    virtual tresult setTargetFromUnknown(FUnknown* target) = 0;
    // The value interface of the target, no reference added; null when none.
    virtual IValue2* getTargetInterface() = 0;
    virtual IValue2* getFinalTargetInterface() = 0;

    static const FUID iid;

protected:
    ~IValueProxy() = default;
};

} // namespace Veltraxon

class UValueProxy : public UValue
{
    CM_DECLARE_CLASS(UValueProxy, UValue)

    // Tag -1; a given target is attached.
    explicit UValueProxy(UValue* target = nullptr);
    // A plain value attached to the same target, taking its controller and tag.
    UValueProxy(const UValueProxy& other);
    ~UValueProxy() override;

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // Operations added, in slot order.
    // Takes a reference and the target's controller and tag; the dependents
    // are told (at once on the GUI thread, else as the value's notification
    // bits say) unless nothing changed.
    virtual void setTarget(UValue* newTarget);
    // On the proxy and then on the target (neither owned); told at once.
    virtual void setControllerBoth(CmObject* newController, int32 newTag);
    virtual UValue* getTarget() const { return target; }
    // Through nested proxies to the value at the end; null when a link is
    // detached.
    virtual UValue* getFinalTarget() const;
    virtual void setTargetFromUnknown(Veltraxon::FUnknown* unknown);
    virtual Veltraxon::IValue2* getTargetInterface() const;
    virtual Veltraxon::IValue2* getFinalTargetInterface() const;

    // Forwarded to the target; detached, setters do nothing and queries
    // answer the defaults noted.
    void setTag(int32 newTag) override;
    void setValue(int32 value) override;
    // Detached: the proxy's own on/off state.
    int32 getValue() const override;
    int32 getMin() const override;
    int32 getMax() const override;
    void setMin(int32 value) override;
    void setMax(int32 value) override;
    int32 bound(int32 value) const override;
    float getNormalized() const override;
    void setNormalized(float normalized) override;
    void setEnabled(bool state) override;
    bool isEnabled() const override;
    // Also applied to the proxy itself.
    void enableNotify(bool on) override;
    void setImmediateNotify(bool state) override;
    void decrement() override;
    void increment() override;
    void copyValueFrom(const UValue& other) override;
    bool resetToDefault() override;
    bool getDefault(int32& out) const override;
    bool setDefault(int32 value) override;
    // The target's edit; a target without controller leaves it to the
    // proxy's own controller.
    void editValue(int32 value) override;
    void signalEdit() override;
    void beginEdit() override;
    void endEdit() override;
    void setEditBracketing(bool state) override;
    bool hasEditBracketing() const override;
    void setUnitSteps(bool state) override;
    // Detached: true.
    bool hasUnitSteps() const override;
    bool isEditing() const override;
    void setEditingFlag(bool state) override;
    void toString(Veltraxon::String& out) const override;
    void getDisplayString(Veltraxon::String& out) override;
    void fromString(const char16* text) override;
    void setKind(int32 kind) override;
    int32 getKind() const override;
    void setFloatValue(float value, bool signal) override;
    float getFloatValue() const override;
    float getFloatMin() const override;
    float getFloatMax() const override;
    void setFloatMin(float value) override;
    void setFloatMax(float value) override;
    int32 getValueType() const override;
    // setNormalized on the target; with `signal` the proxy signals itself.
    void setNormalizedValue(float normalized, bool signal) override;

    // The earlier name of the test on the target.
    bool isTargetEnabled() const { return isEnabled(); }

protected:
    // Drops a target that is in its destructor without touching it: its
    // registry entry goes with it, and it is not released.
    void forgetDyingTarget() { target = nullptr; }
    // The dependents hear `code` at once, whatever the notification bits.
    void tellDependents(int32 code) { CmObject::changed(code); }
    // For the kinds that keep their own controller and tag.
    void setTargetOnly(UValue* newTarget);
    // Follows the target as a dependent only, holding no reference, and
    // takes its controller and tag without a change notice.
    void followUnheld(UValue* newTarget);

private:
    class ProxyFace : public Veltraxon::IValueProxy
    {
    public:
        explicit ProxyFace(UValueProxy& owner) : owner(owner) {}
        ProxyFace(const ProxyFace&) = delete;
        Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
        uint32 addRef() override;
        uint32 release() override;
        Veltraxon::tresult setTargetFromUnknown(Veltraxon::FUnknown* target) override;
        Veltraxon::IValue2* getTargetInterface() override;
        Veltraxon::IValue2* getFinalTargetInterface() override;

    private:
        UValueProxy& owner;
    };

    // Copies the target's controller and tag (not owned); true when either
    // differed.
    bool takeOverFromTarget();

    UValue* target = nullptr;
    ProxyFace proxyFace{*this};
};

// A second name for a value: forwards like the proxy with a tag and a
// controller of its own.
class UAliasValue : public UValueProxy
{
    CM_DECLARE_CLASS(UAliasValue, UValueProxy)

    explicit UAliasValue(UValue* target = nullptr);
    // Attached to the same target, tag -1.
    UAliasValue(const UAliasValue& other);

    // Controller and tag stay; the dependents are told as the alias's
    // notification bits say.
    void setTarget(UValue* newTarget) override;
    // On the target only.
    void setControllerBoth(CmObject* newController, int32 newTag) override;
    // The alias's own tag only.
    void setTag(int32 newTag) override { UValue::setTag(newTag); }
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
};

// A proxy whose target is the candidate at the index its selector value holds.
class UValueSelector : public UValueProxy
{
    CM_DECLARE_CLASS_NO_RECORD(UValueSelector, UValueProxy)

    UValueSelector();
    // Shares the selector value and the candidates (a reference each).
    UValueSelector(const UValueSelector& other);
    ~UValueSelector() override;

    // Appends a candidate (a reference) and widens the selector to it; the
    // target stays.
    void addValue(UValue* value);
    UIntValue* getSelector() const { return selector; }
    int32 countValues() const { return static_cast<int32>(candidates.size()); }

    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

private:
    UIntValue* selector;
    std::vector<UValue*> candidates;
};

// A proxy that follows a value without keeping it alive: what the desktop
// hands out for the value under the mouse. It takes no reference on its
// target and signals nothing when retargeted; when the target dies it is
// left detached.
class UValueGuard : public UValueProxy
{
    CM_DECLARE_CLASS(UValueGuard, UValueProxy)

    explicit UValueGuard(UValue* target = nullptr);
    // Follows the same target.
    UValueGuard(const UValueGuard& other);
    UValueGuard& operator=(const UValueGuard&) = delete;
    // Detaches before the proxy part goes, which would release the target.
    ~UValueGuard() override;

    void setTarget(UValue* newTarget) override;
};
