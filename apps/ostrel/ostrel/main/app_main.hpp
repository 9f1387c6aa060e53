// The program's main routine: the log first, the start line, then the window; the exit status.
#pragma once

namespace ostrel::main {

// 0 when the window was closed, 2 when no window can be opened here.
int app_main(int argc, char** argv);

} // namespace ostrel::main
