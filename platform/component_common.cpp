/*
 * Keeps two kinds of links between components: owner to owned, and watched to watcher. Each watch
 * is recorded on both sides, so whichever component is freed first can remove itself from the
 * other's list and leave no dangling pointer. Destruction tells the watchers, drops its own
 * watches, leaves the owner and then deletes what it owns.
 */
#include "platform/component.h"

#include "platform/exception.h"
#include "platform/textcase.h"

#include <algorithm>

namespace platform {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    // Those who asked are told while this one is still whole.
    while (!watchers_.empty()) {
        TComponent* watcher = watchers_.back();
        watchers_.pop_back();
        // Both sides of the link are gone before the call, so a watcher that frees itself in
        // Notification does not reach back into this one's list.
        Forget(watcher->watched_, this);
        watcher->Notification(this, opRemove);
    }
    for (TComponent* watched : watched_) Forget(watched->watchers_, this);
    watched_.clear();
    if (owner_) owner_->Remove(this);
    // Each owned one takes itself out of the list as it goes.
    while (!components_.empty()) delete components_.back();
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount()) throw EListError(index);
    return components_[static_cast<std::size_t>(index)];
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (TComponent* component : components_) {
        if (SameText(component->Name(), name)) return component;
    }
    return nullptr;
}

void TComponent::FreeNotification(TComponent* watcher) {
    if (!watcher || watcher == this) return;
    // A repeated request is ignored, so a watcher is told once and one Forget on each side undoes
    // the link.
    if (std::find(watchers_.begin(), watchers_.end(), watcher) != watchers_.end()) return;
    watchers_.push_back(watcher);
    watcher->watched_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* watcher) {
    if (!watcher) return;
    Forget(watchers_, watcher);
    Forget(watcher->watched_, this);
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::Remove(TComponent* component) {
    Forget(components_, component);
    component->owner_ = nullptr;
}

void TComponent::Forget(std::vector<TComponent*>& list, const TComponent* component) {
    const auto it = std::find(list.begin(), list.end(), component);
    if (it != list.end()) list.erase(it);
}

}  // namespace platform
