-- Dictionary lists of the template. ISSYSTEM 'Y' marks the template's own rows (rows the
-- program adds carry 'N'). Unused text columns hold the empty text, never NULL: the
-- dictionary updates address an entry with "VAL3 = ''".

-- Currencies: VAL1 the code (the legacy currency's English abbreviation is taken as the
-- code), VAL1_DESC the name, VAL2 the symbol. VAL4 '1' marks the default currency.
INSERT INTO MONEY_DICT (TABLE_NAME, COL_NAME, COL_DESC, VAL1, VAL1_DESC, VAL2, VAL4, IS_HIDE, ISSYSTEM) VALUES
    ('SYS', 'MONEY_TYPE', '币种', 'RMB', '人民币',     '¥',   '1', 0, 'Y'),
    ('SYS', 'MONEY_TYPE', '币种', 'USD', '美元',       '$',   '0', 0, 'Y'),
    ('SYS', 'MONEY_TYPE', '币种', 'HKD', '港币',       'HK$', '0', 0, 'Y'),
    ('SYS', 'MONEY_TYPE', '币种', 'EUR', '欧元',       '€',   '0', 0, 'Y'),
    ('SYS', 'MONEY_TYPE', '币种', 'JPY', '日元',       '¥',   '0', 0, 'Y'),
    ('SYS', 'MONEY_TYPE', '币种', 'GBP', '英镑',       '£',   '0', 0, 'Y'),
    ('SYS', 'MONEY_TYPE', '币种', 'AUD', '澳大利亚元', 'A$',  '0', 0, 'Y'),
    ('SYS', 'MONEY_TYPE', '币种', 'CAD', '加拿大元',   'C$',  '0', 0, 'Y'),
    ('SYS', 'MONEY_TYPE', '币种', 'CHF', '瑞士法郎',   'CHF', '0', 0, 'Y'),
    ('SYS', 'MONEY_TYPE', '币种', 'SGD', '新加坡元',   'S$',  '0', 0, 'Y'),
    ('SYS', 'MONEY_TYPE', '币种', 'MOP', '澳门元',     'MOP', '0', 0, 'Y'),
    ('SYS', 'MONEY_TYPE', '币种', 'TWD', '新台币',     'NT$', '0', 0, 'Y'),
    ('SYS', 'MONEY_TYPE', '币种', 'KRW', '韩元',       '₩',   '0', 0, 'Y');

-- Transaction types: VAL1 the DEAL_TYPE code, VAL1_DESC its name.
INSERT INTO MONEY_DICT (TABLE_NAME, COL_NAME, COL_DESC, VAL1, VAL1_DESC, IS_HIDE, ISSYSTEM) VALUES
    ('DEAL', 'DEAL_TYPE', '交易类型', '2',   '收支',             0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '5',   '转入',             0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '6',   '转出',             0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '15',  '内部往来',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '18',  '余额调整',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '23',  '定期存入',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '24',  '定期支取',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '25',  '利息收支',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '27',  '提现存入',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '28',  '提现手续费',       0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '30',  '转账手续费',       0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '31',  '结息',             0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '33',  '资产转出',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '34',  '市值调整',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '36',  '资产报废',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '37',  '资产购入',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '38',  '资产估值',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '39',  '资产登记',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '40',  '资产出售',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '41',  '资产赠出',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '42',  '资产损毁',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '43',  '资产投入',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '44',  '资产追加',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '50',  '保单初始价值',     0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '51',  '缴纳保费',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '52',  '保险缴费',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '53',  '保险分红',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '54',  '红利领取',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '55',  '保险理赔',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '56',  '退保',             0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '57',  '保单价值调整',     0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '58',  '社保期初余额',     0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '59',  '社保缴费',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '60',  '社保领取',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '61',  '医保报销',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '62',  '社保支出',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '63',  '社保结息',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '64',  '社保收支',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '65',  '社保余额调整',     0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '66',  '社保结余退回',     0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '111', '银证转入',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '112', '银证转出',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '121', '证券买入',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '122', '证券卖出',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '123', '证券账户收支',     0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '124', '送股转增',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '125', '证券现金分红',     0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '126', '配股',             0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '127', '新股中签',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '131', '基金资金转入',     0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '132', '基金资金转出',     0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '141', '基金申购',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '142', '基金赎回',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '143', '基金账户收支',     0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '144', '红利再投资',       0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '145', '基金现金分红',     0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '181', '转托管转入',       0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '182', '转托管转出',       0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '183', '合股',             0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '184', '拆股',             0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '185', '基金转换转入',     0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '186', '基金转换转出',     0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '187', '份额增加',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '188', '份额减少',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '189', '权证行权',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '201', '期初余额',         0, 'Y'),
    ('DEAL', 'DEAL_TYPE', '交易类型', '202', '账户结清',         0, 'Y');

-- Function switches: VAL1 the function number, VAL2 the kind of its top account.
-- IS_HIDE 1 switches a function off; the import switches on every function whose top
-- account receives active accounts.
INSERT INTO MONEY_DICT (TABLE_NAME, COL_NAME, COL_DESC, VAL1, VAL1_DESC, VAL2, IS_HIDE, ISSYSTEM) VALUES
    ('SYS', 'FUNCTION', '功能', '1', '现金银行', '1',   0, 'Y'),
    ('SYS', 'FUNCTION', '功能', '2', '投资理财', '2',   1, 'Y'),
    ('SYS', 'FUNCTION', '功能', '3', '固定资产', '3',   1, 'Y'),
    ('SYS', 'FUNCTION', '功能', '4', '保险社保', '4',   1, 'Y'),
    ('SYS', 'FUNCTION', '功能', '5', '债权债务', '601', 1, 'Y');

-- Institutions (banks): VAL1 an integer code, VAL1_DESC the name. The import numbers
-- the institutions it adds from the highest code on.
INSERT INTO MONEY_DICT (TABLE_NAME, COL_NAME, COL_DESC, VAL1, VAL1_DESC, IS_HIDE, ISSYSTEM) VALUES
    ('SYS', 'BANK', '银行', '1',  '中国工商银行',     0, 'Y'),
    ('SYS', 'BANK', '银行', '2',  '中国农业银行',     0, 'Y'),
    ('SYS', 'BANK', '银行', '3',  '中国银行',         0, 'Y'),
    ('SYS', 'BANK', '银行', '4',  '中国建设银行',     0, 'Y'),
    ('SYS', 'BANK', '银行', '5',  '交通银行',         0, 'Y'),
    ('SYS', 'BANK', '银行', '6',  '招商银行',         0, 'Y'),
    ('SYS', 'BANK', '银行', '7',  '中国邮政储蓄银行', 0, 'Y'),
    ('SYS', 'BANK', '银行', '8',  '中信银行',         0, 'Y'),
    ('SYS', 'BANK', '银行', '9',  '中国光大银行',     0, 'Y'),
    ('SYS', 'BANK', '银行', '10', '中国民生银行',     0, 'Y'),
    ('SYS', 'BANK', '银行', '11', '兴业银行',         0, 'Y'),
    ('SYS', 'BANK', '银行', '12', '上海浦东发展银行', 0, 'Y');

-- Asset institutions (brokers, fund managers, insurers): VAL2 the kind of institution.
-- Their names seed the counterparty list of a new ledger.
INSERT INTO MONEY_DICT (TABLE_NAME, COL_NAME, COL_DESC, VAL1, VAL1_DESC, VAL2, IS_HIDE, ISSYSTEM) VALUES
    ('SYS', 'ASSET_DEPART', '资产机构', '1', '国泰君安证券',     '证券', 0, 'Y'),
    ('SYS', 'ASSET_DEPART', '资产机构', '2', '华泰证券',         '证券', 0, 'Y'),
    ('SYS', 'ASSET_DEPART', '资产机构', '3', '中信证券',         '证券', 0, 'Y'),
    ('SYS', 'ASSET_DEPART', '资产机构', '4', '华夏基金',         '基金', 0, 'Y'),
    ('SYS', 'ASSET_DEPART', '资产机构', '5', '易方达基金',       '基金', 0, 'Y'),
    ('SYS', 'ASSET_DEPART', '资产机构', '6', '中国人寿保险',     '保险', 0, 'Y'),
    ('SYS', 'ASSET_DEPART', '资产机构', '7', '中国平安保险',     '保险', 0, 'Y'),
    ('SYS', 'ASSET_DEPART', '资产机构', '8', '中国太平洋保险',   '保险', 0, 'Y');

-- Roles of persons: VAL2 '1' for family members, '2' for other contacts.
INSERT INTO MONEY_DICT (TABLE_NAME, COL_NAME, COL_DESC, VAL1, VAL1_DESC, VAL2, IS_HIDE, ISSYSTEM) VALUES
    ('SYS', 'ROLE', '角色', '1',  '本人',       '1', 0, 'Y'),
    ('SYS', 'ROLE', '角色', '2',  '配偶',       '1', 0, 'Y'),
    ('SYS', 'ROLE', '角色', '3',  '子女',       '1', 0, 'Y'),
    ('SYS', 'ROLE', '角色', '4',  '父母',       '1', 0, 'Y'),
    ('SYS', 'ROLE', '角色', '5',  '其他家人',   '1', 0, 'Y'),
    ('SYS', 'ROLE', '角色', '6',  '朋友',       '2', 0, 'Y'),
    ('SYS', 'ROLE', '角色', '7',  '同事',       '2', 0, 'Y'),
    ('SYS', 'ROLE', '角色', '8',  '亲戚',       '2', 0, 'Y'),
    ('SYS', 'ROLE', '角色', '9',  '客户',       '2', 0, 'Y'),
    ('SYS', 'ROLE', '角色', '10', '其他联系人', '2', 0, 'Y');
