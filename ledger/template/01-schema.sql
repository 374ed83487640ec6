-- Tables of the empty ledger. Declared types are limited to those the storage layer maps
-- (VARCHAR(n), CHAR(n), DATE, DATETIME, INTEGER, REAL, TEXT). Identifiers are INTEGER,
-- amounts REAL, dates VARCHAR(10) "yyyy-mm-dd" texts that come back as written.
-- Columns follow the order of the import's insert statements.

-- Accounts. ACCOUNTID is given by the import (maximum plus one).
CREATE TABLE ACCOUNTINFO (
    ACCOUNTID         INTEGER PRIMARY KEY,
    ACCOUNT_SPEC_ID   INTEGER,
    CONTACT_ID        INTEGER,
    DEPART_ID         INTEGER,
    ALERT_DT          INTEGER,
    ACCOUNT_NAME      VARCHAR(255),
    MONEY_TYPE        VARCHAR(10),
    ACCOUNT_DESC      TEXT,
    STATISTICS        VARCHAR(10),
    BUSINESS_TYPE     VARCHAR(20),
    IS_AUTO_DEPOSIT   VARCHAR(10),
    STATE             VARCHAR(10),
    REG_DT            VARCHAR(10),
    STATE_DATE        VARCHAR(10),
    END_DATE          VARCHAR(10),
    BUSINESS_BEGIN_DT VARCHAR(10),
    BUSINESS_DATE     VARCHAR(10),
    BALANCE           REAL,
    ACCOUNT_CODE      VARCHAR(64),
    BUSINESS_MONEY    REAL,
    YEAR_RATE         REAL,
    RATE_TAX          REAL,
    SEQ_NBR           INTEGER,
    UPDATE_CHECK      VARCHAR(50)
);

-- Extension values of an account, one row per account and extension identifier.
CREATE TABLE ACCOUNT_EXT (
    ACCOUNTID           INTEGER,
    ACCOUNT_EXT_SPEC_ID INTEGER,
    VAL                 TEXT,
    UPDATE_CHECK        VARCHAR(50)
);

-- Typed relation from account A to account B; kind 1: A is the child of B.
CREATE TABLE ACCOUNT_RELA (
    RELA_ID              INTEGER PRIMARY KEY AUTOINCREMENT,
    ACCOUNT_REAL_SPEC_ID INTEGER,
    ACCOUNTID_A          INTEGER,
    ACCOUNTID_B          INTEGER,
    UPDATE_CHECK         VARCHAR(50)
);

-- Relation of a product (holding) and an account.
CREATE TABLE ACCOUNT_PROD_RELA (
    RELA_ID      INTEGER PRIMARY KEY AUTOINCREMENT,
    PRODID       INTEGER,
    ACCOUNTID    INTEGER,
    RELA_TYPE    VARCHAR(20),
    UPDATE_CHECK VARCHAR(50)
);

-- Products: securities and fund holdings of an account.
CREATE TABLE PROD (
    PRODID         INTEGER PRIMARY KEY AUTOINCREMENT,
    ACCOUNTID      INTEGER,
    PROD_SPEC_ID   INTEGER,
    PAY_ACCOUNTID  INTEGER,
    INSURANT_ID    INTEGER,
    DEBTOR         INTEGER,
    DEBTEE         INTEGER,
    ACTOR          INTEGER,
    CAUTIONER      INTEGER,
    PROD_NAME      VARCHAR(255),
    PROD_CODE      VARCHAR(30),
    PROD_DESC      TEXT,
    STATISTICS     VARCHAR(10),
    PAY_TYPE       VARCHAR(20),
    LENDING_TYPE   VARCHAR(20),
    MONEY_TYPE     VARCHAR(10),
    DIVIDENDS      VARCHAR(10),
    BALANCE        REAL,
    COST           REAL,
    LOT            REAL,
    UNIT_PRICE     REAL,
    POUNDAGE       REAL,
    PRIZE          REAL,
    PAYMENT        REAL,
    EACH_MONEY     REAL,
    BYE_MONEY      REAL,
    LENDING_MONEY  REAL,
    PAY_YEARS      INTEGER,
    MATURITY_ALERT INTEGER,
    USE_DT         INTEGER,
    BUY_DT         VARCHAR(10),
    MATURITY       VARCHAR(10),
    REG_DT         VARCHAR(10),
    EFF_DT         VARCHAR(10),
    PAY_BEGIN      VARCHAR(10),
    STATE          VARCHAR(10),
    STATE_DATE     VARCHAR(10),
    UPDATE_CHECK   VARCHAR(50)
);

CREATE TABLE PROD_EXT (
    PRODID           INTEGER,
    PROD_EXT_SPEC_ID INTEGER,
    VAL              TEXT,
    UPDATE_CHECK     VARCHAR(50)
);

-- Transactions. DEAL_ID is given by the import (maximum plus one); SEQ_NBR orders all
-- transactions of the ledger by date.
CREATE TABLE DEAL (
    DEAL_ID      INTEGER PRIMARY KEY,
    ACCOUNTID    INTEGER,
    PRODID       INTEGER,
    ACCOUNT_REAL INTEGER,
    TRUCK        VARCHAR(255),
    MONEY_TYPE   VARCHAR(10),
    DEAL_TYPE    VARCHAR(10),
    DEAL_CODE    VARCHAR(30),
    DEAL_DESC    TEXT,
    SUBJECTS     INTEGER,
    AMOUNT       REAL,
    CASH_CHANGE  REAL,
    CASH         REAL,
    PRICE        REAL,
    TAX          REAL,
    FEE          REAL,
    INVEST       REAL,
    RECOVER      REAL,
    RATE         REAL,
    DEAL_DATE    VARCHAR(10),
    STATE        VARCHAR(10),
    STATE_DATE   VARCHAR(10),
    SEQ_NBR      INTEGER,
    UPDATE_CHECK VARCHAR(50)
);

CREATE TABLE DEAL_EXT (
    DEAL_ID      INTEGER,
    DEAL_SPEC_ID INTEGER,
    VAL          TEXT,
    UPDATE_CHECK VARCHAR(50)
);

-- Relation of a secondary transaction (DEAL_ID) to its main object (OBJ_TYPE, OBJ_ID).
CREATE TABLE DEAL_RELA (
    DEAL_RELA_ID INTEGER PRIMARY KEY AUTOINCREMENT,
    DEAL_ID      INTEGER,
    RELA_TYPE    VARCHAR(20),
    OBJ_TYPE     VARCHAR(20),
    OBJ_ID       INTEGER,
    VAL          TEXT,
    UPDATE_CHECK VARCHAR(50)
);

-- Category use of an object (one row per transaction with a category).
CREATE TABLE SUBJECT_USED (
    OBJ_TYPE   VARCHAR(20),
    OBJ_ID     INTEGER,
    SUBJECT_ID INTEGER
);

-- Persons: family members ("HOME") and contacts ("OTHER").
CREATE TABLE CONTRACTINFO (
    CONTRACT_ID       INTEGER PRIMARY KEY AUTOINCREMENT,
    DEPART_ID         INTEGER,
    CONTRACT_NAME     VARCHAR(255),
    CONTRACT_TYPE     VARCHAR(20),
    CONTRACT_SUBTYPE  VARCHAR(20),
    CONTRACT_SEX      VARCHAR(10),
    CONTRACT_BIRTHDAY VARCHAR(10),
    INCOME_TYPE       VARCHAR(20),
    CONTRACT_INCOME   REAL,
    CONTRACT_ADDR     VARCHAR(255),
    CONTRACT_PHONE    VARCHAR(64),
    CONTRACT_MOBILE   VARCHAR(64),
    CONTRACT_QQ       INTEGER,
    CONTRACT_WEB      VARCHAR(255),
    CONTRACT_EMAIL    VARCHAR(255),
    CONTRACT_MSN      VARCHAR(255),
    UPDATE_CHECK      VARCHAR(50),
    IS_HIDE           INTEGER DEFAULT 0
);

-- The dictionary: an entry is addressed by TABLE_NAME, COL_NAME and VAL1. Text columns
-- default to the empty text, so rows inserted with a partial column list (the
-- counterparty seeding, the health index) match the "VAL3 = ''" conditions that the
-- dictionary updates use.
CREATE TABLE MONEY_DICT (
    TABLE_NAME   VARCHAR(50) DEFAULT '',
    COL_NAME     VARCHAR(50) DEFAULT '',
    COL_DESC     TEXT DEFAULT '',
    VAL1         TEXT DEFAULT '',
    VAL1_DESC    TEXT DEFAULT '',
    VAL2         TEXT DEFAULT '',
    VAL2_DESC    TEXT DEFAULT '',
    VAL3         TEXT DEFAULT '',
    VAL3_DESC    TEXT DEFAULT '',
    VAL4         TEXT DEFAULT '',
    VAL4_DESC    TEXT DEFAULT '',
    COMMON_TYPE  VARCHAR(20) DEFAULT '',
    IS_HIDE      INTEGER DEFAULT 0,
    ISSYSTEM     VARCHAR(10) DEFAULT 'N',
    STATE        VARCHAR(10) DEFAULT '',
    STATE_DATE   VARCHAR(10) DEFAULT '',
    UPDATE_CHECK VARCHAR(50) DEFAULT ''
);

-- Search text of an account (DEAL_ID 0) or a transaction; one row per pair.
CREATE TABLE SEARCH_INFO (
    ACCOUNTID INTEGER,
    DEAL_ID   INTEGER,
    FTS_INFO  TEXT,
    UPDATE_DT VARCHAR(32)
);

-- Change tracking: one row per tracked data row, found by table name and UPDATE_CHECK.
CREATE TABLE TABLE_COL_INFO (
    TABLE_NAME   VARCHAR(50),
    UPDATE_CHECK VARCHAR(50),
    KEY_ID       VARCHAR(50),
    UPDATE_STATE VARCHAR(10),
    COL_VERSION  VARCHAR(50)
);

-- Category tree. Spending categories carry SUBJECT_TYPE 'Payout', income ones 'Income'.
CREATE TABLE SUBJECT (
    SUBJECT_ID    INTEGER PRIMARY KEY,
    SUBJECT_NAME  VARCHAR(100),
    SUBJECT_TYPE  VARCHAR(20),
    UP_SUBJECT_ID INTEGER,
    STATE         VARCHAR(10),
    UPDATE_CHECK  VARCHAR(50)
);

-- Account-kind tree. The kinds whose parent is 100 are the "center" kinds of the five
-- top accounts.
CREATE TABLE ACCOUNT_SPEC (
    ACCOUNT_SPEC_ID    INTEGER PRIMARY KEY,
    UP_ACCOUNT_SPEC_ID INTEGER,
    ACCOUNT_SPEC_NAME  VARCHAR(100),
    STATE              VARCHAR(10),
    UPDATE_CHECK       VARCHAR(50)
);

-- Exchange-rate history: one unit of MONEY_TYPE_1 is worth RATE_VALUE of MONEY_TYPE_2.
CREATE TABLE MONEY_RATE_HIS (
    MONEY_TYPE_1 VARCHAR(10),
    MONEY_TYPE_2 VARCHAR(10),
    RATE_VALUE   REAL,
    RATE_HIS_DT  VARCHAR(10),
    UPDATE_CHECK VARCHAR(50)
);

-- Recently used objects; OBJ_TYPE 'BANK' rows order the institution list.
CREATE TABLE USEFUL_INFO (
    OBJ_TYPE  VARCHAR(20),
    OBJ_ID    VARCHAR(50),
    UPDATE_DT VARCHAR(32)
);

-- Institutions known to the template (utilities, carriers and the like).
CREATE TABLE DEPART (
    DEPART_ID    INTEGER PRIMARY KEY,
    DEPART_NAME  VARCHAR(255),
    DEPART_TYPE  VARCHAR(20),
    STATE        VARCHAR(10),
    UPDATE_CHECK VARCHAR(50)
);
