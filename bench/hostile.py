#!/usr/bin/env python3
"""Hostile clients against a running server, on loopback only, each run bounded in time.
   hostile.py idle PORT PID [--crowd N] [--seconds S] [--target T]
       N kept-alive connections from 127.0.0.1 (each asks for T once, never reads, then idles),
       opened as fast as the server takes them, while a probe from 127.0.0.2 asks for T every
       0.5 s on a new connection. Prints: crowd_opened probes answered p50_ms p99_ms max_ms
       server_rss_MB
   hostile.py slow PORT [--clients N] [--pipeline K] [--seconds S] [--target T]
       N connections (each with a 4 KB receive buffer) that each send K pipelined requests for T
       and never read. Prints the TCP memory of the machine (/proc/net/sockstat, the clients'
       receive buffers included) before and while they wait, the bytes the server's sockets hold
       unsent, and the kernel memory of the server's send queues, in MB:
       clients before_MB held_MB server_unsent_MB server_kernel_MB
   hostile.py flood PORT [--clients N] [--seconds S] [--target T]
       N kept-alive connections from 127.0.0.1 each asking, one answer after another, for a
       board of a random list of pages (every list a new variant), while a probe from 127.0.0.2
       asks for T every 0.5 s. Prints: flood_answers flood_503 probes answered p50_ms p99_ms
       max_ms probe_503
   hostile.py variants PORT [--clients N] [--seconds S] [--targets T1,T2,...]
       N kept-alive connections from 127.0.0.1, accepting gzip, spread evenly over the targets
       (connection n asks for target n mod count), each asking again as soon as it has its
       answer. An answer not complete within 10 s is a timeout (its connection is closed and
       opened again). Prints: answers answers_per_s p50_ms p99_ms max_ms timeouts answered_503
       answered_older (pages marked X-Galvora-Older)
Every socket is closed at the end."""
import argparse
import multiprocessing
import resource
import socket
import time

HOST = "127.0.0.1"


def tcp_mem_mb():
    with open("/proc/net/sockstat") as f:
        for line in f:
            if line.startswith("TCP:"):
                parts = line.split()
                return int(parts[parts.index("mem") + 1]) * 4096 / 1e6
    return 0.0


def server_queued_mb(port):
    """Bytes the server's sockets hold unsent (Send-Q of every connection from PORT), in MB."""
    import subprocess
    out = subprocess.run(["ss", "-tnH", "state", "established", f"( sport = :{port} )"],
                         capture_output=True, text=True).stdout
    return sum(int(line.split()[1]) for line in out.splitlines() if line.split()) / 1e6


def server_kernel_mb(port):
    """Kernel memory of the server's send queues (skmem w, as the kernel counts it), in MB."""
    import re
    import subprocess
    out = subprocess.run(["ss", "-tnmH", "state", "established", f"( sport = :{port} )"],
                         capture_output=True, text=True).stdout
    return sum(int(w) for w in re.findall(r"skmem:\([^)]*\bw(\d+)", out)) / 1e6


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def probe(port, target, seconds, out):
    request = f"GET {target} HTTP/1.1\r\nHost: {HOST}\r\nConnection: close\r\n\r\n".encode()
    end = time.monotonic() + seconds
    times = []
    sent = 0
    while time.monotonic() < end:
        start = time.monotonic()
        sent += 1
        try:
            with socket.socket() as s:
                s.settimeout(5)
                s.bind(("127.0.0.2", 0))  # another client address than the crowd's
                s.connect((HOST, port))
                s.sendall(request)
                data = b""
                while True:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    data += chunk
            if data.startswith(b"HTTP/1.1 200"):
                times.append(time.monotonic() - start)
        except OSError:
            pass
        time.sleep(max(0.0, 0.5 - (time.monotonic() - start)))
    out.put((sent, times))


def crowd(port, target, count, seconds, out):
    request = f"GET {target} HTTP/1.1\r\nHost: {HOST}\r\n\r\n".encode()
    socks = []
    end = time.monotonic() + seconds
    opened = 0
    while opened < count and time.monotonic() < end:
        try:
            s = socket.socket()
            s.setblocking(False)
            s.connect_ex((HOST, port))
            socks.append(s)
            opened += 1
            try:
                s.send(request)
            except OSError:
                pass
        except OSError:
            time.sleep(0.01)
    out.put(opened)
    time.sleep(max(0.0, end - time.monotonic()))
    for s in socks:
        s.close()


def flood_worker(port, count, seconds, out):
    """`count` connections asking for random boards, each its next request once answered."""
    import random
    import selectors
    sel = selectors.DefaultSelector()
    rng = random.Random()

    def request():
        pages = ",".join(str(rng.randrange(0, 40)) for _ in range(rng.randrange(1, 8)))
        return f"GET /?board={pages}&i={rng.randrange(0, 8)} HTTP/1.1\r\nHost: {HOST}\r\n\r\n".encode()

    def open_one():
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex((HOST, port))
        sel.register(s, selectors.EVENT_READ | selectors.EVENT_WRITE, {"buf": b"", "sent": False})

    for _ in range(count):
        open_one()
    answers = refused = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for key, events in sel.select(timeout=0.2):
            s, state = key.fileobj, key.data
            try:
                if events & selectors.EVENT_WRITE and not state["sent"]:
                    s.send(request())
                    state["sent"] = True
                    sel.modify(s, selectors.EVENT_READ, state)
                    continue
                chunk = s.recv(262144)
                if not chunk:
                    raise OSError("closed")
                state["buf"] += chunk
                head, sep, body = state["buf"].partition(b"\r\n\r\n")
                if not sep:
                    continue
                length = 0
                for line in head.split(b"\r\n"):
                    if line.lower().startswith(b"content-length:"):
                        length = int(line.split(b":")[1])
                if len(body) < length:
                    continue
                answers += 1
                refused += head.startswith(b"HTTP/1.1 503")
                state["buf"] = body[length:]
                s.send(request())
            except OSError:
                sel.unregister(s)
                s.close()
                open_one()
    for key in list(sel.get_map().values()):
        key.fileobj.close()
    out.put((answers, refused))


def variants_worker(port, targets, first, count, seconds, out):
    """Connections `first` .. `first + count - 1`, connection n asking for targets[n % len]."""
    import selectors
    sel = selectors.DefaultSelector()
    requests = [f"GET {t} HTTP/1.1\r\nHost: {HOST}\r\nAccept-Encoding: gzip\r\n\r\n".encode() for t in targets]

    def open_one(n):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex((HOST, port))
        sel.register(s, selectors.EVENT_WRITE, {"n": n, "buf": b"", "start": 0.0})

    for n in range(first, first + count):
        open_one(n)
    times, refused, timeouts, older = [], 0, 0, 0
    begin = time.monotonic()
    end = begin + seconds
    last_sweep = begin
    while time.monotonic() < end:
        now = time.monotonic()
        if now - last_sweep > 1:
            last_sweep = now
            for key in list(sel.get_map().values()):
                state = key.data
                if state["start"] and now - state["start"] > 10:
                    timeouts += 1
                    sel.unregister(key.fileobj)
                    key.fileobj.close()
                    open_one(state["n"])
        for key, events in sel.select(timeout=0.2):
            s, state = key.fileobj, key.data
            try:
                if events & selectors.EVENT_WRITE:
                    state["start"] = time.monotonic()
                    s.send(requests[state["n"] % len(requests)])
                    sel.modify(s, selectors.EVENT_READ, state)
                    continue
                chunk = s.recv(262144)
                if not chunk:
                    raise OSError("closed")
                state["buf"] += chunk
                head, sep, body = state["buf"].partition(b"\r\n\r\n")
                if not sep:
                    continue
                length = 0
                for line in head.split(b"\r\n"):
                    if line.lower().startswith(b"content-length:"):
                        length = int(line.split(b":")[1])
                if len(body) < length:
                    continue
                done = time.monotonic()
                refused += head.startswith(b"HTTP/1.1 503")
                older += b"\r\nx-galvora-older:" in head.lower()
                times.append(done - state["start"])
                state["buf"] = body[length:]
                state["start"] = done
                s.send(requests[state["n"] % len(requests)])
            except OSError:
                sel.unregister(s)
                s.close()
                open_one(state["n"])
    for key in list(sel.get_map().values()):
        key.fileobj.close()
    out.put((times, refused, timeouts, older))


def probe_status(port, target, seconds, out):
    """As probe, but counts 503 answers apart."""
    request = f"GET {target} HTTP/1.1\r\nHost: {HOST}\r\nConnection: close\r\n\r\n".encode()
    end = time.monotonic() + seconds
    times, sent, refused = [], 0, 0
    while time.monotonic() < end:
        start = time.monotonic()
        sent += 1
        try:
            with socket.socket() as s:
                s.settimeout(10)
                s.bind(("127.0.0.2", 0))
                s.connect((HOST, port))
                s.sendall(request)
                data = b""
                while True:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    data += chunk
            if data.startswith(b"HTTP/1.1 200"):
                times.append(time.monotonic() - start)
            elif data.startswith(b"HTTP/1.1 503"):
                refused += 1
        except OSError:
            pass
        time.sleep(max(0.0, 0.5 - (time.monotonic() - start)))
    out.put((sent, times, refused))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["idle", "slow", "flood", "variants"])
    parser.add_argument("port", type=int)
    parser.add_argument("pid", type=int, nargs="?", default=0)
    parser.add_argument("--crowd", type=int, default=30000)
    parser.add_argument("--clients", type=int, default=4000)
    parser.add_argument("--pipeline", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--target", default="/?p=0")
    parser.add_argument("--targets", default="/?p=0")
    args = parser.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    if args.mode == "flood":
        results = multiprocessing.Queue()
        workers = [multiprocessing.Process(target=flood_worker, args=(args.port, n, args.seconds, results))
                   for n in (args.clients // 2, args.clients - args.clients // 2)]
        for w in workers:
            w.start()
        time.sleep(1)
        probes = multiprocessing.Queue()
        prober = multiprocessing.Process(target=probe_status, args=(args.port, args.target, args.seconds - 2, probes))
        prober.start()
        sent, times, probe_refused = probes.get()
        answers = refused = 0
        for _ in workers:
            a, r = results.get()
            answers += a
            refused += r
        for p in workers + [prober]:
            p.join()
        times.sort()
        q = lambda f: times[min(len(times) - 1, int(f * len(times)))] * 1000 if times else 0
        print(f"{answers} {refused} {sent} {len(times)} {q(0.5):.1f} {q(0.99):.1f} "
              f"{(times[-1] * 1000 if times else 0):.1f} {probe_refused}")
        return

    if args.mode == "variants":
        targets = args.targets.split(",")
        results = multiprocessing.Queue()
        half = args.clients // 2
        workers = [multiprocessing.Process(target=variants_worker,
                                           args=(args.port, targets, first, n, args.seconds, results))
                   for first, n in ((0, half), (half, args.clients - half))]
        for w in workers:
            w.start()
        times, refused, timeouts, older = [], 0, 0, 0
        for _ in workers:
            t, r, o, d = results.get()
            times += t
            refused += r
            timeouts += o
            older += d
        for w in workers:
            w.join()
        times.sort()
        q = lambda f: times[min(len(times) - 1, int(f * len(times)))] * 1000 if times else 0
        answers = len(times)
        print(f"{answers} {answers / args.seconds:.0f} {q(0.5):.1f} {q(0.99):.1f} "
              f"{(times[-1] * 1000 if times else 0):.1f} {timeouts} {refused} {older}")
        return

    if args.mode == "idle":
        results = multiprocessing.Queue()
        # Two crowd processes (each within the open-file limit), one probe.
        per = [args.crowd // 2, args.crowd - args.crowd // 2]
        procs = [multiprocessing.Process(target=crowd, args=(args.port, args.target, n, args.seconds, results))
                 for n in per]
        for p in procs:
            p.start()
        time.sleep(1)
        probes = multiprocessing.Queue()
        prober = multiprocessing.Process(target=probe, args=(args.port, args.target, args.seconds - 2, probes))
        prober.start()
        sent, times = probes.get()
        rss = rss_mb(args.pid) if args.pid else 0
        opened = sum(results.get() for _ in procs)
        for p in procs + [prober]:
            p.join()
        times.sort()
        q = lambda f: times[min(len(times) - 1, int(f * len(times)))] * 1000 if times else 0
        print(f"{opened} {sent} {len(times)} {q(0.5):.1f} {q(0.99):.1f} {(times[-1] * 1000 if times else 0):.1f} {rss:.0f}")
        return

    before = tcp_mem_mb()
    request = f"GET {args.target} HTTP/1.1\r\nHost: {HOST}\r\n\r\n".encode() * args.pipeline
    socks = []
    for _ in range(args.clients):
        try:
            # A reader elsewhere keeps what it does not read in its own machine's memory: a small
            # receive buffer keeps the readers' share of this machine's TCP memory small, and
            # leaves the server as much unsent as it will hold.
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            s.settimeout(5)
            s.connect((HOST, args.port))
            s.setblocking(False)
            s.send(request)
            socks.append(s)
        except OSError:
            pass
    held = queued = kernel = 0.0
    end = time.monotonic() + args.seconds
    while time.monotonic() < end:
        held = max(held, tcp_mem_mb())
        queued = max(queued, server_queued_mb(args.port))
        kernel = max(kernel, server_kernel_mb(args.port))
        time.sleep(0.5)
    for s in socks:
        s.close()
    print(f"{len(socks)} {before:.0f} {held:.0f} {queued:.0f} {kernel:.0f}")


if __name__ == "__main__":
    main()
