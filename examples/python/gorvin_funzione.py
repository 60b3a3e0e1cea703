#!/usr/bin/env python3
"""Logs an operator into the MCTC host through the terminal emulator (gl.exe) with the Gorvin library
loaded with GObject introspection, sends the given function codes and disconnects. The emulator's
events are printed as they arrive.

    FENDRIX_PASSWORD=... python3 gorvin_funzione.py --matricola OPER000001 --agenzia AG01 AGTP

The emulator's installation and the host come from the installation (FENDRIX_REGISTRY, Fendrix.ini
section [PRENOTA]). Exit status 0 when every function code was accepted.
"""

import argparse
import os
import sys

import gi

gi.require_version("Gorvin", "1.0")
from gi.repository import Gorvin  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--matricola", required=True, help="operator code")
    parser.add_argument("--agenzia", required=True, help="agency code")
    parser.add_argument("--visibile", action="store_true", help="show the emulator's window")
    parser.add_argument("codes", nargs="+", help="MCTC function codes, at most 4 characters each")
    args = parser.parse_args()
    password = os.environ.get("FENDRIX_PASSWORD")
    if not password:
        sys.exit("gorvin_funzione: set FENDRIX_PASSWORD to the operator's password")

    g = Gorvin.Gorvin()
    # The events arrive on this thread while an operation waits for the emulator.
    g.connect("onGlinkEvent", lambda _g, code, _number, text: print(f"onGlinkEvent: {code} {text}", flush=True))

    rc = g.Connessione(args.matricola, password, args.agenzia, args.visibile)
    print(f"Connessione: {rc} {g.props.GL_STATUS}", flush=True)
    if rc != 0:
        return 1
    accepted = True
    for code in args.codes:
        result = g.SetFunction(code)
        print(f"SetFunction {code}: {result}", flush=True)
        accepted = accepted and result == 1
    rc = g.StopGlink()
    print(f"StopGlink: {rc} {g.props.GL_STATUS}", flush=True)
    return 0 if accepted else 1  # the emulator ends with the object


if __name__ == "__main__":
    sys.exit(main())
