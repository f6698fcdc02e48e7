// Recursive-descent parser and evaluator of the dataset filter language.
#include "host/data/filter.h"

#include "host/data/text_util.h"

namespace zo {

// One node of the compiled tree. And and Or use both children, Not uses only a, and the comparison
// and null tests are leaves that hold operands instead. An operand is a field when its index is 0
// or more; at -1 the matching literal counts, so A > 5 is stored as fieldA 0, fieldB -1, litB 5.
struct FilterExpr::Node {
    enum Kind { And, Or, Not, Cmp, IsNull, IsNotNull } kind;
    enum Op { Eq, Ne, Lt, Gt, Le, Ge } op = Eq;
    // Operands of Cmp/IsNull: a field (index into names_) or a literal.
    int fieldA = -1, fieldB = -1;
    Value litA, litB;
    std::unique_ptr<Node> a, b;
};

// Defined after Node so that freeing the tree sees the complete type.
FilterExpr::~FilterExpr() = default;

namespace {

struct Token {
    enum Type { End, Ident, Number, Text, Op, LParen, RParen } type = End;
    std::string text;
    size_t pos = 0;
};

// Keeps one token of lookahead in tok_; each parse method starts on the first token of its
// construct and leaves tok_ on the first token after it. The text and the name list are held by
// reference and must outlive the parser.
class Parser {
public:
    Parser(const std::string& s, std::vector<std::string>& names) : s_(s), names_(names) {
        Advance();
    }

    // Raises when a token is left over, so A = 1 B = 2 is refused at B instead of being cut to its
    // first comparison.
    std::unique_ptr<FilterExpr::Node> ParseAll() {
        auto n = ParseOr();
        if (tok_.type != Token::End) Fail("unexpected '" + tok_.text + "'");
        return n;
    }

private:
    // Reports the start of the current token, counted from 1. Being noreturn, it lets ParseOperand
    // end without a return value.
    [[noreturn]] void Fail(const std::string& what) const {
        throw EZoDataError("bad filter '" + s_ + "' at position " + std::to_string(tok_.pos + 1) +
                           ": " + what);
    }

    // Parsing, evaluating and freeing recurse over the tree: its depth and size are bounded so
    // that no text can exhaust the stack.
    static constexpr int kMaxDepth = 200;
    // Chains of AND or OR are built in a loop and never count as nesting, yet each link deepens
    // the left side of the tree, so the node count has to bound them. N joined comparisons take
    // 2N-1 nodes: 1000 of them make 1999 and pass, 1001 make 2001 and fail.
    static constexpr int kMaxNodes = 2000;
    // Counts one level for each open parenthesis or NOT while it is in scope; both share the same
    // limit.
    struct Nested {
        explicit Nested(Parser& p) : p_(p) {
            if (++p_.depth_ > kMaxDepth)
                p_.Fail("nested more than " + std::to_string(kMaxDepth) + " deep");
        }
        ~Nested() { --p_.depth_; }
        Parser& p_;
    };
    std::unique_ptr<FilterExpr::Node> NewNode() {
        if (++nodes_ > kMaxNodes) Fail("more than " + std::to_string(kMaxNodes) + " terms");
        return std::make_unique<FilterExpr::Node>();
    }

    // Keywords reach the parser as ordinary Ident tokens and are told apart here, ignoring case.
    bool IsKeyword(const char* k) const {
        return tok_.type == Token::Ident && IEquals(tok_.text, k);
    }

    // Reads the next token into tok_ and moves pos_ past it. At the end of the text it yields End,
    // however often it is called.
    void Advance() {
        size_t i = pos_;
        while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t' || s_[i] == '\r' || s_[i] == '\n'))
            ++i;
        tok_ = Token{};
        // Set before the token is scanned so that a failure during the scan points at the token's
        // start.
        tok_.pos = i;
        if (i >= s_.size()) {
            pos_ = i;
            return;
        }
        char c = s_[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
            size_t b = i;
            while (i < s_.size() &&
                   ((s_[i] >= 'A' && s_[i] <= 'Z') || (s_[i] >= 'a' && s_[i] <= 'z') ||
                    (s_[i] >= '0' && s_[i] <= '9') || s_[i] == '_' || s_[i] == '.'))
                ++i;
            tok_.type = Token::Ident;
            tok_.text = s_.substr(b, i - b);
        } else if (c == '[') {
            // Brackets admit names the plain form can't hold, such as ones with spaces; everything
            // up to the first ] is taken as it stands.
            size_t e = s_.find(']', i);
            if (e == std::string::npos) Fail("unterminated [field name]");
            tok_.type = Token::Ident;
            tok_.text = s_.substr(i + 1, e - i - 1);
            i = e + 1;
        } else if ((c >= '0' && c <= '9') ||
                   (c == '.' && i + 1 < s_.size() && s_[i + 1] >= '0' && s_[i + 1] <= '9')) {
            // Only gathers digits and dots; whether they form a valid number is decided in
            // ParseOperand.
            size_t b = i;
            while (i < s_.size() && ((s_[i] >= '0' && s_[i] <= '9') || s_[i] == '.')) ++i;
            tok_.type = Token::Number;
            tok_.text = s_.substr(b, i - b);
        } else if (c == '\'' || c == '"') {
            char q = c;
            ++i;
            std::string t;
            for (;;) {
                if (i >= s_.size()) Fail("unterminated text");
                if (s_[i] == q) {
                    // A doubled quote stands for one quote inside the text: 'it''s' gives it's.
                    if (i + 1 < s_.size() && s_[i + 1] == q) {
                        t += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t += s_[i++];
            }
            tok_.type = Token::Text;
            tok_.text = std::move(t);
        } else if (c == '(' || c == ')') {
            tok_.type = c == '(' ? Token::LParen : Token::RParen;
            tok_.text = std::string(1, c);
            ++i;
        } else if (c == '=' || c == '<' || c == '>' || c == '!' || c == '-') {
            std::string op(1, c);
            ++i;
            // A minus never joins the operator before it, so A=-5 splits into =, - and 5.
            if (i < s_.size() && ((c == '<' && (s_[i] == '>' || s_[i] == '=')) ||
                                  (c == '>' && s_[i] == '=') || (c == '!' && s_[i] == '=')))
                op += s_[i++];
            if (op == "!") Fail("unexpected '!'");
            tok_.type = Token::Op;
            tok_.text = op;
        } else {
            tok_.text = std::string(1, c);
            Fail("unexpected character '" + tok_.text + "'");
        }
        pos_ = i;
    }

    // OR binds loosest, then AND, then NOT: A = 1 OR B = 2 AND C = 3 groups as A = 1 OR (B = 2 AND
    // C = 3).
    std::unique_ptr<FilterExpr::Node> ParseOr() {
        auto l = ParseAnd();
        while (IsKeyword("OR")) {
            Advance();
            auto n = NewNode();
            n->kind = FilterExpr::Node::Or;
            // The tree so far becomes the left child, so equal operators group from the left and
            // are evaluated in written order.
            n->a = std::move(l);
            n->b = ParseAnd();
            l = std::move(n);
        }
        return l;
    }

    std::unique_ptr<FilterExpr::Node> ParseAnd() {
        auto l = ParseNot();
        while (IsKeyword("AND")) {
            Advance();
            auto n = NewNode();
            n->kind = FilterExpr::Node::And;
            n->a = std::move(l);
            n->b = ParseNot();
            l = std::move(n);
        }
        return l;
    }

    std::unique_ptr<FilterExpr::Node> ParseNot() {
        if (IsKeyword("NOT")) {
            Nested nested(*this);
            Advance();
            auto n = NewNode();
            n->kind = FilterExpr::Node::Not;
            // Recurses to allow NOT NOT, and takes just one comparison or parenthesis: NOT A = 1
            // AND B = 2 negates only the first part.
            n->a = ParseNot();
            return n;
        }
        return ParsePrimary();
    }

    // Operand: a field (returns index) or a literal (returns -1 and sets lit).
    int ParseOperand(Value& lit) {
        bool neg = false;
        if (tok_.type == Token::Op && tok_.text == "-") {
            neg = true;
            Advance();
            if (tok_.type != Token::Number) Fail("number expected after '-'");
        }
        if (tok_.type == Token::Ident) {
            // Keywords are no operands, so A = NULL is refused here; a null test must be written
            // with IS.
            if (IsKeyword("AND") || IsKeyword("OR") || IsKeyword("NOT") || IsKeyword("IS") ||
                IsKeyword("NULL"))
                Fail("operand expected, found '" + tok_.text + "'");
            int idx = -1;
            // A name already seen, in any case, reuses its index, so each field is listed once,
            // under its first spelling.
            for (size_t i = 0; i < names_.size(); ++i)
                if (IEquals(names_[i], tok_.text)) idx = int(i);
            if (idx < 0) {
                idx = int(names_.size());
                names_.push_back(tok_.text);
            }
            Advance();
            return idx;
        }
        if (tok_.type == Token::Number) {
            // The sign joins the digits before conversion because the lowest 64-bit integer has no
            // positive counterpart that fits.
            const std::string t = (neg ? "-" : "") + tok_.text;
            // A dot decides the type: 5 becomes an integer, 5.0 a Decimal.
            if (tok_.text.find('.') == std::string::npos) {
                std::int64_t v = 0;
                if (!ParseInt64(t, v)) Fail("bad number '" + t + "'");
                lit = Value(v);
            } else {
                try {
                    lit = Value(Decimal::Parse(t));
                } catch (const EZoDataError&) {
                    // Raised anew so that the message carries the filter text and position.
                    Fail("bad number '" + t + "'");
                }
            }
            Advance();
            return -1;
        }
        if (tok_.type == Token::Text) {
            lit = Value(tok_.text);
            Advance();
            return -1;
        }
        if (tok_.type == Token::End) Fail("operand expected at the end");
        Fail("operand expected, found '" + tok_.text + "'");
    }

    std::unique_ptr<FilterExpr::Node> ParsePrimary() {
        if (tok_.type == Token::LParen) {
            // Parentheses add depth but no node; the inner tree is returned as it is.
            Nested nested(*this);
            Advance();
            auto n = ParseOr();
            if (tok_.type != Token::RParen) Fail("')' expected");
            Advance();
            return n;
        }
        auto n = NewNode();
        n->fieldA = ParseOperand(n->litA);
        if (IsKeyword("IS")) {
            Advance();
            bool isNot = false;
            if (IsKeyword("NOT")) {
                isNot = true;
                Advance();
            }
            if (!IsKeyword("NULL")) Fail("NULL expected after IS");
            Advance();
            n->kind = isNot ? FilterExpr::Node::IsNotNull : FilterExpr::Node::IsNull;
            return n;
        }
        // The minus is an Op token too, but serves only as a sign, so A - 5 is refused.
        if (tok_.type != Token::Op || tok_.text == "-") Fail("comparison operator expected");
        static const std::pair<const char*, FilterExpr::Node::Op> ops[] = {
            {"=", FilterExpr::Node::Eq}, {"<>", FilterExpr::Node::Ne}, {"!=", FilterExpr::Node::Ne},
            {"<", FilterExpr::Node::Lt}, {">", FilterExpr::Node::Gt},  {"<=", FilterExpr::Node::Le},
            {">=", FilterExpr::Node::Ge}};
        bool found = false;
        for (auto& [t, o] : ops)
            if (tok_.text == t) n->op = o, found = true;
        if (!found) Fail("unknown operator '" + tok_.text + "'");
        Advance();
        n->kind = FilterExpr::Node::Cmp;
        n->fieldB = ParseOperand(n->litB);
        return n;
    }

    const std::string& s_;
    std::vector<std::string>& names_;
    size_t pos_ = 0;
    Token tok_;
    int depth_ = 0, nodes_ = 0;
};

// AND and OR stop as soon as the left side decides, so values may not be asked for every field.
bool EvalNode(const FilterExpr::Node& n, const std::function<Value(int)>& values) {
    switch (n.kind) {
    case FilterExpr::Node::And: return EvalNode(*n.a, values) && EvalNode(*n.b, values);
    case FilterExpr::Node::Or: return EvalNode(*n.a, values) || EvalNode(*n.b, values);
    case FilterExpr::Node::Not: return !EvalNode(*n.a, values);
    case FilterExpr::Node::IsNull:
    case FilterExpr::Node::IsNotNull: {
        bool isNull = n.fieldA >= 0 ? values(n.fieldA).IsNull() : n.litA.IsNull();
        return n.kind == FilterExpr::Node::IsNull ? isNull : !isNull;
    }
    case FilterExpr::Node::Cmp: {
        Value a = n.fieldA >= 0 ? values(n.fieldA) : n.litA;
        Value b = n.fieldB >= 0 ? values(n.fieldB) : n.litB;
        // A comparison with a null is plain false, not unknown. With A null, A <> 1 therefore
        // rejects the row, while NOT (A = 1) turns the false into true and accepts it.
        if (a.IsNull() || b.IsNull()) return false;
        int c = Value::Compare(a, b);
        switch (n.op) {
        case FilterExpr::Node::Eq: return c == 0;
        case FilterExpr::Node::Ne: return c != 0;
        case FilterExpr::Node::Lt: return c < 0;
        case FilterExpr::Node::Gt: return c > 0;
        case FilterExpr::Node::Le: return c <= 0;
        case FilterExpr::Node::Ge: return c >= 0;
        }
    }
    }
    return false;
}

}  // namespace

// Raises EZoDataError on a blank or malformed text; the half-built expression is freed and the
// caller gets nothing.
std::unique_ptr<FilterExpr> FilterExpr::Compile(const std::string& text) {
    std::unique_ptr<FilterExpr> e(new FilterExpr);
    if (TrimBlanks(text).empty()) throw EZoDataError("empty filter");
    Parser p(text, e->names_);
    e->root_ = p.ParseAll();
    return e;
}

// The callback receives positions in names_, the numbering given out during parsing, and returns
// that field's value for the row under test.
bool FilterExpr::Eval(const std::function<Value(int)>& values) const {
    return EvalNode(*root_, values);
}

}  // namespace zo
