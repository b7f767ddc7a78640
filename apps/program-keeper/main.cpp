// kvoProgramKeeper: runs one program and keeps every program it leaves
// behind, whatever session or group they moved to, until they end or the
// keeper is asked to end them all (platform/process/program_keeper.h). The
// plug-in runs each program of the user script under it.

#include "platform/process/program_keeper.h"

int main(int argc, char** argv) { return kvo::process::RunProgramKeeper(argc, argv); }
