// Purpose: the class registry (first registration of an id wins, creation by class id, the
// parent-chain test) and the observers of KAnyObject with Notify.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/kanyobject.h"

namespace {

// Classes of the test's own, under ids no class of the driver uses: a base, a class derived
// from it and an unrelated one. Registered by the tests that need them (each test runs in a
// process of its own).
constexpr std::int16_t kBaseId = 14000, kDerivedId = 14001, kOtherId = 14002;

// Plain registered class for the registry and observer tests; its value is the content by which a
// clone is checked. Derived extends it to give a parent chain of two steps, while Observer sits
// beside it directly under KAnyObject, so that tests can tell the exact class, the kind and an
// unrelated class apart.
class Base : public KAnyObject {
 public:
  // Only declared here; the definition follows the prototypes because it stores the address of
  // one.
  static const KClassInfo s_classInfo;
  std::int16_t GetClassId() const override { return s_classInfo.classId; }
  const char* GetClassName() const override { return s_classInfo.name; }
  KAnyObject* NewInstance() const override { return new Base(); }
  // The cast is unchecked, so other must be a Base or a class derived from it.
  void CopyFrom(const KAnyObject& other) override { value = static_cast<const Base&>(other).value; }
  int value = 0;
};

// Inherits value and CopyFrom but overrides NewInstance; with the inherited one a new object would
// be a Base and the dynamic_cast checks below would fail.
class Derived : public Base {
 public:
  static const KClassInfo s_classInfo;
  std::int16_t GetClassId() const override { return s_classInfo.classId; }
  const char* GetClassName() const override { return s_classInfo.name; }
  KAnyObject* NewInstance() const override { return new Derived(); }
};

// An observer that records its calls and answers a set result.
class Observer : public KAnyObject {
 public:
  static const KClassInfo s_classInfo;
  explicit Observer(int result = 0, std::vector<Observer*>* calls = nullptr)
      : m_result(result), m_calls(calls) {}
  std::int16_t GetClassId() const override { return s_classInfo.classId; }
  int Update(KAnyObject* sender) override {
    // Recorded before the result is returned, so an observer that answers with a failure is listed
    // as called too.
    senders.push_back(sender);
    // The list shared between observers shows the order of calls across them, which the separate
    // senders lists cannot.
    if (m_calls) m_calls->push_back(this);
    return m_result;
  }
  std::vector<KAnyObject*> senders;

 private:
  int m_result;
  std::vector<Observer*>* m_calls;
};

const Base kBasePrototype;
const Derived kDerivedPrototype;
const Observer kObserverPrototype;
// The last member links to the parent: 14001 leads to 14000, and that to KAnyObject's 10.
const KClassInfo Base::s_classInfo{"Base", kBaseId, &kBasePrototype, &KAnyObject::s_classInfo};
const KClassInfo Derived::s_classInfo{"Derived", kDerivedId, &kDerivedPrototype,
                                      &Base::s_classInfo};
const KClassInfo Observer::s_classInfo{"Observer", kOtherId, &kObserverPrototype,
                                       &KAnyObject::s_classInfo};

// May be called by several tests even in one process, because a repeated registration of an id
// changes nothing.
void RegisterTestClasses() {
  KAnyObject::RegisterClass(kBaseId, &Base::s_classInfo);
  KAnyObject::RegisterClass(kDerivedId, &Derived::s_classInfo);
  KAnyObject::RegisterClass(kOtherId, &Observer::s_classInfo);
}

TEST(ClassRegistry, KAnyObjectIsRegisteredAsTheRoot) {
  const KClassInfo* root = KAnyObject::GetClassInfo(10);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->name, "KAnyObject");
  EXPECT_EQ(root->parent, nullptr);
  // The caller owns what CreateObject returns, hence the unique_ptr.
  std::unique_ptr<KAnyObject> made(KAnyObject::CreateObject(10));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetClassId(), 10);
  EXPECT_STREQ(made->GetClassName(), "KAnyObject");
}

TEST(ClassRegistry, CreationByIdMakesTheRegisteredClass) {
  RegisterTestClasses();
  std::unique_ptr<KAnyObject> made(KAnyObject::CreateObject(kDerivedId));
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<Derived*>(made.get()), nullptr);
  EXPECT_STREQ(made->GetClassName(), "Derived");
  // The ids cover one below the index, an unregistered one inside it, its last place 14999, the
  // first id beyond it and the largest 16-bit value.
  for (std::int16_t id : {std::int16_t{-1}, std::int16_t{154}, std::int16_t{14999},
                          std::int16_t{15000}, std::int16_t{32767}}) {
    EXPECT_EQ(KAnyObject::CreateObject(id), nullptr) << id;
  }
}

TEST(ClassRegistry, TheFirstRegistrationOfAnIdWins) {
  RegisterTestClasses();
  // Taken after the test classes are registered, so that only the impostor could change it.
  const int count = KAnyObject::GetRegisteredCount();
  const KClassInfo impostor{"Impostor", kBaseId, &kDerivedPrototype, &KAnyObject::s_classInfo};
  KAnyObject::RegisterClass(kBaseId, &impostor);
  // Compares addresses: the registry hands back the very object that was registered.
  EXPECT_EQ(KAnyObject::GetClassInfo(kBaseId), &Base::s_classInfo);
  EXPECT_EQ(KAnyObject::GetRegisteredCount(), count);
}

TEST(ClassRegistry, RefusesIdsOutsideTheIndexAndClassesBeyondTheTable) {
  const KClassInfo outside{"Outside", -1, &kBasePrototype, &KAnyObject::s_classInfo};
  const int count = KAnyObject::GetRegisteredCount();
  KAnyObject::RegisterClass(-1, &outside);
  KAnyObject::RegisterClass(15000, &outside);
  EXPECT_EQ(KAnyObject::GetRegisteredCount(), count);
  // Fills the table to its 600 places with ids from 13001 upwards. Every call must use a free id,
  // or the count would stand still; at most 600 steps are needed, so the ids stay below 14000. The
  // id passed to RegisterClass counts here, not the -1 inside the class info.
  for (std::int16_t id = 1; KAnyObject::GetRegisteredCount() < 600; ++id) {
    KAnyObject::RegisterClass(static_cast<std::int16_t>(13000 + id), &outside);
  }
  // An id inside the index that the loop did not use, so the refusal can only come from the full
  // table.
  KAnyObject::RegisterClass(12999, &outside);
  EXPECT_EQ(KAnyObject::GetRegisteredCount(), 600);
  EXPECT_EQ(KAnyObject::GetClassInfo(12999), nullptr);
}

TEST(ClassRegistry, KindsFollowTheParentChainUpwardsOnly) {
  RegisterTestClasses();
  // A class counts as its own kind; the next two lines climb one and two steps of the chain.
  EXPECT_TRUE(KAnyObject::IsKindOf(kDerivedId, kDerivedId));
  EXPECT_TRUE(KAnyObject::IsKindOf(kDerivedId, kBaseId));
  EXPECT_TRUE(KAnyObject::IsKindOf(kDerivedId, 10));
  EXPECT_TRUE(KAnyObject::IsKindOf(10, 10));
  EXPECT_FALSE(KAnyObject::IsKindOf(kBaseId, kDerivedId));
  // The two share the ancestor KAnyObject, but neither is on the other's chain.
  EXPECT_FALSE(KAnyObject::IsKindOf(kDerivedId, kOtherId));
  EXPECT_FALSE(KAnyObject::IsKindOf(154, 10)) << "not registered";
}

TEST(ClassRegistry, CloneCopiesTheContentsIntoANewObjectOfTheSameClass) {
  RegisterTestClasses();
  Derived source;
  // Differs from the default 0, so a new object without copied contents would be noticed.
  source.value = 42;
  std::unique_ptr<KAnyObject> copy(KAnyObject::Clone(source));
  ASSERT_NE(dynamic_cast<Derived*>(copy.get()), nullptr);
  EXPECT_EQ(static_cast<Derived*>(copy.get())->value, 42);
}

TEST(Observers, NotifyStopsAtTheFirstFailureAndKeepsTheChangedFlag) {
  std::vector<Observer*> calls;
  // The second observer fails with 5, and the third is there to show that it is not reached.
  Observer first(0, &calls), second(5, &calls), third(0, &calls);
  KAnyObject subject;
  subject.AddObserver(&first);
  subject.AddObserver(&second);
  subject.AddObserver(&third);
  subject.SetChanged(1);
  // Notify answers with its own code 1001, not with the observer's 5.
  EXPECT_EQ(subject.Notify(), 1001);
  EXPECT_EQ(calls, (std::vector<Observer*>{&first, &second}));
  EXPECT_EQ(subject.IsChanged(), 1);
  KErrorHandler* tree = KErrorHandler::GetForCurrentThread();
  EXPECT_EQ(tree->GetCode(tree->GetLastIndex()), 1001);
  EXPECT_EQ(tree->GetText(tree->GetLastIndex()),
            "KAnyObject::Notify() Error \n\t (KANYOBJECT_ERROR_NOTIFY)");
}

TEST(Observers, NotifyCallsEachEntryAndClearsTheFlag) {
  Observer twice;
  KAnyObject subject;
  subject.AddObserver(&twice);
  // The list keeps duplicates, so one Notify calls this observer twice.
  subject.AddObserver(&twice);
  subject.SetChanged(1);
  EXPECT_EQ(subject.Notify(), 0);
  EXPECT_EQ(twice.senders, (std::vector<KAnyObject*>{&subject, &subject}));
  EXPECT_EQ(subject.IsChanged(), 0);
  subject.RemoveObserver(&twice);
  EXPECT_EQ(subject.Notify(), 0);
  EXPECT_EQ(twice.senders.size(), 2u) << "one RemoveObserver removes both entries";
}

TEST(Observers, RemovalByClassAndByKind) {
  RegisterTestClasses();
  Base base;
  Derived derived;
  Observer observer;
  KAnyObject subject;
  // The derived observer is entered twice, so removal has to find more than the first match. The
  // casts give the list a single element type.
  for (KAnyObject* o : {static_cast<KAnyObject*>(&base), static_cast<KAnyObject*>(&derived),
                        static_cast<KAnyObject*>(&observer), static_cast<KAnyObject*>(&derived)}) {
    subject.AddObserver(o);
  }
  EXPECT_TRUE(subject.HasObserverOfClass(kDerivedId));
  subject.RemoveObserversOfClass(kBaseId);
  EXPECT_FALSE(subject.HasObserverOfClass(kBaseId));
  EXPECT_TRUE(subject.HasObserverOfClass(kDerivedId)) << "the class exactly, not its kind";
  // Put back because the removal by class took it out; the removal by kind must now take Base and
  // both Derived entries and leave Observer, whose parent is KAnyObject.
  subject.AddObserver(&base);
  subject.RemoveObserversOfKind(kBaseId);
  EXPECT_FALSE(subject.HasObserverOfClass(kBaseId));
  EXPECT_FALSE(subject.HasObserverOfClass(kDerivedId));
  EXPECT_TRUE(subject.HasObserverOfClass(kOtherId));
}

TEST(Observers, ACopyStartsWithoutObserversFlagOrReference) {
  Observer observer;
  KAnyObject subject;
  subject.AddObserver(&observer);
  subject.SetChanged(1);
  // All three settings are made non-default beforehand, so that anything carried over to the copy
  // would show.
  subject.SetArchiveReference(7);
  KAnyObject copy(subject);
  EXPECT_EQ(copy.IsChanged(), 0);
  EXPECT_EQ(copy.GetArchiveReference(), 0);
  EXPECT_EQ(copy.Notify(), 0);
  EXPECT_TRUE(observer.senders.empty());
}

}  // namespace
