#!/usr/bin/env python3
"""Checks an imported ledger against its own transactions and, when given, the import
report's JSON form:

  python3 scripts/check-ledger.py LEDGER.zrm [REPORT.json] [SECOND-IMPORT.zrm]

- every account's BALANCE equals its own figure (recomputed here from its transactions,
  by its kind) plus, for a parent, its counting children (state not 10X, kinds 36 and 37
  left out) converted into its currency by the latest rates, up to the top accounts;
- no holding has negative units, and replaying each holding's trades gives its LOT;
- the report claims exactly the ledger's transactions, and its account balances and
  transaction counts are the file's;
- a second import of the same book gives the same rows (search texts' time stamps aside).
Prints the figures; exits 1 when a check fails.
"""
import json
import sqlite3
import sys

BUY = {'121', '125', '127', '141', '145', '181', '183', '124', '126', '144', '189'}
SELL = {'122', '142', '184', '186', '188'}


def rows(db, sql, *args):
    return db.execute(sql, args).fetchall()


def own_figure(db, account, kind, payout):
    deals = rows(db, "SELECT DEAL_TYPE, CASH_CHANGE, INVEST, RECOVER, SUBJECTS FROM DEAL WHERE ACCOUNTID=?", account)
    if kind in (36, 37):
        return sum((c or 0) if t in ('50', '51', '52', '57') else -(c or 0) if t in ('53', '54', '55', '56') else 0
                   for t, c, _, _, _ in deals)
    if 38 <= kind <= 43:
        total = 0
        for t, c, i, r, _ in deals:
            if t in ('58', '63', '64', '65'):
                total += c or 0
            elif t == '66':
                total -= c or 0
            elif t == '59':
                total += (i or 0) + (r or 0)
            elif t in ('60', '61', '62'):
                total -= (i or 0) + (r or 0)
        return total
    if 19 <= kind <= 22:
        return rows(db, "SELECT TOTAL(PRIZE) FROM PROD WHERE ACCOUNTID=?", account)[0][0]
    return sum(-(c or 0) if s in payout else (c or 0)
               for t, c, _, _, s in deals if t not in ('34', '18', '201', '202'))


def check_balances(db):
    payout = {r[0] for r in rows(db, "SELECT SUBJECT_ID FROM SUBJECT WHERE SUBJECT_TYPE='Payout'")}
    rate = dict(rows(db, "SELECT MONEY_TYPE_1, RATE_VALUE FROM MONEY_RATE_HIS WHERE MONEY_TYPE_2='RMB' "
                         "ORDER BY RATE_HIS_DT"))
    accounts = {a: dict(kind=k or 0, money=m, state=s, balance=b or 0) for a, k, m, s, b in
                rows(db, "SELECT ACCOUNTID, ACCOUNT_SPEC_ID, MONEY_TYPE, STATE, BALANCE FROM ACCOUNTINFO")}
    children, parents = {}, {}
    for child, parent in rows(db, "SELECT ACCOUNTID_A, ACCOUNTID_B FROM ACCOUNT_RELA WHERE ACCOUNT_REAL_SPEC_ID=1"):
        children.setdefault(parent, []).append(child)
        parents.setdefault(child, []).append(parent)
    expected = {}

    def settle(account):
        if account not in expected:
            total = round(own_figure(db, account, accounts[account]['kind'], payout), 2)
            for child in children.get(account, []):
                c = accounts.get(child)
                if c is None or c['state'] in (None, '10X') or c['kind'] in (36, 37):
                    continue
                value = settle(child)
                if c['money'] != accounts[account]['money']:
                    value = round(value * rate.get(c['money'], 1) / rate.get(accounts[account]['money'], 1), 2)
                total += value
            expected[account] = round(total, 2)
        return expected[account]

    checked = {a for (a,) in rows(db, "SELECT DISTINCT ACCOUNTID FROM DEAL")} & accounts.keys()
    stack = list(checked)
    while stack:
        for parent in parents.get(stack.pop(), []):
            if parent in accounts and parent not in checked:
                checked.add(parent)
                stack.append(parent)
    wrong = [(a, accounts[a]['balance'], settle(a)) for a in sorted(checked)
             if abs(settle(a) - accounts[a]['balance']) > 0.005]
    with_children = sorted(a for a in checked if a in children)
    print(f"balances: {len(checked)} accounts checked, {len(with_children)} of them parents "
          f"(top accounts {[a for a in with_children if a not in parents]}), {len(wrong)} wrong")
    for account, balance, want in wrong[:20]:
        print(f"  ACCOUNTID {account}: BALANCE {balance}, expected {want}")
    return not wrong


def check_holdings(db):
    negative = rows(db, "SELECT PRODID, PROD_CODE, LOT FROM PROD WHERE LOT < -0.005")
    lots = {}
    for prod, deal_type, amount in rows(db, "SELECT A.PRODID, A.DEAL_TYPE, A.AMOUNT FROM DEAL A JOIN PROD P "
                                            "ON P.PRODID=A.PRODID AND P.ACCOUNTID=A.ACCOUNTID"):
        sign = 1 if deal_type in BUY else -1 if deal_type in SELL else 0
        lots[prod] = lots.get(prod, 0) + sign * (amount or 0)
    stored = dict(rows(db, "SELECT PRODID, LOT FROM PROD"))
    differing = [p for p, lot in lots.items() if abs(lot - stored.get(p, 0)) > 0.01]
    print(f"holdings: {len(stored)}, {len(negative)} with negative units, {len(differing)} whose LOT differs "
          f"from the replay of their trades")
    return not negative and not differing


def check_report(db, path):
    report = json.load(open(path, encoding='utf-8'))
    deals = {d for (d,) in rows(db, "SELECT DEAL_ID FROM DEAL")}
    claimed = [ref['id'] for row in report['rows'] if row['table'] == 'TBTransaction'
               and row['disposition'] == 'imported' for ref in row['ledger']]
    balances = dict(rows(db, "SELECT ACCOUNTID, BALANCE FROM ACCOUNTINFO"))
    wrong_balance = [a['accountId'] for a in report['accounts']
                     if abs((balances.get(a['accountId']) or 0) - a['balance']) > 0.005]
    wrong_count = [a['accountId'] for a in report['accounts']
                   if rows(db, "SELECT count(*) FROM DEAL WHERE ACCOUNTID=?", a['accountId'])[0][0] != a['ledgerDeals']]
    table = next(t for t in report['tables'] if t['table'] == 'TBTransaction')
    same = len(claimed) == len(set(claimed)) and set(claimed) == deals
    print(f"report: {report['outcome']}, TBTransaction {table['rows']} rows, {table['imported']} imported, "
          f"{table['skipped']} skipped; {len(claimed)} DEAL_IDs claimed, {len(deals)} in the ledger, "
          f"{'the same' if same else 'NOT the same'}; {len(wrong_balance)} account balances and "
          f"{len(wrong_count)} transaction counts differing from the file")
    return same and not wrong_balance and not wrong_count


def contents(path):
    db = sqlite3.connect(path)
    tables = {}
    for (name,) in rows(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"):
        columns = [c[1] for c in rows(db, f'PRAGMA table_info("{name}")')
                   if not (name == 'SEARCH_INFO' and c[1] == 'UPDATE_DT')]
        tables[name] = sorted(map(repr, rows(db, 'SELECT ' + ','.join(f'"{c}"' for c in columns) +
                                             f' FROM "{name}"')))
    return tables


def main():
    db = sqlite3.connect(sys.argv[1])
    ok = check_balances(db) & check_holdings(db)
    if len(sys.argv) > 2:
        ok &= check_report(db, sys.argv[2])
    if len(sys.argv) > 3:
        first, second = contents(sys.argv[1]), contents(sys.argv[3])
        differing = [t for t in first if first[t] != second.get(t)]
        print(f"second import: {sum(map(len, first.values()))} rows in {len(first)} tables, "
              f"differing tables {differing}")
        ok &= not differing
    sys.exit(0 if ok else 1)


if __name__ == '__main__':
    main()
