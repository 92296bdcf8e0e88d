#!/usr/bin/env python3
"""A crowd of connections that never finish a request, and one probe client beside them.
Holds SILENT connections that send nothing and SLOWLORIS connections that send half a request
and then a header line every 3 s (any the server drops are opened again at once, as an attacker
would), while a probe (a process of its own) asks for TARGET every 0.5 s on a new connection (its first
answer, which may be the page's first build, is not counted).
Loopback only; every socket is closed at the end.
   idle_connections.py PORT SERVER_PID [--silent N] [--slowloris N] [--seconds S] [--target T] [--tsv]
Prints the probe's answers and latency, the connections held, and the server's threads and RSS."""
import argparse
import errno
import multiprocessing
import resource
import select
import socket
import time

HOST = "127.0.0.1"  # loopback only


def probe(port, target, seconds, results):
    """Every 0.5 s: one request on a new connection; puts the latency in seconds, or None."""
    request = (f"GET {target} HTTP/1.1\r\nHost: {HOST}\r\nAccept-Encoding: gzip\r\n"
               "Connection: close\r\n\r\n").encode()
    end = time.monotonic() + seconds
    next_at = time.monotonic()
    first = True  # the first answer may be the page's first build: not counted
    while next_at < end:
        time.sleep(max(0.0, next_at - time.monotonic()))
        next_at += 0.5
        start = time.monotonic()
        try:
            with socket.create_connection((HOST, port), timeout=10) as s:
                s.sendall(request)
                data = b""
                while b"\r\n\r\n" not in data:
                    chunk = s.recv(65536)
                    if not chunk:
                        raise OSError("closed")
                    data += chunk
                head, _, body = data.partition(b"\r\n\r\n")
                length = 0
                for line in head.split(b"\r\n"):
                    if line.lower().startswith(b"content-length:"):
                        length = int(line.split(b":")[1])
                while len(body) < length:
                    chunk = s.recv(65536)
                    if not chunk:
                        raise OSError("closed")
                    body += chunk
            if not first:
                results.put(time.monotonic() - start if head.startswith(b"HTTP/1.1 200") else None)
        except OSError:
            if not first:
                results.put(None)
        first = False
    results.put("end")


def server_sample(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.split()[0] if value.split() else ""
    return int(fields["Threads"]), int(fields["VmRSS"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("pid", type=int)
    parser.add_argument("--silent", type=int, default=10000)
    parser.add_argument("--slowloris", type=int, default=3000)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--target", default="/")
    parser.add_argument("--tsv", action="store_true",
                        help="one line: probes answered p50 p99 max held_min threads rss_mb")
    args = parser.parse_args()
    total = args.silent + args.slowloris
    if total > 15000:
        raise SystemExit("at most 15,000 held connections")
    # 13,000 sockets need a higher limit on open files than the usual 1,024.
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    poller = select.epoll()
    conns = {}  # fd -> (socket, slow)
    counts = {"opened": 0, "dropped": 0, "refused": 0}
    half = b"GET " + args.target.encode() + b" HTTP/1.1\r\nHost: " + HOST.encode() + b"\r\n"

    def open_one(slow):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        rc = s.connect_ex((HOST, args.port))
        if rc not in (0, errno.EINPROGRESS):
            s.close()
            counts["refused"] += 1
            return False
        conns[s.fileno()] = (s, slow, rc == 0)
        poller.register(s.fileno(), select.EPOLLOUT | select.EPOLLIN | select.EPOLLRDHUP)
        counts["opened"] += 1
        return True

    def close_one(fd):
        s, slow, _ = conns.pop(fd)
        poller.unregister(fd)
        s.close()
        return slow

    def pump(timeout):
        """Handles the crowd's events; reopens what the server dropped."""
        reopen = []
        for fd, event in poller.poll(timeout):
            if fd not in conns:
                continue
            s, slow, connected = conns[fd]
            if event & (select.EPOLLIN | select.EPOLLRDHUP | select.EPOLLHUP | select.EPOLLERR):
                try:
                    data = s.recv(4096)
                except OSError:
                    data = b""
                if not data:
                    reopen.append(close_one(fd))
                    counts["dropped"] += 1
                    continue
            if not connected and event & select.EPOLLOUT:
                conns[fd] = (s, slow, True)
                poller.modify(fd, select.EPOLLIN | select.EPOLLRDHUP)
                if slow:
                    try:
                        s.send(half)
                    except OSError:
                        pass
        for slow in reopen:
            open_one(slow)

    def dribble():
        for s, slow, connected in list(conns.values()):
            if slow and connected:
                try:
                    s.send(b"X-Slow: 1\r\n")
                except OSError:
                    pass

    # Opened at about 2,000 a second, so the listen queue is not the thing measured.
    started = time.monotonic()
    for i in range(total):
        open_one(i < args.slowloris)
        if i % 200 == 199:
            pump(0)
            time.sleep(max(0.0, started + (i + 1) / 2000.0 - time.monotonic()))
    settle = time.monotonic() + 2
    while time.monotonic() < settle:
        pump(0.1)

    results = multiprocessing.Queue()
    prober = multiprocessing.Process(target=probe, args=(args.port, args.target, args.seconds, results))
    prober.start()
    end = time.monotonic() + args.seconds
    held_min, threads_max, rss_max = len(conns), 0, 0
    next_dribble = next_sample = time.monotonic()
    while time.monotonic() < end:
        pump(0.05)
        now = time.monotonic()
        if now >= next_dribble:
            dribble()
            next_dribble = now + 3
        if now >= next_sample:
            threads, rss = server_sample(args.pid)
            threads_max, rss_max = max(threads_max, threads), max(rss_max, rss)
            held_min = min(held_min, len(conns))
            next_sample = now + 0.5
    probes = []
    while True:
        item = results.get()
        if item == "end":
            break
        probes.append(item)
    prober.join()
    for fd in list(conns):
        close_one(fd)
    poller.close()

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
    print("slowest_ms=" + ",".join(f"{p * 1000:.1f}" for p in answered[-3:]))
    print(f"held_min={held_min} opened={counts['opened']} dropped_by_server={counts['dropped']} "
          f"refused={counts['refused']}")
    print(f"server_threads_max={threads_max} server_rss_max_mb={rss_max / 1024:.1f}")


if __name__ == "__main__":
    main()
