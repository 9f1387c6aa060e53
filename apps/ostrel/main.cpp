/*
 * Hands the process arguments to `app_main` and returns its result.
 */
#include <ostrel/main/app_main.hpp>

int main(int argc, char** argv) {
    return ostrel::main::app_main(argc, argv);
}
