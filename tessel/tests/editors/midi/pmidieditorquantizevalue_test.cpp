// The MIDI editor's quantize menu value: the quantize selection on a musical
// ruler, the disabled text "Grid" on a linear one, switching as the ruler
// switches and telling the controls bound to it.

#include "editors/midi/pmidieditorquantizevalue.h"

#include "base/object/finitializer.h"
#include "editors/timescale/ptimescale.h"
#include "midi/quantize/mquantizevalues.h"
#include "transport/tempo/tdefaulttracks.h"
#include "transport/tempo/tsingletempotrack.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Counts the change notices a bound control would hear.
class ValueListener : public CmObject
{
public:
    void update(CmObject* /*sender*/, int32 code) override
    {
        if (code == 1) ++notices;
    }
    int32 notices = 0;
};

class MidiEditorQuantizeValueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        tempo = new TSingleTempoTrack(120.0f);
        signature = new TDefaultSignatureTrack;
    }
    void TearDown() override
    {
        tempo->releaseRef();
        signature->releaseRef();
    }
    TTimeDomain musical() { return TTimeDomain(tempo, signature); }
    static std::u16string text(UValue& value)
    {
        Veltraxon::String out;
        value.toString(out);
        return std::u16string(out.text16());
    }

    TSingleTempoTrack* tempo = nullptr;
    TDefaultSignatureTrack* signature = nullptr;
};

TEST_F(MidiEditorQuantizeValueTest, FollowsTheRulerBetweenQuantizeSelectionAndGridText)
{
    auto* scale = new PTimeScale;
    scale->setDomain(musical());
    auto* value = new PMidiEditorQuantizeValue(scale);
    ValueListener listener;
    value->addDependent(&listener);

    ASSERT_NE(value->getQuantizeSelection(), nullptr);
    EXPECT_EQ(value->getTarget(), value->getQuantizeSelection());
    EXPECT_TRUE(value->isEnabled());

    // Seconds: the grid means nothing, the menu becomes the disabled text.
    scale->setDomain(TTimeDomain::secondsDomain);
    EXPECT_EQ(value->getTarget(), value->getGridText());
    EXPECT_FALSE(value->isEnabled());
    EXPECT_EQ(text(*value), u"Grid");
    EXPECT_GE(listener.notices, 1);

    // Back to bars and beats: the selection again, enabled, and told.
    const int32 heard = listener.notices;
    scale->setDomain(musical());
    EXPECT_EQ(value->getTarget(), value->getQuantizeSelection());
    EXPECT_TRUE(value->isEnabled());
    EXPECT_GT(listener.notices, heard);

    // A zoom change on the same musical ruler keeps the target.
    scale->setZoom(10.0);
    EXPECT_EQ(value->getTarget(), value->getQuantizeSelection());

    value->removeDependent(&listener);
    value->release();
    // The value let go of the scale: changing it afterwards reaches nobody.
    scale->setDomain(TTimeDomain::secondsDomain);
    scale->release();
}

TEST_F(MidiEditorQuantizeValueTest, ALinearRulerStartsOnTheDisabledGridText)
{
    auto* scale = new PTimeScale; // seconds
    auto* value = new PMidiEditorQuantizeValue(scale);
    EXPECT_EQ(value->getTarget(), value->getGridText());
    EXPECT_FALSE(value->isEnabled());
    value->release();
    scale->release();
}

TEST_F(MidiEditorQuantizeValueTest, WithoutScaleItStaysDetached)
{
    auto* value = new PMidiEditorQuantizeValue(nullptr);
    EXPECT_EQ(value->getTarget(), nullptr);
    value->release();
}

} // namespace
