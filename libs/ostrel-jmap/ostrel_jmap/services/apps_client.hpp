#pragma once
// The portal's application directory: its address and the handles its call goes through.
#include "ostrel_jmap/client/auth.hpp"
#include "ostrel_jmap/http.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace ostrel_jmap::services {

class AppsClient {
public:
    // Every trailing "/" of `base` is removed before "/v1/apps", so "…/api", "…/api/" and
    // "…/api//" name the same directory.
    AppsClient(std::string_view base, std::shared_ptr<http::Transport> transport,
               std::shared_ptr<client::TokenSource> tokens);

    const std::string& url() const { return url_; }
    const std::shared_ptr<http::Transport>& transport() const { return transport_; }
    const std::shared_ptr<client::TokenSource>& tokens() const { return tokens_; }

private:
    std::string url_;
    std::shared_ptr<http::Transport> transport_;
    std::shared_ptr<client::TokenSource> tokens_;
};

} // namespace ostrel_jmap::services
