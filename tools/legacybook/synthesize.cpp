// A synthetic legacy book: fixed reference rows (currencies, account types, persons,
// categories, securities, funds, accounts of every kind) and a seeded stream of
// transactions of every legacy type the import maps.
//
// Reproducibility: every random draw is `rng() % n` on one std::mt19937 seeded with the
// seed, in the order the transactions are made (no std::*_distribution, whose results
// differ between standard libraries). docs/legacy-book.md describes the draws.
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "tools/legacybook/jet_values.h"
#include "tools/legacybook/legacy_book.h"

namespace legacybook {
namespace {

using Row = std::vector<Variant>;

// Builds a reproducible test book: SynthesizeLegacyBook starts from LegacySchema and lets a
// Synthesizer fill the reference tables and then the transaction table. Synthesizer holds a
// reference to the Book and a single mt19937, and fills id lists while it writes the reference
// rows: accounts by role, categories, stocks and funds. Transactions draws from these lists and
// from held_, which tracks per account how much of each asset has been bought. Reference must
// therefore run before Transactions, because PickFrom on an empty list would take a remainder by
// zero. MakeAccounts also consumes one draw per bank account, so the transaction stream depends on
// the reference rows being made first and in their fixed order.
Variant Int(int v) { return Variant(static_cast<std::int32_t>(v)); }

// Cents as an exact decimal text ("-250.50").
Variant Money(long long cents)
{
    char text[32];
    // The sign is printed on its own and the digits come from the magnitude, so -5 cents becomes
    // "-0.05": the quotient 0 and the remainder 5 padded to "05".
    const long long magnitude = cents < 0 ? -cents : cents;
    std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "", magnitude / 100, magnitude % 100);
    return Variant(std::string(text));
}

Variant Day(const char* text)
{
    // days starts at 0 and the parse's return value is not checked; only literal dates from this
    // file are passed.
    double days = 0;
    detail::ParseDateText(text, days);
    return Variant::Date(days);
}

// The legacy account numbers of the fixed account list, by role.
struct Accounts {
    std::vector<int> ordinary;     // cash, bank and credit-card accounts
    std::vector<int> banks;
    std::vector<int> cards;
    std::vector<int> deposits;
    std::vector<int> securities;
    std::vector<int> funds;
    std::vector<int> insurance;
};

// TBCategory ids split by the flag in the row's third column: 1 for income, 0 for spending.
struct Categories {
    std::vector<int> income;
    std::vector<int> spending;
};

class Synthesizer {
public:
    // Only the seed decides the draws, so the same seed and arguments give the same rows.
    Synthesizer(Book& book, std::uint32_t seed) : book_(book), rng_(seed) {}

    void Reference()
    {
        Currencies();
        AccountTypes();
        Persons();
        CategoriesTable();
        Securities();
        MakeAccounts();
    }

    // Spreads the dates evenly over 8*365 days from 2003-01-01. The offset is computed in integer
    // arithmetic, giving whole days, e.g. count 4 gives offsets 0, 730, 1460 and 2190. When
    // reversed, id 1 gets position 3 and the latest date; count 0 makes no rows and no division.
    void Transactions(int count, bool dates_against_ids)
    {
        Table& table = *book_.Find("TBTransaction");
        table.rows.reserve(static_cast<std::size_t>(count));
        const double first_day = Day("2003-01-01").AsDateTime();
        const int span_days = 365 * 8;
        for (int id = 1; id <= count; ++id) {
            const int position = dates_against_ids ? count - id : id - 1;
            const double day = first_day + static_cast<double>(static_cast<long long>(position) * span_days / count);
            table.rows.push_back(Transaction(id, day));
        }
    }

private:
    // n must not be 0; the draw is a plain remainder of the raw generator output.
    unsigned Draw(unsigned n) { return static_cast<unsigned>(rng_() % n); }
    template <typename T>
    T PickFrom(const std::vector<T>& items) { return items[Draw(static_cast<unsigned>(items.size()))]; }
    // Inclusive range: e.g. Cents(800, 60000) can give 59201 different values; the width is
    // reduced to std::uint32_t for the remainder.
    long long Cents(long long low, long long high) { return low + static_cast<long long>(rng_() % static_cast<std::uint32_t>(high - low + 1)); }

    // Dereferences Find's result without checking it, so every table name used here must exist in
    // LegacySchema.
    Table& T(const char* name) { return *book_.Find(name); }

    void Currencies()
    {
        const char* rows[][2] = {{"RMB", "人民币"}, {"USD", "美元"}, {"HKD", "港币"}, {"EUR", "欧元"}, {"JPY", "日元"}};
        // Currency ids 1 to 5 in array order; AddAccount's currency argument refers to them, with
        // 1 for RMB and 2 for USD.
        for (int i = 0; i < 5; ++i) T("TBCurrency").rows.push_back({Int(i + 1), Variant(rows[i][0]), Variant(rows[i][1])});
    }

    void AccountTypes()
    {
        const std::pair<int, const char*> rows[] = {{1, "现金"},   {2, "银行活期"}, {3, "信用卡"}, {4, "应收应付"}, {5, "定期存款"},
                                                    {6, "固定资产"}, {8, "证券"},   {10, "基金"}, {13, "保险"}};
        // These ids are the values AddAccount writes as the account type; there are no rows for
        // ids 7, 9, 11 and 12.
        for (const auto& [id, name] : rows) T("TBAcctType").rows.push_back({Int(id), Variant(name)});
    }

    void Persons()
    {
        struct P { const char* name; int type; const char* birth; int sex; };
        const P persons[] = {
            {"张三", 0, "1975-03-12", 0}, {"李梅", 0, "1978-11-02", 1}, {"张小明", 0, "2005-06-01", 0},
            {"王五", 1, nullptr, 0},        {"赵六", 1, "1960-01-31", 1},   {"O'Neil \"Jim\"", 1, nullptr, 2},
            {"中国工商银行", 2, nullptr, 0}, {"招商银行", 2, nullptr, 0},  {"中国建设银行", 2, nullptr, 0},
            {"平安保险", 2, nullptr, 0},    {"华夏证券", 2, nullptr, 0},
        };
        // Ids 1 to 11 follow the array order; ids 7 to 11 are used as institutions in
        // MakeAccounts. Braced lists evaluate left to right, so the phone number is built after
        // id++ and person 1's ends in 1002.
        int id = 1;
        for (const P& p : persons) {
            T("TBPerson").rows.push_back({Int(id++), Variant(p.name), Int(p.type), p.birth ? Day(p.birth) : Variant(),
                                          Int(p.sex), Variant("北京市海淀区"), Variant("010-6255" + std::to_string(1000 + id)),
                                          Int(0), Int(0), Int(0)});
        }
    }

    void CategoriesTable()
    {
        // Income rows get ids 1 to 6 with flag 1, and spending rows get ids 7 to 13 with flag 0.
        const char* income[] = {"【收入】工资", "【收入】奖金", "【收入】利息收入", "【收入】其他收入", "投资收益", "【收入】自定义收入"};
        const char* spending[] = {"【支出】餐饮", "【支出】交通", "【支出】房租", "日用品", "【支出】医疗", "【支出】自定义支出", "手续费"};
        int id = 1;
        for (const char* name : income) {
            T("TBCategory").rows.push_back({Int(id), Variant(name), Int(1)});
            categories_.income.push_back(id++);
        }
        for (const char* name : spending) {
            T("TBCategory").rows.push_back({Int(id), Variant(name), Int(0)});
            categories_.spending.push_back(id++);
        }
    }

    void Securities()
    {
        // Forty stocks over every market code 0..9, twenty funds.
        for (int i = 0; i < 40; ++i) {
            // Even non-zero types get codes 600000+i, the rest 1+i: i=12 has type 2 and gives
            // "600012", i=13 gives "000014", and i=10 has type 0 and gives "000011".
            const int type = i % 10;
            const bool shanghai = type % 2 == 0 && type != 0;
            char code[8];
            std::snprintf(code, sizeof code, "%06d", shanghai ? 600000 + i : 1 + i);
            T("TBSecurities").rows.push_back({Int(1000 + i), Int(type), Variant(code), Variant("股票" + std::to_string(i))});
            // Stock ids are 1000 to 1039; fund ids below are 2000 to 2019, with codes 110000+i.
            stocks_.push_back(1000 + i);
        }
        for (int i = 0; i < 20; ++i) {
            char code[8];
            std::snprintf(code, sizeof code, "%06d", 110000 + i);
            T("TBOpenFund").rows.push_back({Int(2000 + i), Variant(code), Variant("基金" + std::to_string(i))});
            funds_.push_back(2000 + i);
        }
    }

    // Ids come from next_account_ in call order. Each account gets one TBStdAcct row and one
    // TBAcctDetail row; in the detail row even ids have the flag set to true and every third id
    // gets a remark.
    int AddAccount(const char* name, int type, int currency, int owner, int institution)
    {
        const int id = next_account_++;
        T("TBStdAcct").rows.push_back({Int(id), Variant(name), Int(type), Int(currency), Variant(std::string(name) + "说明"), Int(owner)});
        T("TBAcctDetail").rows.push_back({Int(id), Int(institution), Variant("AC" + std::to_string(100000 + id)),
                                          Variant("6222" + std::to_string(10000000 + id)), Variant(), Variant(0.0),
                                          Variant("客户经理"), Variant("95588"), Variant(id % 2 == 0), Int(0), Int(0),
                                          Variant(), id % 3 == 0 ? Variant("备注 " + std::to_string(id)) : Variant()});
        return id;
    }

    // The call order fixes the ids: cash 1, banks 2 to 4, cards 5 and 6, 7 and 8 for the loan and
    // the house, deposits 9 to 14, securities 15 and 16, funds 17 and 18, insurance 19 to 26.
    void MakeAccounts()
    {
        const int cash = AddAccount("现金钱包", 1, 1, 1, 0);
        accounts_.ordinary.push_back(cash);
        for (const char* name : {"工行活期", "招行活期", "建行工资卡"}) {
            // The owner is drawn as person 1 or 2, and the institutions are persons 7, 8 and 9 in
            // turn.
            const int id = AddAccount(name, 2, 1, 1 + Draw(2), 7 + static_cast<int>(accounts_.banks.size()));
            accounts_.banks.push_back(id);
            accounts_.ordinary.push_back(id);
        }
        const int card_rmb = AddAccount("招行信用卡", 3, 1, 1, 8);
        const int card_usd = AddAccount("工行美元卡", 3, 2, 2, 7);
        T("TBCreditCardAcct").rows.push_back({Int(card_rmb), Int(5), Int(1), Int(23), Money(5000000)});
        // Money(1250050) is written as "12500.50".
        T("TBCreditCardAcct").rows.push_back({Int(card_usd), Int(12), Int(0), Int(5), Money(1250050)});
        for (int id : {card_rmb, card_usd}) {
            accounts_.cards.push_back(id);
            accounts_.ordinary.push_back(id);
        }
        AddAccount("借给王五", 4, 1, 1, 0);
        AddAccount("住房", 6, 1, 1, 0);
        const int terms[] = {3, 6, 12, 24, 36, 18};
        // Both arrays are indexed by the deposit type 0 to 5; yrates is stored as an integer.
        const long yrates[] = {1350000, 1550000, 2250000, 2790000, 3330000, 2000000};
        for (int type = 0; type <= 5; ++type) {
            const int id = AddAccount(("定期存款" + std::to_string(type)).c_str(), 5, 1, 1, 7);
            T("TBDepositAcct").rows.push_back({Int(id), Int(type), Day("2006-03-15"), Variant(" DP" + std::to_string(id) + " "),
                                               Int(static_cast<int>(yrates[type])), Int(type % 2), Int(terms[type])});
            accounts_.deposits.push_back(id);
        }
        for (const char* name : {"华夏证券账户", "招商证券账户"}) accounts_.securities.push_back(AddAccount(name, 8, 1, 1, 11));
        for (const char* name : {"基金账户A", "基金账户B"}) accounts_.funds.push_back(AddAccount(name, 10, 1, 2, 8));
        const int insure_types[] = {3, 7, 10, 11, 12, 13, 14, 15};
        for (int insure_type : insure_types) {
            const int id = AddAccount(("保险" + std::to_string(insure_type)).c_str(), 13, 1, 1, 10);
            T("TBInsure").rows.push_back({Int(id), Int(insure_type)});
            // Only the odd types 3, 7, 11, 13 and 15 get a TBInsureAcctInfo row, five of the
            // eight.
            if (insure_type % 2 == 1) T("TBInsureAcctInfo").rows.push_back({Int(id), Variant("PL" + std::to_string(id)), Money(120000)});
            accounts_.insurance.push_back(id);
        }
    }

    int PickType()
    {
        static const std::pair<int, int> kWeights[] = {
            {1, 20}, {2, 30}, {4, 6}, {8, 2},  {9, 2},  {13, 5}, {14, 4}, {15, 1}, {16, 1}, {18, 1},
            {29, 3}, {30, 2}, {31, 1}, {32, 1}, {52, 1}, {62, 1}, {63, 1}, {68, 1}, {69, 1}, {71, 1},
            {72, 2}, {76, 1}, {77, 1}, {79, 1}, {80, 1}, {46, 2}, {47, 1}, {48, 1}, {92, 1}};
        // The weights add up to 96. Each entry takes a band of draws the width of its weight, in
        // list order: draws 0 to 19 give type 1, 20 to 49 give type 2, 50 to 55 give type 4.
        int total = 0;
        for (const auto& w : kWeights) total += w.second;
        int draw = static_cast<int>(Draw(static_cast<unsigned>(total)));
        for (const auto& [type, weight] : kWeights) {
            if (draw < weight) return type;
            draw -= weight;
        }
        // Not reached, because every draw is below the total.
        return 2;
    }

    int OtherThan(const std::vector<int>& pool, int account)
    {
        // Draws again until the result differs from account, so the pool must hold some other
        // value or the loop never ends; ordinary has six distinct ids.
        int other = PickFrom(pool);
        while (other == account) other = PickFrom(pool);
        return other;
    }

    // What a trade moved: the security or fund, its shares (in cents of a unit) and the
    // cash with the fees.
    struct TradeFigures {
        int asset;
        long long shares;
        long long cash;
    };

    // One trade: shares, price, cash amount and fees on a securities or fund account;
    // new shares and a new security or fund unless `shares` and `asset` are given (a sale
    // of a holding).
    TradeFigures Trade(Row& row, bool fund, long long shares = 0, int asset = 0)
    {
        // By default a fund gets 10000 to 5000000 and a stock 100*k*100 for k from 1 to 50. Worked
        // trace: shares 30000 and price_milli 10000 give amount 3000 and commission max(500, 9) =
        // 500. The fiscal fee is 3 and the transfer 100, so row[7] is "36.03" and row[16] is
        // "6.03".
        if (shares == 0) shares = fund ? Cents(10000, 5000000) : 100 * Cents(1, 50) * 100;
        const long long price_milli = Cents(800, 60000);  // price in thousandths
        const long long amount_cents = shares * price_milli / 100000;
        const long long commission = std::max<long long>(500, amount_cents * 3 / 1000);
        const long long fiscal = amount_cents / 1000;
        const long long transfer = fund ? 0 : 100;
        row[6] = Money(shares);
        row[8] = Variant(static_cast<double>(price_milli) / 1000.0);
        row[7] = Money(amount_cents + commission + fiscal + transfer);
        // A buy draws the asset after the price; a sale passes in its asset and skips this draw.
        if (asset == 0) asset = fund ? PickFrom(funds_) : PickFrom(stocks_);
        row[10] = Int(asset);
        row[11] = Money(fiscal);
        row[12] = Money(transfer);
        row[13] = Money(commission);
        row[14] = Variant(0.0);
        row[15] = Money(0);
        row[16] = Money(commission + fiscal + transfer);
        return {asset, shares, amount_cents + commission + fiscal + transfer};
    }

    // A trade that adds its shares (row[6], in cents of a unit) to the account's holding.
    TradeFigures Buy(Row& row, int account, bool fund)
    {
        // Adds the shares to held_ under the key (account, asset), so later sales of this account
        // can draw from it.
        const TradeFigures figures = Trade(row, fund);
        held_[{account, figures.asset}] += figures.shares;
        return figures;
    }

    // A sale or redemption of part or all of one of the account's holdings; false (and
    // nothing drawn) when the account holds nothing. A stock sale stores its shares as a
    // negative Sum1, a fund redemption its units as a positive Sum1 (see the sign
    // conventions in docs/legacy-book.md).
    bool Sell(Row& row, int account, bool fund)
    {
        std::vector<std::pair<int, int>> holdings;
        // std::map iterates in key order, so the list of holdings, and with it the draw, is the
        // same on every run.
        for (const auto& [key, units] : held_)
            if (key.first == account && units > 0) holdings.push_back(key);
        if (holdings.empty()) return false;
        const std::pair<int, int> key = PickFrom(holdings);
        long long& units = held_[key];
        // Stocks go in lots of 100 shares while a whole lot is held, the rest at once.
        const long long lot = fund ? 1 : 10000;
        const long long lots = units / lot;
        const long long sold =
            lots == 0 ? units : lot * (1 + static_cast<long long>(rng_() % static_cast<std::uint64_t>(lots)));
        Trade(row, fund, sold, key.second);
        units -= sold;
        // Overwrites the unsigned shares that Trade wrote to row[6].
        row[6] = Money(fund ? sold : -sold);
        return true;
    }

    Row Transaction(int id, double day)
    {
        // All 17 columns start null. Column 1 is the first account, 2 the second (0 for none), 3
        // the date, 4 the type and 5 the category; the money columns are filled by the cases or by
        // the defaults at the end.
        Row row(17);
        // The type is always drawn first, then the draws of its case, and the category last.
        const int type = PickType();
        row[0] = Int(id);
        row[3] = Variant::Date(day);
        row[4] = Int(type);
        row[9] = Variant("摘要" + std::to_string(id % 97));
        int first = 0, second = 0;
        bool income = false;
        switch (type) {
        case 1: case 2: case 31: case 52: case 68: case 77:
            // One time in ten the account is an insurance account, otherwise one from ordinary.
            first = Draw(10) == 0 ? PickFrom(accounts_.insurance) : PickFrom(accounts_.ordinary);
            income = type == 1 || type == 31;
            row[6] = Money(Cents(100, 2000000) * (Draw(20) == 0 ? -1 : 1));
            if (type == 31 || type == 68) row[7] = Money(Cents(100, 500000));
            break;
        case 4:
            first = PickFrom(accounts_.ordinary);
            second = OtherThan(accounts_.ordinary, first);
            row[6] = Money(Cents(1000, 5000000));
            break;
        case 8:
            first = PickFrom(accounts_.banks);
            second = PickFrom(accounts_.deposits);
            row[6] = Money(Cents(100000, 10000000));
            income = true;
            break;
        case 9:
            first = PickFrom(accounts_.deposits);
            second = PickFrom(accounts_.banks);
            row[6] = Money(Cents(100000, 10000000));
            break;
        case 13: case 14: case 15: case 16: case 18: case 63:
        case 29: case 30: case 62: {
            const bool fund = type == 29 || type == 30 || type == 62;
            first = fund ? PickFrom(accounts_.funds) : PickFrom(accounts_.securities);
            // Three times in ten a bank account is also recorded in the second column.
            if (Draw(10) < 3) second = PickFrom(accounts_.banks);
            const bool sale = type == 14 || type == 30;
            // A successful sale leaves the switch here; the failed case below rewrites the type,
            // 14 to 13 and 30 to 29.
            if (sale && Sell(row, first, fund)) {
                income = true;
                break;
            }
            // Nothing held to sell: the account buys instead.
            if (sale) row[4] = Int(fund ? 29 : 13);
            const TradeFigures figures = Buy(row, first, fund);
            // Purchases booked with their total fee carry the cash they paid as a
            // negative Sum2.
            if (type == 63 || type == 62) row[7] = Money(-figures.cash);
            break;
        }
        case 32: case 69: case 76: {
            // Either kind of asset, equally likely; these types always credit an income category.
            const bool fund = Draw(2) == 0;
            first = fund ? PickFrom(accounts_.funds) : PickFrom(accounts_.securities);
            Buy(row, first, fund);
            income = true;
            break;
        }
        case 71:
            first = PickFrom(accounts_.deposits);
            row[6] = Money(Cents(100, 300000));
            row[7] = Money(Cents(0, 20000));
            // row[13] is one of 0, 300, 500, 1200 or 2400, and row[14] lies between 1.00 and 5.00.
            row[13] = Money(100 * static_cast<long long>(std::vector<int>{0, 3, 5, 12, 24}[Draw(5)]));
            row[14] = Variant(static_cast<double>(Cents(100, 500)) / 100.0);
            income = true;
            break;
        case 72:
            first = Draw(4) == 0 ? PickFrom(accounts_.securities) : PickFrom(accounts_.ordinary);
            row[6] = Money(Cents(1, 100000) * (Draw(2) == 0 ? -1 : 1));
            income = true;
            break;
        case 79:
            first = PickFrom(accounts_.cards);
            second = PickFrom(accounts_.banks);
            row[6] = Money(Cents(10000, 2000000));
            break;
        case 80:
            first = PickFrom(accounts_.banks);
            second = OtherThan(accounts_.ordinary, first);
            row[6] = Money(Cents(10000, 2000000));
            break;
        // Only types 46, 47, 48 and 92 in kWeights are left for this branch, and only 46 counts as
        // income.
        default:  // 46, 47, 48, 92: social-security postings
            first = PickFrom(accounts_.insurance);
            second = PickFrom(accounts_.banks);
            row[6] = Money(Cents(5000, 300000));
            income = type == 46;
            break;
        }
        row[1] = Int(first);
        row[2] = Int(second);
        row[5] = Int(income ? PickFrom(categories_.income) : PickFrom(categories_.spending));
        // Fills every money column the case left null with "0.00", and the other numeric columns
        // with zero.
        for (int column : {6, 7, 11, 12, 13, 15, 16})
            if (row[column].IsNull()) row[column] = Money(0);
        if (row[8].IsNull()) row[8] = Variant(0.0);
        if (row[10].IsNull()) row[10] = Int(0);
        if (row[14].IsNull()) row[14] = Variant(0.0);
        return row;
    }

    Book& book_;
    std::mt19937 rng_;
    Accounts accounts_;
    Categories categories_;
    std::vector<int> stocks_;
    std::vector<int> funds_;
    // Units held per account and security or fund, in cents of a unit, so that no sale
    // exceeds what was bought.
    std::map<std::pair<int, int>, long long> held_;
    // Account ids start at 1, so the cash account is account 1.
    int next_account_ = 1;
};

}  // namespace

// Appends reference rows and then transaction rows to the tables from LegacySchema; the same
// transactions, seed and dates_against_ids give the same book.
Book SynthesizeLegacyBook(int transactions, std::uint32_t seed, bool dates_against_ids)
{
    Book book = LegacySchema();
    Synthesizer synthesizer(book, seed);
    synthesizer.Reference();
    synthesizer.Transactions(transactions, dates_against_ids);
    return book;
}

}  // namespace legacybook
