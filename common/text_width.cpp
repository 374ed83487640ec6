/*
 * Measures, pads, cuts and wraps UTF-8 text by terminal columns. ForEachCharacter decodes one code
 * point at a time with ICU's U8_NEXT and passes each character's byte span and its width from
 * CodePointWidth to a callback, which may stop the walk early; the other functions use it directly
 * or through DisplayWidth.
 */
#include "common/text_width.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace {

int CodePointWidth(UChar32 code) {
    // U8_NEXT yields a negative code for malformed bytes; each such sequence counts one column.
    if (code < 0)
        return 1;
    if (code == 0x200B || u_getIntPropertyValue(code, UCHAR_GENERAL_CATEGORY) == U_NON_SPACING_MARK ||
        u_getIntPropertyValue(code, UCHAR_GENERAL_CATEGORY) == U_ENCLOSING_MARK)
        return 0;
    const int width = u_getIntPropertyValue(code, UCHAR_EAST_ASIAN_WIDTH);
    // Only East Asian Wide and Fullwidth characters take two columns; ambiguous-width characters
    // count one.
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

// Calls `visit(start, length, width)` for each character of `text` until it returns false.
template <typename Visit>
void ForEachCharacter(const std::string& text, Visit visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::int32_t length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    while (at < length) {
        const std::int32_t start = at;
        UChar32 code = 0;
        U8_NEXT(bytes, at, length, code);
        if (!visit(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start), CodePointWidth(code)))
            return;
    }
}

}  // namespace

std::size_t DisplayWidth(const std::string& text) {
    std::size_t width = 0;
    ForEachCharacter(text, [&](std::size_t, std::size_t, int columns) {
        width += static_cast<std::size_t>(columns);
        return true;
    });
    return width;
}

std::string PadRight(const std::string& text, std::size_t width) {
    const std::size_t has = DisplayWidth(text);
    return has >= width ? text : text + std::string(width - has, ' ');
}

std::string PadLeft(const std::string& text, std::size_t width) {
    const std::size_t has = DisplayWidth(text);
    return has >= width ? text : std::string(width - has, ' ') + text;
}

std::string CutToWidth(const std::string& text, std::size_t width) {
    if (DisplayWidth(text) <= width)
        return text;
    if (width == 0)
        return {};
    // Room for the ellipsis, which takes one column.
    std::size_t used = 0;
    std::size_t end = 0;
    ForEachCharacter(text, [&](std::size_t start, std::size_t length, int columns) {
        // width - 1 keeps one column for the ellipsis. E.g. "中文字" (6 columns) at width 4: 中 fits
        // in 2, 文 would reach 4 > 3, so the result is "中…", 3 columns.
        if (used + static_cast<std::size_t>(columns) > width - 1)
            return false;
        used += static_cast<std::size_t>(columns);
        end = start + length;
        return true;
    });
    return text.substr(0, end) + "…";
}

std::vector<std::string> WrapToWidth(const std::string& text, std::size_t width, std::size_t indent) {
    std::vector<std::string> lines;
    // Continuation lines need 8 columns past the indent: width 10 with indent 4 drops the indent.
    if (indent + 8 > width)
        indent = 0;
    std::string line;
    std::size_t used = 0;
    std::size_t lastBlank = std::string::npos;  // where in `line` a break may fall
    std::size_t widthAtBlank = 0;
    const std::string lead(indent, ' ');
    ForEachCharacter(text, [&](std::size_t start, std::size_t length, int columns) {
        if (used + static_cast<std::size_t>(columns) > width && !line.empty()) {
            const std::size_t minimum = lines.empty() ? 0 : indent;
            // Break at the last blank only when it lies past a continuation line's indent and at
            // least three quarters of the way in, e.g. from column 15 at width 20; otherwise cut
            // between characters and keep the blank where it is.
            if (lastBlank != std::string::npos && lastBlank > minimum && widthAtBlank * 4 >= width * 3) {
                std::string rest = line.substr(lastBlank + 1);
                line.erase(lastBlank);
                lines.push_back(line);
                line = lead + rest;
                // The moved tail's width is everything after the blank: used, less the columns
                // before it, less the blank's one column.
                used = indent + (used - widthAtBlank - 1);
            } else {
                lines.push_back(line);
                line = lead;
                used = indent;
            }
            lastBlank = std::string::npos;
        }
        if (length == 1 && text[start] == ' ') {
            lastBlank = line.size();
            widthAtBlank = used;
        }
        line.append(text, start, length);
        used += static_cast<std::size_t>(columns);
        return true;
    });
    lines.push_back(line);
    return lines;
}
