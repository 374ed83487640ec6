-- Reference rows: institutions, exchange rates, recently used banks.

INSERT INTO DEPART (DEPART_ID, DEPART_NAME, DEPART_TYPE, STATE) VALUES
    (1, '国家电网',     '公用事业', '10A'),
    (2, '自来水公司',   '公用事业', '10A'),
    (3, '燃气公司',     '公用事业', '10A'),
    (4, '中国移动',     '通信',     '10A'),
    (5, '中国联通',     '通信',     '10A'),
    (6, '中国电信',     '通信',     '10A'),
    (7, '物业公司',     '物业',     '10A');

-- One unit of MONEY_TYPE_1 in MONEY_TYPE_2; the latest row of a pair is the one used.
INSERT INTO MONEY_RATE_HIS (MONEY_TYPE_1, MONEY_TYPE_2, RATE_VALUE, RATE_HIS_DT) VALUES
    ('USD', 'RMB', 6.8319,  '2009-06-30'),
    ('USD', 'RMB', 6.8271,  '2009-12-31'),
    ('HKD', 'RMB', 0.8805,  '2009-12-31'),
    ('EUR', 'RMB', 9.7971,  '2009-12-31'),
    ('JPY', 'RMB', 0.07378, '2009-12-31'),
    ('GBP', 'RMB', 10.9780, '2009-12-31');

-- Banks used recently, most recent first in the institution list.
INSERT INTO USEFUL_INFO (OBJ_TYPE, OBJ_ID, UPDATE_DT) VALUES
    ('BANK', '1', '2010-01-01 09:00:00'),
    ('BANK', '4', '2010-01-01 09:00:01'),
    ('BANK', '6', '2010-01-01 09:00:02');
