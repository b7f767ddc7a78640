/*
 * Runs the host with the process's command line and returns its result as the exit status.
 */
#include "kvohost/kvohost_app.h"

int main(int argc, char** argv) { return kvo::host::RunKvoHost(argc, argv); }
