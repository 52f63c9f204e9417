// Stores COUNT files through the file store on a running FTP server and
// prints the time taken. Usage:
//   store_bench REGISTRY HOST:PORT USER PASSWORD FILES_DIR STAGING_DIR COUNT
// FILES_DIR holds f0000.bin ... ; the login key comes from the settings
// file (ftp_login_key). The last line printed is "seconds=S".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "FtpLoginWriter.h"
#include "foundation/IBXMan.h"
#include "foundation/strAndcode.h"
#include "platform/db/Params.h"
#include "storage/Storage.h"

using namespace keltrix;

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: %s REGISTRY HOST:PORT USER PASSWORD FILES_DIR STAGING_DIR COUNT\n", argv[0]);
    return 2;
  }
  const std::string registry = argv[1], host = argv[2], user = argv[3], password = argv[4];
  const std::string files = argv[5], staging = argv[6];
  const int count = std::atoi(argv[7]);
  try {
    auto db = TIBXMan::CreateWithLogin(registry, "SYSDBA", "", "", "");
    db->fRaiseErrors = true;
    for (const auto& [id, value] :
         {std::pair{11, host + "/ours"}, std::pair{12, test::EncodeFtpLogin(user + "@" + password, ReadFtpLoginScheme())}}) {
      TParams p;
      p.CreateParam(ftInteger, "id", ptInput).SetAsInteger(id);
      p.CreateParam(ftString, "s", ptInput).SetAsString(value);
      db->ExecSQLParams("Bench", "update system_strings set sys_str = :s where sys_id = :id", p);
    }
    db->Commit(true);
    db->FreeDS("Bench");

    TStorage store(*db, staging + "/");
    store.Init();
    if (store.Kind() != 2) {
      std::fprintf(stderr, "the store did not connect\n");
      return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/f%04d.bin", i);
      if (store.StoreFile(1000 + i, 0, files + name, "bench", 0, 3) <= 0) {
        std::fprintf(stderr, "store of %s failed: %s\n", name, store.LastError().c_str());
        return 1;
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("store:  %d files in %.2f s, %.1f files/s\n", count, seconds, count / seconds);
    std::printf("seconds=%.4f\n", seconds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "store_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
