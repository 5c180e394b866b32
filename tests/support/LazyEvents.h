#pragma once
// The raiser's side of an event property: the list is made on the first
// request and lives as long as its holder; sending a list that nobody asked for
// does nothing.

#include <memory>
#include <utility>

template <class TEvents>
class TLazyEvents {
public:
    // The list, made on the first call.
    TEvents* Get() {
        if (!FList) FList = std::make_unique<TEvents>();
        return FList.get();
    }
    // The list when it was asked for, else nullptr.
    TEvents* Existing() const { return FList.get(); }
    template <class... Args>
    void Send(Args&&... args) const {
        if (FList) FList->Send(std::forward<Args>(args)...);
    }

private:
    std::unique_ptr<TEvents> FList;
};
