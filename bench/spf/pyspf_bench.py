#!/usr/bin/python3
"""pyspf's side of bench/spf: the queries of QUERIES checked with every DNS answer taken from ZONE in memory.
ZONE lines: <name> TAB <type> TAB <data> (A, AAAA, MX, TXT). QUERIES lines: <ip> TAB <sender> TAB <helo>.
Prints the checks per second of the best of ROUNDS passes, then one verdict per query.
Usage: pyspf_bench.py ZONE QUERIES ROUNDS"""
import socket
import sys
import time

import spf


def load_zone(path):
    answers = {}
    with open(path, encoding='utf-8') as source:
        for line in source:
            name, kind, data = line.rstrip('\n').split('\t')
            name = name.lower()
            if kind == 'TXT':
                value = [data.encode()]
            elif kind == 'AAAA':
                value = socket.inet_pton(socket.AF_INET6, data)
            elif kind == 'MX':
                value = (10, data)
            else:
                value = data
            answers.setdefault((name, kind), []).append(((name, kind), value))
    return answers


def main():
    answers = load_zone(sys.argv[1])
    spf.DNSLookup = lambda name, qtype, strict=True, timeout=20: answers.get((name.lower(), qtype), [])
    with open(sys.argv[2], encoding='utf-8') as source:
        queries = [line.rstrip('\n').split('\t') for line in source]
    best = None
    verdicts = []
    for _ in range(int(sys.argv[3])):
        start = time.perf_counter()
        verdicts = [spf.query(i=ip, s=sender, h=helo, receiver='mx.bench.test').check()[0]
                    for ip, sender, helo in queries]
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    print(len(queries) / best)
    print('\n'.join(verdicts))


if __name__ == '__main__':
    main()
