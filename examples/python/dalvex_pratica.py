#!/usr/bin/env python3
"""Inserts a case into the STA service from its case document, validates it and presents it, through
the Dalvex library loaded with GObject introspection. Progress events are printed as they arrive.

    STA_PASSWORD=... python3 dalvex_pratica.py --username AGENZIA01 pratica.xml

The service address comes from the installation (FENDRIX_REGISTRY, Fendrix.ini section [STA]).
Ctrl-C cancels the running request. Exit status 0 when the case was presented.
"""

import argparse
import os
import signal
import sys

import gi

gi.require_version("Dalvex", "1.0")
gi.require_version("GLib", "2.0")
from gi.repository import Dalvex, GLib  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--username", required=True, help="STA user code")
    parser.add_argument("document", help="the case document (XML)")
    args = parser.parse_args()
    password = os.environ.get("STA_PASSWORD")
    if not password:
        sys.exit("dalvex_pratica: set STA_PASSWORD to the STA password")

    sta = Dalvex.clsSTA(Username=args.username, Password=password)
    # The events arrive on this thread while the operation waits for the service.
    sta.connect("CambioStato", lambda _sta, text: print(f"CambioStato: {text}", flush=True))
    sta.connect("Completato", lambda _sta: print("Completato", flush=True))
    sta.connect("errore", lambda _sta, text: print(f"errore: {text}", flush=True))

    # Ctrl-C is a source of the main context too: it runs during the wait and cancels the request.
    def cancel():
        sta.annulla()
        return GLib.SOURCE_CONTINUE

    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGINT, cancel)

    if sta.inviaXML(args.document) != 0:
        return 1
    print(f"Pratica {sta.props.ProtocolloAgenzia} inserita: protocollo DTT {sta.props.ProtocolloDTT}")

    if sta.validaPratica() != 0:
        # The service keeps the reason of a failed validation: read it back.
        if sta.visualizzaErrore() == 0 and sta.props.ErrorePratica:
            print(f"Errore della pratica: {sta.props.ErrorePratica}")
        return 1

    if sta.presentaPratica() != 0:
        return 1
    print(f"Pratica {sta.props.ProtocolloAgenzia} presentata: protocollo DTT {sta.props.ProtocolloDTT}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
