/*
 * Checks a numeric edit control and the number conversion beneath it. Typed characters go through
 * a key filter, while pasted text bypasses it and is put right only on leaving the edit or on
 * Enter. That validation reads the value, clamps it to whichever bounds are switched on and writes
 * it back with the set number of decimals.
 */
#include <gtest/gtest.h>

#include "platform/vcl/form.h"
#include "ui/CorvinEdit.h"

using namespace vx::platform::vcl;
using vx::ui::TCorvinEdit;
using vx::ui::TTypeValeur;

namespace {

struct EditForm : TForm {
  EditForm() : TForm("frmEdit") {
    ed = Add<TCorvinEdit>(this, "ed");
    other = Add<TButton>(this, "btOther", "x");
    ed->OnExit = [this](TComponent&) { exitText = ed->Text(); };
  }
  TCorvinEdit* ed;
  TButton* other;
  // Marks that the exit handler has not run; the Enter test relies on it.
  std::string exitText = "(none)";
};

TEST(CorvinEditTest, DefaultsAreThoseOfTheDesign) {
  TCorvinEdit e;
  EXPECT_EQ(e.Text(), "0.000");
  EXPECT_EQ(e.Alignment(), TAlignment::taRightJustify);
  EXPECT_EQ(e.TypeValeur(), TTypeValeur::tvFloat);
  EXPECT_EQ(e.NumDec(), 3);
  EXPECT_TRUE(e.HasMinValue() && e.HasMaxValue());
  EXPECT_EQ(e.MinValue(), -1000);
  EXPECT_EQ(e.MaxValue(), 1000);
}

TEST(CorvinEditTest, TheKeyFilterTakesOnlyTheCharactersOfANumber) {
  const struct {
    TTypeValeur type;
    const char* typed;
    const char* shown;
  } cases[] = {
      {TTypeValeur::tvFloat, "1,5", "1.5"},
      {TTypeValeur::tvInteger, "1,5", "15"},
      {TTypeValeur::tvFloat, "a1b.2e", "1.2"},
      {TTypeValeur::tvInteger, "x-3+", "-3+"},
      {TTypeValeur::tvFloat, "2\xC3\xA9", "2"},  // an accented letter is not a digit
  };
  for (const auto& c : cases) {
    EditForm f;
    f.ed->SetTypeValeur(c.type);
    f.ed->SetText("");
    f.UserType(*f.ed, c.typed);
    EXPECT_EQ(f.ed->Text(), c.shown) << c.typed;
  }
  // Control characters pass: backspace deletes.
  EditForm f;
  // The default "0.000" is not cleared here, so the expected "1" also shows that typing replaces
  // it.
  f.UserType(*f.ed, "12");
  f.UserKey(VK_BACK);
  EXPECT_EQ(f.ed->Text(), "1");
}

TEST(CorvinEditTest, LeavingClampsAndRewritesTheValueThenCallsTheFormsHandler) {
  // Text that is no number counts as 0 and is then clamped: "1-2" gives 0.000, but "-+" with a
  // minimum of 5 gives 5.000. A negative value that rounds to zero loses its sign, and 2.675 must
  // become 2.68 although its binary value lies slightly below the half.
  const struct {
    TTypeValeur type;
    int numDec;
    bool hasMin;
    double min;
    bool hasMax;
    double max;
    const char* text;
    const char* shown;
  } cases[] = {
      {TTypeValeur::tvFloat, 5, true, 1e-05, false, 0, "0", "0.00001"},
      {TTypeValeur::tvInteger, 3, true, -1000, true, 1000, "12.6", "13"},
      {TTypeValeur::tvFloat, 3, true, -1000, true, 1000, "", "0.000"},
      {TTypeValeur::tvFloat, 3, true, -1000, true, 1000, "1-2", "0.000"},
      {TTypeValeur::tvFloat, 3, true, 5, true, 1000, "-+", "5.000"},
      {TTypeValeur::tvFloat, 3, true, -1000, true, 1000, "1e9", "1000.000"},
      {TTypeValeur::tvFloat, 2, false, 0, false, 0, "-0.004", "0.00"},
      {TTypeValeur::tvFloat, 2, false, 0, false, 0, " 2.675 ", "2.68"},
      {TTypeValeur::tvFloat, 3, false, 0, false, 0, "9.9996", "10.000"},
      {TTypeValeur::tvInteger, 0, true, 0, true, 255, "+7", "7"},
      {TTypeValeur::tvFloat, 3, true, -1000, true, 1000, "-12.5", "-12.500"},
  };
  for (const auto& c : cases) {
    EditForm f;
    f.ed->SetTypeValeur(c.type);
    f.ed->SetNumDec(c.numDec);
    f.ed->SetHasMinValue(c.hasMin);
    f.ed->SetMinValue(c.min);
    f.ed->SetHasMaxValue(c.hasMax);
    f.ed->SetMaxValue(c.max);
    f.UserSetText(*f.ed, c.text);  // pasted: the key filter does not see it
    // Clicking the button moves the focus away, which triggers the validation and then OnExit.
    f.UserClick(*f.other);
    EXPECT_EQ(f.ed->Text(), c.shown) << c.text;
    EXPECT_EQ(f.exitText, c.shown) << "the form's handler runs after the validation";
  }
}

TEST(CorvinEditTest, EnterValidatesWithoutLeaving) {
  EditForm f;
  f.UserSetText(*f.ed, "3");
  f.UserKey(VK_RETURN);
  EXPECT_EQ(f.ed->Text(), "3.000");
  EXPECT_EQ(f.ActiveControl(), f.ed);
  EXPECT_EQ(f.exitText, "(none)");
}

TEST(CorvinEditTest, FixedNotationKeepsFourteenSignificantDigits) {
  EXPECT_EQ(vx::ui::FloatToStrFixed(1234567.891234567, 14, 3), "1234567.891");
  // Cutting to 14 digits removes the binary tail of 0.1 + 0.2, and 20 requested decimals yield 18.
  // The huge value on the next line switches to an exponent.
  EXPECT_EQ(vx::ui::FloatToStrFixed(0.1 + 0.2, 14, 20), "0.300000000000000000");
  EXPECT_EQ(vx::ui::FloatToStrFixed(1.7976931348623157e308, 14, 3), "1.7976931348623E+308");
  EXPECT_EQ(vx::ui::FloatToStrFixed(-5, 14, 0), "-5");
  double v = 0;
  EXPECT_FALSE(vx::ui::TryTextToFloat("inf", v));
  // The parser takes only the point; the comma works when typed because the key filter turns it
  // into one.
  EXPECT_FALSE(vx::ui::TryTextToFloat("1,5", v));
  EXPECT_TRUE(vx::ui::TryTextToFloat("+1.5e2", v));
  EXPECT_EQ(v, 150);
}

}  // namespace
