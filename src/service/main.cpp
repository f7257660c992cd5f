/*
 * Hands the process's arguments to the service command line, returning its exit code.
 */
#include "service/core/command_line.h"

int main(int argc, char** argv) { return vantoro::service::run_command_line(argc, argv); }
