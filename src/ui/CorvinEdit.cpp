/*
 * Implements a numeric edit field and the two text conversions it rests on. Keystrokes are
 * filtered as they arrive, but the text is made a valid number only in Validate, which runs on
 * Enter, on leaving the field and on CommitPending. It parses with TryTextToFloat, clamps to the
 * limits and writes back through FloatToStrFixed. The property setters do not call Validate, so a
 * new limit or number of decimals applies to the text at the next one.
 */
#include "ui/CorvinEdit.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vx::ui {

bool TryTextToFloat(const std::string& text, double& value) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  const char* first = text.data() + b;
  const char* last = text.data() + e;
  // std::from_chars takes no leading plus, so it is skipped by hand; the second test then keeps
  // "+-5" from passing as -5.
  if (first != last && *first == '+') {
    ++first;
    if (first != last && (*first == '-' || *first == '+')) return false;
  }
  if (first == last) return false;
  double v = 0;
  auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
  // The whole text must be consumed, so "12,5" and "1.2.3" fail; from_chars also reads "inf" and
  // "nan", which isfinite rejects. `value` is left untouched on failure.
  if (ec != std::errc() || ptr != last || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::string FloatToStrFixed(double value, int precision, int digits) {
  if (!std::isfinite(value)) return "0";
  digits = std::max(0, std::min(digits, 18));
  precision = std::max(1, std::min(precision, 17));
  // The significant digits, rounded once to the precision.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
  const std::string s(buf);
  const bool negative = s[0] == '-';
  const std::size_t start = negative ? 1 : 0;
  const std::size_t ePos = s.find('e');
  std::string mantissa;
  for (std::size_t i = start; i < ePos; ++i) {
    if (s[i] != '.') mantissa += s[i];
  }
  const int exponent = std::atoi(s.c_str() + ePos + 1);
  // Zero leaves here, which also drops the sign of -0.0.
  if (mantissa.find_first_not_of('0') == std::string::npos) {
    return digits > 0 ? "0." + std::string(static_cast<std::size_t>(digits), '0') : "0";
  }
  if (exponent >= precision) {
    std::string out = negative ? "-" : "";
    out += mantissa.substr(0, 1);
    std::string rest = mantissa.substr(1);
    while (!rest.empty() && rest.back() == '0') rest.pop_back();
    if (!rest.empty()) out += "." + rest;
    out += exponent >= 0 ? "E+" : "E-";
    out += std::to_string(std::abs(exponent));
    return out;
  }
  // The digits as an integer count of 10^-(digits) units, rounded half away
  // from zero at the last decimal kept.
  const int keep = exponent + 1 + digits;  // digits of the mantissa kept
  std::string kept;
  if (keep <= 0) {
    // The first digit can still round up when none is kept: 0.006 with 2 decimals has keep 0 and
    // gives 0.01, while 0.0006 has keep -1 and gives 0.00.
    kept = (keep == 0 && mantissa[0] >= '5') ? "1" : "0";
  } else if (keep >= static_cast<int>(mantissa.size())) {
    kept = mantissa + std::string(static_cast<std::size_t>(keep) - mantissa.size(), '0');
  } else {
    kept = mantissa.substr(0, static_cast<std::size_t>(keep));
    if (mantissa[static_cast<std::size_t>(keep)] >= '5') {
      int i = static_cast<int>(kept.size()) - 1;
      while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') kept[static_cast<std::size_t>(i--)] = '0';
      // The carry ran through all the nines: 9.996 with 2 decimals turns "999" into "000", and the
      // added 1 makes "1000", that is 10.00.
      if (i < 0) {
        kept.insert(kept.begin(), '1');
      } else {
        ++kept[static_cast<std::size_t>(i)];
      }
    }
  }
  if (static_cast<int>(kept.size()) < digits + 1) {
    kept.insert(0, static_cast<std::size_t>(digits + 1) - kept.size(), '0');
  }
  std::string integer = kept.substr(0, kept.size() - static_cast<std::size_t>(digits));
  const std::string fraction = kept.substr(kept.size() - static_cast<std::size_t>(digits));
  const std::size_t nz = integer.find_first_not_of('0');
  integer = nz == std::string::npos ? "0" : integer.substr(nz);
  std::string out = integer;
  if (digits > 0) out += "." + fraction;
  // A value rounded down to nothing loses its sign: -0.001 with 2 decimals gives "0.00".
  const bool allZero = out.find_first_not_of("0.") == std::string::npos;
  return (negative && !allZero ? "-" : "") + out;
}

TCorvinEdit::TCorvinEdit() {
  vcl::TEdit::SetAlignment(vcl::TAlignment::taRightJustify);
  SetText("0.000");
}

void TCorvinEdit::Recreate() { Changed(vcl::TProp::Other); }

void TCorvinEdit::SetTypeValeur(TTypeValeur t) {
  if (t == typeValeur_) return;
  typeValeur_ = t;
  Recreate();
}

void TCorvinEdit::SetNumDec(int n) {
  if (n == numDec_) return;
  numDec_ = n;
  Recreate();
}

void TCorvinEdit::SetHasMinValue(bool b) {
  if (b == hasMinValue_) return;
  hasMinValue_ = b;
  Recreate();
}

void TCorvinEdit::SetHasMaxValue(bool b) {
  if (b == hasMaxValue_) return;
  hasMaxValue_ = b;
  Recreate();
}

void TCorvinEdit::SetMinValue(double v) {
  if (v == minValue_) return;
  minValue_ = v;
  Recreate();
}

void TCorvinEdit::SetMaxValue(double v) {
  if (v == maxValue_) return;
  maxValue_ = v;
  Recreate();
}

void TCorvinEdit::SetAlignment(vcl::TAlignment a) { vcl::TEdit::SetAlignment(a); }

std::string TCorvinEdit::AllowedChars() const {
  return typeValeur_ == TTypeValeur::tvFloat ? "0123456789-+,." : "0123456789-+";
}

void TCorvinEdit::Validate() {
  const double lo = hasMinValue_ ? minValue_ : -std::numeric_limits<double>::max();
  const double hi = hasMaxValue_ ? maxValue_ : std::numeric_limits<double>::max();
  double value = 0;
  // Text that is not a number counts as 0 before the clamping. With the default limits and
  // decimals, "2500" becomes "1000.000".
  if (!TryTextToFloat(Text(), value)) value = 0;
  if (lo > value) value = lo;
  if (value > hi) value = hi;
  SetText(FloatToStrFixed(value, 14, typeValeur_ == TTypeValeur::tvFloat ? numDec_ : 0));
}

void TCorvinEdit::KeyPress(char& key) {
  // The comma is converted before the filter, so an integer field drops it as a point. Codes below
  // 32, such as backspace, bypass the filter; the cast keeps bytes above 127 from counting as
  // negative and slipping through with them.
  if (key == ',') key = '.';
  if (static_cast<unsigned char>(key) >= 32 && AllowedChars().find(key) == std::string::npos) key = 0;
  if (key == '\r') Validate();
  vcl::TEdit::KeyPress(key);
}

void TCorvinEdit::DoExit() {
  // Validating first lets the base class and its exit handlers see the clamped text.
  Validate();
  vcl::TEdit::DoExit();
}

void TCorvinEdit::CommitPending() { Validate(); }

}  // namespace vx::ui
