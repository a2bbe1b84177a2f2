// Plural-Forms rules as real catalogs carry them, and rejected expressions.
#include <string>

#include <gtest/gtest.h>

#include "utils/plural_expression.h"

namespace tarvio {
namespace {

TEST(PluralExpression, EvaluatesRulesOfRealLanguages) {
    const std::string russian =
        "(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)";
    const std::string arabic =
        "(n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : n%100>=11 ? 4 : 5)";
    struct Case {
        std::string rule;
        unsigned long n;
        unsigned long form;
    };
    const Case cases[] = {
        {"(n != 1)", 0, 1},
        {"(n != 1)", 1, 0},
        {"(n != 1)", 2, 1},  // de
        {"(n > 1)", 0, 0},
        {"(n > 1)", 1, 0},
        {"(n > 1)", 2, 1},  // fr
        {"0", 7, 0},        // ja
        {russian, 1, 0},
        {russian, 11, 2},
        {russian, 21, 0},
        {russian, 3, 1},
        {russian, 13, 2},
        {russian, 24, 1},
        {russian, 25, 2},
        {arabic, 0, 0},
        {arabic, 1, 1},
        {arabic, 2, 2},
        {arabic, 5, 3},
        {arabic, 99, 4},
        {arabic, 100, 5},
        {"(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2", 3, 1},  // cs
        {"!(n == 1)", 1, 0},
        {"!(n == 1)", 2, 1},
        {"!n", 0, 1},
        {"n - 1 * 2 + 3", 5, 6},
        {"(n - 1) * 2", 5, 8},
        {"n / 0 + n % 0", 9, 0},
        {"n<=1 || n>=10", 5, 0},
        {"n<=1 || n>=10", 10, 1},
        {"n != 1 && n != 2", 3, 1},
    };
    for (const auto& c : cases) {
        auto expr = PluralExpression::parse(c.rule);
        ASSERT_TRUE(expr) << c.rule;
        EXPECT_EQ(expr->evaluate(c.n), c.form) << c.rule << " n=" << c.n;
    }
    EXPECT_EQ(PluralExpression().evaluate(1), 0u);
    EXPECT_EQ(PluralExpression().evaluate(0), 1u);
}

TEST(PluralExpression, RejectsMalformedRules) {
    for (const std::string bad :
         {"", "n +", "(n", "n == 1)", "x", "n ? 1", "n ? 1 :", "n = 1", "1 2", "n & 1", "-n"}) {
        EXPECT_FALSE(PluralExpression::parse(bad)) << bad;
    }
    // A hostile catalog cannot exhaust the stack.
    EXPECT_FALSE(
        PluralExpression::parse(std::string(100000, '(') + "n" + std::string(100000, ')')));
    EXPECT_FALSE(PluralExpression::parse(std::string(100000, '!') + "n"));
}

}  // namespace
}  // namespace tarvio
