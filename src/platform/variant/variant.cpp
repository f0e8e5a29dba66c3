/*
 * Holds values whose type is known only at run time, alone or in arrays, and converts them on
 * request. Text and rounding go through ParseAutomationDouble, RoundToInt32 and
 * FormatAutomationDouble, so an array element read as another type converts just as a single value
 * does. A Variant shares its array with its copies until MutableArray separates them.
 * ReadFlatPoints and ReadFiniteDoubles sit on top and hand out plain, finite doubles. A conversion
 * that cannot be made throws EngineError with a description of the value.
 */
#include "platform/variant/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/engine_error.h"
#include "platform/text.h"

namespace vx::platform {

namespace {

// Being noreturn, it lets the conversion switches end in a default that returns nothing.
[[noreturn]] void TypeMismatch(const std::string& from, const char* to) {
  throw EngineError("Type mismatch: cannot convert " + from + " to " + to);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char ca = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    char cb = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (ca != cb) return false;
  }
  return true;
}

}  // namespace

std::string VarTypeName(VarType type) {
  const auto code = static_cast<std::uint16_t>(type);
  std::string prefix;
  VarType base = type;
  // The array flag is a bit added to the element type, so it is masked off before the switch; an
  // array of R8 reads "array of double".
  if (code & static_cast<std::uint16_t>(VarType::Array)) {
    prefix = "array of ";
    base = static_cast<VarType>(code & ~static_cast<std::uint16_t>(VarType::Array));
  }
  switch (base) {
    case VarType::Empty: return prefix + "empty";
    case VarType::Null: return prefix + "null";
    case VarType::I4: return prefix + "integer";
    case VarType::R8: return prefix + "double";
    case VarType::BSTR: return prefix + "string";
    case VarType::Bool: return prefix + "boolean";
    case VarType::Variant: return prefix + "variant";
    default: return prefix + "type " + std::to_string(static_cast<int>(base));
  }
}

// After trimming, the whole text must be a number with a decimal point, whatever the locale: "
// +1.5 " gives 1.5, while "1,5" stops at the comma and throws.
double ParseAutomationDouble(std::string_view text) {
  std::string_view t = Trim(text, IsWhiteSpace);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) TypeMismatch("the text \"" + std::string(text) + "\"", "a number");
  double value = 0;
  // from_chars does not accept a leading "+" nor "inf"/"nan" spelled by users
  // in another way; anything that does not consume the whole text fails.
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
  // Tested before the general failure, so that "1e400" is reported as an overflow and not as text
  // that is no number.
  if (ec == std::errc::result_out_of_range) {
    throw EngineError("Overflow: the text \"" + std::string(text) + "\" is out of the range of a double");
  }
  // from_chars itself accepts "inf" and "nan", which is why the value is checked as well.
  if (ec != std::errc() || ptr != t.data() + t.size() || !std::isfinite(value)) {
    TypeMismatch("the text \"" + std::string(text) + "\"", "a number");
  }
  return value;
}

std::int32_t RoundToInt32(double value) {
  // Has to come before the range test: comparisons with NaN are false, so NaN would get through to
  // the cast.
  if (!std::isfinite(value)) TypeMismatch(FormatAutomationDouble(value), "an integer");
  const double r = std::nearbyint(value);  // default rounding mode: halves to even
  // The range applies to the rounded value: 2147483647.4 becomes 2147483647 and fits, while
  // 2147483647.5 goes to the even 2147483648 and throws.
  if (r < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
      r > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    throw EngineError("Overflow: " + FormatAutomationDouble(value) + " does not fit a 32-bit integer");
  }
  return static_cast<std::int32_t>(r);
}

std::string FormatAutomationDouble(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buf[64];
  // Writes the shortest digits that read back as the same double, 0.1 as "0.1". That takes at most
  // 24 characters, so the buffer cannot run out.
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  return std::string(buf, ptr);
}

// --- SafeArray ---------------------------------------------------------------

SafeArray::SafeArray(VarType elementType, Storage storage, std::int32_t lowerBound)
    : elementType_(elementType), lowerBound_(lowerBound), storage_(std::move(storage)) {}

SafeArray::SafeArray(VarType elementType, std::size_t count, std::int32_t lowerBound)
    : elementType_(elementType), lowerBound_(lowerBound) {
  // The storage chosen has to agree with elementType: the accessors go by the storage, while type
  // names and comparison use elementType. A type without a storage here, such as Bool, throws.
  switch (elementType) {
    case VarType::R8: storage_ = DoubleVector(count, 0.0); break;
    case VarType::I4: storage_ = std::vector<std::int32_t>(count, 0); break;
    case VarType::BSTR: storage_ = std::vector<std::string>(count); break;
    case VarType::Variant: storage_ = std::vector<Variant>(count); break;
    default: throw EngineError("Unsupported array element type: " + VarTypeName(elementType));
  }
}

SafeArray SafeArray::FromDoubles(DoubleVector values, std::int32_t lowerBound) {
  return SafeArray(VarType::R8, Storage(std::move(values)), lowerBound);
}
SafeArray SafeArray::FromDoubles(const std::vector<double>& values, std::int32_t lowerBound) {
  return FromDoubles(DoubleVector(values.begin(), values.end()), lowerBound);
}
SafeArray SafeArray::FromDoubles(std::initializer_list<double> values, std::int32_t lowerBound) {
  return FromDoubles(DoubleVector(values), lowerBound);
}
SafeArray SafeArray::FromInts(std::vector<std::int32_t> values, std::int32_t lowerBound) {
  return SafeArray(VarType::I4, Storage(std::move(values)), lowerBound);
}
SafeArray SafeArray::FromStrings(std::vector<std::string> values, std::int32_t lowerBound) {
  return SafeArray(VarType::BSTR, Storage(std::move(values)), lowerBound);
}
SafeArray SafeArray::FromVariants(std::vector<Variant> values, std::int32_t lowerBound) {
  return SafeArray(VarType::Variant, Storage(std::move(values)), lowerBound);
}

std::size_t SafeArray::Count() const {
  return std::visit([](const auto& v) { return v.size(); }, storage_);
}

// Indices count from 0 whatever the lower bound: 3 elements with lower bound 1 are still 0 to 2.
// The accessors call this first because their own v[index] checks nothing.
void SafeArray::CheckIndex(std::size_t index) const {
  if (index >= Count()) {
    throw EngineError("Array index out of bounds: element " + std::to_string(index) + " of an array of " +
                      std::to_string(Count()));
  }
}

Variant SafeArray::At(std::size_t index) const {
  CheckIndex(index);
  return std::visit(
      [index](const auto& v) -> Variant {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::vector<Variant>>) {
          return v[index];
        } else {
          return Variant(v[index]);
        }
      },
      storage_);
}

double SafeArray::GetDouble(std::size_t index) const {
  CheckIndex(index);
  if (const auto* d = Doubles()) return (*d)[index];
  if (const auto* i = Ints()) return (*i)[index];
  return At(index).ToDouble();
}

// Doubles go through At too, where ToInt rounds halves to even: 2.5 gives 2 and 3.5 gives 4.
std::int32_t SafeArray::GetInt(std::size_t index) const {
  CheckIndex(index);
  if (const auto* i = Ints()) return (*i)[index];
  return At(index).ToInt();
}

std::string SafeArray::GetString(std::size_t index) const {
  CheckIndex(index);
  if (const auto* s = Strings()) return (*s)[index];
  return At(index).ToString();
}

// The array keeps its element type and the value is converted to it: the text "2.5" set in an
// integer array is stored as 2. If the conversion throws, the element stays as it was.
void SafeArray::Set(std::size_t index, const Variant& value) {
  CheckIndex(index);
  std::visit(
      [index, &value](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, DoubleVector>) {
          v[index] = value.ToDouble();
        } else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) {
          v[index] = value.ToInt();
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          v[index] = value.ToString();
        } else {
          v[index] = value;
        }
      },
      storage_);
}

// --- Variant -----------------------------------------------------------------

VarType Variant::Type() const {
  // The case numbers are the positions of the alternatives in value_. The conversions and Describe
  // use the same numbers, so a change of that order has to be made in all of them.
  switch (value_.index()) {
    case 0: return VarType::Empty;
    case 1: return VarType::Null;
    case 2: return VarType::I4;
    case 3: return VarType::R8;
    case 4: return VarType::Bool;
    case 5: return VarType::BSTR;
    default:
      return static_cast<VarType>(static_cast<std::uint16_t>(VarType::Array) |
                                  static_cast<std::uint16_t>(std::get<ArrayPtr>(value_)->ElementType()));
  }
}

const SafeArray* Variant::Array() const {
  const auto* p = std::get_if<ArrayPtr>(&value_);
  return p ? p->get() : nullptr;
}

SafeArray* Variant::MutableArray() {
  auto* p = std::get_if<ArrayPtr>(&value_);
  if (!p) return nullptr;
  // Copy on write: an array shared with another Variant is cloned first, so the other keeps its
  // values. A pointer obtained here should not be kept across a later copy of this Variant, since
  // the two would then share what it writes to.
  if (p->use_count() > 1) *p = std::make_shared<const SafeArray>(**p);
  // The pointer is to const so that shared copies cannot be written through;
  // here we hold the only reference.
  return const_cast<SafeArray*>(p->get());
}

// Empty counts as 0 and True as -1, as in Automation; null and arrays reach the default and throw.
double Variant::ToDouble() const {
  switch (value_.index()) {
    case 0: return 0.0;
    case 2: return std::get<std::int32_t>(value_);
    case 3: return std::get<double>(value_);
    case 4: return std::get<bool>(value_) ? -1.0 : 0.0;
    case 5: return ParseAutomationDouble(std::get<std::string>(value_));
    default: TypeMismatch(Describe(), "a double");
  }
}

std::int32_t Variant::ToInt() const {
  switch (value_.index()) {
    case 0: return 0;
    case 2: return std::get<std::int32_t>(value_);
    case 3: return RoundToInt32(std::get<double>(value_));
    case 4: return std::get<bool>(value_) ? -1 : 0;
    case 5: return RoundToInt32(ParseAutomationDouble(std::get<std::string>(value_)));
    default: TypeMismatch(Describe(), "an integer");
  }
}

bool Variant::ToBool() const {
  switch (value_.index()) {
    case 0: return false;
    case 2: return std::get<std::int32_t>(value_) != 0;
    case 3: return std::get<double>(value_) != 0.0;
    case 4: return std::get<bool>(value_);
    case 5: {
      // The two words are tried in any letter case before a number is: " TRUE " is true, "0.0"
      // false, "-1" true, and "yes" or a blank text throws.
      const std::string_view t = Trim(std::get<std::string>(value_), IsWhiteSpace);
      if (EqualsNoCase(t, "true")) return true;
      if (EqualsNoCase(t, "false")) return false;
      return ParseAutomationDouble(t) != 0.0;
    }
    default: TypeMismatch(Describe(), "a boolean");
  }
}

std::string Variant::ToString() const {
  switch (value_.index()) {
    case 0: return {};
    case 2: return std::to_string(std::get<std::int32_t>(value_));
    case 3: return FormatAutomationDouble(std::get<double>(value_));
    case 4: return std::get<bool>(value_) ? "True" : "False";
    case 5: return std::get<std::string>(value_);
    default: TypeMismatch(Describe(), "a string");
  }
}

// The failing conversions call this for their message, so it must not fail in one itself. It uses
// ToString only for integers and doubles, which ToString handles without coming back here.
std::string Variant::Describe() const {
  switch (value_.index()) {
    case 0: return "an empty value";
    case 1: return "a null value";
    case 2: return "the integer " + ToString();
    case 3: return "the double " + ToString();
    case 4: return std::string("the boolean ") + (std::get<bool>(value_) ? "True" : "False");
    case 5: return "the text \"" + std::get<std::string>(value_) + "\"";
    default: {
      const SafeArray* a = Array();
      return "an " + VarTypeName(Type()) + " of " + std::to_string(a->Count()) + " elements";
    }
  }
}

bool Variant::operator==(const Variant& other) const {
  if (value_.index() != other.value_.index()) return false;
  // Compared by content, since value_ would compare only the pointers. Nothing is converted: the
  // integer 1 differs from the double 1.0, and equal elements under different lower bounds differ
  // too.
  if (const SafeArray* a = Array()) {
    const SafeArray* b = other.Array();
    return a->ElementType() == b->ElementType() && a->LowerBound() == b->LowerBound() &&
           a->GetStorage() == b->GetStorage();
  }
  return value_ == other.value_;
}

Variant MakeVarArray(std::vector<Variant> values) { return Variant(SafeArray::FromVariants(std::move(values))); }

Variant MakeDoubleArray(DoubleVector values) { return Variant(SafeArray::FromDoubles(std::move(values))); }
Variant MakeDoubleArray(const std::vector<double>& values) { return Variant(SafeArray::FromDoubles(values)); }
Variant MakeDoubleArray(std::initializer_list<double> values) { return Variant(SafeArray::FromDoubles(values)); }

namespace {

const SafeArray& RequireArray(const Variant& v, std::string_view what) {
  const SafeArray* a = v.Array();
  if (!a) throw EngineError(std::string(what) + " must be an array, but holds " + v.Describe());
  return *a;
}

[[noreturn]] void NotFinite(std::string_view what, std::size_t index, double value, bool points) {
  std::string where = "element " + std::to_string(index);
  // Element 7 is reported as the y of point 2, from 7 % 3 = 1 and 7 / 3 = 2.
  if (points) {
    static const char* axis[] = {"x", "y", "z"};
    where += " (" + std::string(axis[index % 3]) + " of point " + std::to_string(index / 3) + ")";
  }
  throw EngineError(std::string(what) + ": " + where + " is not a finite coordinate (" +
                    FormatAutomationDouble(value) + ")");
}

std::vector<double> ReadDoubles(const Variant& v, std::string_view what, bool points) {
  const SafeArray& a = RequireArray(v, what);
  // The integer division drops an incomplete last point: of 8 values 6 are used, and the other two
  // are neither read nor checked.
  const std::size_t n = points ? a.Count() / 3 * 3 : a.Count();
  std::vector<double> out;
  if (const auto* d = a.Doubles()) {
    out.assign(d->begin(), d->begin() + static_cast<std::ptrdiff_t>(n));
  } else {
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      try {
        out[i] = a.GetDouble(i);
      } catch (const EngineError& e) {
        // The conversion error knows only the value, so the name given by the caller and the
        // element's index are put in front.
        throw EngineError(std::string(what) + ": element " + std::to_string(i) + ": " + e.what());
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(out[i])) NotFinite(what, i, out[i], points);
  }
  return out;
}

}  // namespace

std::vector<double> ReadFlatPoints(const Variant& v, std::string_view what) { return ReadDoubles(v, what, true); }

std::vector<double> ReadFiniteDoubles(const Variant& v, std::string_view what) {
  return ReadDoubles(v, what, false);
}

}  // namespace vx::platform
