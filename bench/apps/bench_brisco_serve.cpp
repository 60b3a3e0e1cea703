// brisco serve against its in-process baseline, each measured in the same run at time scale 1 against
// mctc-sim (answers and printouts at once, --print-delay-ms 0):
//   - one AGTP submission (examples/agtp/persona.xml) through D-Bus / the same submission through an
//     in-process clsPrenota, medians of alternating runs: goal <= 1.01
//   - a property read (Properties.Get of GL_ESITO) round trip, median: goal < 0.5 ms
//   - the idle server's resident memory (VmRSS), after start and after a served case: goal < 20 MB
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "facade/clsPrenota.h"
#include "platform/event_loop.h"
#include "tests/apps/private_bus.h"
#include "tests/session/mctc_sim_process.h"

namespace {

using fendrix::testing::Attendi;
using fendrix::testing::Cliente;
using Clock = std::chrono::steady_clock;

constexpr const char* kNome = "org.velmoria.Fendrix.Brisco";
constexpr const char* kIf = "org.velmoria.Fendrix.Prenota1";
constexpr int kGiri = 7;  // the host's waits end on 50 ms passes: medians of several runs
constexpr int kLetture = 2000;

std::string Source(const std::string& rel) { return std::string(FENDRIX_SOURCE_DIR_DEFAULT) + "/" + rel; }

double Mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double RssMb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string riga; std::getline(f, riga);)
    if (riga.rfind("VmRSS:", 0) == 0) return std::stod(riga.substr(6)) / 1024.0;
  return -1;
}

GVariant* Invio() {
  return g_variant_new("(bssbn)", FALSE, Source("examples/schemas/").c_str(),
                       Source("examples/agtp/persona.xml").c_str(), TRUE, static_cast<gint16>(0));
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/fendrix-bench-serve-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  ::setenv("FENDRIX_BINARY_DIR", FENDRIX_BINARY_DIR_DEFAULT, 0);
  fendrix::platform::SetTimeScale(1.0);
  int status = 0;
  {
    fendrix::testing::BusPrivato bus(dir);
    fendrix::testing::MctcSim sim({"--print-delay-ms", "0"}, 1.0);
    const std::string registry = fendrix::test::WriteHostConfig(dir, sim.port());
    ::setenv("FENDRIX_REGISTRY", registry.c_str(), 1);
    fendrix::testing::Processo serve(
        {std::string(FENDRIX_BINARY_DIR_DEFAULT) + "/apps/brisco/brisco", "serve"},
        {{"DBUS_SESSION_BUS_ADDRESS", bus.Address()},
         {"FENDRIX_REGISTRY", registry},
         {"FENDRIX_TIME_SCALE", "1"}},
        dir + "/serve.out", dir + "/serve.err");
    Cliente c(bus.Address());
    std::string o;
    Attendi(
        [&] {
          auto r = c.Chiama(kNome, "/org/velmoria/Fendrix/Brisco", "org.velmoria.Fendrix.Brisco1",
                            "CreatePrenota", nullptr, 2000);
          if (!r.Ok()) return false;
          const gchar* p = nullptr;
          g_variant_get(r.valore, "(&o)", &p);
          o = p;
          return true;
        },
        std::chrono::seconds(15));
    if (o.empty()) {
      std::printf("brisco serve did not start: %s\n", serve.Err().c_str());
      return 1;
    }
    const double rssAvvio = RssMb(serve.Pid());

    fendrix::clsPrenota locale;
    auto connD = c.Chiama(kNome, o, kIf, "Connessione",
                          g_variant_new("(sssb)", "OPER000001", "PASSWD01", "AG01", FALSE));
    if (locale.Connessione("OPER000002", "PASSWD02", "AG01", false) != 0 || !connD.Ok()) {
      std::printf("login failed: %s / %s\n", locale.GL_STATUS().c_str(), connD.Testo().c_str());
      return 1;
    }
    // The in-process session and the server's each keep their own line to the host; the runs alternate
    // so that both meet the same host and machine load.
    std::vector<double> inProcesso, suDbus;
    auto locali = [&] {
      auto t0 = Clock::now();
      std::int32_t r = locale.XML_Read_And_Send(false, Source("examples/schemas/"),
                                                Source("examples/agtp/persona.xml"), true, 0);
      inProcesso.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      if (r != 0) {
        std::printf("in-process submission failed: %d %s\n", r, locale.GL_ESITO().c_str());
        status = 1;
      }
    };
    auto remoti = [&] {
      auto t0 = Clock::now();
      auto r = c.Chiama(kNome, o, kIf, "XML_Read_And_Send", Invio(), 600000);
      suDbus.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      std::int32_t esito = -1;
      if (r.Ok()) g_variant_get(r.valore, "(i)", &esito);
      if (esito != 0) {
        std::printf("D-Bus submission failed: %s\n", r.Testo().c_str());
        status = 1;
      }
    };
    // Alternating, and each side first in turn, so that drift of the host or the machine cancels.
    for (int i = 0; i < kGiri; ++i) {
      if (i % 2 == 0) {
        locali();
        remoti();
      } else {
        remoti();
        locali();
      }
    }
    const double mIn = Mediana(inProcesso), mD = Mediana(suDbus);
    std::printf("AGTP submission: D-Bus %.1f ms / in process %.1f ms = ratio %.4f (goal <= 1.01)\n", mD, mIn,
                mD / mIn);

    std::vector<double> letture;
    for (int i = 0; i < kLetture; ++i) {
      auto t0 = Clock::now();
      auto r = c.Chiama(kNome, o, "org.freedesktop.DBus.Properties", "Get",
                        g_variant_new("(ss)", kIf, "GL_ESITO"));
      letture.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      if (!r.Ok()) status = 1;
    }
    std::printf("property read round trip: median %.3f ms over %d reads (goal < 0.5 ms)\n", Mediana(letture),
                kLetture);

    c.Chiama(kNome, o, kIf, "StopGlink", nullptr);
    locale.StopGlink();
    std::printf("idle server resident memory: %.1f MB after start, %.1f MB after the cases (goal < 20 MB)\n",
                rssAvvio, RssMb(serve.Pid()));
  }
  std::filesystem::remove_all(dir);
  return status;
}
