// The entry point of both programs; each links one display beside it.
#include "core/driver.h"

int main(int argc, char **argv) { return quibmain(argc, argv); }
