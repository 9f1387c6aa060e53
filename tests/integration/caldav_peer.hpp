// Requests of curl on the CalDAV peer of tests/peers (Radicale behind its bearer-token TLS front),
// so the task tests check what the server holds without our own client.
#pragma once

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

namespace ostrel_test::caldav {

// The first line of a file: the token the front accepts now.
inline std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

struct Request {
    std::string url;        // the front's base address
    std::string ca;         // the test CA's certificate file
    std::string token_file; // read anew for every request
    std::string scratch;    // a directory for the request body
};

// `method` on `path` with `body`; the answer's body (or curl's error text).
inline std::string curl(const Request& to, const std::string& method, const std::string& path,
                        const std::string& body = "",
                        const std::string& content_type = "application/xml",
                        const std::string& depth = "1") {
    const std::string body_file = to.scratch + "/curl-body";
    std::ofstream(body_file) << body;
    const std::string cmd = "curl -sS --max-time 10 --cacert '" + to.ca + "' -X " + method +
                            " -H 'Depth: " + depth + "' -H 'Authorization: Bearer " +
                            first_line(to.token_file) + "' -H 'Content-Type: " + content_type +
                            "' --data-binary @'" + body_file + "' '" + to.url + path + "' 2>&1";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf;
        std::size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
            out.append(buf.data(), n);
        ::pclose(p);
    }
    return out;
}

// Every calendar object of the collection `list`, as the server holds it.
inline std::string server_tasks(const Request& to, const std::string& list) {
    return curl(to, "REPORT", list,
                "<?xml version=\"1.0\"?><C:calendar-query xmlns:D=\"DAV:\" "
                "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:prop><C:calendar-data/>"
                "</D:prop><C:filter><C:comp-filter name=\"VCALENDAR\"/></C:filter>"
                "</C:calendar-query>");
}

// The account as a new one is: every collection under `home` deleted.
inline void empty_home(const Request& to, const std::string& home) {
    const std::string listing = curl(to, "PROPFIND", home);
    for (std::size_t at = 0; (at = listing.find("<href>", at)) != std::string::npos;) {
        at += 6;
        const std::string href = listing.substr(at, listing.find("</href>", at) - at);
        if (href.starts_with(home) && href.size() > home.size() && href.ends_with("/"))
            (void)curl(to, "DELETE", href);
    }
}

} // namespace ostrel_test::caldav
