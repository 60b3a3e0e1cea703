"""The Python side of bench_dalvex_typelib: validaPratica through the Dalvex typelib. Reads a count
per line on standard input, runs that many round trips and answers with the seconds they took."""

import sys
import time

import gi

gi.require_version("Dalvex", "1.0")
from gi.repository import Dalvex  # noqa: E402

sta = Dalvex.clsSTA(Username="AGENZIA01", Password="Segreto1", ProtocolloAgenzia="4711", ProtocolloDTT="7000001")
sta.connect("CambioStato", lambda _sta, _text: None)  # a caller listens to its events
print("ready", flush=True)
for line in sys.stdin:
    count = int(line)
    started = time.perf_counter()
    for _ in range(count):
        if sta.validaPratica() != 0:
            print("failed", flush=True)
            sys.exit(1)
    print(f"{time.perf_counter() - started:.9f}", flush=True)
