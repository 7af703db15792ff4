// Edits of the events inside a container that need a command preparer; the
// bodies come with the preparer.

#include "model/editing/meditmethods.h"

bool MEditMethods::removeEvent(MCommandPreparer*, MContext*, MEvent*) { return false; }
bool MEditMethods::mute(MCommandPreparer*, MContext*, MEvent*, bool) { return false; }
bool MEditMethods::setEventTime(int32, MEvent*, MContext*, MCommandPreparer*, double) { return false; }
bool MEditMethods::insertTime(MCommandPreparer*, MContext*, const MTimeRangePair&, bool, bool, MAccessor*, int32)
{
    return false;
}
bool MEditMethods::deleteTime(MCommandPreparer*, MContext*, double, double, bool, bool, MAccessor*, int32)
{
    return false;
}
bool MEditMethods::deleteRange(MCommandPreparer*, MContext*, double, double, bool, MAccessor*, bool) { return false; }
bool MEditMethods::cropRange(MCommandPreparer*, MContext*, double, double, bool, MAccessor*) { return false; }
bool MEditMethods::trimEdge(MCommandPreparer*, bool, MEvent*, MContext*, double, bool) { return false; }
bool MEditMethods::splitRange(MCommandPreparer*, MContext*, double, double, bool, bool, MAccessor*) { return false; }
bool MEditMethods::glue(MCommandPreparer*, CmContainer&, MContext*) { return false; }
bool MEditMethods::replaceChildNode(MCommandPreparer*, MContext*, MEvent*) { return false; }
bool MEditMethods::isSelectedThroughOwner(MEvent*, MContext*) { return false; }
