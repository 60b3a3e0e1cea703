// Gorvin's installation work: registering the emulator's automation server, its session file and INI
// files, and the print type of the running emulator.
#include <glib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/ReadWrite.h"
#include "common/message_box.h"
#include "common/text.h"
#include "glinkdriver/emulator_process.h"
#include "glinkdriver/gorvin_impl.h"
#include "glinkdriver/session_layout.h"
#include "platform/event_loop.h"

namespace fendrix::gorvin {

namespace {

// A failure with the number and text the caller sees ("53 - ...").
struct Errore {
  // The number printed before " - " in CheckPrinterConfig's result, so a missing file comes back
  // as "53 - Impossibile trovare il file".
  int numero;
  std::string descrizione;
};

// Connetti looks for this same name literally ("GLWINC.FENDRIX") and then selects the
// configuration "FENDRIX".
constexpr const char* kFileSessione = "GLWINC.FENDRIX";
// Connetti writes this INI through ScriviIniFendrix only when it is missing, and ReConfigGlink
// rewrites it every time.
constexpr const char* kIniSessione = "GLWINC.FENDRIX.INI";
// This is a different file from kIniSessione: ConfiguraGlink and PrelevaConfGlink read and write
// only this one.
constexpr const char* kIniDefault = "GLWINC.DEF.INI";
// Every key in both INI files is written under this one section.
constexpr const char* kSezione = "init";
constexpr const char* kNessunaInstallazione = "Installazione di Glink non trovata nel registro";

// Parses templateSessione as kSessionFileSize (3217) decimal fields, each 0..255 and fully
// consumed. For example "7x" gives n 7 but used 1 against size 2, and "300" is out of range; both
// throw.
std::vector<std::uint8_t> ByteDelTemplate(const std::string& modello) {
  std::vector<std::uint8_t> bytes;
  for (const std::string& v : text::Split(modello, ";")) {
    std::size_t used = 0;
    // Starting at -1 makes a field that stoi rejects fail the range check even when used equals
    // its size, as with an empty field (used 0, size 0).
    int n = -1;
    try {
      // Numbers too large for int also end in the catch and keep n at -1.
      n = std::stoi(v, &used);
    } catch (const std::exception&) {
    }
    if (used != v.size() || n < 0 || n > 255) throw std::runtime_error("Modello della sessione non valido");
    bytes.push_back(static_cast<std::uint8_t>(n));
  }
  if (bytes.size() != glink::kSessionFileSize) throw std::runtime_error("Modello della sessione non valido");
  return bytes;
}

}  // namespace

// Without an installation folder the emulator's files would land in whatever folder the process runs
// in: they are not written (nor read) at all.
bool Gorvin::Impl::InstallazioneTrovata() const {
  // A path of blanks only counts as no installation, so nothing is written into the working
  // folder.
  if (!text::Trim(GL_REGPATH_FOUND).empty()) return true;
  Avviso(kNessunaInstallazione);
  return false;
}

std::string Gorvin::GL_RegServer(const std::string& GL_INSTALLATION_PATH) {
  // While logged in, the caller gets this sentence instead of "Error".
  if (impl_->statoSessione == kConnesso) return "Impossibile registrare. Connessione Attiva.";
  if (text::Trim(GL_INSTALLATION_PATH).empty()) return "Error";
  std::string why;
  // The path is joined directly, so it must end with a separator: "c:\glink\" gives
  // "c:\glink\gl.exe". The reason left in why is dropped.
  auto pid = StartProgram({GL_INSTALLATION_PATH + "gl.exe", "/regserver"}, -1, -1, why);
  if (!pid) return "Error";
  // Reaped by the main context when it ends.
  g_child_watch_add(
      *pid, [](GPid p, gint, gpointer) { g_spawn_close_pid(p); }, nullptr);
  // "OK" means only that gl.exe started; the registration itself is not awaited.
  return "OK";
}

// Errors, including a bad template, end up as the text of GL_STATUS; there is no return value.
void Gorvin::ReConfigGlink(std::int32_t TipoStampa) {
  Impl& s = *impl_;
  try {
    if (!s.InstallazioneTrovata()) throw std::runtime_error(kNessunaInstallazione);
    // The print type is one byte of the file, so for example 256 gives "Overflow".
    if (TipoStampa < 0 || TipoStampa > 255) throw std::runtime_error("Overflow");
    std::vector<std::uint8_t> bytes = ByteDelTemplate(s.templateSessione);
    // With a blank answer, the template's own bytes 1731..1745 stay as they are.
    if (!text::Trim(s.GL_TERMINAL_TYPE_RESPONSE).empty()) {
      std::string risposta = text::Left(s.GL_TERMINAL_TYPE_RESPONSE, glink::kTerminalTypeRoom);
      // Cut or padded to exactly 15 characters: "VT100" becomes "VT100" followed by 10 spaces.
      risposta += std::string(glink::kTerminalTypeRoom - text::Length(risposta), ' ');
      std::string latin1 = text::Utf8ToLatin1(risposta);
      for (std::size_t i = 0; i < glink::kTerminalTypeRoom; ++i)
        bytes[glink::kTerminalTypeAt + 1 + i] = static_cast<std::uint8_t>(latin1[i]);
      // Cleared after use, so a later call keeps the template's answer unless the property is set
      // again.
      s.GL_TERMINAL_TYPE_RESPONSE.clear();
    }
    // Written after the answer, at 2433; for example 2 sends printouts to a text file.
    bytes[glink::kPrintTypeAt] = static_cast<std::uint8_t>(TipoStampa);
    const std::string file = s.GL_REGPATH_FOUND + kFileSessione;
    // The whole file is rewritten: a longer file left from before would not be a session file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // errno still holds the reason the open failed.
    if (!out) throw std::runtime_error("Impossibile scrivere " + file + ": " + std::strerror(errno));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked again after close, because a write failure may only show when the buffer is flushed.
    if (!out) throw std::runtime_error("Impossibile scrivere " + file);
    // The INI is written only once the session file has been written in full.
    s.ScriviIniFendrix();
  } catch (const std::exception& e) {
    // The exception text becomes the status, for example "Overflow" or "Modello della sessione non
    // valido".
    s.GL_STATUS = e.what();
  }
}

// Writes the 19 keys of the session INI. Both PI and SN get the host address. IniFilePath is left
// pointing at this file after the call.
void Gorvin::Impl::ScriviIniFendrix() {
  // IndirizzoHost gives "host" for port 23 and "host:2323" for port 2323.
  const std::string host = IndirizzoHost();  // reads Fendrix.ini: before IniFilePath changes
  IniFilePath = GL_REGPATH_FOUND + kIniSessione;
  const std::pair<const char*, std::string> chiavi[] = {{"PN", ""},
                                                        {"PD", "C:\\FileAppo.txt"},
                                                        {"PN1", ""},
                                                        {"PN2", ""},
                                                        {"AD", GL_REGPATH_FOUND},
                                                        {"TSM", "TSM8"},
                                                        {"TS2", ""},
                                                        {"TCS", "TCS"},
                                                        {"HW", ""},
                                                        {"GW", ""},
                                                        {"XW", ""},
                                                        {"CW", ""},
                                                        {"BW", ""},
                                                        {"PI", host},
                                                        {"DD", ""},
                                                        {"UD", ""},
                                                        {"DC", ""},
                                                        {"SN", host},
                                                        {"AN", ""}};
  for (const auto& [chiave, valore] : chiavi) WriteToFile(kSezione, chiave, valore);
}

// Returns WriteToFile's result, and 0 when there is no installation or for glTipoStampa.
std::int32_t Gorvin::ConfiguraGlink(glConfigType TipoParametro, const std::string& Valore) {
  if (!impl_->InstallazioneTrovata()) return 0;
  IniFilePath = impl_->GL_REGPATH_FOUND + kIniDefault;
  const std::string valore = text::Trim(Valore);
  switch (TipoParametro) {
    case glStampante:
      // The suffix is what PrelevaConfGlink cuts off at the first comma: "HP" is stored as
      // "HP,winspool,Ne01:".
      return WriteToFile(kSezione, "PI", valore + ",winspool,Ne01:");
    case glServer:
      return WriteToFile(kSezione, "SN", valore);
    case glPrintFilePath:
      // A blank value, once trimmed, stores the default print file.
      return WriteToFile(kSezione, "PD", valore.empty() ? "c:\\GLSTA.TXT" : valore);
    default:
      // The print type lives in the session file (ReConfigGlink, CambiaTipoStampa), not here.
      return 0;
  }
}

std::string Gorvin::PrelevaConfGlink(glConfigType TipoParametro) {
  // The print type is asked of the running emulator rather than of an INI, so it needs no
  // installation folder.
  if (TipoParametro == glTipoStampa) return CheckPrinterConfig();
  if (!impl_->InstallazioneTrovata()) return "";
  IniFilePath = impl_->GL_REGPATH_FOUND + kIniDefault;
  switch (TipoParametro) {
    case glStampante: {
      std::string pi = ReadFromFile(kSezione, "PI");
      // When there is no comma, find returns npos and the whole value is returned.
      return pi.substr(0, pi.find(','));
    }
    case glServer:
      return ReadFromFile(kSezione, "SN");
    case glPrintFilePath:
      return ReadFromFile(kSezione, "PD");
    case glTipoStampa:
      return CheckPrinterConfig();
    default:
      return "";
  }
}

// Has the emulator write the session's print-type position (2433) into glVar.dat, then returns the
// first non-blank character of its first line, for example "2". Otherwise it returns "number -
// text", or "0 - " when the line stays blank.
std::string Gorvin::CheckPrinterConfig() {
  Impl& s = *impl_;
  const std::string file = CartellaLibreria() + "glVar.dat";
  try {
    std::error_code ec;
    const bool c_era = std::filesystem::exists(file, ec);
    // Removing the old file first means a previous answer can never be read as the current one.
    if (c_era) std::filesystem::remove(file, ec);
    if (!std::ofstream(file, std::ios::binary | std::ios::trunc))
      throw Errore{75, "Errore di accesso al percorso/file"};
    // The longer pause before the emulator is asked (101 × 20 ms, about 2 s) happens only when the
    // file did not exist before.
    if (!c_era) Pausa(101, 20);

    if (!s.glapi) throw Errore{91, "Variabile oggetto o variabile del blocco With non impostata"};
    try {
      s.glapi->ExecuteCommand("CRDB %1 2433; fopen #1 IO \"" + file + "\";  fwtblock #1 %1");
    } catch (const GlinkError& e) {
      // An emulator error is reported as number 100 with the emulator's own text.
      throw Errore{100, e.what()};
    }
    Pausa(101, 25);

    // Up to 40 reads 50 ms apart, with pending events run between them.
    for (int i = 0; i < 40; ++i) {
      std::ifstream in(file, std::ios::binary);
      if (!in) throw Errore{53, "Impossibile trovare il file"};
      std::string riga;
      // The file was created empty, so if the emulator has not written yet, the result is "62 -
      // Input oltre la fine del file" at once rather than another pass.
      if (!std::getline(in, riga)) throw Errore{62, "Input oltre la fine del file"};
      // Drops a CRLF line end, so "2\r" gives "2".
      if (!riga.empty() && riga.back() == '\r') riga.pop_back();
      std::string t = text::Trim(riga);
      if (!t.empty()) return text::Left(t, 1);
      platform::Pump();
      platform::Sleep(50);
    }
    return "0 - ";
  } catch (const Errore& e) {
    return std::to_string(e.numero) + " - " + e.descrizione;
  }
}

// The result is always 0, and without an automation object nothing is sent. The pause after the
// command is 300 × 10 ms, about 3 s.
std::int16_t Gorvin::CambiaTipoStampa(std::int32_t TipoStampa) {
  try {
    if (impl_->glapi) {
      impl_->glapi->ExecuteCommand("CFIX 2433 " + std::to_string(TipoStampa));
      Pausa(300, 10);
    }
  } catch (const std::exception&) {
    // The caller always gets 0; the emulator keeps its print type.
  }
  return 0;
}

}  // namespace fendrix::gorvin
