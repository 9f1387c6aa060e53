#include "ostrel_jmap/mail/identities.hpp"

namespace ostrel_jmap::mail::api {

MailResult<std::vector<client::Identity>> get_identities(MailClient& mail,
                                                         std::string_view account_id) {
    auto request = new_request(kSubmissionCapabilities);
    const auto call =
        request.add_call("Identity/get", client::json::Value{{"accountId", account_id}});
    auto response = execute(mail, request);
    if (!response)
        return std::unexpected(std::move(response.error()));
    auto answer = client::decode_identities(*response, call);
    if (!answer)
        return std::unexpected(classify_error(std::move(answer.error())));
    mail.replace_identities(account_id, answer->list);
    return std::move(answer->list);
}

} // namespace ostrel_jmap::mail::api
