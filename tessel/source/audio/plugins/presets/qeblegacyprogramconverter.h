#pragma once
// QebLegacyProgramConverter, the source of a conversion of programs into
// preset files: kind 0 reads the plug-in's program list 'FXPL' (names from
// the controller, data from the component), kind 1 the presets of the older
// preset store kept for this plug-in in the preset pool (the list named by
// the plug-in's class name; each entry a memory stream of the state).
// Made for one menu build or one conversion.

#include "audio/plugins/interface/qebinterfaces.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "gui/presets/upresetlistvalue.h"

class FPresetList;
class QebCtrlInternalEffect;

class QebLegacyProgramConverter : public CmObject, public Veltraxon::IPresetStorage
{
    CM_DECLARE_CLASS_IDENTITY(QebLegacyProgramConverter, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr int32 kProgramList = 0;
    static constexpr int32 kOlderPresets = 1;
    static constexpr int32 kListFXPL = 0x4658504C;

    // The device is not held.
    QebLegacyProgramConverter(QebCtrlInternalEffect* device, int32 kind);
    QebLegacyProgramConverter(const QebLegacyProgramConverter&) = delete;
    ~QebLegacyProgramConverter() override;

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Kind 0: the count of the controller's first program list when it is
    // 'FXPL', else 0. Kind 1: the presets of the older store plus 1, 0
    // without a store.
    int32 programCount();
    bool programName(int32 index, Veltraxon::String& name);
    // The data of program `index` written into `stream` from its position;
    // false without device, component or source.
    bool programData(int32 index, Veltraxon::IBStream* stream);

    // IPresetStorage: copies the stored state of the source (a memory
    // stream) into the target stream; answers nothing to keep.
    CmObject* createPresetObject(CmObject* source) override;
    // Programs are only read here.
    bool applyPresetObject(CmObject* /*context*/, CmObject* /*preset*/) override { return false; }

private:
    FPresetList* olderStore() const;

    QebCtrlInternalEffect* device;
    int32 kind;
    Veltraxon::IBStream* target = nullptr;
};
