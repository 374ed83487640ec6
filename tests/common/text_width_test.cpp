#include "common/text_width.h"

#include <gtest/gtest.h>

TEST(TextWidth, ChineseTakesTwoColumnsAndPaddingCutsFollowIt) {
    EXPECT_EQ(DisplayWidth(""), 0u);
    EXPECT_EQ(DisplayWidth("abc"), 3u);
    EXPECT_EQ(DisplayWidth("工资卡"), 6u);
    EXPECT_EQ(DisplayWidth("ＡＢ"), 4u);       // full-width letters
    EXPECT_EQ(DisplayWidth("e\xcc\x81"), 1u);  // e and a combining acute accent
    EXPECT_EQ(DisplayWidth("\xff" "a"), 2u);   // a stray byte still takes a column

    EXPECT_EQ(PadRight("工资", 6), "工资  ");
    EXPECT_EQ(PadLeft("12.50", 8), "   12.50");
    EXPECT_EQ(PadRight("工资卡余额", 4), "工资卡余额");

    EXPECT_EQ(CutToWidth("工资卡", 6), "工资卡");
    EXPECT_EQ(CutToWidth("工资卡余额", 6), "工资…");  // never half a character
    EXPECT_EQ(DisplayWidth(CutToWidth("a工资卡", 5)), 4u);
}

TEST(TextWidth, WrappingKeepsEveryLineWithinTheWidth) {
    const std::string path = "/home/用户/文档/家庭账本/二〇一〇年/Qelvar导入报告_20100319120000.txt";
    for (std::size_t width : {20u, 33u, 80u}) {
        const std::vector<std::string> lines = WrapToWidth("旧账簿: " + path, width, 4);
        std::string joined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(DisplayWidth(lines[i]), width) << lines[i];
            joined += i == 0 ? lines[i] : lines[i].substr(4);
            if (i > 0)
                EXPECT_EQ(lines[i].substr(0, 4), "    ");
        }
        EXPECT_EQ(joined, "旧账簿: " + path) << "nothing lost or added but the indents, at width " << width;
    }
    // A blank near the end of a line is where it breaks.
    EXPECT_EQ(WrapToWidth("aaaa bbbb cccc", 10, 2), (std::vector<std::string>{"aaaa bbbb", "  cccc"}));
    EXPECT_EQ(WrapToWidth("", 10, 2), std::vector<std::string>{""});
}
