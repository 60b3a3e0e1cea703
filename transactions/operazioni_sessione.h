// What the drivers and the facade ask of the host session, as a seam: in the program it forwards to
// the process-wide clsTelnet (SessioneHost); unit tests of one layer put a scripted host in its place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace fendrix {

class clsTelnet;

class OperazioniSessione {
 public:
  virtual ~OperazioniSessione() = default;

  virtual std::int16_t Connessione(const std::string& TMatricola, const std::string& TPassword,
                                   const std::string& TCodiceAgenzia, bool GLVisibile) = 0;
  virtual std::int16_t StopGlink() = 0;
  virtual std::string Matricola() const = 0;
  virtual std::string CodiceAgenzia() const = 0;

  virtual std::int16_t SetFunction(const std::string& strCommand) = 0;
  virtual std::int16_t InviaStringa(const std::string& parStrStringa, bool parBlnFSend,
                                    bool& parBlnAtStartPosition, std::string& strParametroRicerca,
                                    const std::string& strFunzione, int& DuringConnection,
                                    const std::string& strAcquisizione, bool blnNoTransmit) = 0;
  virtual void glTRANSMIT() = 0;
  virtual std::string GetMessage(std::int16_t FEsito, const std::string& TipoParametro) = 0;
  virtual bool FineStampa() = 0;

  virtual void MostraEmulatore() = 0;
  virtual void NascondiEmulatore() = 0;
  // Unloads the emulator window with its components (an open connection ends); a scripted host just
  // hides it.
  virtual void ChiudiEmulatore() { NascondiEmulatore(); }
};

// Forwards every operation to `telnet` (not owned).
std::unique_ptr<OperazioniSessione> OperazioniDi(clsTelnet& telnet);

// The operations of the process-wide SessioneHost; with no session every keystroke fails (88), the
// message is empty and the print never comes, as for a session that never logged in.
OperazioniSessione& OperazioniSessioneHost();

}  // namespace fendrix
