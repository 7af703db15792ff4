#include "audio/channels/qebprocesscontrolchannel.h"

#include "audio/channels/qebchannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/operators/qebopchannelmerger.h"
#include "audio/operators/qebopchannelsplitter.h"
#include "audio/plugins/qebopeffect.h"

#include <cassert>

CM_IMPLEMENT_ABSTRACT_CLASS(QebProcessControlChannel, QebProcessChannel, 1);

QebProcessControlChannel::QebProcessControlChannel(QEBChannel* channelModel, ASlotFolder* insertSlots,
                                                   QebOperator* panner, ASlotFolder* outputSlots,
                                                   ASlotFolder* foldbackSlots)
    : QebProcessChannel(channelModel, insertSlots, nullptr, nullptr, panner, false, false, outputSlots,
                        foldbackSlots)
{
    buildMerger();
}

QebProcessControlChannel::QebProcessControlChannel(const Layout& layout, IInserts* insertSlots,
                                                   QebOperator* panner)
    : QebProcessChannel(controlLayout(layout), insertSlots, nullptr, panner)
{
    buildMerger();
}

QebProcessChannel::Layout QebProcessControlChannel::controlLayout(const Layout& layout)
{
    Layout control = layout;
    control.sendCount = 0;
    control.hasListen = false;
    control.hasReservedTap = false;
    return control;
}

void QebProcessControlChannel::buildMerger()
{
    // The channel part switched the output splitter's meter on while it was
    // built, before this class could say no: a control channel meters nothing.
    QebProcessChannel::setMeterSource(kMeterNone);

    merger = new QebOpChannelMerger(kMergerName);
    mergerPatcher = new QebOpPatcher(kMergerPatcherName);
    addChild(mergerPatcher);
    // Not in a root yet: nothing runs the chain while it is linked.
    insertPatcher(mergerPatcher, inputSplitterPatcher, inputSplitterPatcher->getNext(), false);
    mergerPatcher->setSectionOperator(merger, false, true);
}

QebProcessControlChannel::~QebProcessControlChannel()
{
    QebProcessControlChannel::ownerGoing();
}

void QebProcessControlChannel::ownerGoing()
{
    if (merger)
    {
        // The merger leaves a chain the audio thread may be walking: stop the
        // root first, as the channel part does for the rest.
        QebProcessRoot* root = getRoot();
        if (root) root->suspend();
        assert(!root || root->isSuspended());
        dropOwnPatcher(mergerPatcher);
        merger->releaseRef();
        merger = nullptr;
        if (root) root->resumeLater();
    }
    QebProcessChannel::ownerGoing();
}

QebProcessUnit* QebProcessControlChannel::makeUnit(QEBChannel& channel, const QebChannelDescription&)
{
    auto* unit = new QebProcessControlChannel(&channel, channel.getInserts(), channel.getPannerOperator(),
                                              channel.getOutputs(), channel.getFoldbacks());
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->addChild(unit);
    return unit;
}

void QebProcessControlChannel::setClickEnabled(bool on)
{
    clickOn.store(on, std::memory_order_relaxed);
    merger->setClickEnabled(on);
}

void QebProcessControlChannel::setClickLevels(float left, float right)
{
    clickLevels.store(left, right);
    merger->setClickLevels(left, right);
}

void QebProcessControlChannel::setMeterSource(int32) {}

void QebProcessControlChannel::updateSilenceState()
{
    QebProcessChannel::updateSilenceState();
    // The merger's bus may carry signal while the source is silent.
    if (!alwaysProcess && merger) alwaysProcess = true;
}

QebOpPatcher* QebProcessControlChannel::firstInsertPatcher() const
{
    return mergerPatcher ? mergerPatcher : inputSplitterPatcher;
}
