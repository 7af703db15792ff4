#include "audio/editing/maudioeditinterpreter.h"

int32 MAudioEditInterpreter::bounceSelection(MEditUnit* /*unit*/, GAction* /*action*/, bool /*checkOnly*/)
{
    return 0;
}
