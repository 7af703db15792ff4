/*
 * Holds the plug-in host classes to the type information they report at run time. A table gives
 * for each class a factory, its name, its bases and its interfaces; one loop builds an object per
 * row and compares its answers in both directions, so an extra interface fails just like a missing
 * one. The second test covers creation by class name and by interface id, running the matching
 * initializers before each lookup.
 */
#include "audio/plugins/host/qebaudiocomponent.h"
#include "audio/plugins/host/qebhostcontext.h"
#include "audio/plugins/host/qebparameterchanges.h"
#include "audio/plugins/qebopeffect.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// One table row: how to make an object and what it must answer. The interface list has to be
// complete, because the test expects a refusal for each interface it tries that is not listed
// here.
struct Record
{
    const char* name;
    // Returns a new object whose reference the loop releases.
    std::function<CmObject*()> make;
    // The class itself first, then its bases, nearest first.
    std::vector<const char*> isA;
    std::vector<FUID> interfaces;
};

// Tells whether the object answers an interface, which takes both a success code and a non-null
// pointer. A successful query adds a reference, so it is given back at once and the object's count
// ends where it began.
bool recordAnswers(CmObject* object, const FUID& iid)
{
    void* answer = nullptr;
    if (object->queryInterface(iid.toTUID(), &answer) != kResultOk || !answer) return false;
    static_cast<FUnknown*>(answer)->release();
    return true;
}

TEST(PlugInClassRecords, NamesBasesAndInterfaces)
{
    // Made once outside the table, because the stream row's factory captures the pointer. It has
    // to outlive the object that factory makes, so it is released after the loop.
    auto* memory = new FMemoryStream;
    // Null arguments are enough here, since names, bases and interfaces do not depend on a loaded
    // plug-in.
    const std::vector<Record> records = {
        {"QebAudioComponent",
         [] { return new QebAudioComponent(nullptr, nullptr); },
         {"QebAudioComponent", "PlugInstance", "CmObject"},
         {}},
        {"QebEditController",
         [] { return new QebEditController(static_cast<FUnknown*>(nullptr), nullptr); },
         {"QebEditController", "PlugInstance", "CmObject"},
         {}},
        {"PlugInstance", [] { return new PlugInstance(nullptr, nullptr); }, {"PlugInstance", "CmObject"}, {}},
        {"QebAttributeList",
         [] { return new QebAttributeList; },
         {"QebAttributeList", "CmObject"},
         {IAttributeList::iid}},
        {"QebMessage", [] { return new QebMessage; }, {"QebMessage", "CmObject"}, {Qeb::IMessage::iid}},
        {"QebStream",
         [memory] { return new QebStream(memory, nullptr, nullptr); },
         {"QebStream", "CmObject"},
         {kBStreamIid, IStreamAttributes::iid}},
        {"QebOpEffect", [] { return new QebOpEffect; }, {"QebOpEffect", "QebOperator", "CmObject"}, {}},
        // Without an identity of their own.
        {"CmObject", [] { return new QebMulticastPoint; }, {"CmObject"}, {IConnectionPoint::iid}},
        {"CmObject", [] { return new QebEventList; }, {"CmObject"}, {IEventList::iid}},
        {"CmObject", [] { return new QebParamValueQueue; }, {"CmObject"}, {IParamValueQueue::iid}},
        {"CmObject", [] { return new QebParameterChanges; }, {"CmObject"}, {IParameterChanges::iid}},
    };
    // The interfaces named in the rows plus IComponent, which no row lists. Even the component
    // wrapper must refuse that one and not pass on the plug-in's own interface.
    const std::vector<FUID> every = {IAttributeList::iid,    Qeb::IMessage::iid,     kBStreamIid,
                                     IStreamAttributes::iid, IConnectionPoint::iid,  IEventList::iid,
                                     IParamValueQueue::iid,  IParameterChanges::iid, IComponent::iid};
    for (const Record& record : records)
    {
        CmObject* object = record.make();
        EXPECT_STREQ(object->className(), record.name);
        EXPECT_TRUE(object->isTypeOf(record.name));
        for (const char* base : record.isA)
            EXPECT_TRUE(object->isA(base)) << record.name << " is a " << base;
        // isTypeOf matches the exact class while isA also accepts bases: a QebOpEffect is a
        // QebOperator by isA but not by isTypeOf. Rows with a single name have no base to try,
        // hence the size check.
        if (record.isA.size() > 1)
        {
            EXPECT_FALSE(object->isTypeOf(record.isA[1])) << record.name;
        }
        for (const FUID& iid : every)
        {
            bool listed = false;
            for (const FUID& own : record.interfaces)
                listed = listed || own == iid;
            EXPECT_EQ(recordAnswers(object, iid), listed) << record.name;
        }
        // Copies would share the plug-in's references: there are none.
        EXPECT_EQ(object->clone(), nullptr) << record.name;
        object->release();
    }
    memory->releaseRef();
}

TEST(PlugInClassRecords, OnlyTheOperatorIsCreatableByName)
{
    FInitializer::runAll();
    FClassRegistry* registry = FClassRegistry::instance();
    CmObject* made = registry->createInstance("QebOpEffect");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isTypeOf("QebOpEffect"));
    // An operator made by name starts without a component; it has to be given one later.
    EXPECT_EQ(static_cast<QebOpEffect*>(made)->getComponent(), nullptr);
    made->release();
    // These classes report their names in the test above, yet the registry does not make them by
    // name.
    EXPECT_EQ(registry->createInstance("QebAudioComponent"), nullptr);
    EXPECT_EQ(registry->createInstance("QebEditController"), nullptr);
    EXPECT_EQ(registry->createInstance("PlugInstance"), nullptr);
    EXPECT_EQ(registry->createInstance("QebMessage"), nullptr);

    // The message is a host class, made by its interface's identifier.
    FHostClasses::runRegistrars();
    FUnknown* message = FHostClasses::getInstance(Qeb::IMessage::iid.toTUID());
    ASSERT_NE(message, nullptr);
    // A new message has a null id, not an empty text.
    EXPECT_EQ(static_cast<Qeb::IMessage*>(message)->messageId(), nullptr);
    message->release();
}

} // namespace
