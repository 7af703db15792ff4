#pragma once
// The control variant of the channel unit. Right behind the input splitter a
// channel merger, the "listen/talkback merger", adds a second signal to the
// channel: whatever other chains send into the merger's bus. The channel has
// no sends, no EQ and no listen taps of its own; its inserts follow the
// merger. The metronome click is mixed in by the merger, so the click calls
// go there instead of to the output bus, and the splitters are never metered.
// Since the merger's bus can carry signal whatever the source does, a control
// channel never skips silent blocks.

#include "audio/channels/qebprocesschannel.h"

class QebOpChannelMerger;

class QebProcessControlChannel : public QebProcessChannel
{
    CM_DECLARE_CLASS_IDENTITY(QebProcessControlChannel, QebProcessChannel)
    FClass* classInfo() const override { return &QebProcessControlChannel::classRecord; }
    static FClass classRecord;

public:
    static constexpr const char16* kMergerName = u"listen/talkback merger";
    static constexpr const char16* kMergerPatcherName = u"merger patcher";

    QebProcessControlChannel(QEBChannel* channel, ASlotFolder* inserts, QebOperator* pannerOperator,
                             ASlotFolder* outputs, ASlotFolder* foldbacks);
    // A chain without a channel model; sends, EQ and listen taps of `layout` are ignored.
    QebProcessControlChannel(const Layout& layout, IInserts* inserts, QebOperator* pannerOperator);
    // Suspends the root before the merger goes, as the channel part does.
    ~QebProcessControlChannel() override;
    // The merger leaves first, then the channel part.
    void ownerGoing() override;

    // The unit factory's choice for a description that asks for the control variant.
    static QebProcessUnit* makeUnit(QEBChannel& channel, const QebChannelDescription& description);

    void setClickEnabled(bool on) override;
    void setClickLevels(float left, float right) override;
    void setMeterSource(int32 kind) override;
    void updateSilenceState() override;
    QebOpPatcher* firstInsertPatcher() const override;

    QebOpChannelMerger* getMerger() const { return merger; }
    QebOpPatcher* getMergerPatcher() const { return mergerPatcher; }

private:
    static Layout controlLayout(const Layout& layout);
    void buildMerger();

    QebOpChannelMerger* merger = nullptr;
    QebOpPatcher* mergerPatcher = nullptr;
};
