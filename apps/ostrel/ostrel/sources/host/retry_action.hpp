// What the link status calls to ask one module's store for a sync now. It reaches the store
// through its source weakly: once the source is gone, or holds no running store, it does
// nothing.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace ostrel::sources::host {

class RetryAction {
public:
    RetryAction() = default;
    // `request(source)` asks the source's running store, if any, for a sync.
    template <class Source, class Request>
    RetryAction(std::weak_ptr<Source> source, Request request)
        : call_([source = std::move(source), request = std::move(request)] {
              if (const auto held = source.lock())
                  request(*held);
          }) {}

    void call() const {
        if (call_)
            call_();
    }
    void operator()() const { call(); }

private:
    std::function<void()> call_;
};

} // namespace ostrel::sources::host
