// Fuzzes the statement builder and the word splitter with arbitrary bytes. Beyond not
// crashing, it checks what callers rely on: a text quoted by FormatSql reads back as the
// same text in an SQL literal, and the storage form of a split is empty or ends in a blank.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/format.h"
#include "common/word_split.h"

namespace {

// The text of the SQL literal `quoted` ('...' with doubled quotes); aborts when it is not
// one literal.
std::string Unquote(const std::string& quoted)
{
    if (quoted.size() < 2 || quoted.front() != '\'' || quoted.back() != '\'')
        std::abort();
    std::string text;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        if (quoted[i] == '\'') {
            if (i + 2 >= quoted.size() || quoted[i + 1] != '\'')
                std::abort();
            ++i;
        }
        text += quoted[i];
    }
    return text;
}

void FuzzFormat(FuzzedDataProvider& input)
{
    const std::string pattern = input.ConsumeRandomLengthString(64);
    const std::string text = input.ConsumeRandomLengthString(256);
    const std::int32_t whole = input.ConsumeIntegral<std::int32_t>();
    const std::int64_t large = input.ConsumeIntegral<std::int64_t>();
    const double real = input.ConsumeFloatingPoint<double>();
    try {
        FormatSql(pattern, {text, whole, large, real, Variant(text)});
    } catch (const FormatError&) {
    }
    if (Unquote(FormatSql("'%s'", {text})) != text)
        std::abort();
    if (Unquote("'" + QuoteEscape(text) + "'") != text)
        std::abort();
    try {
        FormatSql("%f %g %d", {real, real, whole});
    } catch (const FormatError&) {
    }
}

void FuzzSplit(const std::string& text)
{
    static const TSplitPer2ChineseWord single(AnsiCodePage::SingleByte);
    static const TSplitPer2ChineseWord gbk(AnsiCodePage::DoubleByteGbk);
    for (const TWordSplit* splitter : {static_cast<const TWordSplit*>(&single), static_cast<const TWordSplit*>(&gbk)}) {
        const std::string stored = splitter->Split(text, false);
        if (!stored.empty() && stored.back() != ' ')
            std::abort();
        splitter->Split(text, true);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool split = input.ConsumeBool();
    if (split)
        FuzzSplit(input.ConsumeRandomLengthString(4096));
    else
        FuzzFormat(input);
    return 0;
}
