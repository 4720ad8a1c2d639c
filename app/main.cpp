/*
 * Hands the command line to app::hostMain and returns its status.
 */
#include "app/host.h"

int main(int argc, char** argv) { return app::hostMain(argc, argv); }
