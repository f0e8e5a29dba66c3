#pragma once
// Automation values: a tagged Variant and a one-dimensional SafeArray with
// typed storage. A million points travel as one std::vector<double>, never
// as a million Variants. Copies are cheap (shared storage, copied on the
// first write) but behave as value copies, as the automation rules require.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/exchange_blocks.h"
#include "platform/large_pages.h"

namespace vx::platform {

// The allocator of the double arrays that cross the boundary. The outputs of
// a large model run to hundreds of megabytes. From a megabyte they are
// exchange blocks (see exchange_blocks.h), which the next outputs reuse;
// the very large ones (a model, a mesh's quadrilaterals) on large pages, a
// few hundred faults instead of tens of thousands. Below 64 MB they keep
// to plain pages: fresh large pages, when the system has to gather them
// first, made a pass of ten classes of some tens of megabytes each up to
// twice as slow as it was. Sizing a vector writes nothing, so that the
// threads that compute the elements are the first to touch their pages
// instead of one thread writing zeros over all of them beforehand: whoever
// sizes a DoubleVector so writes every element before the array is handed
// out.
template <class T>
struct ExchangeAllocator : LeavesElementsUnwritten {
  using value_type = T;
  ExchangeAllocator() noexcept = default;
  template <class U>
  ExchangeAllocator(const ExchangeAllocator<U>&) noexcept {}  // NOLINT: converting like std::allocator

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kKeptFrom) return static_cast<T*>(TakeExchangeBlock(bytes));
    return static_cast<T*>(::operator new(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kKeptFrom) {
      GiveExchangeBlock(p);
    } else {
      ::operator delete(p);
    }
  }


  template <class U>
  bool operator==(const ExchangeAllocator<U>&) const noexcept {
    return true;
  }
};

using DoubleVector = std::vector<double, ExchangeAllocator<double>>;

// Variant type codes, as the automation runtime numbers them.
enum class VarType : std::uint16_t {
  Empty = 0,
  Null = 1,
  I4 = 3,
  R8 = 5,
  BSTR = 8,
  Bool = 11,
  Variant = 12,
  Array = 0x2000,
};

class Variant;

class SafeArray {
 public:
  using Storage = std::variant<DoubleVector, std::vector<std::int32_t>, std::vector<std::string>,
                               std::vector<Variant>>;

  // Element type must be R8, I4, BSTR or Variant.
  SafeArray(VarType elementType, std::size_t count, std::int32_t lowerBound = 0);
  static SafeArray FromDoubles(DoubleVector values, std::int32_t lowerBound = 0);
  // Copies the values (a DoubleVector moves in without a copy).
  static SafeArray FromDoubles(const std::vector<double>& values, std::int32_t lowerBound = 0);
  static SafeArray FromDoubles(std::initializer_list<double> values, std::int32_t lowerBound = 0);
  static SafeArray FromInts(std::vector<std::int32_t> values, std::int32_t lowerBound = 0);
  static SafeArray FromStrings(std::vector<std::string> values, std::int32_t lowerBound = 0);
  static SafeArray FromVariants(std::vector<Variant> values, std::int32_t lowerBound = 0);

  VarType ElementType() const { return elementType_; }
  std::int32_t LowerBound() const { return lowerBound_; }
  std::int32_t UpperBound() const { return lowerBound_ + static_cast<std::int32_t>(Count()) - 1; }
  std::size_t Count() const;

  // Elements are addressed by position 0..Count()-1 whatever the lower bound:
  // the engine never reads the bound, it reads the elements in order.
  Variant At(std::size_t index) const;
  double GetDouble(std::size_t index) const;
  std::int32_t GetInt(std::size_t index) const;
  std::string GetString(std::size_t index) const;
  void Set(std::size_t index, const Variant& value);  // converted to the element type

  // Direct access to typed storage (nullptr when the element type differs).
  const DoubleVector* Doubles() const { return std::get_if<DoubleVector>(&storage_); }
  DoubleVector* MutableDoubles() { return std::get_if<DoubleVector>(&storage_); }
  const std::vector<std::int32_t>* Ints() const { return std::get_if<std::vector<std::int32_t>>(&storage_); }
  const std::vector<std::string>* Strings() const { return std::get_if<std::vector<std::string>>(&storage_); }
  const std::vector<Variant>* Variants() const { return std::get_if<std::vector<Variant>>(&storage_); }

  const Storage& GetStorage() const { return storage_; }

  // Arrays of more than one dimension can reach the boundary from a client
  // (a 2-D matrix); they are carried flat with their extents so that the
  // exchange properties can refuse them by name.
  std::size_t Dimensions() const { return extents_.empty() ? 1 : extents_.size(); }
  const std::vector<std::size_t>& Extents() const { return extents_; }
  void SetExtents(std::vector<std::size_t> extents) { extents_ = std::move(extents); }

 private:
  SafeArray(VarType elementType, Storage storage, std::int32_t lowerBound);
  void CheckIndex(std::size_t index) const;

  VarType elementType_;
  std::int32_t lowerBound_;
  Storage storage_;
  std::vector<std::size_t> extents_;  // empty: one dimension
};

class Variant {
 public:
  struct NullTag {
    bool operator==(const NullTag&) const = default;
  };

  Variant() = default;  // empty
  static Variant Null() {
    Variant v;
    v.value_ = NullTag{};
    return v;
  }
  Variant(std::int32_t v) : value_(v) {}  // NOLINT(google-explicit-constructor)
  Variant(double v) : value_(v) {}        // NOLINT(google-explicit-constructor)
  Variant(bool v) : value_(v) {}          // NOLINT(google-explicit-constructor)
  Variant(std::string v) : value_(std::move(v)) {}  // NOLINT(google-explicit-constructor)
  Variant(const char* v) : value_(std::string(v)) {}  // NOLINT(google-explicit-constructor)
  Variant(SafeArray a) : value_(std::make_shared<const SafeArray>(std::move(a))) {}  // NOLINT

  VarType Type() const;  // for arrays: Array | element type
  bool IsEmpty() const { return std::holds_alternative<std::monostate>(value_); }
  bool IsNull() const { return std::holds_alternative<NullTag>(value_); }
  bool IsArray() const { return std::holds_alternative<ArrayPtr>(value_); }

  // The array inside, or nullptr when this is not an array.
  const SafeArray* Array() const;
  // Copy-on-write access to the array (nullptr when not an array).
  SafeArray* MutableArray();

  // Conversions by the automation rules, with "." as decimal separator.
  // A conversion that cannot be made throws vx::EngineError.
  double ToDouble() const;
  std::int32_t ToInt() const;
  bool ToBool() const;
  std::string ToString() const;

  // Debug/readable form: type and value, used in messages.
  std::string Describe() const;

  bool operator==(const Variant& other) const;

 private:
  using ArrayPtr = std::shared_ptr<const SafeArray>;
  std::variant<std::monostate, NullTag, std::int32_t, double, bool, std::string, ArrayPtr> value_;
};

// Conversion helpers shared by Variant and SafeArray.
double ParseAutomationDouble(std::string_view text);           // throws on failure
std::int32_t RoundToInt32(double value);                        // halves to even; throws on overflow
std::string FormatAutomationDouble(double value);               // shortest text that reads back, "." separator
std::string VarTypeName(VarType type);

// Builds an array of variants (element type 12) from the given values, bounds 0..n-1.
Variant MakeVarArray(std::vector<Variant> values);

// --- Flat point layout -------------------------------------------------------
// x0, y0, z0, x1, y1, z1, ... ; trailing one or two elements are ignored.

// Reads the doubles of a flat point array. `what` names the array in messages
// ("AXPoints"). Fails when the variant is not an array, when an element does
// not convert to a double, and when a coordinate is not finite.
std::vector<double> ReadFlatPoints(const Variant& v, std::string_view what);
// Same, for any array of numbers that must be finite (no multiple-of-3 rule).
std::vector<double> ReadFiniteDoubles(const Variant& v, std::string_view what);
// Writes a double array of exactly the given values, bounds 0..n-1. A
// DoubleVector becomes the array's storage; the other forms are copied.
Variant MakeDoubleArray(DoubleVector values);
Variant MakeDoubleArray(const std::vector<double>& values);
Variant MakeDoubleArray(std::initializer_list<double> values);

}  // namespace vx::platform
