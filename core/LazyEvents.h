#pragma once
// The raiser's side of an event property: the getter makes the list on the
// first request and returns the same list afterwards; a list that nobody asked
// for does not exist, and sending it does nothing. The holder frees its list.
//
//   TZorvikCameraEvents* OnOpen() override { return fOnOpen.Get(); }
//   void SignalOpen() { fOnOpen.Send(this); }
//   TLazyEvents<TZorvikCameraEvents> fOnOpen;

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
    // Sends the list when it exists.
    template <class... Args>
    void Send(Args&&... args) const {
        if (FList) FList->Send(std::forward<Args>(args)...);
    }

private:
    std::unique_ptr<TEvents> FList;
};
