#include "base/plugins/fplugstate.h"

#include "base/archive/fattributes.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

QUIVRA_DEFINE_IID(Veltraxon::IPlugStateBlock, "7041A824FC9A488A8F07DAC05061E933");
QUIVRA_DEFINE_IID(Veltraxon::IPlugParameterList, "0466B782A08611D5BECC00A0C9A636BC");

namespace
{

template <class Interface>
Interface* plugStateQuery(Veltraxon::FUnknown* object)
{
    void* face = nullptr;
    if (!object || object->queryInterface(Interface::iid, &face) != Veltraxon::kResultOk) return nullptr;
    return static_cast<Interface*>(face);
}

// Releases an interface on every way out.
struct PlugStateRelease
{
    void operator()(Veltraxon::FUnknown* face) const { face->release(); }
};
template <class Interface>
using PlugStateFace = std::unique_ptr<Interface, PlugStateRelease>;

struct PlugStateKey
{
    char text[33] = {};
};

bool plugStateKey(Veltraxon::IPlugStateBlock& block, PlugStateKey& key)
{
    Veltraxon::TUID classId = {};
    if (block.getClassId(classId) != Veltraxon::kResultOk) return false;
    Veltraxon::FUID(classId).toString(key.text);
    return true;
}

// The name of parameter `index`, terminated whatever the plug-in wrote: it
// may fill all 128 bytes, so the last one is kept zero.
bool plugStateParameterName(Veltraxon::IPlugParameterList& list, int32 index, char8 (&name)[128])
{
    std::memset(name, 0, sizeof name);
    const bool named = list.getParameterName(index, name) == Veltraxon::kResultOk;
    name[sizeof name - 1] = 0;
    return named;
}

Veltraxon::IValue2* plugStateValueFace(Veltraxon::IPlugParameter* parameter)
{
    void* face = nullptr;
    if (parameter->queryInterface(Veltraxon::IValue::iid, &face) != Veltraxon::kResultOk || !face)
        return nullptr;
    // The value interface's identifier answers the full value face.
    return static_cast<Veltraxon::IValue2*>(static_cast<Veltraxon::IValue*>(face));
}

bool storeBlockState(FAttributes& attributes, Veltraxon::IPlugStateBlock& block)
{
    int32 size = 0;
    if (block.getState(nullptr, &size) != Veltraxon::kResultOk || size <= 0) return false;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<std::size_t>(size)]);
    if (!buffer) return false;
    int32 written = size;
    if (block.getState(buffer.get(), &written) != Veltraxon::kResultOk) return false;
    // A plug-in that claims more the second time than it was given room for
    // would have the copy read past the buffer.
    if (written <= 0 || written > size) return false;
    PlugStateKey key;
    if (!plugStateKey(block, key)) return false;
    return attributes.setBinary(key.text, buffer.get(), static_cast<uint32>(written), true);
}

bool restoreBlockState(const FAttributes& attributes, Veltraxon::IPlugStateBlock& block)
{
    PlugStateKey key;
    if (!plugStateKey(block, key)) return false;
    const uint32 size = attributes.getBinarySize(key.text);
    const void* data = attributes.getBinaryPtr(key.text);
    if (size == 0 || !data || size > static_cast<uint32>(std::numeric_limits<int32>::max())) return false;
    // A copy: the plug-in may keep or change what it is handed.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    if (!buffer) return false;
    std::memcpy(buffer.get(), data, size);
    return block.setState(buffer.get(), static_cast<int32>(size)) == Veltraxon::kResultOk;
}

void storeParameters(FAttributes& attributes, Veltraxon::IPlugParameterList& list)
{
    for (int32 index = 0; index < list.getParameterCount(); ++index)
    {
        char8 name[128];
        plugStateParameterName(list, index, name);
        Veltraxon::IPlugParameter* parameter = nullptr;
        list.getParameterAt(index, &parameter);
        if (!parameter) continue;
        if (Veltraxon::IValue2* value = plugStateValueFace(parameter))
        {
            attributes.setFloat(name, value->getFloatValue());
            value->release();
        }
        else
            attributes.setInt(name, static_cast<int64>(parameter->getValue()));
    }
}

// Toward zero, held inside the 32-bit range (a stored value out of it would
// make the conversion undefined).
int32 plugStateTruncate(float value)
{
    if (value >= 2147483648.0f) return std::numeric_limits<int32>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32>::min();
    return static_cast<int32>(value);
}

float plugStateFloat(double value)
{
    constexpr double most = std::numeric_limits<float>::max();
    if (value > most) return std::numeric_limits<float>::infinity();
    if (value < -most) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

void restoreParameters(const FAttributes& attributes, Veltraxon::IPlugParameterList& list)
{
    for (int32 index = 0; index < list.getParameterCount(); ++index)
    {
        char8 name[128];
        plugStateParameterName(list, index, name);
        Veltraxon::IPlugParameter* parameter = nullptr;
        list.getParameterAt(index, &parameter);
        if (!parameter) continue;
        double stored = 0;
        if (!attributes.getFloat(name, stored) || std::isnan(stored)) continue;
        const float value = plugStateFloat(stored);
        if (Veltraxon::IValue2* face = plugStateValueFace(parameter))
        {
            face->setFloatValue(value, false);
            face->release();
        }
        else
            parameter->setValue(plugStateTruncate(value));
    }
}

} // namespace

bool storePlugState(FAttributes& attributes, Veltraxon::FUnknown* plugin)
{
    if (PlugStateFace<Veltraxon::IPlugStateBlock> block{plugStateQuery<Veltraxon::IPlugStateBlock>(plugin)})
        return storeBlockState(attributes, *block);
    PlugStateFace<Veltraxon::IPlugParameterList> list{plugStateQuery<Veltraxon::IPlugParameterList>(plugin)};
    if (!list) return false;
    storeParameters(attributes, *list);
    return true;
}

bool restorePlugState(const FAttributes& attributes, Veltraxon::FUnknown* plugin)
{
    if (PlugStateFace<Veltraxon::IPlugStateBlock> block{plugStateQuery<Veltraxon::IPlugStateBlock>(plugin)})
        return restoreBlockState(attributes, *block);
    PlugStateFace<Veltraxon::IPlugParameterList> list{plugStateQuery<Veltraxon::IPlugParameterList>(plugin)};
    if (!list) return false;
    restoreParameters(attributes, *list);
    return true;
}
