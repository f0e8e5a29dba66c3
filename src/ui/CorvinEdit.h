#pragma once
// The numeric edit field: it takes only the characters of a number (a
// typed comma becomes a point) and, when left or on Enter, clamps the value
// to its limits and rewrites it with a fixed number of decimals.
#include <string>

#include "platform/vcl/components.h"

namespace vx::ui {

namespace vcl = platform::vcl;

enum class TTypeValeur { tvInteger, tvFloat };

class TCorvinEdit : public vcl::TEdit {
 public:
  TCorvinEdit();

  TTypeValeur TypeValeur() const { return typeValeur_; }
  void SetTypeValeur(TTypeValeur t);
  int NumDec() const { return numDec_; }
  void SetNumDec(int n);
  bool HasMinValue() const { return hasMinValue_; }
  void SetHasMinValue(bool b);
  bool HasMaxValue() const { return hasMaxValue_; }
  void SetHasMaxValue(bool b);
  double MinValue() const { return minValue_; }
  void SetMinValue(double v);
  double MaxValue() const { return maxValue_; }
  void SetMaxValue(double v);
  void SetAlignment(vcl::TAlignment a) override;

  // Reads the text, clamps it to the limits and writes it back formatted.
  void Validate();
  // The characters the filter lets through.
  std::string AllowedChars() const;

  void KeyPress(char& key) override;
  void DoExit() override;
  void CommitPending() override;

 private:
  void Recreate();

  TTypeValeur typeValeur_ = TTypeValeur::tvFloat;
  int numDec_ = 3;
  bool hasMinValue_ = true;
  bool hasMaxValue_ = true;
  double minValue_ = -1000;
  double maxValue_ = 1000;
};

// The text as a number with the decimal point "." (blanks around allowed);
// false when it is not one.
bool TryTextToFloat(const std::string& text, double& value);
// `value` in fixed notation with `precision` significant digits and
// `digits` decimals (scientific notation when the integer part needs more
// digits than the precision).
std::string FloatToStrFixed(double value, int precision, int digits);

}  // namespace vx::ui
