/*
 * Fills both ranges from seconds, converting each edge on its own, since the tempo may change
 * between them.
 */
#include "model/editing/mtimerangepair.h"

#include "model/contexts/mcontext.h"

void MTimeRangePair::set(double start, double end, const MContext* context)
{
    seconds.set(start, end);
    if (context)
        ppq.set(context->secondsToPpq(start), context->secondsToPpq(end));
    else
        ppq.set(0.0, 0.0);
}
