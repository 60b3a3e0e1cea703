// Gorvin: creation (finding the installation, the session template), properties, the emulator's
// events, and ending the emulator when the object goes.
#include "gorvin/Gorvin.h"

#include <dlfcn.h>

#include <filesystem>
#include <variant>

#include "common/ModRegReadWrite.h"
#include "common/message_box.h"
#include "common/text.h"
#include "glinkdriver/emulator_process.h"
#include "glinkdriver/glink_bus.h"
#include "glinkdriver/gorvin_impl.h"
#include "glinkdriver/session_layout.h"
#include "platform/event_loop.h"

namespace fendrix::gorvin {

namespace {

// The executable base name TerminaEmulatore looks for among this object's processes, and the
// program NuovoGlapi runs from the installation folder when the registry names none.
constexpr const char* kEmulatorName = "gl.exe";

// Registry values come back as a number or as text; a number is written in decimal, so 7 gives
// "7".
std::string Testo(const RegValue& v) {
  if (auto* n = std::get_if<std::uint32_t>(&v)) return std::to_string(*n);
  return std::get<std::string>(v);
}

// Writes the default session bytes in decimal, separated by semicolons: bytes 1, 0, 255 give
// "1;0;255". No bytes give an empty string.
std::string CostruisciTemplate() {
  std::string out;
  for (std::uint8_t b : glink::DefaultSessionBytes()) {
    if (!out.empty()) out += ';';
    out += std::to_string(b);
  }
  return out;
}

}  // namespace

// Pumps events up to `passes` times, checking `done` after each pump and sleeping `ms` between
// passes. It stops early when the bound reports over. The final pump and check catch a condition
// that became true during the last sleep. With passes 0 only that final check runs.
bool Attendi(int passes, int ms, const std::function<bool()>& done) {
  platform::WaitBound bound(passes, ms);
  for (int i = 0; i < passes; ++i) {
    platform::Pump();
    if (done()) return true;
    if (bound.Over()) break;
    platform::Sleep(ms);
  }
  platform::Pump();
  return done();
}

// Same pumping as Attendi with no condition. The bound is checked before each pass, so the pause
// can end before `passes`, and the last pump delivers events that arrived during the final sleep.
void Pausa(int passes, int ms) {
  platform::WaitBound bound(passes, ms);
  for (int i = 0; i < passes && !bound.Over(); ++i) {
    platform::Pump();
    platform::Sleep(ms);
  }
  platform::Pump();
}

// dladdr on this function's own address finds the loaded library file; the result is its folder
// with a trailing slash. If canonical fails the reported path is used; if dladdr fails, "./".
std::string CartellaLibreria() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&CartellaLibreria), &info) == 0 || info.dli_fname == nullptr)
    return "./";
  std::error_code ec;
  auto path = std::filesystem::canonical(info.dli_fname, ec);
  std::string dir = (ec ? std::filesystem::path(info.dli_fname) : path).parent_path().string();
  return dir + "/";
}

Gorvin::Gorvin() : impl_(std::make_unique<Impl>()) {
  // The emulator callbacks set up in NuovoGlapi reach glapi_onGlinkEvent through this
  // back-pointer.
  impl_->owner = this;
  // The emulator's type library names its program; failing that, its class's local server does.
  std::string percorso = text::Trim(Testo(RegReadValue("HKEY_CLASSES_ROOT", glink::kTypeLibKey, "")));
  if (percorso.empty())
    percorso = text::Trim(Testo(RegReadValue("HKEY_CLASSES_ROOT", glink::kLocalServerKey, "")));
  // Removing the program name leaves the folder that NuovoGlapi joins kEmulatorName to:
  // "/opt/gl/GL.EXE" gives "/opt/gl/".
  impl_->GL_REGPATH_FOUND = text::ReplaceAll(percorso, "GL.EXE", "", true);
  impl_->templateSessione = CostruisciTemplate();
  impl_->GL_TERMINAL_TYPE_RESPONSE.clear();
}

Gorvin::~Gorvin() {
  // The running emulator is found and ended while emulatoriAvviati still lists it. Only then are
  // the released automation objects destroyed.
  impl_->TerminaEmulatore();
  impl_->rilasciati.clear();
}

// Ends the emulator this object started: the process whose executable is "gl.exe" among the ones it
// started (never an emulator someone else runs), then releases the automation object.
void Gorvin::Impl::TerminaEmulatore() {
  std::string why;
  // Only processes listed in emulatoriAvviati are considered. A /proc listing failure is shown in
  // a message box and leaves pid at 0.
  pid_t pid = FindProcessByName(kEmulatorName, emulatoriAvviati, why);
  if (!why.empty()) MessageBox(why, "Gorvin", BoxIcon::kStop);
  if (pid > 0) EndProcess(pid, 2000);
  glapi.reset();
  // Emulators that ended by themselves, or are ending after their release, are reaped.
  for (pid_t p : emulatoriAvviati)
    if (!ChildEnded(p)) EndProcess(p, 2000);
  emulatoriAvviati.clear();
}

void Gorvin::Impl::RilasciaGlapi() {
  // RilasciaGlapi runs from glapi_onGlinkEvent inside the object's own onEvent or onClosed
  // handler. Destroying it here would free the object whose handler is still running, so it is
  // parked until NuovoGlapi or the destructor clears the list.
  if (glapi) rilasciati.push_back(std::move(glapi));
}

void Gorvin::Impl::EmulatoreScomparso(GlinkApi* api) {
  // A released object's disappearance is not reported; only the current one's is.
  if (api != glapi.get()) return;
  Avviso("l'emulatore è terminato (processo " + std::to_string(api->Pid()) + ")");
}

void Gorvin::glapi_onGlinkEvent(const GlinkEvent& glevent) {
  try {
    impl_->ultimoEvento = 0;
    impl_->ultimoEvento = static_cast<std::int16_t>(glevent.code);
    switch (glevent.code) {
      // A stopped session no longer has a usable automation object. Later events from it are
      // dropped by the api check in NuovoGlapi's handlers.
      case glink::kEventStopped:
        impl_->RilasciaGlapi();
        impl_->GL_STATUS = "Disconnesso dal server";
        impl_->statoSessione = kNonConnesso;
        impl_->GL_STATO_CONNESSIONE = "Disconnesso";
        break;
      case glink::kEventConnected:
        impl_->GL_STATO_CONNESSIONE = "Connesso";
        break;
      case glink::kEventDisconnected:
      case glink::kEventLineBroken:
        impl_->GL_STATUS = "Disconnesso dal server";
        impl_->GL_STATO_CONNESSIONE = "Disconnesso";
        impl_->statoSessione = kNonConnesso;
        break;
      case glink::kEventData:
        // Printouts accumulate here until a caller reads or resets them through the DATA_TO_PRINT
        // property.
        impl_->DATA_TO_PRINT += glevent.text;
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    // A failure while handling becomes error number 100 with its text, and the listener below is
    // still called.
    impl_->GL_EVENT_ERR_N = 100;
    impl_->GL_EVENT_ERR_DESC = e.what();
  }
  // The listener runs after the state above is updated, for every event code.
  if (impl_->ascoltatore) impl_->ascoltatore(glevent);
}

void Gorvin::Impl::NuovoGlapi() {
  // The previous object is parked and the list then cleared, so it is destroyed here, outside its
  // own callbacks.
  RilasciaGlapi();
  rilasciati.clear();
  // The emulator's class names its local server; an installation without it runs gl.exe of its folder.
  std::string programma = text::Trim(Testo(RegReadValue("HKEY_CLASSES_ROOT", glink::kLocalServerKey, "")));
  // With GL_REGPATH_FOUND "/opt/gl/" this gives "/opt/gl/gl.exe".
  if (programma.empty()) programma = GL_REGPATH_FOUND + kEmulatorName;
  // Emulators of released objects that have ended by now are reaped.
  std::erase_if(emulatoriAvviati, [](pid_t p) { return ChildEnded(p); });
  // Create throws GlinkError when the emulator cannot start. glapi is then empty and no pid is
  // recorded.
  glapi = GlinkApi::Create(programma);
  emulatoriAvviati.push_back(glapi->Pid());
  GlinkApi* api = glapi.get();
  // Events of a released automation object no longer reach the handler.
  glapi->onEvent = [this, api](const GlinkEvent& ev) {
    if (api == glapi.get()) owner->glapi_onGlinkEvent(ev);
  };
  // An emulator that goes away without a word counts as stopped.
  glapi->onClosed = [this, api] {
    if (api != glapi.get()) return;
    EmulatoreScomparso(api);
    owner->glapi_onGlinkEvent(GlinkEvent{glink::kEventStopped, 0, "STOPPED"});
  };
}

std::int16_t Gorvin::StatoSessione() const { return impl_->statoSessione; }
int Gorvin::EmulatorePid() const {
  // 0 when there is no automation object or its connection has closed.
  return impl_->glapi && !impl_->glapi->Closed() ? static_cast<int>(impl_->glapi->Pid()) : 0;
}
void Gorvin::OnGlinkEvent(std::function<void(const GlinkEvent&)> listener) {
  impl_->ascoltatore = std::move(listener);
}

std::string Gorvin::TestoTipoStampa(std::int32_t code) {
  static const char* const kTesti[] = {"Stampa GUI", "Stampa standard", "File di testo", "Stampa GLAPI"};
  // Codes 0 to 3 name a print type; any other code gives an empty string.
  return code >= 0 && code < 4 ? kTesti[code] : "";
}

void Gorvin::RequestInterruption(int signal) { platform::RequestInterruption(signal); }
bool Gorvin::Interrupted() { return platform::Interrupted(); }
void Gorvin::ClearInterruption() { platform::ClearInterruption(); }

// Each property reads and writes the Impl field of the same name. Strings are taken by const
// reference, other types by value.
#define GORVIN_PROPERTY(Type, Name)                                                                   \
  Type Gorvin::Name() const { return impl_->Name; }                                                   \
  void Gorvin::Name(std::conditional_t<std::is_same_v<Type, std::string>, const Type&, Type> value) { \
    impl_->Name = value;                                                                              \
  }

GORVIN_PROPERTY(std::string, GL_REGPATH_FOUND)
GORVIN_PROPERTY(std::string, GL_BLOCCO)
GORVIN_PROPERTY(std::int16_t, GL_CONTEGGIO_SCHERMATE)
GORVIN_PROPERTY(std::string, GL_TERMINAL_TYPE_RESPONSE)
GORVIN_PROPERTY(std::string, GL_STATO_CONNESSIONE)
GORVIN_PROPERTY(std::string, GL_TV_TARGA)
GORVIN_PROPERTY(std::string, CausaleDiRitorno)
GORVIN_PROPERTY(std::string, DomandaDiRitorno)
GORVIN_PROPERTY(std::string, TargaDiRitorno)
GORVIN_PROPERTY(std::string, CICdiRitorno)
GORVIN_PROPERTY(std::string, DATA_TO_PRINT)
GORVIN_PROPERTY(std::string, GL_FINEGIORNATA_BUFFER)
GORVIN_PROPERTY(std::int32_t, GL_EVENT_ERR_N)
GORVIN_PROPERTY(std::string, GL_EVENT_ERR_DESC)
GORVIN_PROPERTY(std::string, GL_STATUS)
GORVIN_PROPERTY(std::string, GL_ESITO)
GORVIN_PROPERTY(std::string, XML_ERRORE)
GORVIN_PROPERTY(bool, GL_DEBUG)
GORVIN_PROPERTY(std::string, CodicePrenotazione)
GORVIN_PROPERTY(std::string, TipoPratica)

#undef GORVIN_PROPERTY

}  // namespace fendrix::gorvin
