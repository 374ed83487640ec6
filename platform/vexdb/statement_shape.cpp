#include "platform/vexdb/statement_shape.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vexdb {
namespace {

constexpr std::size_t kMaxLiterals = 999;

bool IsWordChar(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
}

std::string Upper(const char* begin, const char* end)
{
    std::string word(begin, end);
    for (char& c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

// A statement being scanned: the output text, the literals, and what the scanner knows.
class Scanner {
public:
    explicit Scanner(const char* sql) : p_(sql) {}

    bool Run(StatementShape& shape, const char*& tail)
    {
        shape.text.clear();
        shape.literals.clear();
        bool ok = true;
        while (*p_ != '\0' && ok) {
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == ';' && depth_ == 0) {
                ++p_;
                break;
            }
            if (c == '\'')
                ok = TextLiteral(shape);
            else if (c == '"' || c == '`' || c == '[')
                ok = Quoted(shape, c == '[' ? ']' : static_cast<char>(c));
            else if (c == '-' && p_[1] == '-')
                LineComment(shape);
            else if (c == '/' && p_[1] == '*')
                ok = BlockComment(shape);
            else if (std::isdigit(c) || (c == '.' && std::isdigit(static_cast<unsigned char>(p_[1]))))
                ok = Number(shape, false);
            else if (c == '-' && UnaryContext() && NumberFollows())
                ok = Number(shape, true);
            else if (c == '?' || c == ':' || c == '@' || c == '$')
                ok = false;
            else if (IsWordChar(c))
                ok = Word(shape);
            else
                Punctuation(shape, static_cast<char>(c));
        }
        // Skip to the end of the statement when the scan gave up.
        while (!ok && *p_ != '\0' && *p_ != ';')
            ++p_;
        if (!ok && *p_ == ';')
            ++p_;
        tail = p_;
        if (!ok || kind_ == Kind::Other || kind_ == Kind::Unknown || shape.literals.size() > kMaxLiterals)
            return false;
        return true;
    }

private:
    enum class Kind { Unknown, Select, Write, Other };

    bool ParametersAllowed() const
    {
        if (afterOrder_)
            return false;
        return kind_ == Kind::Write || (kind_ == Kind::Select && afterFrom_);
    }

    // A "-" is a sign when what precedes it cannot end an operand.
    bool UnaryContext() const { return !lastWasOperand_; }

    bool NumberFollows() const
    {
        const char* q = p_ + 1;
        while (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r')
            ++q;
        return std::isdigit(static_cast<unsigned char>(*q)) ||
               (*q == '.' && std::isdigit(static_cast<unsigned char>(q[1])));
    }

    bool TextLiteral(StatementShape& shape)
    {
        const char* start = p_;
        std::string value;
        ++p_;
        for (;;) {
            if (*p_ == '\0')
                return false;
            if (*p_ == '\'') {
                if (p_[1] == '\'') {
                    value += '\'';
                    p_ += 2;
                    continue;
                }
                ++p_;
                break;
            }
            value += *p_++;
        }
        if (ParametersAllowed()) {
            Literal literal;
            literal.kind = Literal::Kind::Text;
            literal.text = std::move(value);
            shape.literals.push_back(std::move(literal));
            shape.text += '?';
        }
        else {
            shape.text.append(start, p_);
        }
        lastWasOperand_ = true;
        return true;
    }

    bool Quoted(StatementShape& shape, char close)
    {
        const char* start = p_++;
        while (*p_ != '\0' && *p_ != close)
            ++p_;
        if (*p_ == '\0')
            return false;
        ++p_;
        shape.text.append(start, p_);
        lastWasOperand_ = true;
        return true;
    }

    void LineComment(StatementShape& shape)
    {
        const char* start = p_;
        while (*p_ != '\0' && *p_ != '\n')
            ++p_;
        shape.text.append(start, p_);
    }

    bool BlockComment(StatementShape& shape)
    {
        const char* end = std::strstr(p_ + 2, "*/");
        if (end == nullptr)
            return false;
        shape.text.append(p_, end + 2);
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
        while (std::isdigit(static_cast<unsigned char>(*p_)))
            ++p_;
        if (*p_ == '.') {
            real = true;
            ++p_;
            while (std::isdigit(static_cast<unsigned char>(*p_)))
                ++p_;
        }
        if (*p_ == 'e' || *p_ == 'E') {
            const char* q = p_ + 1;
            if (*q == '+' || *q == '-')
                ++q;
            if (!std::isdigit(static_cast<unsigned char>(*q)))
                return false;
            while (std::isdigit(static_cast<unsigned char>(*q)))
                ++q;
            p_ = q;
            real = true;
        }
        if (IsWordChar(static_cast<unsigned char>(*p_)) || *p_ == '.')
            return false;
        lastWasOperand_ = true;
        if (!ParametersAllowed()) {
            shape.text.append(start, p_);
            return true;
        }
        Literal literal;
        literal.text = (negative ? "-" : "") + std::string(digits, p_);
        if (real) {
            literal.kind = Literal::Kind::Real;
        }
        else {
            errno = 0;
            char* end = nullptr;
            literal.kind = Literal::Kind::Integer;
            literal.integer = std::strtoll(literal.text.c_str(), &end, 10);
            if (errno == ERANGE)
                return false;
        }
        shape.literals.push_back(std::move(literal));
        shape.text += '?';
        return true;
    }

    bool Word(StatementShape& shape)
    {
        const char* start = p_;
        while (IsWordChar(static_cast<unsigned char>(*p_)))
            ++p_;
        if ((p_ - start == 1) && (*start == 'x' || *start == 'X') && *p_ == '\'')
            return false;
        const std::string word = Upper(start, p_);
        if (kind_ == Kind::Unknown) {
            if (word == "SELECT")
                kind_ = Kind::Select;
            else if (word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "REPLACE")
                kind_ = Kind::Write;
            else
                kind_ = Kind::Other;
        }
        else if (word == "FROM" && depth_ == 0) {
            afterFrom_ = true;
        }
        else if (word == "ORDER" || word == "GROUP") {
            afterOrder_ = true;
        }
        shape.text.append(start, p_);
        // Keywords that end an operand are rare in these statements (NULL, END); a sign
        // after them is read as an operator, which keeps its literal as it stands.
        lastWasOperand_ = word != "SELECT" && word != "WHERE" && word != "AND" && word != "OR" &&
                          word != "NOT" && word != "VALUES" && word != "SET" && word != "THEN" &&
                          word != "ELSE" && word != "WHEN" && word != "IN" && word != "IS" &&
                          word != "LIKE" && word != "BETWEEN" && word != "CASE" && word != "LIMIT" &&
                          word != "OFFSET" && word != "ON" && word != "BY" && word != "RETURN";
        return true;
    }

    void Punctuation(StatementShape& shape, char c)
    {
        if (c == '(')
            ++depth_;
        else if (c == ')' && depth_ > 0)
            --depth_;
        shape.text += c;
        ++p_;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            return;
        lastWasOperand_ = c == ')';
    }

    const char* p_;
    Kind kind_ = Kind::Unknown;
    int depth_ = 0;
    bool afterFrom_ = false;
    bool afterOrder_ = false;
    bool lastWasOperand_ = false;
};

}  // namespace

bool Shape(const char* sql, StatementShape& shape, const char*& tail)
{
    Scanner scanner(sql);
    return scanner.Run(shape, tail);
}

}  // namespace vexdb
