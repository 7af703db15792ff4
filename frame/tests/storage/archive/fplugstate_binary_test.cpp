// A hosted plug-in's state through the binary attribute list a MIDI plug-in
// device writes into its archive: stored, saved, loaded and restored, the
// block and the parameters come back as they were.

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/plugins/fplugstate.h"
#include "base/streams/fmemorystream.h"
#include "base/values/ufloatvalue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

class BinaryPlugStateBlock : public Veltraxon::IPlugStateBlock
{
public:
    virtual ~BinaryPlugStateBlock() = default;
    // Answers for the one interface this class stands for. A caller gets the object itself without
    // a count being raised, since none is kept; any other id clears the out pointer, so a stale
    // value cannot be used.
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        *obj = Veltraxon::FUID(iid) == Veltraxon::IPlugStateBlock::iid ? static_cast<IPlugStateBlock*>(this)
                                                                       : nullptr;
        return *obj ? Veltraxon::kResultOk : Veltraxon::kNoInterface;
    }
    // Both calls return a constant and delete nothing, because the block lives on the test's stack
    // and its scope alone ends it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    Veltraxon::tresult getClassId(Veltraxon::TUID classId) override
    {
        // The id is the same on each call, so the block that is restored carries the id it had
        // when it was stored.
        std::memset(classId, 0x5A, 16);
        return Veltraxon::kResultOk;
    }
    Veltraxon::tresult setState(const void* block, int32 size) override
    {
        // The length is given, so a zero byte inside the block does not end the copy.
        state.assign(static_cast<const char*>(block), std::size_t(size));
        return Veltraxon::kResultOk;
    }
    Veltraxon::tresult getState(void* buffer, int32* size) override
    {
        // With a null buffer this is a size query and *size is not read. With a buffer, *size
        // comes in as its capacity and limits the copy, yet leaves as the full length: a capacity
        // of 4 gets four bytes and the answer 9.
        if (buffer)
            std::memcpy(buffer, state.data(), std::min<std::size_t>(state.size(), std::size_t(*size)));
        *size = int32(state.size());
        return Veltraxon::kResultOk;
    }
    // The zero as the second byte and the 0xFF at the end catch a path that treats the block as
    // text. The explicit 9 is needed because construction from the literal alone would stop after
    // one byte.
    std::string state{"\x01\x00\x02state\xFF", 9};
};

class BinaryPlugStateParameter : public Veltraxon::IPlugParameter
{
public:
    virtual ~BinaryPlugStateParameter() = default;
    explicit BinaryPlugStateParameter(UFloatValue* face) : face(face) {}
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        // A parameter with a face hands the request for IValue to it, so a caller reaches the
        // float itself. Without a face the request fails, and getValue and setValue remain as the
        // way to the number.
        if (face && Veltraxon::FUID(iid) == Veltraxon::IValue::iid) return face->queryInterface(iid, obj);
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    Veltraxon::tresult toString(char16* text) override
    {
        // Text is no way to carry the value: reading gives an empty string and fromString refuses.
        text[0] = 0;
        return Veltraxon::kResultOk;
    }
    Veltraxon::tresult fromString(const char16*) override { return Veltraxon::kResultFalse; }
    int32 getValue() override { return value; }
    Veltraxon::tresult setValue(int32 newValue) override
    {
        value = newValue;
        return Veltraxon::kResultOk;
    }
    // The limits are for callers to read; setValue stores what it is given without clamping.
    int32 getMin() override { return -100; }
    int32 getMax() override { return 100; }
    UFloatValue* face;
    int32 value = 0;
};

class BinaryPlugStateList : public Veltraxon::IPlugParameterList
{
public:
    // Gives back the reference from the new below. The parameters are destroyed after this body
    // and still hold the pointer, but they do not touch it.
    virtual ~BinaryPlugStateList() { gain->releaseRef(); }
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        *obj = Veltraxon::FUID(iid) == Veltraxon::IPlugParameterList::iid
                   ? static_cast<IPlugParameterList*>(this)
                   : nullptr;
        return *obj ? Veltraxon::kResultOk : Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    Veltraxon::tresult reservedSlot3() override { return Veltraxon::kResultFalse; }
    Veltraxon::tresult reservedSlot4() override { return Veltraxon::kResultFalse; }
    int32 getParameterCount() override { return 2; }
    Veltraxon::tresult getParameterName(int32 index, char8* name) override
    {
        std::strcpy(name, index == 0 ? "Gain" : "Mode");
        return Veltraxon::kResultOk;
    }
    Veltraxon::tresult getParameterAt(int32 index, Veltraxon::IPlugParameter** parameter) override
    {
        *parameter = index == 0 ? &gainParameter : &modeParameter;
        return Veltraxon::kResultOk;
    }
    // Must stay declared before gainParameter: members are initialized in declaration order, and
    // that one copies this pointer.
    UFloatValue* gain = new UFloatValue(-1.0f, 1.0f);
    BinaryPlugStateParameter gainParameter{gain};
    BinaryPlugStateParameter modeParameter{nullptr};
};

} // namespace

TEST(PlugStateBinary, AStateSurvivesTheBinaryListItIsSavedIn)
{
    BinaryPlugStateBlock block;
    BinaryPlugStateList parameters;
    // Gain lives in its face and Mode in the plain integer, so one list covers both ways of
    // storing a parameter. Both values are negative, which would show a lost sign.
    parameters.gain->setFloatValue(-0.75f, false);
    parameters.modeParameter.value = -9;
    auto* stored = new FAttributes;
    ASSERT_TRUE(storePlugState(*stored, &block));
    // Block and parameters go into the same list, so neither may overwrite what the other stored.
    ASSERT_TRUE(storePlugState(*stored, &parameters));
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(stored->saveToStream(archive));
    }
    stored->releaseRef();
    stream.rewind();
    auto* loaded = new FAttributes;
    {
        FNewArchive archive(&stream, false);
        ASSERT_TRUE(loaded->loadFromStream(archive));
    }
    // Everything is changed to something else first; otherwise the checks below would pass even if
    // restoring did nothing.
    block.state = "other";
    parameters.gain->setFloatValue(0.0f, false);
    parameters.modeParameter.value = 0;
    EXPECT_TRUE(restorePlugState(*loaded, &block));
    EXPECT_EQ(block.state, std::string("\x01\x00\x02state\xFF", 9));
    EXPECT_TRUE(restorePlugState(*loaded, &parameters));
    EXPECT_FLOAT_EQ(parameters.gain->getFloatValue(), -0.75f);
    EXPECT_EQ(parameters.modeParameter.value, -9);
    loaded->releaseRef();
}
