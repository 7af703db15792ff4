#include "audio/buses/qeboprecorder.h"

CM_IMPLEMENT_CLASS(QebOpRecorder, QebOpBus, 1);

QebOpRecorder::QebOpRecorder(const char16* name, int32 kind) : QebOpBus(name, kind) {}
