// The registry update transactions (menu codes "*T0003" to "*T0014"), each over the shared flow of
// flusso_registro.h: its fields, its menu key, its screens and its outcome rule. Every case is validated
// against "ST00.xsd" and entered through the registry function "ST00" whatever its type. Results: 0 when
// the host sequence ran to its end, 1 when abandoned or (where the host must ask for a key press) the
// last message does not; the esito text in GL_ESITO, the step reached in GL_BLOCCO.
#pragma once

#include <cstdint>
#include <string>

#include "transactions/operazioni_sessione.h"

namespace fendrix {

// ST30: a reason code (Causale) for a vehicle identified by its CIC.
class clsST30 {
 public:
  explicit clsST30(OperazioniSessione& sessione) : sessione_(sessione) {}
  std::int32_t Work_ST30(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend);

 private:
  OperazioniSessione& sessione_;
};

// ST40: the licence data of a vehicle identified by its plate and CIC.
class clsST40 {
 public:
  explicit clsST40(OperazioniSessione& sessione) : sessione_(sessione) {}
  std::int32_t Work_ST40(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend);

 private:
  OperazioniSessione& sessione_;
};

// ST50: the persons linked to a vehicle identified by its CIC: ST50 with the first, ST51 with the second.
class clsST50 {
 public:
  explicit clsST50(OperazioniSessione& sessione) : sessione_(sessione) {}
  std::int32_t Work_ST50(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend);

 private:
  OperazioniSessione& sessione_;
};

// ST60: the principal person and a reason for a vehicle identified by its plate and CIC. The mode text is
// TipoInvio ("ST", or "AA" for the -A case type).
class clsST60 {
 public:
  explicit clsST60(OperazioniSessione& sessione) : sessione_(sessione) {}
  std::int32_t Work_ST60(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend,
                         const std::string& TipoInvio);

 private:
  OperazioniSessione& sessione_;
};

// ST61: one person over five blocks of one screen, the vehicle by its CIC or else its plate. The mode text is
// TipoInvio ("ST", or "AA" for the -A case type).
class clsST61 {
 public:
  explicit clsST61(OperazioniSessione& sessione) : sessione_(sessione) {}
  std::int32_t Work_ST61(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend,
                         const std::string& TipoInvio);

 private:
  OperazioniSessione& sessione_;
};

// ST62: the cancellation of a vehicle's registration, with its principal person.
class clsST62 {
 public:
  explicit clsST62(OperazioniSessione& sessione) : sessione_(sessione) {}
  std::int32_t Work_ST62(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend);

 private:
  OperazioniSessione& sessione_;
};

// ST63: an office and agency update of a vehicle identified by its CIC.
class clsST63 {
 public:
  explicit clsST63(OperazioniSessione& sessione) : sessione_(sessione) {}
  // On the process-wide host session (SessioneHost), for callers that create the class directly.
  clsST63();
  std::int32_t Work_ST63(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend);

 private:
  OperazioniSessione& sessione_;
};

// ST64: the deregistration of a vehicle identified by its CIC (chassis shown as the echo).
class clsST64 {
 public:
  explicit clsST64(OperazioniSessione& sessione) : sessione_(sessione) {}
  // On the process-wide host session (SessioneHost), for callers that create the class directly.
  clsST64();
  std::int32_t Work_ST64(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend);

 private:
  OperazioniSessione& sessione_;
};

// ST70: the principal person and a reason for a vehicle identified by its plate. The mode text is TipoInvio
// ("ST", or "AA" for the -A case type).
class clsST70 {
 public:
  explicit clsST70(OperazioniSessione& sessione) : sessione_(sessione) {}
  std::int32_t Work_ST70(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend,
                         const std::string& TipoInvio);

 private:
  OperazioniSessione& sessione_;
};

// ST71: the principal person with residence for a vehicle identified by its plate. The mode text is TipoInvio
// ("ST", or "AA" for the -A case type).
class clsST71 {
 public:
  explicit clsST71(OperazioniSessione& sessione) : sessione_(sessione) {}
  std::int32_t Work_ST71(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend,
                         const std::string& TipoInvio);

 private:
  OperazioniSessione& sessione_;
};

}  // namespace fendrix
