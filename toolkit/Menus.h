// The main menu of a form and its items.
#pragma once

#include <string>
#include <vector>

#include "Classes.h"

namespace tk {

class TMenuItem : public TComponent {
public:
    TMenuItem(std::string name, std::string caption, TComponent* owner)
        : TComponent(std::move(name), owner), caption_(std::move(caption)) {}
    [[nodiscard]] const std::string& Caption() const noexcept { return caption_; }
    TNotifyEvent OnClick;
    // What choosing the item does; exceptions go to the caller.
    void Click() {
        if (OnClick) OnClick(this);
    }

private:
    std::string caption_;
};

class TMainMenu : public TComponent {
public:
    using TComponent::TComponent;
    // In menu-bar order; the form owns the items.
    std::vector<TMenuItem*> Items;
};

}  // namespace tk
