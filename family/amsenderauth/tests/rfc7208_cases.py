#!/usr/bin/python3
"""Writes the RFC 7208 SPF test suite (rfc7208-tests.yml.gz, Debian package python3-spf) as flat lines for the
C++ test to read. Every text field is %-escaped (%, tab, line breaks and other control bytes as %XX).
  S <scenario description>
  Z <domain> <type> <data>        type A, AAAA, MX, PTR, TXT, SPF, CNAME; data "TIMEOUT" for a timed-out name
  T <name> <client ip> <mail from> <helo> <accepted results, comma-separated>
Usage: rfc7208_cases.py SUITE.yml.gz OUTPUT"""
import gzip
import sys

import yaml


def esc(value):
    out = []
    for ch in str(value):
        if ch == '%' or ch == '\t' or ord(ch) < 32:
            out.append('%%%02X' % ord(ch))
        else:
            out.append(ch)
    return ''.join(out)


def records(domain, entries):
    for entry in entries:
        if entry == 'TIMEOUT':
            yield (domain, 'TIMEOUT', 'TIMEOUT')
            continue
        for kind, data in entry.items():
            if kind == 'MX':
                data = data[1]
            elif isinstance(data, list):  # TXT made of several strings
                data = ''.join(data)
            yield (domain, kind, data)


def main():
    suite, output = sys.argv[1], sys.argv[2]
    lines = []
    for scenario in yaml.safe_load_all(gzip.open(suite, 'rt', encoding='utf-8')):
        lines.append('S\t' + esc(scenario['description']))
        for domain, entries in (scenario.get('zonedata') or {}).items():
            for domain_name, kind, data in records(domain, entries):
                lines.append('\t'.join(['Z', esc(domain_name), kind, esc(data)]))
        for name, test in scenario['tests'].items():
            results = test['result'] if isinstance(test['result'], list) else [test['result']]
            lines.append('\t'.join(['T', esc(name), esc(test['host']), esc(test.get('mailfrom', '')),
                                    esc(test.get('helo', '')), ','.join(results)]))
    with open(output, 'w', encoding='utf-8') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
