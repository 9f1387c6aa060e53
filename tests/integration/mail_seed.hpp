// Seeded mail for the window tests: raw messages from bob (or to him, when alice sent them) and
// the dates JMAP's Email/import takes.
#pragma once

#include <ctime>
#include <string>

namespace ostrel_test::mail_seed {

inline std::string rfc2822(std::time_t at) {
    char out[64];
    std::tm tm{};
    gmtime_r(&at, &tm);
    std::strftime(out, sizeof out, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return out;
}

inline std::string utc_date(std::time_t at) {
    char out[32];
    std::tm tm{};
    gmtime_r(&at, &tm);
    std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return out;
}

// A message from bob (to bob when sent by alice); with an attachment as multipart/mixed.
inline std::string raw_message(const std::string& subject, bool sent, bool attachment,
                               std::time_t at) {
    const std::string from = sent ? "Alice <alice@example.com>" : "Bob <bob@example.com>";
    const std::string to = sent ? "Bob <bob@example.com>" : "Alice <alice@example.com>";
    std::string head = "From: " + from + "\r\nTo: " + to + "\r\nSubject: " + subject +
                       "\r\nMessage-ID: <" + subject + "@example.com>\r\nDate: " + rfc2822(at) +
                       "\r\nMIME-Version: 1.0\r\n";
    if (!attachment)
        return head + "Content-Type: text/plain; charset=utf-8\r\n\r\nHallo, " + subject + "\r\n";
    return head +
           "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nDie Notiz anbei.\r\n--b1\r\n"
           "Content-Type: text/plain; name=\"notiz.txt\"\r\n"
           "Content-Disposition: attachment; filename=\"notiz.txt\"\r\n\r\nNotiz\r\n--b1--\r\n";
}

} // namespace ostrel_test::mail_seed
