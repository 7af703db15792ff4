#pragma once
// Fixtures of the remote-representation tests: a plug-in device whose unit
// tree is made in code (no plug-in loaded), and classes registered with a
// vendor of their own.

#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/device/qebparamvalue.h"
#include "audio/plugins/remote/representation.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/fuid.h"

#include <gtest/gtest.h>

namespace remotetesting
{

// A device with a root unit "Synth" whose values the test adds.
class UnitDevice : public QebCtrlInternalEffect
{
public:
    explicit UnitDevice(const Veltraxon::FUID& classId = Veltraxon::FUID())
    {
        if (classId.isValid()) setLoadedClassId(classId);
        rootUnit = new QebUnitNode("0", u"Synth", 0, this, nullptr);
        addChild(rootUnit);
    }

    // A parameter of the unit; `steps` 1 makes an on/off value.
    QebParamValue* add(const char16* title, int32 id, int32 steps = 0,
                       int32 flags = Veltraxon::Qeb::ParameterInfo::kCanAutomate, QebUnitNode* unit = nullptr)
    {
        unit = unit ? unit : rootUnit;
        Veltraxon::Qeb::ParameterInfo info{};
        info.id = static_cast<Veltraxon::Qeb::ParamID>(id);
        for (int32 i = 0; title[i] && i < 127; ++i)
            info.title[i] = title[i];
        info.stepCount = steps;
        info.flags = flags;
        info.unitId = unit->getIdentity();
        auto* value = new QebParamValue(this, info, kTagBase, parameterIndex++);
        unit->addValue(value);
        return value;
    }

    QebUnitNode* rootUnit;

private:
    int32 parameterIndex = 0;
};

// A registered class that names its maker.
class VendorClass : public FComponentDescription
{
public:
    VendorClass(const char* name, const char16* vendor, const char* classId)
        : FComponentDescription("Audio Module Class", name, nullptr, kManyInstances, classId), vendor(vendor)
    {
    }
    const char16* getVendor() const override { return vendor.text16(); }

private:
    Veltraxon::String vendor;
};

// Registers a class under a fresh identifier; the registry keeps it.
inline Veltraxon::FUID registerClass(const char* name, const char16* vendor)
{
    Veltraxon::FUID id;
    EXPECT_TRUE(id.generate());
    FComponentRegistry::instance()->addDescription(new VendorClass(name, vendor, id.toTUID()));
    return id;
}

inline RepresentationRoot* makeRoot(QebCtrlEffect* device, int32 cellsPerPage, const char8* vendor = "Acme",
                                    const char8* name = "Pad", const char8* version = "1.0",
                                    const char8* host = "")
{
    return new RepresentationRoot(RepresentationRoot::makeTexts(vendor, name, version, host), device,
                                  cellsPerPage);
}

inline std::u16string nameOf(RepresentationNode* node)
{
    return node ? std::u16string(node->nodeName()) : u"<none>";
}

} // namespace remotetesting
