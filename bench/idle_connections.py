#!/usr/bin/env python3
"""A crowd of connections that never finish a request, and one probe client beside them.
Holds SILENT connections that send nothing and SLOWLORIS connections that send half a request
and then a header line every few seconds (any the server drops are opened again, as an
attacker would), while the probe asks for TARGET every 0.5 s on a new connection. Loopback
only; every socket is closed at the end.
   idle_connections.py PORT SERVER_PID [--silent N] [--slowloris N] [--seconds S] [--target T] [--tsv]
Prints the probe's answers and latency, the connections held, and the server's threads and RSS."""
import argparse
import asyncio
import resource
import time

HOST = "127.0.0.1"  # loopback only
args = argparse.ArgumentParser()
args.add_argument("port", type=int)
args.add_argument("pid", type=int)
args.add_argument("--silent", type=int, default=10000)
args.add_argument("--slowloris", type=int, default=3000)
args.add_argument("--seconds", type=float, default=30)
args.add_argument("--target", default="/")
args.add_argument("--tsv", action="store_true", help="one line: probes answered p50 p99 max held_min threads rss_mb")
args = args.parse_args()
if args.silent + args.slowloris > 15000:
    raise SystemExit("at most 15,000 held connections")

# 13,000 sockets need a higher limit on open files than the usual 1,024.
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

held = 0
opened = dropped = refused = 0
stop = False


async def holder(slow, start_delay):
    global held, opened, dropped, refused
    await asyncio.sleep(start_delay)
    while not stop:
        try:
            reader, writer = await asyncio.open_connection(HOST, args.port)
        except OSError:
            refused += 1
            await asyncio.sleep(0.5)
            continue
        opened += 1
        held += 1
        if slow:
            writer.write(b"GET " + args.target.encode() + b" HTTP/1.1\r\nHost: " + HOST.encode() + b"\r\n")
        try:
            while not stop:
                try:
                    data = await asyncio.wait_for(reader.read(4096), timeout=3)
                except asyncio.TimeoutError:
                    if slow:
                        writer.write(b"X-Slow: 1\r\n")
                    continue
                if not data:
                    break
        except OSError:
            pass
        held -= 1
        if not stop:
            dropped += 1
        writer.close()


probes = []  # (sent_at, latency_s or None)


async def probe_once():
    start = time.monotonic()
    try:
        reader, writer = await asyncio.wait_for(asyncio.open_connection(HOST, args.port), 10)
        writer.write(f"GET {args.target} HTTP/1.1\r\nHost: {HOST}\r\nAccept-Encoding: gzip\r\n"
                     "Connection: close\r\n\r\n".encode())
        head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 10)
        length = 0
        for line in head.split(b"\r\n"):
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":")[1])
        await asyncio.wait_for(reader.readexactly(length), 10)
        writer.close()
        ok = head.startswith(b"HTTP/1.1 200")
        probes.append(time.monotonic() - start if ok else None)
    except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError):
        probes.append(None)


def server_sample():
    fields = {}
    with open(f"/proc/{args.pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.split()[0] if value.split() else ""
    return int(fields["Threads"]), int(fields["VmRSS"])


async def main():
    global stop
    total = args.silent + args.slowloris
    # Opened at about 2,000 a second, so the listen queue is not the thing measured.
    tasks = [asyncio.create_task(holder(i < args.slowloris, i / 2000.0)) for i in range(total)]
    ramp_end = time.monotonic() + total / 2000.0 + 3
    while time.monotonic() < ramp_end:
        await asyncio.sleep(0.5)
    held_min, threads_max, rss_max = held, 0, 0
    end = time.monotonic() + args.seconds
    probe_tasks = []
    while time.monotonic() < end:
        probe_tasks.append(asyncio.create_task(probe_once()))
        threads, rss = server_sample()
        threads_max, rss_max = max(threads_max, threads), max(rss_max, rss)
        held_min = min(held_min, held)
        await asyncio.sleep(0.5)
    await asyncio.gather(*probe_tasks)
    stop = True
    for task in tasks:
        task.cancel()
    await asyncio.gather(*tasks, return_exceptions=True)
    answered = sorted(p for p in probes if p is not None)

    def q(p):
        return answered[min(len(answered) - 1, int(p * len(answered)))] * 1000 if answered else float("nan")

    if args.tsv:
        print(f"{len(probes)} {len(answered)} {q(0.5):.1f} {q(0.99):.1f} {q(1.0):.1f} {held_min} {threads_max} "
              f"{rss_max / 1024:.1f}")
        return
    print(f"silent={args.silent} slowloris={args.slowloris} seconds={args.seconds:.0f} target={args.target}")
    print(f"probes={len(probes)} answered={len(answered)} p50_ms={q(0.5):.1f} p99_ms={q(0.99):.1f} "
          f"max_ms={q(1.0):.1f}")
    print(f"held_min={held_min} opened={opened} dropped_by_server={dropped} refused={refused}")
    print(f"server_threads_max={threads_max} server_rss_max_mb={rss_max / 1024:.1f}")


asyncio.run(main())
