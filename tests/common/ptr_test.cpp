// SharedPtr, WeakPtr, DisposablePtr and Singleton: when objects and control
// blocks die, self-assignment, deletion through the derived type, and the
// ownership flag. ASan's leak and use-after-free checks back the counts.
#include <gtest/gtest.h>

#include "common/ptr.h"
#include "common/singleton.h"

namespace {

using Common::DisposablePtr;
using Common::SharedPtr;
using Common::WeakPtr;

// live is constructions minus destructions. A copy made by the implicit copy constructor would not
// be counted, so the tests handle these objects through pointers only.
struct Base {
	static int live;
	Base() { ++live; }
	virtual ~Base() { --live; }
};
int Base::live = 0;

struct Derived : Base {
	static int derivedDestroyed;
	~Derived() override { ++derivedDestroyed; }
};
int Derived::derivedDestroyed = 0;

class PtrTest : public ::testing::Test {
protected:
	// The counters are static and shared by all tests of the fixture, so each one has to start
	// from zero.
	void SetUp() override {
		Base::live = 0;
		Derived::derivedDestroyed = 0;
	}
};

TEST_F(PtrTest, nullRawPointerGivesAnEmptyPointer) {
	// The cast passes a typed Base * that happens to be null instead of a nullptr literal. No
	// reference is counted for it.
	SharedPtr<Base> p((Base *)nullptr);
	EXPECT_FALSE(p);
	EXPECT_EQ(p.refCount(), 0);
	SharedPtr<Base> copy(p);
	EXPECT_FALSE(copy);
	EXPECT_TRUE(copy == nullptr);
}

TEST_F(PtrTest, lastStrongReferenceDestroysTheObject) {
	{
		SharedPtr<Base> a(new Base());
		EXPECT_EQ(a.refCount(), 1);
		{
			SharedPtr<Base> b = a;
			EXPECT_EQ(a.refCount(), 2);
			EXPECT_TRUE(a == b);
		}
		EXPECT_EQ(a.refCount(), 1);
		EXPECT_EQ(Base::live, 1);
	}
	EXPECT_EQ(Base::live, 0);
}

TEST_F(PtrTest, selfAssignmentKeepsTheObject) {
	SharedPtr<Base> a(new Base());
	// Going through a reference makes the self-assignment less obvious to the compiler, which may
	// warn about a plain a = a.
	SharedPtr<Base> &alias = a;
	// Releasing the old object before taking the new reference would drop the count from 1 to 0
	// and destroy the object that is about to be kept.
	a = alias;
	EXPECT_EQ(a.refCount(), 1);
	EXPECT_EQ(Base::live, 1);
	a.reset(alias);
	EXPECT_EQ(a.refCount(), 1);
	EXPECT_EQ(Base::live, 1);
}

TEST_F(PtrTest, assignmentReleasesThePreviousObject) {
	SharedPtr<Base> a(new Base());
	SharedPtr<Base> b(new Base());
	EXPECT_EQ(Base::live, 2);
	// The count of a's old object falls to 0 and destroys it, while b's object goes from 1 to 2.
	a = b;
	EXPECT_EQ(Base::live, 1);
	EXPECT_EQ(b.refCount(), 2);
	a.reset();
	b = SharedPtr<Base>();
	EXPECT_EQ(Base::live, 0);
}

TEST_F(PtrTest, weakPointerNeverRevivesADeadObject) {
	SharedPtr<Base> strong(new Base());
	WeakPtr<Base> weak(strong);
	EXPECT_FALSE(weak.expired());
	{
		SharedPtr<Base> again(weak);
		EXPECT_TRUE(again);
		// The two are strong and again; the weak pointer does not count.
		EXPECT_EQ(strong.refCount(), 2);
	}
	strong.reset();
	EXPECT_EQ(Base::live, 0); // object gone, control block kept by the weak one
	EXPECT_TRUE(weak.expired());
	// With the object gone, a strong pointer made from the weak one comes out empty instead of
	// dangling.
	SharedPtr<Base> late(weak);
	EXPECT_FALSE(late);
	weak.reset(); // last reference: the control block goes (ASan checks)
}

TEST_F(PtrTest, deletesThroughTheTypeItWasCreatedWith) {
	{
		SharedPtr<Base> p(new Derived());
		// The temporary SharedPtr<Derived> dies at the end of this statement, so q has to share
		// its count to keep the object until the scope closes.
		SharedPtr<Base> q = SharedPtr<Derived>(new Derived());
	}
	EXPECT_EQ(Derived::derivedDestroyed, 2);
	EXPECT_EQ(Base::live, 0);
}

TEST_F(PtrTest, customDeleterIsUsed) {
	{
		// Memory from new[] has to be released with delete[], which the default single-object
		// delete would not do.
		SharedPtr<byte> bytes(new byte[16], Common::ArrayDeleter<byte>());
		bytes.get()[15] = 1;
	}
	SUCCEED(); // a mismatched delete would be reported by ASan
}

TEST_F(PtrTest, disposablePtrOwnsOnlyWhenAsked) {
	Base *kept = new Base();
	{
		// With NO the pointer only borrows, so kept survives this scope and can be handed to the
		// owning pointer below.
		DisposablePtr<Base> p(kept, DisposeAfterUse::NO);
		EXPECT_EQ(p.get(), kept);
	}
	EXPECT_EQ(Base::live, 1);
	{
		DisposablePtr<Base> p(kept, DisposeAfterUse::YES);
	}
	EXPECT_EQ(Base::live, 0);
}

TEST_F(PtrTest, disposablePtrFromSharedKeepsTheObjectAlive) {
	SharedPtr<Base> shared(new Base());
	{
		DisposablePtr<Base> p(shared);
		EXPECT_EQ(shared.refCount(), 2);
		EXPECT_EQ(p.getDispose(), DisposeAfterUse::NO);
		// p reports NO yet holds a strong reference of its own, so the count goes from 2 to 1 here
		// and reaches 0 only when p leaves the scope.
		shared.reset();
		EXPECT_EQ(Base::live, 1);
	}
	EXPECT_EQ(Base::live, 0);
}

TEST(PtrDeathTest, arrowOnAnEmptyPointerEndsTheProgram) {
	SharedPtr<Base> empty;
	// The operator is called by name because empty-> would need a member to follow it.
	EXPECT_DEATH(empty.operator->(), "_pointer");
}

class Counter : public Common::Singleton<Counter> {
public:
	static int constructed;
	int value = 0;

private:
	// The constructor is private, so the base class needs friendship to create the instance.
	friend class Common::Singleton<Counter>;
	Counter() { ++constructed; }
};
int Counter::constructed = 0;

TEST(SingletonTest, firstUseConstructsOnce) {
	// Holds only as long as nothing in the process has called instance() before this point.
	EXPECT_FALSE(Counter::hasInstance());
	EXPECT_EQ(Counter::constructed, 0);
	Counter &first = Counter::instance();
	first.value = 5;
	Counter &second = Counter::instance();
	EXPECT_EQ(&first, &second);
	EXPECT_EQ(second.value, 5);
	EXPECT_EQ(Counter::constructed, 1);
}

} // namespace
