/*
 * Calls raiseProcessLimits before quivraMain, whose result becomes the exit code.
 */
#include "app/processlimits.h"
#include "app/ptesselapplication.h"

int main(int argc, char** argv)
{
    raiseProcessLimits();
    return quivraMain(argc, argv);
}
