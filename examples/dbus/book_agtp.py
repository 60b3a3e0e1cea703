#!/usr/bin/python3
"""Books a case through a running (or activatable) `brisco serve` and prints the result properties.

    examples/dbus/book_agtp.py --matricola OPER000001 --agenzia AG01 \
        --xsd examples/schemas/ examples/agtp/persona.xml

The password is read from FENDRIX_PASSWORD or, when that is not set, asked for on the terminal.
Needs python3-gi (Debian package). Exit status 0 when Connessione and the submission answered 0.
"""
import argparse
import getpass
import json
import os
import sys

from gi.repository import Gio, GLib

NAME = "org.velmoria.Fendrix.Brisco"
ROOT = "/org/velmoria/Fendrix/Brisco"
# A submission waits on the host for minutes (the printout alone may take 130 s): never D-Bus's
# default 25 s. Calls queue behind other callers' operations, so allow for those too.
TIMEOUT_MS = 30 * 60 * 1000


def call(bus, name, path, interface, method, args, reply):
    return bus.call_sync(name, path, interface, method, args, GLib.VariantType(reply),
                         Gio.DBusCallFlags.NONE, TIMEOUT_MS, None).unpack()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--matricola", required=True)
    parser.add_argument("--agenzia", required=True)
    parser.add_argument("--xsd", required=True, help="schema folder, ending with '/'")
    parser.add_argument("--name", default="", help="server name suffix (brisco serve --name)")
    parser.add_argument("--prenota", type=int, default=0)
    parser.add_argument("document")
    a = parser.parse_args()
    name = NAME + ("." + a.name if a.name else "")
    password = os.environ.get("FENDRIX_PASSWORD") or getpass.getpass("Password: ")

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    (path,) = call(bus, name, ROOT, "org.velmoria.Fendrix.Brisco1", "CreatePrenota", None, "(o)")
    iface = "org.velmoria.Fendrix.Prenota1"
    try:
        (conn,) = call(bus, name, path, iface, "Connessione",
                       GLib.Variant("(sssb)", (a.matricola, password, a.agenzia, False)), "(n)")
        print(json.dumps({"operation": "Connessione", "result": conn}))
        status = 0 if conn == 0 else 1
        if conn == 0:
            document = os.path.abspath(a.document)
            xsd = os.path.join(os.path.abspath(a.xsd), "")
            try:
                (result,) = call(bus, name, path, iface, "XML_Read_And_Send",
                                 GLib.Variant("(bssbn)", (False, xsd, document, True, a.prenota)), "(i)")
            except GLib.Error as e:
                # "Mancata inizializzazione" arrives as org.velmoria.Fendrix.Error.Automazione.
                print(json.dumps({"operation": "XML_Read_And_Send", "error": e.message}))
                return 1
            (props,) = call(bus, name, path, "org.freedesktop.DBus.Properties", "GetAll",
                            GLib.Variant("(s)", (iface,)), "(a{sv})")
            print(json.dumps({"operation": "XML_Read_And_Send", "result": result, "properties": props},
                             ensure_ascii=False))
            status = 0 if result == 0 else 1
        call(bus, name, path, iface, "StopGlink", None, "(n)")
        return status
    finally:
        # Releasing the object ends its host session (leaving the bus would too).
        call(bus, name, path, iface, "Release", None, "()")


if __name__ == "__main__":
    sys.exit(main())
