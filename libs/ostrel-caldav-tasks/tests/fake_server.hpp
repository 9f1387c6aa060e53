// An in-memory CalDAV server behind the remote interface, for the sync pass and thread tests:
// collections with change tags, resources with entity tags and the preconditions of a real
// server, a log of every request, and errors a test injects by operation.
#pragma once

#include "ostrel_caldav_tasks/remote.hpp"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fake_server {

using namespace ostrel_caldav_tasks;
using remote::CalDavError;
using remote::Result;
using store::ListEntry;
using store::RemoteTask;

// The tag is kept with its quotation marks, as new_etag builds it, and is compared as a whole
// string.
struct Resource {
    std::string etag;
    std::string ical;
};

// Server::collections holds these under their href, and `resources` is keyed by the full href of
// each resource, not by its file name.
struct Collection {
    std::string name;
    // Raised by every change to a resource and by a rename. list_lists sends it as "ctag-1",
    // "ctag-2" and so on.
    int ctag = 1;
    bool writable = true;
    std::map<std::string, Resource> resources;
};

// The state outlives a single connection: a test and its FakeRemotes share one Server. The mutex
// is not recursive, so code that runs under `lock` must not call put_elsewhere, delete_elsewhere
// or take_log, which lock it themselves.
struct Server {
    std::mutex lock;
    std::string home = "/dav/cal/alice%40example.com/";
    std::map<std::string, Collection> collections;
    int next_etag = 100;
    // When false, a put still stores a new tag but answers without it, so the client has to learn
    // the tag from a later listing or fetch.
    bool send_etags = true;
    std::vector<std::string> log; // "op href [etag]"
    // Consulted before each request: an error to answer with instead.
    std::function<std::optional<CalDavError>(const std::string& op, const std::string& href)> fail;
    // Called (without the lock) before each request; tests block or stop here.
    std::function<void(const std::string& op)> before;

    // Takes no lock, so the caller must hold it. The counter only goes up: a resource deleted and
    // put again gets a different tag, starting with "100" in quotes.
    std::string new_etag() { return "\"" + std::to_string(next_etag++) + "\""; }

    // Another client changes, adds or deletes a resource.
    void put_elsewhere(const std::string& href, std::string ical) {
        std::lock_guard l(lock);
        // at() throws if the collection does not exist, so a test has to set it up first.
        Collection& c = collections.at(store::list_href_of(href));
        // The new tag comes with the text, so a client that still sends the old one then fails the
        // precondition in put_task.
        c.resources[href] = {new_etag(), std::move(ical)};
        ++c.ctag;
    }
    // The change tag rises even if the href was not there.
    void delete_elsewhere(const std::string& href) {
        std::lock_guard l(lock);
        Collection& c = collections.at(store::list_href_of(href));
        c.resources.erase(href);
        ++c.ctag;
    }
    std::vector<std::string> take_log() {
        std::lock_guard l(lock);
        // The log is emptied as it is handed out, so the next call returns only the requests made
        // since.
        return std::exchange(log, {});
    }
};

// Each request first goes through start, which may answer with an error, and then takes the lock
// again to read or change the server. The lock is free between the two, so another thread's change
// can still slip in before the answer is formed.
class FakeRemote final : public remote::CalDavRemote {
public:
    explicit FakeRemote(std::shared_ptr<Server> server, std::function<void()> on_destroy = {})
        : server_(std::move(server)), on_destroy_(std::move(on_destroy)) {}
    // The callback runs while the members are still alive, so the Server is still held at that
    // point.
    ~FakeRemote() override {
        if (on_destroy_)
            on_destroy_();
    }

    Result<std::vector<ListEntry>> list_lists() override {
        if (auto e = start("list_lists", server_->home))
            return std::unexpected(*e);
        std::lock_guard l(server_->lock);
        std::vector<ListEntry> out;
        for (const auto& [href, c] : server_->collections)
            out.push_back({href, c.name, "ctag-" + std::to_string(c.ctag), c.writable});
        return out;
    }
    // Reads the hrefs and then asks for them as a "fetch_tasks" request, which is the name `fail`
    // and the log see. An empty or unknown list leads to an empty answer with no request at all,
    // not to a 404.
    Result<std::vector<RemoteTask>> fetch_list(std::string_view list) override {
        return fetch_tasks(list, hrefs_of(list));
    }
    Result<std::vector<std::pair<std::string, std::optional<std::string>>>>
    list_etags(std::string_view list) override {
        if (auto e = start("list_etags", std::string(list)))
            return std::unexpected(*e);
        std::lock_guard l(server_->lock);
        std::vector<std::pair<std::string, std::optional<std::string>>> out;
        const auto it = server_->collections.find(std::string(list));
        if (it == server_->collections.end())
            return std::unexpected(CalDavError::status(404));
        for (const auto& [href, r] : it->second.resources)
            out.emplace_back(href, r.etag);
        return out;
    }
    Result<std::vector<RemoteTask>> fetch_tasks(std::string_view list,
                                                const std::vector<std::string>& hrefs) override {
        // Nothing to ask for means no request: no log line, no call of `before` or `fail`, and
        // connected_ stays as it was.
        if (hrefs.empty())
            return std::vector<RemoteTask>{};
        // The log line holds the list, a blank and the hrefs joined by commas in the order asked,
        // as in "fetch_tasks /l/ /l/a.ics,/l/b.ics".
        std::string joined;
        for (const auto& h : hrefs)
            joined += (joined.empty() ? "" : ",") + h;
        if (auto e = start("fetch_tasks", std::string(list) + " " + joined))
            return std::unexpected(*e);
        std::lock_guard l(server_->lock);
        std::vector<RemoteTask> out;
        const auto it = server_->collections.find(std::string(list));
        if (it == server_->collections.end())
            return std::unexpected(CalDavError::status(404));
        // An href the collection no longer has is left out without an error, so the answer can be
        // shorter than the question.
        for (const auto& h : hrefs)
            if (const auto r = it->second.resources.find(h); r != it->second.resources.end())
                out.push_back({h, r->second.etag, r->second.ical});
        return out;
    }
    // Gives nothing until this remote has had an answer from the server, which start records in
    // connected_.
    std::optional<std::string> home_path() override {
        std::lock_guard l(server_->lock);
        if (!connected_)
            return std::nullopt;
        return server_->home;
    }
    Result<std::optional<std::string>> put_task(std::string_view path, std::string_view ical,
                                                std::optional<std::string> etag) override {
        if (auto e = start("put", std::string(path) + " " + etag.value_or("-")))
            return std::unexpected(*e);
        std::lock_guard l(server_->lock);
        const auto c = server_->collections.find(store::list_href_of(path));
        if (c == server_->collections.end())
            return std::unexpected(CalDavError::status(409));
        auto& resources = c->second.resources;
        const auto r = resources.find(std::string(path));
        const bool exists = r != resources.end();
        // Without a tag the put may only create, so an existing resource refuses it. "*" asks for
        // an existing resource with whatever tag; any other tag must equal the stored one, so a
        // put with "100" fails once the resource has moved on to "101".
        if (!etag ? exists : (*etag == "*" ? !exists : (!exists || r->second.etag != *etag)))
            return std::unexpected(CalDavError::precondition_failed());
        const std::string tag = server_->new_etag();
        resources[std::string(path)] = {tag, std::string(ical)};
        ++c->second.ctag;
        return server_->send_etags ? std::optional<std::string>(tag) : std::nullopt;
    }
    Result<void> remove(std::string_view path, std::optional<std::string> etag) override {
        if (auto e = start("delete", std::string(path) + " " + etag.value_or("-")))
            return std::unexpected(*e);
        std::lock_guard l(server_->lock);
        // A path that names a collection removes it with all its resources, and the tag is not
        // looked at. Other paths are taken as resources.
        if (server_->collections.erase(std::string(path)))
            return {};
        const auto c = server_->collections.find(store::list_href_of(path));
        if (c == server_->collections.end())
            return {};
        const auto r = c->second.resources.find(std::string(path));
        if (r == c->second.resources.end())
            return {}; // already gone
        // Without a tag the resource is removed whatever its state.
        if (etag && r->second.etag != *etag)
            return std::unexpected(CalDavError::precondition_failed());
        c->second.resources.erase(r);
        ++c->second.ctag;
        return {};
    }
    Result<void> make_list(std::string_view path, std::string_view name) override {
        if (auto e = start("make_list", std::string(path) + " " + std::string(name)))
            return std::unexpected(*e);
        std::lock_guard l(server_->lock);
        // An existing collection is refused with 405, as WebDAV does for MKCOL, and keeps its name
        // and resources.
        if (server_->collections.contains(std::string(path)))
            return std::unexpected(CalDavError::status(405));
        server_->collections[std::string(path)] = {std::string(name), 1, true, {}};
        return {};
    }
    Result<void> rename_list(std::string_view path, std::string_view name) override {
        if (auto e = start("rename_list", std::string(path) + " " + std::string(name)))
            return std::unexpected(*e);
        std::lock_guard l(server_->lock);
        const auto c = server_->collections.find(std::string(path));
        if (c == server_->collections.end())
            return std::unexpected(CalDavError::status(404));
        c->second.name = std::string(name);
        ++c->second.ctag;
        return {};
    }

private:
    // Locks for itself, so it must be called without the lock. An unknown list gives no hrefs.
    std::vector<std::string> hrefs_of(std::string_view list) {
        std::lock_guard l(server_->lock);
        std::vector<std::string> out;
        const auto c = server_->collections.find(std::string(list));
        if (c != server_->collections.end())
            for (const auto& [h, r] : c->second.resources)
                out.push_back(h);
        return out;
    }

    // The common start of every request. `before` runs first and unlocked, so a test can block
    // there or change the server; the request is then logged even if `fail` refuses it.
    std::optional<CalDavError> start(const std::string& op, const std::string& what) {
        if (server_->before)
            server_->before(op);
        std::lock_guard l(server_->lock);
        server_->log.push_back(op + " " + what);
        // `fail` is called under the lock and gets the whole rest of the log line as its second
        // argument, for a put "href etag" and not the href alone.
        if (server_->fail)
            if (auto e = server_->fail(op, what)) {
                // A refusal is an answer: the connection, and with it the home, stands.
                if (!e->is_failed())
                    connected_ = true;
                return e;
            }
        connected_ = true;
        return std::nullopt;
    }

    std::shared_ptr<Server> server_;
    std::function<void()> on_destroy_;
    // Belongs to this remote, not to the Server, and never goes back to false: a later failed
    // request leaves the home known.
    bool connected_ = false;
};

} // namespace fake_server
