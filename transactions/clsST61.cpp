#include "common/text.h"
#include "platform/event_loop.h"
#include "session/clsTelnet.h"
#include "session/process_state.h"
#include "transactions/flusso_registro.h"
#include "transactions/registro_aggiornamenti.h"

namespace fendrix {

namespace {
using P = FlussoRegistro::Persone;
}  // namespace

namespace {

constexpr int kPausaBlocco = 300;  // the host draws each block's fields before the next is typed

// A field that carries a value is followed by a tab that passes the host field after it.
std::string ConTab(const std::string& campo) { return campo == "\t" ? campo : campo + "\t"; }

}  // namespace

// ST61: one person over five blocks of one screen, the first four only typed; the vehicle by its CIC,
// else by plate and plate type, else the menu code alone. The host must ask for a key press.
std::int32_t clsST61::Work_ST61(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend,
                                const std::string& TipoInvio) {
  FlussoRegistro f(sessione_, "ST61");
  return f.Esegui([&] {
    f.Leggi(XMLFilePath, ResXSDPath, {"UfficioOperativo", "IdPratica", "Targa", "TipoTarga", "CIC"},
            {"IdPratica"}, P::kPrima,
            {"Cognome", "Nome", "Denominazione", "RagioneSociale", "CodiceFiscale", "DataNascita",
             "StatoNascita", "ProvinciaNascita", "ComuneNascita", "Sesso"});
    f.Modo = TipoInvio;
    auto dato = [&](const std::string& e) { return !text::Trim(f[e]).empty(); };
    // The host's key for 09: the CIC after two tabs, or the plate followed by its type.
    std::string chiave;
    if (dato("CIC"))
      chiave = "\t\t" + f["CIC"];
    else if (dato("Targa") && dato("TipoTarga"))
      chiave = f["Targa"] + f["TipoTarga"];
    f.RiempiTab();
    f.Funzione();
    f.Menu("*T0009" + chiave, "09");

    const PersonaRegistro& p = f.Principale();
    struct Blocco {
      const char* nome;
      std::string stringa, eco;
    };
    const Blocco blocchi[] = {
        {"ST61-1",
         "*T61" + p.Cognome + p.Nome + p.DataNascita + p.ProvinciaNascita + p.ComuneNascita + p.StatoNascita +
             p.Sesso + ConTab(p.Denominazione),
         "COGNOME " + p.Cognome},
        {"ST61-2", ConTab(p.CodiceFiscale) + ConTab(p.RagioneSociale), "PART.IVA " + p.CodiceFiscale},
        {"ST61-3", sessione_.CodiceAgenzia() + "\t", "RAG.SOC. " + p.RagioneSociale},
        {"ST61-4", f["UfficioOperativo"] + "\t", "UFF.OPER " + f["UfficioOperativo"]},
    };
    bool primo = true;
    for (const Blocco& b : blocchi) {
      f.SchermataObbligatoria(b.nome, StringaRegistro(b.stringa), b.eco, b.nome, false, primo);
      primo = false;
      platform::Sleep(kPausaBlocco);
    }
    f.SchermataObbligatoria("ST61-5", StringaRegistro(f.Modo), "ACQUISIZIONE " + f.Modo, "ST61-5", FSend,
                            false);
    GL_BLOCCO = TipoPratica;
    return f.RichiestaTasto("ST61");
  });
}

}  // namespace fendrix
