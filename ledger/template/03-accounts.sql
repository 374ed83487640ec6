-- The account-kind tree and the five top accounts.
--
-- 100 is the root of the tree. Its children 1, 2, 3, 4 and 601 are the "center" kinds:
-- each has one top account (ACCOUNTID 1 to 5) and one function switch ("1" to "5" in
-- the SYS/FUNCTION dictionary list). Every other kind hangs below one of them, and an
-- account of that kind normally hangs below the matching top account.

INSERT INTO ACCOUNT_SPEC (ACCOUNT_SPEC_ID, UP_ACCOUNT_SPEC_ID, ACCOUNT_SPEC_NAME, STATE) VALUES
    (100, 0,   '账户中心', '10A'),
    (1,   100, '现金银行', '10A'),
    (2,   100, '投资理财', '10A'),
    (3,   100, '固定资产', '10A'),
    (4,   100, '保险社保', '10A'),
    (601, 100, '债权债务', '10A'),
    -- Cash and bank.
    (5,   1,   '现金',         '10A'),
    (6,   1,   '活期储蓄',     '10A'),
    (7,   1,   '储值卡',       '10A'),
    (8,   1,   '信用卡',       '10A'),
    (9,   1,   '网络支付',     '10A'),
    (10,  1,   '支票账户',     '10A'),
    (11,  1,   '外币储蓄',     '10A'),
    (12,  1,   '其他现金账户', '10A'),
    (35,  8,   '信用卡币种账户', '10A'),
    (27,  1,   '整存整取',     '10A'),
    (28,  1,   '零存整取',     '10A'),
    (29,  1,   '通知存款',     '10A'),
    (30,  1,   '定活两便',     '10A'),
    (31,  1,   '存本取息',     '10A'),
    -- Investments: holdings of kinds 13, 14 and 18 are recomputed from their trades.
    (13,  2,   '证券账户',     '10A'),
    (14,  2,   '基金账户',     '10A'),
    (15,  2,   '期货账户',     '10A'),
    (16,  2,   '外汇账户',     '10A'),
    (17,  2,   '贵金属账户',   '10A'),
    (18,  2,   '债券账户',     '10A'),
    -- Fixed assets: the balance is the value of the account's products.
    (19,  3,   '房产',         '10A'),
    (20,  3,   '汽车',         '10A'),
    (21,  3,   '收藏品',       '10A'),
    (22,  3,   '其他实物资产', '10A'),
    (23,  3,   '无形资产',     '10A'),
    (24,  3,   '其他资产',     '10A'),
    -- Insurance and social security.
    (25,  4,   '商业保险',     '10A'),
    (26,  4,   '社会保险',     '10A'),
    (36,  25,  '投资型保险',   '10A'),
    (37,  25,  '保障型保险',   '10A'),
    (38,  26,  '养老保险',     '10A'),
    (39,  26,  '医疗保险',     '10A'),
    (40,  26,  '工伤保险',     '10A'),
    (41,  26,  '生育保险',     '10A'),
    (42,  26,  '失业保险',     '10A'),
    (43,  26,  '住房公积金',   '10A'),
    -- Lending and borrowing.
    (502, 601, '借贷账户',     '10A');

INSERT INTO ACCOUNTINFO (ACCOUNTID, ACCOUNT_SPEC_ID, CONTACT_ID, DEPART_ID, ALERT_DT,
        ACCOUNT_NAME, MONEY_TYPE, ACCOUNT_DESC, STATISTICS, BUSINESS_TYPE, IS_AUTO_DEPOSIT,
        STATE, REG_DT, STATE_DATE, END_DATE, BUSINESS_BEGIN_DT, BUSINESS_DATE, BALANCE,
        ACCOUNT_CODE, BUSINESS_MONEY, YEAR_RATE, RATE_TAX, SEQ_NBR, UPDATE_CHECK) VALUES
    (1, 1,   0, 0, 0, '现金银行', 'RMB', '', '1', '', '', '10A', '1900-01-01', '1900-01-01',
        '1900-01-01', '1900-01-01', '1900-01-01', 0.00, '', 0.00, 0.00, 0.00, 1, ''),
    (2, 2,   0, 0, 0, '投资理财', 'RMB', '', '1', '', '', '10A', '1900-01-01', '1900-01-01',
        '1900-01-01', '1900-01-01', '1900-01-01', 0.00, '', 0.00, 0.00, 0.00, 2, ''),
    (3, 3,   0, 0, 0, '固定资产', 'RMB', '', '1', '', '', '10A', '1900-01-01', '1900-01-01',
        '1900-01-01', '1900-01-01', '1900-01-01', 0.00, '', 0.00, 0.00, 0.00, 3, ''),
    (4, 4,   0, 0, 0, '保险社保', 'RMB', '', '1', '', '', '10A', '1900-01-01', '1900-01-01',
        '1900-01-01', '1900-01-01', '1900-01-01', 0.00, '', 0.00, 0.00, 0.00, 4, ''),
    (5, 601, 0, 0, 0, '债权债务', 'RMB', '', '1', '', '', '10A', '1900-01-01', '1900-01-01',
        '1900-01-01', '1900-01-01', '1900-01-01', 0.00, '', 0.00, 0.00, 0.00, 5, '');
