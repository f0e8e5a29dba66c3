/*
 * Pins down how Variant values convert, copy and hold arrays, and how flat coordinate arrays are
 * read from them. Scalars convert on request to double, integer, boolean or text, and a conversion
 * that makes no sense throws EngineError. Arrays keep their element type and convert one element
 * at a time when it is read, so a bad element does harm only when it is reached. ReadFlatPoints
 * builds on these conversions to turn an array into x, y, z triples, and refuses input that is no
 * array or has non-finite numbers.
 */
#include "platform/variant/variant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine_error.h"

using namespace vx::platform;

namespace {

struct DoubleCase {
  Variant in;
  double expected;
};

TEST(VariantTest, ConvertsToDoubleByAutomationRules) {
  // An empty variant counts as 0 and true as -1, as in OLE Automation. Text may have spaces around
  // the number, a sign and an exponent.
  const DoubleCase cases[] = {
      {Variant(), 0.0},
      {Variant(std::int32_t{-7}), -7.0},
      {Variant(2.5), 2.5},
      {Variant(true), -1.0},
      {Variant(false), 0.0},
      {Variant("12.5"), 12.5},
      {Variant("  -3e2 "), -300.0},
      {Variant("+4"), 4.0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.in.ToDouble(), c.expected) << c.in.Describe();
}

TEST(VariantTest, RefusesWhatCannotBeConverted) {
  // Null is refused although an empty variant gives 0. An empty text, a decimal comma, trailing
  // characters and the word nan are refused too.
  const Variant bad[] = {Variant::Null(), Variant("abc"), Variant(""), Variant("12,5"), Variant("1.5x"),
                         Variant("nan"), MakeDoubleArray({1.0})};
  for (const auto& v : bad) EXPECT_THROW(v.ToDouble(), vx::EngineError) << v.Describe();
  // 3e10 is beyond the 32-bit maximum of 2147483647, so it throws and does not wrap.
  EXPECT_THROW(Variant(3e10).ToInt(), vx::EngineError);
  EXPECT_THROW(Variant("abc").ToBool(), vx::EngineError);
}

TEST(VariantTest, IntegersRoundHalvesToEven) {
  // A tie goes to the even neighbour: 2.5 gives 2, but 3.5 gives 4.
  const std::pair<double, std::int32_t> cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.49, 0}, {1e9, 1000000000}};
  for (auto [in, out] : cases) EXPECT_EQ(Variant(in).ToInt(), out) << in;
  EXPECT_EQ(Variant("6.5").ToInt(), 6);
}

TEST(VariantTest, BooleansAndTexts) {
  EXPECT_TRUE(Variant("True").ToBool());
  EXPECT_FALSE(Variant("false").ToBool());
  EXPECT_TRUE(Variant("1").ToBool());
  EXPECT_FALSE(Variant("0").ToBool());
  EXPECT_EQ(Variant(0.1).ToString(), "0.1");
  EXPECT_EQ(Variant(std::int32_t{42}).ToString(), "42");
  EXPECT_EQ(Variant(true).ToString(), "True");
  EXPECT_EQ(Variant(1234567.125).ToString(), "1234567.125");
  // What is written reads back exactly.
  const double awkward = 2000000.0 + 1.0 / 3.0;
  EXPECT_EQ(Variant(Variant(awkward).ToString()).ToDouble(), awkward);
}

TEST(VariantTest, ArraysKeepTheirElementTypeAndConvertOnRead) {
  Variant ints(SafeArray::FromInts({1, 2, 3}));
  EXPECT_EQ(ints.Type(), static_cast<VarType>(0x2000 | 3));
  EXPECT_EQ(ints.Array()->GetDouble(1), 2.0);
  Variant texts(SafeArray::FromStrings({"1.5", "x"}));
  EXPECT_EQ(texts.Array()->GetDouble(0), 1.5);
  // Building the array accepted "x"; only reading it as a number fails.
  EXPECT_THROW(texts.Array()->GetDouble(1), vx::EngineError);
  EXPECT_THROW(ints.Array()->GetDouble(3), vx::EngineError);
  Variant mixed = MakeVarArray({Variant("a"), Variant(2.0), Variant(std::int32_t{3})});
  EXPECT_EQ(mixed.Array()->ElementType(), VarType::Variant);
  EXPECT_EQ(mixed.Array()->GetString(0), "a");
  EXPECT_EQ(mixed.Array()->GetInt(1), 2);
  Variant empty = MakeDoubleArray({});
  EXPECT_EQ(empty.Array()->Count(), 0u);
  // The upper bound is the count less one, so a loop from 0 up to it does not run on an empty
  // array.
  EXPECT_EQ(empty.Array()->UpperBound(), -1);
}

TEST(VariantTest, CopiesAreIndependentValues) {
  Variant a = MakeDoubleArray({1.0, 2.0, 3.0});
  Variant b = a;
  (*b.MutableArray()->MutableDoubles())[0] = 99.0;
  EXPECT_EQ(a.Array()->GetDouble(0), 1.0);
  EXPECT_EQ(b.Array()->GetDouble(0), 99.0);
  EXPECT_FALSE(a == b);
}

// A computed output becomes the array's storage as it is (no copy of its
// hundreds of megabytes), small or large, and stays a value: a copy written
// leaves the original alone, and sizing by count still gives zeros.
TEST(VariantTest, ADoubleVectorBecomesTheArrayWithoutACopy) {
  // The second size is 9437184 doubles, or 72 MiB.
  for (const std::size_t n : {std::size_t{7}, std::size_t{9} << 20}) {  // the heap, large pages
    SCOPED_TRACE(n);
    DoubleVector values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = 0.5 * static_cast<double>(i);
    // The address is noted before the move, to show afterwards that the array took over this very
    // buffer.
    const double* storage = values.data();
    Variant a = MakeDoubleArray(std::move(values));
    // Stops the test on null, since the next line reads through the pointer.
    ASSERT_NE(a.Array()->Doubles(), nullptr);
    EXPECT_EQ(a.Array()->Doubles()->data(), storage);
    EXPECT_EQ(a.Array()->Count(), n);
    EXPECT_EQ(a.Array()->GetDouble(n - 1), 0.5 * static_cast<double>(n - 1));
    Variant b = a;
    (*b.MutableArray()->MutableDoubles())[n - 1] = -1.0;
    EXPECT_EQ(a.Array()->GetDouble(n - 1), 0.5 * static_cast<double>(n - 1));
    // Writing to the copy gave it storage of its own, which is why the original still has its last
    // element.
    EXPECT_NE(b.Array()->Doubles()->data(), storage);
    const SafeArray zeros(VarType::R8, n);
    EXPECT_EQ(std::count(zeros.Doubles()->begin(), zeros.Doubles()->end(), 0.0), static_cast<std::ptrdiff_t>(n));
  }
  const std::vector<double> plain = {1.0, -0.0};
  const Variant copied = MakeDoubleArray(plain);
  EXPECT_EQ(copied.Array()->Count(), 2u);
  // The sign bit is tested because -0.0 compares equal to 0.0, so an equality check would miss a
  // lost sign.
  EXPECT_TRUE(std::signbit(copied.Array()->GetDouble(1)));
}

TEST(FlatPointsTest, ReadsWholePointsAndIgnoresTrailingElements) {
  // Seven numbers make two whole points, and the seventh is dropped.
  const auto xyz = ReadFlatPoints(MakeDoubleArray({1, 2, 3, 4, 5, 6, 7}), "AXPoints");
  EXPECT_EQ(xyz, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  const auto fromVariants = ReadFlatPoints(MakeVarArray({Variant("1"), Variant(std::int32_t{2}), Variant(3.5)}),
                                           "AXPoints");
  EXPECT_EQ(fromVariants, (std::vector<double>{1, 2, 3.5}));
}

TEST(FlatPointsTest, RefusesNonFiniteCoordinatesAndNonArrays) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  try {
    ReadFlatPoints(MakeDoubleArray({0, 0, 0, 1, nan, 2}), "AXPoints");
    FAIL() << "a NaN coordinate was accepted";
  } catch (const vx::EngineError& e) {
    // The NaN is at flat index 4: 4 / 3 is point 1 and 4 % 3 is coordinate 1, the y, both counted
    // from zero.
    EXPECT_NE(std::string(e.what()).find("y of point 1"), std::string::npos) << e.what();
  }
  EXPECT_THROW(ReadFlatPoints(MakeDoubleArray({0, 0, std::numeric_limits<double>::infinity()}), "AXPoints"),
               vx::EngineError);
  EXPECT_THROW(ReadFlatPoints(Variant(), "AXPoints"), vx::EngineError);
  EXPECT_THROW(ReadFlatPoints(Variant(SafeArray::FromStrings({"a", "b", "c"})), "AXPoints"), vx::EngineError);
}

}  // namespace
