#!/usr/bin/env bash
# make demo: starts the simulated MCTC host on a free port, points a throw-away configuration at it,
# submits the example AGTP cases, one AIMV, one PDCC, two PR67 and one PR89 case, two registry
# acquisitions and two registry updates (ST50 with two persons, ST61) with `brisco run`, works one PO89
# case through its driver alone (--po89), then views, reprints and cancels the first AGTP case, prints the
# end-of-day lists, reads the registered vehicle back, and shows each outcome and printout. Exits
# non-zero when a case does not end as expected (the refused examples are expected
# to be refused).
set -euo pipefail

build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) ;; *) build="$root/$build" ;; esac
sim="$build/sim/mctc/mctc-sim"
brisco="$build/apps/brisco/brisco"
for prog in "$sim" "$brisco"; do
  if [ ! -x "$prog" ]; then
    echo "demo: $prog is missing; run 'make build' first" >&2
    exit 2
  fi
done

export FENDRIX_TIME_SCALE=${FENDRIX_TIME_SCALE:-0.1}
work=$(mktemp -d "${TMPDIR:-/tmp}/fendrix-demo.XXXXXX")
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The host, on a port of its choosing (its first line on stdout).
mkdir -p "$work/journal"
"$sim" --port 0 --journal "$work/journal" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
port=""
for _ in $(seq 1 100); do
  port=$(head -n 1 "$work/sim.out" 2>/dev/null || true)
  [ -n "$port" ] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "demo: mctc-sim did not start:" >&2
  cat "$work/sim.err" >&2
  exit 1
fi

# Configuration: the registry names the product folder, whose Fendrix.ini names the host.
cat >"$work/fendrix.reg" <<EOF
REGEDIT4

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix]
"RootPath"="$work"
EOF
cat >"$work/Fendrix.ini" <<EOF
[PRENOTA]
HostAddress=127.0.0.1
HostPort=$port
EOF
export FENDRIX_REGISTRY="$work/fendrix.reg"

echo "== mctc-sim on port $port (time scale $FENDRIX_TIME_SCALE), configuration in $work"

# Example case -> expected result (0 accepted, 1 refused before anything is typed).
# PDCC goes with --prenota 2: the host prints the request (AGTP and AIMV always print).
cases=(
  "agtp/persona.xml:0"
  "agtp/ente_sede_secondaria.xml:0"
  "agtp/persona_latin1.xml:0"
  "agtp/targa_non_valida.xml:1"
  "agtp/non_conforme.xml:1"
  "aimv/ii_privato.xml:0"
  "pdcc/stampa.xml:0"
  "pr67/licenza_descrittive_due_soggetti.xml:0"
  "pr67/merci_targa_vuota.xml:0"
  "pr89/societa_leasing.xml:0"
  "pr67/proprietario_senza_cf.xml:1"
  "st00/completo.xml:0"
  "st00/telaio_mancante.xml:1"
  "registro/st50_due_persone.xml:0"
  "registro/st61.xml:0"
)
# PO89 through clsPO89 on its own: booked (FD), nothing printed.
po89_cases=(
  "po89/due_comproprietari.xml:0"
)
args=()
expected=()
for c in "${cases[@]}"; do
  args+=(--submit "$root/examples/${c%%:*}")
  expected+=("${c##*:}")
done
for c in "${po89_cases[@]}"; do
  args+=(--po89 "$root/examples/${c%%:*}")
  expected+=("${c##*:}")
done

# The first AGTP case again: shown, printed again, listed on its day's trial-plate printout, cancelled,
# and listed again (now cancelled); then the day's list of issued documents (the PDCC request).
today=$(date +%d%m%Y)
more=(--visualizza AGTP AAB123CD --rigenera AGTP AAB123CD --fine-giornata 1,12122026
  --annulla AGTP AAB123CD --fine-giornata 1,12122026 --fine-giornata "2,$today,1")

echo "== FENDRIX_PASSWORD=******** brisco run --matricola OPER000001 --agenzia AG01 --xsd examples/schemas/ --prenota 2 ${#cases[@]} cases, ${#po89_cases[@]} with --po89, ${more[*]}"
set +e
FENDRIX_PASSWORD=PASSWD01 "$brisco" run --matricola OPER000001 --agenzia AG01 \
  --xsd "$root/examples/schemas/" --prenota 2 "${args[@]}" "${more[@]}" --registro AFG678HK >"$work/results.jsonl"
set -e

python3 - "$work/results.jsonl" "${expected[@]}" <<'PY'
import json, sys

path, expected = sys.argv[1], [int(x) for x in sys.argv[2:]]
lines = [json.loads(l) for l in open(path, encoding="utf-8") if l.strip()]
unexpected = 0
submissions = 0
for op in lines:
    p = op["properties"]
    name = op["operation"]
    if name in ("XML_Read_And_Send", "Work_PO89"):
        want = expected[submissions] if submissions < len(expected) else 0
        submissions += 1
        mark = "ok" if op["result"] == want else "UNEXPECTED (wanted %d)" % want
        if op["result"] != want:
            unexpected += 1
        print("\n-- %s%s: result %d  [%s]" % (op["document"].split("/")[-1], " (%s)" % name if name != "XML_Read_And_Send" else "", op["result"], mark))
        print("   GL_ESITO           %s" % p["GL_ESITO"])
        for key in ("TipoPratica", "GL_BLOCCO", "TargaDiRitorno", "CodicePrenotazione", "CICdiRitorno", "CausaleDiRitorno",
                    "DomandaDiRitorno", "CodiceImpresaDiRitorno", "TelaioDiRitorno"):
            if p[key]:
                print("   %-18s %s" % (key, p[key]))
        if p["BufferStampa"]:
            print("   printout:")
            for row in p["BufferStampa"].split("\r\n"):
                print("   | " + row)
    elif name in ("VisualizzaPratica", "RigeneraBuffer", "AnnullaPratica", "getFineGiornata"):
        what = " ".join(str(op[k]) for k in ("StringTipoPratica", "parTipoPratica", "parametro", "FineGiornataType",
                                             "Data_GGMMAAAA", "PStatoPratica") if k in op)
        mark = "ok" if op["result"] == 0 else "UNEXPECTED (wanted 0)"
        if op["result"] != 0:
            unexpected += 1
        print("\n-- %s %s: result %d  [%s]" % (name, what, op["result"], mark))
        print("   GL_ESITO           %s" % p["GL_ESITO"])
        if op.get("strSchermata"):
            print("   strSchermata       %s" % op["strSchermata"])
        if name != "AnnullaPratica" and p["BufferStampa"]:
            print("   %s:" % ("list" if name == "getFineGiornata" and op["FineGiornataType"] != 1 else "printout"))
            for row in p["BufferStampa"].split("\r\n"):
                print("   | " + row)
    elif name.startswith("EstraiDati"):
        if op["result"] != 0:
            unexpected += 1
        print("\n-- %s %s: result %d%s" % (name, op["key"], op["result"], "" if op["result"] == 0 else "  [UNEXPECTED]"))
        print("   " + op["strSchermata"].replace("#", " | "))
    else:
        ok = op["result"] == 0 if name == "Connessione" else op["result"] in (0, 1)
        if not ok:
            unexpected += 1
        print("\n-- %s: result %d  GL_STATUS %s%s" % (name, op["result"], p["GL_STATUS"], "" if ok else "  [UNEXPECTED]"))
if submissions != len(expected):
    print("\n%d of %d cases were submitted" % (submissions, len(expected)))
    unexpected += 1
print("\n== %s" % ("every case ended as expected" if unexpected == 0 else "%d unexpected outcome(s)" % unexpected))
sys.exit(1 if unexpected else 0)
PY
