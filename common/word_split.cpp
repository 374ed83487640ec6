/*
 * Turns a UTF-8 text into search terms and joins them in the storage or query form. SplitWords
 * decodes the text into code points with their byte offsets and cuts it into blank-separated
 * pieces. SplitSegment walks each piece, taking number runs, letter runs and pairs of double-byte
 * characters, and cuts every term from the original bytes. The double-byte test uses an ICU GBK
 * converter owned by the splitter, which is opened only for AnsiCodePage::DoubleByteGbk. A
 * module-level context and splitter form the shared pair, and CreateSharedWordSplit and
 * FreeSharedWordSplit keep the context's pointer in step with the splitter's life.
 */
#include "common/word_split.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace {

// The shared pair; the context refers to the splitter.
std::unique_ptr<TSplitPer2ChineseWord> sharedSplitter;
// Declared after sharedSplitter, so if the pair is never freed, static destruction destroys the
// context before the splitter it points to.
std::unique_ptr<TWordSplitContext> sharedContext;

bool IsSeparator(char32_t c)
{
    return c == U' ' || c == U'\r' || c == U'\n';
}

bool IsQuote(char32_t c)
{
    return c == U'\'' || c == U'"';
}

// Returning nullptr turns the double-byte test off. This happens on a single-byte code page or
// when ICU cannot open GBK.
UConverter* OpenConverter(AnsiCodePage codePage)
{
    if (codePage != AnsiCodePage::DoubleByteGbk)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("GBK", &status);
    if (U_FAILURE(status))
        return nullptr;
    // Characters the code page lacks become one replacement byte, as on Windows.
    ucnv_setSubstChars(converter, "?", 1, &status);
    return converter;
}

// Example: the terms "ab" and "12" give "ab 12 " in the storage form and "ab* OR 12*" in the query
// form. No terms give "".
std::string JoinTerms(const std::vector<std::string>& terms, bool is4SearchContent)
{
    std::string out;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (is4SearchContent) {
            if (i > 0)
                out += " OR ";
            out += terms[i];
            out += '*';
        } else {
            out += terms[i];
            out += ' ';
        }
    }
    return out;
}

}  // namespace

// A piece of the text: its characters and, for each, where it starts in the UTF-8 text
// (one more offset marks the piece's end), so terms are cut from the original bytes.
struct TSplitPer2ChineseWord::Piece {
    // This is a reference, so a Piece must not outlive the text SplitWords was given.
    const std::string& text;
    std::u32string chars;
    // Holds chars.size() + 1 entries, so Term may take an end equal to chars.size().
    std::vector<std::size_t> offsets;

    std::string Term(std::size_t first, std::size_t end) const
    {
        return text.substr(offsets[first], offsets[end] - offsets[first]);
    }
};

void TWordSplit::ConverterCloser::operator()(UConverter* converter) const
{
    ucnv_close(converter);
}

TWordSplit::TWordSplit(AnsiCodePage codePage)
    : codePage_(codePage), converter_(OpenConverter(codePage))
{
}

TWordSplit::~TWordSplit() = default;

bool TWordSplit::IsDoubleByteChar(char32_t c) const
{
    // There is no converter on a single-byte code page, or when the GBK converter failed to open.
    if (!converter_)
        return false;
    UChar units[2];
    int32_t length = 0;
    UBool error = false;
    // Writes one or two UTF-16 units; a value beyond U+10FFFF sets error instead.
    U16_APPEND(units, length, 2, static_cast<UChar32>(c), error);
    if (error)
        return false;
    char bytes[8];
    UErrorCode status = U_ZERO_ERROR;
    // The same converter serves every character, so its state is cleared before each test.
    ucnv_reset(converter_.get());
    const int32_t written = ucnv_fromUChars(converter_.get(), bytes, sizeof bytes, units, length, &status);
    const auto lead = static_cast<unsigned char>(bytes[0]);
    // A character GBK lacks becomes the one-byte "?" substitute, so written is 1 and the test
    // fails. The range 0x81 to 0xFE is GBK's lead-byte range.
    return U_SUCCESS(status) && written == 2 && lead >= 0x81 && lead <= 0xFE;
}

bool TWordSplit::IsNumberChar(char32_t c)
{
    // ASCII digits skip the ICU lookup.
    if (c >= U'0' && c <= U'9')
        return true;
    switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
        return true;
    default:
        return false;
    }
}

bool TWordSplit::IsLetterChar(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'))
        return true;
    switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
        return true;
    default:
        return false;
    }
}

std::string TSplitPer2ChineseWord::Split(const std::string& souceString, bool is4SearchContent) const
{
    return JoinTerms(SplitWords(souceString), is4SearchContent);
}

// Cuts the text into pieces at blanks and line breaks (not inside quotes, whose marks
// stay in the piece) and appends the terms of each piece.
std::vector<std::string> TSplitPer2ChineseWord::SplitWords(const std::string& text) const
{
    std::u32string chars;
    std::vector<std::size_t> offsets;
    chars.reserve(text.size());
    offsets.reserve(text.size() + 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    // Example: "a€" decodes to the chars {'a', U+20AC} with the offsets {0, 1, 4}, since the €
    // takes three bytes. An invalid sequence makes U8_NEXT return a negative value and move past
    // it. It then becomes U+FFFD, which is neither number nor letter and has no GBK form, so it is
    // dropped.
    for (int32_t pos = 0; pos < length;) {
        offsets.push_back(static_cast<std::size_t>(pos));
        UChar32 c = 0;
        U8_NEXT(bytes, pos, length, c);
        chars.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    offsets.push_back(text.size());

    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < chars.size()) {
        while (i < chars.size() && IsSeparator(chars[i]))
            ++i;
        const std::size_t start = i;
        while (i < chars.size() && !IsSeparator(chars[i])) {
            // A blank inside quotes does not end the piece, and an unclosed quote runs the piece
            // to the end of the text. Example: x "a b" gives the pieces x and "a b". The second
            // still yields the terms a and b, because blanks and quotes are neither letters nor
            // numbers.
            if (IsQuote(chars[i])) {
                const char32_t quote = chars[i++];
                while (i < chars.size() && chars[i] != quote)
                    ++i;
            }
            // Steps over the closing quote or over an ordinary character.
            if (i < chars.size())
                ++i;
        }
        if (i > start) {
            // The offsets run from start through i inclusive, one more than the characters, as
            // Piece::Term needs.
            Piece piece{text, chars.substr(start, i - start),
                        std::vector<std::size_t>(offsets.begin() + start, offsets.begin() + i + 1)};
            AddWords(words, SplitSegment(piece));
        }
    }
    return words;
}

std::vector<std::string> TSplitPer2ChineseWord::SplitSegment(const Piece& piece) const
{
    std::vector<std::string> terms;
    const std::u32string& chars = piece.chars;
    std::size_t pos = 0;
    // Called only when chars[pos] is in the class, so every run has at least one character.
    auto takeRun = [&](bool (*inClass)(char32_t)) {
        const std::size_t start = pos;
        while (pos < chars.size() && inClass(chars[pos]))
            ++pos;
        terms.push_back(piece.Term(start, pos));
    };
    while (pos < chars.size()) {
        const char32_t c = chars[pos];
        if (IsNumberChar(c)) {
            takeRun(&TWordSplit::IsNumberChar);
        } else if (IsLetterChar(c)) {
            takeRun(&TWordSplit::IsLetterChar);
        } else if (IsDoubleByteChar(c)) {
            // Pair mode: overlapping pairs of double-byte characters, whatever their
            // class, then the run's last character alone.
            std::size_t previous = pos;
            // Example: the double-byte symbols A B C give "AB", "BC" and then "C", while a lone
            // one gives "A". A letter or digit that follows is paired too, as long as it is
            // double-byte.
            ++pos;
            while (pos < chars.size() && IsDoubleByteChar(chars[pos])) {
                terms.push_back(piece.Term(previous, pos + 1));
                previous = pos++;
            }
            terms.push_back(piece.Term(previous, previous + 1));
        } else {
            // Blanks, punctuation, single-byte symbols and U+FFFD end a term and are dropped.
            ++pos;
        }
    }
    return terms;
}

void TSplitPer2ChineseWord::AddWords(std::vector<std::string>& words, std::vector<std::string> more)
{
    if (more.empty())
        return;
    words.insert(words.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
}

std::string TWordSplitContext::Split(const std::string& sourceString, bool is4SearchContent) const
{
    if (FWordSplit)
        return FWordSplit->Split(sourceString, is4SearchContent);
    // Default-constructed, so it uses the single-byte code page and has no converter.
    const TSplitPer2ChineseWord temporary;
    return temporary.Split(sourceString, is4SearchContent);
}

void CreateSharedWordSplit(AnsiCodePage codePage)
{
    // Frees any previous pair first, so a second call replaces the pair without leaking it.
    FreeSharedWordSplit();
    sharedContext = std::make_unique<TWordSplitContext>();
    sharedSplitter = std::make_unique<TSplitPer2ChineseWord>(codePage);
    sharedContext->SetWordSplit(sharedSplitter.get());
}

void FreeSharedWordSplit()
{
    // The context's pointer is cleared before the splitter is destroyed, so the context never
    // points at a freed splitter.
    if (sharedContext)
        sharedContext->SetWordSplit(nullptr);
    sharedSplitter.reset();
    sharedContext.reset();
}

TWordSplitContext* SharedWordSplitContext()
{
    return sharedContext.get();
}

std::string SharedSplit(const std::string& sourceString, bool is4SearchContent)
{
    if (sharedContext)
        return sharedContext->Split(sourceString, is4SearchContent);
    // A fresh context has no splitter, so this splits with a temporary single-byte splitter.
    return TWordSplitContext().Split(sourceString, is4SearchContent);
}
