// A hosted plug-in's state to and from an attribute list, with two test
// plug-ins that count their references: one keeping a block of bytes, one
// listing parameters, some of which answer the value interface.

#include "base/plugins/fplugstate.h"

#include "base/archive/fattributes.h"
#include "base/strings/variant.h"
#include "base/values/ufloatvalue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

const char kBlockClassHex[] = "00112233445566778899AABBCCDDEEFF";

// Answers the root interface and one more; counts every reference so that a
// test sees each interface asked for released.
template <class Interface>
class PlugStateTestObject : public Interface
{
public:
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::FUID(iid) == Interface::iid || Veltraxon::FUID(iid) == Veltraxon::FUnknown::iid)
        {
            addRef();
            *obj = static_cast<Interface*>(this);
            return Veltraxon::kResultOk;
        }
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    virtual ~PlugStateTestObject() = default;
    uint32 addRef() override { return uint32(++references); }
    uint32 release() override { return uint32(--references); }

    int references = 1;
};

class BlockPlugin : public PlugStateTestObject<Veltraxon::IPlugStateBlock>
{
public:
    Veltraxon::tresult getClassId(Veltraxon::TUID classId) override
    {
        Veltraxon::FUID id;
        id.fromString(kBlockClassHex);
        id.toBytes(classId);
        return Veltraxon::kResultOk;
    }
    Veltraxon::tresult setState(const void* block, int32 size) override
    {
        ++setCalls;
        received.assign(static_cast<const char*>(block), static_cast<std::size_t>(size));
        return refuseSet ? Veltraxon::kResultFalse : Veltraxon::kResultOk;
    }
    Veltraxon::tresult getState(void* buffer, int32* size) override
    {
        if (!buffer)
        {
            *size = reportedSize;
            return Veltraxon::kResultOk;
        }
        if (failSecond) return Veltraxon::kResultFalse;
        std::memcpy(buffer, state.data(), std::min<std::size_t>(state.size(), std::size_t(*size)));
        *size = secondSize >= 0 ? secondSize : int32(state.size());
        return Veltraxon::kResultOk;
    }

    std::string state{"\x01\x00\x02state\xFF", 9};
    int32 reportedSize = 9;
    int32 secondSize = -1; // -1: the bytes written
    bool failSecond = false;
    bool refuseSet = false;
    std::string received;
    int setCalls = 0;
};

class TestParameter : public PlugStateTestObject<Veltraxon::IPlugParameter>
{
public:
    // With `valueFace`, the value interface is answered by a float value.
    explicit TestParameter(bool valueFace) : face(valueFace ? new UFloatValue(-1000.0f, 1000.0f) : nullptr) {}
    ~TestParameter() override
    {
        if (face) face->releaseRef();
    }
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (face && Veltraxon::FUID(iid) == Veltraxon::IValue::iid)
        {
            ++valueQueries;
            return face->queryInterface(iid, obj);
        }
        if (Veltraxon::FUID(iid) == Veltraxon::IParameter::iid)
        {
            addRef();
            *obj = static_cast<Veltraxon::IParameter*>(this);
            return Veltraxon::kResultOk;
        }
        return PlugStateTestObject::queryInterface(iid, obj);
    }
    Veltraxon::tresult toString(char16* text) override
    {
        text[0] = 0;
        return Veltraxon::kResultOk;
    }
    Veltraxon::tresult fromString(const char16*) override { return Veltraxon::kResultFalse; }
    int32 getValue() override { return value; }
    Veltraxon::tresult setValue(int32 newValue) override
    {
        ++setCalls;
        value = newValue;
        return Veltraxon::kResultOk;
    }
    int32 getMin() override { return -1000; }
    int32 getMax() override { return 1000; }

    UFloatValue* face;
    int32 value = 0;
    int setCalls = 0;
    int valueQueries = 0;
};

class ParameterPlugin : public PlugStateTestObject<Veltraxon::IPlugParameterList>
{
public:
    ~ParameterPlugin() override
    {
        for (auto& entry : parameters)
            delete entry.parameter;
    }
    TestParameter* add(const std::string& name, bool valueFace)
    {
        parameters.push_back({name, new TestParameter(valueFace)});
        return parameters.back().parameter;
    }
    void addMissing(const std::string& name) { parameters.push_back({name, nullptr}); }

    Veltraxon::tresult reservedSlot3() override { return Veltraxon::kResultFalse; }
    Veltraxon::tresult reservedSlot4() override { return Veltraxon::kResultFalse; }
    int32 getParameterCount() override
    {
        ++countCalls;
        return int32(parameters.size());
    }
    Veltraxon::tresult getParameterName(int32 index, char8* name) override
    {
        for (int i = 0; i < 128; ++i)
            if (name[i] != 0) ++dirtyBuffers;
        const std::string& text = parameters[std::size_t(index)].name;
        std::memcpy(name, text.data(), std::min<std::size_t>(text.size(), 128));
        return Veltraxon::kResultOk;
    }
    Veltraxon::tresult getParameterAt(int32 index, Veltraxon::IPlugParameter** parameter) override
    {
        *parameter = parameters[std::size_t(index)].parameter;
        return *parameter ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
    }

    struct Entry
    {
        std::string name;
        TestParameter* parameter;
    };
    std::vector<Entry> parameters;
    int countCalls = 0;
    int dirtyBuffers = 0;
};

uint16 plugStateKindOf(FAttributes& attributes, const char* key)
{
    Variant value;
    if (attributes.get(key, value) != Veltraxon::kResultOk) return 0;
    return value.getKind();
}

class NeitherPlugin : public PlugStateTestObject<Veltraxon::IParameter>
{
};

} // namespace

TEST(PlugState, BlockComesBackAsTheSameBytesUnderTheClassIdentifier)
{
    BlockPlugin plugin;
    auto* attributes = new FAttributes;
    ASSERT_TRUE(storePlugState(*attributes, &plugin));
    EXPECT_EQ(plugin.references, 1);
    ASSERT_EQ(attributes->getBinarySize(kBlockClassHex), 9u);
    EXPECT_EQ(std::memcmp(attributes->getBinaryPtr(kBlockClassHex), plugin.state.data(), 9), 0);

    plugin.state = "changed!!";
    ASSERT_TRUE(restorePlugState(*attributes, &plugin));
    EXPECT_EQ(plugin.received, std::string("\x01\x00\x02state\xFF", 9)) << "the same bytes and the same size";
    EXPECT_EQ(plugin.references, 1);

    plugin.refuseSet = true;
    EXPECT_FALSE(restorePlugState(*attributes, &plugin)) << "a refused block is reported";
    EXPECT_EQ(plugin.references, 1);
    attributes->releaseRef();
}

TEST(PlugState, ABlockThatCannotBeHadStoresNothing)
{
    struct Case
    {
        const char* what;
        int32 reportedSize;
        int32 secondSize;
        bool failSecond;
    };
    const Case cases[] = {
        {"size 0", 0, -1, false},
        {"negative size", -5, -1, false},
        {"second getState fails", 9, -1, true},
        {"second size 0", 9, 0, false},
        // Storing what it claims would copy past the end of the buffer.
        {"second size above the first", 9, 64, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        BlockPlugin plugin;
        plugin.reportedSize = c.reportedSize;
        plugin.secondSize = c.secondSize;
        plugin.failSecond = c.failSecond;
        auto* attributes = new FAttributes;
        attributes->setInt("Keep", 3);
        EXPECT_FALSE(storePlugState(*attributes, &plugin));
        EXPECT_FALSE(attributes->hasAttribute(kBlockClassHex));
        int64 keep = 0;
        EXPECT_TRUE(attributes->getInt64("Keep", keep) && keep == 3);
        EXPECT_EQ(plugin.references, 1);
        attributes->releaseRef();
    }

    // A second size below the first stores what was written.
    BlockPlugin shorter;
    shorter.secondSize = 4;
    auto* attributes = new FAttributes;
    ASSERT_TRUE(storePlugState(*attributes, &shorter));
    EXPECT_EQ(attributes->getBinarySize(kBlockClassHex), 4u);
    attributes->releaseRef();
}

TEST(PlugState, AMissingBlockRestoresNothing)
{
    BlockPlugin plugin;
    auto* attributes = new FAttributes;
    EXPECT_FALSE(restorePlugState(*attributes, &plugin));
    attributes->setBinary(kBlockClassHex, nullptr, 0);
    EXPECT_FALSE(restorePlugState(*attributes, &plugin)) << "an empty block is none";
    attributes->setInt(kBlockClassHex, 7);
    EXPECT_FALSE(restorePlugState(*attributes, &plugin)) << "a number under the key is no block";
    EXPECT_EQ(plugin.setCalls, 0);
    EXPECT_EQ(plugin.references, 1);
    attributes->releaseRef();
}

TEST(PlugState, ParametersAreStoredByTheirKindAndRestoredByIt)
{
    ParameterPlugin plugin;
    TestParameter* gain = plugin.add("Gain", true);
    TestParameter* mode = plugin.add("Mode", false);
    TestParameter* negative = plugin.add("Offset", false);
    plugin.addMissing("Gone");
    gain->face->setFloatValue(0.25f, false);
    mode->value = 7;
    negative->value = -3;

    auto* attributes = new FAttributes;
    ASSERT_TRUE(storePlugState(*attributes, &plugin));
    EXPECT_EQ(plugin.dirtyBuffers, 0) << "the name buffer is zero-filled before each call";
    EXPECT_GE(plugin.countCalls, 5) << "the count is asked before each index";
    double gainStored = 0;
    int64 modeStored = 0, offsetStored = 0;
    EXPECT_TRUE(attributes->getFloat("Gain", gainStored));
    EXPECT_DOUBLE_EQ(gainStored, 0.25);
    EXPECT_EQ(plugStateKindOf(*attributes, "Gain"), Variant::kFloat) << "a value is stored as floating point";
    EXPECT_EQ(plugStateKindOf(*attributes, "Mode"), Variant::kInteger);
    EXPECT_TRUE(attributes->getInt64("Mode", modeStored));
    EXPECT_EQ(modeStored, 7);
    EXPECT_TRUE(attributes->getInt64("Offset", offsetStored));
    EXPECT_EQ(offsetStored, -3) << "sign-extended";
    EXPECT_FALSE(attributes->hasAttribute("Gone"));

    // Truncation toward zero, and a parameter added after storing keeps its value.
    attributes->setFloat("Mode", 2.9);
    attributes->setFloat("Offset", -2.9);
    attributes->setFloat("Gain", -12.5);
    TestParameter* later = plugin.add("Later", false);
    later->value = 42;
    TestParameter* laterValue = plugin.add("LaterValue", true);
    laterValue->face->setFloatValue(5.0f, false);
    ASSERT_TRUE(restorePlugState(*attributes, &plugin));
    EXPECT_FLOAT_EQ(gain->face->getFloatValue(), -12.5f);
    EXPECT_EQ(gain->setCalls, 0) << "a value is restored through its value interface";
    EXPECT_EQ(mode->value, 2);
    EXPECT_EQ(negative->value, -2);
    EXPECT_EQ(later->value, 42);
    EXPECT_EQ(later->setCalls, 0);
    EXPECT_FLOAT_EQ(laterValue->face->getFloatValue(), 5.0f);

    // Every interface asked for was released.
    EXPECT_EQ(plugin.references, 1);
    for (auto& entry : plugin.parameters)
        if (entry.parameter)
        {
            EXPECT_EQ(entry.parameter->references, 1) << entry.name;
            if (entry.parameter->face)
            {
                EXPECT_EQ(entry.parameter->face->getRefCount(), 1) << entry.name;
            }
        }
    EXPECT_GT(gain->valueQueries, 0);
    attributes->releaseRef();
}

TEST(PlugState, ANameWithoutANumberIsSkipped)
{
    ParameterPlugin plugin;
    TestParameter* text = plugin.add("Text", false);
    TestParameter* numericText = plugin.add("NumericText", false);
    TestParameter* outOfRange = plugin.add("Huge", false);
    text->value = 5;
    auto* attributes = new FAttributes;
    attributes->setString("Text", "loud");
    attributes->setString("NumericText", "12");
    attributes->setFloat("Huge", 1e300);
    EXPECT_TRUE(restorePlugState(*attributes, &plugin));
    EXPECT_EQ(text->value, 5);
    EXPECT_EQ(text->setCalls, 0);
    EXPECT_EQ(numericText->value, 12) << "numeric text reads as a number";
    EXPECT_EQ(outOfRange->value, 2147483647) << "held inside the 32-bit range";
    attributes->releaseRef();
}

TEST(PlugState, ANameFillingTheWholeBufferIsCutTo127Bytes)
{
    ParameterPlugin plugin;
    const std::string full(128, 'N');
    TestParameter* parameter = plugin.add(full, false);
    parameter->value = 9;
    auto* attributes = new FAttributes;
    ASSERT_TRUE(storePlugState(*attributes, &plugin));
    int64 stored = 0;
    EXPECT_TRUE(attributes->getInt64(std::string(127, 'N').c_str(), stored));
    EXPECT_EQ(stored, 9);
    attributes->releaseRef();
}

TEST(PlugState, APlugInWithNeitherFormIsRefused)
{
    NeitherPlugin plugin;
    auto* attributes = new FAttributes;
    EXPECT_FALSE(storePlugState(*attributes, &plugin));
    EXPECT_FALSE(restorePlugState(*attributes, &plugin));
    EXPECT_FALSE(storePlugState(*attributes, nullptr));
    EXPECT_FALSE(restorePlugState(*attributes, nullptr));
    EXPECT_EQ(plugin.references, 1);
    attributes->releaseRef();
}
