#pragma once
// What the project document's tests share: a studio with an audio device
// whose rates the test sets, alerts answered by script and recorded, and a
// check that every test leaves the project list as it found it.

#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace ArrangementTesting
{

// The studio's audio device: runs at the rate it is given unless told to
// refuse, supports the rates the test lists.
class TestAudioDevice : public PAudioDevice
{
public:
    TestAudioDevice() : PAudioDevice("Test Audio", u"Test Audio") {}

    bool setSampleRate(double newRate, double factor) override
    {
        ++rateRequests;
        if (refuseRates) return false;
        rate = newRate;
        pull = factor;
        return true;
    }
    double getSampleRate() const override { return rate; }
    double getRateFactor() const override { return pull; }
    bool isRateSupported(double asked) override { return supported.count(asked) > 0; }
    void setRecordSampleWidth(int32 bits) override { width = bits; }
    int32 getRecordSampleWidth() const override { return width; }
    int32 getRecordFileFormatIndex() const override { return fileFormat; }
    bool setRecordFileFormatIndex(int32 index) override
    {
        fileFormat = index;
        return true;
    }

    double rate = 44100.0;
    double pull = 1.0;
    std::set<double> supported{44100.0, 48000.0};
    bool refuseRates = false;
    int32 rateRequests = 0;
    int32 width = 16;
    int32 fileFormat = 0;
};

// An event with a start, a length and an offset of its own; a video event
// when asked.
class ArrangementEvent : public MEvent
{
    CM_DECLARE_CLASS_NO_RECORD(ArrangementEvent, MEvent)

    explicit ArrangementEvent(double start = 0.0, double length = 0.0, double offset = 0.0)
        : start(start), length(length), offset(offset)
    {
    }
    ArrangementEvent(const ArrangementEvent& other) = default;

    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    void setOffset(double value) override { offset = value; }
    double getOffset() const override { return offset; }
    bool isPointEvent() const override { return point; }
    bool isKindOf(const char8* kind) const override
    {
        return (video && kind && std::string(kind) == "video") || MEvent::isKindOf(kind);
    }
    void raise(uint32 bits) { flags |= bits; }

    double start;
    double length;
    double offset;
    bool video = false;
    bool point = false;
};

// A track of the project whose events the test places; it outputs to the
// device the test names.
class ArrangementTrack : public MTrackEvent
{
    CM_DECLARE_CLASS_NO_RECORD(ArrangementTrack, MTrackEvent)

    explicit ArrangementTrack(MDataNode* node) : MTrackEvent(node, nullptr) {}
    ArrangementTrack(const ArrangementTrack& other) = default;

    bool notify(FMessage& message) override
    {
        if (message.isMessage("HasOutput")) return output && message.getObject("Device") == output;
        return MTrackEvent::notify(message);
    }

    CmObject* output = nullptr;
};

// A new track at the end of the project's track list, holding the events
// (the track and the node take over the references); answers the track.
inline ArrangementTrack* addArrangementTrack(MRoot* root, std::initializer_list<MEvent*> events,
                                             const TTimeDomain* domain = nullptr)
{
    auto* node = new MListNode(u"Track");
    if (domain) node->setDomain(*domain);
    for (MEvent* event : events)
        EXPECT_TRUE(node->insertEvent(event));
    auto* track = new ArrangementTrack(node);
    node->releaseRef();
    EXPECT_TRUE(root->getChildNode()->insertEvent(track));
    return track;
}

struct ShownAlert
{
    std::u16string text;
    bool question = false;
    std::u16string button1;
    std::u16string button2;
    std::u16string button3;
};

inline std::vector<ShownAlert>& shownAlerts()
{
    static std::vector<ShownAlert> shown;
    return shown;
}

// The answers the next alerts give, in order; 1 once the script is used up.
inline std::deque<int32>& alertAnswers()
{
    static std::deque<int32> answers;
    return answers;
}

inline int32 answerAlert(const UAlert::Request& request)
{
    auto text = [](const char16* value) { return std::u16string(value ? value : u""); };
    shownAlerts().push_back({text(request.text), request.question, text(request.button1),
                             text(request.button2), text(request.button3)});
    if (alertAnswers().empty()) return 1;
    const int32 answer = alertAnswers().front();
    alertAnswers().pop_front();
    return answer;
}

inline std::string utf8(const char16* text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(static_cast<char>(*text));
    return out;
}

inline FNPath folderPath(const std::string& native)
{
    return FNPath::fromNative(native, FPath::kFolder);
}

class ArrangementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shownAlerts().clear();
        alertAnswers().clear();
        previousPresenter = UAlert::setPresenter(&answerAlert);
        rootsBefore = MProject::instance()->getRootCount();
        if (!PStudio::instance())
        {
            studio = new PStudio;
            ownStudio = true;
        }
        else
            studio = PStudio::instance();
    }

    void TearDown() override
    {
        if (audio)
        {
            studio->removeDevice(static_cast<PDevice*>(audio));
            audio = nullptr;
        }
        if (ownStudio) studio->releaseRef();
        studio = nullptr;
        UAlert::setPresenter(previousPresenter);
        EXPECT_EQ(MProject::instance()->getRootCount(), rootsBefore) << "a root stayed in the project list";
    }

    // Into the studio, which holds it.
    TestAudioDevice* addAudioDevice()
    {
        audio = new TestAudioDevice;
        EXPECT_TRUE(studio->addDevice(audio, 0));
        return audio;
    }

    QuivraTesting::TempFolder temp{"arrangement"};
    PStudio* studio = nullptr;
    bool ownStudio = false;
    TestAudioDevice* audio = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
    int32 rootsBefore = 0;
};

} // namespace ArrangementTesting
