// The interface language for one scope, shared by the widget tests.
#pragma once

#include <gtest/gtest.h>
#include <optional>
#include <ostrel_i18n/translator.hpp>
#include <string>

namespace ostrel::fixtures {

// Switches to `tag` and back to the language that was current before.
class Language {
public:
    explicit Language(const char* tag) : previous_(ostrel_i18n::current_language()) {
        EXPECT_TRUE(ostrel_i18n::set_language(tag)) << tag;
    }
    ~Language() {
        if (previous_) {
            EXPECT_TRUE(ostrel_i18n::set_language(*previous_)) << *previous_;
        }
    }
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;

private:
    std::optional<std::string> previous_;
};

} // namespace ostrel::fixtures
