/*
 * Checks that weak pointers answer null once their owner is destroyed or its factory invalidated,
 * and that a pointer made after an invalidation works again.
 */
#include "platform/WeakPtr.h"

#include <gtest/gtest.h>

#include <memory>

namespace os {
namespace {

struct Owner {
    int value = 7;
    WeakPtrFactory<Owner> weakFactory{this};
};

TEST(WeakPtrTest, AnswersTheOwnerUntilItIsGone) {
    auto owner = std::make_unique<Owner>();
    WeakPtr<Owner> weak = owner->weakFactory.GetWeakPtr();
    WeakPtr<Owner> copy = weak;
    EXPECT_EQ(weak.get(), owner.get());
    EXPECT_EQ(copy->value, 7);
    EXPECT_TRUE(owner->weakFactory.HasWeakPtrs());
    // Both pointers share one flag that outlives the owner, so checking them afterwards reads no
    // freed memory.
    owner.reset();
    EXPECT_FALSE(weak);
    EXPECT_EQ(copy.get(), nullptr);
    EXPECT_EQ(WeakPtr<Owner>().get(), nullptr);
}

TEST(WeakPtrTest, InvalidateDropsTheOldPointersOnly) {
    Owner owner;
    WeakPtr<Owner> old = owner.weakFactory.GetWeakPtr();
    owner.weakFactory.InvalidateWeakPtrs();
    EXPECT_FALSE(old);
    EXPECT_FALSE(owner.weakFactory.HasWeakPtrs());
    // The factory dropped its old flag, so this call makes a fresh, valid one.
    EXPECT_EQ(owner.weakFactory.GetWeakPtr().get(), &owner);
}

}  // namespace
}  // namespace os
