// The component base: owner, children, name and the free notification.
#include "platform/component.h"
#include "platform/exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::TComponent;

// Writes its name into `log` when freed.
struct Logged : TComponent {
    Logged(TComponent* owner, std::string name, std::vector<std::string>& log) : TComponent(owner), log_(log) {
        SetName(std::move(name));
    }
    // The body runs before the base destructor frees the owned components, so an owner stands in
    // the log ahead of them, and its name is still there to read.
    ~Logged() override { log_.push_back(Name()); }
    std::vector<std::string>& log_;
};

// Records the components it was told are freed.
struct Watcher : TComponent {
    // By the time a test reads these the components are gone: compare the addresses, never follow
    // them.
    std::vector<TComponent*> told;

protected:
    void Notification(TComponent* component, platform::TOperation operation) override {
        if (operation == platform::opRemove) told.push_back(component);
    }
};

TEST(ComponentTest, AnOwnerFreesWhatItOwnsNewestFirstAndAChildFreedAloneLeavesItsList) {
    std::vector<std::string> log;
    auto* owner = new Logged(nullptr, "Owner", log);
    auto* first = new Logged(owner, "First", log);
    auto* second = new Logged(owner, "Second", log);
    new Logged(first, "Grandchild", log);
    auto* third = new Logged(owner, "Third", log);
    // Grandchild belongs to First and is not counted here.
    EXPECT_EQ(owner->ComponentCount(), 3);
    EXPECT_EQ(owner->Components(1), second);
    EXPECT_EQ(second->Owner(), owner);

    delete second;
    EXPECT_EQ(log, std::vector<std::string>{"Second"});
    // The list closes up: with Second gone, Third moves from index 2 to 1, and 2 becomes the first
    // index out of range.
    ASSERT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(0), first);
    EXPECT_EQ(owner->Components(1), third);
    for (int outside : {-1, 2}) EXPECT_THROW(owner->Components(outside), platform::EListError) << outside;

    delete owner;
    // Owner logs itself, then frees Third before First, the newer one first; First logs itself
    // before it frees Grandchild.
    EXPECT_EQ(log, (std::vector<std::string>{"Second", "Owner", "Third", "First", "Grandchild"}));
}

TEST(ComponentTest, FindComponentTakesAnOwnedNameWithoutRegardToCase) {
    TComponent owner;
    auto* params = new TComponent(&owner);
    params->SetName("Params");
    // Looking up an empty name in the table below must not find this component.
    new TComponent(&owner);  // unnamed
    struct Case {
        const char* name;
        TComponent* found;
    } cases[] = {{"Params", params}, {"PARAMS", params}, {"params", params}, {"Param", nullptr}, {"", nullptr}};
    for (const Case& c : cases) EXPECT_EQ(owner.FindComponent(c.name), c.found) << c.name;
    EXPECT_EQ(params->FindComponent("Params"), nullptr);  // only what it owns
    EXPECT_EQ(owner.ClassName(), "TComponent");
    EXPECT_TRUE(owner.InheritsFrom("TComponent"));
    EXPECT_FALSE(owner.InheritsFrom("TTimer"));
}

TEST(ComponentTest, AWatcherIsToldOnceOfAFreedComponentAndForgottenWhenItGoesFirst) {
    Watcher watcher;
    auto* owner = new TComponent;
    auto* child = new TComponent(owner);
    auto* lone = new TComponent;
    child->FreeNotification(&watcher);
    child->FreeNotification(&watcher);  // asked twice, told once
    owner->FreeNotification(&watcher);
    lone->FreeNotification(&watcher);
    lone->RemoveFreeNotification(&watcher);
    delete lone;
    EXPECT_TRUE(watcher.told.empty());
    delete owner;
    // The owner reports itself before it frees its child, hence this order; `lone` had its request
    // taken back and is absent.
    EXPECT_EQ(watcher.told, (std::vector<TComponent*>{owner, child}));

    // A watcher freed before what it watches is not told afterwards (freeing
    // `watched` at the end must not reach it).
    TComponent watched;
    {
        // `gone` has to withdraw its request as it is destroyed, or `watched` would later call
        // into a dead object.
        Watcher gone;
        watched.FreeNotification(&gone);
    }
}

}  // namespace
