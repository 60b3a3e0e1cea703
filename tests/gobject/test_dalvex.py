"""Dalvex loaded through its typelib from Python (PyGObject) against sta-sim over real HTTP: every
operation's result, events and properties, failures, cancelling, threads and the enumeration."""

import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import gi

gi.require_version("Dalvex", "1.0")
gi.require_version("GLib", "2.0")
from gi.repository import Dalvex, GLib  # noqa: E402

from sta_sim import StaSim, source, until  # noqa: E402

VERIFICA = "CambioStato: Verifica risposta in corso..."
EXAMPLE = source("examples/sta/pratica.xml")


class Recorder:
    """A clsSTA whose signals are written down in order, with the thread each arrived on."""

    def __init__(self, **props):
        self.sta = Dalvex.clsSTA(**{"Username": "AGENZIA01", "Password": "Segreto1", **props})
        self.events = []
        self.notified = []
        self.threads = set()
        self.sta.connect("CambioStato", self._on, "CambioStato")
        self.sta.connect("errore", self._on, "errore")
        self.sta.connect("Completato", lambda _sta: self._record("Completato"))
        self.sta.connect("notify", lambda _sta, pspec: self.notified.append(pspec.name))

    def _on(self, _sta, text, name):
        self._record(f"{name}: {text}")

    def _record(self, event):
        self.threads.add(threading.get_ident())
        self.events.append(event)

    def run(self, name, *args):
        self.events.clear()
        self.notified.clear()
        return getattr(self.sta, name)(*args)


def copy_of_example(folder, agency_protocol):
    """The example case document under another agency protocol (a case of its own for the service)."""
    with open(EXAMPLE, "rb") as f:
        document = f.read().replace(b"<IdPratica>4711<", f"<IdPratica>{agency_protocol}<".encode())
    path = os.path.join(folder, f"pratica-{agency_protocol}.xml")
    with open(path, "wb") as f:
        f.write(document)
    return path


def steps(*texts):
    return [f"CambioStato: {t}" for t in texts]


class CaseLife(unittest.TestCase):
    """A case inserted, validated, fetched, searched, presented; another inserted and cancelled."""

    def test_every_operation_in_order(self):
        with StaSim() as sim, tempfile.TemporaryDirectory() as folder:
            r = Recorder()
            second = copy_of_example(folder, 4712)
            table = [
                # operation, arguments, events, properties afterwards, properties notified
                ("connetti", (), steps("Login STA cooperante in corso...", "Verifica risposta in corso...",
                                       "Login completata"), {}, set()),
                ("inviaXML", (EXAMPLE,),
                 steps("Lettura file XML in corso...", "Trasmissione file XML in corso...",
                       "Verifica risposta in corso...", "Invio file XML completato"),
                 {"ProtocolloAgenzia": "4711", "ProtocolloDTT": "7000001"},
                 {"ProtocolloAgenzia", "ProtocolloDTT"}),
                ("validaPratica", (), steps("Validazione pratica in corso...", "Verifica risposta in corso...",
                                            "Validazione completata"), {}, set()),
                ("vediDocumento", (Dalvex.tpDocumento.TPCDP,),
                 steps("Richiesta documento in corso...", "Verifica risposta in corso...",
                       "Richiesta documento completata"), {}, {"DocumentoPDF"}),
                ("ricercaPratica", (), steps("Ricerca pratica in corso...", "Verifica risposta in corso...",
                                             "Ricerca completata"),
                 {"ProtocolloAgenzia": "4711", "ProtocolloDTT": "7000001", "ProtocolloACI": "AC7000001",
                  "TipoPratica": "TP", "Targa": "AB123CD", "statoPratica": "VALIDATA",
                  "DataPresentazione": ""},
                 {"ProtocolloACI", "TipoPratica", "Targa", "statoPratica", "DataLavorazione", "DocumentoPDF"}),
                ("visualizzaErrore", (), steps("Visualizzazione errore in corso...",
                                               "Verifica risposta in corso...",
                                               "Visualizzazione errore completata"),
                 {"ErrorePratica": ""}, set()),
                ("presentaPratica", (), steps("Presentazione pratica in corso...",
                                              "Verifica risposta in corso...", "Presentazione completata"),
                 {}, set()),
                ("inviaXML", (second,),
                 steps("Lettura file XML in corso...", "Trasmissione file XML in corso...",
                       "Verifica risposta in corso...", "Invio file XML completato"),
                 {"ProtocolloAgenzia": "4712", "ProtocolloDTT": "7000002"},
                 {"ProtocolloAgenzia", "ProtocolloDTT"}),
                ("cancellaPratica", (), steps("Cancellazione pratica in corso...",
                                              "Verifica risposta in corso...", "Cancellazione completata"),
                 {}, set()),
            ]
            for name, args, events, props, notified in table:
                with self.subTest(operation=name):
                    self.assertEqual(r.run(name, *args), 0, r.events)
                    self.assertEqual(r.events, events + ["Completato"])
                    for prop, value in props.items():
                        self.assertEqual(r.sta.get_property(prop), value, prop)
                    self.assertEqual(set(r.notified), notified)
            self.assertEqual(r.threads, {threading.get_ident()})
            r.sta.props.ProtocolloAgenzia, r.sta.props.ProtocolloDTT = "4711", "7000001"
            self.assertEqual(r.run("ricercaPratica"), 0)
            self.assertEqual(r.sta.props.statoPratica, "PRESENTATA")
            self.assertRegex(r.sta.props.DataPresentazione, r"^\d\d/\d\d/\d{4}$")
            self.assertRegex(r.sta.props.DataLavorazione, r"^\d\d/\d\d/\d{4}$")

    def test_documents_by_type_arrive_as_bytes(self):
        with StaSim():
            r = Recorder()
            self.assertEqual(r.run("inviaXML", EXAMPLE), 0)
            table = [
                (Dalvex.tpDocumento.TPCDP, b"Certificato di proprieta' ACI"),
                (Dalvex.tpDocumento.TPCDR, b"Certificato di proprieta' ACI"),
                (Dalvex.tpDocumento.TPCDC, b"Ricevuta DTT"),
                (Dalvex.tpDocumento.TPTAG, b"Ricevuta DTT"),
            ]
            for tipo, title in table:
                with self.subTest(tipo=tipo.value_nick):
                    self.assertEqual(r.run("vediDocumento", tipo), 0, r.events)
                    document = r.sta.props.DocumentoPDF.get_data()
                    self.assertTrue(document.startswith(b"%PDF-1.4"))
                    self.assertIn(title, document)
                    self.assertTrue(document.rstrip().endswith(b"%%EOF"))
                    self.assertEqual(r.sta.get_DocumentoPDF().get_data(), document)

    def test_case_error_read_back(self):
        with StaSim(), tempfile.TemporaryDirectory() as folder:
            no_plate = os.path.join(folder, "senza-targa.xml")
            with open(no_plate, "w", newline="") as f:
                f.write('<?xml version="1.0" encoding="ISO-8859-1"?>\r\n<Pratica x="Pratica.xsd">\r\n'
                        "<IdentificativoPratica>\r\n<IdPratica>4800</IdPratica>\r\n"
                        "</IdentificativoPratica>\r\n<TipoPratica>TP</TipoPratica>\r\n</Pratica>\r\n")
            r = Recorder()
            self.assertEqual(r.run("inviaXML", no_plate), 0)
            self.assertEqual(r.run("validaPratica"), 100)
            self.assertEqual(r.events[-1], "errore: Pratica non valida: consultare l'errore")
            self.assertEqual(r.run("visualizzaErrore"), 0)
            self.assertEqual(r.sta.props.ErrorePratica,
                             "Targa assente: identita' del veicolo non verificabile  Classe Errore: E01")
            self.assertEqual(r.notified, ["ErrorePratica"])


class Failures(unittest.TestCase):
    def test_failure_texts(self):
        with StaSim():
            table = [
                # operation, arguments, properties set first, the events
                ("connetti", (), {"Username": ""}, ["errore: Username non inserita"]),
                ("connetti", (), {"Password": "sbagliata"},
                 steps("Login STA cooperante in corso...") + [VERIFICA, "errore: Login e/o password errata"]),
                ("validaPratica", (), {}, ["errore: Protocollo agenzia non inserito"]),
                ("presentaPratica", (), {"ProtocolloAgenzia": "4711"}, ["errore: Procollo DTT non inserito"]),
                ("ricercaPratica", (), {}, ["errore: Parametro di ricerca non inserito"]),
                ("inviaXML", ("/nonexistent/pratica.xml",), {}, ["errore: File non esistente"]),
                ("cancellaPratica", (), {"ProtocolloAgenzia": "1", "ProtocolloDTT": "1"},
                 steps("Cancellazione pratica in corso...") + [VERIFICA, "errore: Pratica non trovata"]),
            ]
            for name, args, props, events in table:
                with self.subTest(operation=name, props=props):
                    r = Recorder(**props)
                    self.assertEqual(r.run(name, *args), 100)
                    self.assertEqual(r.events, events)

    def test_server_failure(self):
        with StaSim("--fault", "status500"):
            r = Recorder(ProtocolloDTT="9")
            self.assertEqual(r.run("ricercaPratica"), 100)
            self.assertEqual(r.events[-1], "errore: Errore su server remoto (ErrorCode: 500)")

    def test_overall_bound(self):
        with StaSim("--fault", "silent"):
            r = Recorder(TempoMassimo=1)  # one program second: 50 ms at the tests' time scale
            started = time.monotonic()
            self.assertEqual(r.run("connetti"), 100)
            self.assertEqual(r.events[-1], "errore: Tempo massimo dell'operazione superato (1 s)")
            self.assertLess(time.monotonic() - started, 5)


class Cancelling(unittest.TestCase):
    OPERATIONS = [
        ("connetti", ()),
        ("inviaXML", (EXAMPLE,)),
        ("validaPratica", ()),
        ("presentaPratica", ()),
        ("cancellaPratica", ()),
        ("vediDocumento", (Dalvex.tpDocumento.TPTAG,)),
        ("ricercaPratica", ()),
        ("visualizzaErrore", ()),
    ]

    def test_annulla_from_a_signal_handler(self):
        with StaSim("--record", self.record.name):
            r = Recorder(ProtocolloAgenzia="4711", ProtocolloDTT="7000001")
            cancel = {"at": None}

            def on_step(sta, text):
                if cancel["at"] in ("first", text):
                    sta.annulla()

            r.sta.connect("CambioStato", on_step)
            for name, args in self.OPERATIONS:
                for at in ("first", "Verifica risposta in corso..."):
                    with self.subTest(operation=name, at=at):
                        sent = len(os.listdir(self.record.name))
                        cancel["at"] = at
                        rc = r.run(name, *args)
                        cancel["at"] = None
                        self.assertEqual(rc, 100)
                        self.assertEqual(r.events[-1], "errore: Operazione annullata")
                        self.assertNotIn("Completato", r.events)
                        # Cancelled at the first step, before the request went out: nothing is sent.
                        self.assertEqual(len(os.listdir(self.record.name)) - sent, 0 if at == "first" else 1)
            self.assertEqual(r.run("ricercaPratica"), 0)  # the next operation starts clean

    def setUp(self):
        self.record = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.record.cleanup()

    def test_annulla_from_the_main_context_during_the_wait(self):
        with StaSim("--fault", "slow", "--delay-ms", "100000"):  # 5 s at the tests' time scale
            r = Recorder(ProtocolloAgenzia="1", ProtocolloDTT="1")
            fired = []
            GLib.timeout_add(100, lambda: fired.append(time.monotonic()) or r.sta.annulla() or False)
            started = time.monotonic()
            self.assertEqual(r.run("validaPratica"), 100)
            self.assertEqual(r.events, steps("Validazione pratica in corso...") + ["errore: Operazione annullata"])
            self.assertTrue(fired, "the caller's timeout did not run during the wait")
            self.assertLess(time.monotonic() - started, 3)
            # The next operation starts with the request cleared (and the service still slow: cut short
            # by the bound instead).
            r.sta.props.TempoMassimo = 1
            self.assertEqual(r.run("validaPratica"), 100)
            self.assertEqual(r.events[-1], "errore: Tempo massimo dell'operazione superato (1 s)")

    def test_operation_started_from_a_running_main_loop(self):
        with StaSim("--fault", "slow", "--delay-ms", "100000"):
            r = Recorder(ProtocolloAgenzia="1", ProtocolloDTT="1")
            loop = GLib.MainLoop()
            results = []

            def start():
                GLib.timeout_add(100, lambda: r.sta.annulla() or False)
                results.append(r.run("presentaPratica"))
                loop.quit()
                return False

            GLib.idle_add(start)
            GLib.timeout_add_seconds(10, loop.quit)
            loop.run()
            self.assertEqual(results, [100])
            self.assertEqual(r.events[-1], "errore: Operazione annullata")

    def test_object_served_by_a_thread_with_its_own_main_context(self):
        # The sources of the serving thread's context run during its wait; the default context's
        # do not run there (they belong to the main thread).
        with StaSim("--fault", "slow", "--delay-ms", "100000"):
            outcome = {}
            stolen = []
            GLib.idle_add(lambda: stolen.append(threading.get_ident()) or False)

            def serve():
                context = GLib.MainContext()
                context.push_thread_default()
                try:
                    r = Recorder(ProtocolloAgenzia="1", ProtocolloDTT="1")
                    timeout = GLib.timeout_source_new(100)
                    timeout.set_callback(lambda _data: r.sta.annulla() or False)
                    timeout.attach(context)
                    outcome["rc"] = r.run("validaPratica")
                    outcome["events"] = list(r.events)
                    outcome["threads"] = r.threads
                finally:
                    context.pop_thread_default()

            worker = threading.Thread(target=serve)
            started = time.monotonic()
            worker.start()
            worker.join(10)
            self.assertLess(time.monotonic() - started, 3)
            self.assertEqual(outcome["rc"], 100)
            self.assertEqual(outcome["events"][-1], "errore: Operazione annullata")
            self.assertEqual(outcome["threads"], {worker.ident})
            self.assertEqual(stolen, [])
            GLib.MainContext.default().iteration(False)
            self.assertEqual(stolen, [threading.get_ident()])

    def test_annulla_from_another_thread(self):
        with StaSim("--fault", "silent"):
            r = Recorder(ProtocolloAgenzia="1", ProtocolloDTT="1")
            canceller = threading.Timer(0.2, r.sta.annulla)
            canceller.start()
            self.assertEqual(r.run("visualizzaErrore"), 100)
            canceller.join()
            self.assertEqual(r.events[-1], "errore: Operazione annullata")


class Threads(unittest.TestCase):
    def test_calls_from_a_second_thread_are_refused(self):
        with StaSim():
            r = Recorder(ProtocolloAgenzia="4711", ProtocolloDTT="7000001")
            calls = [(name, args) for name, args in Cancelling.OPERATIONS] + [("set_ProtocolloDTT", ("5",))]
            for name, args in calls:
                with self.subTest(call=name):
                    outcome = []

                    def other():
                        try:
                            outcome.append(getattr(r.sta, name)(*args))
                        except GLib.Error as e:
                            outcome.append(e)

                    worker = threading.Thread(target=other)
                    worker.start()
                    worker.join()
                    self.assertIsInstance(outcome[0], GLib.Error)
                    self.assertEqual(outcome[0].domain, "dalvex-error-quark")
                    self.assertEqual(outcome[0].code, int(Dalvex.Error.WRONG_THREAD))
                    self.assertIn(name.replace("set_", ""), outcome[0].message)
            # Properties neither read nor written from there (a critical warning says so).
            seen = []

            def touch():
                r.sta.props.Username = "INTRUSO"
                seen.append(r.sta.props.ProtocolloDTT)

            worker = threading.Thread(target=touch)
            worker.start()
            worker.join()
            self.assertEqual(seen, [None])
            self.assertEqual(r.events, [])
            self.assertEqual(r.sta.props.ProtocolloDTT, "7000001")
            self.assertEqual(r.sta.props.Username, "AGENZIA01")
            self.assertEqual(r.run("connetti"), 0)  # the serving thread still works

    def test_an_operation_inside_another_is_refused(self):
        with StaSim():
            r = Recorder(ProtocolloAgenzia="1", ProtocolloDTT="1")
            refused = []

            def nested(sta, text):
                try:
                    sta.connetti()
                except GLib.Error as e:
                    refused.append((e.code, e.message))

            handler = r.sta.connect("CambioStato", nested)
            r.run("ricercaPratica")
            r.sta.disconnect(handler)
            self.assertTrue(refused)
            self.assertEqual(refused[0][0], int(Dalvex.Error.BUSY))
            self.assertIn("ricercaPratica", refused[0][1])
            self.assertEqual(r.run("connetti"), 0)


class Properties(unittest.TestCase):
    def test_texts_and_protocols(self):
        sta = Dalvex.clsSTA()
        for prop in ("Username", "Password", "ProtocolloACI", "TipoPratica", "Targa", "statoPratica",
                     "DataLavorazione", "DataPresentazione", "ErrorePratica"):
            self.assertEqual(sta.get_property(prop), "", prop)
        self.assertEqual((sta.props.ProtocolloAgenzia, sta.props.ProtocolloDTT), ("0", "0"))
        self.assertEqual(sta.props.DocumentoPDF.get_size(), 0)
        self.assertEqual(sta.props.TempoMassimo, 0)

        sta.props.Username = "  AGENZIA01 \t "
        sta.props.Password = " Segreto 1 "
        self.assertEqual(sta.props.Username, "AGENZIA01 \t")  # blanks only: a TAB is no blank
        self.assertEqual(sta.props.Password, "Segreto 1")

        table = [
            # text, taken value or the error's code
            (" 42 ", "42"),
            ("+7", "7"),
            ("-2147483648", "-2147483648"),
            ("12a", Dalvex.Error.TYPE_MISMATCH),
            ("", Dalvex.Error.TYPE_MISMATCH),
            ("2147483648", Dalvex.Error.OVERFLOW),
        ]
        for setter, prop in (("set_ProtocolloAgenzia", "ProtocolloAgenzia"), ("set_ProtocolloDTT", "ProtocolloDTT")):
            for text, expected in table:
                with self.subTest(prop=prop, text=text):
                    sta.set_property(prop, "1")
                    if isinstance(expected, str):
                        self.assertTrue(getattr(sta, setter)(text))
                        self.assertEqual(sta.get_property(prop), expected)
                    else:
                        with self.assertRaises(GLib.Error) as raised:
                            getattr(sta, setter)(text)
                        self.assertEqual(raised.exception.code, int(expected))
                        self.assertEqual(sta.get_property(prop), "1")
                        sta.set_property(prop, text)  # the property keeps its value (and warns)
                        self.assertEqual(sta.get_property(prop), "1")

        for read_only in ("ProtocolloACI", "Targa", "DocumentoPDF", "ErrorePratica"):
            with self.subTest(read_only=read_only), self.assertRaises(TypeError):
                sta.set_property(read_only, "x")

    def test_enumeration(self):
        table = [("TPCDP", 0, "tpCDP"), ("TPCDR", 1, "tpCDR"), ("TPCDC", 2, "tpCDC"), ("TPTAG", 3, "tpTAG")]
        for member, value, nick in table:
            with self.subTest(member=member):
                self.assertEqual(int(getattr(Dalvex.tpDocumento, member)), value)
                self.assertEqual(Dalvex.tpDocumento(value).value_nick, nick)
        with self.assertRaises(TypeError):  # not a tpDocumento: refused before anything is sent
            Dalvex.clsSTA().vediDocumento(4)


class Example(unittest.TestCase):
    def test_python_example_inserts_and_presents_a_case(self):
        with StaSim():
            script = source("examples/python/dalvex_pratica.py")
            env = dict(os.environ, STA_PASSWORD="Segreto1")
            done = subprocess.run(
                [sys.executable, script, "--username", "AGENZIA01", EXAMPLE],
                env=env, capture_output=True, text=True, timeout=60,
            )
            self.assertEqual(done.returncode, 0, done.stderr + done.stdout)
            lines = done.stdout.splitlines()
            for expected in ("CambioStato: Invio file XML completato", "CambioStato: Validazione completata",
                             "CambioStato: Presentazione completata"):
                self.assertIn(expected, lines)
            self.assertLess(lines.index("CambioStato: Invio file XML completato"),
                            lines.index("CambioStato: Presentazione completata"))
            self.assertTrue(any(re.match(r"^Pratica 4711 presentata: protocollo DTT 7000001$", l) for l in lines),
                            done.stdout)


if __name__ == "__main__":
    unittest.main()
