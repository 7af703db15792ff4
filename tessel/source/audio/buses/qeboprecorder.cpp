#include "audio/buses/qeboprecorder.h"

CM_IMPLEMENT_CLASS(QebOpRecorder, QebOpBus, 1);
CM_IMPLEMENT_CLASS(QebOpRecorderChild, QebOpRecorder, 1);

QebOpRecorder::QebOpRecorder(const char16* name, int32 kind, bool) : QebOpBus(name, kind) {}

QebOpRecorder::~QebOpRecorder() = default;

void QebOpRecorder::setEnabled(bool state) { QebOpBus::setEnabled(state); }

bool QebOpRecorder::setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output)
{
    return QebOpBus::setArrangement(input, output);
}

void QebOpRecorder::reset() { QebOpBus::reset(); }

bool QebOpRecorder::process() QUIVRA_NONBLOCKING { return QebOpBus::process(); }

QebOpBus* QebOpRecorder::createChildBus(const char16* name, const ASpeakerArrangement& arrangement)
{
    return QebOpBus::createChildBus(name, arrangement);
}

bool QebOpRecorder::getRecordedRange(int64&, int64&) { return false; }
bool QebOpRecorder::read(int64, int32, float*, const int32*, int32) { return false; }
bool QebOpRecorder::getRecordOffset(int64&) { return false; }
void QebOpRecorder::reallocateRing() {}
void QebOpRecorder::resizeRing() {}
QebOpRecorder* QebOpRecorder::makeChild(const char16*, const ASpeakerArrangement&) { return nullptr; }
int32 QebOpRecorder::ringLengthFor(double sampleRate, int32 blockSize)
{
    return static_cast<int32>(kRingSeconds * sampleRate) + 2 * blockSize;
}

QebOpRecorderChild::QebOpRecorderChild(const char16* name, int32 kind) : QebOpRecorder(name, kind, true) {}
bool QebOpRecorderChild::connectBuffers(ABufferPool* pool) { return QebOpRecorder::connectBuffers(pool); }
bool QebOpRecorderChild::process() QUIVRA_NONBLOCKING { return false; }
void QebOpRecorderChild::reset() { QebOpBus::reset(); }
bool QebOpRecorderChild::getRecordedRange(int64&, int64&) { return false; }
bool QebOpRecorderChild::read(int64, int32, float*, const int32*, int32) { return false; }
bool QebOpRecorderChild::getRecordOffset(int64&) { return false; }
void QebOpRecorderChild::reallocateRing() {}
