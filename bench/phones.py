#!/usr/bin/env python3
"""Spectators' phones: each asks for a page, waits the refresh interval, asks again, keeping its
HTTP/1.1 connection while the server keeps it (a new one otherwise), accepting gzip.
   phones.py HOST PORT PHONES INTERVAL_S DURATION_S TARGET[,TARGET...] [SOURCES]
(with several targets each phone follows one of them, chosen at random)
SOURCES > 0 spreads the phones over that many loopback source addresses (127.1.0.1, 127.1.0.2, ...),
as phones in a hall have addresses of their own (a proxy that keeps each client on one server
tells them apart by address).
Prints: answers/s expected/s p50_ms p99_ms max_ms errors"""
import asyncio
import random
import sys
import time

host, port = sys.argv[1], int(sys.argv[2])
phones, interval, duration, target = int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), sys.argv[6]
requests = [f"GET {t} HTTP/1.1\r\nHost: {host}\r\nAccept-Encoding: gzip\r\n\r\n".encode() for t in target.split(",")]
sources = int(sys.argv[7]) if len(sys.argv) > 7 else 0
if not 0 <= sources <= 65000:
    sys.exit("SOURCES must be 0 .. 65000")
latencies, errors = [], 0


async def ask(reader, writer, request):
    writer.write(request)
    await writer.drain()
    head = await reader.readuntil(b"\r\n\r\n")
    if not head.startswith(b"HTTP/1.1 200"):
        raise RuntimeError(head[:40])
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":")[1])
    await reader.readexactly(length)


def source(number):
    if sources == 0:
        return None
    n = number % sources + 1
    return (f"127.1.{n // 256}.{n % 256}", 0)


async def phone(number, end):
    global errors
    await asyncio.sleep(random.random() * interval)
    request = random.choice(requests)
    reader = writer = None
    while time.monotonic() < end:
        start = time.monotonic()
        for attempt in (1, 2):  # a kept connection the server has closed meanwhile: once more on a new one
            try:
                if writer is None:
                    reader, writer = await asyncio.open_connection(host, port, local_addr=source(number))
                await asyncio.wait_for(ask(reader, writer, request), 30)
                latencies.append(time.monotonic() - start)
                break
            except Exception:
                if writer is not None:
                    writer.close()
                reader = writer = None
                if attempt == 2:
                    errors += 1
        await asyncio.sleep(max(0.0, interval - (time.monotonic() - start)))


async def main():
    end = time.monotonic() + duration
    await asyncio.gather(*(phone(n, end) for n in range(phones)))


asyncio.run(main())
latencies.sort()
def q(p):
    return latencies[min(len(latencies) - 1, int(p * len(latencies)))] * 1000 if latencies else -1
print(f"{len(latencies) / duration:.0f} {phones / interval:.0f} {q(0.5):.1f} {q(0.99):.1f} {q(1.0):.1f} {errors}")
