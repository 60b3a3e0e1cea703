// The C API of the Dalvex GObject library against sta-sim over HTTP: many create/operate/release
// cycles (run under AddressSanitizer by `make check-asan`), a document type outside the enumeration,
// the last reference dropped from a handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gobject/dalvex.h"
#include "tests/sta/sta_sim_process.h"

namespace {

using fendrix::sta::testing::InstallFor;
using fendrix::sta::testing::StaSimProcess;

// Gathers every signal the client raises into one ordered list of texts, so tests can check both
// the order and the last outcome.
struct Events {
  std::vector<std::string> list;
  static void OnText(DalvexclsSTA*, const char* text, gpointer data) {
    static_cast<Events*>(data)->list.push_back(text);
  }
  // Completato carries no text, so a fixed entry marks it in the list.
  static void OnCompletato(DalvexclsSTA*, gpointer data) {
    static_cast<Events*>(data)->list.push_back("Completato");
  }
};

// A client with the case's credentials and protocols, its events written into `events`.
DalvexclsSTA* NewClient(Events& events) {
  // The caller owns the single reference returned and ends it with g_object_unref. events must
  // outlive the client, because the handlers write into it.
  DalvexclsSTA* sta = dalvex_cls_sta_new();
  g_object_set(sta, "Username", "AGENZIA01", "Password", "Segreto1", "ProtocolloAgenzia", "4711",
               "ProtocolloDTT", "7000001", nullptr);
  g_signal_connect(sta, "CambioStato", G_CALLBACK(Events::OnText), &events);
  g_signal_connect(sta, "errore", G_CALLBACK(Events::OnText), &events);
  g_signal_connect(sta, "Completato", G_CALLBACK(Events::OnCompletato), &events);
  return sta;
}

class DalvexCApi : public ::testing::Test {
 protected:
  // Set before any simulator process starts, so the processes started later inherit it.
  static void SetUpTestSuite() { setenv("FENDRIX_TIME_SCALE", "0.05", 1); }
  void SetUp() override {
    // Each test gets its own simulator and an installation pointing at that simulator's port.
    sim = std::make_unique<StaSimProcess>(std::vector<std::string>{});
    root = InstallFor(sim->Port());
    Events events;
    DalvexclsSTA* sta = NewClient(events);
    std::string document = std::string(FENDRIX_SOURCE_DIR_DEFAULT) + "/examples/sta/pratica.xml";
    // Every test starts after the example practice has been sent successfully. On failure, the
    // last event text says why.
    ASSERT_EQ(dalvex_cls_sta_inviaXML(sta, document.c_str(), nullptr), 0) << events.list.back();
    g_object_unref(sta);
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  std::unique_ptr<StaSimProcess> sim;
  std::filesystem::path root;
};

TEST_F(DalvexCApi, CreateOperateReleaseCycles) {
  // 1000 cycles, so that under AddressSanitizer a leak or use after free in any one cycle shows
  // up.
  for (int cycle = 0; cycle < 1000; ++cycle) {
    Events events;
    DalvexclsSTA* sta = NewClient(events);
    // The weak pointer is set to null when the object is finalized, which is how the end of each
    // cycle proves the object was freed.
    gpointer alive = sta;
    g_object_add_weak_pointer(G_OBJECT(sta), &alive);
    ASSERT_EQ(dalvex_cls_sta_validaPratica(sta, nullptr), 0) << cycle;
    ASSERT_EQ(events.list.back(), "Completato");
    // Every tenth cycle (100 in all) also fetches a document, which costs one more exchange with
    // the simulator.
    if (cycle % 10 == 0) {
      // A fetched document through the getter and the property; a refused setting.
      ASSERT_EQ(dalvex_cls_sta_vediDocumento(sta, DALVEX_TP_CDC, nullptr), 0) << cycle;
      GBytes* document = dalvex_cls_sta_get_DocumentoPDF(sta);
      GBytes* property = nullptr;
      g_object_get(sta, "DocumentoPDF", &property, nullptr);
      // The getter and the property each hand out their own reference to equal bytes, and both
      // references are released below.
      ASSERT_TRUE(g_bytes_equal(document, property));
      ASSERT_GT(g_bytes_get_size(document), 100u);
      g_bytes_unref(document);
      g_bytes_unref(property);
      GError* error = nullptr;
      // A value that does not fit the property's type is refused with false and a TYPE_MISMATCH
      // error.
      ASSERT_FALSE(dalvex_cls_sta_set_ProtocolloDTT(sta, "x", &error));
      ASSERT_TRUE(g_error_matches(error, DALVEX_ERROR, DALVEX_ERROR_TYPE_MISMATCH));
      g_error_free(error);
      char* text = nullptr;
      // Reading a string property hands the caller a copy to free, so a missing free would show
      // under the sanitizer.
      g_object_get(sta, "Targa", &text, nullptr);
      g_free(text);
    }
    g_object_unref(sta);
    ASSERT_EQ(alive, nullptr) << "cycle " << cycle << ": the object outlived its last reference";
  }
}

TEST_F(DalvexCApi, DocumentTypeOutsideTheEnumerationFailsAfterTheExchange) {
  Events events;
  DalvexclsSTA* sta = NewClient(events);
  // 4 is outside DalvextpDocumento. The request and the answer check still run first, then the
  // error event comes, and the result is 100.
  EXPECT_EQ(dalvex_cls_sta_vediDocumento(sta, static_cast<DalvextpDocumento>(4), nullptr), 100);
  EXPECT_EQ(events.list,
            (std::vector<std::string>{"Richiesta documento in corso...", "Verifica risposta in corso...",
                                      "Errore sulla tipologia di documento"}));
  g_object_unref(sta);
}

// Releases the caller's only reference from inside the Completato emission.
void DropLastReference(DalvexclsSTA* sta, gpointer) { g_object_unref(sta); }

TEST_F(DalvexCApi, LastReferenceDroppedFromAHandler) {
  Events events;
  DalvexclsSTA* sta = NewClient(events);
  gpointer alive = sta;
  g_object_add_weak_pointer(G_OBJECT(sta), &alive);
  // Connected after NewClient's handlers, so the Completato entry is recorded before the reference
  // goes.
  g_signal_connect(sta, "Completato", G_CALLBACK(DropLastReference), nullptr);
  EXPECT_EQ(dalvex_cls_sta_ricercaPratica(sta, nullptr), 0);  // the object outlives its own operation
  EXPECT_EQ(events.list.back(), "Completato");
  // The weak pointer is null only after the operation returns, showing that the object was freed
  // once its work ended.
  EXPECT_EQ(alive, nullptr);
}

}  // namespace
