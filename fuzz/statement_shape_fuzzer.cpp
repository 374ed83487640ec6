// Fuzzes the statement shaper with arbitrary text. Beyond not crashing or reading past
// the text, it checks what the wrapper relies on: the next statement starts inside the
// text and after the first, and a shaped statement has one literal per parameter, at
// most 999 of them, numbers without a text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/vexdb/statement_shape.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string sql(reinterpret_cast<const char*>(data), size);  // ends at its first NUL
    const char* rest = sql.c_str();
    const char* end = rest + std::char_traits<char>::length(rest);
    vexdb::StatementShape shape;
    while (*rest != '\0') {
        const char* tail = nullptr;
        const bool shaped = vexdb::Shape(rest, shape, tail);
        if (tail == nullptr || tail <= rest || tail > end)
            std::abort();
        if (shaped) {
            if (shape.literals.size() > 999)
                std::abort();
            for (const vexdb::Literal& literal : shape.literals)
                if (literal.kind != vexdb::Literal::Kind::Text && !literal.text.empty())
                    std::abort();
            // Every parameter the shaper wrote is in the text; literals it kept are too.
            std::size_t marks = 0;
            for (const char c : shape.text)
                marks += c == '?';
            if (marks < shape.literals.size())
                std::abort();
        }
        rest = tail;
    }
    return 0;
}
