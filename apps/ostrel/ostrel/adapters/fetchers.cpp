/*
 * Builds the function objects that read the portal's services, each put together from two smaller
 * ones: one that gives the API base and one that gives the account's transport and tokens. Both
 * are asked again at each call, so a fetcher uses what they give at that moment and not what held
 * when it was built. A missing base or client ends the call before a request is built. The policy
 * fetcher adds a file as fallback, and `policy_fetch` wraps it to tell a missing policy from a
 * failure.
 */
#include "ostrel/adapters/fetchers.hpp"

#include <fstream>
#include <iterator>
#include <ostrel/main/api_base.hpp>
#include <ostrel/main/json_file.hpp>
#include <ostrel/main/mail_start.hpp>
#include <utility>

namespace ostrel::adapters {

namespace {

// Carries no status, so the 404 test in `policy_fetch` cannot match it and a call that was not
// made stays an error.
const services::ServiceError kNoCall{services::ServiceError::Unavailable{std::nullopt}};

// The cache is our own small file; anything larger was not written by us.
constexpr std::size_t kMaxCachedPolicy = 1 << 20;

std::optional<services::PortalAttachmentPolicy>
read_cached_policy(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    // The last block is usually short: `read` then fails, but `gcount` still counts its bytes. A
    // file of 5000 bytes gives 4096, then 904, then 0, which ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > kMaxCachedPolicy)
            return std::nullopt;
    }
    // Status 200 makes the parser take the file's bytes as the body of a successful answer; what
    // it rejects counts as no cache.
    auto policy = services::parse_attachment_policy(200, bytes);
    if (!policy)
        return std::nullopt;
    return std::move(*policy);
}

} // namespace

std::optional<std::filesystem::path> attachment_policy_path() {
    auto dir = main::cache_dir();
    if (!dir)
        return std::nullopt;
    return *dir / kPolicyCacheFile;
}

ApiBase api_base_of(std::shared_ptr<ostrel_jmap::sign_in::SignInShared> sign_in, bool development) {
    // `sign_in` is not kept in this case; the override is read at each call.
    if (development)
        return [] { return main::api_base_override(); };
    return [sign_in = std::move(sign_in)] { return sign_in->api_base(); };
}

AccountClient account_client(std::shared_ptr<ostrel_jmap::sign_in::SignInShared> sign_in) {
    return [sign_in = std::move(sign_in)] {
        return ostrel_jmap::sign_in::make_token_source(*sign_in);
    };
}

CategoriesFetcher categories_fetcher(ApiBase api_base, AccountClient client) {
    return [api_base = std::move(api_base), client = std::move(client)]()
               -> services::ServiceResult<std::vector<services::PortalCategory>> {
        // Asked before the client, so an account without a portal needs no token source.
        auto base = api_base();
        if (!base)
            return std::vector<services::PortalCategory>{};
        auto account = client();
        if (!account)
            return std::unexpected(kNoCall);
        return services::fetch_categories(
            services::categories_request(*base, account->transport, account->tokens));
    };
}

AppsFetcher portal_apps_fetcher(ApiBase api_base, AccountClient client) {
    return [api_base = std::move(api_base),
            client =
                std::move(client)]() -> services::ServiceResult<std::vector<services::PortalApp>> {
        auto base = api_base();
        if (!base)
            return std::unexpected(kNoCall);
        auto account = client();
        if (!account)
            return std::unexpected(kNoCall);
        return services::fetch_apps(
            services::apps_request(*base, account->transport, account->tokens));
    };
}

PolicyFetcher attachment_policy_fetcher(ApiBase api_base, AccountClient client,
                                        std::optional<std::filesystem::path> cache) {
    return [api_base = std::move(api_base), client = std::move(client),
            cache =
                std::move(cache)]() -> services::ServiceResult<services::PortalAttachmentPolicy> {
        // Replaced only once a call has failed; without a call the caller gets `kNoCall`.
        services::ServiceError failure = kNoCall;
        if (auto base = api_base()) {
            if (auto account = client()) {
                auto answer = services::fetch_attachment_policy(services::attachment_policy_request(
                    *base, account->transport, account->tokens));
                if (answer) {
                    if (cache)
                        (void)main::write_via_temp(*cache, answer->second);
                    return std::move(answer->first);
                }
                failure = answer.error();
            }
        }
        // Reached after a failure of any status: a cached policy stands in even for a 404.
        if (cache) {
            if (auto cached = read_cached_policy(*cache))
                return std::move(*cached);
        }
        return std::unexpected(failure);
    };
}

std::function<services::ServiceResult<std::optional<services::PortalAttachmentPolicy>>()>
policy_fetch(PolicyFetcher fetcher) {
    return [fetcher = std::move(fetcher)]()
               -> services::ServiceResult<std::optional<services::PortalAttachmentPolicy>> {
        auto policy = fetcher();
        // A portal without a policy answers "not found": no document, not a failure.
        const auto* unavailable =
            policy ? nullptr
                   : std::get_if<services::ServiceError::Unavailable>(&policy.error().value);
        if (unavailable && unavailable->status == 404)
            return std::optional<services::PortalAttachmentPolicy>();
        if (!policy)
            return std::unexpected(std::move(policy.error()));
        return std::optional(std::move(*policy));
    };
}

} // namespace ostrel::adapters
