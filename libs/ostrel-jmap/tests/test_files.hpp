#pragma once
#include <fstream>
#include <sstream>
#include <string>

namespace ostrel_jmap::testing {

inline std::string read_test_file(const std::string& relative) {
    std::ifstream in(std::string(OSTREL_TEST_DATA) + "/" + relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace ostrel_jmap::testing
