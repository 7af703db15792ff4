#include "midi/logical/logicalpreset.h"

#include "base/containers/cmlinkedlist.h"
#include "base/object/fclass.h"
#include "base/values/uvalue.h"
#include "midi/channel/pmidichannel.h"
#include "midi/logical/inputtransformer.h"
#include "midi/logical/letokens.h"
#include "midi/logical/levalues.h"
#include "midi/logical/mfolderopencommand.h"
#include "midi/pmidievent.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

struct LogicalPresetReleaser
{
    void operator()(CmObject* object) const
    {
        if (object) object->releaseRef();
    }
};
using LogicalPresetHeld = std::unique_ptr<CmObject, LogicalPresetReleaser>;

// A preset with something in every field the copy takes.
logicalPreset* makeFilledPreset()
{
    auto* preset = new logicalPreset;
    preset->setName(u"Velocity up");
    preset->setComment(u"louder");
    preset->setExtraText(u"extra");
    preset->setEventKindMask(1);
    preset->setEachDivisor(4);
    preset->setFunction(logicalPreset::kInsert);
    preset->getDomainValue()->setValue(1);
    preset->getExpertValue()->setValue(1);
    preset->getContext()[0] = 1;
    preset->getHistory().first[60] = 100;
    preset->getHistory().numbers[2] = 7;
    preset->getHistory().pending.insertSorted(new PMidiEvent(0x90, 60, 100));
    preset->getHistory().pending.first()->releaseRef();

    preset->getConditions().append(new leToken(101));
    auto* condition = new leValue1Target;
    condition->setOperatorCode(204);
    condition->setParameters(new LeUIntValue(0, 127), new LeUIntValue(0, 127));
    condition->getParameter1()->setValue(60);
    preset->getConditions().append(condition);
    preset->getConditions().append(new leToken(102));
    preset->getActions().append(new leActionTargetValue2(preset, 301, 10.0, 0.0));
    preset->getThirdList().append(new leToken(103));
    return preset;
}

} // namespace

// The copy owns lists of its own: every line a clone of the source's, in the
// same order, so either preset may go first.
TEST(LogicalPreset, CopyOwnsClonesAndSurvivesEitherOrder)
{
    for (bool sourceFirst : {true, false})
    {
        SCOPED_TRACE(sourceFirst ? "source destroyed first" : "copy destroyed first");
        logicalPreset* source = makeFilledPreset();
        auto* copy = static_cast<logicalPreset*>(source->clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->className(), "logicalPreset");

        const CmLinkedList* lists[][2] = {{&source->getConditions(), &copy->getConditions()},
                                          {&source->getActions(), &copy->getActions()},
                                          {&source->getThirdList(), &copy->getThirdList()}};
        for (auto& pair : lists)
        {
            ASSERT_NE(pair[0], pair[1]);
            ASSERT_EQ(pair[1]->count(), pair[0]->count());
            for (int32 i = 0; i < pair[0]->count(); ++i)
            {
                EXPECT_NE(pair[1]->at(i), pair[0]->at(i)) << "line " << i << " is a clone";
                EXPECT_STREQ(pair[1]->at(i)->className(), pair[0]->at(i)->className());
            }
        }
        auto* copiedCondition = static_cast<leValue1Target*>(copy->getConditions().at(1));
        auto* sourceCondition = static_cast<leValue1Target*>(source->getConditions().at(1));
        EXPECT_NE(copiedCondition->getParameter1(), sourceCondition->getParameter1());
        EXPECT_EQ(static_cast<leToken*>(copy->getConditions().at(2))->getCode(), 102);
        auto* copiedAction = static_cast<leActionBase*>(copy->getActions().at(0));
        EXPECT_EQ(copiedAction->getPreset(), copy) << "a copied action belongs to the copy";
        EXPECT_EQ(copiedAction->getOperation(), 301);

        EXPECT_EQ(std::u16string(copy->getName().text16()), u"Velocity up");
        EXPECT_EQ(std::u16string(copy->getComment().text16()), u"louder");
        EXPECT_EQ(std::u16string(copy->getExtraText().text16()), u"extra");
        EXPECT_EQ(copy->getEventKindMask(), 1);
        EXPECT_EQ(copy->getEachDivisor(), 4);
        EXPECT_EQ(copy->getFunction(), logicalPreset::kInsert);
        EXPECT_EQ(copy->getFunctionValue()->getValue(), logicalPreset::kInsert);
        EXPECT_NE(copy->getFunctionValue(), source->getFunctionValue());
        EXPECT_EQ(copy->getDomainValue()->getValue(), 1);
        EXPECT_EQ(copy->getExpertValue()->getValue(), 1);
        EXPECT_EQ(copy->getContext()[0], 1);
        EXPECT_EQ(copy->getHistory().first[60], 100);
        EXPECT_EQ(copy->getHistory().numbers[2], 7);
        ASSERT_EQ(copy->getHistory().pending.count(), 1);
        EXPECT_NE(copy->getHistory().pending.first(), source->getHistory().pending.first());

        copy->getDomainValue()->setValue(0);
        copiedCondition->getParameter1()->setValue(72);
        EXPECT_EQ(source->getDomainValue()->getValue(), 1) << "editing the copy leaves the source";
        EXPECT_EQ(sourceCondition->getParameter1()->getValue(), 60);

        logicalPreset* first = sourceFirst ? source : copy;
        logicalPreset* second = sourceFirst ? copy : source;
        first->releaseRef();
        ASSERT_EQ(second->getConditions().count(), 3);
        auto* kept = static_cast<leValue1Target*>(second->getConditions().at(1));
        EXPECT_EQ(kept->getParameter1()->getValue(), sourceFirst ? 72 : 60);
        EXPECT_EQ(second->getHistory().pending.count(), 1);
        second->releaseRef();
    }
}

TEST(LogicalPreset, FreshAndResetHistory)
{
    logicalPreset preset;
    EXPECT_EQ(preset.getConditions().count(), 0);
    EXPECT_EQ(preset.getActions().count(), 0);
    EXPECT_EQ(preset.getEachDivisor(), -1);
    EXPECT_EQ(preset.getFunctionValue()->getMax(), 6);
    EXPECT_EQ(preset.getDomainValue()->getMax(), 2);
    EXPECT_TRUE(preset.isValid());
    EXPECT_FALSE(preset.isBusy());

    logicalPreset::HistoryState& history = preset.getHistory();
    history.first[5] = 3;
    history.second[5] = 3;
    history.numbers[0] = 3;
    history.last[1] = 3;
    history.event.setData1(1);
    history.pending.insertSorted(new PMidiEvent(0x80, 1, 0));
    history.pending.first()->releaseRef();
    preset.resetHistory();
    for (int32 i = 0; i < logicalPreset::kHistoryNotes; ++i)
    {
        ASSERT_EQ(history.first[size_t(i)], -1) << i;
        ASSERT_EQ(history.second[size_t(i)], 0) << i;
    }
    for (int32 number : history.numbers)
        EXPECT_EQ(number, -1);
    EXPECT_EQ(history.last[0], -1);
    EXPECT_EQ(history.last[1], -1);
    EXPECT_EQ(history.event.getStatus(), 0);
    EXPECT_EQ(history.event.getData1(), 255);
    EXPECT_EQ(history.event.getData2(), 255);
    EXPECT_EQ(history.pending.count(), 0);
}

// Each class made by name: its registry parent and flags, the exact name
// test (no parent's name), the "is a" chain through its own base, and a
// clone of the same class that outlives its source.
TEST(LogicalPreset, RegistrationsAndIdentity)
{
    struct Case
    {
        const char* name;
        const char* registryParent;
        uint16 flags;
        const char* bases[3];
    };
    const Case cases[] = {
        {"MFolderOpenCommand", "MCommand", 0, {"MCommand", "CmObject", nullptr}},
        {"logicalPreset", "CmObject", 1, {"CmObject", nullptr, nullptr}},
        {"LeMenuSelector", "CmObject", 0, {"UControl", "UView", "CmObject"}},
        {"InputTransformer", "CmObject", 0, {"PMidiEffectBase", "PDevice", "CmObject"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FClass* record = FClassRegistry::instance()->find(c.name);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->getParent(), nullptr);
        EXPECT_STREQ(record->getParent()->getName(), c.registryParent);
        EXPECT_EQ(record->getVersion(), c.flags);

        LogicalPresetHeld made(FClassRegistry::instance()->createInstance(c.name));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->classInfo(), record);
        EXPECT_STREQ(made->className(), c.name);
        EXPECT_TRUE(made->isTypeOf(c.name));
        EXPECT_TRUE(made->isA(c.name));
        for (const char* base : c.bases)
            if (base)
            {
                EXPECT_TRUE(made->isA(base)) << base;
                EXPECT_FALSE(made->isTypeOf(base)) << base;
            }
        EXPECT_FALSE(made->isA("leToken"));

        CmObject* copy = made->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, made.get());
        EXPECT_STREQ(copy->className(), c.name);
        made.reset();
        EXPECT_STREQ(copy->className(), c.name);
        copy->releaseRef();
    }
}

TEST(LogicalPreset, FolderOpenCommandCopiesItsFields)
{
    CmObject track;
    CmObject listener;
    MFolderOpenCommand command(&track, &listener, MFolderOpenCommand::kToggle);
    LogicalPresetHeld copy(command.clone());
    auto* copied = static_cast<MFolderOpenCommand*>(copy.get());
    EXPECT_EQ(copied->getTrack(), &track);
    EXPECT_EQ(copied->getListener(), &listener);
    EXPECT_EQ(copied->getOpenState(), MFolderOpenCommand::kToggle);

    LogicalPresetHeld byName(FClassRegistry::instance()->createInstance("MFolderOpenCommand"));
    auto* empty = static_cast<MFolderOpenCommand*>(byName.get());
    EXPECT_EQ(empty->getTrack(), nullptr);
    EXPECT_EQ(empty->getListener(), nullptr);
    EXPECT_EQ(empty->getOpenState(), MFolderOpenCommand::kClose);
}

// The channel makes its input transformer by class name: it now gets one,
// which lets input pass unchanged and offers its preset storage.
TEST(LogicalPreset, InputTransformerLetsInputPass)
{
    LogicalPresetHeld made(FClassRegistry::instance()->createInstance(PMidiChannel::kInputTransformerClass));
    ASSERT_NE(made, nullptr);
    PMidiEvent event(0x91, 60, 100);
    EXPECT_EQ(transformMidiInput(made.get(), &event), 0);
    EXPECT_EQ(event.getStatusByte(), 0x91);
    EXPECT_EQ(event.getData1(), 60);
    EXPECT_EQ(event.getData2(), 100);

    void* storage = nullptr;
    ASSERT_EQ(made->queryInterface(Veltraxon::IPresetStorage::iid, &storage), Veltraxon::kResultOk);
    auto* presets = static_cast<Veltraxon::IPresetStorage*>(storage);
    EXPECT_EQ(presets->createPresetObject(nullptr), nullptr);
    EXPECT_FALSE(presets->applyPresetObject(nullptr, nullptr));
    presets->release();
    EXPECT_EQ(made->getRefCount(), 1);
}
