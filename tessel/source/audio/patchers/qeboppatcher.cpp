#include "audio/patchers/qeboppatcher.h"

CM_IMPLEMENT_CLASS(QebOpPatcher, QebOperator, 1);

QebOpPatcher::QebOpPatcher(const char16* patcherName) : QebOperator(patcherName) {}

QebOpPatcher::~QebOpPatcher() = default;

CmObject* QebOpPatcher::clone() const
{
    return nullptr;
}

void QebOpPatcher::prepare()
{
    QebOperator::prepare();
}

bool QebOpPatcher::process() QUIVRA_NONBLOCKING
{
    return true;
}

bool QebOpPatcher::connectBuffers(ABufferPool*)
{
    return true;
}

void QebOpPatcher::selectBufferSet(int32 index) QUIVRA_NONBLOCKING
{
    QebProcessNode::selectBufferSet(index);
}

void QebOpPatcher::markChanged() {}

bool QebOpPatcher::takeChanged()
{
    return false;
}

bool QebOpPatcher::setArrangement(ASpeakerArrangement&, ASpeakerArrangement&)
{
    return false;
}

bool QebOpPatcher::isInputUsed(int32, const ASpeakerProperty&) const QUIVRA_NONBLOCKING
{
    return false;
}

bool QebOpPatcher::isOutputActive(int32, const ASpeakerProperty&) const QUIVRA_NONBLOCKING
{
    return false;
}

float* QebOpPatcher::getInputBuffer(int32, const ASpeakerProperty&) const
{
    return nullptr;
}

float* QebOpPatcher::getOutputBuffer(int32, const ASpeakerProperty&) const
{
    return silenceBuffer();
}

int32 QebOpPatcher::auxBusCount() const
{
    return 0;
}

QebOperator* QebOpPatcher::auxBusAt(int32) const
{
    return nullptr;
}

int64 QebOpPatcher::getLatencySamples() const QUIVRA_NONBLOCKING
{
    return 0;
}

void QebOpPatcher::allocateBufferSets() {}

void QebOpPatcher::resetBufferTables() {}

bool QebOpPatcher::storeAttributes(FAttributes&)
{
    return false;
}

bool QebOpPatcher::restoreAttributes(FAttributes&)
{
    return false;
}

bool QebOpPatcher::readBinary(FArchive&)
{
    return false;
}

bool QebOpPatcher::applyArrangement(const ASpeakerArrangement&, bool)
{
    return true;
}

void QebOpPatcher::connectDefaults(const ASpeakerArrangement&, const ASpeakerArrangement&, bool) {}

void QebOpPatcher::addInputConnection(const ASpeakerProperty&, QebOperator*, int32, const ASpeakerProperty&) {}

void QebOpPatcher::addOutputConnection(const ASpeakerProperty&, QebOperator*, int32, const ASpeakerProperty&) {}

QebRoutingList* QebOpPatcher::getInputConnections(const ASpeakerProperty&) const
{
    return nullptr;
}

QebRoutingList* QebOpPatcher::getOutputConnections(const ASpeakerProperty&) const
{
    return nullptr;
}

bool QebOpPatcher::setSectionOperator(QebOperator*, bool adoptArrangement, bool)
{
    return adoptArrangement;
}

QebOperator* QebOpPatcher::getSectionOperator() const
{
    return sectionOperator;
}

void QebOpPatcher::adaptSectionOperator() {}

void QebOpPatcher::setPrevious(QebOpPatcher* patcher)
{
    previous = patcher;
}

void QebOpPatcher::setNext(QebOpPatcher* patcher)
{
    next = patcher;
}

QebOpPatcher* QebOpPatcher::getPrevious() const
{
    return previous;
}

QebOpPatcher* QebOpPatcher::getNext() const
{
    return next;
}

void QebOpPatcher::resetRouting() {}

void QebOpPatcher::rebuildRouting() {}

bool QebOpPatcher::isBypassed(const ASpeakerProperty&) const
{
    return false;
}

bool QebOpPatcher::passesSection(const ASpeakerProperty&) const
{
    return false;
}

bool QebOpPatcher::toggleBypass(const ASpeakerProperty&)
{
    return false;
}

bool QebOpPatcher::isInputSlotFree(int32) const
{
    return true;
}

bool QebOpPatcher::isOutputSlotFree(int32) const
{
    return true;
}

void QebOpPatcher::removeBypassRecords() {}

void QebOpPatcher::moveInputSlot(int32, int32) {}

void QebOpPatcher::moveOutputSlot(int32, int32) {}

void QebOpPatcher::refreshBypass() {}

bool QebOpPatcher::rotateRouting(int32, int32)
{
    return false;
}

void QebOpPatcher::resetToDefaultRouting() {}

QebOperator* QebOpPatcher::getMerger(int32 index) const
{
    return index >= 0 && index < getMergerCount() ? mergers[static_cast<size_t>(index)] : nullptr;
}

QebOperator* QebOpPatcher::getSplitter(int32 index) const
{
    return index >= 0 && index < getSplitterCount() ? splitters[static_cast<size_t>(index)] : nullptr;
}
