#include "audio/patchers/qebopdownmixpatcher.h"
#include "epatchjunction.h"

namespace
{

const ASpeakerArrangement epatchDownmixStereo(ASpeakerArrangement::kStereo);

} // namespace

// P, then the downmix patcher D hosting X, then Q.
class EpatchDownmix : public EpatchJunction
{
protected:
    void SetUp() override
    {
        EpatchJunction::SetUp();
        root.addChild(&downmix);
    }
    void TearDown() override
    {
        downmix.resetRouting();
        EpatchJunction::TearDown();
    }

    void buildDownmix()
    {
        build(epatchDownmixStereo);
        second.setPrevious(&downmix);
        first.setNext(&downmix);
        downmix.setPrevious(&first);
        downmix.setNext(&second);
        // The channel sets the arrangement once, through the plain patcher's change.
        downmix.QebOpPatcher::applyArrangement(epatchDownmixStereo, true);
        section.setInputArrangement(0, epatchDownmixStereo);
        section.setOutputArrangement(0, epatchDownmixStereo);
        downmix.setSectionOperator(&section, false, true);
    }

    QebOpDownmixPatcher downmix{QebOpDownmixPatcher::kName};
};

TEST_F(EpatchDownmix, KeepsItsArrangementWhenTheChainInFrontChanges)
{
    buildDownmix();
    ASSERT_TRUE(downmix.getInputArrangement(0)->isSameAs(epatchDownmixStereo));
    const ASpeakerArrangement surround(ASpeakerArrangement::k51);
    ASSERT_TRUE(first.applyArrangement(surround, true));

    EXPECT_TRUE(first.getOutputArrangement(0)->isSameAs(surround));
    EXPECT_TRUE(downmix.getInputArrangement(0)->isSameAs(epatchDownmixStereo));
    EXPECT_TRUE(downmix.getOutputArrangement(0)->isSameAs(epatchDownmixStereo));
    EXPECT_TRUE(second.getInputArrangement(0)->isSameAs(epatchDownmixStereo));

    // The junction in front of it falls back to defaults for the new speakers:
    // left and right into the section, the others have nowhere to go.
    const QebRoutingList* left = first.getOutputConnections(ASpeakerProperty(1));
    ASSERT_NE(left, nullptr);
    ASSERT_EQ(left->size(), 1u);
    EXPECT_EQ((*left)[0]->peer, &section);
    EXPECT_TRUE(first.getOutputConnections(ASpeakerProperty(3))->empty());
    EXPECT_EQ(section.getInputConnection(0, ASpeakerProperty(2))->peer, &first);

    // Nor does a change asked of the downmix patcher itself get through.
    ASpeakerArrangement mono(ASpeakerArrangement::kMono);
    ASpeakerArrangement monoOut(ASpeakerArrangement::kMono);
    EXPECT_TRUE(downmix.setArrangement(mono, monoOut));
    EXPECT_TRUE(downmix.getInputArrangement(0)->isSameAs(epatchDownmixStereo));
}

TEST_F(EpatchDownmix, CopiesKeepTheirClassArrangementAndTable)
{
    buildDownmix();
    for (QebOpPatcher* original : {static_cast<QebOpPatcher*>(&downmix), &second})
    {
        CmObject* copy = original->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->className(), original->className());
        auto* patcher = static_cast<QebOpPatcher*>(copy);
        EXPECT_TRUE(patcher->getName() == original->getName().text16());
        EXPECT_TRUE(patcher->getInputArrangement(0)->isSameAs(*original->getInputArrangement(0)));
        EXPECT_EQ(patcher->getInputConnections(ASpeakerProperty(1))->size(),
                  original->getInputConnections(ASpeakerProperty(1))->size());
        EXPECT_EQ(patcher->getPrevious(), nullptr);
        EXPECT_EQ(patcher->getSectionOperator(), nullptr);
        copy->releaseRef();
    }
}
