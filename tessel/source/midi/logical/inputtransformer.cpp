#include "midi/logical/inputtransformer.h"

#include "base/object/fclass.h"
#include "base/strings/utranslator.h"

CM_IMPLEMENT_CLASS(InputTransformer, CmObject, 0);

namespace
{

const UTranslatedString gInputTransformerName("Input Transformer");

} // namespace

InputTransformer::InputTransformer()
    : PMidiEffectBase(Veltraxon::FUID(), gInputTransformerName.getText(), nullptr, 0, true, false)
{
}

InputTransformer::InputTransformer(const InputTransformer& other)
    : PMidiEffectBase(other.getClassId(), other.getTitleString().text16(), nullptr, 0, true, false),
      Veltraxon::IPresetStorage(), IMidiInputTransformer()
{
}

InputTransformer::~InputTransformer() = default;

tresult InputTransformer::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPresetStorage::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return PMidiEffectBase::queryInterface(iid, obj);
}

int32 InputTransformer::transformInput(PMidiEvent* /*event*/)
{
    return 0;
}

CmObject* InputTransformer::createPresetObject(CmObject* /*context*/)
{
    return nullptr;
}

bool InputTransformer::applyPresetObject(CmObject* /*context*/, CmObject* /*presetObject*/)
{
    return false;
}
