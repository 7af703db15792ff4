// Placeholder bodies for the deck's channel and transport operations, so that
// the deck links while qebdeck_channels.cpp and qebdeck_transport.cpp are
// written. Whoever adds those two files deletes this one.

#include "audio/deck/qebdeck.h"

int32 QebDeck::countChannels() { return 0; }
PDeviceNode* QebDeck::getChannel(int32) { return nullptr; }
bool QebDeck::removeChannel(PDeviceNode*) { return false; }
PDeviceNode* QebDeck::createChannel(int32, CmObject*) { return nullptr; }
int32 QebDeck::remainingChannels(int32) { return 0; }
void QebDeck::setRecordFolder(CmObject*) {}
void QebDeck::closeRecordFiles() {}
CmObject* QebDeck::getRecordFileFormat() { return nullptr; }
bool QebDeck::setRecordFileFormatIndex(int32) { return false; }
void QebDeck::listRecordFileFormats(CmContainer&) {}
void QebDeck::setRecordSampleWidth(int32) {}
void QebDeck::relocatePaths(const FNPath&, const FNPath&) {}
void QebDeck::projectActivated(Veltraxon::IProject2*) {}
void QebDeck::prepareRecordFiles() {}
void QebDeck::checkDiskSpace() { setFlag(kDiskCheckDue, false); }
void QebDeck::renewRecordFiles() {}

bool QebDeck::start() { return true; }
bool QebDeck::stop() { return true; }
bool QebDeck::locate(const TTime&) { return true; }
bool QebDeck::prepareLocate(const TTime&) { return true; }
bool QebDeck::locateDone() { return true; }
bool QebDeck::setLocators(const TTime&, const TTime&) { return true; }
bool QebDeck::cycleJump() { return true; }
double QebDeck::getStartLatency() { return 0.0; }
bool QebDeck::setTransportState(int32 state) { return ITransport::setTransportState(state); }
void QebDeck::recordEnableChanged(QEBAudioChannel*) {}
void QebDeck::recordStateChanged(QEBAudioChannel*, bool) {}
int32 QebDeck::beginExclusive(bool) { return ++exclusiveCount; }
int32 QebDeck::endExclusive() { return --exclusiveCount; }
void QebDeck::setAutoMonitoringMode(int32 mode) { autoMonitoringMode = mode; }
void QebDeck::applyAutoMonitoring(QEBAudioChannel*) {}
void QebDeck::applyAutoMonitoringToAll() {}
void QebDeck::setScrubMode(bool) {}
