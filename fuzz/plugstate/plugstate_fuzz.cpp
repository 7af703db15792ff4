// A hosted plug-in's state as a binary attribute list (as a MIDI plug-in
// device saves it): restored into a plug-in that keeps its state as a block
// and into one that lists parameters (one answering the value interface, one
// not), then stored again from both.
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/plugins/fplugstate.h"
#include "base/values/ufloatvalue.h"
#include "support/fuzzing.h"

#include <cstring>
#include <vector>

namespace
{

class PlugStateFuzzBlock : public Veltraxon::IPlugStateBlock
{
public:
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::FUID(iid) != Veltraxon::IPlugStateBlock::iid)
            return *obj = nullptr, Veltraxon::kNoInterface;
        *obj = static_cast<Veltraxon::IPlugStateBlock*>(this);
        return Veltraxon::kResultOk;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    Veltraxon::tresult getClassId(Veltraxon::TUID classId) override
    {
        // Gives sixteen distinct bytes, 0x00, 0x11, 0x22 up to 0xFF; the last is 15 * 0x11 = 255,
        // which still fits one byte.
        for (int i = 0; i < 16; ++i)
            classId[i] = char(i * 0x11);
        return Veltraxon::kResultOk;
    }
    Veltraxon::tresult setState(const void* block, int32 size) override
    {
        // Copies the bytes, so the caller's block need not outlive the call; size must not be
        // negative, as it forms the end pointer.
        state.assign(static_cast<const char*>(block), static_cast<const char*>(block) + size);
        return Veltraxon::kResultOk;
    }
    Veltraxon::tresult getState(void* buffer, int32* size) override
    {
        // A null buffer asks for the size only. A second call copies the smaller of the state and
        // *size: with 10 bytes kept and *size 4, 4 are copied.
        if (!buffer)
        {
            *size = int32(state.size());
            return Veltraxon::kResultOk;
        }
        std::memcpy(buffer, state.data(), std::min<std::size_t>(state.size(), std::size_t(*size)));
        return Veltraxon::kResultOk;
    }
    std::vector<char> state;
};

class PlugStateFuzzParameter : public Veltraxon::IPlugParameter
{
public:
    explicit PlugStateFuzzParameter(UFloatValue* face) : face(face) {}
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        // Only a parameter with a face answers IValue; the others refuse, which leaves a caller
        // the integer getValue and setValue.
        if (face && Veltraxon::FUID(iid) == Veltraxon::IValue::iid) return face->queryInterface(iid, obj);
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    Veltraxon::tresult toString(char16* text) override { return text[0] = 0, Veltraxon::kResultOk; }
    Veltraxon::tresult fromString(const char16*) override { return Veltraxon::kResultFalse; }
    int32 getValue() override { return value; }
    Veltraxon::tresult setValue(int32 newValue) override { return value = newValue, Veltraxon::kResultOk; }
    int32 getMin() override { return 0; }
    int32 getMax() override { return 127; }
    // Borrowed, may be null; the owning list releases it.
    UFloatValue* face;
    int32 value = 0;
};

class PlugStateFuzzList : public Veltraxon::IPlugParameterList
{
public:
    // Members are initialised in declaration order, so gain must stay declared before parameters,
    // or the first one would be given an indeterminate pointer.
    PlugStateFuzzList()
        : gain(new UFloatValue(-100.0f, 100.0f)), parameters{PlugStateFuzzParameter(gain),
                                                             PlugStateFuzzParameter(nullptr),
                                                             PlugStateFuzzParameter(nullptr)}
    {
    }
    ~PlugStateFuzzList() { gain->releaseRef(); }
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::FUID(iid) != Veltraxon::IPlugParameterList::iid)
            return *obj = nullptr, Veltraxon::kNoInterface;
        *obj = static_cast<Veltraxon::IPlugParameterList*>(this);
        return Veltraxon::kResultOk;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    Veltraxon::tresult reservedSlot3() override { return Veltraxon::kResultFalse; }
    Veltraxon::tresult reservedSlot4() override { return Veltraxon::kResultFalse; }
    // One more than the objects held: index 3 has the name "Gone", but getParameterAt gives null
    // and kResultFalse for it, so callers meet a listed parameter that cannot be fetched.
    int32 getParameterCount() override { return 4; }
    Veltraxon::tresult getParameterName(int32 index, char8* name) override
    {
        static const char* const names[] = {"Gain", "Mode", "Offset", "Gone"};
        // Valid for indexes 0 to 3; the longest name, "Offset", needs 7 bytes with its terminator.
        std::strcpy(name, names[index]);
        return Veltraxon::kResultOk;
    }
    Veltraxon::tresult getParameterAt(int32 index, Veltraxon::IPlugParameter** parameter) override
    {
        *parameter = index < 3 ? &parameters[index] : nullptr;
        return *parameter ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
    }
    UFloatValue* gain;
    PlugStateFuzzParameter parameters[3];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* attributes = new FAttributes;
    bool loaded = false;
    {
        // The archive works on this stream, so it is declared second and destroyed first; the
        // attributes outlive both.
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        loaded = attributes->loadFromStream(archive);
    }
    if (loaded)
    {
        PlugStateFuzzBlock block;
        PlugStateFuzzList list;
        restorePlugState(*attributes, &block);
        restorePlugState(*attributes, &list);
        auto* stored = new FAttributes;
        // Both plug-ins store into the same list, so the second store meets whatever the first
        // left there.
        storePlugState(*stored, &block);
        storePlugState(*stored, &list);
        stored->releaseRef();
    }
    // Reached whether or not loading succeeded, so the list is released on both paths.
    attributes->releaseRef();
    return 0;
}
