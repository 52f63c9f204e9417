#include <gtest/gtest.h>

#include "platform/text/DateTime.h"
#include "platform/db/IBError.h"
#include "platform/db/Params.h"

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
  target.AssignValues(source);
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(target[0].AsInteger(), 1);
  EXPECT_EQ(target[1].AsString(), "new");
  EXPECT_EQ(target[1].DataType(), ftString);
  EXPECT_EQ(target[1].Name(), "B");
}

TEST(Params, TextForms) {
  EXPECT_EQ(VariantToText(std::int64_t{-12}), "-12");
  EXPECT_EQ(VariantToText(12.5), "12.5");
  EXPECT_EQ(VariantToText(0.1), "0.1");
  EXPECT_EQ(VariantToText(TVarDateTime{EncodeDate(2008, 12, 25)}), "25.12.2008");
  EXPECT_EQ(VariantToText(TVarDateTime{EncodeDate(2008, 12, 25) + EncodeTime(10, 30, 5, 0)}),
            "25.12.2008 10:30:05");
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
