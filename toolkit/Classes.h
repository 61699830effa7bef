// Base classes of the window toolkit: objects, named components and the
// toolkit's own exception.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tk {

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// A click or similar notification; the argument is the object it came from.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// Something a form description creates by name. Its owner is the form or
// application it belongs to, which outlives it.
class TComponent : public TObject {
public:
    explicit TComponent(std::string name, TComponent* owner = nullptr) : name_(std::move(name)), owner_(owner) {}
    [[nodiscard]] const std::string& Name() const noexcept { return name_; }
    [[nodiscard]] TComponent* Owner() const noexcept { return owner_; }

private:
    std::string name_;
    TComponent* owner_;
};

// What the toolkit raises when it refuses an operation. Anything that escapes
// a command is shown to the user by TApplication::ShowException.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    [[nodiscard]] std::string Message() const { return what(); }
};

}  // namespace tk
