// Entities: plain state on the main thread, held by `Handle<T>` and changed only inside
// `update`. Inside an update, `notify()` marks the entity changed and `emit(e)` queues a typed
// event; both reach observers and subscribers after the outermost update has returned, in the
// order they were queued. Updating an entity that is already being updated is a fatal check.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostrel_core/check.hpp>
#include <type_traits>
#include <typeindex>
#include <ui_kit/app.hpp>
#include <ui_kit/task.hpp>
#include <utility>
#include <vector>

namespace ui_kit {

using EntityId = std::uint64_t;

template <class T> class Handle;
template <class T> class Weak;
template <class T> class UpdateContext;

namespace detail {

struct EntityBase {
    explicit EntityBase(EntityId entity_id) : id(entity_id) {}
    virtual ~EntityBase() = default;

    struct Observer {
        std::uint64_t id;
        std::function<void()> fn;
    };
    struct Subscriber {
        std::uint64_t id;
        std::type_index type;
        std::function<void(const void*)> fn;
    };

    // Ids are handed out in increasing order, so both lists stay sorted by id and a lookup is
    // a binary search. A removed entry only loses its function until half the list is such
    // entries: a window closing thousands of widgets that observe one entity stays linear.
    void remove(std::uint64_t subscription) {
        if (auto it = find(observers, subscription); it != observers.end() && it->fn) {
            it->fn = nullptr;
            if (++dropped_observers * 2 > observers.size()) {
                std::erase_if(observers, [](const Observer& o) { return !o.fn; });
                dropped_observers = 0;
            }
            return;
        }
        if (auto it = find(subscribers, subscription); it != subscribers.end() && it->fn) {
            it->fn = nullptr;
            if (++dropped_subscribers * 2 > subscribers.size()) {
                std::erase_if(subscribers, [](const Subscriber& s) { return !s.fn; });
                dropped_subscribers = 0;
            }
        }
    }
    void add(Observer observer) { insert(observers, std::move(observer)); }
    void add(Subscriber subscriber) { insert(subscribers, std::move(subscriber)); }
    void deliver_notify() {
        notify_pending = false;
        // Observers may subscribe or unsubscribe while being called: walk a snapshot of ids.
        std::vector<std::uint64_t> ids;
        ids.reserve(observers.size());
        for (auto& o : observers)
            if (o.fn)
                ids.push_back(o.id);
        for (auto id : ids) {
            auto it = find(observers, id);
            if (it != observers.end() && it->fn) {
                auto fn = it->fn;
                fn();
            }
        }
    }
    void deliver_event(std::type_index type, const void* event) {
        std::vector<std::uint64_t> ids;
        for (auto& s : subscribers)
            if (s.fn && s.type == type)
                ids.push_back(s.id);
        for (auto id : ids) {
            auto it = find(subscribers, id);
            if (it != subscribers.end() && it->fn) {
                auto fn = it->fn;
                fn(event);
            }
        }
    }

    template <class List> static typename List::iterator find(List& list, std::uint64_t id) {
        auto it = std::lower_bound(
            list.begin(), list.end(), id,
            [](const auto& entry, std::uint64_t value) { return entry.id < value; });
        return it != list.end() && it->id == id ? it : list.end();
    }
    template <class List, class Entry> static void insert(List& list, Entry entry) {
        // In order even should an id come from a counter that started again.
        if (list.empty() || list.back().id < entry.id) {
            list.push_back(std::move(entry));
            return;
        }
        auto at = std::lower_bound(list.begin(), list.end(), entry.id,
                                   [](const auto& e, std::uint64_t value) { return e.id < value; });
        list.insert(at, std::move(entry));
    }

    EntityId id;
    bool updating = false;
    bool notify_pending = false;
    std::vector<Observer> observers;
    std::vector<Subscriber> subscribers;
    std::size_t dropped_observers = 0;
    std::size_t dropped_subscribers = 0;
};

template <class T> struct Entity final : EntityBase {
    template <class... Args>
    explicit Entity(EntityId entity_id, Args&&... args)
        : EntityBase(entity_id), state(std::forward<Args>(args)...) {}
    T state;
};

} // namespace detail

// Ends an observation or subscription when dropped.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<detail::EntityBase> entity, std::uint64_t id)
        : entity_(std::move(entity)), id_(id) {}
    Subscription(Subscription&& other) noexcept
        : entity_(std::move(other.entity_)), id_(std::exchange(other.id_, 0)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            entity_ = std::move(other.entity_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    ~Subscription() { reset(); }

    void reset() {
        if (auto entity = entity_.lock(); entity && id_ != 0)
            entity->remove(id_);
        entity_.reset();
        id_ = 0;
    }
    // Keeps the observation for as long as the entity lives.
    void detach() {
        entity_.reset();
        id_ = 0;
    }

private:
    std::weak_ptr<detail::EntityBase> entity_;
    std::uint64_t id_ = 0;
};

template <class T> class Handle {
public:
    template <class... Args> static Handle create_in(App& app, Args&&... args) {
        return Handle(
            std::make_shared<detail::Entity<T>>(app.next_id(), std::forward<Args>(args)...));
    }

    EntityId id() const { return cell_->id; }

    const T& read() const {
        App::current().assert_main_thread();
        return cell_->state;
    }

    // Runs `fn(state, ctx)` and returns its result. Effects queued through `ctx` run once the
    // outermost update has returned.
    template <class F> decltype(auto) update(F&& fn) const {
        App& app = App::current();
        app.assert_main_thread();
        ostrel_core::check::that(!cell_->updating,
                                 "update of an entity that is already being updated");
        struct Scope {
            App& app;
            detail::EntityBase& cell;
            ~Scope() {
                cell.updating = false;
                app.leave_update();
            }
        };
        cell_->updating = true;
        app.enter_update();
        Scope scope{app, *cell_};
        UpdateContext<T> ctx(Weak<T>(*this), app);
        return std::forward<F>(fn)(cell_->state, ctx);
    }

    Weak<T> downgrade() const { return Weak<T>(*this); }
    bool operator==(const Handle& other) const { return cell_ == other.cell_; }

private:
    friend class Weak<T>;
    explicit Handle(std::shared_ptr<detail::Entity<T>> cell) : cell_(std::move(cell)) {}
    template <class E, class U, class F> friend Subscription subscribe(const Handle<U>&, F&&);
    template <class U, class F> friend Subscription observe(const Handle<U>&, F&&);

    std::shared_ptr<detail::Entity<T>> cell_;
};

template <class T> class Weak {
public:
    Weak() = default;
    explicit Weak(const Handle<T>& handle) : cell_(handle.cell_) {}

    std::optional<Handle<T>> upgrade() const {
        if (auto cell = cell_.lock())
            return Handle<T>(std::move(cell));
        return std::nullopt;
    }
    bool expired() const { return cell_.expired(); }

    std::weak_ptr<detail::EntityBase> base() const { return cell_; }

private:
    std::weak_ptr<detail::Entity<T>> cell_;
};

template <class T> class UpdateContext {
public:
    UpdateContext(Weak<T> self, App& app) : self_(std::move(self)), app_(app) {}
    UpdateContext(const UpdateContext&) = delete;
    UpdateContext& operator=(const UpdateContext&) = delete;

    const Weak<T>& weak() const { return self_; }
    App& app() { return app_; }

    // Observers run once, after the outermost update, however often this is called before.
    void notify() {
        auto base = self_.base().lock();
        if (!base || base->notify_pending)
            return;
        base->notify_pending = true;
        app_.enqueue_effect([w = self_.base()] {
            if (auto entity = w.lock())
                entity->deliver_notify();
        });
    }

    template <class E> void emit(E event) {
        app_.enqueue_effect([w = self_.base(), e = std::make_shared<E>(std::move(event))] {
            if (auto entity = w.lock())
                entity->deliver_event(std::type_index(typeid(E)), e.get());
        });
    }

    // Runs `fn(state, ctx)` in a fresh update once the effects queued so far have run; skipped
    // when the entity is gone by then.
    void defer(std::function<void(T&, UpdateContext<T>&)> fn) {
        app_.enqueue_effect([w = self_, fn = std::move(fn)] {
            if (auto h = w.upgrade())
                h->update(fn);
        });
    }

    // `fn(state, ctx)` after `ms` milliseconds (every `ms` for spawn_every), in an update of this
    // entity; the task ends quietly when the entity is gone.
    Task spawn_after(int ms, std::function<void(T&, UpdateContext<T>&)> fn) {
        return spawn_timer(ms, false, std::move(fn));
    }
    Task spawn_every(int ms, std::function<void(T&, UpdateContext<T>&)> fn) {
        return spawn_timer(ms, true, std::move(fn));
    }

    // Runs `job()` on the background executor, then `then(state, ctx, result)` in an update of
    // this entity on the main thread. The job owns its inputs: capture no handle.
    template <class Job, class Then> Task background(Job job, Then then) {
        using R = std::invoke_result_t<Job&>;
        auto state = std::make_shared<detail::TaskState>();
        auto executor = app_.shared_executor();
        executor->run_background(
            [state, executor, job = std::move(job), w = self_, then = std::move(then)]() mutable {
                if (state->cancelled.load())
                    return;
                auto result = std::make_shared<R>(job());
                executor->post([state, w, result, then = std::move(then)]() mutable {
                    if (state->cancelled.load())
                        return;
                    if (auto h = w.upgrade())
                        h->update(
                            [&](T& s, UpdateContext<T>& ctx) { then(s, ctx, std::move(*result)); });
                });
            });
        return Task(std::move(state));
    }

private:
    Task spawn_timer(int ms, bool repeat, std::function<void(T&, UpdateContext<T>&)> fn) {
        auto state = std::make_shared<detail::TaskState>();
        std::weak_ptr<Executor> executor = app_.shared_executor();
        auto id = std::make_shared<TimerId>(0);
        *id =
            app_.executor().add_timer(std::chrono::milliseconds(ms), repeat,
                                      [state, w = self_, fn = std::move(fn), id, executor, repeat] {
                                          if (state->cancelled.load())
                                              return;
                                          auto h = w.upgrade();
                                          if (!h) {
                                              if (auto e = executor.lock(); e && repeat)
                                                  e->remove_timer(*id);
                                              return;
                                          }
                                          h->update(fn);
                                      });
        state->on_cancel = [executor, id] {
            if (auto e = executor.lock())
                e->remove_timer(*id);
        };
        return Task(std::move(state));
    }

    Weak<T> self_;
    App& app_;
};

// `fn(const E&)` for every event of type E that `h` emits, until the Subscription is dropped.
template <class E, class T, class F> Subscription subscribe(const Handle<T>& h, F&& fn) {
    auto& cell = *h.cell_;
    std::uint64_t id = App::current().next_id();
    cell.add(detail::EntityBase::Subscriber{
        id, std::type_index(typeid(E)),
        [fn = std::forward<F>(fn)](const void* e) mutable { fn(*static_cast<const E*>(e)); }});
    return Subscription(std::weak_ptr<detail::EntityBase>(h.cell_), id);
}

// `fn()` after every update of `h` that notified, until the Subscription is dropped.
template <class T, class F> Subscription observe(const Handle<T>& h, F&& fn) {
    auto& cell = *h.cell_;
    std::uint64_t id = App::current().next_id();
    cell.add(detail::EntityBase::Observer{id, std::function<void()>(std::forward<F>(fn))});
    return Subscription(std::weak_ptr<detail::EntityBase>(h.cell_), id);
}

} // namespace ui_kit
