// The word splitter behind the ledger's search texts (SEARCH_INFO.FTS_INFO).
//
// A splitter cuts a text into search terms: runs of number characters, runs of letter
// characters (Chinese ideographs are letters, so a run of them is one term), and, on a
// double-byte code page, overlapping pairs of double-byte characters that start with one
// that is neither letter nor number. Everything else ends a term and is dropped. Terms
// keep their order and duplicates; nothing is normalised.
//
// Two output forms: the storage form (every term followed by one blank, the text stored
// in FTS_INFO) and the query form (every term followed by "*", joined by " OR ").
// The empty text, or a text without terms, gives "" in both forms.
//
// Characters are Unicode code points of the UTF-8 text (a character outside the Basic
// Multilingual Plane is one character, not two halves). Letter and number classes come
// from ICU's general categories. The double-byte test emulates the lead-byte test of the
// GBK code page; it is off unless a splitter is made with AnsiCodePage::DoubleByteGbk.
//
// Errors: splitting never throws and accepts any bytes (invalid UTF-8 is dropped like
// punctuation). Splitters keep no state between calls; use them from one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct UConverter;

// The code page whose lead bytes the double-byte test emulates.
enum class AnsiCodePage { SingleByte, DoubleByteGbk };

// Abstract base of splitters. Owns the code-page converter of its double-byte test.
class TWordSplit {
public:
    explicit TWordSplit(AnsiCodePage codePage = AnsiCodePage::SingleByte);
    virtual ~TWordSplit();
    TWordSplit(const TWordSplit&) = delete;
    TWordSplit& operator=(const TWordSplit&) = delete;

    // The split text of `souceString`: the storage form, or the query form when
    // `is4SearchContent` is true.
    virtual std::string Split(const std::string& souceString, bool is4SearchContent) const = 0;

    AnsiCodePage CodePage() const { return codePage_; }

protected:
    // True when `c` becomes a two-byte character (lead byte first) on the emulated code
    // page; always false on a single-byte code page or for characters it lacks.
    bool IsDoubleByteChar(char32_t c) const;
    // Decimal digits, letter numbers and other numbers (full-width and superscript
    // digits, vulgar fractions); not signs or the decimal point.
    static bool IsNumberChar(char32_t c);
    // Upper-, lower- and title-case, modifier and other letters (ideographs included).
    static bool IsLetterChar(char32_t c);

private:
    struct ConverterCloser {
        void operator()(UConverter* converter) const;
    };

    AnsiCodePage codePage_;
    std::unique_ptr<UConverter, ConverterCloser> converter_;
};

// The one concrete splitter: number runs, letter runs and pairs of double-byte characters.
class TSplitPer2ChineseWord : public TWordSplit {
public:
    using TWordSplit::TWordSplit;

    std::string Split(const std::string& souceString, bool is4SearchContent) const override;

private:
    struct Piece;
    std::vector<std::string> SplitWords(const std::string& text) const;
    std::vector<std::string> SplitSegment(const Piece& piece) const;
    static void AddWords(std::vector<std::string>& words, std::vector<std::string> more);
};

// Holds the splitter to use; it does not own it. Without one, Split uses a temporary
// TSplitPer2ChineseWord on the single-byte code page for that call.
class TWordSplitContext {
public:
    TWordSplit* WordSplit() const { return FWordSplit; }
    void SetWordSplit(TWordSplit* wordSplit) { FWordSplit = wordSplit; }

    std::string Split(const std::string& sourceString, bool is4SearchContent) const;

private:
    TWordSplit* FWordSplit = nullptr;
};

// The process-wide shared splitter: one context and one TSplitPer2ChineseWord, owned by
// this module, created at program start-up and freed at program end (the splitter first).
// Creating again replaces the pair.
void CreateSharedWordSplit(AnsiCodePage codePage = AnsiCodePage::SingleByte);
void FreeSharedWordSplit();
// The shared context, or nullptr outside Create/Free.
TWordSplitContext* SharedWordSplitContext();
// Splits with the shared context; before it is created (or after it is freed), with a
// temporary single-byte splitter, so a missing start-up never loses a search text.
std::string SharedSplit(const std::string& sourceString, bool is4SearchContent);

// Creates the shared splitter for its lifetime (program entry, tests).
class SharedWordSplitScope {
public:
    explicit SharedWordSplitScope(AnsiCodePage codePage = AnsiCodePage::SingleByte)
    {
        CreateSharedWordSplit(codePage);
    }
    ~SharedWordSplitScope() { FreeSharedWordSplit(); }
    SharedWordSplitScope(const SharedWordSplitScope&) = delete;
    SharedWordSplitScope& operator=(const SharedWordSplitScope&) = delete;
};
