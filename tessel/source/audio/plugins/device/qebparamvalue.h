#pragma once
// A plug-in's parameters as host values, its units as device nodes and its
// program lists as preset banks.
//
// `QebParamValue` is one parameter: normalised 0..1 on the plug-in side,
// 0..32767.0 (continuous) or 0..step count (stepped) on the host side, so
// that value = normalised x maximum. Its texts come from the plug-in's
// controller through the device controller; without one they are the plain
// float value's. `QebUnitNode` groups the values of one plug-in unit and nests
// like the plug-in's unit tree; `QebUnitProgramList` offers a unit's program
// list as a preset bank. Everything here runs on the GUI thread.

#include "audio/plugins/device/qebparameterflow.h"
#include "audio/plugins/interface/qebinterfaces.h"
#include "base/containers/cmarray.h"
#include "base/values/ufloatvalue.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/devices/presets/ppresetbank.h"

class QebCtrlInternalEffect;
class QebUnitProgramList;

// The flow base carries what crosses to the processing thread.
class QebParamValue : public UFloatDefValue, public QebFlowValue
{
    CM_DECLARE_CLASS(QebParamValue, UFloatDefValue)

    // The continuous range on the host side.
    static constexpr float kContinuousMaximum = 32767.0f;
    static constexpr float kContinuousFallbackDefault = 16384.0f;
    // State bit: the value entered an edit or is a copy; it is then a
    // dependent of the device controller.
    static constexpr uint32 kDependentBit = 2;

    // 0 to 1, default 0, empty title and units, no controller.
    QebParamValue();
    QebParamValue(QebCtrlInternalEffect* device, const Veltraxon::Qeb::ParameterInfo& info, int32 tagBase,
                  int32 index);
    QebParamValue(const QebParamValue& other);
    ~QebParamValue() override;

    // Forgets the device controller and announces the change.
    void detach();
    // Title, units and range read again from the controller (after a restart
    // request with the titles bit).
    void refreshInfo(const Veltraxon::Qeb::ParameterInfo& info);

    void update(CmObject* sender, int32 code) override;
    void beginEdit() override;
    void valueToString(int32 value, Veltraxon::String& out) override;
    void normalizedToString(float normalized, Veltraxon::String& out) override;
    void getDisplayString(Veltraxon::String& out) override;
    // The plug-in's text for the current value, the same one `fromString`
    // reads back, so that a value box over a parameter shows what a user
    // types into it; the base's number without a device controller.
    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;
    int32 getPrecision() const override;

    QebCtrlInternalEffect* getDevice() const { return device; }
    int32 getParameterFlags() const { return parameterFlags; }
    const Veltraxon::String& getTitle() const { return title; }
    const Veltraxon::String& getUnits() const { return units; }
    // Tag base + parameter identifier.
    uint32 getParameterTag() const { return paramTag; }
    Veltraxon::Qeb::ParamID getParameterId() const
    {
        return static_cast<Veltraxon::Qeb::ParamID>(paramTag - tagBase);
    }
    int32 getParameterIndex() const { return parameterIndex; }
    int32 getUnitId() const { return unitId; }
    uint32 getStateBits() const { return stateBits; }
    bool isAutomatableParameter() const
    {
        return (parameterFlags & Veltraxon::Qeb::ParameterInfo::kCanAutomate) != 0;
    }

private:
    void configureRange(const Veltraxon::Qeb::ParameterInfo& info);
    float normalizedOf(float plain) const;
    // The controller's text for a normalised value (a percentage for a
    // knob-mode controller); needs the device controller.
    void deviceText(float normalized, Veltraxon::String& out) const;

    int32 parameterFlags = 0;
    QebCtrlInternalEffect* device = nullptr;
    Veltraxon::String title;
    Veltraxon::String units;
    uint32 paramTag = 0;
    int32 tagBase = 0;
    int32 parameterIndex = 0;
    int32 unitId = 0;
    uint32 stateBits = 0;
};

class QebUnitNode : public PDeviceNode
{
    CM_DECLARE_CLASS_IDENTITY(QebUnitNode, PDeviceNode)
    CmObject* clone() const override { return nullptr; }

public:
    // Device-node flag every unit node carries.
    static constexpr uint32 kUnitNodeFlag = 4;
    // Title queries of nodes with more values than this search from the end
    // for tags above the middle one.
    static constexpr int32 kBinaryHintCount = 1000;

    // Added as a child of `parent` when one is given (which takes the reference).
    QebUnitNode(const char8* name, const char16* title, int32 identity, QebCtrlInternalEffect* device,
                PDeviceNode* parent);
    QebUnitNode(const QebUnitNode&) = delete;
    // Detaches its values, releases the program list.
    ~QebUnitNode() override;

    void setPresetBank(QebUnitProgramList* list);
    QebUnitProgramList* getProgramList() const { return programList; }
    void setProgramValue(QebParamValue* value) { programValue = value; }
    QebParamValue* getProgramValue() const { return programValue; }
    // The array takes the caller's reference.
    void addValue(UValue* value);
    int32 getIdentity() const { return identity; }

    QebUnitNode* findNodeWithTag(int32 tag);
    UValue* findValueByTag(int32 tag);
    QebUnitNode* findUnitNode(const char8* name, bool deep);
    int32 totalParameterCount();
    QebParamValue* parameterAtGlobalIndex(int32 index);
    void setAutomationEnabled(bool state);
    bool isAutomationEnabled() const { return automationEnabled; }
    void setEnabledRecursive(bool state);
    bool isEnabled() const { return enabled; }
    UValue* valueAt(int32 index) const;

    // ----- Device-node operations -----
    int32 countParameters() override;
    int32 getParameterTag(int32 index) override;
    bool getParameterName(int32 tag, Veltraxon::String& out) override;
    bool getParameterNameByIndex(int32 index, Veltraxon::String& out) override;
    bool getParameterShortName(int32 tag, Veltraxon::String& out, int32 maxChars) override;
    bool isAutomatable(int32 tag) override;
    bool getAutomatableTag(int32 index, int32& tag) override;
    UValue* getParameterByTag(int32 tag) override { return valueByTag(tag); }
    bool hasPresetSource() override { return programList != nullptr; }
    CmObject* getPresetSource(int32 index) override;
    bool notify(FMessage& message) override;

    // The own value with the tag, attached to the device under it; null when none.
    UValue* valueByTag(int32 tag);

private:
    // The own value with the tag, searched from the end for high tags of
    // large nodes.
    QebParamValue* findForQuery(int32 tag) const;
    static QebUnitNode* asUnitNode(FNode* node);

    CmArray values;
    QebCtrlInternalEffect* device;
    QebUnitProgramList* programList = nullptr;
    QebParamValue* programValue = nullptr;
    int32 identity;
    bool automationEnabled = true;
    bool enabled = true;
};

class QebUnitProgramList : public PPresetBank
{
    CM_DECLARE_CLASS_IDENTITY(QebUnitProgramList, PPresetBank)
    FClass* classInfo() const override { return &PPresetBank::classRecord; }
    CmObject* clone() const override { return nullptr; }

public:
    QebUnitProgramList(const Veltraxon::Qeb::ProgramListInfo& info, QebCtrlInternalEffect* device);
    QebUnitProgramList(const QebUnitProgramList&) = delete;

    int32 getListId() const { return listId; }
    int32 programCount() const { return count; }
    // Valid until the next call on any program list; empty when refused.
    const char16* programName(int32 index);
    bool hasProgramExtension() const;
    bool callProgramExtension(int32 a, int32 b);
    void forgetDevice() { device = nullptr; }

    int32 getBankKind() override { return 0; }
    int32 countPresets() override { return count; }
    const char16* getPresetName(int32 index) override { return programName(index); }
    bool selectPreset(int32 index, PDeviceNode* node) override;
    int32 getCurrentPreset(PDeviceNode* node) override;

private:
    QebCtrlInternalEffect* device;
    int32 listId;
    int32 count;
};
