// A token source that always hands out the same token: the sources' tests never reach a server
// that would check it.
#pragma once

#include <expected>
#include <ostrel_jmap/client/auth.hpp>
#include <string>

struct FixedToken : ostrel_jmap::client::TokenSource {
    std::expected<std::string, ostrel_jmap::client::AuthError> access_token() override {
        return "token";
    }
    void invalidate() override {}
};
