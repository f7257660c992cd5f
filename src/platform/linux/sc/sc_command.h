#pragma once

#include <string>
#include <vector>

// The verbs of sc.exe that the programs and their installers use: query, queryex, qc, qdescription, qfailure,
// sdshow, start, stop, interrogate, control, create, config, delete, description, failure, failureflag,
// sdset. "control" also takes the system's own controls (shutdown, preshutdown, power and session events,
// time change) so tests and administrators can hand a service what Windows would send it:
//   sc control <name> <code> [<event type> [<data> [<power setting GUID>]]]
// where <data> is the session id of a session change or the new value of a power setting.
namespace vantoro::platform::sc {

// Runs one sc command line (ARGS without the program name), appends what sc.exe prints to OUT and returns 0
// or the Windows error code. SELF is the Windows path of this sc.exe, started as a service's supervisor.
int run_sc(const std::vector<std::string>& args, const std::string& self, std::string& out);

// The process exit code for a Windows code: this system keeps 8 bits of it, so the code modulo 256, and 1 for
// a failure whose code would become 0. The full code is in the printed text.
int exit_status_for(int code);

}  // namespace vantoro::platform::sc
