/*
 * Compiles a plural rule into a flat vector of nodes and evaluates it recursively. parse() clears
 * the default nodes and runs Parser, a recursive-descent parser that appends each node after its
 * operands. Every operand index is therefore smaller than its parent's, and the last node built is
 * the root. evaluate() walks from root_ through the a, b and c indices and computes operands only
 * when an operator needs them.
 */
#include "utils/plural_expression.h"

#include <cctype>

namespace tarvio {

// Recursive descent over the C grammar subset, building nodes_ bottom-up.
class PluralExpression::Parser {
  public:
    // Reads the text through a view and appends to the caller's vector through a reference, so
    // both must outlive the parser; parse() keeps both alive for the call.
    Parser(std::string_view text, std::vector<Node>& nodes) : text_(text), nodes_(nodes) {}

    // Fails unless the whole text, apart from trailing blanks, forms one expression: "n != 1"
    // parses, but "n != 1)" leaves ")" unread and fails.
    std::optional<int> parse_all() {
        auto root = conditional();
        skip_space();
        if (!root || pos_ != text_.size())
            return std::nullopt;
        return root;
    }

  private:
    // Deep nesting is never needed by a real rule; the cap keeps a hostile
    // catalog from exhausting the stack.
    static constexpr int MAX_DEPTH = 64;

    // Lowest precedence and right-associative: "a ? b : c ? d : e" nests as a ? b : (c ? d : e)
    // because the false branch recurses here. Every nesting level, including each parenthesised
    // group, counts toward MAX_DEPTH.
    std::optional<int> conditional() {
        if (++depth_ > MAX_DEPTH)
            return std::nullopt;
        auto cond = binary(0);
        if (cond && accept("?")) {
            auto yes = conditional();
            if (!yes || !accept(":"))
                return std::nullopt;
            auto no = conditional();
            if (!no)
                return std::nullopt;
            // a holds the condition, b the true branch and c the false branch.
            cond = add({Op::Conditional, 0, *cond, *yes, *no});
        }
        --depth_;
        return cond;
    }

    // Binary operators by rising precedence level.
    struct BinaryOp {
        const char* token;
        Op op;
        int level;
    };
    static constexpr BinaryOp BINARY_OPS[] = {
        {"||", Op::Or, 0},       {"&&", Op::And, 1},    {"==", Op::Equal, 2},
        {"!=", Op::NotEqual, 2}, {"<=", Op::LessEq, 3}, {">=", Op::GreaterEq, 3},
        {"<", Op::Less, 3},      {">", Op::Greater, 3}, {"+", Op::Add, 4},
        {"-", Op::Sub, 4},       {"*", Op::Mul, 5},     {"/", Op::Div, 5},
        {"%", Op::Mod, 5},
    };
    static constexpr int UNARY_LEVEL = 6;

    // Precedence climbing: each level parses the next-higher level for its operands, so "n%10==1"
    // builds Mod before Equal. The loop makes operators of one level left-associative, so "n-1-1"
    // is (n-1)-1.
    std::optional<int> binary(int level) {
        if (level == UNARY_LEVEL)
            return unary();
        auto left = binary(level + 1);
        while (left) {
            const BinaryOp* found = nullptr;
            for (const auto& candidate : BINARY_OPS) {
                if (candidate.level == level && accept(candidate.token)) {
                    found = &candidate;
                    break;
                }
            }
            if (!found)
                break;
            auto right = binary(level + 1);
            if (!right)
                return std::nullopt;
            left = add({found->op, 0, *left, *right});
        }
        return left;
    }

    // Prefix "!" binds tighter than every binary operator and may repeat: "!!n" builds
    // Not(Not(n)), with each "!" counted toward MAX_DEPTH.
    std::optional<int> unary() {
        if (accept("!")) {
            if (++depth_ > MAX_DEPTH)
                return std::nullopt;
            auto operand = unary();
            --depth_;
            if (!operand)
                return std::nullopt;
            return add({Op::Not, 0, *operand});
        }
        return primary();
    }

    // Accepts a parenthesised conditional, the single letter n or a decimal constant. Parentheses
    // add no node; they return the inner expression's index.
    std::optional<int> primary() {
        skip_space();
        if (accept("(")) {
            auto inner = conditional();
            if (!inner || !accept(")"))
                return std::nullopt;
            return inner;
        }
        if (pos_ < text_.size() && text_[pos_] == 'n') {
            ++pos_;
            return add({Op::Variable});
        }
        if (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            unsigned long value = 0;
            while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
                // Digits accumulate left to right: "42" gives 4, then 42.
                value = value * 10 + static_cast<unsigned long>(text_[pos_] - '0');
                ++pos_;
            }
            return add({Op::Number, value});
        }
        return std::nullopt;
    }

    // Skips leading blanks, then consumes the token only on an exact match.
    bool accept(std::string_view token) {
        skip_space();
        if (text_.substr(pos_, token.size()) != token)
            return false;
        // "<" must not swallow the first half of "<=", "!" not that of "!=".
        if (token.size() == 1 && pos_ + 1 < text_.size() && text_[pos_ + 1] == '=' &&
            (token == "<" || token == ">" || token == "!")) {
            return false;
        }
        pos_ += token.size();
        return true;
    }

    void skip_space() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
            ++pos_;
        }
    }

    // Returns the new node's index. Operands are always added first, so their indices are smaller.
    int add(Node node) {
        nodes_.push_back(node);
        return static_cast<int>(nodes_.size() - 1);
    }

    std::string_view text_;
    std::vector<Node>& nodes_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

PluralExpression::PluralExpression() {
    // n is node 0, the constant 1 is node 1, and the root NotEqual at 2 compares them. The rule
    // gives 0 for n=1 and 1 for any other count.
    nodes_ = {{Op::Variable}, {Op::Number, 1}, {Op::NotEqual, 0, 0, 1}};
    root_ = 2;
}

std::optional<PluralExpression> PluralExpression::parse(std::string_view text) {
    PluralExpression expr;
    // The default rule's nodes are removed so that the parsed nodes' indices start at 0.
    expr.nodes_.clear();
    auto root = Parser(text, expr.nodes_).parse_all();
    if (!root)
        return std::nullopt;
    expr.root_ = *root;
    return expr;
}

unsigned long PluralExpression::evaluate(unsigned long n) const {
    return evaluate_(root_, n);
}

unsigned long PluralExpression::evaluate_(int index, unsigned long n) const {
    const Node& node = nodes_[static_cast<std::size_t>(index)];
    // Operands are computed only when called, so And and Or stop after a decisive left side and
    // Conditional computes just one branch.
    auto a = [&] { return evaluate_(node.a, n); };
    auto b = [&] { return evaluate_(node.b, n); };
    switch (node.op) {
        case Op::Number:
            return node.value;
        case Op::Variable:
            return n;
        case Op::Not:
            return a() == 0 ? 1 : 0;
        case Op::Mul:
            return a() * b();
        case Op::Div: {
            // The divisor is computed first, and a zero divisor gives 0 without dividing: "n/0"
            // evaluates to 0.
            unsigned long d = b();
            return d == 0 ? 0 : a() / d;
        }
        case Op::Mod: {
            unsigned long d = b();
            return d == 0 ? 0 : a() % d;
        }
        case Op::Add:
            return a() + b();
        case Op::Sub:
            // Unsigned arithmetic: 1 - 2 wraps to the largest unsigned long.
            return a() - b();
        // Comparisons yield 0 or 1, since bool converts to unsigned long.
        case Op::Less:
            return a() < b();
        case Op::Greater:
            return a() > b();
        case Op::LessEq:
            return a() <= b();
        case Op::GreaterEq:
            return a() >= b();
        case Op::Equal:
            return a() == b();
        case Op::NotEqual:
            return a() != b();
        case Op::And:
            return (a() != 0 && b() != 0) ? 1 : 0;
        case Op::Or:
            return (a() != 0 || b() != 0) ? 1 : 0;
        case Op::Conditional:
            // Example with "(n==1 ? 0 : n>=2 && n<=4 ? 1 : 2)": n=1 gives 0, n=3 gives 1 and n=5
            // gives 2.
            return a() != 0 ? b() : evaluate_(node.c, n);
    }
    return 0;
}

}  // namespace tarvio
