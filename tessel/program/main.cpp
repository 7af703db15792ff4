#include "app/ptesselapplication.h"

int main(int argc, char** argv)
{
    return quivraMain(argc, argv);
}
