#pragma once
// What the audio command tests share: a node that can refuse write access
// and records what it is told, an undo history that unites every action with
// the one before (as a drag within the unite window), and events of a sized
// clip in seconds.

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "model/commands/mcommand.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace AudioCommandTesting
{

class RecordingNode : public MListNode
{
    CM_DECLARE_CLASS_NO_RECORD(RecordingNode, MListNode)

    RecordingNode() : MListNode(u"Audio") {}
    RecordingNode(const RecordingNode& other) = default;

    MAccessor* createAccessor(int32 mode) override
    {
        ++accessorsAsked;
        return refuse ? nullptr : MListNode::createAccessor(mode);
    }
    void notifyEventChanged(MEvent* event, bool structural) override
    {
        told.emplace_back(event, structural);
        MListNode::notifyEventChanged(event, structural);
    }
    bool wasTold(const MEvent* event) const
    {
        for (const auto& entry : told)
            if (entry.first == event) return true;
        return false;
    }

    bool refuse = false;
    int accessorsAsked = 0;
    std::vector<std::pair<MEvent*, bool>> told;
};

// A history whose clock stands still: every action comes within the unite
// window of the one before.
class UnitingHistory
{
public:
    UnitingHistory() { history->setClock(&UnitingHistory::now); }
    ~UnitingHistory() { history->releaseRef(); }
    UnitingHistory(const UnitingHistory&) = delete;
    UnitingHistory& operator=(const UnitingHistory&) = delete;

    // Executes the command as an action; the caller's reference goes.
    bool run(MCommand* command)
    {
        auto* action = new GAction(MCommand::kActionCategory, MCommand::kActionName);
        MCommand::attachToAction(command, action, nullptr, nullptr);
        const bool kept = history->execute(action);
        action->releaseRef();
        command->releaseRef();
        return kept;
    }
    bool undo() { return history->undo(); }
    bool redo() { return history->redo(); }
    int steps()
    {
        int count = 0;
        while (history->undo())
            ++count;
        for (int i = 0; i < count; ++i)
            history->redo();
        return count;
    }

    GActionProcessor* history = new GActionProcessor;

private:
    static int64 now() { return 5000; }
};

inline PAudioClip* sizedClip(float rate, int64 frames)
{
    auto* file = new AudioFile(nullptr, true);
    file->setSampleRate(rate);
    file->setFrameCount(frames);
    auto* clip = new PAudioClip(file);
    file->releaseRef();
    return clip;
}

// Events of a 10 s clip at 48 kHz on a recording node of a project: lengths
// count in seconds, as positions do.
class AudioCommandFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        root = new MRoot(&document);
        node = new RecordingNode;
        node->setRoot(root);
        // The node counts in the project's own domain.
        auto* probe = new MContext(root);
        node->setDomain(probe->getDomain());
        probe->releaseRef();
        context = new MContext(root, node);
        clip = sizedClip(48000.0f, 480000); // 10 s
    }
    void TearDown() override
    {
        for (MAudioEvent* event : made)
            event->releaseRef();
        node->setRoot(nullptr);
        node->releaseRef();
        clip->releaseRef();
        context->releaseRef();
        root->clearUpdateQueue();
        root->releaseRef();
    }
    // An event in the node; the fixture keeps a reference of its own.
    MAudioEvent* event(double start, double length, double offset = 0.0)
    {
        auto* made = new MAudioEvent(clip);
        made->setStart(start);
        made->setLength(length);
        made->setOffset(offset);
        made->retain();
        EXPECT_TRUE(node->insertEvent(made));
        this->made.push_back(made);
        return made;
    }

    GDocument document;
    MRoot* root = nullptr;
    MContext* context = nullptr;
    RecordingNode* node = nullptr;
    PAudioClip* clip = nullptr;
    std::vector<MAudioEvent*> made;
};

} // namespace AudioCommandTesting
