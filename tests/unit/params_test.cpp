/*
 * Checks the query parameter set and the conversions behind it. Parameters are made by
 * CreateParam, found by name without regard to case, and copied either whole by Assign or value by
 * value through AssignValues. The VariantTo functions are tested directly as well as through the
 * As getters, so that text, integer, float, scaled decimal and date values keep to one set of
 * rules for form, rounding and failure.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/text/DateTime.h"
#include "platform/db/IBError.h"
#include "platform/db/Params.h"
#include "TestText.h"

namespace keltrix {
namespace {

TEST(Params, ParamByNameIgnoresCaseAndRaisesForMissingName) {
  TParams params;
  params.CreateParam(ftInteger, "D_TYPE", ptInput);
  EXPECT_EQ(&params.ParamByName("d_type"), &params[0]);
  EXPECT_EQ(params.FindParam("nope"), nullptr);
  try {
    params.ParamByName("nope");
    FAIL() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Parameter 'nope' not found");
  }
}

// The CP1251 fold of the names holds in copies and across sets too.
TEST(Params, CyrillicNamesAreFoundWithoutRegardToCaseInCopies) {
  // In CP1251 ё and Ё lie outside the block where the two cases differ by 0x20, so they need a
  // fold of their own, and Е must stay a different letter.
  TParams source, copy;
  source.CreateParam(ftString, test::Cp("Дата_ё"), ptInput).SetAsString("x");
  copy.Assign(source);
  for (TParams* set : {&source, &copy}) {
    EXPECT_NE(set->FindParam(test::Cp("ДАТА_Ё")), nullptr);
    EXPECT_NE(set->FindParam(test::Cp("дата_ё")), nullptr);
    EXPECT_EQ(set->FindParam(test::Cp("ДАТА_Е")), nullptr);
  }
  TParams target;
  target.CreateParam(ftString, test::Cp("ДАТА_Ё"), ptInput);
  target.AssignValues(copy);
  EXPECT_EQ(target[0].AsString(), "x");
}

// Bound means that a value was set, not that one is there: Clear leaves a bound null, which reads
// as an empty string or 0.
TEST(Params, SettingAValueBindsAndClearKeepsBound) {
  TParam p("A", ftString, ptInput);
  EXPECT_FALSE(p.Bound());
  EXPECT_TRUE(p.IsNull());
  p.SetAsString("x");
  EXPECT_TRUE(p.Bound());
  p.Clear();
  EXPECT_TRUE(p.IsNull());
  EXPECT_TRUE(p.Bound());
  EXPECT_EQ(p.AsString(), "");
  EXPECT_EQ(p.AsInteger(), 0);
}

TEST(Params, AssignCopiesEverythingIntoNewObjects) {
  TParams source, target;
  source.CreateParam(ftInteger, "A", ptInput).SetAsInteger(7);
  source.CreateParam(ftString, "B", ptOutput);
  target.CreateParam(ftFloat, "Old", ptInput);
  target.Assign(source);
  ASSERT_EQ(target.Count(), 2);
  // Distinct addresses show that the copy has its own objects. The target's earlier parameter
  // "Old" is gone, as the count of 2 shows.
  EXPECT_NE(&target[0], &source[0]);
  EXPECT_EQ(target[0].Name(), "A");
  EXPECT_EQ(target[0].DataType(), ftInteger);
  EXPECT_EQ(target[0].ParamType(), ptInput);
  EXPECT_EQ(target[0].AsInteger(), 7);
  EXPECT_TRUE(target[0].Bound());
  EXPECT_FALSE(target[1].Bound());
  EXPECT_EQ(target[1].ParamType(), ptOutput);
}

TEST(Params, AssignValuesGoesByNameAndLeavesTheRest) {
  TParams source, target;
  source.CreateParam(ftString, "b", ptInput).SetAsString("new");
  source.CreateParam(ftString, "only_in_source", ptInput).SetAsString("x");
  target.CreateParam(ftInteger, "A", ptInput).SetAsInteger(1);
  target.CreateParam(ftInteger, "B", ptInput).SetAsInteger(2);
  // Source "b" matches target "B": value and data type come over, the target's name stays.
  // "only_in_source" adds nothing and A keeps 1.
  target.AssignValues(source);
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(target[0].AsInteger(), 1);
  EXPECT_EQ(target[1].AsString(), "new");
  EXPECT_EQ(target[1].DataType(), ftString);
  EXPECT_EQ(target[1].Name(), "B");
}

TEST(Params, TextForms) {
  EXPECT_EQ(VariantToText(std::int64_t{-12}), "-12");
  EXPECT_EQ(VariantToText(TVarDateTime{EncodeDate(2008, 12, 25)}), "25.12.2008");
  EXPECT_EQ(VariantToText(TVarDateTime{EncodeDate(2008, 12, 25) + EncodeTime(10, 30, 5, 0)}),
            "25.12.2008 10:30:05");
  // A TIME column's value: the time of day only, midnight included.
  EXPECT_EQ(VariantToText(TVarDateTime{EncodeTime(6, 5, 4, 0)}, ftTime), "06:05:04");
  EXPECT_EQ(VariantToText(TVarDateTime{0}, ftTime), "00:00:00");
  // Day 0 is 30.12.1899, so the same value 0 reads as midnight or as a date depending on the field
  // type.
  EXPECT_EQ(VariantToText(TVarDateTime{0}, ftDateTime), "30.12.1899");
}

// Numbers read as plain decimals, never in exponent form, so that their
// texts convert back to integers.
TEST(Params, NumberTextsHaveNoExponentAndNoTrailingZeros) {
  // A TVarBCD pair is an integer and its count of decimals: {1230, 2} is 12.30 and prints as 12.3.
  // INT64_MIN is the edge where changing the sign in 64 bits before printing would overflow.
  const struct {
    TVariant value;
    const char* text;
  } cases[] = {
      {12.5, "12.5"},
      {0.1, "0.1"},
      {100000.0, "100000"},
      {1000000.0, "1000000"},
      {0.0001, "0.0001"},
      {-2.5e10, "-25000000000"},
      {1e-7, "0.0000001"},
      {TVarBCD{10000000, 2}, "100000"},
      {TVarBCD{1, 4}, "0.0001"},
      {TVarBCD{-5, 2}, "-0.05"},
      {TVarBCD{1230, 2}, "12.3"},
      {TVarBCD{0, 2}, "0"},
      {TVarBCD{123456789012345678, 4}, "12345678901234.5678"},
      {TVarBCD{INT64_MIN, 18}, "-9.223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(VariantToText(c.value), c.text);
  EXPECT_EQ(VariantToInteger(VariantToText(1000000.0)), 1000000);
  EXPECT_EQ(VariantToInteger(VariantToText(TVarBCD{10000000, 2})), 100000);
}

// {12350, 2} is 123.5 and goes to 124, its negative to -124; {-12349, 2} is -123.49 and goes to
// -123.
TEST(Params, ScaledNumbersRoundToIntegersHalvesAwayFromZero) {
  const struct {
    TVarBCD value;
    std::int64_t integer;
  } cases[] = {
      {{12345, 2}, 123},  {{12350, 2}, 124},   {{-12350, 2}, -124}, {{-12349, 2}, -123},
      {{7, 0}, 7},        {{123456789012345678, 4}, 12345678901235},
  };
  for (const auto& c : cases) EXPECT_EQ(VariantToInteger(c.value), c.integer) << VariantToText(c.value);
  EXPECT_DOUBLE_EQ(VariantToFloat(TVarBCD{12345, 2}), 123.45);
}

TEST(Params, ConversionsOfTexts) {
  TParam p("A", ftString, ptInput);
  p.SetAsString(" 42 ");
  EXPECT_EQ(p.AsInteger(), 42);
  p.SetAsString("12,50");
  EXPECT_DOUBLE_EQ(p.AsFloat(), 12.5);
  p.SetAsString("25.12.2008 10:30");
  EXPECT_DOUBLE_EQ(p.AsDateTime(), EncodeDate(2008, 12, 25) + EncodeTime(10, 30, 0, 0));
}

// An empty text raises, unlike a null, which reads as 0. The text "1.5" is refused as an integer
// rather than rounded, though a scaled number is rounded.
TEST(Params, BadTextConversionsRaise) {
  for (const char* text : {"", "12x", "x", "1.5"}) {
    EXPECT_THROW(VariantToInteger(std::string(text)), EDatabaseError) << text;
  }
  EXPECT_THROW(VariantToFloat(std::string("1e")), EDatabaseError);
  for (const char* text : {"31.02.2008", "25.12.2008 word", "25/12/2008", "25.12.2008 24:00"}) {
    EXPECT_THROW(VariantToDateTime(std::string(text)), EDatabaseError) << text;
  }
}

}  // namespace
}  // namespace keltrix
