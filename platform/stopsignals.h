// SIGINT, SIGTERM and SIGHUP stop the run like a key: at the next test
// point, with the gene pool saved.
#pragma once

void catchstopsignals();
int stopsignalled();
