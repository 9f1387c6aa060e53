// The program's main routine: the log and the start line, the command line, the compose request
// staged for hand-off, the single-instance check, the temporary clean-up, then the window.
#pragma once

namespace ostrel::main {

// 0 when the window was closed or a running instance took this start; 2 when no window can be
// opened here and for the Windows-only "--register" and "--unregister".
int app_main(int argc, char** argv);

} // namespace ostrel::main
