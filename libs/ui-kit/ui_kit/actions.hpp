// Named actions (`mail::Reply`) and the keymap that binds keystrokes in key contexts to them.
//
// An action is a struct with `static constexpr std::string_view name` (the full name). A unit
// action has no fields and drops any JSON given with a binding; an action with fields has
// `static std::optional<A> from_json(const nlohmann::json&)`.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <ui_kit/keys.hpp>
#include <vector>

namespace ui_kit {

// One built action: its name and its value.
class ActionValue {
public:
    ActionValue(std::string name, std::type_index type, std::shared_ptr<const void> value)
        : name_(std::move(name)), type_(type), value_(std::move(value)) {}

    const std::string& name() const { return name_; }
    // The value when it is an A, else nullptr.
    template <class A> const A* get() const {
        return type_ == std::type_index(typeid(A)) ? static_cast<const A*>(value_.get()) : nullptr;
    }

private:
    std::string name_;
    std::type_index type_;
    std::shared_ptr<const void> value_;
};

template <class A>
concept UnitAction = std::is_empty_v<A> && std::is_default_constructible_v<A>;

class ActionRegistry {
public:
    // Registering a name twice keeps the later factory.
    template <class A> void add() {
        std::string name(A::name);
        factories_[name] = [name](const nlohmann::json& args) -> std::optional<ActionValue> {
            if constexpr (UnitAction<A>) {
                (void)args;
                return ActionValue(name, typeid(A), std::make_shared<const A>());
            } else {
                auto value = A::from_json(args);
                if (!value)
                    return std::nullopt;
                return ActionValue(name, typeid(A), std::make_shared<const A>(std::move(*value)));
            }
        };
    }

    bool contains(std::string_view name) const { return factories_.contains(std::string(name)); }
    // Nothing for an unknown name or arguments the action refuses.
    std::optional<ActionValue> build(std::string_view name, const nlohmann::json& args) const;

private:
    std::map<std::string, std::function<std::optional<ActionValue>(const nlohmann::json&)>>
        factories_;
};

// A binding as a library writes it in its `bind_keys`.
struct KeyBinding {
    std::string keystroke;
    std::string context; // a predicate; empty holds everywhere
    std::string action;
    nlohmann::json args = nullptr;
};

struct Binding {
    Keystroke keystroke;
    ContextPredicate context;
    ActionValue action;
    std::uint64_t order; // registration order
};

class Keymap {
public:
    explicit Keymap(const ActionRegistry& actions) : actions_(actions) {}

    // Adds a batch. A binding whose keystroke or predicate does not parse, or whose action is
    // unknown or refuses its arguments, is a fatal check: bindings are written in the code.
    void bind(const std::vector<KeyBinding>& batch);

    // Bindings of `keystroke` whose predicate holds on `path`: the deepest match first, and at
    // equal depth the later registration first.
    std::vector<const Binding*> candidates(const Keystroke& keystroke,
                                           const std::vector<std::string>& path) const;
    // The keystroke of the first binding of `action` registered, in any context; nothing when
    // the action has no key. What a menu shows beside the entry that runs the action.
    std::optional<Keystroke> keystroke_for(std::string_view action) const;

private:
    const ActionRegistry& actions_;
    std::vector<Binding> bindings_;
    std::uint64_t next_order_ = 0;
};

} // namespace ui_kit
