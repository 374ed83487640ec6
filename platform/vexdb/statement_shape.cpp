#include "platform/vexdb/statement_shape.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace vexdb {
namespace {

constexpr std::size_t kMaxLiterals = 999;

struct WordChars {
    bool is[256] = {};
    constexpr WordChars()
    {
        for (int c = 0; c < 256; ++c)
            is[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '$' || c >= 0x80;
    }
};
constexpr WordChars kWordChars;

bool IsWordChar(unsigned char c)
{
    return kWordChars.is[c];
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr std::size_t kLongestKeyword = 8;  // of those the scanner looks for

// A word of up to eight bytes packed into one number, so that keywords compare as
// numbers; 0 for longer words.
constexpr std::uint64_t Packed(const char* word)
{
    std::uint64_t packed = 0;
    for (std::size_t i = 0; word[i] != '\0'; ++i)
        packed |= std::uint64_t{static_cast<unsigned char>(word[i])} << (8 * i);
    return packed;
}

// The word [begin, end) in upper case, packed, when it is short enough to be a keyword
// the scanner looks for (identifiers are mostly longer).
struct KeywordText {
    std::uint64_t packed = 0;
    KeywordText(const char* begin, const char* end)
    {
        if (static_cast<std::size_t>(end - begin) > kLongestKeyword)
            return;
        for (std::size_t i = 0; begin + i != end; ++i) {
            const char c = begin[i];
            const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            packed |= std::uint64_t{static_cast<unsigned char>(upper)} << (8 * i);
        }
    }
    bool Is(std::uint64_t keyword) const { return packed == keyword; }
    bool IsAny(std::initializer_list<std::uint64_t> keywords) const
    {
        if (packed == 0)
            return false;
        for (std::uint64_t keyword : keywords)
            if (packed == keyword)
                return true;
        return false;
    }
};

// Keywords after which a "-" is a sign, not an operator.
bool ExpectsOperand(const KeywordText& word)
{
    return word.IsAny({Packed("SELECT"), Packed("WHERE"), Packed("AND"), Packed("OR"), Packed("NOT"),
                       Packed("VALUES"), Packed("SET"), Packed("THEN"), Packed("ELSE"), Packed("WHEN"),
                       Packed("IN"), Packed("IS"), Packed("LIKE"), Packed("BETWEEN"), Packed("CASE"),
                       Packed("LIMIT"), Packed("OFFSET"), Packed("ON"), Packed("BY"), Packed("RETURN")});
}

// The integer the decimal digits [begin, end) make, negated when `negative`; false
// beyond 64 bits.
bool IntegerOf(const char* begin, const char* end, bool negative, std::int64_t& value)
{
    constexpr std::uint64_t kLargest = std::uint64_t{1} << 63;  // |INT64_MIN|
    std::uint64_t magnitude = 0;
    for (const char* p = begin; p != end; ++p) {
        const auto digit = static_cast<std::uint64_t>(*p - '0');
        if (magnitude > (kLargest - digit) / 10)
            return false;  // beyond 64 bits either way
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        if (magnitude > kLargest)
            return false;
        value = magnitude == kLargest ? std::numeric_limits<std::int64_t>::min()
                                      : -static_cast<std::int64_t>(magnitude);
    }
    else {
        if (magnitude >= kLargest)
            return false;
        value = static_cast<std::int64_t>(magnitude);
    }
    return true;
}

// The double the real literal [begin, end) makes, negated when `negative`, when it is
// the one SQLite's parser makes of it: SQLite rounds correctly while the digits fit its
// 64-bit mantissa, so up to 18 significant digits, and for a normal double or zero. False
// for any other literal, which then stays in the statement's text.
bool RealOf(const char* begin, const char* end, bool negative, double& value)
{
    constexpr int kExactDigits = 18;
    int significant = 0;
    for (const char* p = begin; p != end && *p != 'e' && *p != 'E'; ++p)
        if (IsDigit(*p) && (significant > 0 || *p != '0'))
            ++significant;
    if (significant > kExactDigits)
        return false;
    const auto [parsed, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || parsed != end || (value != 0 && !std::isnormal(value)))
        return false;
    if (negative)
        value = -value;
    return true;
}

// A statement being scanned: the output text, the literals, and what the scanner knows.
class Scanner {
public:
    explicit Scanner(const char* sql) : p_(sql) {}

    bool Run(StatementShape& shape, const char*& tail)
    {
        shape.text.clear();
        shape.singleRowInsert = false;
        shape.keyTable.clear();
        shape.keyColumn.clear();
        literals_ = &shape.literals;
        copied_ = p_;
        bool ok = true;
        const char* end = nullptr;
        while (*p_ != '\0' && ok) {
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == ';' && depth_ == 0) {
                end = p_++;
                break;
            }
            // Words and blanks make up most of a statement; they are looked at first.
            if (IsWordChar(c) && !IsDigit(static_cast<char>(c)) && c != '$')
                ok = Word();
            else if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
                Spaces();
            else if (c == '\'')
                ok = TextLiteral(shape);
            else if (c == '"' || c == '`' || c == '[')
                ok = Quoted(c == '[' ? ']' : static_cast<char>(c));
            else if (c == '-' && p_[1] == '-')
                LineComment();
            else if (c == '/' && p_[1] == '*')
                ok = BlockComment();
            else if (IsDigit(static_cast<char>(c)) || (c == '.' && IsDigit(p_[1])))
                ok = Number(shape, false);
            else if (c == '-' && UnaryContext() && NumberFollows())
                ok = Number(shape, true);
            else if (c == '?' || c == ':' || c == '@' || c == '$')
                ok = false;
            else
                Punctuation(static_cast<char>(c));
        }
        if (ok)
            shape.text.append(copied_, static_cast<std::size_t>((end != nullptr ? end : p_) - copied_));
        // Skip to the end of the statement when the scan gave up.
        while (!ok && *p_ != '\0' && *p_ != ';')
            ++p_;
        if (!ok && *p_ == ';')
            ++p_;
        tail = p_;
        shape.literals.resize(literalCount_);
        if (!ok || kind_ == Kind::Other || kind_ == Kind::Unknown || literalCount_ > kMaxLiterals)
            return false;
        shape.singleRowInsert = insert_ == InsertStep::RowClosed;
        if (update_ == UpdateStep::Value) {
            shape.keyTable = updateTable_;
            shape.keyColumn = updateColumn_;
        }
        return true;
    }

private:
    enum class Kind { Unknown, Select, Write, Other };

    // The statement's text is copied into the shape in runs: up to a literal that becomes
    // a parameter, the parameter's "?", and after the last one the rest.
    void ReplaceWithParameter(StatementShape& shape, const char* literalStart)
    {
        shape.text.append(copied_, static_cast<std::size_t>(literalStart - copied_));
        shape.text += '?';
        copied_ = p_;
    }

    // The next literal, reusing the storage of the shape's earlier statements.
    Literal& NextLiteral(Literal::Kind kind)
    {
        if (literalCount_ == literals_->size())
            literals_->emplace_back();
        Literal& literal = (*literals_)[literalCount_++];
        literal.kind = kind;
        literal.integer = 0;
        literal.real = 0;
        literal.text.clear();
        return literal;
    }

    bool ParametersAllowed() const
    {
        if (afterOrder_)
            return false;
        return kind_ == Kind::Write || (kind_ == Kind::Select && afterFrom_);
    }

    // A "-" is a sign when what precedes it cannot end an operand. Keywords that end an
    // operand are rare in these statements (NULL, END); a sign after them is read as an
    // operator, which keeps its literal as it stands.
    bool UnaryContext() const
    {
        return last_ == Last::NotOperand ||
               (last_ == Last::Word && ExpectsOperand(KeywordText(lastWordStart_, lastWordEnd_)));
    }

    bool NumberFollows() const
    {
        const char* q = p_ + 1;
        while (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r')
            ++q;
        return IsDigit(*q) ||
               (*q == '.' && IsDigit(q[1]));
    }

    bool TextLiteral(StatementShape& shape)
    {
        const char* start = p_;
        const bool parameter = ParametersAllowed();
        std::string* value = parameter ? &NextLiteral(Literal::Kind::Text).text : nullptr;
        ++p_;
        for (;;) {
            const char* quote = std::strchr(p_, '\'');
            if (quote == nullptr)
                return false;
            if (value != nullptr)
                value->append(p_, static_cast<std::size_t>(quote - p_));
            p_ = quote + 1;
            if (*p_ != '\'')
                break;
            if (value != nullptr)
                *value += '\'';
            ++p_;
        }
        if (parameter)
            ReplaceWithParameter(shape, start);
        last_ = Last::Operand;
        FollowUpdateToken(Token::Other);
        return true;
    }

    bool Quoted(char close)
    {
        ++p_;
        while (*p_ != '\0' && *p_ != close)
            ++p_;
        if (*p_ == '\0')
            return false;
        ++p_;
        last_ = Last::Operand;
        FollowUpdateToken(Token::Other);
        return true;
    }

    void LineComment()
    {
        while (*p_ != '\0' && *p_ != '\n')
            ++p_;
    }

    bool BlockComment()
    {
        const char* end = std::strstr(p_ + 2, "*/");
        if (end == nullptr)
            return false;
        p_ = end + 2;
        return true;
    }

    bool Number(StatementShape& shape, bool negative)
    {
        const char* start = p_;
        if (negative) {
            ++p_;
            while (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')
                ++p_;
        }
        const char* digits = p_;
        if (p_[0] == '0' && (p_[1] == 'x' || p_[1] == 'X'))
            return false;
        bool real = false;
        while (IsDigit(*p_))
            ++p_;
        if (*p_ == '.') {
            real = true;
            ++p_;
            while (IsDigit(*p_))
                ++p_;
        }
        if (*p_ == 'e' || *p_ == 'E') {
            const char* q = p_ + 1;
            if (*q == '+' || *q == '-')
                ++q;
            if (!IsDigit(*q))
                return false;
            while (IsDigit(*q))
                ++q;
            p_ = q;
            real = true;
        }
        if (IsWordChar(static_cast<unsigned char>(*p_)) || *p_ == '.')
            return false;
        last_ = Last::Operand;
        FollowUpdateToken(real ? Token::Other : Token::Integer);
        if (!ParametersAllowed())
            return true;
        if (real) {
            double value = 0;
            if (!RealOf(digits, p_, negative, value))
                return true;  // stays in the text
            NextLiteral(Literal::Kind::Real).real = value;
        }
        else if (!IntegerOf(digits, p_, negative, NextLiteral(Literal::Kind::Integer).integer)) {
            return false;
        }
        ReplaceWithParameter(shape, start);
        return true;
    }

    bool Word()
    {
        const char* start = p_;
        while (IsWordChar(static_cast<unsigned char>(*p_)))
            ++p_;
        const std::size_t length = static_cast<std::size_t>(p_ - start);
        if (length == 1 && (*start == 'x' || *start == 'X') && *p_ == '\'')
            return false;
        // Most words are names; only a few keywords matter, told apart by length and
        // first letter before they are compared.
        const char first = static_cast<char>(*start | 0x20);
        if (kind_ == Kind::Unknown) {
            const KeywordText word(start, p_);
            if (word.Is(Packed("SELECT")))
                kind_ = Kind::Select;
            else if (word.IsAny({Packed("INSERT"), Packed("UPDATE"), Packed("DELETE"), Packed("REPLACE")}))
                kind_ = Kind::Write;
            else
                kind_ = Kind::Other;
            insert_ = word.Is(Packed("INSERT")) ? InsertStep::Insert : InsertStep::Not;
            update_ = word.Is(Packed("UPDATE")) ? UpdateStep::Update : UpdateStep::Not;
        }
        else {
            if (length == 4 && first == 'f' && depth_ == 0 && KeywordText(start, p_).Is(Packed("FROM")))
                afterFrom_ = true;
            else if (length == 5 && (first == 'o' || first == 'g') &&
                     KeywordText(start, p_).IsAny({Packed("ORDER"), Packed("GROUP")}))
                afterOrder_ = true;
            FollowInsert(start, p_, length, first);
            FollowUpdateWord(start, p_, length, first);
        }
        last_ = Last::Word;
        lastWordStart_ = start;
        lastWordEnd_ = p_;
        return true;
    }

    // A run of white space, which changes nothing the scanner knows.
    void Spaces()
    {
        while (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')
            ++p_;
    }

    // Where a single-row insert has got to: INSERT, INTO, VALUES at the top level, its
    // one parenthesised row, and nothing after it.
    enum class InsertStep { Start, Insert, Into, Values, Row, RowClosed, Not };

    void FollowInsert(const char* start, const char* end, std::size_t length, char first)
    {
        switch (insert_) {
        case InsertStep::Insert:
            insert_ = length == 4 && first == 'i' && KeywordText(start, end).Is(Packed("INTO")) ? InsertStep::Into
                                                                                                : InsertStep::Not;
            break;
        case InsertStep::Into:
            if (length == 6 && first == 'v' && depth_ == 0 && KeywordText(start, end).Is(Packed("VALUES")))
                insert_ = InsertStep::Values;
            break;
        case InsertStep::Values:
        case InsertStep::RowClosed:
            insert_ = InsertStep::Not;
            break;
        case InsertStep::Start:
        case InsertStep::Row:
        case InsertStep::Not:
            break;
        }
    }

    // Where "UPDATE table SET ... WHERE column = integer" has got to: the table named, a
    // top-level WHERE, its column, "=", the integer, and nothing after it. FROM at the
    // top level (a join) or a conflict clause rule it out.
    enum class UpdateStep { Start, Update, Table, Where, Column, Equals, Value, Not };
    enum class Token { Equals, Integer, Other };

    void FollowUpdateWord(const char* start, const char* end, std::size_t length, char first)
    {
        switch (update_) {
        case UpdateStep::Update:
            if (length == 2 && first == 'o' && KeywordText(start, end).Is(Packed("OR"))) {
                update_ = UpdateStep::Not;
            } else {
                updateTable_.assign(start, end);
                update_ = UpdateStep::Table;
            }
            break;
        case UpdateStep::Table:
            if (depth_ == 0 && length == 4 && first == 'f' && KeywordText(start, end).Is(Packed("FROM")))
                update_ = UpdateStep::Not;
            else if (depth_ == 0 && length == 5 && first == 'w' && KeywordText(start, end).Is(Packed("WHERE")))
                update_ = UpdateStep::Where;
            break;
        case UpdateStep::Where:
            updateColumn_.assign(start, end);
            update_ = UpdateStep::Column;
            break;
        case UpdateStep::Column:
        case UpdateStep::Equals:
        case UpdateStep::Value:
            update_ = UpdateStep::Not;
            break;
        case UpdateStep::Start:
        case UpdateStep::Not:
            break;
        }
    }

    void FollowUpdateToken(Token token)
    {
        switch (update_) {
        case UpdateStep::Where:
        case UpdateStep::Value:
            update_ = UpdateStep::Not;
            break;
        case UpdateStep::Column:
            update_ = token == Token::Equals ? UpdateStep::Equals : UpdateStep::Not;
            break;
        case UpdateStep::Equals:
            update_ = token == Token::Integer ? UpdateStep::Value : UpdateStep::Not;
            break;
        default:
            break;
        }
    }

    void FollowInsertPunctuation(char c)
    {
        if (insert_ == InsertStep::Values)
            insert_ = c == '(' ? InsertStep::Row : InsertStep::Not;
        else if (insert_ == InsertStep::Row && c == ')' && depth_ == 0)
            insert_ = InsertStep::RowClosed;
        else if (insert_ == InsertStep::RowClosed)
            insert_ = InsertStep::Not;
    }

    void Punctuation(char c)
    {
        if (c == '(')
            ++depth_;
        else if (c == ')' && depth_ > 0)
            --depth_;
        FollowInsertPunctuation(c);
        FollowUpdateToken(c == '=' ? Token::Equals : Token::Other);
        ++p_;
        last_ = c == ')' ? Last::Operand : Last::NotOperand;
    }

    const char* p_;
    Kind kind_ = Kind::Unknown;
    InsertStep insert_ = InsertStep::Start;
    UpdateStep update_ = UpdateStep::Start;
    std::string updateTable_;
    std::string updateColumn_;
    int depth_ = 0;
    bool afterFrom_ = false;
    bool afterOrder_ = false;
    // What the last token was, for telling a sign from an operator.
    enum class Last { NotOperand, Operand, Word };
    Last last_ = Last::NotOperand;
    const char* lastWordStart_ = nullptr;  // the last word, when last_ is Word
    const char* lastWordEnd_ = nullptr;
    std::vector<Literal>* literals_ = nullptr;
    const char* copied_ = nullptr;  // where the text not yet copied into the shape starts
    std::size_t literalCount_ = 0;
};

}  // namespace

bool Shape(const char* sql, StatementShape& shape, const char*& tail)
{
    Scanner scanner(sql);
    return scanner.Run(shape, tail);
}

}  // namespace vexdb
