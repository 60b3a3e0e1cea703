/*
 * Rethrows the exception being handled and matches it from the most specific type down to a number
 * and a description.
 */
#include "session/error_info.h"

#include <exception>
#include <new>
#include <system_error>

namespace fendrix {

ErrorInfo ErroreCorrente() {
  try {
    // With no exception in flight, this rethrow calls std::terminate.
    throw;
  } catch (const ErroreSessione& e) {
    return {e.Numero(), e.what()};
  } catch (const std::bad_alloc&) {
    return {7, "Memoria esaurita"};
  } catch (const std::system_error& e) {
    return {e.code().value(), e.what()};
  } catch (const std::exception& e) {
    return {100, e.what()};
  } catch (...) {
    return {100, "Errore sconosciuto"};
  }
}

}  // namespace fendrix
