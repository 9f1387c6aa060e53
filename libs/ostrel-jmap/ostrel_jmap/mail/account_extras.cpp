#include "ostrel_jmap/mail/account_extras.hpp"

#include "ostrel_jmap/model/time.hpp"

#include <ostrel_core/text.hpp>

namespace ostrel_jmap::mail::api {

namespace {
constexpr std::string_view kQuota = "urn:ietf:params:jmap:quota";
} // namespace

MailResult<std::optional<client::QuotaUsage>> get_quota(const MailClient& mail,
                                                        std::string_view account_id) {
    if (!client::account_has_capability(mail.client().session(), account_id, kQuota))
        return std::optional<client::QuotaUsage>();
    auto request = new_request(kQuotaCapabilities);
    client::json::Value arguments = client::json::Value::object();
    arguments["accountId"] = std::string(account_id);
    arguments["ids"] = nullptr;
    const auto call = request.add_call("Quota/get", std::move(arguments));
    auto response = execute(mail, request);
    if (!response)
        return std::unexpected(response.error());
    auto quotas = client::decode_quotas(*response, call);
    if (!quotas)
        return std::unexpected(classify_error(std::move(quotas.error())));
    return client::pick_mail_quota(quotas->list);
}

} // namespace ostrel_jmap::mail::api

namespace ostrel_jmap::mail::mailbox {

namespace {

using client::json::Value;
namespace text = ostrel_core::text;

constexpr std::string_view kVacation = "urn:ietf:params:jmap:vacationresponse";
constexpr std::string_view kSingleton = "singleton";

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    std::size_t start = 0;
    for (std::size_t at; (at = s.find(from, start)) != std::string::npos; start = at + from.size())
        out.append(s, start, at - start).append(to);
    out.append(s, start);
    s = std::move(out);
}

bool is_line_tag(std::string_view content) {
    while (!content.empty() && content.front() == '/')
        content.remove_prefix(1);
    std::size_t end = 0;
    while (end < content.size()) {
        std::size_t next = end;
        const char32_t c = text::next_char(content, next);
        if (c == U'/' || text::is_white_space(c))
            break;
        end = next;
    }
    const std::string name = text::ascii_lower(content.substr(0, end));
    return name == "p" || name == "div" || name == "br" || name == "li";
}

Value date_value(const std::optional<ostrel_core::store::Instant>& instant) {
    return instant ? Value(model::format_timestamp(*instant)) : Value(nullptr);
}

std::optional<ostrel_core::store::Instant> read_date(const std::optional<std::string>& value) {
    return value ? model::parse_timestamp(*value) : std::nullopt;
}

} // namespace

std::string vacation_html_text(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    std::size_t tag_start = std::string_view::npos; // index after "<" of the open tag
    for (std::size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (tag_start == std::string_view::npos) {
            if (c == '<')
                tag_start = i + 1;
            else
                out.push_back(c);
        } else if (c == '>') {
            if (is_line_tag(html.substr(tag_start, i - tag_start)) &&
                (out.empty() || out.back() != '\n'))
                out.push_back('\n');
            tag_start = std::string_view::npos;
        }
    }
    replace_all(out, "&nbsp;", " ");
    replace_all(out, "&lt;", "<");
    replace_all(out, "&gt;", ">");
    replace_all(out, "&quot;", "\"");
    replace_all(out, "&amp;", "&");
    return std::string(text::trim(out));
}

sync::VacationReply vacation_from_server(const client::Vacation& vacation) {
    sync::VacationReply reply;
    reply.enabled = vacation.is_enabled;
    reply.from = read_date(vacation.from_date);
    reply.until = read_date(vacation.to_date);
    reply.subject = vacation.subject.value_or("");
    if (vacation.text_body && !text::trim(*vacation.text_body).empty())
        reply.text = *vacation.text_body;
    else if (vacation.html_body)
        reply.text = vacation_html_text(*vacation.html_body);
    return reply;
}

Value vacation_patch(const sync::VacationReply& reply) {
    Value patch = Value::object();
    patch["isEnabled"] = reply.enabled;
    patch["fromDate"] = date_value(reply.from);
    patch["toDate"] = date_value(reply.until);
    const auto subject = text::trim(reply.subject);
    patch["subject"] = subject.empty() ? Value(nullptr) : Value(std::string(subject));
    patch["textBody"] = reply.text;
    patch["htmlBody"] = nullptr;
    return patch;
}

api::MailResult<std::optional<sync::VacationReply>>
get_vacation_response(const api::MailClient& mail, std::string_view account_id) {
    if (!client::account_has_capability(mail.client().session(), account_id, kVacation))
        return std::optional<sync::VacationReply>();
    auto request = api::new_request(api::kVacationCapabilities);
    Value arguments = Value::object();
    arguments["accountId"] = std::string(account_id);
    arguments["ids"] = Value::array({std::string(kSingleton)});
    const auto call = request.add_call("VacationResponse/get", std::move(arguments));
    auto response = api::execute(mail, request);
    if (!response)
        return std::unexpected(response.error());
    auto answer = client::decode_vacation(*response, call);
    if (!answer)
        return std::unexpected(api::classify_error(std::move(answer.error())));
    if (answer->list.empty())
        return sync::VacationReply{};
    return vacation_from_server(answer->list.front());
}

api::MailResult<void> set_vacation_response(const api::MailClient& mail,
                                            std::string_view account_id,
                                            const sync::VacationReply& reply) {
    if (!client::account_has_capability(mail.client().session(), account_id, kVacation))
        return std::unexpected(api::MailError::method("vacationresponse fehlt"));
    auto request = api::new_request(api::kVacationCapabilities);
    Value update = Value::object();
    update[std::string(kSingleton)] = vacation_patch(reply);
    Value arguments = Value::object();
    arguments["accountId"] = std::string(account_id);
    arguments["update"] = std::move(update);
    const auto call = request.add_call("VacationResponse/set", std::move(arguments));
    auto response = api::execute(mail, request);
    if (!response)
        return std::unexpected(response.error());
    auto set = api::decode_set_response(*response, call);
    if (!set)
        return std::unexpected(set.error());
    if (const auto error = set->error_for(kSingleton))
        return std::unexpected(api::MailError::method(error->dump()));
    return {};
}

} // namespace ostrel_jmap::mail::mailbox
