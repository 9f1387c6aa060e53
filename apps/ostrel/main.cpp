#include <cstdio>

// Until the window exists, the program reports which version runs.
int main() {
    std::printf("velkMail %s\n", OSTREL_VERSION);
    return 0;
}
