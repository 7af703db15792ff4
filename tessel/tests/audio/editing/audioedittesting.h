#pragma once
// A project with one audio track whose edits run through the audio edit
// methods: the operations installed, an edit unit on the track and the
// project's history emptied before and after each test.

#include "audio/editing/maudioeditinterpreter.h"
#include "base/actions/gactionprocessor.h"
#include "model/commands/mcommand.h"
#include "model/contexts/mcontext.h"
#include "tessel/tests/audio/process/processtesting.h"
#include "tessel/tests/model/support/testeditunit.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace AudioEditTesting
{

class TrackEditTest : public ProcessTesting::ProcessTest
{
protected:
    void SetUp() override
    {
        ProcessTest::SetUp();
        previous = MAudioEditMethods::setOperations(&MAudioEditInterpreter::getInstance());
        track = addTrack();
        context = new MContext(root, track->getChildNode());
        unit.root = root;
        unit.firstContext = context;
        history = MCommand::historyOf(root);
        history->clear();
    }
    void TearDown() override
    {
        history->clear();
        context->releaseRef();
        MAudioEditMethods::setOperations(previous);
        ProcessTest::TearDown();
    }
    // A silent mono clip with single full-scale clicks at the frames, in the
    // project's pool.
    PAudioClip* clickClip(const std::string& name, int64 frames, std::initializer_list<int64> clicks)
    {
        std::vector<float> samples(static_cast<size_t>(frames), 0.0f);
        for (int64 at : clicks)
            for (int64 k = 0; k < 64 && at + k < frames; ++k)
                samples[static_cast<size_t>(at + k)] =
                    (k % 2 ? -0.9f : 0.9f) * static_cast<float>(64 - k) / 64.0f;
        PAudioClip* clip = floatClipOf(name, samples, 1);
        place(clip);
        return clip;
    }

    PlayerTesting::PlayerTestTrack* track = nullptr;
    MContext* context = nullptr;
    ModelTesting::TestEditUnit unit;
    GActionProcessor* history = nullptr;
    MAudioEditOperations* previous = nullptr;
};

} // namespace AudioEditTesting
