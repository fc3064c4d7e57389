// The option table: one row binds a switch to a setting and its range, and
// the same rows drive matching, range checks and the help text.
#pragma once
#include "core/types.h"

struct optstruct {
    setting *var;          // null in header rows and the end row
    setting minv;
    setting maxv;          // -1: no upper limit
    const char *swi;       // null in header rows
    const char *meaning;   // null ends the table
};

void dooptions(int argc, char **argv);
void oneoption(const char *opt);
void printhelp(const char *pname);
