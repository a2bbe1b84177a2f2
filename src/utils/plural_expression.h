// PluralExpression: the C-like "plural=" expression of a gettext catalog's
// Plural-Forms header (for example "(n != 1)" or the three-form rules of
// Slavic languages), parsed once and evaluated for a count.
//
// Supports the operators gettext catalogs use: ?: || && == != < > <= >=
// + - * / % ! and parentheses, the variable n and decimal constants, with
// C precedence and unsigned arithmetic. Division by zero yields 0.
//
// Threads: immutable after parse(); evaluate() may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvio {

class PluralExpression {
  public:
    /// The expression "n != 1" (English, German, most Germanic languages).
    PluralExpression();

    /// Parses an expression; no value when the text is not a valid expression.
    static std::optional<PluralExpression> parse(std::string_view text);

    /// The expression's value for the count n.
    unsigned long evaluate(unsigned long n) const;

  private:
    enum class Op : std::uint8_t {
        Number,
        Variable,
        Not,
        Mul,
        Div,
        Mod,
        Add,
        Sub,
        Less,
        Greater,
        LessEq,
        GreaterEq,
        Equal,
        NotEqual,
        And,
        Or,
        Conditional
    };
    struct Node {
        Op op;
        unsigned long value = 0;     // Number only
        int a = -1, b = -1, c = -1;  // operand node indices
    };
    class Parser;

    unsigned long evaluate_(int node, unsigned long n) const;

    std::vector<Node> nodes_;
    int root_ = 0;
};

}  // namespace tarvio
