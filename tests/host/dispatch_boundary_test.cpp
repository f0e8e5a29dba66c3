// The dispatch boundary refuses what it cannot pass on faithfully: texts with
// a NUL (they would be cut at the first C-string use) and arrays nested
// deeper than any step reads. A refused put keeps the previous value.
#include <gtest/gtest.h>

#include <string>

#include "host/session.h"
#include "host/vexmont6_tlb.h"
#include "host/vxmt6_object.h"
#include "support/temp_store.h"

using namespace vx;
using namespace vx::platform;
using namespace vx::platform::automation;

namespace {

// Owns the one reference that creation hands out and gives it back at the end of the scope.
// Copying is deleted because a copy would release the same reference a second time.
struct Object {
  Object() : ptr(host::CreateTvxmt6()) {}
  ~Object() { ptr->Release(); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  host::Ivxmt6* ptr;
};

// A property put must pass its value as the named argument DISPID_PROPERTYPUT. The arguments point
// at the local copy v, which lives until Invoke returns.
HRESULT Put(host::Ivxmt6* obj, DISPID id, Variant v, EXCEPINFO* ex) {
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS p;
  p.rgvarg = &v;
  p.cArgs = 1;
  p.rgdispidNamedArgs = &named;
  p.cNamedArgs = 1;
  return obj->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, ex, nullptr);
}

HRESULT Call(host::Ivxmt6* obj, Variant arg, EXCEPINFO* ex) {
  DISPPARAMS p;
  p.rgvarg = &arg;
  p.cArgs = 1;
  return obj->Invoke(host::DISPID_lance, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, ex, nullptr);
}

// The session is shared by the whole process, so it is reset on both sides of a test to keep
// values from reaching another one.
class DispatchBoundaryTest : public ::testing::Test {
 protected:
  void SetUp() override { host::ResetSession(); }
  void TearDown() override { host::ResetSession(); }
  test::TempStore store_;
};

TEST_F(DispatchBoundaryTest, TextsWithNulAreRefusedAndTheOldValueKept) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL, where a plain C string would end at it. The cases place it at the
  // end of a text, inside one, and in an inner array.
  const Variant cases[] = {
      Variant("/tmp/drawing.dxf\0"s),
      Variant(SafeArray::FromStrings({"/tmp/drawing.dxf\0"s})),
      Variant(SafeArray::FromStrings({"ok", "a\0b"s})),
      MakeVarArray({Variant("MNT"), Variant(std::int32_t{0}), Variant("x\0y"s)}),
      MakeVarArray({MakeVarArray({Variant("in\0ner"s)})}),
  };
  Object obj;
  for (const Variant& bad : cases) {
    ASSERT_EQ(obj.ptr->put_AXData(MakeVarArray({Variant("before")})), S_OK);
    EXCEPINFO ex;
    EXPECT_EQ(Put(obj.ptr, host::DISPID_AXData, bad, &ex), DISP_E_EXCEPTION) << bad.Describe();
    EXPECT_EQ(ex.scode, E_UNEXPECTED);
    EXPECT_NE(ex.bstrDescription.find("NUL"), std::string::npos) << ex.bstrDescription;
    EXPECT_EQ(host::Session().AXData, MakeVarArray({Variant("before")}));
  }
}

TEST_F(DispatchBoundaryTest, ACommandNumberWithNulIsNotRun) {
  using namespace std::string_literals;
  Object obj;
  host::Session().resultat = 42;
  EXCEPINFO ex;
  // Cut at the NUL, this text would read as "0", a valid command.
  EXPECT_EQ(Call(obj.ptr, Variant("0\0garbage"s), &ex), DISP_E_EXCEPTION);
  EXPECT_EQ(ex.scode, E_UNEXPECTED);
  EXPECT_NE(ex.bstrDescription.find("NUL"), std::string::npos) << ex.bstrDescription;
  // Code 0 would have reset resultat: nothing ran.
  EXPECT_EQ(host::Session().resultat, 42);
}

TEST_F(DispatchBoundaryTest, ArraysNestedDeeperThanTwoAreRefused) {
  Object obj;
  const Variant oneLevel = MakeVarArray({MakeVarArray({Variant(1.0)}), Variant(2.0)});
  EXPECT_EQ(Put(obj.ptr, host::DISPID_AXPoints, oneLevel, nullptr), S_OK);
  Variant deep(1.0);
  // Three rounds wrap 1.0 in three arrays, one more than the accepted value above, whose deepest
  // number sits in two.
  for (int i = 0; i < 3; ++i) deep = MakeVarArray({deep});
  EXCEPINFO ex;
  EXPECT_EQ(Put(obj.ptr, host::DISPID_AXPoints, deep, &ex), DISP_E_EXCEPTION);
  EXPECT_NE(ex.bstrDescription.find("nested"), std::string::npos) << ex.bstrDescription;
  EXPECT_EQ(host::Session().AXPoints, oneLevel);
}

}  // namespace
