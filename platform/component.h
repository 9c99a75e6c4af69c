// The component base: a name, an owner, and the rule that a component frees the
// components it owns when it is itself freed. A component freed on its own leaves
// its owner's list first. Plain C++: the client component and its parameters
// stand on it, with no toolkit beneath.
//
// A component that wants to hear that another one is freed asks with
// FreeNotification; it is told through Notification(other, opRemove), and the
// request goes when either of the two is freed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum TOperation { opInsert, opRemove };

class TComponent {
public:
    explicit TComponent(TComponent* owner = nullptr);
    // Frees the owned components, newest first, after leaving the owner's list.
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // The components this one owns, in the order they were made; an index
    // outside them throws EListError.
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const;
    // The owned component of that name (letter case aside), or null; an empty
    // name finds nothing.
    TComponent* FindComponent(std::string_view name) const;

    // The class's own name, as error texts name a component's class.
    virtual std::string_view ClassName() const { return "TComponent"; }
    // Whether this is of the named class or one derived from it.
    virtual bool InheritsFrom(std::string_view className) const { return className == "TComponent"; }

    // `watcher` is told when this component is freed.
    void FreeNotification(TComponent* watcher);
    void RemoveFreeNotification(TComponent* watcher);

protected:
    // Told that `component` is being freed (opRemove), after asking for it.
    virtual void Notification(TComponent* component, TOperation operation);

private:
    void Remove(TComponent* component);
    static void Forget(std::vector<TComponent*>& list, const TComponent* component);

    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> watchers_;  // told when this one goes
    std::vector<TComponent*> watched_;   // whose going this one is told of
};

}  // namespace platform
