#!/usr/bin/env python3
"""Open pages told of changes, against pages that poll: the clients and the figures of bench/push.sh.
   push.py streams PORT PID OUT --pages A,B,... --clients N --quiet S -- SCORER...
     N clients each hold one change stream (GET /?p=X&events, pages dealt out in turn); once all are
     open it runs SCORER (galvora-push-scorer, which prints "commit K T"), then keeps listening for
     QUIET seconds after it ends with nothing changing.
   push.py poll PORT PID OUT --pages ... --clients N --interval S --quiet S -- SCORER...
     the same with clients asking for their page every S seconds (If-None-Match, gzip) instead.
   push.py hold PORT PID --pages ... --clients N
     opens N streams, then prints "opened RSS_MB" (the server's VmRSS with all of them open).
   push.py through PROXY_PORT DIRECT_PORT --page P --seconds S
     one change stream through a proxy and one straight to the server behind it, held S seconds;
     prints "proxied direct matched median_ms max_ms comments reconnects head": events that came
     each way, how many of the proxy's came (by tag) also directly and how much later, the
     proxy's comment lines and reconnections, and whether it sent the stream plain and unbuffered
     (head: ok, or what was wrong).
   push.py analyse OUT TAGS BEFORE
     sets each client's events (or answers) against the commit that changed its page: TAGS holds
     "tag K PAGE ETAG GZIP_ETAG", the page's tags after commit K, from replaying the same commits;
     BEFORE the same for every page before them (a page no commit changed must keep its tag).
The runs write OUT/commits.tsv (K T) and OUT/seen.tsv (T CLIENT PAGE TAG), T in seconds of
CLOCK_MONOTONIC as the scorer's, and print one line: the quiet part, then the scoring part:
   quiet_s requests events comment_lines bytes server_cpu_s client_cpu_s errors
   scoring_s requests server_cpu_s client_cpu_s busy
(requests: GETs the clients sent, new streams included; errors and busy (503 answers: a build
waited too long for a thread; the page keeps what it has) over the whole run)."""
import asyncio
import bisect
import collections
import os
import resource
import sys
import time

TICK = os.sysconf("SC_CLK_TCK")
running = True  # cleared when the clients are to stop (cancelling 10,000 tasks alone may lose one)


def server_cpu(pid):  # utime + stime of the whole process, seconds
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def own_cpu():
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime + r.ru_stime


def rss_mb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return -1


class Counts:
    def __init__(self):
        self.requests = self.events = self.comments = self.bytes = self.errors = self.busy = 0
        self.kinds = collections.Counter()  # what went wrong, for the log

    def failed(self, error):
        self.errors += 1
        self.kinds[str(error)[:60] or type(error).__name__] += 1

    def snapshot(self):
        return (self.requests, self.events, self.comments, self.bytes, self.errors)


def parse_options(argv):
    options, rest = {}, []
    i = 0
    while i < len(argv):
        if argv[i] == "--":
            options["scorer"] = argv[i + 1:]
            break
        if argv[i].startswith("--"):
            options[argv[i][2:]] = argv[i + 1]
            i += 2
        else:
            rest.append(argv[i])
            i += 1
    return options, rest


async def read_head(reader):
    head = await reader.readuntil(b"\r\n\r\n")
    status = int(head[9:12])
    headers = {}
    for line in head.split(b"\r\n")[1:]:
        if b":" in line:
            name, value = line.split(b":", 1)
            headers[name.strip().lower().decode()] = value.strip().decode()
    return status, headers, len(head)


class Stream:
    """One change stream: reads its events as they come, reconnecting when it is closed."""

    def __init__(self, number, port, page, counts, seen, opened):
        self.number, self.port, self.page = number, port, page
        self.counts, self.seen, self.opened = counts, seen, opened
        self.first = True
        self.headers = {}

    async def body_chunks(self, reader, headers):
        if headers.get("transfer-encoding", "").lower() == "chunked":
            while True:
                size = int((await reader.readuntil(b"\r\n")).split(b";")[0], 16)
                if size == 0:
                    return
                data = await reader.readexactly(size + 2)
                yield data[:-2]
        while True:
            data = await reader.read(65536)
            if not data:
                return
            yield data

    async def run(self):
        while running:
            writer = None
            try:
                reader, writer = await asyncio.open_connection("127.0.0.1", self.port, limit=1 << 20)
                writer.write(f"GET /?p={self.page}&events HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Accept: text/event-stream\r\nAccept-Encoding: gzip\r\n\r\n".encode())
                self.counts.requests += 1
                status, headers, size = await read_head(reader)
                self.headers = headers
                self.counts.bytes += size
                if status != 200 or not headers.get("content-type", "").startswith("text/event-stream") \
                        or "content-encoding" in headers:
                    raise RuntimeError(f"stream answered {status} {headers.get('content-type')}")
                if self.first:
                    self.first = False
                    self.opened.release()
                pending, data_lines = b"", []
                async for chunk in self.body_chunks(reader, headers):
                    now = time.monotonic()
                    self.counts.bytes += len(chunk)
                    pending += chunk
                    *lines, pending = pending.split(b"\n")
                    for line in lines:
                        line = line.rstrip(b"\r")
                        if line.startswith(b":"):
                            self.counts.comments += 1
                        elif line.startswith(b"data:"):
                            data_lines.append(line[5:].strip().decode())
                        elif not line and data_lines:
                            self.counts.events += 1
                            self.seen.append((now, self.number, self.page, data_lines[-1]))
                            data_lines = []
                raise RuntimeError("stream ended")
            except asyncio.CancelledError:
                raise
            except Exception as e:
                self.counts.failed(e)
                await asyncio.sleep(1)
            finally:
                if writer is not None:
                    writer.close()


class Poller:
    """A page polling as the page script without streams: a conditional GET every interval."""

    def __init__(self, number, clients, port, page, interval, counts, seen):
        self.number, self.port, self.page, self.interval = number, port, page, interval
        self.phase = interval * number / clients  # the pages' polls spread evenly over the interval
        self.counts, self.seen = counts, seen
        self.tag = None

    async def ask(self, reader, writer):
        condition = f"If-None-Match: {self.tag}\r\n" if self.tag else ""
        writer.write(f"GET /?p={self.page} HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: gzip\r\n"
                     f"{condition}\r\n".encode())
        self.counts.requests += 1
        status, headers, size = await read_head(reader)
        length = int(headers.get("content-length", "0"))
        await reader.readexactly(length)
        now = time.monotonic()
        self.counts.bytes += size + length
        if status == 200:
            self.tag = headers["etag"]
            self.seen.append((now, self.number, self.page, self.tag))
        elif status == 503:
            self.counts.busy += 1  # a build waited too long: the page script keeps its page till the next poll
        elif status != 304:
            raise RuntimeError(f"poll answered {status}")

    async def run(self):
        await asyncio.sleep(self.phase)
        reader = writer = None
        while running:
            start = time.monotonic()
            for attempt in (1, 2):  # a kept connection the server has closed meanwhile: once more on a new one
                try:
                    if writer is None:
                        reader, writer = await asyncio.open_connection("127.0.0.1", self.port)
                    await asyncio.wait_for(self.ask(reader, writer), 30)
                    break
                except asyncio.CancelledError:
                    raise
                except Exception as e:
                    if writer is not None:
                        writer.close()
                    reader = writer = None
                    if attempt == 2:
                        self.counts.failed(e)
            await asyncio.sleep(max(0.0, self.interval - (time.monotonic() - start)))


async def stop(tasks):
    global running
    running = False
    for task in tasks:
        task.cancel()
    await asyncio.wait(tasks, timeout=10)


async def run_load(mode, port, pid, out, options):
    pages = [int(p) for p in options["pages"].split(",")]
    clients = int(options["clients"])
    counts, seen = Counts(), []
    opened = asyncio.Semaphore(0)
    if mode == "poll":
        interval = float(options["interval"])
        workers = [Poller(n, clients, port, pages[n % len(pages)], interval, counts, seen) for n in range(clients)]
    else:
        workers = [Stream(n, port, pages[n % len(pages)], counts, seen, opened) for n in range(clients)]
    tasks = []
    for i, worker in enumerate(workers):
        tasks.append(asyncio.create_task(worker.run()))
        if i % 200 == 199:
            await asyncio.sleep(0.05)  # not all at once: the listen queue is finite
    if mode == "poll":
        await asyncio.sleep(interval + 1)  # every page has its first answer
    else:
        for _ in workers:
            await asyncio.wait_for(opened.acquire(), 120)
        await asyncio.sleep(1)
    commits = []
    scoring_before, scoring_cpu, scoring_own, scoring_start = counts.requests, server_cpu(pid), own_cpu(), time.monotonic()
    scorer = await asyncio.create_subprocess_exec(*options["scorer"], stdout=asyncio.subprocess.PIPE)
    async for line in scorer.stdout:
        parts = line.split()
        if parts and parts[0] == b"commit":
            commits.append((int(parts[1]), float(parts[2])))
    if await scorer.wait() != 0:
        await stop(tasks)
        raise SystemExit("push.py: the scorer failed")
    scoring = (time.monotonic() - scoring_start, counts.requests - scoring_before, server_cpu(pid) - scoring_cpu,
               own_cpu() - scoring_own)
    # The last commits' events: until none came for 3 s (at most 20 s), so that what follows is quiet.
    settle_end, last, still = time.monotonic() + 20, -1, 0
    while time.monotonic() < settle_end and still < 6:
        still = still + 1 if counts.events == last else 0
        last = counts.events
        await asyncio.sleep(0.5)
    quiet = float(options["quiet"])
    before, cpu_before, own_before = counts.snapshot(), server_cpu(pid), own_cpu()
    start = time.monotonic()
    await asyncio.sleep(quiet)
    after, cpu_after, own_after = counts.snapshot(), server_cpu(pid), own_cpu()
    elapsed = time.monotonic() - start
    await stop(tasks)
    with open(os.path.join(out, "commits.tsv"), "w") as f:
        for k, t in commits:
            f.write(f"{k} {t:.6f}\n")
    with open(os.path.join(out, "seen.tsv"), "w") as f:
        for t, n, page, tag in seen:
            f.write(f"{t:.6f} {n} {page} {tag}\n")
    for kind, n in counts.kinds.most_common(5):
        print(f"push.py: {n} x {kind}", file=sys.stderr)
    d = [a - b for a, b in zip(after, before)]
    print(f"{elapsed:.1f} {d[0]} {d[1]} {d[2]} {d[3]} {cpu_after - cpu_before:.2f} {own_after - own_before:.2f} "
          f"{counts.errors} {scoring[0]:.1f} {scoring[1]} {scoring[2]:.2f} {scoring[3]:.2f} {counts.busy}")


async def hold(port, pid, options):
    pages = [int(p) for p in options["pages"].split(",")]
    clients = int(options["clients"])
    counts, seen, opened = Counts(), [], asyncio.Semaphore(0)
    tasks = []
    for n in range(clients):
        tasks.append(asyncio.create_task(Stream(n, port, pages[n % len(pages)], counts, seen, opened).run()))
        if n % 200 == 199:
            await asyncio.sleep(0.05)
    got = 0
    try:
        for _ in range(clients):
            await asyncio.wait_for(opened.acquire(), 120)
            got += 1
    except asyncio.TimeoutError:
        pass
    await asyncio.sleep(2)
    print(f"{got} {rss_mb(pid):.1f}")
    await stop(tasks)


async def through(proxy_port, direct_port, options):
    page, seconds = int(options["page"]), float(options["seconds"])
    opened = asyncio.Semaphore(0)
    proxied_counts, direct_counts, proxied, direct = Counts(), Counts(), [], []
    proxy = Stream(0, proxy_port, page, proxied_counts, proxied, opened)
    straight = Stream(1, direct_port, page, direct_counts, direct, opened)
    tasks = [asyncio.create_task(proxy.run()), asyncio.create_task(straight.run())]
    await asyncio.sleep(seconds)
    await stop(tasks)
    first_direct = {}
    for t, _, _, tag in direct:
        first_direct.setdefault(tag, t)
    delays = sorted(t - first_direct[tag] for t, _, _, tag in proxied if tag in first_direct)
    head = "ok"
    if "content-encoding" in proxy.headers:
        head = "content-encoding:" + proxy.headers["content-encoding"]
    elif not proxy.headers.get("content-type", "").startswith("text/event-stream"):
        head = "content-type:" + proxy.headers.get("content-type", "none").replace(" ", "")
    print(f"{len(proxied)} {len(direct)} {len(delays)} {quantile(delays, 0.5) * 1000:.1f} "
          f"{(delays[-1] if delays else float('nan')) * 1000:.1f} {proxied_counts.comments} "
          f"{proxied_counts.requests - 1} {head}")


def quantile(values, q):
    return values[min(len(values) - 1, int(q * len(values)))] if values else float("nan")


def analyse(out, tags_file, before_file):
    """Prints: transitions pairs p50_ms p99_ms max_ms missed unmatched events foreign
    (unmatched: a changed page's tag that no replayed commit gave it; foreign: an unchanged page
    told of a tag other than its own)"""
    own = collections.defaultdict(set)
    for line in open(before_file):
        parts = line.split()
        if parts and parts[0] == "tag":
            own[int(parts[2])].update(parts[3:])
    commit_time = {}
    for line in open(os.path.join(out, "commits.tsv")):
        k, t = line.split()
        commit_time[int(k)] = float(t)
    tags = collections.defaultdict(dict)  # page -> {k: tag}
    for line in open(tags_file):
        parts = line.split()
        if parts and parts[0] == "tag":
            tags[int(parts[2])][int(parts[1])] = tuple(parts[3:])
    transitions = {}  # page -> [k where the page's bytes changed]
    first_of = {}  # (page, tag) -> sorted commits at which the page took that tag
    for page, by_commit in tags.items():
        ks = sorted(by_commit)
        transitions[page] = [k for k in ks if k > 0 and by_commit[k] != by_commit[k - 1] and k in commit_time]
        for k in [ks[0]] + transitions[page]:
            for tag in by_commit[k]:
                first_of.setdefault((page, tag), []).append(k)
    known = collections.defaultdict(list)  # client -> [(t, commit index its page showed)]
    client_page, unmatched, events, foreign = {}, 0, 0, 0
    for line in open(os.path.join(out, "seen.tsv")):
        t, n, page, tag = line.split()
        t, n, page = float(t), int(n), int(page)
        client_page[n] = page
        events += 1
        if page not in transitions:
            foreign += tag not in own[page]  # a page no commit changed: it may only tell its own tag
            continue
        # (the scorer reads its clock just after the commit returns: a reader may see it a moment sooner)
        ks = [k for k in first_of.get((page, tag), []) if k == 0 or commit_time[k] <= t + 0.005]
        if not ks:
            unmatched += 1
            continue
        known[n].append((t, max(ks)))
    # Clients that never saw anything still count: every client of a changed page is owed its events.
    latencies, missed, pairs = [], 0, 0
    clients_of = collections.defaultdict(list)
    for n, page in client_page.items():
        clients_of[page].append(n)
    for line in open(os.path.join(out, "clients.tsv")) if os.path.exists(os.path.join(out, "clients.tsv")) else []:
        n, page = map(int, line.split())
        if n not in client_page:
            clients_of[page].append(n)
    for page, ks in transitions.items():
        for n in clients_of[page]:
            seen = sorted(known[n])
            # the newest commit shown so far, at each event
            best, running = [], -1
            for t, k in seen:
                running = max(running, k)
                best.append(running)
            for k in ks:
                pairs += 1
                i = bisect.bisect_left(best, k)
                if i == len(best):
                    missed += 1
                else:
                    latencies.append(max(0.0, seen[i][0] - commit_time[k]))
    latencies.sort()
    changes = sum(len(ks) for ks in transitions.values())
    print(f"{changes} {pairs} {quantile(latencies, 0.5) * 1000:.0f} {quantile(latencies, 0.99) * 1000:.0f} "
          f"{(latencies[-1] if latencies else float('nan')) * 1000:.0f} {missed} {unmatched} {events} {foreign}")


def main():
    options, rest = parse_options(sys.argv[1:])
    mode = rest[0]
    if mode == "analyse":
        analyse(rest[1], rest[2], rest[3])
    elif mode == "through":
        asyncio.run(through(int(rest[1]), int(rest[2]), options))
    elif mode == "hold":
        asyncio.run(hold(int(rest[1]), int(rest[2]), options))
    elif mode in ("streams", "poll"):
        port, pid, out = int(rest[1]), int(rest[2]), rest[3]
        os.makedirs(out, exist_ok=True)
        pages = [int(p) for p in options["pages"].split(",")]
        with open(os.path.join(out, "clients.tsv"), "w") as f:
            for n in range(int(options["clients"])):
                f.write(f"{n} {pages[n % len(pages)]}\n")
        asyncio.run(run_load(mode, port, pid, out, options))
    else:
        sys.exit(__doc__)
    sys.stdout.flush()
    os._exit(0)  # no waiting for a client task that missed its cancellation


main()
