/*
 * Builds a small project tree with a matching tree of edit contexts, and gives controller tests
 * the means to change it and to count the notices that follow. SetUp works from the root down,
 * because each context is made from its parent's. Tests then pick a context by its part's letter,
 * edit through insert and unlink, and can let a Listener record what is sent. TearDown flushes
 * deferred notices while the tree still stands, then releases contexts before nodes.
 */
#pragma once
// The fixture of the editor controllers' tests: a project root with two
// tracks, the first holding parts named "A" to "G" one after the other (10 s
// each from 0 s), the second one part "X"; an edit context for every part
// below its track's context. On the headless display with a transport and a
// transport device.

#include "tessel/tests/editors/timeview/mtimeviewtesting.h"

#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "editors/controllers/meditunitcontroller.h"
#include "editors/controllers/mtimeeditcontroller.h"

#include <string>
#include <vector>

namespace ControllerTesting
{

using EventViewTesting::ViewPart;
using EventViewTesting::ViewRoot;

class NamedPart : public ViewPart
{
    CM_DECLARE_CLASS_NO_RECORD(NamedPart, ViewPart)

    NamedPart(MDataNode* node, const char16* name) : ViewPart(node), name(name) {}
    NamedPart(const NamedPart& other) = default;
    // The pointer is into this part's own string, so it holds only while the part lives and its
    // name is unchanged.
    const char16* getName() const override { return name.c_str(); }
    std::u16string name;
};

// Hears every notice of what it observes, counted by sender.
class Listener : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(Listener, CmObject)

    void update(CmObject* sender, int32 code) override
    {
        // Both lists grow together: senders[i] and codes[i] describe the same notice.
        senders.push_back(sender);
        codes.push_back(code);
    }
    // Counts notices of any code. Only addresses are compared, so a sender that is already gone
    // can still be counted.
    int32 countFrom(CmObject* sender) const
    {
        int32 n = 0;
        for (CmObject* s : senders)
            n += s == sender ? 1 : 0;
        return n;
    }
    std::vector<CmObject*> senders;
    std::vector<int32> codes;
};

class ControllerTest : public TimeEditTesting::EditorTest
{
protected:
    // Parts on the first track only; SetUp's loop runs up to and including this number to add "X".
    static constexpr int32 kPartCount = 7;

    void SetUp() override
    {
        EditorTest::SetUp();
        root->setChildNode(top);
        top->setRoot(root);
        for (int32 t = 0; t < 2; ++t)
        {
            trackNodes[t] = new MListNode(u"Track");
            tracks[t] = new MidiPartTesting::PartTestTrack(trackNodes[t]);
            insert(top, tracks[t]);
            trackNodes[t]->setRoot(root);
        }
        rootContext = new MEditContext(root);
        for (int32 t = 0; t < 2; ++t)
            trackContexts[t] = new MEditContext(*rootContext, tracks[t]);
        for (int32 i = 0; i <= kPartCount; ++i)
        {
            auto* node = new MListNode(u"Content");
            // For i = 2 this gives "C", starting at 20 s on the first track; i = 7 gives "X" at 0
            // s on the second. The part copies the text, so the local array may go.
            const char16 letter[2] = {i < kPartCount ? char16(u'A' + i) : u'X', 0};
            auto* part = new NamedPart(node, letter);
            part->start = i < kPartCount ? 10.0 * i : 0.0;
            part->length = 10.0;
            insert(trackNodes[i < kPartCount ? 0 : 1], part);
            node->setRoot(root);
            // Drops the reference from new, as the fixture keeps no pointer to this node; the
            // track nodes are kept and released in TearDown.
            node->releaseRef();
            parts.push_back(part);
            // Pushed in step with parts, so one index finds a part and its context.
            contexts.push_back(new MEditContext(*trackContexts[i < kPartCount ? 0 : 1], part));
        }
    }

    void TearDown() override
    {
        flush();
        EditorTest::TearDown();
        for (MEditContext* context : contexts)
            context->releaseRef();
        for (MEditContext* context : trackContexts)
            context->releaseRef();
        rootContext->releaseRef();
        for (MListNode* node : trackNodes)
            node->releaseRef();
        top->releaseRef();
        root->releaseRef();
        // Comes after the releases, so that messages they post are covered too.
        if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(nullptr, nullptr);
    }

    static bool insert(MDataNode* node, MEvent* event)
    {
        // The write accessor is held for this one change and released whether or not the insert
        // succeeded.
        MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
        const bool inserted = accessor->insert(event);
        accessor->release();
        return inserted;
    }
    static bool unlink(MDataNode* node, MEvent* event)
    {
        MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
        const bool removed = accessor->remove(event);
        accessor->release();
        return removed;
    }
    static void flush() { FDependencies::instance()->flushDeferred(nullptr); }

    // "closeWindow" waits for the window.
    static bool closeRequested(UWindow* target)
    {
        FMessenger* messenger = FMessenger::instance();
        // Any message waiting for the window counts, since its kind is not asked for. Without a
        // messenger or a window the answer is false.
        return messenger && target && messenger->hasMessages(static_cast<CmObject*>(target));
    }

    MEditContext* context(char16 letter)
    {
        // 'A' to 'G' map to 0 to 6, so 'C' gives 2, and 'X' is the entry added last. Other letters
        // have no context and must not be passed.
        return contexts[static_cast<size_t>(letter == u'X' ? 7 : letter - u'A')];
    }

    ViewRoot* root = new ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* trackNodes[2] = {};
    MidiPartTesting::PartTestTrack* tracks[2] = {};
    MEditContext* rootContext = nullptr;
    MEditContext* trackContexts[2] = {};
    std::vector<NamedPart*> parts;
    std::vector<MEditContext*> contexts;
};

} // namespace ControllerTesting
