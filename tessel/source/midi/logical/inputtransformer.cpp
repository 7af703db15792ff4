#include "midi/logical/inputtransformer.h"

#include "base/object/fclass.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"

#include <cstring>

CM_IMPLEMENT_CLASS(InputTransformer, CmObject, 0);

namespace
{

const UTranslatedString gInputTransformerName("Input Transformer");

} // namespace

namespace
{

const char16* const kInputTransformerModes[] = {u"Filter", u"Transform", nullptr};

// A value's own copy, of the same kind.
template <class Value>
Value* inputTransformerCopy(const Value* value)
{
    return value ? new Value(*value) : nullptr;
}

std::unique_ptr<uint8[]> inputTransformerBuffer(const uint8* source)
{
    auto buffer = std::make_unique<uint8[]>(InputTransformer::kBufferSize);
    if (source)
        std::memcpy(buffer.get(), source, InputTransformer::kBufferSize);
    else
        std::memset(buffer.get(), 0, InputTransformer::kBufferSize);
    return buffer;
}

void inputTransformerRelease(CmObject* object)
{
    if (object) object->releaseRef();
}

} // namespace

InputTransformer::InputTransformer()
    : PMidiEffectBase(Veltraxon::FUID(), gInputTransformerName.getText(), nullptr, 0, true, false),
      firstValue(new UValue),
      lastValue(new UValue),
      modeValue(new UStringListValue(kInputTransformerModes)),
      textValue(new UStringValue)
{
    for (int32 module = 0; module < kModules; ++module)
    {
        moduleValues[module] = new UIntValue(0, 127);
        moduleSwitches[module] = new UValue;
    }
    modeValue->setValue(kFilter);
    buffers[0] = inputTransformerBuffer(nullptr);
    buffers[1] = inputTransformerBuffer(nullptr);
}

InputTransformer::InputTransformer(const InputTransformer& other)
    : PMidiEffectBase(other.getClassId(), other.getTitleString().text16(), nullptr, 0, true, false),
      Veltraxon::IPresetStorage(), IMidiInputTransformer(),
      firstValue(inputTransformerCopy(other.firstValue)),
      lastValue(inputTransformerCopy(other.lastValue)),
      modeValue(inputTransformerCopy(other.modeValue)),
      word(other.word),
      textValue(inputTransformerCopy(other.textValue)),
      words(other.words)
{
    for (int32 module = 0; module < kModules; ++module)
    {
        moduleValues[module] = inputTransformerCopy(other.moduleValues[module]);
        moduleSwitches[module] = inputTransformerCopy(other.moduleSwitches[module]);
    }
    buffers[0] = inputTransformerBuffer(other.buffers[0].get());
    buffers[1] = inputTransformerBuffer(other.buffers[1].get());
}

InputTransformer::~InputTransformer()
{
    inputTransformerRelease(textValue);
    inputTransformerRelease(modeValue);
    inputTransformerRelease(lastValue);
    for (int32 module = 0; module < kModules; ++module)
    {
        inputTransformerRelease(moduleSwitches[module]);
        inputTransformerRelease(moduleValues[module]);
    }
    inputTransformerRelease(firstValue);
}

UIntValue* InputTransformer::getModuleValue(int32 module) const
{
    return module >= 0 && module < kModules ? moduleValues[module] : nullptr;
}

UValue* InputTransformer::getModuleSwitch(int32 module) const
{
    return module >= 0 && module < kModules ? moduleSwitches[module] : nullptr;
}

uint8* InputTransformer::getBuffer(int32 which) const
{
    return which == 0 || which == 1 ? buffers[which].get() : nullptr;
}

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
