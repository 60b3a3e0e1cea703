// The simulated STA service: checks the credentials of each request, keeps the inserted cases, and
// answers the five services with the documents the real service sends.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace fendrix::stasim {

struct Request;

struct ServiceOptions {
  std::string user = "AGENZIA01";
  std::string password = "Segreto1";
  std::string organisation = "VELMORIA.NET";
  std::string organisationPassword = "4KT9";
  std::string namespaceBase = "http://www.velmoria.net";
  bool outsideHours = false;  // insertions refused as outside the permitted hours
};

// "XMLRequest=..." of a form body decoded to the bytes of the request document ("" when missing).
std::string FormField(std::string_view body, std::string_view name);

class StaService {
 public:
  explicit StaService(ServiceOptions options);

  // The reply document (ISO-8859-1 bytes) to a request document of `service` ("ListaPratica",
  // "InserimentoPratica", "LavorazionePratica", "StampaPratica", "ErrorePratica"). Thread-safe.
  std::string Handle(std::string_view service, std::string_view request);

 private:
  struct Case {
    int32_t agenzia = 0;
    int32_t dtt = 0;
    std::string aci, tipo, targa, stato, dataLavorazione, dataPresentazione, errore, classe;
  };

  Case* Find(int32_t dtt, int32_t agenzia);

  ServiceOptions options_;
  std::mutex mutex_;
  std::map<int32_t, Case> cases_;  // by DTT protocol
  int32_t nextDtt_ = 7000001;
};

}  // namespace fendrix::stasim
