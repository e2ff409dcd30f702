#!/usr/bin/python3
"""Runs pyspf (Debian's python3-spf) on a list of SPF queries against one DNS server, for the differential
test. Input lines: <client ip> TAB <sender> TAB <helo>. Output lines: <result> TAB <explanation> TAB <message>
(the explanation of a fail when the domain gave one, else empty; pyspf's message), in the same order.
Usage: pyspf_verdicts.py PORT RECEIVER QUERIES OUTPUT"""
import sys

import DNS
import spf


def main():
    port, receiver, queries, output = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    DNS.defaults['server'] = ['127.0.0.1']
    DNS.defaults['port'] = port
    lines = []
    with open(queries, encoding='utf-8') as source:
        for line in source:
            ip, sender, helo = line.rstrip('\n').split('\t')
            if not sender:
                sender = 'postmaster@' + helo
            query = spf.query(i=ip, s=sender, h=helo, receiver=receiver, timeout=5)
            result, _code, message = query.check()
            explanation = message if result == 'fail' and message != query.defexps['fail'] else ''
            lines.append('\t'.join(text.replace('\t', ' ').replace('\n', ' ') for text in (result, explanation, message)))
    with open(output, 'w', encoding='utf-8') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
