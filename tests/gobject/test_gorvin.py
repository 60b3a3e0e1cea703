"""Gorvin loaded through its typelib from Python (PyGObject), driving the real stand-in emulator
(gl.exe) against mctc-sim over real telnet: the operations' results and properties, the emulator's
events as they arrive, the configuration files, threads, the enumerations."""

import gc
import os
import subprocess
import sys
import threading
import time
import unittest

import gi

gi.require_version("Gorvin", "1.0")
gi.require_version("GLib", "2.0")
from gi.repository import GLib, Gorvin  # noqa: E402

from glink_installation import GlinkInstallation, alive  # noqa: E402

OK = "Connessione avvenuta con successo"


class Recorder:
    """A Gorvin whose events and notifications are written down in order, with the thread each
    arrived on and the connection state the handler read."""

    def __init__(self):
        self.g = Gorvin.Gorvin()
        self.events = []
        self.notified = []
        self.threads = set()
        self.g.connect("onGlinkEvent", self._on_event)
        self.g.connect("notify", lambda _g, pspec: self.notified.append(pspec.name))

    def _on_event(self, g, code, number, text):
        self.threads.add(threading.get_ident())
        self.events.append((code, text, g.props.GL_STATO_CONNESSIONE))

    def codes(self):
        return [code for code, _text, _state in self.events]

    def run(self, name, *args):
        self.events.clear()
        self.notified.clear()
        return getattr(self.g, name)(*args)


def connect(r):
    return r.run("Connessione", "OPER000001", "PASSWD01", "AG01", False)


class Session(unittest.TestCase):
    def test_login_functions_and_disconnection(self):
        with GlinkInstallation() as inst:
            r = Recorder()
            ran = []
            GLib.idle_add(lambda: ran.append(threading.get_ident()) or False)
            self.assertEqual(connect(r), 0)
            # The caller's main context ran during the wait, and the events arrived there, each after
            # the object handled it.
            self.assertEqual(ran, [threading.get_ident()])
            self.assertEqual(r.threads, {threading.get_ident()})
            self.assertEqual(r.events[:3], [(1, "STARTED", ""), (3, "CONNECTED", "Connesso"),
                                            (7, "TURNO OK", "Connesso")])
            self.assertEqual(set(r.codes()[2:]), {7})
            self.assertEqual((r.g.props.GL_STATUS, r.g.props.StatoSessione, r.g.props.GL_STATO_CONNESSIONE),
                             (OK, 1, "Connesso"))
            self.assertTrue({"GL-STATO-CONNESSIONE", "StatoSessione", "GL-STATUS", "EmulatorePid"}
                            <= set(r.notified))
            pid = r.g.props.EmulatorePid
            self.assertTrue(alive(pid))

            # Connected already: answered at once, the emulator left alone; no registration meanwhile.
            self.assertEqual(connect(r), 0)
            self.assertEqual((r.events, r.g.props.EmulatorePid), ([], pid))
            self.assertEqual(r.g.GL_RegServer(inst.folder), "Impossibile registrare. Connessione Attiva.")

            for code, result in [("AGTP", 1), ("ZZZZ", 88), ("ABCDE", 88), ("", 88), ("MPAS", 1)]:
                with self.subTest(code=code):
                    self.assertEqual(r.run("SetFunction", code), result)
            self.assertEqual(inst.journal(),
                             b"tjbgr\rOPER000001PASSWD01\r\x05AGTP\r\x05ZZZZ\r\x05MPAS\r")

            self.assertEqual(r.run("StopGlink"), 1)
            self.assertEqual(r.events, [(4, "DISCONNECTED", "Disconnesso")])
            self.assertEqual((r.g.props.GL_STATUS, r.g.props.StatoSessione), ("Disconnesso OK", 0))
            self.assertEqual(r.run("SetFunction", "AGTP"), 0)
            self.assertEqual(r.run("StopGlink"), 0)
            self.assertEqual(r.g.props.GL_STATUS, "Glink non risulta connesso")

            # Releasing the object ends the emulator it started.
            del r
            gc.collect()
            self.assertFalse(alive(pid))

    def test_login_outcomes(self):
        table = [
            # host switches, password, result, GL_STATUS, session state
            ((), "PASSWD01", 0, OK, 1),
            (("--fault", "refuse-login"), "PASSWD01", 1, "ACCESSO NON CONSENTITO - UTENZA SOSPESA", 555),
            ((), "WRONGPWD", 1, "MATRICOLA O PASSWORD ERRATA", 555),
            (("--fault", "silent-start"), "PASSWD01", 1, "Errore in fase di connessione", 0),
        ]
        for switches, password, result, status, state in table:
            with self.subTest(switches=switches, password=password), GlinkInstallation(*switches):
                r = Recorder()
                started = time.monotonic()
                self.assertEqual(r.run("Connessione", "OPER000001", password, "AG01", False), result)
                self.assertEqual((r.g.props.GL_STATUS, r.g.props.StatoSessione), (status, state))
                self.assertLess(time.monotonic() - started, 5)

    def test_credentials(self):
        with GlinkInstallation() as inst:
            r = Recorder()
            self.assertEqual(r.run("ControlloMatricola"), 1)  # nothing stored yet
            self.assertEqual(r.g.props.GL_STATUS, "Parametri fondamentali assenti")
            self.assertEqual(r.events, [])
            self.assertEqual(r.run("GL_Init", "AG01", "OPER\r000001", "PASSWD01"), 1)  # a keystroke inside
            self.assertEqual(r.run("ControlloMatricola"), 1)
            self.assertEqual(inst.journal(), b"")
            # No agency code: "0000" passes the check; the stored credentials serve the next checks.
            self.assertEqual(r.run("ConnessioneManuale", "OPER000002", "PASSWD02"), 0)
            self.assertEqual(r.run("StopGlink"), 1)
            self.assertEqual(r.run("ControlloMatricola"), 0)
            self.assertEqual(r.g.props.GL_STATUS, OK)

    def test_line_dropped_during_a_function_wait(self):
        with GlinkInstallation("--fault", "drop-at=agtp"):
            r = Recorder()
            self.assertEqual(connect(r), 0)
            self.assertEqual(r.run("SetFunction", "AGTP"), 0)
            self.assertIn(4, r.codes())  # raised during the function's wait
            self.assertEqual(r.events[r.codes().index(4)], (4, "DISCONNECTED", "Disconnesso"))
            self.assertEqual((r.g.props.GL_STATUS, r.g.props.StatoSessione), ("Disconnesso dal server", 0))
            self.assertIn("GL-STATO-CONNESSIONE", r.notified)


class Events(unittest.TestCase):
    def test_events_between_operations_reach_a_running_main_loop(self):
        # The host goes away while no operation runs: the event arrives from the caller's own main
        # loop; a handler may not start an operation there, and may drop the last reference.
        with GlinkInstallation() as inst:
            r = Recorder()
            self.assertEqual(connect(r), 0)
            pid = r.g.props.EmulatorePid
            loop = GLib.MainLoop()
            refused = []
            holder = [r.g]
            del r.g

            def on_event(g, code, _number, _text):
                if code != 4:
                    return
                try:
                    g.SetFunction("AGTP")
                except GLib.Error as e:
                    refused.append((e.code, e.message))
                refused.append(g.props.GL_STATO_CONNESSIONE)
                holder.clear()
                loop.quit()

            holder[0].connect("onGlinkEvent", on_event)
            inst.stop_host()
            GLib.timeout_add_seconds(10, loop.quit)
            loop.run()
            self.assertEqual(len(refused), 2, refused)
            self.assertEqual(refused[0][0], int(Gorvin.Error.BUSY))
            self.assertIn("durante onGlinkEvent", refused[0][1])
            self.assertEqual(refused[1], "Disconnesso")
            self.assertIn(4, r.codes())
            # Released once the emulator's callback was over: the emulator ends.
            context = GLib.MainContext.default()
            deadline = time.monotonic() + 5
            while alive(pid) and time.monotonic() < deadline:
                context.iteration(False)
                time.sleep(0.01)
            self.assertFalse(alive(pid))

    def test_events_handed_in_by_the_caller(self):
        r = Recorder()
        table = [
            # code, number, text, properties afterwards
            (11, 5, "RIGA1", {"DATA_TO_PRINT": "RIGA1"}),
            (11, 5, "RIGA2", {"DATA_TO_PRINT": "RIGA1RIGA2"}),
            (3, 0, "CONNECTED", {"GL_STATO_CONNESSIONE": "Connesso"}),
            (99, 10061, "Connessione rifiutata",
             {"GL_STATO_CONNESSIONE": "Disconnesso", "GL_STATUS": "Disconnesso dal server", "StatoSessione": 0}),
        ]
        for code, number, text, props in table:
            with self.subTest(code=code, text=text):
                self.assertTrue(r.run("glapi_onGlinkEvent", code, number, text))
                self.assertEqual(r.events, [(code, text, r.g.props.GL_STATO_CONNESSIONE)])
                for prop, value in props.items():
                    self.assertEqual(r.g.get_property(prop), value, prop)
                    if prop != "StatoSessione":
                        self.assertIn(prop.replace("_", "-"), r.notified)


class Configuration(unittest.TestCase):
    def test_settings_files_and_print_type(self):
        with GlinkInstallation() as inst:
            r = Recorder()
            self.assertEqual(r.g.props.GL_REGPATH_FOUND, inst.folder)
            P = Gorvin.glConfigType
            table = [
                # setting, value, written, read back, line of the file
                (P.GLSTAMPANTE, " HP LaserJet ", True, "HP LaserJet", "PI=HP LaserJet,winspool,Ne01:"),
                (P.GLSERVER, "srv01", True, "srv01", "SN=srv01"),
                (P.GLPRINTFILEPATH, "", True, "c:\\GLSTA.TXT", "PD=c:\\GLSTA.TXT"),
                (P.GLSERVER, "x" * 255, True, None, "SN=" + "x" * 255),
                (P.GLSERVER, "y" * 256, False, None, "SN=" + "x" * 255),
            ]
            for setting, value, written, back, line in table:
                with self.subTest(setting=setting.value_nick, value=value[:12]):
                    result = r.g.ConfiguraGlink(setting, value)
                    self.assertEqual(result, 1 if written else -1)
                    if back is not None:
                        self.assertEqual(r.g.PrelevaConfGlink(setting), back)
                    with open(inst.folder + "GLWINC.DEF.INI", encoding="latin-1") as f:
                        self.assertIn(line, f.read().splitlines())

            # The session file, with the terminal-type answer (used once) and the print type.
            r.g.props.GL_TERMINAL_TYPE_RESPONSE = "VT220-FENDRIX"
            self.assertTrue(r.run("ReConfigGlink", int(Gorvin.MyPrinterType.TYPEGLAPI_TEXT)))
            with open(inst.folder + "GLWINC.FENDRIX", "rb") as f:
                session = f.read()
            self.assertEqual((len(session), session[1730], session[1731:1746], session[2433]),
                             (3217, 5, b"VT220-FENDRIX  ", 3))
            self.assertEqual(r.g.props.GL_TERMINAL_TYPE_RESPONSE, "")
            self.assertIn("GL-TERMINAL-TYPE-RESPONSE", r.notified)
            self.assertTrue(os.path.exists(inst.folder + "GLWINC.FENDRIX.INI"))

            # The print type of the running emulator (none: the failure's text).
            self.assertTrue(r.g.CheckPrinterConfig().startswith("91 - "))
            self.assertEqual(connect(r), 0)
            self.assertEqual(r.g.CheckPrinterConfig(), "3")
            self.assertEqual(r.g.CambiaTipoStampa(int(Gorvin.MyPrinterType.TYPEWINDOWSTEXT)), 0)
            self.assertEqual(r.g.PrelevaConfGlink(P.GLTIPOSTAMPA), "1")

    def test_registration_through_the_emulator_program(self):
        with GlinkInstallation(registered=False) as inst:
            self.assertEqual(Gorvin.Gorvin().props.GL_REGPATH_FOUND, "")
            self.assertEqual(Gorvin.Gorvin().GL_RegServer(""), "Error")
            self.assertEqual(Gorvin.Gorvin().GL_RegServer(inst.folder), "OK")
            deadline = time.monotonic() + 10
            while Gorvin.Gorvin().props.GL_REGPATH_FOUND != inst.folder and time.monotonic() < deadline:
                time.sleep(0.01)
            self.assertEqual(Gorvin.Gorvin().props.GL_REGPATH_FOUND, inst.folder)


class Threads(unittest.TestCase):
    def test_calls_from_a_second_thread_are_refused(self):
        with GlinkInstallation():
            r = Recorder()
            self.assertEqual(connect(r), 0)
            calls = [("SetFunction", ("AGTP",)), ("StopGlink", ()), ("ControlloMatricola", ()),
                     ("GL_Init", ("AG01", "OPER000001", "X")), ("CheckPrinterConfig", ()),
                     ("ConfiguraGlink", (Gorvin.glConfigType.GLSERVER, "altro")),
                     ("glapi_onGlinkEvent", (4, 0, "DISCONNECTED"))]
            for name, args in calls:
                with self.subTest(call=name):
                    outcome = []

                    def other():
                        try:
                            outcome.append(getattr(r.g, name)(*args))
                        except GLib.Error as e:
                            outcome.append(e)

                    worker = threading.Thread(target=other)
                    worker.start()
                    worker.join()
                    self.assertIsInstance(outcome[0], GLib.Error)
                    self.assertEqual(outcome[0].domain, "gorvin-error-quark")
                    self.assertEqual(outcome[0].code, int(Gorvin.Error.WRONG_THREAD))
                    self.assertIn(f"Gorvin.{name}", outcome[0].message)

            def touch():  # neither written nor read from there (a critical warning says so)
                r.g.props.GL_STATUS = "INTRUSO"

            worker = threading.Thread(target=touch)
            worker.start()
            worker.join()
            self.assertEqual(r.g.props.GL_STATUS, OK)
            self.assertEqual(r.g.props.GL_STATO_CONNESSIONE, "Connesso")
            self.assertEqual(r.run("SetFunction", "AGTP"), 1)  # the serving thread still works

    def test_an_operation_inside_another_is_refused(self):
        with GlinkInstallation():
            r = Recorder()
            refused = []

            def nested(g, code, _number, _text):
                try:
                    g.StopGlink()
                except GLib.Error as e:
                    refused.append((e.code, e.message))

            handler = r.g.connect("onGlinkEvent", nested)
            self.assertEqual(connect(r), 0)
            r.g.disconnect(handler)
            self.assertEqual(len(refused), len(r.events))
            self.assertEqual(refused[0][0], int(Gorvin.Error.BUSY))
            self.assertIn("durante Connessione", refused[0][1])
            self.assertEqual(r.run("StopGlink"), 1)

    def test_object_served_by_a_thread_with_its_own_main_context(self):
        # The events come through the serving thread's own context; the default one is not run there.
        with GlinkInstallation():
            outcome = {}
            stolen = []
            GLib.idle_add(lambda: stolen.append(threading.get_ident()) or False)

            def serve():
                context = GLib.MainContext()
                context.push_thread_default()
                try:
                    r = Recorder()
                    outcome["rc"] = connect(r)
                    outcome["set"] = r.run("SetFunction", "AGTP")
                    outcome["threads"] = r.threads
                    outcome["codes"] = r.codes()
                    del r
                finally:
                    context.pop_thread_default()

            worker = threading.Thread(target=serve)
            worker.start()
            worker.join(30)
            self.assertEqual((outcome["rc"], outcome["set"]), (0, 1))
            self.assertEqual(outcome["threads"], {worker.ident})
            self.assertEqual(outcome["codes"], [7])
            self.assertEqual(stolen, [])
            context = GLib.MainContext.default()
            while context.pending() and not stolen:
                context.iteration(False)
            self.assertEqual(stolen, [threading.get_ident()])


class Properties(unittest.TestCase):
    TEXTS = ["GL_BLOCCO", "GL_TERMINAL_TYPE_RESPONSE", "GL_STATO_CONNESSIONE", "GL_TV_TARGA", "CausaleDiRitorno",
             "DomandaDiRitorno", "TargaDiRitorno", "CICdiRitorno", "DATA_TO_PRINT", "GL_FINEGIORNATA_BUFFER",
             "GL_EVENT_ERR_DESC", "GL_STATUS", "GL_ESITO", "XML_ERRORE", "CodicePrenotazione", "TipoPratica",
             "GL_REGPATH_FOUND"]

    def test_every_property_read_and_written(self):
        r = Recorder()
        table = [(name, "", "Testo è") for name in self.TEXTS] + [
            ("GL_CONTEGGIO_SCHERMATE", 0, -32768),
            ("GL_EVENT_ERR_N", 0, 2147483647),
            ("GL_DEBUG", False, True),
        ]
        for name, default, value in table:
            with self.subTest(prop=name):
                if name != "GL_REGPATH_FOUND":  # read from the registry at creation
                    self.assertEqual(r.g.get_property(name), default)
                r.notified.clear()
                setattr(r.g.props, name, value)
                self.assertEqual(getattr(r.g.props, name), value)
                setattr(r.g.props, name, value)  # the same again: no second notification
                self.assertEqual(r.notified, [name.replace("_", "-")])
        for read_only in ("StatoSessione", "EmulatorePid"):
            with self.subTest(read_only=read_only):
                self.assertEqual(r.g.get_property(read_only), 0)
                with self.assertRaises(TypeError):
                    r.g.set_property(read_only, 1)

    def test_enumerations(self):
        table = [
            (Gorvin.MyPrinterType, [("TypeWindowsGUI", 0), ("TypeWindowsText", 1), ("TypeFileText", 2),
                                    ("TypeGlAPI_Text", 3)]),
            (Gorvin.glConfigType, [("glStampante", 20), ("glServer", 40), ("glPrintFilePath", 60),
                                   ("glTipoStampa", 80)]),
            (Gorvin.glColor_Text, [("glBlack_a", 0), ("glBlue_a", 1), ("glGreen_a", 2), ("glCyan_a", 3),
                                   ("glRed_a", 4), ("glMagenta_a", 5), ("glYellow_a", 6), ("glWhite_a", 7)]),
            (Gorvin.glColor_Background, [("glBlack_b", 0), ("glBlue_b", 16), ("glGreen_b", 32), ("glCyan_b", 48),
                                         ("glRed_b", 64), ("glMagenta_b", 80), ("glYellow_b", 96),
                                         ("glWhite_b", 112)]),
            (Gorvin.MyStatoPratica, [("PraticaPrenotata", 0), ("PraticaStampata", 1)]),
            (Gorvin.TipoFineGiornata, [("TargheProva", 1), ("CarteDiCircolazione", 2), ("Tagliandi", 3),
                                       ("CiclomotoriCdC", 4), ("CiclomotoriTag", 5)]),
            (Gorvin.PStato, [("tutte", 0), ("EMESSA", 1), ("annullata", 2)]),
        ]
        for enum, members in table:
            for name, value in members:
                with self.subTest(member=name):
                    self.assertEqual(int(getattr(enum, name.upper())), value)
                    self.assertEqual(enum(value).value_nick, name)
            self.assertEqual(len(enum.__enum_values__), len(members))
        for code, text in [(0, "Stampa GUI"), (1, "Stampa standard"), (2, "File di testo"), (3, "Stampa GLAPI"),
                           (4, ""), (-1, "")]:
            with self.subTest(code=code):
                self.assertEqual(Gorvin.Gorvin.TestoTipoStampa(code), text)


class Example(unittest.TestCase):
    def test_python_example_logs_in_and_sends_a_function(self):
        with GlinkInstallation() as inst:
            script = os.path.join(os.environ["FENDRIX_SOURCE_DIR"], "examples/python/gorvin_funzione.py")
            env = dict(os.environ, FENDRIX_PASSWORD="PASSWD01")
            done = subprocess.run(
                [sys.executable, script, "--matricola", "OPER000001", "--agenzia", "AG01", "AGTP"],
                env=env, capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr + done.stdout)
            lines = done.stdout.splitlines()
            for expected in ("onGlinkEvent: 1 STARTED", "onGlinkEvent: 3 CONNECTED", f"Connessione: 0 {OK}",
                             "SetFunction AGTP: 1", "onGlinkEvent: 4 DISCONNECTED", "StopGlink: 1 Disconnesso OK"):
                self.assertIn(expected, lines)
            self.assertLess(lines.index("onGlinkEvent: 3 CONNECTED"), lines.index(f"Connessione: 0 {OK}"))
            self.assertEqual(inst.journal(), b"tjbgr\rOPER000001PASSWD01\r\x05AGTP\r\x05DISC\r")


if __name__ == "__main__":
    unittest.main()
