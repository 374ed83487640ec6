#include <gtest/gtest.h>

#include "common/word_split.h"

namespace {

struct SplitCase {
    const char* text;
    const char* singleByte;  // storage form on a single-byte code page
    const char* doubleByte;  // storage form on the emulated GBK code page
};

}  // namespace

TEST(WordSplit, StorageFormOnBothCodePages)
{
    const SplitCase cases[] = {
        {"abc123def", "abc 123 def ", "abc 123 def "},
        {"2010年3月", "2010 年 3 月 ", "2010 年 3 月 "},
        {"-12.5", "12 5 ", "12 5 "},
        {"{工资}奖金", "工资 奖金 ", "工资 奖金 "},
        {"工资收入", "工资收入 ", "工资收入 "},
        {"，中国人", "中国人 ", "，中 中国 国人 人 "},
        {"工资，奖金。", "工资 奖金 ", "工资 ，奖 奖金 金。 。 "},
        {"（a）", "a ", "（ a ） "},  // pair mode ends at a single-byte character
        {"a  a", "a a ", "a a "},
        {"  \r\n", "", ""},
        {"", "", ""},
        {"'x y'\"z", "x y z ", "x y z "},  // quotes keep a piece whole; terms are the same
        {"ＡＢ１２Ⅻ½²", "ＡＢ １２Ⅻ½² ", "ＡＢ １２Ⅻ½² "},
        {"Straße Ωmega ʰx", "Straße Ωmega ʰx ", "Straße Ωmega ʰx "},
        {"€5", "5 ", "5 "},  // a character the code page lacks is single-byte
        {"𠀀𠀁x", "𠀀𠀁x ", "𠀀𠀁x "},  // a supplementary ideograph is one letter
        {"a\xff" "b", "a b ", "a b "},  // invalid UTF-8 is dropped
    };
    const TSplitPer2ChineseWord single;
    const TSplitPer2ChineseWord gbk(AnsiCodePage::DoubleByteGbk);
    for (const auto& c : cases) {
        EXPECT_EQ(single.Split(c.text, false), c.singleByte) << c.text;
        EXPECT_EQ(gbk.Split(c.text, false), c.doubleByte) << c.text;
    }
}

TEST(WordSplit, QueryForm)
{
    const TSplitPer2ChineseWord splitter;
    EXPECT_EQ(splitter.Split("工资 奖金", true), "工资* OR 奖金*");
    EXPECT_EQ(splitter.Split("x", true), "x*");
    EXPECT_EQ(splitter.Split("-- ,", true), "");
    EXPECT_EQ(splitter.Split("", true), "");
}

TEST(WordSplit, ContextDelegatesOrUsesATemporarySplitter)
{
    TWordSplitContext context;
    EXPECT_EQ(context.Split("，中国人", false), "中国人 ");
    EXPECT_EQ(context.WordSplit(), nullptr);

    TSplitPer2ChineseWord gbk(AnsiCodePage::DoubleByteGbk);
    context.SetWordSplit(&gbk);
    EXPECT_EQ(context.Split("，中国人", true), "，中* OR 中国* OR 国人* OR 人*");
}

TEST(WordSplit, SharedInstanceLivesBetweenCreateAndFree)
{
    EXPECT_EQ(SharedWordSplitContext(), nullptr);
    EXPECT_EQ(SharedSplit("{工资}三月 工资  5000", false), "工资 三月 工资 5000 ");
    {
        const SharedWordSplitScope scope(AnsiCodePage::DoubleByteGbk);
        ASSERT_NE(SharedWordSplitContext(), nullptr);
        ASSERT_NE(SharedWordSplitContext()->WordSplit(), nullptr);
        EXPECT_EQ(SharedWordSplitContext()->WordSplit()->CodePage(), AnsiCodePage::DoubleByteGbk);
        EXPECT_EQ(SharedSplit("，中国人", false), "，中 中国 国人 人 ");
    }
    EXPECT_EQ(SharedWordSplitContext(), nullptr);
}
