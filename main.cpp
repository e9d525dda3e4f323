// cifsplit: splits a file of many CIF data blocks into cleaned, numbered files.

#include "front/front.h"

int main(int argc, char** argv)
{
    return cifsplit::run_program(argc, argv);
}
