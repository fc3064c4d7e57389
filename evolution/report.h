// The yearly score report and the run log beside the gene pool file.
#pragma once
#include <cstdio>
#include <string>

#include "core/types.h"

namespace quib {

extern std::string genelog;  // the gene pool file name with ".log"
extern FILE *logfile;

// Names and opens the log for appending and writes the run's header line.
void openlog(int argc, char **argv);
void closelog();
void printscores(int32_t third, int32_t lastones);

// The figures of a year's table, apart for testing.
count averagescore(count sum, count members);
count percenteaten(count sum, count rounds, count cells);

}  // namespace quib
