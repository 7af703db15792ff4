#include "audio/recording/qebrecorder.h"

#include "audio/recording/qebdroptask.h"

QEBRecorder::QEBRecorder(IQebRecorderCallback* target) : callback(target)
{
    QEBRecorder* none = nullptr;
    global.compare_exchange_strong(none, this, std::memory_order_acq_rel);
}

QEBRecorder::~QEBRecorder()
{
    QEBRecorder* self = this;
    global.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void QEBRecorder::punchIn(double) {}
void QEBRecorder::punchOut(double) {}
bool QEBRecorder::isRecording() { return false; }
bool QEBRecorder::recordEnableChanged(QEBAudioChannel*) { return true; }
bool QEBRecorder::recordEnableGroup(bool) { return true; }
int32 QEBRecorder::countPendingTasks() const { return pendingTasks.count(); }
void QEBRecorder::addTask(QEBAudioChannel*, double, bool) {}
void QEBRecorder::executeTasks() {}
double QEBRecorder::punchTime() const { return groupTime; }
