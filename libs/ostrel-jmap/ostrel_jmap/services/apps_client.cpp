#include "ostrel_jmap/services/apps_client.hpp"

#include <utility>

namespace ostrel_jmap::services {

AppsClient::AppsClient(std::string_view base, std::shared_ptr<http::Transport> transport,
                       std::shared_ptr<client::TokenSource> tokens)
    : transport_(std::move(transport)), tokens_(std::move(tokens)) {
    while (!base.empty() && base.back() == '/')
        base.remove_suffix(1);
    url_ = std::string(base) + "/v1/apps";
}

} // namespace ostrel_jmap::services
